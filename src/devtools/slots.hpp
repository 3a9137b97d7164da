#pragma once
// Process-wide slots through which a developer script stands in for the
// system clipboard and the file dialogs. The script runner writes them; the
// program reads them only through its platform's services, which a scripted
// run puts behind `with_scripted_services`, as the test platform stands in
// for the desktop in tests. Each slot has its own lock, held only to move or
// copy its content.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/platform.hpp"
#include "framework/app/services.hpp"

namespace velto::devtools {

// What a script put on the clipboard; paste works on a copy of it.
struct ScriptedClipboard {
    std::optional<std::string> html;
    std::string text;
    bool operator==(const ScriptedClipboard&) const = default;
};

// The queued answer for the next file dialog, taken out of the slot: none
// when no list is queued (the caller asks the user as usual). The list may
// be empty, or hold empty paths, as the script wrote it.
std::optional<std::vector<std::filesystem::path>> take_queued_path();
// Replaces any list still queued.
void queue_paths(std::vector<std::filesystem::path> paths);

// The scripted clipboard, left in its slot for later pastes.
std::optional<ScriptedClipboard> scripted_clipboard();
// Fills one part ("html" for the html, any other kind for the text) and
// keeps the other part of what was there, so a text clip and an html clip
// in either order give both.
void fill_scripted_clipboard(std::string_view kind, std::string content);
// The merge fill_scripted_clipboard applies.
ScriptedClipboard merge_clipboard(std::optional<ScriptedClipboard> previous, std::string_view kind,
                                  std::string content);
// Empties both slots (a fresh run, tests).
void clear_slots();

// `inner`'s services with the slots in front: while a scripted clipboard is
// filled, the clipboard reads it (text and html), and a queued path list
// answers the next file dialog of either kind, as the script wrote it (a
// new-path dialog takes the first path, or the suggested name inside it when
// that path is a folder; an empty list or an empty first path cancels it).
// Everything else goes to `inner`.
class ScriptedServices : public fw::PlatformServices {
public:
    explicit ScriptedServices(fw::PlatformServices& inner) : inner_(inner) {}
    std::optional<fw::ClipboardItem> read_from_clipboard() override;
    void write_to_clipboard(const fw::ClipboardItem& item) override { inner_.write_to_clipboard(item); }
    std::expected<void, std::string> open_url(std::string_view url) override { return inner_.open_url(url); }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
        return inner_.reveal_path(path);
    }
    void prompt_for_paths(const fw::PathPromptOptions& options, std::function<void(fw::PathsAnswer)> answer) override;
    void prompt_for_new_path(const fw::NewPathOptions& options, std::function<void(fw::NewPathAnswer)> answer) override;
    std::vector<fw::Display> displays() override { return inner_.displays(); }
    void set_menus(const std::vector<fw::Menu>& menus, std::function<void(fw::ActionId)> chosen) override {
        inner_.set_menus(menus, std::move(chosen));
    }
    void show_notification(const fw::Notification& notification,
                           std::function<void(fw::NotificationAnswer)> done) override {
        inner_.show_notification(notification, std::move(done));
    }
    void hide_other_apps() override { inner_.hide_other_apps(); }
    void unhide_other_apps() override { inner_.unhide_other_apps(); }

private:
    fw::PlatformServices& inner_;
};

// The platform of a scripted run: `inner` with ScriptedServices in front of
// its services.
std::unique_ptr<fw::Platform> with_scripted_services(std::unique_ptr<fw::Platform> inner);

}  // namespace velto::devtools
