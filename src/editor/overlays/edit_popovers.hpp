#pragma once
// The handlers of the popovers that edit a block's language, a formula's
// source and a typed mention. Their builders are steps of the overlay pass
// (steps.hpp); these are what their rows do when pressed or pointed at.

#include <cstdint>
#include <string_view>

#include "src/editor/view.hpp"

namespace velto::overlays {

// A press on a language row: stops the press and sets the language.
void code_language_row_click(editor::Editor& ed, model::BlockId block, std::string_view language,
                             editor::EditorContext& cx);
// The pointer over mention row `row` highlights it.
void mention_row_hover(editor::Editor& ed, std::uint64_t row, editor::EditorContext& cx);

}  // namespace velto::overlays
