#pragma once

// The fixed set of named actions. The names are stored in the user's
// shortcuts.json, so they are part of that file's format.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "framework/input/actions.hpp"

namespace velto::shortcuts {

// Every key context an element declares. Binding tables and the user's
// shortcuts.json name them, so they are part of that file's format.
// "CountdownDialog", "ButtonPanel" and "ReminderPopover" have no bindings:
// their Escape is a key-down listener, after the focused field's own keys.
// A binding given to one of them must be in the default tables before
// load_shortcuts takes the defaults, or no override could reach it.
namespace key_context {
inline constexpr char EDITOR[] = "Editor";
inline constexpr char EDITOR_READ_ONLY[] = "EditorRO";
inline constexpr char TEXT_FIELD[] = "TextField";
inline constexpr char LIGHTBOX[] = "Lightbox";
inline constexpr char COUNTDOWN_DIALOG[] = "CountdownDialog";
inline constexpr char BUTTON_PANEL[] = "ButtonPanel";
inline constexpr char REMINDER_POPOVER[] = "ReminderPopover";
inline constexpr char WORKSPACE[] = "Workspace";
}  // namespace key_context
inline constexpr std::array<std::string_view, 8> KEY_CONTEXTS = {
    key_context::EDITOR,           key_context::EDITOR_READ_ONLY, key_context::TEXT_FIELD,
    key_context::LIGHTBOX,         key_context::COUNTDOWN_DIALOG, key_context::BUTTON_PANEL,
    key_context::REMINDER_POPOVER, key_context::WORKSPACE};

inline constexpr std::size_t ACTION_COUNT = 119;

// In registration order: field::, workspace:: (18), image_viewer::, quick_note::,
// then editor:: with the three workspace actions bound by the editor tables.
inline constexpr std::array<std::string_view, ACTION_COUNT> ACTION_NAMES = {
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

// One distinct type per action: the registry keys actions by type as well,
// so listeners name one as CatalogueAction<action_index("workspace::Quit")>.
template <std::size_t I>
struct CatalogueAction {};

// A name that is not in the catalogue does not compile.
consteval std::size_t action_index(std::string_view name) {
    for (std::size_t i = 0; i < ACTION_NAMES.size(); ++i)
        if (ACTION_NAMES[i] == name) return i;
    throw "unknown action name";
}

// Registers every action; must run before the first binding or menu is made.
// Fails (naming the offender) only if a name is already in the registry.
std::expected<void, std::string> register_actions(fw::ActionRegistry& registry);

}  // namespace velto::shortcuts
