/*
 * Changes the background, border and text colours of callout blocks. The setters differ only in
 * the change they hand to callout_command, which takes a checkpoint, looks the block up, applies
 * the change and ends in after_edit. The resulting background and border are also stored as
 * settings, so a change here reaches beyond the one block.
 */
#include <fmt/format.h>

#include "core/emoji/emoji.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

using model::ColorName;

template <class F>
void Editor::callout_command(BlockId block, F&& change, EditorContext& cx) {
    // Taken before the change, since a checkpoint made afterwards would already hold the new
    // colours.
    core.checkpoint(EditKind::Structural);
    Block* b = core.block_mut(block);
    auto* callout = b ? model::get_if<BlockKind::Callout>(&b->kind) : nullptr;
    if (!callout) {
        after_edit(cx);
        return;
    }
    change(*callout);
    // New callouts take this fill and border; the emoji stays as remembered
    // and the text colour is not remembered.
    emoji::set_callout_setting(callout->background, callout->border, std::nullopt);
    after_edit(cx);
}

void Editor::set_callout_text_color(BlockId block, std::optional<ColorName> color, EditorContext& cx) {
    callout_command(
        block, [&](BlockKind::Callout& c) { c.text_color = std::move(color); }, cx);
}

void Editor::set_callout_border_color(BlockId block, std::optional<ColorName> color, EditorContext& cx) {
    callout_command(
        block, [&](BlockKind::Callout& c) { c.border = std::move(color); }, cx);
}

void Editor::set_callout_background(BlockId block, std::optional<ColorName> color, EditorContext& cx) {
    callout_command(
        block, [&](BlockKind::Callout& c) { c.background = std::move(color); }, cx);
}

void Editor::set_callout_palette(BlockId block, std::string_view color, EditorContext& cx) {
    callout_command(
        block,
        [&](BlockKind::Callout& c) {
            // With "blue" the background becomes "light-blue" and the border "blue"; the text
            // colour stays as it was.
            c.background = fmt::format("light-{}", color);
            c.border = std::string(color);
        },
        cx);
}

void Editor::reset_callout_colors(BlockId block, EditorContext& cx) {
    callout_command(
        block,
        [](BlockKind::Callout& c) {
            c.background = "light-orange";
            c.border = "orange";
            c.text_color.reset();
        },
        cx);
}

}  // namespace velto::editor
