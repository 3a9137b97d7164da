#pragma once
// Inline buttons and the other clickable inline objects: the sixteen colour
// styles of a button chip, the link gate a button opens through, and what a
// click (press and release on the same chip) does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/model.hpp"
#include "src/input/text_field.hpp"
#include "src/text/element.hpp"

namespace velto::editor {
class Editor;
}  // namespace velto::editor

namespace velto::button {

// One of "light-" or "deep-" and red, orange, green, wathet, blue, carmine,
// purple, neutral; "light-origin"/"deep-origin" mean orange; else "light-blue".
std::string normalize_color_name(std::string_view name);
text::ButtonChipColors button_colors(std::string_view name);

// The address a button opens: http, https and mailto only, a bare host name
// as http. None for anything else (javascript:, file:, empty, white space).
std::optional<std::string> web_link(std::string_view link);

// The label check of the button panel: "按钮不能为空" for white space only,
// "按钮文字不能超过 200 个字" past 200 characters (as typed), else none.
std::optional<std::string_view> label_error(std::string_view label);

// The label a new button of `action` gets, untranslated ("打开超链接", …).
std::string_view default_label(model::ButtonAction action);
// Whether `text` is the default label of `action`, in Chinese or translated.
bool is_default_label(std::string_view text, model::ButtonAction action);
// The label field shows the translated default label of `action`, caret at its end.
void set_default_label(const fw::Entity<input::TextField>& field, model::ButtonAction action, fw::App& app);

// The button panel's state, one per editor; `initial` is set while it is open.
struct ButtonPanelState {
    std::optional<model::InlineButton> initial;
    model::InlineButton edited;
    model::BlockId block = 0;
    std::uint64_t offset = 0;
    std::optional<std::string_view> label_error;
    bool link_invalid = false;
    bool action_menu_open = false;
    fw::Entity<input::TextField> label_field;
    fw::Entity<input::TextField> link_field;
    // Window bounds of the action select, written at each of its layouts; the
    // action list hangs from them.
    std::shared_ptr<std::optional<fw::Bounds>> select_bounds = std::make_shared<std::optional<fw::Bounds>>();
    bool open() const { return initial.has_value(); }
};

// The inline object (block, byte offset of its U+FFFC) whose chip holds the point.
std::optional<std::pair<model::BlockId, std::size_t>> inline_object_at(const text::LayoutMap& layouts, fw::Point point);

// Fills the chip hooks of the text services that buttons and reminders answer.
void install_object_services(text::TextServices& services);

}  // namespace velto::button
