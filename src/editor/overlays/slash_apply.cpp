// A chosen insert row applied to the document: the typed "/" and query go,
// then the target block is turned or a new block or object goes in, all as
// one undo step.

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace velto::editor {

namespace {

using menus::SlashKind;

// Keeps only the first undo entry pushed while it lives: that one holds the
// document as it was before the choice.
class OneUndoStep {
public:
    // Remembers the newest history entry by address, or null when the history is empty. The
    // pointer is compared later and not dereferenced, so the entry need not outlive this object.
    explicit OneUndoStep(EditorCore& core)
        : core_(core), mark_(core.history.empty() ? nullptr : core.history.back().get()) {}
    OneUndoStep(const OneUndoStep&) = delete;
    OneUndoStep& operator=(const OneUndoStep&) = delete;
    // Entries up to the mark stay, and so does the first one after it; the rest go. With 4 entries
    // before and 3 pushed since, first is 4 and the size 7, so indexes 5 and 6 are erased. A null
    // mark leaves first at 0, and index 0 is the one kept.
    ~OneUndoStep() {
        auto& h = core_.history;
        std::size_t first = 0;
        if (mark_) {
            auto it = std::find_if(h.rbegin(), h.rend(), [&](const auto& e) { return e.get() == mark_; });
            // With the mark gone from the history, new entries can't be told from old ones, so
            // nothing is erased.
            if (it == h.rend()) return;
            first = static_cast<std::size_t>(h.rend() - it);
        }
        if (h.size() > first + 1) h.erase(h.begin() + static_cast<std::ptrdiff_t>(first + 1), h.end());
    }

private:
    EditorCore& core_;
    const HistoryEntry* mark_;
};

// Null gives false. Children count too: a paragraph with blocks nested under it is not empty even
// when its text is.
bool is_empty_paragraph(const Block* b) {
    return b && b->tag() == model::BlockTag::Paragraph && b->text.is_empty() && b->children.empty();
}

}  // namespace

// The row indexes SLASH_ITEMS itself, not the filtered list on screen. With no size passed on, a
// table comes out 3 x 3 and a column layout gets 2 columns; the action matters to the Button kind
// alone.
void Editor::apply_slash_row(std::size_t row, EditorContext& cx) {
    if (row >= menus::SLASH_ITEM_COUNT) return;
    const menus::SlashItem& item = menus::SLASH_ITEMS[row];
    apply_slash_item(item.kind, item.level, std::nullopt, model::ButtonAction::OpenLink, cx);
}

void Editor::apply_slash_item(SlashKind kind, std::uint8_t level,
                              std::optional<std::pair<std::uint32_t, std::uint32_t>> size, model::ButtonAction action,
                              EditorContext& cx) {
    if (read_mode) return;
    // Must stand before the first edit, since it marks the history as it is now. Its destructor
    // runs on each return below, after any panel has been opened.
    OneUndoStep step(core);
    // A copy, because the open flag is cleared next while its old value is still needed.
    const SlashMenuState typed = slash_menu;
    slash_menu.open = false;
    if (typed.open && core.text_block(typed.block)) {
        // The snapshot before the trigger goes is the one undo returns to.
        core.checkpoint(EditKind::Structural);
        // The cut runs from the trigger to the caret, but at least to query_start. In "ab/tab"
        // with trigger 2, query_start 3 and the caret at 6, offsets 2 to 6 go; with the caret at
        // 1, end is 3 and just the "/" goes.
        const std::size_t end = std::max<std::size_t>(core.selection.head.offset, typed.query_start);
        const std::size_t len = core.text_len(typed.block);
        core.selection = {{typed.block, std::min(typed.trigger, len)}, {typed.block, std::min(end, len)}};
        core.delete_selected_text();
    }

    // Read after the deletion, which can move the caret. The insert_block calls below take no
    // position, so the branches that pick another target move the selection there too.
    BlockId target = core.selection.head.block;
    if (overlay.is<popover::InsertMenu>() && core.block(overlay.block())) {
        target = overlay.block();
        core.block_selection.reset();
        core.selection = Selection::caret({target, 0});
    } else if (overlay.in_insert_submenu() && core.block(overlay.block())) {
        // Taken before the paragraph goes in, so undo removes it along with the choice. Being
        // empty, that paragraph is itself turned by kinds such as Heading, and no second block is
        // added.
        core.checkpoint(EditKind::Structural);
        Block paragraph = Block::paragraph("");
        target = paragraph.id;
        core.insert_block_after(overlay.block(), std::move(paragraph));
        core.block_selection.reset();
        core.selection = Selection::caret({target, 0});
    }
    // Has to follow the branches above, which still read the overlay's block.
    close_popover();
    hovered_block.reset();

    auto insert_then_caret_after = [&](Block block) {
        const BlockId made = core.insert_block(std::move(block));
        core.selection = Selection::caret({core.text_block_after(made), 0});
    };
    // The caret goes to a block inside the new one, so the caller must take that block's id before
    // moving the container in here.
    auto insert_container = [&](Block block, BlockId caret_in) {
        const BlockId made = core.insert_block(std::move(block));
        (void)core.text_block_after(made);
        core.selection = Selection::caret({caret_in, 0});
    };

    // Cases that break reach the shared after_edit call at the end. Those that open a panel,
    // dialog or file chooser call after_edit first and then return.
    switch (kind) {
    case SlashKind::Text:
    case SlashKind::Heading:
    case SlashKind::Numbered:
    case SlashKind::Bulleted:
    case SlashKind::Code:
    case SlashKind::Quote:
    case SlashKind::Todo:
    case SlashKind::Callout: {
        BlockKind made;
        switch (kind) {
        case SlashKind::Heading: made = BlockKind::Heading{std::clamp<std::uint8_t>(level, 1, 5), false}; break;
        case SlashKind::Numbered: made = BlockKind::Numbered{}; break;
        case SlashKind::Bulleted: made = BlockKind::Bulleted{}; break;
        case SlashKind::Code: made = menus::code_kind(last_code_language); break;
        case SlashKind::Quote: made = BlockKind::Quote{}; break;
        case SlashKind::Todo: made = BlockKind::Todo{false}; break;
        case SlashKind::Callout: made = remembered_callout_kind(); break;
        default: made = BlockKind::Paragraph{}; break;
        }
        // An empty paragraph is turned in place, so no blank line is left beside the new block.
        if (is_empty_paragraph(core.block(target))) {
            core.turn_blocks_into({target}, std::move(made));
            break;
        }
        const bool container = kind == SlashKind::Quote || kind == SlashKind::Callout;
        Block block = Block::of_kind(std::move(made));
        // The id is read before the block is moved away. Quotes and callouts hold their text in a
        // child paragraph, so for them the caret id is replaced by the child's.
        BlockId caret = block.id;
        if (container) {
            Block inner = Block::paragraph("");
            caret = inner.id;
            block = std::move(block).with_children(model::BlockList{std::move(inner)});
        }
        core.insert_block(std::move(block));
        core.selection = Selection::caret({caret, 0});
        break;
    }
    case SlashKind::Divider: insert_then_caret_after(Block::of_kind(BlockKind::Divider{})); break;
    case SlashKind::SubPageList: insert_then_caret_after(Block::of_kind(BlockKind::SubPageList{})); break;
    case SlashKind::Table: {
        // The picker offers up to 9 x 9; any other caller is held to it too.
        const auto [r, c] = size.value_or(std::pair<std::uint32_t, std::uint32_t>{3, 3});
        const std::uint32_t rows = std::clamp<std::uint32_t>(r, 1, 9);
        const std::uint32_t cols = std::clamp<std::uint32_t>(c, 1, 9);
        model::Table table;
        table.widths.assign(cols, 100.0f);
        for (std::uint32_t i = 0; i < rows; ++i) {
            auto& row = table.rows.emplace_back();
            for (std::uint32_t j = 0; j < cols; ++j) row.push_back(model::TableCell::create());
        }
        // Both clamps start at 1, so row 0 and cell 0 exist. The id is taken while the table is
        // still here, before the move on the next line.
        const BlockId first = table.rows[0][0].blocks[0].id;
        insert_container(Block::of_kind(std::move(table)), first);
        break;
    }
    case SlashKind::Columns:
        // Enter and a press on the row give two columns; the picker gives 2 to 5.
        insert_column_layout(std::clamp<std::uint32_t>(size ? size->second : 2, 2, 5), cx);
        return;
    case SlashKind::Formula: {
        const auto at = core.insert_math("");
        after_edit(cx);
        if (at) open_formula_editor(at->block, at->offset, cx);
        return;
    }
    case SlashKind::Button: {
        model::InlineButton button = model::button_object(action);
        button.label = std::string(i18n::tr(button.label));
        const auto at = core.insert_button(button);
        if (!at) return;
        after_edit(cx);
        open_button_panel(at->block, at->offset, cx);
        return;
    }
    case SlashKind::Reminder: insert_reminder(cx); return;
    case SlashKind::Link: {
        const TextPos head = core.selection.head;
        after_edit(cx);
        open_link_panel(head.block, head.offset, head.offset, false, cx);
        return;
    }
    case SlashKind::Image:
        after_edit(cx);
        choose_image_file(cx);
        return;
    case SlashKind::File:
        after_edit(cx);
        insert_files_from_dialog(cx);
        return;
    case SlashKind::Countdown: {
        Block block = Block::of_kind(model::new_countdown());
        // Kept because the block is moved away before the dialog needs its id.
        const BlockId made = block.id;
        insert_then_caret_after(std::move(block));
        after_edit(cx);
        open_countdown_dialog(made, cx);
        return;
    }
    default: break;
    }
    after_edit(cx);
}

}  // namespace velto::editor
