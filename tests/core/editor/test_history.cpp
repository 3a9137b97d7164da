/*
 * Drives the undo history with a clock set by hand and checks when edits share a step, what undo
 * and redo restore, and which steps are dropped. A checkpoint comes before its edit and stores the
 * document and selection of that moment; undo goes back to them and puts the current state on the
 * redo stack. Entries are shared constant objects, so a clone can hold the same ones. The limit
 * tests push entries with made-up sizes and so need no large documents.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
using namespace std::chrono_literals;

namespace {

// An editing state on a stepped clock.
struct Fixture {
    std::chrono::steady_clock::time_point now{};
    EditorCore core;
    BlockId a, b;

    Fixture() : core(doc_of({para("a"), para("b")}, "T")) {
        // The lambda holds the address of this Fixture, so a copied or moved one would still read
        // the time of the old object.
        core.clock = [this] { return now; };
        a = std::as_const(core.document.blocks)[0].id;
        b = std::as_const(core.document.blocks)[1].id;
        core.selection = Selection::caret({a, 1});
    }

    void type(BlockId id, std::string_view text, EditKind kind = EditKind::Typing) {
        // The caret is set first because the checkpoint stores it and looks at its block; the text
        // changes last so that the entry holds the state before the edit. The kind only labels the
        // step: text is inserted for Deletion too.
        core.selection = Selection::caret({id, core.text_len(id)});
        core.checkpoint(kind);
        core.text_block_mut(id)->insert_styled(core.text_len(id), text, {});
    }

    std::string text(BlockId id) const { return core.text_block(id)->text; }
};

}  // namespace

TEST(History, MergeWindowRunsFromThePreviousCheckpoint) {
    struct Case {
        const char* name;
        std::vector<std::chrono::nanoseconds> gaps;  // before the second, third, ... edit
        std::size_t steps;
    } cases[] = {
        {"steady typing", {500ms, 500ms, 500ms, 500ms}, 1},
        {"pause before the third", {500ms, 800ms}, 2},
        {"0.69 s", {690ms}, 1},
        {"0.71 s", {710ms}, 2},
        {"just below", {699'999'999ns}, 1},
        {"exactly 0.7 s", {700ms}, 2},
        {"clock went back", {-5s}, 1},
    };
    // A gap counts from the checkpoint before it, even a merged one: four gaps of 500 ms add up to
    // 2 s and stay one step. Exactly 700 ms starts a new step, and a negative gap merges.
    for (const auto& c : cases) {
        Fixture f;
        f.type(f.a, "x");
        for (auto gap : c.gaps) {
            f.now += gap;
            f.type(f.a, "x");
        }
        EXPECT_EQ(f.core.history.size(), c.steps) << c.name;
    }
}

TEST(History, KindHeadAndStructuralEditsSplitSteps) {
    Fixture f;
    f.type(f.a, "x");
    f.type(f.b, "y");  // another block, no pause
    EXPECT_EQ(f.core.history.size(), 2u);
    f.type(f.b, "z", EditKind::Deletion);  // kind changed
    f.type(f.b, "z", EditKind::Deletion);
    EXPECT_EQ(f.core.history.size(), 3u);
    // Structural checkpoints do not merge even with no time between them, so two of them take the
    // count from 3 to 5.
    f.core.checkpoint(EditKind::Structural);
    f.core.checkpoint(EditKind::Structural);
    EXPECT_EQ(f.core.history.size(), 5u);
    // Formula changes in one block merge however slow they are.
    f.core.checkpoint(EditKind::Formula);
    f.now += 1h;
    f.core.checkpoint(EditKind::Formula);
    EXPECT_EQ(f.core.history.size(), 6u);
    EXPECT_TRUE(f.core.changed);
}

TEST(History, UndoRedoWalkBothWays) {
    Fixture f;
    f.type(f.a, "1");
    f.now += 1s;
    f.type(f.a, "2");
    // The type helper leaves the caret where the insertion began, so this is offset 2 although the
    // text is a12.
    const Selection after_two = f.core.selection;
    EXPECT_EQ(f.text(f.a), "a12");

    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.text(f.a), "a1");
    EXPECT_EQ(f.core.selection, Selection::caret({f.a, 2}));
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.text(f.a), "a");
    EXPECT_FALSE(f.core.undo());
    ASSERT_TRUE(f.core.redo());
    ASSERT_TRUE(f.core.redo());
    EXPECT_EQ(f.text(f.a), "a12");
    EXPECT_EQ(f.core.selection, after_two);
    // Redo puts the steps back on the history, so both can be undone again.
    EXPECT_EQ(f.core.history.size(), 2u);
    EXPECT_EQ(f.core.history.back()->document.blocks[0].text.text, "a1");  // the pre-redo state
    std::uint64_t counter = f.core.change_counter;
    EXPECT_FALSE(f.core.redo());
    EXPECT_EQ(f.core.change_counter, counter);

    // Any new edit after an undo empties the redo stack and starts a fresh step.
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.redo_stack.size(), 1u);
    f.type(f.a, "3");
    EXPECT_TRUE(f.core.redo_stack.empty());
    EXPECT_FALSE(f.core.redo());
}

TEST(History, SnapshotsStayUntouchedByLaterEdits) {
    Fixture f;
    Block t = table(1, 1);
    f.core.document.blocks.push_back(t);
    BlockId cell = table_of(t).rows[0][0].blocks[0].id;
    f.core.checkpoint(EditKind::Structural);
    // These edits reach into a table cell and a child list, nested places where a snapshot that
    // shared data with the live document would change along with it.
    f.core.text_block_mut(cell)->insert_styled(0, "in cell", {});
    f.core.block_mut(f.b)->children.push_back(para("child"));
    const Document& snap = f.core.history.back()->document;
    EXPECT_TRUE(table_of(snap.blocks[2]).rows[0][0].blocks[0].text.is_empty());
    EXPECT_TRUE(snap.blocks[1].children.empty());
    EXPECT_EQ(snap.blocks[0].id, std::as_const(f.core.document.blocks)[0].id);

    ASSERT_TRUE(f.core.undo());
    EXPECT_TRUE(f.core.text_block(cell)->is_empty());
    EXPECT_TRUE(std::as_const(f.core.document.blocks)[1].children.empty());
}

TEST(History, UndoRestoresTheIconOfItsCheckpointKeepsFoldsAndLeavesBlockMode) {
    Fixture f;
    Block h = heading(1);
    f.core.document.blocks.push_back(h);
    f.core.selection = Selection::caret({f.a, 1});
    f.core.checkpoint(EditKind::Typing);
    f.core.text_block_mut(f.a)->insert_styled(1, "!", {});
    // Text, icon and fold all change after the checkpoint. Undo takes back the first two, but the
    // fold stays as the live document has it.
    f.core.document.icon = "📌";
    f.core.block_mut(h.id)->folded = true;
    f.core.select_block(f.b);
    f.core.cell_selection = CellSelection{};

    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.text(f.a), "a");
    EXPECT_EQ(f.core.document.icon, std::nullopt) << "the icon of the checkpoint's moment";
    EXPECT_TRUE(f.core.block(h.id)->folded);
    EXPECT_FALSE(f.core.block_selection);
    EXPECT_FALSE(f.core.cell_selection);
    // With no last checkpoint the next edit starts its own step instead of merging with one
    // already undone.
    EXPECT_FALSE(f.core.last_checkpoint);
    EXPECT_EQ(f.core.selection, Selection::caret({f.a, 1}));

    // The selection of the snapshot is validated against the restored document.
    Fixture g;
    g.core.selection = Selection::caret({g.b, 1});
    g.core.checkpoint(EditKind::Structural);
    // The stored entry is constant, so an altered copy takes its place. No block has the id
    // 987654, and the caret falls back to the start of the first block.
    auto entry = *g.core.history.back();
    entry.selection = Selection::caret({987'654, 4});
    g.core.history.back() = std::make_shared<const HistoryEntry>(entry);
    ASSERT_TRUE(g.core.undo());
    EXPECT_EQ(g.core.selection, Selection::caret({g.a, 0}));
}

TEST(History, RingLimits) {
    Fixture f;
    for (int i = 0; i < 501; ++i)
        f.core.push_history(HistoryEntry{Document{}, Selection::caret({static_cast<BlockId>(i), 0}), 1});
    EXPECT_EQ(f.core.history.size(), 500u);
    // Of 501 steps the oldest, marked 0, is gone, so the front is the one marked 1.
    EXPECT_EQ(f.core.history.front()->selection.head.block, 1u);

    Fixture big;
    const std::uint64_t mib20 = 20ull << 20;
    for (int i = 0; i < 30; ++i) big.core.push_history(HistoryEntry{Document{}, {}, mib20});
    // 20 steps of 20 MiB make 400 MiB, more than the 250 MiB that holds for the smaller steps
    // below, so the byte limit does not cut the ring under 20 steps.
    EXPECT_EQ(big.core.history.size(), 20u);

    Fixture mixed;
    for (int i = 0; i < 30; ++i) mixed.core.push_history(HistoryEntry{Document{}, {}, 10ull << 20});
    EXPECT_EQ(mixed.core.history.size(), 25u);  // 250 MiB fits, 260 MiB does not
}

TEST(History, DroppedStepsGoToTheRetireHook) {
    Fixture f;
    std::vector<std::shared_ptr<const HistoryEntry>> retired;
    f.core.retire_history = [&](std::vector<std::shared_ptr<const HistoryEntry>> entries) {
        for (auto& entry : entries) retired.push_back(std::move(entry));
    };
    // The oldest step falling off the ring, handed over whole.
    for (int i = 0; i < 502; ++i)
        f.core.push_history(HistoryEntry{Document{}, Selection::caret({static_cast<BlockId>(i), 0}), 1});
    ASSERT_EQ(retired.size(), 2u);
    EXPECT_EQ(retired[0]->selection.head.block, 0u);
    EXPECT_EQ(retired[1]->selection.head.block, 1u);
    EXPECT_EQ(f.core.history.front()->selection.head.block, 2u);

    // A new step after undos retires the redo stack, and undo still works.
    retired.clear();
    // Clearing the history directly bypasses the hook, so the two entries counted later come from
    // the redo stack alone.
    f.core.history.clear();
    f.type(f.a, "1");
    f.now += 5s;
    f.type(f.a, "2");
    ASSERT_TRUE(f.core.undo());
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.redo_stack.size(), 2u);
    f.now += 5s;
    f.type(f.b, "x");
    EXPECT_TRUE(f.core.redo_stack.empty());
    EXPECT_EQ(retired.size(), 2u);
    EXPECT_EQ(f.text(f.a), "a");
    ASSERT_TRUE(f.core.undo());
    EXPECT_EQ(f.text(f.b), "b");
}

TEST(History, SizeRuleAndSharedClones) {
    Fixture f;
    // The sum is 867, and a checkpoint must store the same figure in its entry.
    std::uint64_t expected = 1 + 2 * (232 + 1 + 200);
    EXPECT_EQ(snapshot_size(f.core.document), expected);
    f.core.checkpoint(EditKind::Structural);
    EXPECT_EQ(f.core.history.back()->size, expected);

    EditorCore copy = f.core.clone();
    ASSERT_EQ(copy.history.size(), 1u);
    EXPECT_EQ(copy.history.front().get(), f.core.history.front().get());
    // The clone has its own stack over shared entries, so its new step does not show up in the
    // original.
    copy.checkpoint(EditKind::Structural);
    EXPECT_EQ(copy.history.size(), 2u);
    EXPECT_EQ(f.core.history.size(), 1u);

    // An undo step that restores an identical document is still consumed.
    Document before = f.core.document;
    EXPECT_TRUE(f.core.undo());
    EXPECT_EQ(f.core.document, before);
    EXPECT_TRUE(f.core.history.empty());
}

TEST(History, ReplaceDocumentKeepsStacks) {
    Fixture f;
    f.type(f.a, "x");
    f.core.pending_marks = TextStyle{};
    f.core.changed = true;
    std::uint64_t counter = f.core.change_counter;
    // History and pending marks survive, while the changed flag is cleared and the caret goes to
    // the first block of the new document. Dropping the last checkpoint keeps a later edit from
    // merging with a step of the old document.
    f.core.replace_document(doc_of({para("new")}));
    EXPECT_EQ(f.core.change_counter, counter + 1);
    EXPECT_EQ(f.core.history.size(), 1u);
    EXPECT_TRUE(f.core.pending_marks);
    EXPECT_FALSE(f.core.changed);
    EXPECT_FALSE(f.core.last_checkpoint);
    EXPECT_EQ(f.core.selection.head.block, std::as_const(f.core.document.blocks)[0].id);
}
