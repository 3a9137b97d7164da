#pragma once
// The find bar's pieces: a tab of its header, its push buttons and its
// input boxes. The panel built from them is Editor::render_find_box.

#include <optional>
#include <string_view>

#include "src/editor/view.hpp"

namespace velto::find {

// A header tab; a click selects the find tab (false) or the replace tab (true).
fw::AnyElement tab_button(std::string_view id, std::string_view label, bool selected, bool replace_tab,
                          editor::EditorContext& cx);
// An 80 x 30 button; a disabled one takes no clicks (the caller adds the click).
fw::Div text_button(bool enabled, std::string_view id, std::string_view label, bool primary);
// A 30 px row holding a text field and, when given, the hit counter.
fw::Div input_box(const fw::Entity<input::TextField>& field, std::optional<std::string> counter, fw::Window& window,
                  fw::App& app);
// "{current} / {n}" with a current hit, else "0 / 0".
std::string counter_text(const editor::FindState& state);

}  // namespace velto::find
