#pragma once
// The dialogs, panels and the trash page that the workspace draws above or
// beside its pages, each from the workspace's own state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/workspace/workspace.hpp"

namespace velto::app {

// ---- the confirmation dialog (confirm.cpp) ----

struct ConfirmTexts {
    std::string title;
    std::string body;
    std::string confirm;  // Chinese; the button translates it
    bool danger = false;
    bool operator==(const ConfirmTexts&) const = default;
};
ConfirmTexts confirm_texts(const Workspace& ws, const ConfirmKind& kind);
std::optional<fw::AnyElement> render_confirm(Workspace& ws, fw::Context<Workspace>& cx);

// ---- the export dialog and the shortcuts panel (export_dialog.cpp, shortcuts_panel.cpp) ----

std::optional<fw::AnyElement> render_export_dialog(Workspace& ws, fw::Context<Workspace>& cx);
fw::AnyElement render_shortcuts_panel(Workspace& ws, fw::Context<Workspace>& cx);

// ---- the document information panel (doc_info.cpp) ----

namespace docinfo {
// "{} B", "{:.2} KB", "{:.2} MB" or "{:.2} GB" in steps of 1024.
std::string size_text(std::uint64_t bytes);
// The local date: "2024年3月5日", or "2024-03-05" under the English flag.
std::string date_text(std::uint64_t unix_secs);
fw::Div section_title(std::string_view text);
fw::Div info_tile(std::string_view label, std::string value, bool prominent);
}  // namespace docinfo
std::optional<fw::AnyElement> render_doc_info(Workspace& ws, fw::Context<Workspace>& cx);

// ---- the search dialog (search_dialog.cpp) ----

// max(min(window height - 120, 630), 200)
float search_dialog_height(float window_height);
std::optional<fw::AnyElement> render_search_dialog(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx);

// ---- the trash page (trash_page.cpp) ----

// The parents' display titles by id, for the entries that name a listed row.
std::unordered_map<std::string, std::string> trash_parent_titles(const std::vector<DocRow>& rows,
                                                                 const std::vector<store::TrashEntry>& entries);
// The location cell: the parent's title, else "我的文档".
std::string trash_location(const store::TrashEntry& entry,
                           const std::unordered_map<std::string, std::string>& parent_titles);
fw::AnyElement render_trash_page(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> render_trash_menu(Workspace& ws, fw::Context<Workspace>& cx);

}  // namespace velto::app
