/*
 * Checks that BlockList behaves as a plain sequence while copies share their storage, held in
 * chunks of blocks, until one side is changed. Sharing is proved by comparing addresses of blocks
 * read through const access, since mutable access separates a shared block from its copies. Later
 * tests cover what shared chunks remember, namely ids, digests and folded headings. An edit in
 * place must drop that memory, while an edit in a copy must leave the other side's answers as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

BlockList three() {
    BlockList list;
    for (const char* t : {"a", "b", "c"}) list.push_back(Block::paragraph(t));
    list[1].children.push_back(Block::paragraph("b1"));
    return list;
}

std::string texts(const BlockList& list) {
    std::string out;
    for (const Block& b : list) out += b.text.text;
    return out;
}

}  // namespace

TEST(BlockList, CopiesShareUntilChanged) {
    BlockList original = three();
    BlockList copy = original;
    const BlockList& ro = copy;
    EXPECT_EQ(&ro[0], &std::as_const(original)[0]);

    // Each mutable step separates its own level: first the outer list and block b, then b's child
    // list. Had the child list stayed shared, the original would read "changed" as well.
    copy[1].children[0].text = RichText::plain("changed");
    EXPECT_EQ(std::as_const(original)[1].children[0].text.text, "b1");
    EXPECT_EQ(ro[1].children[0].text.text, "changed");
    // Only the changed path was copied.
    EXPECT_EQ(&ro[0], &std::as_const(original)[0]);
    EXPECT_NE(&ro[1], &std::as_const(original)[1]);
    EXPECT_NE(copy, original);

    BlockList again = original;
    EXPECT_EQ(again, original);
}

TEST(BlockList, EditingThroughIteratorsAndAlgorithms) {
    BlockList original = three();
    BlockList list = original;
    // Iterating with Block& counts as an edit for the list, so it has to part from original first.
    for (Block& b : list) b.folded = true;
    EXPECT_FALSE(std::as_const(original)[0].folded);

    list.insert(list.begin() + 1, Block::paragraph("x"));
    list.erase(list.begin());
    EXPECT_EQ(texts(list), "xbc");
    list.insert(list.end(), {Block::paragraph("y"), Block::paragraph("z")});
    EXPECT_EQ(texts(list), "xbcyz");
    list.erase(list.begin() + 1, list.begin() + 3);
    EXPECT_EQ(texts(list), "xyz");
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(texts(list), "zyx");
    auto it = std::find_if(list.cbegin(), list.cend(), [](const Block& b) { return b.text.text == "y"; });
    EXPECT_EQ(it - list.cbegin(), 1);
    EXPECT_EQ(erase_if(list, [](const Block& b) { return b.text.text != "y"; }), 2u);
    EXPECT_EQ(texts(list), "y");
    // insert_list takes over the blocks of another list without copying them, which the equal
    // addresses below confirm.
    list.insert_list(list.cbegin(), original);
    EXPECT_EQ(texts(list), "abcy");
    EXPECT_EQ(&std::as_const(list)[0], &std::as_const(original)[0]);
    list.emplace_back(Block::paragraph("e"));
    EXPECT_EQ(list.back().text.text, "e");
    list.pop_back();
    EXPECT_EQ(list.to_vector().size(), 4u);
    EXPECT_EQ(texts(original), "abc");
}

TEST(BlockList, DocumentCopyIsIndependent) {
    Document doc = Document::create();
    doc.blocks.push_back(Block::paragraph("second"));
    Document snapshot = doc.clone();
    // The reference is taken after clone(), so the mutable access itself separates doc from the
    // snapshot. A Block& obtained earlier would bypass that step.
    Block& block = doc.blocks[1];
    block.text.insert_styled(0, "the ", {});
    EXPECT_EQ(std::as_const(snapshot.blocks)[1].text.text, "second");
    EXPECT_EQ(std::as_const(doc.blocks)[1].text.text, "the second");
    EXPECT_EQ(std::as_const(doc.blocks)[1].id, std::as_const(snapshot.blocks)[1].id);
}

namespace {

BlockList numbered(std::size_t count) {
    BlockList list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(Block::paragraph(std::to_string(i)));
    return list;
}

// Every index the runs of id_run offer for the id, in order.
std::vector<std::size_t> candidates(const BlockList& list, BlockId id) {
    std::vector<std::size_t> out;
    // id_run returns the next half-open range of indexes, from the given start, that may hold the
    // id; an empty range ends the search. Passing run.second as the next start steps over what was
    // already offered.
    for (auto run = list.id_run(id, 0); run.first < run.second; run = list.id_run(id, run.second))
        for (std::size_t i = run.first; i < run.second; ++i) out.push_back(i);
    return out;
}

bool offers(const BlockList& list, BlockId id, std::size_t index) {
    const auto all = candidates(list, id);
    return std::find(all.begin(), all.end(), index) != all.end();
}

}  // namespace

TEST(BlockList, SearchesSkipSharedChunksThatLackTheId) {
    BlockList list = numbered(1000);
    const Block deepest = Block::paragraph("deep");
    const BlockId deep = deepest.id;
    list[700].children.push_back(Block::paragraph("child"));
    list[700].children[0].children.push_back(deepest);
    const BlockId at_700 = std::as_const(list)[700].id;

    // Unshared, nothing is known: every block is a candidate.
    EXPECT_EQ(candidates(list, at_700).size(), 1000u);

    // Copying makes the chunks shared, and from then on a search can remember which ids a chunk
    // holds, at whatever depth.
    const BlockList snapshot = list;
    const BlockList* sides[] = {&list, &snapshot};
    for (const BlockList* side : sides) {
        const auto some = candidates(*side, at_700);
        // At most one chunk of 128 out of the 1000 blocks is offered; the others are known to lack
        // the id.
        EXPECT_LE(some.size(), 128u);
        EXPECT_TRUE(offers(*side, at_700, 700));
        EXPECT_TRUE(offers(*side, deep, 700)) << "an id at any depth is found through its top-level block";
        EXPECT_TRUE(candidates(*side, 999'999'999).empty());
    }

    // An edited chunk is unshared again: a new id in it is always a candidate,
    // and the chunks around it are still skipped.
    const Block added = Block::paragraph("new");
    list[10].children.push_back(added);
    list.insert(list.cbegin() + 500, Block::paragraph("inserted"));
    const BlockId inserted = std::as_const(list)[500].id;
    EXPECT_TRUE(offers(list, added.id, 10));
    EXPECT_TRUE(offers(list, inserted, 500));
    // Two chunks have been edited and know nothing, so both may be offered whole: about 128 + 129
    // blocks, within the bound of 260.
    EXPECT_LE(candidates(list, added.id).size(), 260u);
    EXPECT_FALSE(offers(snapshot, added.id, 10));
    // The insertion at 500 shifted this block up from 700.
    EXPECT_TRUE(offers(list, at_700, 701));
}

TEST(BlockList, KnownIdsAreDroppedWhenTheLastSharerGoes) {
    BlockList list = numbered(300);
    {
        const BlockList snapshot = list;
        EXPECT_TRUE(candidates(list, 999'999'999).empty());  // every chunk learns its ids
    }
    // No copy is left, so the edit changes the chunk in place: it must forget what it knew.
    const Block child = Block::paragraph("child");
    list[5].children.push_back(child);
    // The new copy shares the chunk again, so searches rely on its memory once more. If the ids
    // learned before the edit had survived, the child would not be offered.
    const BlockList again = list;
    EXPECT_TRUE(offers(again, child.id, 5));
    EXPECT_TRUE(offers(list, child.id, 5));
}

TEST(BlockList, RunsChangedSinceACopy) {
    const BlockList before = numbered(1000);
    EXPECT_TRUE(before.runs_changed_since(before).empty());
    EXPECT_EQ(before.runs_changed_since(BlockList{}), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1000}}));
    EXPECT_TRUE(BlockList{}.runs_changed_since(before).empty());

    BlockList after = before;
    after[3].folded = true;
    after.erase(after.cbegin() + 600);
    const auto runs = after.runs_changed_since(before);
    ASSERT_EQ(runs.size(), 2u);
    // A run may be wider than the edit that caused it, so only bounds that contain the edit are
    // checked. After the erase, position 599 holds old block 599 and position 600 holds old block
    // 601, the neighbours of the gap.
    EXPECT_LE(runs[0].first, 3u);
    EXPECT_GT(runs[0].second, 3u);
    EXPECT_LE(runs[1].first, 599u);
    EXPECT_GT(runs[1].second, 600u);
    std::size_t count = 0;
    for (const auto& [first, last] : runs) count += last - first;
    EXPECT_LE(count, 400u);
    // Every block outside the runs is the very block of the copy.
    for (std::size_t i = 0, j = 0; i < after.size(); ++i, ++j) {
        // j follows the old list: from i = 600 on it is one ahead, as old block 600 was erased.
        if (j == 600) ++j;
        const bool inside =
            std::any_of(runs.begin(), runs.end(), [&](const auto& run) { return run.first <= i && i < run.second; });
        if (!inside) {
            EXPECT_EQ(&std::as_const(after)[i], &before[j]) << i;
        }
    }
}

// The blocks a copy still shares at either end after one edit, across
// chunk boundaries and at the very ends of the list.
TEST(BlockList, SharedEndsAfterOneEdit) {
    const BlockList before = numbered(1000);
    struct Case {
        const char* name;
        std::function<void(BlockList&)> edit;
        std::size_t prefix, suffix;
    };
    // Prefix and suffix do not overlap: with no edit the prefix takes the 1000 blocks and the
    // suffix is 0. Inserting at 300 leaves 300 + 700 blocks shared, erasing 700 leaves 700 + 299.
    // With edits at 10 and 990 the shared ends are 0 to 9 and 991 to 999, and the unchanged
    // stretch between them is not counted.
    const Case cases[] = {
        {"no edit", [](BlockList&) {}, 1000, 0},
        {"text of the first", [](BlockList& l) { l[0].text = RichText::plain("x"); }, 0, 999},
        {"text in the middle", [](BlockList& l) { l[500].text = RichText::plain("x"); }, 500, 499},
        {"text of the last", [](BlockList& l) { l[999].text = RichText::plain("x"); }, 999, 0},
        {"text at a chunk's first block", [](BlockList& l) { l[128].text = RichText::plain("x"); }, 128, 871},
        {"insert in the middle", [](BlockList& l) { l.insert(l.cbegin() + 300, Block::paragraph("new")); }, 300, 700},
        {"append", [](BlockList& l) { l.push_back(Block::paragraph("new")); }, 1000, 0},
        {"erase in the middle", [](BlockList& l) { l.erase(l.cbegin() + 700); }, 700, 299},
        {"erase the first", [](BlockList& l) { l.erase(l.cbegin()); }, 0, 999},
        {"two edits",
         [](BlockList& l) {
             l[10].text = RichText::plain("x");
             l[990].text = RichText::plain("y");
         },
         10, 9},
    };
    for (const Case& c : cases) {
        BlockList after = before;
        c.edit(after);
        EXPECT_EQ(BlockList::shared_ends(before, after), std::make_pair(c.prefix, c.suffix)) << c.name;
    }
    EXPECT_EQ(BlockList::shared_ends(BlockList{}, before), std::make_pair(std::size_t{0}, std::size_t{0}));
    // Equal blocks that are not the same ones are not shared.
    EXPECT_EQ(BlockList::shared_ends(numbered(3), numbered(3)), std::make_pair(std::size_t{0}, std::size_t{0}));
}

namespace {

// Counts calls of text_digest, so a test can tell a remembered digest from a recomputed one. Reset
// it before measuring.
std::size_t digested = 0;

// A block's text and its children, as a renderer keys what it draws.
std::uint64_t text_digest(const Block& b) {
    ++digested;
    // Recursing through children.digest with the same function makes a change in a child alter the
    // digest of its parent.
    return std::hash<std::string>{}(b.text.text) * 31 + b.children.digest(&text_digest);
}

// A second function that gives the same list a different digest, to test that remembered results
// are not mixed up.
std::uint64_t kind_digest(const Block& b) { return static_cast<std::uint64_t>(b.tag()) + 1; }

}  // namespace

TEST(BlockList, DigestsAreRememberedUntilAnEditReachesThem) {
    struct Case {
        const char* name;
        bool keep_copy;  // the copy that shares the chunks lives on through the edit
        void (*edit)(BlockList&);
    };
    const Case cases[] = {
        {"text in a copy", true, [](BlockList& l) { l[5].text = RichText::plain("x"); }},
        {"text in place once the copy is gone", false, [](BlockList& l) { l[5].text = RichText::plain("x"); }},
        {"a child's text in place", false, [](BlockList& l) { l[5].children[0].text = RichText::plain("x"); }},
        {"a block inserted", false, [](BlockList& l) { l.insert(l.cbegin() + 200, Block::paragraph("new")); }},
        {"a block erased", true, [](BlockList& l) { l.erase(l.cbegin() + 299); }},
        {"through an iterator", false, [](BlockList& l) { std::next(l.begin(), 70)->text = RichText::plain("y"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockList list = numbered(300);
        list[5].children.push_back(Block::paragraph("child"));
        // Held by pointer so that a case can destroy it before the edit. While it lives the chunks
        // are shared; afterwards the same edit happens in place.
        auto copy = std::make_unique<BlockList>(list);
        // The first call walks the blocks and leaves their digest with the shared chunks.
        const std::uint64_t before = list.digest(&text_digest);
        digested = 0;
        EXPECT_EQ(list.digest(&text_digest), before);
        EXPECT_EQ(digested, 0u) << "a shared list is digested from its memo";
        // Another function neither reads nor spoils that memo.
        EXPECT_NE(list.digest(&kind_digest), before);
        if (!c.keep_copy) copy.reset();
        c.edit(list);
        EXPECT_NE(list.digest(&text_digest), before);
        if (copy) {
            EXPECT_EQ(copy->digest(&text_digest), before);
        }
        // A remembered digest is the one a walk gives.
        const std::uint64_t walked = list.digest(&text_digest);
        // Sharing the list again lets digests be remembered again; the second call must then agree
        // with the value computed right after the edit.
        const BlockList again = list;
        (void)again.digest(&text_digest);
        EXPECT_EQ(again.digest(&text_digest), walked);
    }
}

namespace {

Block heading_block(std::uint8_t level, bool folded) {
    Block b = Block::of_kind(BlockKind::Heading{level});
    b.folded = folded;
    return b;
}

}  // namespace

TEST(BlockList, FoldedHeadingsFarBackAreRememberedUntilAnEditReachesThem) {
    struct Case {
        const char* name;
        bool keep_copy;  // the copy that shares the chunks lives on through the edit
        void (*edit)(BlockList&);
        bool hidden;  // the last block, after the edit
    };
    // The last block is a paragraph, so a folded heading before it hides it, unless a heading of
    // the same or a higher rank comes between: the open h1 at 200 ends the section of the folded
    // h2.
    const Case cases[] = {
        {"the heading folded in a copy", true, [](BlockList& l) { l[0].folded = true; }, true},
        {"the heading folded in place", false, [](BlockList& l) { l[0].folded = true; }, true},
        {"a folded heading inserted", false, [](BlockList& l) { l.insert(l.cbegin() + 100, heading_block(3, true)); },
         true},
        {"through an iterator", false, [](BlockList& l) { l.begin()->folded = true; }, true},
        {"a paragraph turned heading", false, [](BlockList& l) { l[150] = heading_block(2, true); }, true},
        {"an h1 after a folded h2", false,
         [](BlockList& l) {
             l[0].folded = true;
             l.insert(l.cbegin() + 200, heading_block(1, false));
         },
         false},
        {"the heading erased", false, [](BlockList& l) { l.erase(l.cbegin()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockList list = numbered(300);
        list.insert(list.cbegin(), heading_block(2, false));
        auto copy = std::make_unique<BlockList>(list);
        const std::size_t last = list.size() - 1;
        // Level 255 stands for a paragraph, below any heading. This first call has to search back
        // through the list and lets the chunks remember what it found.
        EXPECT_FALSE(list.under_folded_heading(last, 255));
        EXPECT_FALSE(copy->under_folded_heading(last, 255)) << "read again from what the chunks remember";
        if (!c.keep_copy) copy.reset();
        c.edit(list);
        // The size is read again because inserting or erasing moves the last block.
        EXPECT_EQ(list.under_folded_heading(list.size() - 1, 255), c.hidden);
        EXPECT_EQ(BlockList(list).under_folded_heading(list.size() - 1, 255), c.hidden) << "in a copy that remembers";
        if (copy) {
            EXPECT_FALSE(copy->under_folded_heading(last, 255)) << "the copy keeps what it was";
        }
    }
}

TEST(BlockList, AFoldedHeadingHidesOnlyBlocksBelowItsLevel) {
    BlockList list = numbered(300);
    list.insert(list.cbegin(), heading_block(2, true));
    const BlockList copy = list;
    const std::size_t last = list.size() - 1;
    // A block is hidden by a folded heading with a smaller level number: under the h2, levels 255
    // and 3 are hidden, 2 and 1 are not.
    EXPECT_TRUE(list.under_folded_heading(last, 255)) << "a paragraph";
    EXPECT_TRUE(list.under_folded_heading(last, 3)) << "an h3";
    EXPECT_FALSE(list.under_folded_heading(last, 2)) << "an h2 starts its own section";
    EXPECT_FALSE(list.under_folded_heading(0, 255)) << "nothing lies before the first block";
    EXPECT_FALSE(list.under_folded_heading(last, 1));
}

// A list of one block is held apart from longer lists until it grows; every
// operation reads it as it reads a longer one, and as a longer list cut down
// to one block.
TEST(BlockList, OneBlockListsReadAsLongerOnes) {
    auto cut_down = [] {
        BlockList list = numbered(2);
        list.erase(list.cbegin() + 1);
        return list;
    };
    // An equal block, not the same one, in a list that held two.
    auto grown_and_cut = [](const BlockList& list) {
        BlockList two = list;
        two.push_back(Block::paragraph("1"));
        two.erase(two.cbegin() + 1);
        // Assigning the flag the value it already has changes no content but forces a mutable
        // access, which gives two a block of its own; the address check below relies on that.
        two[0].folded = list[0].folded;
        return two;
    };
    struct Case {
        const char* name;
        std::function<BlockList()> make;
    };
    const Case cases[] = {
        {"pushed", [] { return numbered(1); }},
        {"built from a vector", [] { return BlockList(std::vector<Block>{Block::paragraph("0")}); }},
        {"cut down from two", cut_down},
        {"left by erase_if",
         [] {
             BlockList list = numbered(3);
             erase_if(list, [](const Block& b) { return b.text.text != "0"; });
             return list;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockList original = c.make();
        ASSERT_EQ(texts(original), "0");
        const BlockList rooted = grown_and_cut(original);
        EXPECT_NE(&rooted[0], &original[0]);
        EXPECT_EQ(original, rooted);
        EXPECT_EQ(rooted, original);
        EXPECT_EQ(original.digest(&kind_digest), rooted.digest(&kind_digest));

        BlockList copy = original;
        EXPECT_EQ(&std::as_const(copy)[0], &original[0]);
        // The single block counts for the prefix, so nothing remains for the suffix.
        EXPECT_EQ(BlockList::shared_ends(original, copy), std::make_pair(std::size_t{1}, std::size_t{0}));
        EXPECT_TRUE(copy.runs_changed_since(original).empty());

        copy[0].text = RichText::plain("x");
        EXPECT_EQ(texts(original), "0");
        EXPECT_NE(copy, original);
        EXPECT_EQ(BlockList::shared_ends(original, copy), std::make_pair(std::size_t{0}, std::size_t{0}));
        EXPECT_EQ(copy.runs_changed_since(original), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));

        BlockList grown = original;
        grown.push_back(Block::paragraph("1"));
        // The list grows from 0 to 01 and then to 001. Both leading entries are the very block of
        // original, so one block may stand at two places.
        grown.insert_list(grown.cbegin(), original);
        EXPECT_EQ(texts(grown), "001");
        EXPECT_EQ(&std::as_const(grown)[0], &original[0]);
        EXPECT_EQ(&std::as_const(grown)[1], &original[0]);
        EXPECT_EQ(BlockList::shared_ends(original, grown), std::make_pair(std::size_t{1}, std::size_t{0}));
        grown.erase(grown.cbegin(), grown.cbegin() + 2);
        EXPECT_EQ(texts(grown), "1");
        EXPECT_EQ(texts(original), "0");

        BlockList folded = original;
        folded.insert(folded.cbegin(), heading_block(2, true));
        EXPECT_TRUE(folded.under_folded_heading(1, 255));
        BlockList heading_alone;
        heading_alone.push_back(heading_block(2, true));
        // Index 1 lies just past the end of this one-block list; asking there tells whether a
        // block added next would be hidden.
        EXPECT_FALSE(heading_alone.under_folded_heading(1, 2)) << "an h2 after it is not hidden";
        EXPECT_TRUE(heading_alone.under_folded_heading(1, 255));

        BlockList emptied = original;
        emptied.pop_back();
        EXPECT_TRUE(emptied.empty());
        EXPECT_EQ(emptied, BlockList{});
        EXPECT_EQ(texts(original), "0");
    }
}

TEST(BlockList, UndoOfAOneBlockDocumentKeepsItsFoldState) {
    Document current = Document::create();
    current.blocks[0] = heading_block(1, false);
    // Taken before the fold, so folding current must not show up in this copy, even with a single
    // block.
    const Document restored_from = current.clone();
    current.blocks[0].folded = true;
    Document restored = restored_from.clone();
    // carry_view_state copies the fold state from the first document to the second; without it the
    // restored heading would come back open, as it was in the snapshot. The change must reach
    // restored although it began as a sharing copy.
    Document::carry_view_state(current, restored);
    EXPECT_TRUE(std::as_const(restored.blocks)[0].folded);
}
