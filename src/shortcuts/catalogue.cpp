#include "src/shortcuts/catalogue.hpp"

#include <utility>

namespace velto::shortcuts {

const std::array<std::string_view, ACTION_COUNT> ACTION_NAMES = {
    "field::SelectAll",
    "field::Copy",
    "field::ShiftSubmit",
    "field::Cancel",
    "field::Up",
    "field::Down",
    "field::Cut",
    "field::Paste",
    "field::Submit",
    "field::Swallow",
    "field::Tab",
    "field::ShiftTab",
    "field::Backspace",
    "field::SelectLeft",
    "field::SelectRight",
    "field::Home",
    "field::End",
    "field::Delete",
    "field::Left",
    "field::Right",
    "workspace::GoHome",
    "workspace::ShowAll",
    "workspace::Minimize",
    "workspace::Zoom",
    "workspace::CloseWindow",
    "workspace::Quit",
    "workspace::HideApp",
    "workspace::HideOthers",
    "workspace::ToggleFullScreen",
    "workspace::NewDoc",
    "workspace::ReplaceInDoc",
    "workspace::OpenSettings",
    "workspace::OpenAbout",
    "workspace::CheckForUpdates",
    "workspace::ImportDoc",
    "workspace::ToggleSidebar",
    "workspace::FocusSearch",
    "workspace::FindInDoc",
    "image_viewer::LbClose",
    "image_viewer::LbToggle",
    "image_viewer::LbFit",
    "image_viewer::LbRotate",
    "image_viewer::LbPrev",
    "image_viewer::LbNext",
    "image_viewer::LbZoomIn",
    "image_viewer::LbZoomOut",
    "quick_note::QuickNew",
    "editor::WordRight",
    "editor::SelectLineStart",
    "editor::SelectLineEnd",
    "editor::DocStart",
    "editor::DocEnd",
    "editor::SelectWordLeft",
    "editor::SelectWordRight",
    "editor::LineStart",
    "editor::LineEnd",
    "editor::SelectToDocStart",
    "editor::DeleteWordForward",
    "editor::DeleteToLineStart",
    "editor::Enter",
    "editor::SoftBreak",
    "editor::SelectToDocEnd",
    "editor::Backspace",
    "editor::Delete",
    "editor::DeleteWordBack",
    "editor::ToggleTodo",
    "editor::Copy",
    "editor::Cut",
    "editor::Paste",
    "editor::MoveLeft",
    "editor::Tab",
    "editor::ShiftTab",
    "editor::Escape",
    "editor::SelectAll",
    "editor::PastePlain",
    "editor::Undo",
    "editor::Underline",
    "editor::Strike",
    "editor::InlineCode",
    "editor::Redo",
    "editor::Save",
    "editor::Bold",
    "editor::Italic",
    "editor::Link",
    "editor::ApplyLastColor",
    "editor::TurnH2",
    "editor::TurnH3",
    "editor::TurnH4",
    "editor::TurnH5",
    "editor::InsertReminder",
    "editor::TurnText",
    "editor::TurnH1",
    "editor::TurnH6",
    "editor::TurnH7",
    "editor::TurnBullet",
    "editor::TurnTodo",
    "editor::TurnCode",
    "editor::TurnQuote",
    "editor::TurnH8",
    "editor::TurnH9",
    "editor::TurnOrdered",
    "editor::InsertDivider",
    "editor::MoveBlockUp",
    "editor::MoveBlockDown",
    "editor::InsertTable",
    "editor::AlignLeft",
    "editor::AlignCenter",
    "editor::AlignRight",
    "editor::SelectRight",
    "editor::SelectUp",
    "editor::SelectDown",
    "editor::WordLeft",
    "editor::MoveRight",
    "editor::MoveUp",
    "editor::MoveDown",
    "editor::SelectLeft",
    "workspace::EditMode",
    "workspace::ReadMode",
    "workspace::ToggleShortcuts",
};

namespace {

// One distinct type per action: the registry keys actions by type as well.
template <std::size_t I>
struct CatalogueAction {};

template <std::size_t... I>
std::expected<void, std::string> add_all(fw::ActionRegistry& registry, std::index_sequence<I...>) {
    std::expected<void, std::string> result;
    auto add_one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        if (!result) return;
        auto added = registry.add<CatalogueAction<J>>(ACTION_NAMES[J]);
        if (!added) result = std::unexpected(added.error());
    };
    (add_one(std::integral_constant<std::size_t, I>{}), ...);
    return result;
}

}  // namespace

std::expected<void, std::string> register_actions(fw::ActionRegistry& registry) {
    return add_all(registry, std::make_index_sequence<ACTION_COUNT>{});
}

}  // namespace velto::shortcuts
