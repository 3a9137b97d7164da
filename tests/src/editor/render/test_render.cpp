/*
 * Checks how a document's blocks are laid out as page items: the gaps between them, the folds that
 * hide them, the hashes that key them and the caret order over them. Small builders make blocks
 * and documents, and walk() runs walk_page with fixed metrics and keys, either from nothing or
 * through a PageWalkMemo. The memo tests apply a chain of edits to one document and compare the
 * memo's walk with a fresh one after each, so the order of their steps matters. Other tests take
 * their expected values from the editing core, which must list and select blocks the same way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "bench/model/big_document.hpp"
#include "core/editor/editor.hpp"
#include "core/model/kind_fields.hpp"
#include "src/editor/render/render.hpp"

namespace velto::render {
namespace {

using model::BlockKind;
using model::Document;

// The metrics most tests here measure with. Entry i of a heading array belongs to level i + 1, so
// a level-2 heading has 36 above and 16 below. CurrentMetricsReadTheThemeTable expects these
// numbers from GapMetrics::current(), so a change in the theme's gaps has to be made here too.
GapMetrics craft() {
    GapMetrics m;
    m.p_gap = 13;
    const float top[9] = {48, 36, 28, 16, 13, 13, 13, 13, 13};
    const float bottom[9] = {16, 16, 12, 16, 13, 13, 13, 13, 13};
    std::copy(top, top + 9, m.heading_top);
    std::copy(bottom, bottom + 9, m.heading_bottom);
    return m;
}

// A second set of metrics with the feishu flag set. With the flag, the gap beside a table is no
// longer the one the craft() metrics give, and it depends on which of the two blocks comes first.
GapMetrics feishu() {
    GapMetrics m;
    m.p_gap = 8;
    const float top[9] = {26, 22, 20, 18, 18, 16, 16, 16, 16};
    const float bottom[9] = {10, 8, 8, 8, 8, 8, 8, 8, 8};
    std::copy(top, top + 9, m.heading_top);
    std::copy(bottom, bottom + 9, m.heading_bottom);
    m.feishu = true;
    return m;
}

Block para(std::string_view text = "p") { return Block::paragraph(text); }
// The heading is built with its second kind field false; a test that needs a numbered heading sets
// auto_number on the block afterwards. Level is passed on unchecked, which lets a test ask for
// level 12.
Block heading(std::uint8_t level, bool folded = false, std::string_view text = "h") {
    Block b = Block::of_kind(BlockKind::Heading{level, false});
    b.text = model::RichText::plain(text);
    b.folded = folded;
    return b;
}
Block of(BlockKind kind) { return Block::of_kind(std::move(kind)); }
// Children and the fold flag are set together here because a folded list item keeps its children
// in the document while the walk gives them no items.
Block bulleted(std::string_view text, std::vector<Block> children = {}, bool folded = false) {
    Block b = of(BlockKind::Bulleted{});
    b.text = model::RichText::plain(text);
    b.children = model::BlockList(std::move(children));
    b.folded = folded;
    return b;
}

// Runs block_gaps over a bare run of blocks. Each BlockGap in the result pairs the index of a
// visible block with the gap above it, so a hidden block shows up as a missing index, not as a
// zero gap.
std::vector<BlockGap> gaps(std::vector<Block> blocks, const GapMetrics& m, BlockRenderCtx ctx = {}) {
    return block_gaps(model::BlockList(std::move(blocks)), ctx, m);
}

// Outside the special contexts the gap between two blocks is the larger of the upper one's
// after-gap and the lower one's before-gap, and the upper one is the last visible block. A level-1
// heading followed by a paragraph gives max(16, 13) = 16.
TEST(BlockGaps, FoldsAndGapsOfARun) {
    const auto c = craft();
    // The first visible block gets no gap, whatever its own before-gap.
    EXPECT_EQ(gaps({heading(1), para()}, c), (std::vector<BlockGap>{{0, 0}, {1, 16}}));
    // A folded level-2 heading hides the paragraph and the level-3 heading;
    // the next level-2 heading shows with max(h2 after, h2 before).
    EXPECT_EQ(gaps({para(), heading(2, true), para(), heading(3), heading(2), para()}, c),
              (std::vector<BlockGap>{{0, 0}, {1, 36}, {4, 36}, {5, 16}}));
    // No later heading of its rank: everything after it is hidden.
    EXPECT_EQ(gaps({heading(2, true), para(), heading(3), para()}, c), (std::vector<BlockGap>{{0, 0}}));
    // Two folded level-1 headings in a row: both show, the second starts its own fold.
    EXPECT_EQ(gaps({heading(1, true), heading(1, true), para()}, c), (std::vector<BlockGap>{{0, 0}, {1, 48}}));
    // Heading levels outside 1..9 read the nearest row of the table.
    EXPECT_EQ(gaps({para(), heading(12)}, c), (std::vector<BlockGap>{{0, 0}, {1, 13}}));

    // With the feishu metrics the same pair gives 22 or 29.5 depending on its order, although
    // p_gap is only 8. The last check repeats the second pair with craft() and gets 16, so the
    // difference comes from the metrics and not from the blocks.
    const auto f = feishu();
    const Block table = Block::of_kind(BlockKind::Table{});
    EXPECT_EQ(gaps({table, para()}, f), (std::vector<BlockGap>{{0, 0}, {1, 22}}));
    EXPECT_EQ(gaps({para(), table}, f), (std::vector<BlockGap>{{0, 0}, {1, 29.5f}}));
    EXPECT_EQ(gaps({para(), table}, c), (std::vector<BlockGap>{{0, 0}, {1, 16}}));
}

// The paragraph gap is raised to 20 so that it beats the code block's own before-gap of 16. The
// three contexts then give three different results for the same pair: 0 when compact, 16 when only
// the before-gap counts, 20 otherwise.
TEST(BlockGaps, ContextsThatDropGaps) {
    auto m = craft();
    m.p_gap = 20;
    const Block code = of(BlockKind::Code{});
    // Table cells: no gaps at all.
    EXPECT_EQ(gaps({para(), code, heading(1)}, m, {.compact = true}), (std::vector<BlockGap>{{0, 0}, {1, 0}, {2, 0}}));
    // Grid columns: only the block's own before-gap counts.
    EXPECT_EQ(gaps({para(), code}, m, {.before_gap_only = true}), (std::vector<BlockGap>{{0, 0}, {1, 16}}));
    EXPECT_EQ(gaps({para(), code}, m), (std::vector<BlockGap>{{0, 0}, {1, 20}}));
    EXPECT_EQ(block_gap_pair(code, {.compact = true}, m), (std::pair<float, float>{0, 0}));
    // A value that is not a number gives way to the other side.
    m.p_gap = std::numeric_limits<float>::quiet_NaN();
    // The paragraph's after-gap is now NaN, which compares false with everything; the result must
    // still be the code block's 16, not NaN or 0.
    EXPECT_EQ(gaps({para(), code}, m), (std::vector<BlockGap>{{0, 0}, {1, 16}}));
}

// Compares field by field and streams the index, so a failure names the heading level whose value
// differs.
TEST(BlockGaps, CurrentMetricsReadTheThemeTable) {
    const GapMetrics m = GapMetrics::current();
    const GapMetrics expected = craft();
    EXPECT_EQ(m.p_gap, expected.p_gap);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.heading_top[i], expected.heading_top[i]) << i;
        EXPECT_EQ(m.heading_bottom[i], expected.heading_bottom[i]) << i;
    }
}

// Builds a block with a text child at index 0 and a table child at index 1, then applies one edit
// at a time to a clone of it. The edits reach into those children by index, so the order in which
// they are added has to stay. A clone hashes like its source, which is what makes any difference
// afterwards the work of the edit alone.
TEST(BlockHash, ChangesWithAnythingInTheSubtree) {
    Block table = of(BlockKind::Table{});
    auto& t = model::get<model::Table>(table.kind);
    t.widths = {100, 100};
    t.rows = {{model::TableCell::create(), model::TableCell::create()}};
    Block base = bulleted("item", {bulleted("child")});
    base.children.push_back(table);
    const std::uint64_t h = block_hash(base);
    EXPECT_EQ(block_hash(base.clone()), h);

    using Edit = void (*)(Block&);
    // None of the lambdas captures anything, which is what lets them convert to plain function
    // pointers.
    const std::pair<const char*, Edit> edits[] = {
        {"text", [](Block& b) { b.text.insert_styled(0, "x", {}); }},
        {"a mark", [](Block& b) { b.text.apply_mark(0, 2, [](model::TextStyle& s, bool on) { s.bold = on; }); }},
        {"a link", [](Block& b) { b.text.set_link(0, 2, "https://example.com"); }},
        {"the kind", [](Block& b) { b.kind = BlockKind::Numbered{}; }},
        {"a kind field", [](Block& b) { b.kind = BlockKind::Todo{true}; }},
        {"folding", [](Block& b) { b.folded = true; }},
        {"alignment", [](Block& b) { b.align = model::Alignment::Center; }},
        {"background", [](Block& b) { b.background = "light-yellow"; }},
        {"a child's text", [](Block& b) { b.children[0].text.insert_styled(0, "y", {}); }},
        {"a cell's text",
         [](Block& b) {
             // Goes through two levels, from the table child to the first block of its second
             // cell, so the hash has to descend into cells as well as children.
             model::get<model::Table>(b.children[1].kind).rows[0][1].blocks[0].text.insert_styled(0, "z", {});
         }},
        {"a column width", [](Block& b) { model::get<model::Table>(b.children[1].kind).widths[0] = 120; }},
        {"a child removed", [](Block& b) { b.children.erase(b.children.begin()); }},
    };
    for (const auto& [what, edit] : edits) {
        // A new clone for each edit keeps the edits from adding up; one that failed to change the
        // hash could otherwise hide behind an earlier one.
        Block changed = base.clone();
        edit(changed);
        EXPECT_NE(block_hash(changed), h) << what;
    }
    // The id takes part: two empty paragraphs are two different rows.
    EXPECT_NE(block_hash(Block::paragraph("")), block_hash(Block::paragraph("")));
}

// Changes one member of a kind, through the member lists; false where the
// member is a value with no members of its own.
template <class T>
bool change_member(T& v) {
    // A member with a field list of its own is changed through its first field, recursively. An
    // empty list leaves nothing to change and gives false.
    if constexpr (requires { fields(v); }) {
        auto members = fields(v);
        if constexpr (std::tuple_size_v<decltype(members)> == 0) return false;
        else return change_member(std::get<0>(members));
    } else if constexpr (std::is_same_v<T, bool>) {
        // This branch has to come before the arithmetic one: bool is arithmetic too, and true + 1
        // cast back to bool is still true, so the value would not change.
        v = !v;
        return true;
    } else if constexpr (std::is_arithmetic_v<T>) {
        // The sum of a small integer type and 1 is an int, hence the cast back. An unsigned value
        // at its maximum wraps to 0, which is still a different value.
        v = static_cast<T>(v + 1);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        v += "x";
        return true;
    } else if constexpr (requires {
                             v.reset();
                             v.emplace();
                         }) {
        // For optional-like members, either direction changes whether a value is held, so no
        // knowledge of the contained value is needed beyond its default construction.
        if (v) v.reset();
        else v.emplace();
        return true;
    } else if constexpr (requires { v.push_back(typename T::value_type{}); }) {
        // Containers grow by one default element, so even an empty one becomes different.
        v.push_back(typename T::value_type{});
        return true;
    } else {
        return false;
    }
}

// Takes a default-constructed Kind and, for each entry of its field list, changes that entry in a
// fresh clone and expects another hash. The clone keeps the id, so the id cannot be what makes the
// hashes differ.
template <class Kind>
void every_member_takes_part() {
    const Block base = of(BlockKind(Kind{}));
    const std::uint64_t h = block_hash(base);
    // The length of the field list is read from its type alone; declval is never evaluated. A kind
    // with no fields gives 0, and the fold below then expands to nothing and the kind passes.
    constexpr std::size_t count = std::tuple_size_v<decltype(fields(std::declval<const Kind&>()))>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                // The trace names the kind's tag and the member's index, since every failure in
                // this template would otherwise report the same line.
                SCOPED_TRACE(::testing::Message() << "tag " << static_cast<int>(base.kind.tag()) << ", member " << I);
                Block changed = base.clone();
                // std::get on the temporary tuple can bind to the reference parameter only because
                // fields() yields references, so the change lands in the clone itself. A failed
                // ASSERT returns from this inner lambda only, and the remaining members are still
                // checked.
                ASSERT_TRUE(change_member(std::get<I>(fields(model::get<Kind>(changed.kind)))));
                // Confirms that the kind's own comparison sees the change as well, so the hash
                // check below is known to run on two unequal kinds.
                EXPECT_FALSE(changed.kind == base.kind);
                EXPECT_NE(block_hash(changed), h);
            }(),
            ...);
    }
    (std::make_index_sequence<count>{});
}

// The row cache sees every member of every kind: a member added to a kind
// must be added to its list (the build checks the list against the kind),
// and from there it is hashed.
TEST(BlockHash, EveryMemberOfEveryKindTakesPart) {
    // The null pointer serves only to deduce the list of kinds from the variant's type and is
    // never dereferenced. A kind added to the variant is therefore tested without touching this
    // code.
    []<class... Kinds>(const std::variant<Kinds...>*) {
        (every_member_takes_part<typename model::fields_detail::Unboxed<Kinds>::type>(), ...);
    }(static_cast<const BlockKind::variant*>(nullptr));
}

// A document with every structure the walk treats on its own.
Document fixture() {
    Document doc = Document::create();
    doc.title = model::RichText::plain("Title");
    doc.blocks.clear();
    doc.blocks.push_back(para("first"));
    doc.blocks.push_back(bulleted("list", {bulleted("nested", {para("deep")}), para("second child")}));
    doc.blocks.push_back(bulleted("folded list", {para("hidden child")}, true));
    Block quote = of(BlockKind::Quote{});
    quote.children.push_back(para("quoted"));
    doc.blocks.push_back(quote);
    Block table = of(BlockKind::Table{});
    auto& t = model::get<model::Table>(table.kind);
    t.widths = {100, 100};
    // The last of the four cells is a covered one, so the walk also meets a table in which not
    // every cell was made by create().
    t.rows = {{model::TableCell::create(), model::TableCell::create()},
              {model::TableCell::create(), model::TableCell::covered()}};
    doc.blocks.push_back(table);
    doc.blocks.push_back(of(BlockKind::Image{}));
    Block grid = of(BlockKind::Grid{});
    Block column = of(BlockKind::Column{});
    column.children.push_back(para("in a column"));
    grid.children.push_back(column);
    doc.blocks.push_back(grid);
    doc.blocks.push_back(heading(1, true, "folded section"));
    doc.blocks.push_back(para("under the fold"));
    doc.blocks.push_back(heading(2, false, "still folded"));
    doc.blocks.push_back(heading(1, false, "next section"));
    doc.blocks.push_back(of(BlockKind::Divider{}));
    return doc;
}

// The last two inputs, 11 and 99, come back as the keys of the header and tail items. The input
// holds a pointer to the document's blocks, not a copy, so the document has to outlive the call.
// Without a memo each call walks from nothing.
PageWalk walk(const Document& doc, PageWalkMemo* memo = nullptr, std::uint64_t seed = 7) {
    const PageWalkInput input{&doc.blocks, craft(), seed, 11, 99};
    if (memo) return walk_page(input, *memo);
    return walk_page(input);
}

// Collects the path of every item that stands for a block: the index of the top-level block, then
// child indexes. The header and tail have no block item and are skipped, so entry i here is item i
// + 1 of the walk.
std::vector<std::vector<std::uint64_t>> paths(const PageWalk& w) {
    std::vector<std::vector<std::uint64_t>> out;
    for (std::size_t i = 0; i < w.items.size(); ++i)
        if (const auto* item = w.items.block_item(i)) {
            auto p = w.items.path(*item);
            out.emplace_back(p.begin(), p.end());
        }
    return out;
}

TEST(PageWalk, ItemsForTopLevelBlocksAndTheChildrenOfTextBlocks) {
    const Document doc = fixture();
    const PageWalk w = walk(doc);
    // Items and keys are parallel arrays, and everything below that uses an item index on keys
    // relies on their equal length.
    ASSERT_EQ(w.items.size(), w.items.keys.size());
    EXPECT_TRUE(std::holds_alternative<page::HeaderItem>(w.items.items.front()));
    EXPECT_TRUE(std::holds_alternative<page::TailItem>(w.items.items.back()));
    EXPECT_EQ(w.items.keys.front(), 11u);
    EXPECT_EQ(w.items.keys.back(), 99u);
    // The quote's, the table's and the grid's blocks are drawn inside their item;
    // the folded list's child and the folded section are not items.
    EXPECT_EQ(paths(w), (std::vector<std::vector<std::uint64_t>>{
                            {0}, {1}, {1, 0}, {1, 0, 0}, {1, 1}, {2}, {3}, {4}, {5}, {6}, {7}, {10}, {11}}));
    // The first child row has 8 px more than its own gap; a first block 0.
    const auto* first_child = w.items.block_item(3);
    // Stops the test before the null pointer would be read. Item 0 is the header, so item 3 is
    // path {1, 0}, item 4 is {1, 0, 0} and item 5 is {1, 1}.
    ASSERT_TRUE(first_child);
    EXPECT_EQ(first_child->gap, 8);
    // Both 8s are a first child's own gap of 0 plus the extra 8. Item 5 is a second child and gets
    // the ordinary paragraph gap of 13 with nothing added.
    EXPECT_EQ(w.items.block_item(4)->gap, 8);
    EXPECT_EQ(w.items.block_item(5)->gap, 13);
    EXPECT_EQ(w.items.block_item(1)->gap, 0);
    EXPECT_EQ(w.items.block_item(1)->block, doc.blocks[0].id);
}

TEST(PageWalk, CaretOrderIsTheEditingCoresVisibleOrder) {
    // Runs on the fixture for its structures, on a long document for its size and on a newly
    // created one as the smallest case.
    for (const Document& doc : {fixture(), bench::big_document(600), Document::create()}) {
        editor::EditorCore core(doc);
        // Walks the core's own document, not the one passed in, so both sides of the comparison
        // read the same blocks.
        const PageWalk w = walk(core.document);
        EXPECT_EQ(w.caret.order(), core.visible_blocks());
        // index_of has to be the exact inverse of indexing the order; a repeated id would break
        // this at one of its positions. An unknown id gives no index.
        for (std::size_t i = 0; i < w.caret.size(); ++i) EXPECT_EQ(w.caret.index_of(w.caret[i].id), i);
        EXPECT_EQ(w.caret.index_of(987654321), std::nullopt);
    }
}

// The editing core is the reference here: for each selection, every entry of the order is asked
// whether it is selected and which range of its text is, inside the span as well as outside it.
TEST(PageWalk, SelectionSpanAgreesWithTheEditingCore) {
    editor::EditorCore core(fixture());
    const PageWalk w = walk(core.document);
    const auto order = core.visible_blocks();
    const auto& o = w.caret;
    const editor::Selection selections[] = {
        {{o[1].id, 2}, {o[4].id, 1}},
        {{o[6].id, 0}, {o[2].id, 3}},  // backwards
        {{o[3].id, 1}, {o[3].id, 4}},  // within one block
        {{o[3].id, 2}, {o[3].id, 2}},  // collapsed
        {{0, 2}, {o.size() > 8 ? o[8].id : 0, 0}},
        {{424242, 0}, {o[5].id, 1}},  // an end that is not listed counts as the start
    };
    for (const auto& sel : selections) {
        // The core reads the selection from its own state while SelectionSpan takes it as an
        // argument, so both must be given the same one before they are compared.
        core.selection = sel;
        const SelectionSpan span = SelectionSpan::of(sel, o);
        for (const auto& entry : order) {
            EXPECT_EQ(span.contains(entry.id, o), core.block_in_selection(entry.id, order)) << entry.id;
            EXPECT_EQ(span.range_in(entry.id, core.text_len(entry.id), o), core.selection_range_in(entry.id, order))
                << entry.id;
        }
    }
}

// Copies the keys out, so they can be compared after the temporary walk they came from is gone.
std::vector<std::uint64_t> keys(const PageWalk& w) { return w.items.keys; }

// The text changes but not the structure, so the item count stays and exactly one key may differ.
// More changed keys would mean rows rebuilt for nothing; none would leave the old text showing.
TEST(PageWalk, TypingInOneParagraphChangesOnlyItsKey) {
    Document doc = bench::big_document(300);
    const PageWalk before = walk(doc);
    doc.blocks[150].text.insert_styled(0, "x", {});
    const PageWalk after = walk(doc);
    ASSERT_EQ(before.items.size(), after.items.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.items.size(); ++i)
        if (before.items.keys[i] != after.items.keys[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(after.items.block_item(changed[0])->block, doc.blocks[150].id);
    const auto diff = page::diff_item_keys(before.items.keys, after.items.keys, {2, 0});
    // A splice replaces the old items from start up to but not including end by count new ones.
    // One changed item at index i is therefore {i, i + 1, 1}.
    EXPECT_EQ(diff.splice, (page::ItemSplice{changed[0], changed[0] + 1, 1}));
    EXPECT_EQ(diff.scroll_to, std::nullopt);
}

TEST(PageWalk, FoldingAHeadingRemovesItsItemsInOneSplice) {
    Document doc = bench::big_document(300);
    const PageWalk before = walk(doc);
    // A heading in the middle folds the section up to the next heading of its rank.
    std::size_t at = 100;
    while (std::as_const(doc.blocks)[at].tag() != model::BlockTag::Heading) ++at;
    // The loop above has no bound of its own; it relies on the long document having a heading at
    // index 100 or later.
    doc.blocks[at].folded = true;
    const PageWalk after = walk(doc);
    const auto diff = page::diff_item_keys(before.items.keys, after.items.keys, {0, 0});
    // Checked before the splice is dereferenced. Folding changes the heading's own key and drops
    // the items under it, so one run of more than 40 old items gives way to a single new one.
    ASSERT_TRUE(diff.splice);
    EXPECT_EQ(diff.splice->count, 1u) << "only the folded heading itself is new";
    EXPECT_GT(diff.splice->end - diff.splice->start, 40u);
}

// Whether a block or anything under it (children, table cells) has a caption field.
bool holds_caption(const Block& b) {
    if (b.tag() == model::BlockTag::Code || b.tag() == model::BlockTag::Image) return true;
    if (std::ranges::any_of(b.children, holds_caption)) return true;
    if (const auto* t = model::get_if<model::Table>(&b.kind))
        for (const auto& row : t->rows)
            for (const auto& cell : row)
                if (std::ranges::any_of(cell.blocks, holds_caption)) return true;
    return false;
}

// A walk through the memo gives what a walk from nothing gives.
void expect_walk_as_fresh(const Document& doc, PageWalkMemo& memo, const char* what) {
    const PageWalk with_memo = walk(doc, &memo);
    const PageWalk fresh = walk(doc);
    EXPECT_EQ(with_memo.items.items, fresh.items.items) << what;
    EXPECT_EQ(keys(with_memo), keys(fresh)) << what;
    EXPECT_EQ(paths(with_memo), paths(fresh)) << what;
    EXPECT_EQ(with_memo.caret.order(), fresh.caret.order()) << what;
    EXPECT_EQ(with_memo.equations, fresh.equations) << what;
    // Compared with the model's own numbering, not with the fresh walk, so an error common to both
    // walks would still show.
    EXPECT_EQ(with_memo.heading_numbers, model::heading_numbers(doc.blocks)) << what;
    std::vector<float> gaps_memo, gaps_fresh;
    // Starts after the header and stops before the tail, the two items without a block. Writing i
    // + 1 on the left avoids subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < fresh.items.size(); ++i) {
        gaps_fresh.push_back(fresh.items.block_item(i)->gap);
        gaps_memo.push_back(with_memo.items.block_item(i)->gap);
    }
    EXPECT_EQ(gaps_memo, gaps_fresh) << what;
    for (std::size_t i = 0; i < with_memo.caret.size(); ++i)
        ASSERT_EQ(with_memo.caret.index_of(with_memo.caret[i].id), i) << what;
    // The memo keeps one record more than there are blocks, so an empty document still has one.
    // The loop below indexes the records, so a wrong count has to stop here; the ASSERT leaves
    // this helper only, and the calling test goes on.
    ASSERT_EQ(memo.tops.size(), doc.blocks.size() + 1) << what;
    for (std::size_t k = 0; k < doc.blocks.size(); ++k) {
        EXPECT_EQ(memo.tops[k].captions, holds_caption(doc.blocks[k])) << what << ", block " << k;
        EXPECT_EQ(walked_without_captions(memo, k, doc.blocks[k]), !holds_caption(doc.blocks[k]))
            << what << ", block " << k;
    }
}

// The caption skip answers only for the very block the last walk saw there.
TEST(PageWalk, CaptionSkipOnlyForTheBlockTheWalkSaw) {
    Document doc = Document::create();
    doc.blocks.clear();
    doc.blocks.push_back(para("plain"));
    doc.blocks.push_back(of(BlockKind::Code{}));
    PageWalkMemo memo;
    const Block copy = doc.blocks[0];
    EXPECT_FALSE(walked_without_captions(memo, 0, doc.blocks[0])) << "no walk yet";
    (void)walk(doc, &memo);
    // Reads the blocks through a const reference, so that taking their addresses does not go
    // through the mutable access used for edits.
    const Document& shown = doc;
    struct Case {
        const char* what;
        std::size_t index;
        const Block* block;
        bool skip;
    } cases[] = {
        {"the paragraph the walk saw", 0, &shown.blocks[0], true},
        {"the code block", 1, &shown.blocks[1], false},
        {"an equal copy elsewhere", 0, &copy, false},
        {"the paragraph asked at the code block's place", 1, &shown.blocks[0], false},
        {"past the end", 2, &shown.blocks[0], false},
    };
    for (const Case& c : cases) EXPECT_EQ(walked_without_captions(memo, c.index, *c.block), c.skip) << c.what;
}

// All edits act on one document and one memo, so each check starts from the memo left by the step
// before. Indexes refer to the document as the earlier steps left it; a step inserted or dropped
// shifts the ones after it.
TEST(PageWalk, MemoGivesTheSameKeysAsAFreshWalk) {
    editor::EditorCore core(bench::big_document(400));
    PageWalkMemo memo;
    auto check = [&](const char* what) { expect_walk_as_fresh(core.document, memo, what); };
    check("first walk");
    check("nothing changed");
    auto& blocks = core.document.blocks;
    blocks[10].text.insert_styled(0, "typed", {});
    check("typing");
    blocks[20].children.push_back(para("a new child"));
    check("a new nested row");
    blocks[20].children[0].text.insert_styled(0, "x", {});
    check("typing in a nested row");
    blocks.insert(blocks.begin() + 5, para("inserted"));
    check("a block inserted");
    blocks.erase(blocks.begin() + 30, blocks.begin() + 35);
    check("blocks deleted");
    blocks[0].folded = true;
    check("the first heading folded");
    blocks[0].folded = false;
    check("unfolded again");
    std::swap(blocks[40], blocks[41]);
    check("two blocks swapped");
    Block numbered = heading(2, false, "new section");
    std::get<model::kinds::Heading>(numbered.kind).auto_number = true;
    blocks.insert(blocks.begin() + 60, numbered);
    check("a numbered heading inserted");
    std::get<model::kinds::Heading>(blocks[60].kind).level = 1;
    check("its level changed");
    blocks.erase(blocks.begin() + 60);
    check("and deleted");
    Block callout = of(BlockKind::Callout{});
    callout.children.push_back(heading(1));
    std::get<model::kinds::Heading>(callout.children[0].kind).auto_number = true;
    // The heading sits inside a callout, so its number is counted apart from the top-level
    // headings around it.
    blocks.insert(blocks.begin() + 70, callout);
    check("a numbered heading in its own scope");
    blocks[70].children[0].text.insert_styled(0, "typed ", {});
    check("typing in a numbered heading in a callout");
    blocks[0].text.insert_styled(0, "typed ", {});
    check("typing in a numbered heading");
    {
        // clone() keeps the id, so the same block leaves the callout and appears at the top level
        // right after it. A number remembered by id alone would now be wrong, since the heading is
        // counted in another scope.
        Block moved = blocks[70].children[0].clone();
        blocks[70].children.clear();
        blocks[70].children.push_back(para("left behind"));
        blocks.insert(blocks.begin() + 71, moved);
    }
    check("a numbered heading moved out of its scope");
    {
        // Two numbered equations (their count stored, as the formula layout would).
        const std::string latex = "\\begin{align}a\\\\b\\end{align}";
        math::store_number_count(latex, 2);
        Block formula = para(std::string("f") + std::string(model::OBJECT_CHAR));
        // The range is in bytes: "f" takes one, and the object character the next three, hence 1
        // to 4.
        formula.text.set_inline_object(1, 4, model::InlineObject{model::InlineFormula{latex}, "<formula/>"});
        blocks.insert(blocks.begin() + 100, formula);
        // The copy needs fresh ids because the equation counts are looked up by block id. The
        // first formula went in at 100, below 150, so this insert does not move it.
        blocks.insert(blocks.begin() + 150, formula.clone_with_fresh_ids());
    }
    check("numbered equations");
    const PageWalk counted = walk(core.document, &memo);
    const auto& equations = counted.equations;
    EXPECT_EQ(equations.size(), 2u);
    // The first formula holds 2 numbers, so the second block starts with 2 already counted.
    EXPECT_EQ(equations.at(std::as_const(blocks)[150].id), 2u) << "the second block counts from the first";
    blocks[200].text.insert_styled(0, "typed", {});
    check("typing after the equations");
    blocks[50].text.insert_styled(0, "typed", {});
    check("typing before them");
    blocks[90].folded = !std::as_const(blocks)[90].folded;
    check("a fold flag toggled in the middle");
    blocks.push_back(para("at the end"));
    check("appended");
    blocks.insert(blocks.begin(), para("at the start"));
    check("prepended");
    // No block of the earlier document remains, so nothing in the memo may be carried over to
    // these.
    core.document.blocks = bench::big_document(50).blocks;
    check("another document");
    core.document.blocks.clear();
    check("no blocks");
}

// An edit that leaves its top-level blocks the shape they had is written
// over the walk before; any other takes the whole walk. Either way the memo
// gives what a fresh walk gives, for this edit and the ones after it.
TEST(PageWalk, EditsThatKeepTheBlocksShapeRewriteTheWalkInPlace) {
    Document doc = bench::big_document(400);
    auto& blocks = doc.blocks;
    Block todo = of(BlockKind::Todo{});
    todo.text = model::RichText::plain("a task");
    // The to-do goes in first and the table further down, so neither insert moves the other's
    // index. The table is later found by its id, because the split, merge and indent steps shift
    // it.
    blocks.insert(blocks.begin() + 120, todo);
    Block table = of(BlockKind::Table{});
    model::get<model::Table>(table.kind).widths = {100};
    model::get<model::Table>(table.kind).rows = {{model::TableCell::create()}};
    blocks.insert(blocks.begin() + 300, table);
    const BlockId table_id = std::as_const(blocks)[300].id;
    auto table_at = [&] {
        std::size_t i = 0;
        while (std::as_const(blocks)[i].id != table_id) ++i;
        return i;
    };
    // Taken after both inserts and used only by a step that comes before the split, while the
    // number of blocks is still the same.
    const std::size_t last = blocks.size() - 1;
    std::size_t numbered = 0;  // big_document's headings number themselves
    while (std::as_const(blocks)[numbered].tag() != model::BlockTag::Heading) ++numbered;
    std::size_t nested = 0;  // a list item with a nested child row
    while (std::as_const(blocks)[nested].children.empty()) ++nested;
    ASSERT_TRUE(std::get<model::kinds::Heading>(std::as_const(blocks)[numbered].kind).auto_number);
    const std::string latex = "\\begin{align}a\\\\b\\end{align}";
    math::store_number_count(latex, 2);
    // Hands out a mutable reference at the time of the call, so a step always edits the block that
    // is at that index then.
    auto text = [&](std::size_t i) -> model::RichText& { return blocks[i].text; };
    model::InlineObject mention{model::DocMention{"doc-1", "Other"}, "<mention/>"};

    struct Case {
        const char* what;
        std::function<void()> edit;
        bool in_place;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"typing in a paragraph", [&] { text(200).insert_styled(5, "typed", {}); }, true},
        {"a character deleted", [&] { text(200).splice(5, 6, {}); }, true},
        {"a word made bold",
         [&] {
             // Only the styling of the first four bytes changes and the text stays, which still
             // has to reach the row's key.
             text(201).set_mark(
                 0, 4, [](model::TextStyle& s, bool on) { s.bold = on; }, true);
         },
         true},
        {"typing in a numbered heading", [&] { text(numbered).insert_styled(0, "x", {}); }, true},
        {"typing in a nested row", [&] { blocks[nested].children[0].text.insert_styled(0, "x", {}); }, true},
        {"a to-do ticked", [&] { model::get<BlockKind::Todo>(blocks[120].kind).done = true; }, true},
        {"typing in the first block", [&] { text(0).insert_styled(0, "x", {}); }, true},
        {"typing in the last block", [&] { text(last).insert_styled(0, "x", {}); }, true},
        {"two neighbours typed in",
         [&] {
             // Two changed blocks in one edit: the rewrite must cover a run of blocks and not stop
             // at the first that differs.
             text(210).insert_styled(0, "x", {});
             text(211).insert_styled(0, "y", {});
         },
         true},
        {"a block with fresh ids in its place",
         [&] { blocks[220] = std::as_const(blocks)[220].clone_with_fresh_ids(); }, true},
        {"a paragraph split",
         [&] {
             // The tail has to be copied before the next line cuts it off: the first 10 bytes stay
             // in block 230 and the rest becomes block 231. A new top-level block calls for the
             // whole walk, and the following step, which types in 232, must be written in place
             // again.
             Block rest = para(std::string_view(text(230).text).substr(10));
             text(230).splice(10, text(230).len(), {});
             blocks.insert(blocks.begin() + 231, rest);
         },
         false},
        {"typing after the split", [&] { text(232).insert_styled(0, "x", {}); }, true},
        {"two paragraphs merged",
         [&] {
             // Copied before the erase below removes the block it comes from.
             const model::RichText next = std::as_const(blocks)[231].text;
             text(230).append(next);
             blocks.erase(blocks.begin() + 231);
         },
         false},
        {"a paragraph indented under the one before",
         [&] {
             // Taken out of the list before it is added to block 240, so it is never in the
             // document twice. Block 240 comes before the erased one and keeps its index.
             Block moved = std::as_const(blocks)[241];
             blocks.erase(blocks.begin() + 241);
             blocks[240].children.push_back(std::move(moved));
         },
         false},
        {"the heading's level changed", [&] { std::get<model::kinds::Heading>(blocks[numbered].kind).level = 3; },
         false},
        {"a paragraph made a heading",
         [&] {
             blocks[250].kind = BlockKind::Heading{2, false};
         },
         false},
        {"a formula typed",
         [&] {
             text(260).insert_styled(0, std::string(model::OBJECT_CHAR), {});
             // The object character was inserted at the start and takes bytes 0 to 3. From here on
             // even plain typing in this block takes the whole walk, until the formula is deleted,
             // while typing in block 270 below it is still written in place.
             text(260).set_inline_object(0, 3, model::InlineObject{model::InlineFormula{latex}, "<formula/>"});
         },
         false},
        {"typing beside the formula", [&] { text(260).insert_styled(3, "x", {}); }, false},
        {"typing after the formula", [&] { text(270).insert_styled(0, "x", {}); }, true},
        {"the formula deleted", [&] { text(260).splice(0, 3, {}); }, false},
        {"a mention typed",
         [&] {
             text(280).insert_styled(0, std::string(model::OBJECT_CHAR), {});
             // A mention has no equation number, yet adding an inline object is still expected to
             // take the whole walk.
             text(280).set_inline_object(0, 3, mention);
         },
         false},
        {"typing in the table",
         [&] { model::get<model::Table>(blocks[table_at()].kind).rows[0][0].blocks[0].text.insert_styled(0, "x", {}); },
         false},
        {"typing after the table", [&] { text(table_at() + 1).insert_styled(0, "x", {}); }, true},
        {"a heading folded", [&] { blocks[numbered].folded = true; }, false},
        {"typing under the fold", [&] { text(numbered + 1).insert_styled(0, "x", {}); }, true},
        {"unfolded", [&] { blocks[numbered].folded = false; }, false},
    };
    PageWalkMemo memo;
    expect_walk_as_fresh(doc, memo, "first walk");
    for (const Case& c : cases) {
        // Edits run here and not when the table of cases is built, so each one finds the document
        // the earlier cases left.
        c.edit();
        expect_walk_as_fresh(doc, memo, c.what);
        // The walk through the memo in the line above is the only one since the edit, so this flag
        // speaks for that edit alone. Equal results cannot tell the two ways apart; this check
        // pins down which one was taken.
        EXPECT_EQ(memo.rewritten.has_value(), c.in_place) << c.what;
    }
}

// Typing in a long table walks only the changed cells: every other one comes
// from the walk before, which must give what a fresh walk gives.
TEST(PageWalk, MemoOfATableGivesTheSameWalkAsAFreshOne) {
    Document doc = Document::create();
    doc.blocks.clear();
    doc.blocks.push_back(heading(1, false, "section"));
    Block table = of(BlockKind::Table{});
    auto& t = model::get<model::Table>(table.kind);
    t.widths.assign(4, 100.f);
    for (int r = 0; r < 6; ++r) {
        std::vector<model::TableCell> row;
        for (int c = 0; c < 4; ++c) row.push_back(model::TableCell::create());
        t.rows.push_back(std::move(row));
    }
    doc.blocks.push_back(table);
    doc.blocks.push_back(para("after"));
    PageWalkMemo memo;
    // Finds a top-level block by id, since steps insert blocks before the table and swap it with
    // its neighbour. The id has to be in the document, or the search would run past the end.
    auto at = [&](BlockId id) {
        std::size_t i = 0;
        while (std::as_const(doc.blocks)[i].id != id) ++i;
        return i;
    };
    const BlockId section = doc.blocks[0].id, table_id = doc.blocks[1].id;
    // Looks the table up anew on each use. A reference kept from one step to the next could dangle
    // once the block list has grown or the table has moved.
    auto cells = [&]() -> model::Table& { return model::get<model::Table>(doc.blocks[at(table_id)].kind); };
    auto cell = [&](std::size_t r, std::size_t c) -> model::BlockList& { return cells().rows[r][c].blocks; };
    // The numbered heading and the formula below are patterns: steps insert them with fresh ids,
    // so each use is a distinct block with its own entry in the numbering.
    Block numbered = heading(2, false, "numbered");
    std::get<model::kinds::Heading>(numbered.kind).auto_number = true;
    const std::string latex = "\\begin{align}a\\\\b\\end{align}";
    math::store_number_count(latex, 2);
    Block formula = para(std::string("f") + std::string(model::OBJECT_CHAR));
    formula.text.set_inline_object(1, 4, model::InlineObject{model::InlineFormula{latex}, "<formula/>"});

    using Edit = std::function<void()>;
    // Each step works on the table left by the ones before it: 6 rows by 4 columns at first, 7 by
    // 5 after the inserted row and column. Cell indexes in later steps are meant for that larger
    // table.
    const std::pair<const char*, Edit> steps[] = {
        {"first walk", [] {}},
        {"nothing changed", [] {}},
        {"typing in a cell", [&] { cell(2, 1)[0].text.insert_styled(0, "typed", {}); }},
        {"a block added to a cell", [&] { cell(2, 1).push_back(para("second")); }},
        {"a block removed from another", [&] { cell(4, 3).clear(); }},
        {"typing after them", [&] { cell(5, 0)[0].text.insert_styled(0, "x", {}); }},
        {"a row inserted", [&] { cells().insert_row(3); }},
        {"a column inserted", [&] { cells().insert_column(1); }},
        {"cells merged",
         [&] {
             cells().merge({1, 1, 2, 2});
         }},
        {"a numbered heading in a cell", [&] { cell(0, 2).push_back(numbered.clone_with_fresh_ids()); }},
        {"typing in another cell", [&] { cell(5, 3)[0].text.insert_styled(0, "y", {}); }},
        {"typing in the heading", [&] { cell(0, 2).back().text.insert_styled(0, "z", {}); }},
        {"a second numbered heading in that cell", [&] { cell(0, 2).push_back(numbered.clone_with_fresh_ids()); }},
        {"the second one moved to another cell",
         [&] {
             // Copied out before pop_back destroys the original. Both cells change in a single
             // edit, so the walk has to take in the old cell and the new one together.
             Block moved = std::as_const(cell(0, 2)).back();
             cell(0, 2).pop_back();
             cell(1, 3).push_back(std::move(moved));
         }},
        {"and back beside the first",
         [&] {
             // The reverse move gives the first cell two numbered headings again, so the numbers
             // must return to what they were before the heading left.
             Block moved = std::as_const(cell(1, 3)).back();
             cell(1, 3).pop_back();
             cell(0, 2).push_back(std::move(moved));
         }},
        {"a formula in a cell", [&] { cell(3, 0).push_back(formula.clone_with_fresh_ids()); }},
        {"typing beside the formula", [&] { cell(3, 1)[0].text.insert_styled(0, "w", {}); }},
        {"a formula before the table", [&] { doc.blocks.insert(doc.blocks.begin(), formula.clone_with_fresh_ids()); }},
        {"a code block in a cell", [&] { cell(4, 0).push_back(of(BlockKind::Code{})); }},
        {"typing beside it", [&] { cell(4, 1)[0].text.insert_styled(0, "v", {}); }},
        {"and it removed", [&] { cell(4, 0).pop_back(); }},
        {"the table folded away", [&] { doc.blocks[at(section)].folded = true; }},
        {"typing in a hidden cell", [&] { cell(0, 0)[0].text.insert_styled(0, "u", {}); }},
        {"shown again", [&] { doc.blocks[at(section)].folded = false; }},
        {"the table moved down", [&] { std::swap(doc.blocks[at(table_id)], doc.blocks[at(table_id) + 1]); }},
        {"a copy of it below",
         [&] { doc.blocks.push_back(std::as_const(doc.blocks)[at(table_id)].clone_with_fresh_ids()); }},
        {"typing in the copy",
         [&] { model::get<model::Table>(doc.blocks.back().kind).rows[0][0].blocks[0].text.insert_styled(0, "t", {}); }},
        {"the first one deleted",
         [&] { doc.blocks.erase(doc.blocks.begin() + static_cast<std::ptrdiff_t>(at(table_id))); }},
    };
    for (const auto& [what, edit] : steps) {
        edit();
        expect_walk_as_fresh(doc, memo, what);
    }
}

TEST(PageWalk, SeedAndHeadingNumbersTakePartInTheKeys) {
    Document doc = fixture();
    // Same document, different seed: the keys must differ, so that a change outside the blocks can
    // still make every row new.
    EXPECT_NE(keys(walk(doc, nullptr, 1)), keys(walk(doc, nullptr, 2)));
    // A heading inserted above two others: the last one keeps its gap, so only
    // its number ("2." to "3.") can change its key.
    for (bool numbered : {false, true}) {
        auto make = [&] {
            Block b = heading(1);
            std::get<model::kinds::Heading>(b.kind).auto_number = numbered;
            return b;
        };
        // Two headings of the same level, then a third in front. Both runs do exactly the same
        // apart from auto_number, so the unnumbered run shows that nothing else about the
        // insertion reaches the last heading's key.
        Document d;
        d.blocks = model::BlockList{make(), make()};
        const PageWalk before = walk(d);
        d.blocks.insert(d.blocks.begin(), make());
        const PageWalk after = walk(d);
        // The header is item 0, so the last heading is item 2 of the first walk and item 3 of the
        // second. The two keys belong to the same block.
        EXPECT_EQ(before.items.keys[2] != after.items.keys[3], numbered);
    }
}

// Maps a block id to the item that draws it: its own item if it has one, otherwise that of the
// block it is drawn in, and nothing when a folded heading hides it.
TEST(PageWalk, ItemOfABlock) {
    editor::EditorCore core(fixture());
    const PageWalk w = walk(core.document);
    const auto& blocks = std::as_const(core.document.blocks);
    const auto item_of = [&](BlockId id) { return item_of_block(core, w.items, id); };
    // Tests each step before it dereferences: the item may be absent, and the header and tail have
    // no block item. An answer pointing at either of them fails here instead of crashing.
    auto holds = [&](std::optional<std::size_t> item, BlockId id) {
        return item && w.items.block_item(*item) && w.items.block_item(*item)->block == id;
    };
    EXPECT_EQ(item_of(0), 0u) << "the title is in the header";
    EXPECT_TRUE(holds(item_of(blocks[1].children[0].children[0].id), blocks[1].children[0].children[0].id))
        << "a nested row is its own item";
    EXPECT_TRUE(holds(item_of(blocks[3].children[0].id), blocks[3].id)) << "a quoted block: the quote's item";
    const auto& cell = model::get<model::Table>(blocks[4].kind).rows[1][0].blocks[0];
    EXPECT_TRUE(holds(item_of(cell.id), blocks[4].id)) << "a cell's block: the table's item";
    EXPECT_TRUE(holds(item_of(blocks[2].children[0].id), blocks[2].id)) << "a folded list's child: the list's item";
    EXPECT_EQ(item_of(blocks[8].id), std::nullopt) << "hidden under a folded heading";
    EXPECT_EQ(item_of(987654321), std::nullopt);
}

}  // namespace
}  // namespace velto::render
