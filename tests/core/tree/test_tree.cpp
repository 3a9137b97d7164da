/*
 * Builds a forest from a flat list of rows that name their parent by id, then walks it for
 * subtrees, visible rows and ancestors. The tree holds pointers into the caller's vector, so the
 * rows must outlive it and must not move. Rows whose parent is missing, or that hang on a cycle,
 * become roots, so each row has one place. Ancestor lookups work on the flat rows and need no
 * tree.
 */
#include "core/tree/tree.hpp"

#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

using namespace velto;

namespace {

struct Row {
    std::string id;
    std::optional<std::string> parent;
    // Counted in seconds, while order counts in milliseconds.
    std::uint64_t created = 0;
    // Zero means not set; the sort then uses created * 1000. A row created at 200 s thus ties with
    // one whose order is 200'000.
    std::uint64_t order = 0;
};

using Tree = tree::EntryTree<Row>;

template <class List>
std::vector<std::string> ids_of(const List& rows) {
    std::vector<std::string> out;
    for (const Row* r : rows) out.push_back(r->id);
    return out;
}

// Copies the ids out, so the tree may be a temporary, as in the sibling order test. An id without
// children gives an empty list.
std::vector<std::string> children_ids(const Tree& t, std::string_view id) {
    std::vector<std::string> out;
    for (const Row* r : t.children_of(id)) out.push_back(r->id);
    return out;
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(EntryTree, EmptyAndPlainCases) {
    std::vector<Row> none;
    Tree empty = tree::build_entry_tree(none);
    EXPECT_TRUE(empty.roots.empty());
    EXPECT_TRUE(empty.children.empty());

    // A row that is its own parent and a row whose parent does not exist both become roots, in
    // input order with the true root.
    std::vector<Row> rows{{"self", "self"}, {"orphan", "gone"}, {"top"}, {"kid", "top"}};
    Tree t = tree::build_entry_tree(rows);
    EXPECT_EQ(ids_of(t.roots), (Ids{"self", "orphan", "top"}));
    EXPECT_EQ(children_ids(t, "top"), Ids{"kid"});
    EXPECT_TRUE(children_ids(t, "self").empty());
}

TEST(EntryTree, CyclesBecomeRootsAfterTheOthers) {
    std::vector<Row> rows{{"a", "b"}, {"root"}, {"b", "a"}, {"c", "a"}, {"d", "root"}, {"e", "c"}};
    Tree t = tree::build_entry_tree(rows);
    // No root leads to a and b, which point at each other, nor to c and e below them. All four
    // become roots after the real one and lose their child lists, or they would be placed twice.
    EXPECT_EQ(ids_of(t.roots), (Ids{"root", "a", "b", "c", "e"}));
    EXPECT_TRUE(children_ids(t, "a").empty());
    EXPECT_TRUE(children_ids(t, "b").empty());
    EXPECT_TRUE(children_ids(t, "c").empty());
    EXPECT_EQ(children_ids(t, "root"), Ids{"d"});
    // Every row appears exactly once.
    std::multiset<std::string> placed;
    for (const Row* r : t.roots) placed.insert(r->id);
    for (const auto& [p, list] : t.children)
        for (const Row* r : list) placed.insert(r->id);
    // The multiset counts every placement and the set below counts distinct ids. Both equal to the
    // row count means nothing is missing and nothing is repeated.
    EXPECT_EQ(placed.size(), rows.size());
    EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()).size(), rows.size());
}

// Two rows with one id (a damaged index) are one parent to their children
// and one node to the cycle check; each row still gets its own place.
TEST(EntryTree, RowsSharingAnIdAreOneNodeOfTheTree) {
    std::vector<Row> rows{{"a"}, {"k", "a", 2}, {"a", "k"}, {"m", "a", 1}, {"x", "y"}, {"y", "x"}, {"x"}};
    Tree t = tree::build_entry_tree(rows);
    // The pair x and y would be a cycle, but the last row is an x without a parent. Reaching x
    // from that root reaches y too, so no row has to be lifted out.
    EXPECT_EQ(ids_of(t.roots), (Ids{"a", "x"}));
    EXPECT_EQ(t.roots[1], &rows[6]);
    EXPECT_EQ(children_ids(t, "a"), (Ids{"m", "k"}));
    ASSERT_EQ(children_ids(t, "k"), Ids{"a"});
    // The second "a" hangs below k although k hangs below "a"; the first row of that id is the
    // root that reaches them both.
    EXPECT_EQ(t.children_of("k")[0], &rows[2]);
    EXPECT_EQ(children_ids(t, "x"), Ids{"y"});
    EXPECT_EQ(children_ids(t, "y"), Ids{"x"});
    EXPECT_EQ(t.children.size(), 4u);
}

TEST(EntryTree, SiblingOrderIsStableOnOrderOrCreatedMillis) {
    // Rows in the workspace's order: most recently modified first.
    std::vector<Row> rows{
        {"p"},
        {"moved-late", "p", 100, 500'000},  // moved after every creation
        {"new", "p", 300},                  // created at 300 s
        {"tie-1", "p", 200},                // equal keys keep the input order
        {"old", "p", 100},
        {"tie-2", "p", 0, 200'000},
        {"root-late", std::nullopt, 1},  // roots keep the input order
    };
    Tree t = tree::build_entry_tree(rows);
    // In milliseconds the keys are 100'000 for old, 200'000 for both ties, 300'000 for new and
    // 500'000 for moved-late, whose order outweighs its early creation.
    EXPECT_EQ(children_ids(t, "p"), (Ids{"old", "tie-1", "tie-2", "new", "moved-late"}));
    EXPECT_EQ(ids_of(t.roots), (Ids{"p", "root-late"}));

    std::vector<Row> huge{{"p"}, {"big", "p", UINT64_MAX}, {"small", "p", 1}};
    // The largest possible creation time must still sort last after the change to milliseconds.
    EXPECT_EQ(children_ids(tree::build_entry_tree(huge), "p"), (Ids{"small", "big"}));
}

TEST(EntryTree, SubtreeIdsAreBreadthFirst) {
    std::vector<Row> rows{{"a"}, {"b", "a", 1}, {"c", "a", 2}, {"d", "b", 3}, {"e", "c", 4}, {"x"}};
    Tree t = tree::build_entry_tree(rows);
    // Level by level: a depth-first walk would give a, b, d, c, e instead.
    EXPECT_EQ(tree::subtree_ids(t, "a"), (Ids{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(tree::subtree_ids(t, "d"), Ids{"d"});
    // An unknown id comes back alone, so the result contains at least the id asked for.
    EXPECT_EQ(tree::subtree_ids(t, "nobody"), Ids{"nobody"});
}

TEST(EntryTree, VisibleRowsFollowTheExpandedSet) {
    std::vector<Row> rows{{"a"}, {"b", "a", 1}, {"c", "a", 2}, {"d", "b", 3}, {"z"}};
    Tree t = tree::build_entry_tree(rows);
    auto visible = [&](std::unordered_set<std::string> open) {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const auto& v : tree::visible_rows(t, [&](std::string_view id) { return open.contains(std::string(id)); }))
            out.emplace_back(v.row->id, v.depth);
        return out;
    };
    using V = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(visible({}), (V{{"a", 0}, {"z", 0}}));
    EXPECT_EQ(visible({"a"}), (V{{"a", 0}, {"b", 1}, {"c", 1}, {"z", 0}}));
    // Visible rows run depth first, so d follows its parent b directly and comes before b's
    // sibling c.
    EXPECT_EQ(visible({"a", "b"}), (V{{"a", 0}, {"b", 1}, {"d", 2}, {"c", 1}, {"z", 0}}));
    // A collapsed parent hides an expanded child.
    EXPECT_EQ(visible({"b"}), (V{{"a", 0}, {"z", 0}}));
}

TEST(EntryTree, AncestorsAndReveal) {
    std::vector<Row> rows{{"c", "b"}, {"b", "a"}, {"a"}, {"orphan", "gone"}, {"x", "y"}, {"y", "x"}, {"w", "x"}};
    // The outermost ancestor comes first and the row itself is left out.
    EXPECT_EQ(ids_of(tree::ancestors(rows, "c")), (Ids{"a", "b"}));
    EXPECT_TRUE(tree::ancestors(rows, "a").empty());
    EXPECT_TRUE(tree::ancestors(rows, "nobody").empty());
    EXPECT_TRUE(tree::ancestors(rows, "orphan").empty());
    // Cycles stop where they close.
    EXPECT_EQ(ids_of(tree::ancestors(rows, "x")), Ids{"y"});
    // From w the walk finds x, then y, whose parent x was already seen, and stops there. Reversed,
    // that is y, x.
    EXPECT_EQ(ids_of(tree::ancestors(rows, "w")), (Ids{"y", "x"}));

    std::unordered_set<std::string> expanded{"keep"};
    tree::reveal_in_tree(rows, "c", expanded);
    // Revealing a row opens its ancestors but not the row itself, and leaves ids that were already
    // open in the set.
    EXPECT_EQ(expanded, (std::unordered_set<std::string>{"keep", "a", "b"}));
    tree::reveal_in_tree(rows, "a", expanded);
    EXPECT_EQ(expanded.size(), 3u);
}

// Chains deeper than a few levels, cycles that close far up and ids listed
// twice (the first row of an id counts) give the same ancestors at every depth.
TEST(EntryTree, AncestorsOfDeepChainsLongCyclesAndRepeatedIds) {
    auto name = [](char p, int i) { return std::string(1, p) + std::to_string(i); };
    std::vector<Row> chain;
    // Each n row hangs below the next number, so n19 is the top; its empty parent string is
    // cleared afterwards to make it a true root.
    for (int i = 0; i < 20; ++i) chain.push_back({name('n', i), i < 19 ? name('n', i + 1) : ""});
    chain.back().parent.reset();
    // The modulo closes the ring: k11 has k0 as its parent.
    for (int i = 0; i < 12; ++i) chain.push_back({name('k', i), name('k', (i + 1) % 12)});
    // A second n3 with a missing parent. It comes after the real one, so it must not cut the chain
    // short.
    chain.push_back({"n3", "gone"});
    std::vector<Row> repeated_first = chain;
    // Here the extra n15 comes first and counts, so the walk from n0 ends at n15 instead of n19.
    repeated_first.insert(repeated_first.begin(), Row{"n15", "gone"});
    auto names = [&](char p, std::vector<int> at) {
        Ids out;
        for (int i : at) out.push_back(name(p, i));
        return out;
    };
    struct Case {
        const std::vector<Row>* rows;
        const char* id;
        Ids expected;
        const char* why;
    };
    const Case cases[] = {
        {&chain, "n0", names('n', {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}),
         "nineteen levels"},
        {&chain, "n17", names('n', {19, 18}), "two levels"},
        {&chain, "k0", names('k', {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), "a cycle of twelve"},
        {&chain, "k5", names('k', {4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6}), "a cycle entered halfway"},
        {&repeated_first, "n0", names('n', {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}),
         "an id listed first with another parent"},
    };
    // For k5 the walk goes k6 up to k11, then k0 to k4, and stops before k5 itself. With the
    // farthest first, the list starts at 4 and ends at 6.
    for (const Case& c : cases) EXPECT_EQ(ids_of(tree::ancestors(*c.rows, c.id)), c.expected) << c.why;
}
