// Sixteen hundred random steps with undo and redo interleaved on a long document.
// Every edit is checked against the same edit on a deep copy that shares
// nothing and has no history, and every undo and redo against deep copies of
// the states the edits went through.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "core/docxml/docxml.hpp"
#include "core/editor/detail.hpp"
#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
namespace model = velto::model;

namespace {

// Declared ahead because deep_block and deep_list call each other, down through children and table
// cells.
Block deep_block(const Block& block);

BlockList deep_list(const BlockList& blocks) {
    std::vector<Block> out;
    for (const Block& block : blocks) out.push_back(deep_block(block));
    return BlockList(std::move(out));
}

// A copy that shares no chunk and no block with the original.
Block deep_block(const Block& block) {
    // The plain copy carries ids, text and attributes over; the child and cell lists are then
    // replaced by rebuilt ones. Ids stay the same, so a selection or target chosen on the original
    // also names blocks in the copy.
    Block copy = block;
    copy.children = deep_list(block.children);
    // Table cells hold block lists of their own, which the children list does not cover, so they
    // need rebuilding too.
    if (auto* table = model::get_if<Table>(&copy.kind)) {
        for (auto& row : table->rows)
            for (auto& cell : row) cell.blocks = deep_list(std::as_const(cell.blocks));
    }
    return copy;
}

Document deep(const Document& doc) {
    Document copy = doc;
    copy.blocks = deep_list(doc.blocks);
    return copy;
}

// Long enough for many chunks in the top-level list and one long child list;
// headings, nested items, quotes and tables throughout.
Document long_document() {
    Document doc;
    doc.title = RichText::plain("随机编辑");
    TextStyle bold;
    bold.bold = true;
    for (std::size_t i = 0; i < 200; ++i) {
        // The branch order decides overlaps: 0 divides by all four numbers and becomes a table.
        // Tables come at 0, 67 and 134, with first sizes 2, 3 and 4.
        if (i % 67 == 0) {
            doc.blocks.push_back(table(2 + i % 3, 2));
        } else if (i % 41 == 0) {
            doc.blocks.push_back(container(BlockKind::Quote{}, {para("quoted"), para("引用")}));
        } else if (i % 13 == 0) {
            doc.blocks.push_back(with(of(BlockKind::Bulleted{}, "item"), {of(BlockKind::Bulleted{}, "child")}));
        } else if (i % 29 == 0) {
            doc.blocks.push_back(heading(static_cast<std::uint8_t>(1 + i % 3), false, "节"));
        } else {
            // A plain run followed by a bold one, so that random offsets also land inside and
            // between differently styled runs.
            Block p = para("");
            p.text.push_styled("word " + std::to_string(i) + " ", {});
            p.text.push_styled("粗体", bold);
            doc.blocks.push_back(std::move(p));
        }
    }
    Block list = of(BlockKind::Numbered{}, "long list");
    for (std::size_t i = 0; i < 140; ++i) list.children.push_back(of(BlockKind::Numbered{}, std::to_string(i)));
    // Placed between the blocks built for 129 and 130, so the long child list has top-level
    // neighbours on both sides.
    doc.blocks.insert(doc.blocks.cbegin() + 130, std::move(list));
    return doc;
}

// The three kinds of selection that run() puts on a core before the edit. An empty optional clears
// that selection.
struct Step {
    Selection selection;
    std::optional<BlockSelection> blocks;
    std::optional<CellSelection> cells;
};

// One random edit, given the state it starts from; the same choices replay on another core.
struct Edit {
    // Index into the switch in run(), 0 to 12; a new operation needs a case there and a larger
    // bound in next().
    int op = 0;
    Step before;
    // The block to move to for op 6, the table for ops 8 to 10; other operations leave it unused.
    BlockId target = 0;
    // Its meaning depends on the operation: which character to type, which mark to toggle, columns
    // rather than rows when inserting, but rows rather than columns when deleting.
    bool flag = false;
    std::uint64_t n = 0;
};

// The first function reads the mark from a style, the second sets or clears it.
const MarkAccessor RANDOM_BOLD{[](const TextStyle& s) { return s.bold; }, [](TextStyle& s, bool on) { s.bold = on; }};
const MarkAccessor ITALIC{[](const TextStyle& s) { return s.italic; }, [](TextStyle& s, bool on) { s.italic = on; }};

// All three selections are overwritten first, so whatever an earlier edit left selected on the
// long-lived core cannot make it differ from the fresh one. Pending marks are not set here; the
// caller has to copy them.
void run(EditorCore& core, const Edit& edit) {
    core.selection = edit.before.selection;
    core.block_selection = edit.before.blocks;
    core.cell_selection = edit.before.cells;
    switch (edit.op) {
    case 0: core.insert_text(edit.flag ? "x" : "字"); break;
    case 1: core.enter(); break;
    case 2: core.backspace(); break;
    case 3: core.delete_forward(); break;
    case 4: core.indent_selected(); break;
    case 5: core.outdent_selected(); break;
    case 6: core.move_block(edit.before.selection.head.block, edit.target, edit.flag); break;
    case 7: core.toggle_mark(edit.flag ? RANDOM_BOLD : ITALIC); break;
    case 8: core.insert_row_or_column(edit.target, edit.flag, edit.n); break;
    case 9: core.merge_selected_cells(); break;
    case 10: core.delete_selected_rows_or_columns(); break;
    case 11: core.delete_block_selection(); break;
    case 12: core.insert_text("\u4E2D\u6587"); break;
    }
}

class RandomEdits {
public:
    // The test loop draws its rolls from this same generator, so one draw added or removed
    // anywhere changes every later step of the run.
    explicit RandomEdits(unsigned seed) : rng_(seed) {}

    // Builds an edit from the core's present state without changing it. The ids and offsets fit
    // that state alone, so the edit must be run before the document changes.
    Edit next(const EditorCore& core) {
        const auto order = core.visible_blocks();
        std::vector<BlockId> texts;
        // Id 0 is kept out here, and again below for the far end of a range and for block
        // selections, so no edit puts a caret or a selection end on it.
        for (const VisibleBlock& v : order)
            if (v.is_text && v.id != 0) texts.push_back(v.id);
        std::vector<BlockId> tables;
        model::walk_blocks(core.document.blocks, [&](const Block& b) {
            if (b.tag() == BlockTag::Table) tables.push_back(b.id);
        });
        // Needs a non-empty list: below(0) returns 0, and there would be no element 0.
        auto pick = [&](const std::vector<BlockId>& from) { return from[below(from.size())]; };
        auto pos_in = [&](BlockId id) {
            std::size_t len = core.text_len(id);
            // The ends of a text are where joins and splits happen: weigh them up.
            switch (below(4)) {
            // With a length of 4, half the draws are spread over offsets 0 to 4, so offset 0 comes
            // up with chance 1/4 + 1/2 * 1/5 = 0.35.
            case 0: return TextPos{id, 0};
            case 1: return TextPos{id, len};
            default: return TextPos{id, len == 0 ? 0 : below(len + 1)};
            }
        };
        Edit edit;
        edit.op = static_cast<int>(below(13));
        edit.flag = below(2) == 0;
        const TextPos at = pos_in(pick(texts));
        edit.before.selection = Selection::caret(at);
        // Toggling a mark tries for a range each time, typing one time in four. The draw is
        // skipped for other operations.
        if (edit.op == 7 || (edit.op == 0 && below(4) == 0)) {
            // A range, often over several blocks nearby.
            auto i = detail::index_in(order, at.block).value_or(1);
            // Up to five places further on, clamped to the last: with 10 visible blocks and i = 7,
            // a draw of 5 gives 9. If the block there holds no text, the selection stays a caret.
            std::size_t j = std::min(order.size() - 1, i + below(6));
            BlockId far = order[j].id;
            if (core.text_block(far) && far != 0) edit.before.selection.head = pos_in(far);
        }
        // Drawn independently of the caret, so the target can be the very block that is being
        // moved.
        if (edit.op == 6) edit.target = pick(texts);
        if (edit.op == 11) {
            const BlockId a = at.block;
            auto i = detail::index_in(order, a).value_or(1);
            // Up to two places further on. Unlike a text range, this end may be a block without
            // text, such as a table.
            BlockId b = order[std::min(order.size() - 1, i + below(3))].id;
            edit.before.blocks = BlockSelection{a, b == 0 ? a : b};
        }
        if (edit.op >= 8 && edit.op <= 10) {
            // Edits can remove every table. The step then becomes an enter at the caret already
            // chosen.
            if (tables.empty()) {
                edit.op = 1;
                return edit;
            }
            edit.target = pick(tables);
            const Table* t = core.table(edit.target);
            const std::uint64_t rows = t->row_count(), cols = t->column_count();
            // One more choice than there are rows or columns, since an insert may also go after
            // the last: 2 columns give 0, 1 or 2.
            edit.n = edit.flag ? below(cols + 1) : below(rows + 1);
            std::uint64_t r = below(rows), c = below(cols);
            auto mode =
                edit.op == 10 ? (edit.flag ? CellSelection::ROWS : CellSelection::COLUMNS) : CellSelection::CELLS;
            // The second corner is at most one row and one column on, clamped to the table: with 3
            // rows and r = 2 it stays 2. Braces evaluate left to right, which fixes the order of
            // the two draws.
            edit.before.cells = CellSelection{
                edit.target, r, c, std::min(rows - 1, r + below(2)), std::min(cols - 1, c + below(2)), mode};
        }
        return edit;
    }

    // The range is closed, hence n - 1, which would wrap round for 0; that case returns without
    // drawing. The standard leaves this distribution's algorithm open, so a seed may give other
    // edits with another standard library.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

std::string xml(const Document& doc) { return velto::docxml::write_document(doc); }

// Empty when equal, else the first line that differs on each side.
std::string difference(const std::string& a, const std::string& b) {
    if (a == b) return {};
    // The search stops at the shorter length, so when one text is a prefix of the other, the
    // difference is reported at its end.
    std::size_t at =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin())
            .first -
        a.begin();
    auto line = [&](const std::string& s) {
        // Searching from at - 1 finds the line's start even when the difference is itself a
        // newline. For "ab\ncd" against "ab\ncX", at is 4, the newline is found at 2 and the line
        // starts at 3.
        std::size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        from = from == std::string::npos ? 0 : from + 1;
        return s.substr(from, std::min<std::size_t>(160, s.size() - from));
    };
    return "at byte " + std::to_string(at) + ":\n  " + line(a) + "\nvs\n  " + line(b);
}

bool same_shape(const BlockList& a, const BlockList& b);

// Equal in all but ids: blocks an edit makes draw different ids on two cores.
bool same_shape(const Block& a, const Block& b) {
    // Comparing the kind's index here is what allows the Table to be taken from b below without
    // another check.
    if (!(a.text == b.text && a.background == b.background && a.folded == b.folded && a.align == b.align &&
          a.kind.index() == b.kind.index() && same_shape(a.children, b.children)))
        return false;
    const auto* x = model::get_if<Table>(&a.kind);
    // Other kinds can be compared whole. A table holds blocks with ids in its cells, so it is
    // compared piece by piece.
    if (!x) return a.kind == b.kind;
    const auto& y = model::get<Table>(b.kind);
    if (x->widths != y.widths || x->header_rows != y.header_rows || x->header_column != y.header_column ||
        x->rows.size() != y.rows.size())
        return false;
    for (std::size_t r = 0; r < x->rows.size(); ++r) {
        // Row lengths are checked one by one before cells are indexed, so rows of unequal length
        // are handled.
        if (x->rows[r].size() != y.rows[r].size()) return false;
        for (std::size_t c = 0; c < x->rows[r].size(); ++c) {
            const model::TableCell& p = x->rows[r][c];
            const model::TableCell& q = y.rows[r][c];
            if (p.background != q.background || p.valign != q.valign || p.colspan != q.colspan ||
                p.rowspan != q.rowspan || !same_shape(p.blocks, q.blocks))
                return false;
        }
    }
    return true;
}

// The size check must come first: std::equal with three iterators would otherwise read past the
// end of a shorter b.
bool same_shape(const BlockList& a, const BlockList& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Block& x, const Block& y) { return same_shape(x, y); });
}

// The selection's ends by their place in the caret order.
std::array<std::size_t, 4> places(const EditorCore& core) {
    const auto order = core.visible_blocks();
    const Selection& s = core.selection;
    auto at = [&](BlockId id) { return detail::index_in(order, id).value_or(SIZE_MAX); };
    return {at(s.anchor.block), s.anchor.offset, at(s.head.block), s.head.offset};
}

// The undo ring as a list of independent copies; each undo or redo swaps one in.
struct CopyHistory {
    std::vector<Document> past;
    std::vector<Document> future;
};

}  // namespace

TEST(RandomEdits, MatchAnUnsharedCopyAndUndoToTheSameDocuments) {
    EditorCore core(long_document());
    auto tick = std::chrono::steady_clock::time_point{};
    // Captures tick by reference, so the copy handed to the second core later reads the same time,
    // which stands still within a step.
    core.clock = [&] { return tick; };
    RandomEdits random(20261215);
    CopyHistory copies;
    const std::string original = xml(core.document);
    Document round_start = deep(core.document);
    std::size_t edits = 0, undos = 0, redos = 0;

    for (int step = 0; step < 1600; ++step) {
        tick += std::chrono::seconds(1);  // every edit its own undo step
        const std::size_t roll = random.below(10);
        // Rolls 0 and 1 undo, 2 redoes, the rest edit. With nothing to undo, 0 and 1 fall through
        // to a redo if there is one, and otherwise to an edit.
        if (roll < 2 && !copies.past.empty()) {
            // Taken before the undo, since this is the state that a later redo has to bring back.
            const Document current = deep(core.document);
            ASSERT_TRUE(core.undo()) << "step " << step;
            if (!(core.document == copies.past.back()))
                FAIL() << "undo at step " << step << ": " << difference(xml(core.document), xml(copies.past.back()));
            copies.future.push_back(current);
            copies.past.pop_back();
            ++undos;
        } else if (roll < 3 && !copies.future.empty()) {
            const Document current = deep(core.document);
            ASSERT_TRUE(core.redo()) << "step " << step;
            if (!(core.document == copies.future.back()))
                FAIL() << "redo at step " << step << ": " << difference(xml(core.document), xml(copies.future.back()));
            copies.past.push_back(current);
            copies.future.pop_back();
            ++redos;
        } else {
            const Edit edit = random.next(core);
            const Document before = deep(core.document);
            // Shares only with the reference copy, which its edits must leave as it was.
            EditorCore alone(before);
            alone.clock = core.clock;
            // Marks waiting from an earlier step could style the next typed text, so both cores
            // must start with the same ones.
            alone.pending_marks = core.pending_marks;
            const std::size_t entries = core.history.size();
            const auto last = core.history.empty() ? nullptr : core.history.back();
            run(core, edit);
            run(alone, edit);
            if (!same_shape(core.document.blocks, alone.document.blocks) || core.document.title != alone.document.title)
                FAIL() << "edit " << edit.op << " at step " << step << ": "
                       << difference(xml(core.document), xml(alone.document));
            // Compared by place because the two cores may give new blocks different ids.
            ASSERT_EQ(places(core), places(alone)) << "edit " << edit.op << " at step " << step;
            // The size alone is not enough: once the history is full, a new entry pushes out an
            // old one and the size stays put, but the last entry changes.
            const bool stepped =
                core.history.size() != entries || (!core.history.empty() && core.history.back() != last);
            if (stepped) {
                copies.past.push_back(before);
                // A new edit ends the chance to redo, and the oldest copy goes once the limit is
                // passed, to match the core's history.
                copies.future.clear();
                if (copies.past.size() > HISTORY_MAX_ENTRIES) copies.past.erase(copies.past.begin());
            } else {
                // An edit that records no step must leave the document untouched, or no undo could
                // bring the earlier state back. The copies then stay as they are.
                if (!(core.document == before))
                    FAIL() << "edit " << edit.op << " without a step: " << difference(xml(core.document), xml(before));
            }
            ++edits;
        }
        // Every few hundred steps, all the way back and forth again.
        if (step % 400 == 399) {
            // Redoing everything ends past steps already undone, at the latest state.
            const std::string here = xml(copies.future.empty() ? core.document : copies.future.front());
            while (!copies.past.empty()) {
                copies.future.push_back(core.document);
                ASSERT_TRUE(core.undo());
                if (!(core.document == copies.past.back()))
                    FAIL() << "undo " << copies.past.size() << " back at step " << step << ": "
                           << difference(xml(core.document), xml(copies.past.back()));
                copies.past.pop_back();
            }
            // The copies have run out, so the core must have no step left either; the two
            // histories have to be equally long.
            EXPECT_FALSE(core.undo());
            if (copies.past.size() < HISTORY_MAX_ENTRIES) {
                EXPECT_EQ(difference(xml(core.document), xml(round_start)), "") << "round ending at step " << step;
                EXPECT_TRUE(core.document == round_start) << "round ending at step " << step;
            }
            while (!copies.future.empty()) {
                ASSERT_TRUE(core.redo());
                if (!(core.document == copies.future.back()))
                    FAIL() << "redo " << copies.future.size() << " from the end at step " << step << ": "
                           << difference(xml(core.document), xml(copies.future.back()));
                copies.future.pop_back();
            }
            EXPECT_FALSE(core.redo());
            // The expected text was written before the unwinding began, so this check does not
            // depend on the copies pushed during it.
            ASSERT_EQ(difference(xml(core.document), here), "") << "redo to the end at step " << step;
            // The redo loop does not refill past, so the core's history is dropped as well, and
            // the next round starts with both empty and a new start state.
            core.history.clear();
            copies.past.clear();
            copies.future.clear();
            round_start = deep(core.document);
        }
    }
    // Guards against a run that hardly tests anything. By the rolls, about 1120 edits and 320
    // undos are expected of 1600 steps; redos are rarer, as each recorded edit empties future.
    EXPECT_GT(edits, 1000u);
    EXPECT_GT(undos, 200u);
    EXPECT_GT(redos, 30u);

    // Undo back to the very start of the last round gives its bytes exactly.
    const std::string last_round = xml(round_start);
    while (core.undo()) {}
    EXPECT_EQ(difference(xml(core.document), last_round), "");
    // The edits must have changed the document by the end, or the comparisons would have proved
    // little.
    EXPECT_NE(last_round, original);
}
