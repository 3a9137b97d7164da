/*
 * Inserts, replaces and reads objects that sit within text, such as formulas, buttons and
 * reminders. An object is one OBJECT_CHAR in the text, and the style of the run covering it holds
 * the value. Insertions share insert_inline_object and lookups share object_value; the update
 * methods check what is at the offset before they call replace_inline_object.
 */
#include <utility>

#include "core/docxml/docxml.hpp"
#include "core/editor/detail.hpp"

namespace velto::editor {

namespace {

using model::OBJECT_CHAR;

// Gives a copy of the value, or nothing if the block has no text, no object covers the offset, or
// the object is of another kind.
template <typename Kind>
std::optional<Kind> object_value(const EditorCore& core, BlockId id, std::size_t offset) {
    const RichText* text = core.text_block(id);
    const model::StyleRun* run = text ? detail::run_at(*text, offset).run : nullptr;
    if (!run || !run->style.object) return std::nullopt;
    const Kind* value = std::get_if<Kind>(&run->style.object->value);
    return value ? std::optional<Kind>(*value) : std::nullopt;
}

}  // namespace

// Replaces the selection with the object. The result is the position of the object itself, for use
// with the lookups by offset, while the caret is placed behind it. Code blocks and blocks without
// text take no object and give an empty result.
std::optional<TextPos> EditorCore::insert_inline_object(model::InlineValue value) {
    checkpoint(EditKind::Structural);
    const TextPos caret = delete_selection();
    if (caret.block == 0 || is_code_block(caret.block) || !text_block(caret.block)) return std::nullopt;
    // The style at the caret is the base, so the object takes on the marks of the text around it.
    TextStyle style = text_block(caret.block)->style_at(caret.offset);
    style.object = docxml::inline_object_xml(std::move(value));
    RichText piece;
    piece.push_styled(OBJECT_CHAR, style);
    text_block_mut(caret.block)->splice(caret.offset, caret.offset, piece);
    // Offsets move by the size of OBJECT_CHAR, which need not be 1: if it were 3, an object put in
    // at 5 would leave the caret at 8.
    selection = Selection::caret({caret.block, caret.offset + OBJECT_CHAR.size()});
    return caret;
}

std::optional<TextPos> EditorCore::insert_math(std::string_view latex) {
    return insert_inline_object(model::InlineFormula{std::string(latex)});
}

std::optional<TextPos> EditorCore::insert_button(const model::InlineButton& button) {
    return insert_inline_object(button);
}

std::optional<TextPos> EditorCore::insert_mention(std::string_view doc_id, std::string_view label) {
    return insert_inline_object(model::DocMention{std::string(doc_id), std::string(label)});
}

std::optional<TextPos> EditorCore::insert_reminder(const model::Reminder& reminder) {
    return insert_inline_object(reminder);
}

void EditorCore::replace_inline_object(BlockId id, std::size_t offset, model::InlineValue value) {
    const RichText* text = text_block(id);
    const model::StyleRun* run = text ? detail::run_at(*text, offset).run : nullptr;
    if (!run || !run->style.object) return;
    // Compared on the values: an unchanged edit leaves no undo step.
    if (run->style.object->value == value) return;
    // Read now, because the next line moves value away.
    const bool formula = value.tag() == model::InlineTag::Formula;
    model::InlineObject object = docxml::inline_object_xml(std::move(value));
    // The step is keyed to the object's block, so formula edits there merge and undo lands on it.
    const Selection saved = selection;
    selection = Selection::caret({id, offset});
    checkpoint(formula ? EditKind::Formula : EditKind::Structural);
    // Moving the selection served only the checkpoint; the user's own selection is put back before
    // the text changes.
    selection = saved;
    // The text is fetched again for writing, and the pointers taken before the checkpoint are no
    // longer used.
    text_block_mut(id)->set_inline_object(offset, offset + OBJECT_CHAR.size(), object);
}

void EditorCore::update_button(BlockId id, std::size_t offset, const model::InlineButton& button) {
    // The lookup makes sure a button is there; without it, an object of another kind at this
    // offset would be overwritten.
    if (button_at(id, offset)) replace_inline_object(id, offset, button);
}

void EditorCore::update_reminder(BlockId id, std::size_t offset, const model::Reminder& reminder) {
    if (reminder_at(id, offset)) replace_inline_object(id, offset, reminder);
}

void EditorCore::update_math(BlockId id, std::size_t offset, std::string_view latex) {
    if (math_at(id, offset)) replace_inline_object(id, offset, model::InlineFormula{std::string(latex)});
}

std::optional<std::string> EditorCore::math_at(BlockId id, std::size_t offset) const {
    auto formula = object_value<model::InlineFormula>(*this, id, offset);
    return formula ? std::optional<std::string>(std::move(formula->latex)) : std::nullopt;
}

std::optional<model::InlineButton> EditorCore::button_at(BlockId id, std::size_t offset) const {
    return object_value<model::InlineButton>(*this, id, offset);
}

std::optional<model::Reminder> EditorCore::reminder_at(BlockId id, std::size_t offset) const {
    return object_value<model::Reminder>(*this, id, offset);
}

std::optional<model::DocMention> EditorCore::mention_at(BlockId id, std::size_t offset) const {
    return object_value<model::DocMention>(*this, id, offset);
}

std::optional<model::FileCard> EditorCore::file_object_at(BlockId id, std::size_t offset) const {
    return object_value<model::FileCard>(*this, id, offset);
}

}  // namespace velto::editor
