/*
 * Carries out the editor's commands, from marks, colors and indenting to block menu choices,
 * Escape and undo. Many first look at what is selected, since selected cells or blocks are handled
 * as whole blocks while a text selection goes to the core's own range edits. Code that changes
 * blocks directly takes a checkpoint before the first change, and commands usually end in
 * after_edit. While a menu is open, Enter is offered to menu_key first and edits text only if the
 * menu did not use it. The insert menu's rows come from the text typed since the slash, and the
 * same row list drives highlighting, scrolling and choosing.
 */
#include <algorithm>

#include "core/editor/boundaries.hpp"
#include "core/emoji/emoji.hpp"
#include "core/time/time.hpp"
#include "core/utf8/char_boundary.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

using model::ColorChange;
using model::TextStyle;

namespace {

// Mark index: 0 bold, 1 italic, 2 underline, 3 strikethrough, 4 inline code.
constexpr std::array<MarkAccessor, 5> MARKS = {{
    {[](const TextStyle& s) { return s.bold; }, [](TextStyle& s, bool on) { s.bold = on; }},
    {[](const TextStyle& s) { return s.italic; }, [](TextStyle& s, bool on) { s.italic = on; }},
    {[](const TextStyle& s) { return s.underline; }, [](TextStyle& s, bool on) { s.underline = on; }},
    {[](const TextStyle& s) { return s.strikethrough; }, [](TextStyle& s, bool on) { s.strikethrough = on; }},
    {[](const TextStyle& s) { return s.code; }, [](TextStyle& s, bool on) { s.code = on; }},
}};

// The start of the caret's line in a code block's text.
std::size_t line_start(std::string_view text, std::size_t caret) {
    // Only the text before the caret is searched. In "ab\ncd" a caret at 4 finds the break at 2
    // and gives 3; a caret at 2 finds none and gives 0, as it still belongs to the first line.
    const std::size_t nl = text.substr(0, caret).rfind('\n');
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// Keeps the targets that have text. Callers use the text pointers for these ids without a null
// test, so the filter has to stay.
std::vector<BlockId> text_targets(const EditorCore& core) {
    std::vector<BlockId> out;
    for (BlockId id : core.target_blocks())
        if (core.text_block(id)) out.push_back(id);
    return out;
}

// In crop mode, Escape and the delete keys only leave crop mode.
bool end_crop(ImageState& image, EditorContext& cx) {
    // True tells the caller that the key is used up and it must return without editing.
    if (!image.crop_on()) return false;
    image.crop_mode = CropMode::Off;
    cx.notify();
    return true;
}

// Selected cells are emptied and selected blocks removed; otherwise `key`
// edits the text at the caret.
template <class Key>
void delete_selection_or(EditorCore& core, Key key) {
    // Cells are tested before blocks, so they win if both are set.
    if (core.cell_selection) core.clear_selected_cells();
    else if (core.block_selection) core.delete_block_selection();
    else key(core);
}

}  // namespace

// For selected cells or blocks the mark is removed only if all their text already has it. One
// block that lacks it, even in part, makes the command apply it to them all.
void Editor::toggle_mark(std::size_t mark, EditorContext& cx) {
    // An index past the end is clamped to the last mark: 9 acts as 4, inline code.
    const MarkAccessor& m = MARKS[std::min<std::size_t>(mark, MARKS.size() - 1)];
    if (core.cell_selection || core.block_selection) {
        const auto targets = text_targets(core);
        // Starts false when no target has text, so an empty set does not count as fully marked.
        bool all = !targets.empty();
        for (BlockId id : targets) {
            const RichText* text = core.text_block(id);
            if (!text->range_all(0, text->len(), m.get)) all = false;
        }
        // Taken once, after the reading pass and before the first block changes, so it covers the
        // whole loop.
        core.checkpoint(EditKind::Structural);
        for (BlockId id : targets) {
            RichText* text = core.text_block_mut(id);
            if (all) text->clear_mark(0, text->len(), m.set);
            else text->apply_mark(0, text->len(), m.set);
        }
    } else {
        core.toggle_mark(m);
    }
    after_edit(cx);
}

// Changes text color and background together, and remembers both for apply_last_colors. A change
// that neither sets nor clears leaves the remembered color as it was.
void Editor::apply_colors(const ColorChange& text_color, const ColorChange& background, EditorContext& cx) {
    auto remember = [](const ColorChange& c, std::optional<model::ColorName>& slot) {
        if (c.op == ColorChange::Set) slot = c.name;
        else if (c.op == ColorChange::Clear) slot.reset();
    };
    remember(text_color, last_text_color);
    remember(background, last_background);
    if (core.cell_selection || core.block_selection) {
        core.checkpoint(EditKind::Structural);
        for (BlockId id : text_targets(core)) {
            RichText* text = core.text_block_mut(id);
            text->set_colors(0, text->len(), text_color, background);
        }
    } else {
        core.set_selection_colors(text_color, background);
    }
    after_edit(cx);
}

void Editor::apply_last_colors(EditorContext& cx) {
    auto as_change = [](const std::optional<model::ColorName>& c) {
        // No remembered color becomes a clear, not "leave alone", so repeating the last colors can
        // also remove one.
        return c ? ColorChange::set(*c) : ColorChange::clear();
    };
    apply_colors(as_change(last_text_color), as_change(last_background), cx);
}

// Answer i tells whether the whole selection has the style that preds[i] tests. The results keep
// the order of preds.
std::vector<bool> Editor::selection_has_styles(std::span<const std::function<bool(const TextStyle&)>> preds) const {
    // One walk for all the styles: the toolbars ask for five every frame.
    std::vector<bool> all(preds.size(), true);
    // Tells "each range passed" from "nothing was looked at", as the answers start out true.
    std::size_t checked = 0;
    const auto check = [&](const RichText& text, std::size_t start, std::size_t end) {
        // A style that has failed once is not tested again on later ranges.
        for (std::size_t i = 0; i < preds.size(); ++i)
            if (all[i] && !text.range_all(start, end, preds[i])) all[i] = false;
        ++checked;
    };
    if (core.cell_selection || core.block_selection) {
        for (BlockId id : text_targets(core)) {
            const RichText* text = core.text_block(id);
            // Blocks without text are passed over, so a blank paragraph among bold ones does not
            // make bold read as off.
            if (text->is_empty()) continue;
            check(*text, 0, text->len());
        }
    } else {
        // The blocks come with the walk: no lookups by id over a select-all.
        if (!core.walk_mark_ranges(
                [&](const Block& block, std::size_t start, std::size_t end) { check(block.text, start, end); }))
            checked = 0;
    }
    // With no text tested, or a walk that reported false, the untouched true values would be
    // wrong, so the answers all become false.
    if (checked == 0) all.assign(preds.size(), false);
    return all;
}

void Editor::align(model::Alignment a, EditorContext& cx) {
    core.set_blocks_align(core.target_blocks(), a);
    after_edit(cx);
}

void Editor::set_block_background(BlockId block, const std::optional<model::ColorName>& color, EditorContext& cx) {
    // If the block is one of the selected ones, they all take the color; otherwise it alone does
    // and the selection is ignored.
    std::vector<BlockId> targets = core.selected_blocks();
    if (std::find(targets.begin(), targets.end(), block) == targets.end()) targets = {block};
    core.set_blocks_background(targets, color);
    after_edit(cx);
}

// Tries the uses of Enter from the most specific to the plain line break, and the first that
// applies wins. An open menu comes first; its branch is empty because menu_key has already done
// the work.
void Editor::enter(EditorContext& cx) {
    typing = true;
    if (menu_key(MenuKey::Enter, cx)) {
    } else if (image.crop_on()) {
        // Unlike Escape and the delete keys, which drop out of crop mode, Enter commits the crop.
        commit_image_crop(true, cx);
    } else if (core.block_selection) {
        core.enter_on_block_selection();
    } else if (core.is_code_block(core.selection.head.block) && core.selection.is_collapsed()) {
        const TextPos head = core.selection.head;
        std::string_view text = core.text_block(head.block)->text;
        // The offset is clamped to the text, so the slicing below stays in range.
        const std::size_t caret = std::min(head.offset, text.size());
        const std::size_t start = line_start(text, caret);
        std::size_t indent_end = start;
        while (indent_end < caret && (text[indent_end] == ' ' || text[indent_end] == '\t')) ++indent_end;
        // The new line repeats the indent before the caret: with four leading spaces and the caret
        // at 8 it gets four, with the caret at 2 only two. The indent is copied into its own
        // string because text is a view into the block that insert_text changes.
        std::string typed = "\n" + std::string(text.substr(start, indent_end - start));
        // Cleared before and after the insert, so the line break does not see the checkpoint of
        // earlier typing and leaves none of its own behind.
        core.last_checkpoint.reset();
        core.insert_text(typed);
        core.last_checkpoint.reset();
    } else if (!core.block_shortcut_on_enter()) {
        // Reached only when the block shortcut reported false, so a shortcut that applied does not
        // also split the block.
        core.enter();
    }
    after_edit(cx);
}

void Editor::backspace(EditorContext& cx) {
    typing = true;
    // Leaving crop mode uses up the key: no text is deleted and after_edit does not run.
    if (end_crop(image, cx)) return;
    delete_selection_or(core, [](EditorCore& c) { c.backspace(); });
    toolbar_hidden = true;
    after_edit(cx);
}

void Editor::delete_forward(EditorContext& cx) {
    if (end_crop(image, cx)) return;
    delete_selection_or(core, [](EditorCore& c) { c.delete_forward(); });
    toolbar_hidden = true;
    after_edit(cx);
}

// At a bare caret this removes up to the end of the next word; with a text selection it removes
// just that selection.
void Editor::delete_word_forward(EditorContext& cx) {
    if (end_crop(image, cx)) return;
    if (core.block_selection) {
        core.delete_block_selection();
    } else if (core.selection.is_collapsed()) {
        const TextPos head = core.selection.head;
        const RichText* text = core.text_block(head.block);
        if (text && head.offset < text->len()) {
            // Moving the head alone turns the caret into a range from its old place to the word's
            // end, which the next call deletes.
            core.selection.head.offset = next_word_end(text->text, head.offset);
            core.delete_selected_text();
        } else {
            // At the end of the text, or in a block without text, there is no word ahead, so this
            // acts like the plain delete key.
            core.delete_forward();
        }
    } else {
        core.delete_selected_text();
    }
    after_edit(cx);
}

// The order decides what the key means: selected blocks are indented even if the caret's block is
// code, code gets four spaces, a table cell passes the caret on, and other blocks are indented.
void Editor::indent(EditorContext& cx) {
    if (core.block_selection) core.indent_selected();
    else if (core.is_code_block(core.selection.head.block)) core.insert_text("    ");
    else if (core.table_cell_of(core.selection.head.block)) (void)core.tab_to_cell(true);
    else core.indent_selected();
    after_edit(cx);
}

void Editor::outdent(EditorContext& cx) {
    const TextPos head = core.selection.head;
    if (core.block_selection) {
        core.outdent_selected();
    } else if (core.is_code_block(head.block)) {
        // In code only the line holding the selection's head loses indent, and a selected range
        // ends up as a caret.
        std::string_view text = core.text_block(head.block)->text;
        const std::size_t caret = std::min(head.offset, text.size());
        const std::size_t start = line_start(text, caret);
        // Counts at most four leading spaces; a line indented by two loses two, and a tab stops
        // the count.
        std::size_t n = 0;
        while (n < 4 && start + n < text.size() && text[start + n] == ' ') ++n;
        // With nothing to remove, no checkpoint is taken and the selection stays as it was.
        if (n > 0) {
            core.checkpoint(EditKind::Structural);
            core.text_block_mut(head.block)->splice(start, start + n, RichText{});
            // The caret moves left with its text but not past the line start. With the line at 10
            // and four spaces removed, a caret at 20 goes to 16 and one at 12 stops at 10. The
            // test against n keeps the unsigned subtraction from wrapping.
            core.selection = Selection::caret({head.block, std::max(caret >= n ? caret - n : 0, start)});
        }
    } else if (core.table_cell_of(head.block)) {
        (void)core.tab_to_cell(false);
    } else {
        core.outdent_selected();
    }
    after_edit(cx);
}

// Moves the neighbor over the group instead of moving each target, so the targets keep their
// order. With B and C selected in A B C D, moving down puts D before B and gives A D B C; moving
// up puts A after C.
void Editor::move_blocks(bool down, EditorContext& cx) {
    const auto targets = core.target_blocks();
    if (!targets.empty()) {
        const BlockId end = down ? targets.back() : targets.front();
        if (auto path = core.block_path(end)) {
            // The neighbor is looked up in the list that holds the end block, so a nested group
            // moves within its own parent. At either end of that list there is no neighbor and
            // nothing moves.
            if (auto sib = siblings_at_path(core.document.blocks, *path)) {
                const auto& [list, index] = *sib;
                if (down && index + 1 < list->size()) core.move_block((*list)[index + 1].id, targets.front(), false);
                else if (!down && index > 0 && index <= list->size())
                    core.move_block((*list)[index - 1].id, targets.back(), true);
            }
        }
    }
    after_edit(cx);
}

void Editor::toggle_todo(EditorContext& cx) {
    for (BlockId id : core.target_blocks())
        if (const BlockKind* kind = core.block_kind(id); kind && kind->tag() == BlockTag::Todo) core.toggle_done(id);
    after_edit(cx);
}

void Editor::turn_into(BlockKind kind, bool toggle, EditorContext& cx) {
    // Code and callouts take the remembered language or look, replacing what the caller's kind
    // carried.
    if (auto* code = model::get_if<BlockKind::Code>(&kind)) code->language = last_code_language;
    else if (model::holds_alternative<BlockKind::Callout>(kind)) kind = remembered_callout_kind();
    // The toggling form is handed the same targets and kind; the plain one always asks for the
    // conversion.
    if (toggle) core.toggle_turn_into(core.target_blocks(), std::move(kind));
    else core.turn_blocks_into(core.target_blocks(), std::move(kind));
    after_edit(cx);
}

// The plain text language is only a filler here, since turn_into overwrites it with the last one
// used.
void Editor::turn_into_code(EditorContext& cx) { turn_into(menus::code_kind(model::PLAIN_TEXT_LANGUAGE), true, cx); }

BlockKind Editor::remembered_callout_kind() const {
    const emoji::CalloutSetting setting = emoji::callout_setting();
    // A new callout without a remembered emoji takes one of the callout
    // defaults, not any emoji at all.
    BlockKind kind =
        menus::callout_kind(setting.emoji ? std::optional<std::string_view>(*setting.emoji) : std::nullopt);
    // Once either color is remembered, both are assigned, the unset one included. With neither,
    // the colors of the default callout stay.
    if (setting.bg || setting.border) {
        auto& callout = model::get<BlockKind::Callout>(kind);
        callout.background = setting.bg;
        callout.border = setting.border;
    }
    return kind;
}

void Editor::open_code_language_menu(BlockId block, EditorContext& cx) {
    popover::CodeLanguage menu{block};
    menu.search = popover_field(
        "搜索", [](Editor& ed, input::TextFieldEvent e, EditorContext& c) { ed.on_language_field_event(e, c); }, cx);
    // The field's handle is copied before the menu is moved into the overlay, because menu.search
    // may not be read after that.
    const auto field = menu.search.entity;
    overlay = std::move(menu);
    if (auto* w = cx.app().window(window_id)) field.read(cx.app()).focus_handle.focus(*w);
    cx.notify();
}

void Editor::set_code_language(BlockId block, std::string_view language, EditorContext& cx) {
    // Taken before block_mut, so the checkpoint still holds the old language.
    core.checkpoint(EditKind::Structural);
    if (Block* b = core.block_mut(block))
        if (auto* code = model::get_if<BlockKind::Code>(&b->kind)) code->language = std::string(language);
    // Kept for the next block turned into code, even if this block no longer exists.
    last_code_language = std::string(language);
    close_popover();
    focus_self(cx);
    cx.notify();
    after_edit(cx);
}

void Editor::insert_reminder(EditorContext& cx) {
    const std::int64_t now = cx.now_millis();
    const std::int64_t at = reminder_time_for(now, time::local_utc_offset());
    model::Reminder reminder{at, at, true, false};
    // When the core could not insert, there is no edit to finish and no popover. Otherwise the
    // popover opens at the position the core returned.
    if (auto pos = core.insert_reminder(reminder)) {
        after_edit(cx);
        open_reminder_popover(pos->block, pos->offset, cx);
    }
}

void Editor::set_title(std::string_view text, EditorContext& cx) {
    // An unchanged title returns early, so it leaves no checkpoint and sends no event.
    if (core.document.title.text == text) return;
    const Selection before = core.selection;
    core.checkpoint(EditKind::Structural);
    core.document.title = RichText::plain(text);
    auto clamp = [&](TextPos p) {
        // Only positions in block 0, the title, can be past the new end: an offset of 9 becomes 5
        // when the new title has five bytes. Positions in other blocks stay.
        if (p.block == 0) p.offset = std::min(p.offset, text.size());
        return p;
    };
    core.selection = {clamp(before.anchor), clamp(before.head)};
    // The change is announced by the event just below, not through after_edit, so the flag is
    // cleared here.
    core.changed = false;
    // The snapshot for read mode has a title of its own, which would otherwise keep the old text.
    if (read_snapshot) read_snapshot->title = RichText::plain(text);
    cx.emit(EditorEvent{event::Changed{}});
    cx.notify();
}

// Undoes one layer per press, the first that applies: crop mode, the mention menu, the insert menu
// or popover, find, then the selection. With none of these, the caret's block is selected, and the
// next press clears that selection.
void Editor::escape(EditorContext& cx) {
    if (end_crop(image, cx)) return;
    if (mention_menu.open) {
        mention_menu.open = false;
    } else if (slash_menu.open || !overlay.is_none()) {
        slash_menu.open = false;
        close_popover();
    } else if (find.open()) {
        // Returns before the code at the end, so closing find neither hides the toolbar nor runs
        // after_edit.
        close_find(cx);
        cx.notify();
        return;
    } else if (read_mode) {
        // Read mode only collapses the selection and does not go on to select blocks.
        core.selection = Selection::caret(core.selection.head);
    } else if (core.cell_selection) {
        core.cell_selection.reset();
    } else if (core.block_selection) {
        core.block_selection.reset();
    } else {
        (void)core.select_block(core.selection.head.block);
    }
    toolbar_hidden = true;
    after_edit(cx);
}

void Editor::move_caret_to_end(EditorContext& cx) {
    (void)menu_key(MenuKey::CloseNotify, cx);
    core.block_selection.reset();
    goal_x.reset();
    const auto order = core.visible_blocks();
    // With no visible blocks the id is 0, which puts the caret at the end of the title.
    const BlockId last = order.empty() ? 0 : order.back().id;
    core.selection = Selection::caret({last, core.text_len(last)});
    core.cell_selection.reset();
    core.pending_marks.reset();
    marked_range.reset();
    after_edit(cx);
}

void Editor::set_subpages(std::vector<SubPage> list, EditorContext& cx) {
    // An equal list returns before the notify, so repeated updates cause no redraw.
    if (list == subpages) return;
    subpages = std::move(list);
    cx.notify();
}

// Runs a block menu choice on the block the menu was opened for, wherever the caret is. Commands
// that work on the selection select that block first.
void Editor::block_menu_command(BlockId block, const BlockMenuCommand& command, EditorContext& cx) {
    using namespace block_menu;
    const auto select_it = [&] { (void)core.select_block(block); };
    // The header toggles are matched by tag number and the rest by type, so a change in the order
    // of commands has to be followed here.
    switch (command.tag()) {
    // The header toggles leave the block menu open.
    case 7: core.toggle_header_row(block); break;
    case 8: core.toggle_header_column(block); break;
    default:
        close_popover();
        if (std::holds_alternative<Cut>(command)) {
            select_it();
            // The block is removed only once it is on the clipboard.
            if (copy_selection(cx)) core.delete_block_selection();
        } else if (std::holds_alternative<Copy>(command)) {
            select_it();
            (void)copy_selection(cx);
        } else if (std::holds_alternative<Delete>(command)) {
            select_it();
            core.delete_block_selection();
        } else if (std::holds_alternative<Indent>(command)) {
            select_it();
            core.indent_selected();
        } else if (std::holds_alternative<Outdent>(command)) {
            select_it();
            core.outdent_selected();
        } else if (const auto* a = std::get_if<Align>(&command)) {
            core.set_blocks_align({block}, a->align);
        } else if (std::holds_alternative<DistributeColumns>(command)) {
            core.distribute_columns(block);
        } else if (const auto* turn = std::get_if<TurnInto>(&command)) {
            // A copy, since the command is const and the remembered language or callout look is
            // filled in as in turn_into.
            BlockKind kind = turn->kind;
            if (auto* code = model::get_if<BlockKind::Code>(&kind)) code->language = last_code_language;
            else if (model::holds_alternative<BlockKind::Callout>(kind)) kind = remembered_callout_kind();
            const Block* b = core.block(block);
            if (b && b->tag() == BlockTag::Callout) {
                // A callout's command applies to what it holds.
                std::vector<BlockId> children;
                // The ids are collected first because the calls below change the list that
                // b->children refers to.
                for (const Block& child : b->children) children.push_back(child.id);
                // Choosing callout on a callout takes the wrapping off; another kind is applied to
                // the children instead.
                if (model::holds_alternative<BlockKind::Callout>(kind)) core.unwrap_blocks(children);
                else core.turn_blocks_into(children, std::move(kind));
            } else {
                core.turn_blocks_into({block}, std::move(kind));
            }
            core.block_selection.reset();
            const Selection& sel = core.selection;
            // A selection with both ends in the block is kept; otherwise the caret goes to the
            // block's end. The id is the one the command came with, whatever the steps above did
            // to that block, so the result is then validated.
            if (sel.anchor.block != block || sel.head.block != block) {
                core.selection = Selection::caret({block, core.text_len(block)});
                core.validate_selection();
            }
        }
        break;
    }
    // Also runs after the header toggles, which leave the switch by break.
    focus_self(cx);
    after_edit(cx);
}

bool Editor::target_block_folded() const {
    const auto targets = core.target_blocks();
    if (targets.empty()) return false;
    // The first target answers for the whole selection; no targets, or a block that is not found,
    // counts as not folded.
    const Block* b = core.block(targets.front());
    return b && b->folded;
}

void Editor::open_formula_editor(BlockId block, std::size_t offset, EditorContext& cx) {
    // Where there is no formula at this position, nothing opens and the selection stays.
    auto latex = core.math_at(block, offset);
    if (!latex) return;
    popover::Formula editor{block, offset};
    editor.latex = popover_field(
        "请输入公式", [](Editor& ed, input::TextFieldEvent e, EditorContext& c) { ed.on_formula_field_event(e, c); },
        cx);
    const auto field = editor.latex.entity;
    (void)field.update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
        f.multiline = true;
        f.wrap = true;
        f.code_font = true;
        f.max_chars = 10'000;
        f.placeholder_color = fw::Hsla{0.5926f, 0.0709f, 0.7510f, 1.0f};
        // The field starts with the current formula selected, so typing replaces it.
        f.update_set_text_selected(fcx, *latex);
    });
    core.block_selection.reset();
    core.cell_selection.reset();
    // Selects the three bytes at the offset where the formula was found. The block and cell
    // selections are cleared first, as commands look at them before the text selection.
    core.selection = {{block, offset}, {block, offset + 3}};
    pressing = false;
    overlay = std::move(editor);
    if (auto* w = cx.app().window(window_id)) field.read(cx.app()).focus_handle.focus(*w);
    cx.notify();
}

void Editor::undo(EditorContext& cx) {
    // Dropped first, because the text under the marked range may change with the undo.
    marked_range.reset();
    (void)core.undo();
    after_edit(cx);
}

void Editor::redo(EditorContext& cx) {
    marked_range.reset();
    (void)core.redo();
    after_edit(cx);
}

// ---- menus

bool Editor::menu_key(MenuKey key, EditorContext& cx) {
    // True means that the key was used and the caller must not act on it. An open mention menu
    // takes the key before the insert menu. Here both closing keys return false; in the insert
    // menu Close returns true and only CloseNotify lets the caller go on.
    if (mention_menu.open) {
        switch (key) {
        case MenuKey::CloseNotify:
            mention_menu.open = false;
            cx.notify();
            return false;
        case MenuKey::Close: mention_menu.open = false; return false;
        case MenuKey::Up: return mention_key(MentionKey::Previous, cx);
        case MenuKey::Down: return mention_key(MentionKey::Next, cx);
        case MenuKey::Enter: return mention_key(MentionKey::Choose, cx);
        }
    }
    const bool insert_menu = overlay.is<popover::InsertMenu>();
    if (!slash_menu.open && !insert_menu) return false;

    const auto rows = slash_menu_items();
    // Refers to the row stored in whichever menu is open, so the arrow keys below change that menu
    // directly. The insert menu pointer is valid in its branch: without the slash menu, the test
    // above let only that menu through.
    std::uint64_t& highlighted = slash_menu.open ? slash_menu.highlighted : overlay.as<popover::InsertMenu>()->row;
    // Sections are shown until a query is typed; after that each match is listed on its own row.
    const bool grouped = !slash_menu.open || slash_query().empty();
    auto scroll_to_row = [&](std::size_t row) {
        // One header per group met, then the rows listed on their own; in the
        // grouped display the basic blocks share one grid item.
        auto own = [&](std::size_t i) { return !grouped || !menus::is_grid_row(rows[i]); };
        std::vector<std::uint8_t> groups;
        std::size_t item = 0;
        for (std::size_t i = 0; i <= row; ++i) {
            const std::uint8_t g = slash_row_group(rows[i]);
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
            if (i < row && own(i)) ++item;
        }
        // Turns a row index into an item index of the scrolled list. With three grid rows in one
        // group and two listed rows in a second, row 4 gives 1 listed row before it, plus 2
        // groups, plus 1, so item 4: header, grid, header, row, row, counted from 0. Any of the
        // grid rows gives item 1.
        item += groups.size() + (own(row) ? 1 : 0);
        insert_list()->scroll.handle->scroll_to_item(item);
    };
    const auto close = [&] {
        slash_menu.open = false;
        // Closes the popover only if it is the insert menu, so another overlay survives the end of
        // the slash menu.
        if (insert_menu) close_popover();
    };

    switch (key) {
    case MenuKey::Down:
        if (!rows.empty()) {
            // Wraps to the top. The same test catches a highlight left beyond a list that a longer
            // query has shortened.
            highlighted = highlighted + 1 >= rows.size() ? 0 : highlighted + 1;
            scroll_to_row(highlighted);
        }
        break;
    case MenuKey::Up:
        if (!rows.empty()) {
            // Wraps to the last row, also from a highlight beyond the end: with five rows, both 0
            // and 7 go to 4.
            highlighted = highlighted == 0 || highlighted >= rows.size() ? rows.size() - 1 : highlighted - 1;
            scroll_to_row(highlighted);
        }
        break;
    case MenuKey::Enter:
        if (highlighted < rows.size()) {
            // The row is copied out before the call, since highlighted refers into menu state that
            // applying a row may replace.
            const std::size_t row = rows[highlighted];
            apply_slash_row(row, cx);
            return true;
        }
        // With no row to choose, Enter still closes the menu and counts as used, so it adds no
        // line break.
        close();
        break;
    case MenuKey::Close: close(); break;
    case MenuKey::CloseNotify:
        close();
        cx.notify();
        return false;
    }
    cx.notify();
    return true;
}

// Gives the text between query_start and the caret: in "/head" with the start at 1 and the caret
// at 5 it is "head". Once the caret has left the menu's block the query is empty.
std::string Editor::slash_query() const {
    if (!slash_menu.open) return {};
    const TextPos head = core.selection.head;
    const RichText* text = core.text_block(slash_menu.block);
    if (!text || text->is_empty() || head.block != slash_menu.block) return {};
    const std::size_t from = slash_menu.query_start;
    const std::size_t to = head.offset;
    // The offsets were recorded earlier and the text may have changed since. A start after the
    // caret would wrap the length, and an offset inside a character would cut it in half.
    if (from > to || to > text->len() || !utf8::on_char_boundary(text->text, from) ||
        !utf8::on_char_boundary(text->text, to))
        return {};
    return text->text.substr(from, to - from);
}

std::vector<std::size_t> Editor::slash_menu_items() const {
    std::vector<std::size_t> matched;
    menus::SlashContext context;
    if (slash_menu.open) {
        const std::string query = slash_query();
        matched = menus::filter_slash_items(query);
        context.grid = query.empty();
        // Compares the block's text with the length of the trigger alone. A lone "/" is not busy,
        // but "/head" is, since the query counts as text too.
        context.busy = core.text_len(slash_menu.block) > slash_menu.query_start - slash_menu.trigger;
    } else {
        matched = menus::filter_slash_items("");
        context.grid = true;
        // Without the slash menu there is no query to filter by, and busy depends only on whether
        // the block menu is the open overlay.
        context.busy = overlay.is<popover::BlockMenu>();
    }
    return menus::slash_menu_rows(matched, context);
}

}  // namespace velto::editor
