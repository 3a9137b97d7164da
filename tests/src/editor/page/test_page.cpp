#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "src/editor/page/page.hpp"

namespace velto::page {
namespace {

using Top = fw::ListState::ScrollTop;

TEST(PageGeometry, KindsAndPaddingsByWidth) {
    struct Case {
        float width;
        std::uint8_t mode;
        bool pinned;
        PageLayout expected;
    };
    // Theme width 820, previous catalogue width 150 (kept where nothing docks).
    const Case cases[] = {
        // Pinned but too narrow to dock: the plain centred page.
        {795, 0, true, {3, 150, 66, 66, 663}},
        // The narrowest window that docks: the catalogue takes what the column leaves.
        {796, 0, true, {1, 144, 210, 66, 520}},
        // W - 66 is exactly 822.5: both rules meet here.
        {888.5f, 0, true, {1, 236.5f, 302.5f, 66, 520}},
        // Centred column, but its half margin is too small for the catalogue.
        {1400, 0, true, {1, 342.25f, 408.25f, 171.75f, 820}},
        // Wide enough that the centred column clears the catalogue.
        {2000, 0, true, {1, 524, 590, 590, 820}},
        // Full width and pinned: fixed paddings at every width from 796 up.
        {796, 2, true, {1, 236.5f, 302.5f, 66, 427.5f}},
        {1200, 2, true, {1, 236.5f, 302.5f, 66, 831.5f}},
        {3000, 2, true, {1, 236.5f, 302.5f, 66, 2631.5f}},
        {795, 2, true, {3, 150, 66, 66, 663}},
        // Not pinned: centred, never less than 66 at the sides.
        {1000, 0, false, {2, 150, 90, 90, 820}},
        {700, 0, false, {2, 150, 66, 66, 568}},
        {1000, 2, false, {2, 150, 66, 66, 868}},
        {1400, 1, false, {2, 150, 190, 190, 1020}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_layout(c.width, c.mode, c.pinned, 820, 150), c.expected)
            << c.width << " mode " << int(c.mode) << (c.pinned ? " pinned" : "");
    }
}

TEST(PageGeometry, ViewportWidthFallsBackToTheLastPositiveOne) {
    EXPECT_EQ(effective_viewport_width(900), 900);
    EXPECT_EQ(effective_viewport_width(0), 900);
    EXPECT_EQ(effective_viewport_width(-5), 900);
    EXPECT_EQ(effective_viewport_width(1024), 1024);
    EXPECT_EQ(effective_viewport_width(0), 1024);
}

TEST(PageItemKeys, DiffSplicesTheChangedRunAndReanchors) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> old_keys, new_keys;
        Top top;
        KeyDiff expected;
    };
    // Keys 1 and 9 stand for the header and the tail.
    const Case cases[] = {
        {"nothing changed", {1, 2, 3, 9}, {1, 2, 3, 9}, {2, 5}, {}},
        {"one edited paragraph below the top", {1, 2, 3, 4, 9}, {1, 2, 30, 4, 9}, {3, 5}, {ItemSplice{2, 3, 1}, {}}},
        {"one edited paragraph at the top keeps its offset",
         {1, 2, 3, 4, 9},
         {1, 2, 30, 4, 9},
         {2, 7},
         {ItemSplice{2, 3, 1}, Top{2, 7}}},
        {"the top item deleted: the one now there, offset 0",
         {1, 2, 3, 4, 9},
         {1, 2, 4, 9},
         {2, 15},
         {ItemSplice{2, 3, 0}, Top{2, 0}}},
        {"an item inserted above the top", {1, 2, 9}, {1, 5, 2, 9}, {1, 5}, {ItemSplice{1, 1, 1}, {}}},
        {"the top item's run grew", {1, 2, 3, 4, 9}, {1, 5, 6, 7, 8, 9}, {3, 4}, {ItemSplice{1, 4, 4}, Top{3, 4}}},
        {"the top item's run shrank", {1, 2, 3, 4, 5, 9}, {1, 6, 9}, {4, 9}, {ItemSplice{1, 5, 1}, Top{1, 9}}},
        {"equal keys never count twice", {1, 1}, {1, 1, 1}, {0, 0}, {ItemSplice{2, 2, 1}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(diff_item_keys(c.old_keys, c.new_keys, c.top), c.expected) << c.what;
}

// Told where the keys may differ, the diff reads only there and gives what
// the whole diff gives: for every range that holds all that changed, from
// the exact one to the whole lists, and every scroll top.
TEST(PageItemKeys, DiffOfAKnownRangeIsTheWholeDiff) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> old_keys, new_keys;
    };
    const Case cases[] = {
        {"nothing changed", {1, 2, 3, 9}, {1, 2, 3, 9}},
        {"one edited paragraph", {1, 2, 3, 4, 9}, {1, 2, 30, 4, 9}},
        {"the header's key", {1, 2, 3, 9}, {5, 2, 3, 9}},
        {"the tail's key", {1, 2, 3, 9}, {1, 2, 3, 8}},
        {"two apart", {1, 2, 3, 4, 5, 9}, {1, 20, 3, 4, 50, 9}},
        {"an item deleted", {1, 2, 3, 4, 9}, {1, 2, 4, 9}},
        {"items inserted", {1, 2, 9}, {1, 5, 6, 2, 9}},
        {"a run grew", {1, 2, 3, 4, 9}, {1, 5, 6, 7, 8, 9}},
        {"a run shrank", {1, 2, 3, 4, 5, 9}, {1, 6, 9}},
        {"equal keys on both sides of the change", {1, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 1}},
        {"equal keys grow", {1, 1}, {1, 1, 1}},
        {"all new", {1, 2}, {3, 4, 5}},
        {"from none", {}, {1, 9}},
    };
    for (const Case& c : cases) {
        const std::size_t n_old = c.old_keys.size(), n_new = c.new_keys.size(), n = std::min(n_old, n_new);
        std::size_t same_front = 0, same_back = 0;
        while (same_front < n && c.old_keys[same_front] == c.new_keys[same_front]) ++same_front;
        while (same_back < n && c.old_keys[n_old - 1 - same_back] == c.new_keys[n_new - 1 - same_back]) ++same_back;
        for (std::size_t start = 0; start <= same_front; ++start)
            for (std::size_t back = 0; back <= same_back && start + back <= n; ++back) {
                const ItemSplice known{start, n_old - back, n_new - back - start};
                for (std::size_t item = 0; item <= n_old; ++item) {
                    const Top top{item, 6};
                    EXPECT_EQ(diff_item_keys(c.old_keys, c.new_keys, top, known),
                              diff_item_keys(c.old_keys, c.new_keys, top))
                        << c.what << ": known [" << start << ", " << n_old - back << "), top " << item;
                }
            }
    }
    // A range that does not fit the lists gives the whole diff.
    const std::vector<std::uint64_t> before{1, 2, 3, 9}, after{1, 20, 3, 9};
    for (const ItemSplice& bad : {ItemSplice{3, 2, 0}, ItemSplice{1, 5, 4}, ItemSplice{1, 2, 3}, ItemSplice{6, 6, 0}})
        EXPECT_EQ(diff_item_keys(before, after, {0, 0}, bad), diff_item_keys(before, after, {0, 0}));
}

TEST(PageItemKeys, DeletingTheTopItemLeavesTheViewOnTheNextOne) {
    fw::ListState list(5);
    list.scroll_to({2, 15});
    const std::vector<std::uint64_t> before{1, 2, 3, 4, 9}, after{1, 2, 4, 9};
    apply_key_diff(list, diff_item_keys(before, after, list.logical_scroll_top()));
    EXPECT_EQ(list.item_count(), 4u);
    EXPECT_EQ(list.logical_scroll_top(), (Top{2, 0}));

    // Typing below the top splices one item and leaves the view where it was.
    list.scroll_to({1, 12});
    const std::vector<std::uint64_t> typed{1, 2, 40, 9};
    apply_key_diff(list, diff_item_keys(after, typed, list.logical_scroll_top()));
    EXPECT_EQ(list.logical_scroll_top(), (Top{1, 12}));
}

PageItems items_of(const std::vector<std::vector<std::uint64_t>>& paths) {
    PageItems items;
    items.items.push_back(HeaderItem{});
    items.keys.push_back(0);
    for (const auto& path : paths) {
        items.items.push_back(
            BlockItem{std::uint32_t(items.paths.size()), std::uint32_t(path.size()), 0, items.items.size()});
        items.paths.insert(items.paths.end(), path.begin(), path.end());
        items.keys.push_back(items.items.size() * 100);
    }
    items.items.push_back(TailItem{});
    items.keys.push_back(0);
    return items;
}

TEST(PageItemKeys, EnclosingItemIsTheLongestPathPrefix) {
    // Items: [0] [1] [1,0] [1,0,0] [1,2] [3]
    const PageItems items = items_of({{0}, {1}, {1, 0}, {1, 0, 0}, {1, 2}, {3}});
    struct Case {
        std::vector<std::uint64_t> path;
        std::optional<std::size_t> item;
    };
    const Case cases[] = {
        {{0}, 1},          {{1, 0}, 3},         {{1, 0, 0}, 4},
        {{1, 0, 0, 4}, 4},                       // inside a quote that is a row's child
        {{1, 1}, 2},                             // a child that is no row of its own (folded away from rows)
        {{1, 2, 7, 1}, 5}, {{2}, std::nullopt},  // hidden under a fold: no item
        {{3, 0}, 6},       {{4}, std::nullopt}, {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(enclosing_item(items, c.path), c.item) << ::testing::PrintToString(c.path);
    EXPECT_EQ(enclosing_item(items_of({}), std::vector<std::uint64_t>{0}), std::nullopt);
}

TEST(PageItemKeys, TransientKeysChangeOnlyTheirItem) {
    PageItems items = items_of({{0}, {1}, {1, 0}});
    const auto before = items.keys;
    const TransientKey pairs[] = {{77, 0xABCD}, {88, 0x1234}, {99, 5}};
    apply_transient_keys(items, pairs, [](BlockId id) -> std::optional<std::vector<std::uint64_t>> {
        if (id == 77) return std::vector<std::uint64_t>{1, 0, 3};  // inside the nested row
        if (id == 88) return std::vector<std::uint64_t>{0};
        return std::nullopt;  // a block that is gone
    });
    EXPECT_EQ(items.keys[1], before[1] ^ 0x1234);
    EXPECT_EQ(items.keys[2], before[2]);
    EXPECT_EQ(items.keys[3], before[3] ^ 0xABCD);
    EXPECT_EQ(items.keys[0], before[0]);
    EXPECT_EQ(items.keys[4], before[4]);
}

TEST(PageItemKeys, HasherSeparatesAdjacentTexts) {
    auto key = [](std::string_view a, std::string_view b) { return KeyHasher().text(a).text(b).finish(); };
    EXPECT_EQ(key("ab", "c"), key("ab", "c"));
    EXPECT_NE(key("ab", "c"), key("a", "bc"));
    EXPECT_NE(KeyHasher().f32(0.0f).finish(), KeyHasher().f32(-0.0f).finish());
}

// The key is the hash of the bytes fed in, however they are split up:
// values that fill the hasher's buffer exactly, run over it, or are larger
// than it give the digest of one pass over the same bytes.
TEST(PageItemKeys, HasherDigestsTheBytesFedInOneGo) {
    struct Case {
        const char* what;
        std::size_t small_values;  // u64 values first
        std::size_t text_size;     // then one text of this many bytes
        std::size_t tail_values;   // then more u64 values
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"a few values", 3, 0, 0},
        {"a short text", 1, 5, 1},
        {"values filling the buffer exactly", 128, 0, 0},
        {"values running past the buffer", 129, 0, 0},
        {"many values, several buffers", 1000, 0, 0},
        {"a text ending one byte short of the buffer", 0, 1015, 1},
        {"a text larger than the buffer", 2, 5000, 2},
        {"a text after a nearly full buffer", 127, 40, 3},
    };
    for (const Case& c : cases) {
        std::string bytes;
        auto put = [&](std::uint64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
        KeyHasher h;
        for (std::size_t i = 0; i < c.small_values; ++i) {
            h.u64(i * 0x9E3779B97F4A7C15ull);
            put(i * 0x9E3779B97F4A7C15ull);
        }
        if (c.text_size > 0) {
            std::string text(c.text_size, 'x');
            for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
            h.text(text);
            put(text.size());
            bytes += text;
        }
        for (std::size_t i = 0; i < c.tail_values; ++i) {
            h.u64(i + 7);
            put(i + 7);
        }
        EXPECT_EQ(h.finish(), XXH3_64bits(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(h.finish(), h.finish()) << c.what << ": finishing twice";
    }
}

TEST(PageItemKeys, HeaderAndRenderKeys) {
    const PageLayout layout = page_layout(1200, 0, false, 820, 0);
    const SubPageKey pages[] = {{"doc-1", "子页面", std::nullopt}};
    HeaderKeyInput in{.style_generation = 4,
                      .width_mode = 0,
                      .theme_width = 820,
                      .layout = &layout,
                      .sub_pages = pages,
                      .title_bytes = 12};
    const std::uint64_t key = header_key(in);
    // A theme switch changes the header's key, and with it the render key.
    HeaderKeyInput themed = in;
    themed.style_generation = 5;
    EXPECT_NE(header_key(themed), key);
    EXPECT_NE(render_key(header_key(themed), 1, 2, {}, 3), render_key(key, 1, 2, {}, 3));
    // So does another column width or theme in the walk's seed.
    EXPECT_NE(render_key(key, 1, 2, {}, 3), render_key(key, 1, 2, {}, 4));
    // The column's paddings count only while the width is limited.
    const PageLayout wider = page_layout(1400, 0, false, 820, 0);
    HeaderKeyInput moved = in;
    moved.layout = &wider;
    EXPECT_NE(header_key(moved), key);
    const PageLayout full = page_layout(1200, 2, false, 820, 0), full_wider = page_layout(1400, 2, false, 820, 0);
    HeaderKeyInput a = in, b = in;
    a.width_mode = b.width_mode = 2;
    a.layout = &full;
    b.layout = &full_wider;
    EXPECT_EQ(header_key(a), header_key(b));
    // A cover counts with its drawn height.
    HeaderKeyInput covered = in;
    covered.has_cover = true;
    covered.viewport_height = 800;
    EXPECT_NE(header_key(covered), key);
    EXPECT_FLOAT_EQ(cover_height(800), 216);
    EXPECT_FLOAT_EQ(cover_height(2000), 400);
    // Transient pairs count in order.
    const TransientKey ab[] = {{1, 2}, {3, 4}}, ba[] = {{3, 4}, {1, 2}};
    EXPECT_NE(render_key(key, 1, 2, ab, 3), render_key(key, 1, 2, ba, 3));
    EXPECT_EQ(folded_code_key(3) & 1, 1u);
    EXPECT_EQ(crop_key(2), (3ull * 0x9E3779B9ull) ^ 0xC0FFEEull);
}

TEST(PendingScroll, DeltaOfEachKind) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        ScrollExtent target;
        float delta;
    };
    // Viewport from y 100, 600 px high.
    const Case cases[] = {
        {"a match within 250 px of the top is centred anyway", PendingScroll::POSITION, {300, 22}, -100},
        {"a match in the middle stays", PendingScroll::POSITION, {500, 22}, 0},
        {"a match within 40 px of the bottom is centred", PendingScroll::POSITION, {650, 22}, 250},
        {"a match far below is centred", PendingScroll::POSITION, {3000, 22}, 2600},
        {"a block lands 24 px below the top", PendingScroll::BLOCK, {900, 50}, 776},
        {"a block above too", PendingScroll::BLOCK, {50, 50}, -74},
        {"a caret near the top keeps 40 px", PendingScroll::CARET, {120, 22}, -20},
        {"a caret in the middle does not scroll", PendingScroll::CARET, {400, 22}, 0},
        {"a caret line ending exactly 40 px above the bottom stays", PendingScroll::CARET, {638, 22}, 0},
        {"a caret past the bottom edge band", PendingScroll::CARET, {640, 22}, 2},
        {"a caret a hundredth of a pixel past the bottom band stays", PendingScroll::CARET, {638.013f, 22}, 0},
        {"a caret a hundredth of a pixel into the top band stays", PendingScroll::CARET, {139.987f, 22}, 0},
        {"a caret a pixel into the top band", PendingScroll::CARET, {139, 22}, -1},
        {"a block taller than the view shows from 40 px below the top", PendingScroll::CARET, {300, 1000}, 160},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(pending_scroll_delta(c.kind, c.target, 100, 600), c.delta) << c.what;
}

struct ScrollFixture : ::testing::Test {
    LayoutCache cache;
    const fw::Bounds viewport = fw::bounds(0, 100, 800, 600);
    ItemOf item_of = [](BlockId id) -> std::optional<std::size_t> {
        if (id == 5) return 7;
        return std::nullopt;
    };

    void lay_out(BlockId id, float y) {
        text::TextLayout layout;
        layout.bounds = fw::bounds(0, y, 400, 22);
        layout.line_height = 22;
        (*cache.layout)[id] = layout;
    }
};

TEST_F(ScrollFixture, TargetNotLaidOutScrollsToItsItemAndRearmsThreeTimes) {
    PendingScroll request{PendingScroll::POSITION, 5, 0, 0};
    for (std::uint8_t attempt = 0; attempt < 3; ++attempt) {
        const ScrollPlan plan = plan_pending_scroll(request, cache, {}, viewport, item_of);
        ASSERT_TRUE(plan.rearm) << int(attempt);
        EXPECT_EQ(plan.scroll_to, 7u);
        EXPECT_TRUE(plan.request_frame);
        EXPECT_EQ(plan.rearm->attempts, attempt + 1);
        request = *plan.rearm;
    }
    EXPECT_EQ(plan_pending_scroll(request, cache, {}, viewport, item_of), ScrollPlan{}) << "dropped after three";

    // Laid out at last: the second frame centres the match line.
    lay_out(5, 2000);
    const ScrollPlan plan = plan_pending_scroll({PendingScroll::POSITION, 5, 0, 1}, cache, {}, viewport, item_of);
    EXPECT_FLOAT_EQ(plan.scroll_by, 1600);
    EXPECT_TRUE(plan.request_frame);
    EXPECT_FALSE(plan.rearm);
}

TEST_F(ScrollFixture, TargetsOfEachKind) {
    // A block in no item is dropped at once; the title is always item 0.
    EXPECT_EQ(plan_pending_scroll({PendingScroll::BLOCK, 6, 0, 0}, cache, {}, viewport, item_of), ScrollPlan{});
    EXPECT_EQ(plan_pending_scroll({PendingScroll::CARET, 0, 0, 0}, cache, {0, 0, {}}, viewport, item_of).scroll_to, 0u);

    (*cache.block_bounds)[5] = fw::bounds(0, 900, 400, 80);
    (*cache.block_bounds)[6] = fw::bounds(0, 1500, 400, 80);
    (*cache.images)[8] = fw::bounds(0, 680, 300, 200);
    lay_out(9, 400);
    EXPECT_FLOAT_EQ(plan_pending_scroll({PendingScroll::BLOCK, 5, 0, 0}, cache, {}, viewport, item_of).scroll_by, 776);
    // The caret: its text line, the image holding it, or the last selected block.
    EXPECT_FLOAT_EQ(plan_pending_scroll({}, cache, {9, 0, {}}, viewport, item_of).scroll_by, 0);
    EXPECT_FLOAT_EQ(plan_pending_scroll({}, cache, {8, 0, {}}, viewport, item_of).scroll_by, 220);
    EXPECT_FLOAT_EQ(plan_pending_scroll({}, cache, {9, 0, BlockId{6}}, viewport, item_of).scroll_by, 920);
}

TEST_F(ScrollFixture, PlansMoveTheListTheWayThePartsCountIt) {
    fw::ListState list(10);  // unmeasured items count 24 px each
    apply_scroll_plan(list, {.scroll_by = 30});
    EXPECT_EQ(list.logical_scroll_top(), (fw::ListState::ScrollTop{1, 6})) << "a positive delta moves content up";
    apply_scroll_plan(list, {.scroll_to = 4});
    EXPECT_EQ(list.logical_scroll_top(), (fw::ListState::ScrollTop{4, 0}));
    apply_scroll_plan(list, {.scroll_by = -10});
    EXPECT_EQ(list.logical_scroll_top(), (fw::ListState::ScrollTop{3, 14}));
}

TEST(AutoScroll, SixHundredPixelsASecondNearAnEdge) {
    using namespace std::chrono_literals;
    std::optional<Clock::time_point> instant;
    Clock::time_point now{};
    // Held 10 px below the top: the first frame in the band does not move.
    EXPECT_EQ(auto_scroll_step(110, 100, 600, instant, now), 0.f);
    now += 16ms;
    EXPECT_FLOAT_EQ(*auto_scroll_step(110, 100, 600, instant, now), -9.6f);
    // A stalled frame moves 30 px at most.
    now += 1s;
    EXPECT_FLOAT_EQ(*auto_scroll_step(110, 100, 600, instant, now), -30.f);
    // Back in the middle: stops at once and forgets the instant.
    now += 16ms;
    EXPECT_EQ(auto_scroll_step(400, 100, 600, instant, now), std::nullopt);
    EXPECT_FALSE(instant);
    // Near the bottom it scrolls the other way.
    EXPECT_EQ(auto_scroll_step(690, 100, 600, instant, now), 0.f);
    now += 20ms;
    EXPECT_FLOAT_EQ(*auto_scroll_step(690, 100, 600, instant, now), 12.f);
    // The band edges: 20 px in is outside it.
    EXPECT_EQ(auto_scroll_step(120, 100, 600, instant, now), std::nullopt);
    EXPECT_EQ(auto_scroll_step(680, 100, 600, instant, now), std::nullopt);
}

TEST(FrameTimers, EndOnTheFirstFrameAtOrPastTheirLength) {
    using namespace std::chrono_literals;
    const Clock::time_point start{};
    EXPECT_TRUE(timer_running(start, start + 199ms, FOLD_ANIMATION_TIME));
    EXPECT_FALSE(timer_running(start, start + 200ms, FOLD_ANIMATION_TIME));
    EXPECT_TRUE(timer_running(start, start + 1999ms, MOVED_BLOCKS_TIME));
    EXPECT_FALSE(timer_running(start, start + 250ms, COLUMN_INSERT_TIME));
}

struct HeadingFixture : ::testing::Test {
    // The title, a heading at item 3 (block 10) and one at item 8 (block 20).
    const std::vector<HeadingEntry> outline{{0, 0}, {10, 3}, {20, 8}};
    BoundsMap bounds;
    HeadingState state;
    HeadingInputs in;

    HeadingFixture() {
        in.list_top = 50;
        in.block_bounds = &bounds;
        in.item_of = [](BlockId id) -> std::optional<std::size_t> {
            if (id == 11) return 4;  // a paragraph under the first heading
            if (id == 21) return 9;  // one under the second
            if (id == 10) return 3;
            if (id == 20) return 8;
            return std::nullopt;
        };
    }
    bool run() { return update_active_heading(outline, state, in); }
};

TEST_F(HeadingFixture, ScrollRuleTakesTheLastHeadingWithin90Pixels) {
    struct Case {
        float top_of_second;
        BlockId active;
    };
    const Case cases[] = {{140, 20}, {140.5f, 10}, {60, 20}};
    float offset = 1;
    for (const Case& c : cases) {
        bounds[20] = fw::bounds(0, c.top_of_second, 600, 30);
        in.top = {5, offset++};  // the first heading has scrolled above the top
        run();
        EXPECT_EQ(state.active, c.active) << c.top_of_second;
    }
    // At the very top: the last heading within the line, else the title.
    in.top = {0, 0};
    bounds[10] = fw::bounds(0, 80, 600, 30);
    bounds[20] = fw::bounds(0, 400, 600, 30);
    EXPECT_TRUE(run());
    EXPECT_EQ(state.active, BlockId{10});
    in.top = {0, 3};
    bounds[10] = fw::bounds(0, 300, 600, 30);
    run();
    EXPECT_EQ(state.active, BlockId{0});
}

TEST_F(HeadingFixture, CaretMovedWithoutScrollingFollowsTheCaretsSection) {
    in.top = {5, 0};
    bounds[20] = fw::bounds(0, 100, 600, 30);
    run();
    ASSERT_EQ(state.active, BlockId{20});
    // The caret goes to a paragraph under the first heading, which lies above the view.
    in.caret = 11;
    EXPECT_TRUE(run());
    EXPECT_EQ(state.active, BlockId{10});
    // Nothing moved: it stays.
    EXPECT_FALSE(run());
    in.caret = 0;
    run();
    EXPECT_EQ(state.active, BlockId{0});
}

TEST_F(HeadingFixture, PickedEntryHoldsWhileThePageScrollsToIt) {
    bounds[20] = fw::bounds(0, 2000, 600, 30);  // still far below
    state.active = 20;
    state.pending = 20;
    in.scroll_pending = true;
    for (float offset : {10.f, 20.f, 30.f}) {
        in.top = {1, offset};
        EXPECT_FALSE(run());
        EXPECT_EQ(state.active, BlockId{20});
        EXPECT_EQ(state.pending, BlockId{20});
    }
    // The scroll is done: the pick is forgotten, the entry stays current.
    in.scroll_pending = false;
    in.top = {6, 0};
    EXPECT_FALSE(run());
    EXPECT_EQ(state.active, BlockId{20});
    EXPECT_EQ(state.pending, std::nullopt);
    EXPECT_FALSE(run()) << "nothing changed and the entry still exists";

    // A caret move ends a pick at once, with the caret rule when the page stood still.
    state.pending = 20;
    in.caret = 11;
    EXPECT_TRUE(run());
    EXPECT_EQ(state.active, BlockId{10});
    EXPECT_EQ(state.pending, std::nullopt);
}

TEST_F(HeadingFixture, EmptyOutlineClearsAndStaleActiveRecomputes) {
    state.active = 99;  // a heading that was deleted
    in.top = {0, 0};
    state.spy_last = {0, 0, 0};
    bounds[10] = fw::bounds(0, 60, 600, 30);
    EXPECT_TRUE(run());
    EXPECT_EQ(state.active, BlockId{10});
    EXPECT_TRUE(update_active_heading({}, state, in));
    EXPECT_EQ(state.active, std::nullopt);
    EXPECT_FALSE(update_active_heading({}, state, in));
}

TEST(NearestSpan, SmallestDistanceEarlierOnTies) {
    const view::Span spans[] = {{0, 10}, {20, 10}, {50, 5}};
    struct Case {
        float x;
        std::optional<std::size_t> nearest;
    };
    const Case cases[] = {{5, 0}, {10, 0}, {15, 0}, {16, 1}, {20, 1}, {42, 2}, {40, 1}, {-100, 0}, {1000, 2}};
    for (const Case& c : cases) EXPECT_EQ(view::nearest_span(spans, c.x), c.nearest) << c.x;
    EXPECT_EQ(view::nearest_span({}, 3), std::nullopt);
}

TEST(LineSnapshot, NoticesAChangedLineStructure) {
    text::LayoutMap layouts;
    text::TextLayout two_lines;
    two_lines.visual_lines = {{0, 5, 0, 0, 22}, {5, 9, 0, 22, 22}};
    layouts[1] = two_lines;
    const LineSnapshot snapshot = line_snapshot(layouts);
    EXPECT_FALSE(lines_differ(snapshot, layouts));
    layouts[1].visual_lines.push_back({9, 12, 0, 44, 22});
    EXPECT_TRUE(lines_differ(snapshot, layouts));
    layouts[1] = two_lines;
    layouts[1].visual_lines[1].line = 1;
    EXPECT_TRUE(lines_differ(snapshot, layouts)) << "as many lines, but two logical lines unwrapped";
    layouts[1] = two_lines;
    layouts[2] = two_lines;
    EXPECT_TRUE(lines_differ(snapshot, layouts)) << "a block drawn now that was not before";
}

}  // namespace
}  // namespace velto::page
