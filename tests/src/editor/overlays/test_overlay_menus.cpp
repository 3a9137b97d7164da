// The insert catalogue, its search and row rules, the turn-into choices and
// their hints, the new kinds, and the slash menu's geometry as plain values.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/utf8/fold_case.hpp"
#include "src/editor/overlays/menus.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace {

using namespace velto;
using namespace velto::menus;
using Rows = std::vector<std::size_t>;

// Both ends are included, so range(0, 24) yields 25 rows. The expected lists below count on that,
// and an exclusive end would drop the last row of each.
Rows range(std::size_t from, std::size_t to) {
    Rows out;
    for (std::size_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}
// Parts are joined as given, without sorting or removing repeats, because the expected lists
// describe a ranking in which order matters.
Rows cat(std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Switches the process-wide language flag for the length of a scope. The default member
// initializer runs before the constructor body, so `was` holds the value from before the store.
// The destructor puts it back even when a failed ASSERT leaves the test early, so the language
// does not leak into later tests.
struct EnglishScope {
    bool was = i18n::ENGLISH.load();
    explicit EnglishScope(bool on) { i18n::ENGLISH.store(on); }
    ~EnglishScope() { i18n::ENGLISH.store(was); }
};

TEST(SlashCatalogue, TheTableKeepsTheShapeTheMenuReliesOn) {
    for (std::size_t i = 0; i < SLASH_ITEM_COUNT; ++i) {
        // Comparing two booleans checks both directions: a grid row outside group 0 fails, and so
        // does a group 0 row after the grid rows.
        EXPECT_EQ(SLASH_ITEMS[i].group == 0, i < SLASH_GRID_ROWS) << i;
        if (i > 0) {
            // Group numbers may repeat or rise but not fall, so a group is one unbroken run of the
            // table.
            EXPECT_GE(SLASH_ITEMS[i].group, SLASH_ITEMS[i - 1].group) << i;
        }
        EXPECT_EQ(SLASH_ITEMS[i].level != 0, SLASH_ITEMS[i].kind == SlashKind::Heading) << i;
    }
    // These pairs are the same entry listed twice, once among the grid rows and once in a later
    // group. Title, kind and keywords must stay equal, so that either copy can stand for the other
    // when slash_menu_rows drops the first one.
    for (auto [a, b] : {std::pair{8, 14}, std::pair{11, 19}}) {
        EXPECT_EQ(SLASH_ITEMS[a].title, SLASH_ITEMS[b].title);
        EXPECT_EQ(SLASH_ITEMS[a].kind, SLASH_ITEMS[b].kind);
        EXPECT_TRUE(std::ranges::equal(SLASH_ITEMS[a].keywords, SLASH_ITEMS[b].keywords));
    }
    // Every title and group title has an English text of its own.
    for (const SlashItem& item : SLASH_ITEMS) EXPECT_NE(i18n::tr(item.title, true), item.title) << item.title;
    for (const SlashGroup& g : SLASH_GROUPS) EXPECT_NE(i18n::tr(g.title, true), g.title) << g.title;
}

// Results are compared as whole vectors, so a case fails on a wrong order as well as on a wrong
// set of rows. Spaces around a query, including the ideographic space U+3000, are ignored, and a
// query of nothing but spaces acts like an empty one and returns all 25 rows.
TEST(SlashSearch, RanksQueriesInEitherLanguage) {
    struct Case {
        const char* query;
        Rows expected;
    };
    // In the "t" case the rows come in three tiers: 0, 8, 14, 15, 17, 23, 24 first, then 1 to 7,
    // then the rest from 10 on. Row numbers rise within a tier and start low again at the next, so
    // ties keep table order.
    const Case cases[] = {
        {"", range(0, 24)},
        {" \t\u3000", range(0, 24)},
        {"H1", {1}},
        {"  h1 ", {1}},
        {"list", {6, 7}},
        {"jc", range(0, 13)},
        {"quote", {10}},
        {"QUOTE", {10}},
        {"引用", {10}},
        {"ing", {1, 2, 3, 4, 5, 23, 24}},
        {"t", cat({{0, 8, 14, 15, 17, 23, 24}, range(1, 7), {10, 11, 16, 19, 20, 21, 22}})},
        {"1", {1}},
        {"zz", {}},
        // A group's own name ranks its rows after the rows a name starts with.
        {"common", range(14, 22)},
        {"basic", range(0, 13)},
    };
    // The same expected rows are used for both languages: the display language must not change
    // what a query finds or how it ranks.
    for (bool english : {false, true}) {
        EnglishScope scope(english);
        for (const Case& c : cases)
            EXPECT_EQ(filter_slash_items(c.query), c.expected) << '"' << c.query << "\" english " << english;
    }
}

TEST(SlashSearch, FoldsBeyondAscii) {
    // Accented Latin and Greek fold as well as A to Z. Folding can change the length: İ takes two
    // bytes in UTF-8 and its folded form three, so byte offsets into folded text do not fit the
    // original.
    EXPECT_EQ(utf8::fold_case("ÀÉÎ ΑΒΓ"), "àéî αβγ");
    // Full lower-casing, not the simple mapping: İ becomes i + combining dot.
    EXPECT_EQ(utf8::fold_case("İ"), "i\u0307");
    EXPECT_EQ(utf8::fold_case("HEADING"), "heading");
    // Full-width Latin folds too, and then matches nothing in the table.
    EXPECT_EQ(utf8::fold_case("ＨＥ"), "ｈｅ");
    EXPECT_TRUE(filter_slash_items("ＨＥ").empty());
    // Invalid UTF-8 in a query neither throws nor matches.
    EXPECT_TRUE(filter_slash_items("\xff\xfe").empty());
}

// The two flags of the context act together. With {true, false} row 0 goes and both copies of the
// duplicates stay; with {true, true} row 0 stays and row 8 goes. When the first flag is false, as
// in the search cases, rows 8 and 11 both go and row 0 stays.
TEST(SlashRows, ContextDecidesTheDuplicatesAndTheTextRow) {
    const Rows all = range(0, 24);
    struct Case {
        const char* what;
        Rows matched;
        SlashContext context;
        Rows expected;
    };
    // For "t" the search gives 0, 8, 14, 15, 17, 23, 24, 1 and so on. Rows 8 and 11 are dropped,
    // and the rest is gathered by group: 0 to 7 and 10, then 14, 15, 17, 16, where 17 stays ahead
    // of 16 because the search ranked it higher. The table ends at row 24, so 25 and 99 are
    // dropped instead of being used as an index.
    const Case cases[] = {
        {"typed into an empty block", all, {true, false}, range(1, 24)},
        {"typed after a word", all, {true, true}, cat({range(0, 7), range(9, 24)})},
        {"insert menu", all, {true, false}, range(1, 24)},
        {"block menu's insert submenu", all, {true, true}, cat({range(0, 7), range(9, 24)})},
        // Groups in the order of their best row; rows keep search order inside a group.
        {"typed search",
         filter_slash_items("t"),
         {false, false},
         {0, 1, 2, 3, 4, 5, 6, 7, 10, 14, 15, 17, 16, 19, 20, 21, 22, 23, 24}},
        {"typed search in a busy block", {24, 23, 11, 8, 0, 14}, {false, true}, {24, 23, 0, 14}},
        {"rows out of the table are dropped", {3, 25, 99}, {false, false}, {3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slash_menu_rows(c.matched, c.context), c.expected) << c.what;
    }
    // "/h": 22 rows, "一级标题" first, groups 0, 1 and 3, no group-0 duplicates.
    const Rows h = slash_menu_rows(filter_slash_items("h"), {false, true});
    // This has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
    // here if nothing came back.
    ASSERT_EQ(h.size(), 22u);
    EXPECT_EQ(h.front(), 1u);
    std::vector<std::uint8_t> groups;
    // A group number is noted when it differs from the previous row's. A group split into two runs
    // would therefore appear twice and fail the comparison, which proves that rows of one group
    // stay together.
    for (std::size_t r : h)
        if (groups.empty() || groups.back() != SLASH_ITEMS[r].group) groups.push_back(SLASH_ITEMS[r].group);
    EXPECT_EQ(groups, (std::vector<std::uint8_t>{0, 1, 3}));
    EXPECT_EQ(std::count(h.begin(), h.end(), 8), 0);
    EXPECT_EQ(std::count(h.begin(), h.end(), 11), 0);
}

TEST(TurnInto, EveryShownTextHasItsEnglish) {
    // These texts are listed by hand because they do not come from the tables walked below. A new
    // text of this sort has to be added here to be checked.
    std::vector<std::string_view> texts = {"未能找到相关结果", "选择按钮类型", "关注文档更新"};
    for (const TurnIntoRow& row : TURN_INTO_ROWS) {
        texts.push_back(row.label);
        texts.push_back(row.menu_label);
        // The Markdown hint is optional, and a row without one has nothing to translate.
        if (row.markdown) texts.push_back(*row.markdown);
    }
    for (SlashKind k : {SlashKind::Table, SlashKind::Columns}) texts.push_back(size_variant(k).title);
    for (const ButtonTypeRow& row : BUTTON_TYPE_ROWS) texts.push_back(row.label);
    // A text that comes back unchanged counts as untranslated, so an English text that equals its
    // key would fail here.
    for (std::string_view t : texts) EXPECT_NE(i18n::tr(t, true), t) << t;
}

// turn_into_mode maps a block kind to a mode, and turn_into_rows_for filters the table by that
// mode. Code blocks lose the last row, the callout, and end on the quote. Callouts have ten rows
// and still end on their own kind. Kinds that cannot be turned into something else get an empty
// list.
TEST(TurnInto, ModesKeepTheirRows) {
    struct Case {
        model::BlockTag kind;
        std::size_t count;
        std::string_view last;
    };
    using T = model::BlockTag;
    const Case cases[] = {
        {T::Paragraph, 12, "高亮块"},
        {T::Heading, 12, "高亮块"},
        {T::Todo, 12, "高亮块"},
        {T::Quote, 12, "高亮块"},
        {T::Code, 11, "引用"},
        {T::Callout, 10, "高亮块"},
        {T::Divider, 0, ""},
        {T::Image, 0, ""},
        {T::Grid, 0, ""},
        {T::File, 0, ""},
    };
    for (const Case& c : cases) {
        const auto rows = turn_into_rows_for(TURN_INTO_ROWS, turn_into_mode(c.kind));
        ASSERT_EQ(rows.size(), c.count) << static_cast<int>(c.kind);
        // The empty lists have no last row, and back() on them would be undefined.
        if (c.count) {
            EXPECT_EQ(rows.back()->label, c.last);
        }
    }
    const auto callout = turn_into_rows_for(TURN_INTO_ROWS, TurnIntoMode::Callout);
    EXPECT_TRUE(std::none_of(callout.begin(), callout.end(), [](auto* r) { return r->label == "代码块"; }));
}

// The rows are addressed by position, so inserting or reordering rows in the table breaks this
// test even when the builders are right.
TEST(TurnInto, BuildersMakeFreshDefaultKinds) {
    EXPECT_EQ(TURN_INTO_ROWS[3].build(), model::BlockKind(model::BlockKind::Heading{3, false}));
    EXPECT_EQ(TURN_INTO_ROWS[8].build(), model::BlockKind(model::BlockKind::Todo{false}));
    EXPECT_EQ(TURN_INTO_ROWS[9].build(), code_kind("Plain Text"));
    const auto callout = model::get<model::BlockKind::Callout>(TURN_INTO_ROWS[11].build());
    // The builder draws its emoji at random, so the test can ask only that it belongs to the
    // default list. The colours are fixed and are compared exactly.
    EXPECT_NE(std::find(CALLOUT_DEFAULT_EMOJI.begin(), CALLOUT_DEFAULT_EMOJI.end(), callout.emoji),
              CALLOUT_DEFAULT_EMOJI.end());
    EXPECT_EQ(callout.background, "light-orange");
    EXPECT_EQ(callout.border, "orange");
    EXPECT_FALSE(callout.text_color);
    // An emoji passed to callout_kind is kept as given, with no random draw.
    EXPECT_EQ(model::get<model::BlockKind::Callout>(callout_kind("🦄")).emoji, "🦄");
}

TEST(TurnInto, RandomEmojiIsTheBigEndianNumberModuloThirty) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(callout_emoji_for(bytes), "💡");
    // 31 mod 30 is 1, the second entry. This case is what fixes the byte order: 256 mod 30 is 16
    // and 16 x 16 mod 30 is 16 again, so a byte in any place but the last weighs 16. Read from the
    // other end, 31 would give 31 x 16 mod 30 = 16.
    bytes[15] = 31;
    EXPECT_EQ(callout_emoji_for(bytes), "👍");
    // 2^8 mod 30 = 16: the second-last byte weighs 256, not 1.
    bytes = {};
    bytes[14] = 1;
    EXPECT_EQ(callout_emoji_for(bytes), CALLOUT_DEFAULT_EMOJI[16]);
    // 2^128 is a power of 256, so it leaves 16 when divided by 30, and one less leaves 15. The
    // case also shows that the sum over 16 bytes is reduced without overflowing.
    bytes.fill(0xFF);  // 2^128 - 1 = 15 (mod 30)
    EXPECT_EQ(callout_emoji_for(bytes), CALLOUT_DEFAULT_EMOJI[15]);
    // The entries with a variation selector carry it.
    for (std::size_t i : {6, 7, 8, 14, 20, 21, 22}) EXPECT_TRUE(CALLOUT_DEFAULT_EMOJI[i].ends_with("\uFE0F")) << i;
    // Thirty different entries match the divisor 30, so no remainder points outside the list and
    // no emoji is listed twice.
    EXPECT_EQ(std::set<std::string_view>(CALLOUT_DEFAULT_EMOJI.begin(), CALLOUT_DEFAULT_EMOJI.end()).size(), 30u);
}

// The lookup is by the exact Chinese label: an English title or a trailing space finds nothing. An
// unknown label gives nullopt, while a known one without shortcut or Markdown, such as the
// callout, gives a MenuHint with both parts empty.
TEST(TurnInto, HintsByLabelAndBySlashKind) {
    EXPECT_EQ(turn_into_hint("一级标题"), (MenuHint{"⌘ + ⌥ + 1", "# 空格"}));
    EXPECT_EQ(turn_into_hint("正文"), (MenuHint{"⌘ + ⌥ + 0", std::nullopt}));
    EXPECT_EQ(turn_into_hint("高亮块"), (MenuHint{std::nullopt, std::nullopt}));
    EXPECT_EQ(turn_into_hint("分隔线"), std::nullopt);
    EXPECT_EQ(turn_into_hint("Heading 1"), std::nullopt);
    EXPECT_EQ(turn_into_hint("一级标题 "), std::nullopt);

    struct Case {
        SlashKind kind;
        std::uint8_t level;
        std::optional<MenuHint> expected;
    };
    const Case cases[] = {
        {SlashKind::Text, 0, MenuHint{"⌘ + ⌥ + 0", std::nullopt}},
        {SlashKind::Heading, 0, MenuHint{"⌘ + ⌥ + 1", "# 空格"}},
        {SlashKind::Heading, 3, MenuHint{"⌘ + ⌥ + 3", "### 空格"}},
        {SlashKind::Heading, 7, MenuHint{"⌘ + ⌥ + 5", "##### 空格"}},
        {SlashKind::Numbered, 0, MenuHint{"⌘ + Shift + 7", "1. 空格"}},
        {SlashKind::Bulleted, 0, MenuHint{"⌘ + Shift + 8", "- 空格 或 * 空格"}},
        {SlashKind::Code, 0, MenuHint{"⌘ + ⌥ + C", "``` 空格 或 ``` 代码语言 空格"}},
        {SlashKind::Quote, 0, MenuHint{"⌘ + Shift + >", "> 空格"}},
        {SlashKind::Divider, 0, MenuHint{"⌘ + ⌥ + S", "---"}},
        {SlashKind::Link, 0, MenuHint{"⌘ + K", std::nullopt}},
        {SlashKind::Todo, 0, std::nullopt},
        {SlashKind::Callout, 0, std::nullopt},
        {SlashKind::Reminder, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slash_item_hint(c.kind, c.level), c.expected) << static_cast<int>(c.kind) << "/" << int(c.level);
}

TEST(TurnInto, TooltipTextReadsInBothLanguages) {
    EnglishScope zh(false);
    EXPECT_EQ(hint_tooltip_text("一级标题", slash_item_hint(SlashKind::Heading, 1)),
              "一级标题 (⌘ + ⌥ + 1)\nMarkdown: # 空格");
    // With no hint at all the tooltip is the bare title. The next check shows that a hint with
    // both parts empty reads the same, without empty brackets or a blank second line.
    EXPECT_EQ(hint_tooltip_text("任务", slash_item_hint(SlashKind::Todo, 0)), "任务");
    EXPECT_EQ(hint_tooltip_text("高亮块", turn_into_hint("高亮块")), "高亮块");
    // This scope saves the false set by `zh`. Locals are destroyed in reverse order, so the flag
    // first goes back to false and then to its value from before the test.
    EnglishScope en(true);
    EXPECT_EQ(hint_tooltip_text("一级标题", slash_item_hint(SlashKind::Heading, 1)),
              "Heading 1 (⌘ + ⌥ + 1)\nMarkdown: # Space");
    EXPECT_EQ(hint_tooltip_text("无序列表", slash_item_hint(SlashKind::Bulleted, 0)),
              "Bulleted list (⌘ + Shift + 8)\nMarkdown: - Space or * Space");
}

// turn_into_hint takes no keymap, yet it shows the rebinding after install_keymap has run on a
// local one. The binding it reads is therefore shared state, which is why the test installs the
// default shortcuts again at its end.
TEST(TurnInto, ARebindingShowsTheUsersKeysAndLeavesTheOthers) {
    fw::Keymap keymap;
    shortcuts::Shortcuts s;
    s.overrides = {{"editor::TurnH2", "cmd-alt-2 cmd-k"}};
    shortcuts::install_keymap(s, keymap);
    const auto h2 = turn_into_hint("二级标题");
    ASSERT_TRUE(h2 && h2->hint);
    // Both strokes in the landed display form, joined by ", ".
    EXPECT_EQ(*h2->hint, shortcuts::sequence_hint_text("cmd-alt-2 cmd-k"));
    EXPECT_NE(h2->hint->find(", "), std::string::npos) << *h2->hint;
    EXPECT_NE(*h2->hint, "⌘ + ⌥ + 2");
    // Looking the heading up by slash kind must give the same rebound hint as by label, so the two
    // menus cannot disagree.
    EXPECT_EQ(slash_item_hint(SlashKind::Heading, 2), h2);
    EXPECT_EQ(turn_into_hint("一级标题")->hint, "⌘ + ⌥ + 1");
    EXPECT_EQ(turn_into_hint("三级标题")->hint, "⌘ + ⌥ + 3");
    EXPECT_EQ(slash_item_hint(SlashKind::Quote, 0)->hint, "⌘ + Shift + >");
    shortcuts::install_keymap(shortcuts::Shortcuts{}, keymap);
    EXPECT_EQ(turn_into_hint("二级标题")->hint, "⌘ + ⌥ + 2");
}

TEST(SlashGeometry, ContentHeightWalk) {
    struct Case {
        const char* what;
        Rows rows;
        bool grid;
        float h;
        std::size_t headers;
        std::size_t grids;
    };
    const Rows h_rows = slash_menu_rows(filter_slash_items("h"), {false, true});
    // The sums are 16 for padding, 32 for a header and 32 for a list row. A grid of six cells per
    // row takes 24 per row, 12 between rows and 8 below: 13 cells make three rows, 72 + 24 + 8 =
    // 104. With no rows at all, 16 + 32 = 48 leaves room for the empty message.
    const Case cases[] = {
        // "/h": 16 + 3 x 32 + 22 x 32.
        {"search h", h_rows, false, 816, 3, 0},
        // 13 cells: three grid rows; then 9, 1 and 1 list rows under three headers.
        {"empty typed", range(1, 24), true, 16 + 32 + (24 * 3 + 24 + 8) + 3 * 32 + 11 * 32, 4, 1},
        {"six cells fill one row", range(0, 5), true, 16 + 32 + 24 + 8, 1, 1},
        {"seven cells need two", range(0, 6), true, 16 + 32 + 60 + 8, 1, 1},
        {"no rows: the empty row", {}, true, 48, 0, 0},
        {"one list row", {24}, false, 80, 1, 0},
    };
    for (const Case& c : cases) {
        const SlashLayout l = slash_layout(c.rows, c.grid, 0, true);
        EXPECT_FLOAT_EQ(l.content_height, c.h) << c.what;
        // The menu shows at most 349 px; taller content has to scroll.
        EXPECT_FLOAT_EQ(l.visible_height, std::min(c.h, 349.0f)) << c.what;
        auto count = [&](SlashPiece::Kind k) {
            return static_cast<std::size_t>(
                std::count_if(l.pieces.begin(), l.pieces.end(), [&](const SlashPiece& p) { return p.kind == k; }));
        };
        EXPECT_EQ(count(SlashPiece::Header), c.headers) << c.what;
        EXPECT_EQ(count(SlashPiece::Grid), c.grids) << c.what;
    }
    EXPECT_EQ(slash_layout({}, true, 0, true).pieces.front().kind, SlashPiece::Empty);
}

// The track is 349 less 2 px at either end, 345. The thumb takes the same share of it as the view
// takes of the content: 345 x 349 / 816, about 147.6. The scroll offset is zero at the top and
// negative further down, ending at -(816 - 349) = -467.
TEST(SlashGeometry, ThumbFollowsTheScroll) {
    const Thumb top = slash_thumb(349, 816, 0);
    EXPECT_NEAR(top.height, 349.0f * 345 / 816, 1e-3);
    EXPECT_NEAR(top.height, 147.6f, 0.05);
    EXPECT_FLOAT_EQ(top.top, 2);
    const Thumb end = slash_thumb(349, 816, -(816 - 349));
    EXPECT_FLOAT_EQ(end.top, 349 - 2 - end.height);
    // Overscrolled either way stays inside the track; a long list keeps 20 px.
    EXPECT_FLOAT_EQ(slash_thumb(349, 816, 50).top, 2);
    EXPECT_FLOAT_EQ(slash_thumb(349, 816, -5000).top, end.top);
    // The plain share would be about 1.2 px here, so the 20 px minimum applies.
    EXPECT_FLOAT_EQ(slash_thumb(349, 100000, 0).height, 20);
}

TEST(SlashGeometry, SubmenuRowsAndTheirTop) {
    constexpr std::uint8_t COMMON = 1;  // the group after the basic blocks
    // The insert menu: table row 17 opens the picker, typed it does not.
    const Rows rows = range(1, 24);
    // slash_layout expects a position in the shown rows, not a table row. These rows start at 1,
    // so table row 17 sits at position 16. The group is passed to slash_row to say which group's
    // entry is meant.
    const auto at = std::find(rows.begin(), rows.end(), slash_row(SlashKind::Table, COMMON)) - rows.begin();
    const SlashLayout insert = slash_layout(rows, true, static_cast<std::size_t>(at), false);
    ASSERT_TRUE(insert.submenu_row_top);
    // Header, grid of 13, header, rows 14 to 16 before it.
    EXPECT_FLOAT_EQ(*insert.submenu_row_top, 16 + 32 + 104 + 32 + 3 * 32 - 8);
    EXPECT_FALSE(slash_layout(rows, true, static_cast<std::size_t>(at), true).submenu_row_top);
    const auto button = std::find(rows.begin(), rows.end(), slash_row(SlashKind::Button, COMMON)) - rows.begin();
    // The button row opens its submenu in the typed menu too, unlike the table row just checked.
    EXPECT_TRUE(slash_layout(rows, true, static_cast<std::size_t>(button), true).submenu_row_top);
    EXPECT_FALSE(slash_layout(rows, true, 0, false).submenu_row_top);

    struct Case {
        float menu_top, row_top, scroll, height, viewport, expected;
    };
    // The submenu is centred on its row: menu top + 1 + row top + scroll + 16, half a row, less
    // half the submenu's height. The first case gives 261. The third would start at 643 and is
    // pulled up to 800 - 8 - 348 = 444. In the last case that limit is -56, so the minimum of 8
    // must be applied after it.
    const Case cases[] = {
        {100, 200, 0, 112, 800, 100 + 1 + 200 + 16 - 56},
        {100, 200, -150, 112, 800, 100 + 1 + 50 + 16 - 56},
        {500, 300, 0, 348, 800, 800 - 8 - 348},
        {0, 0, 0, 348, 800, 8},
        {0, 0, 0, 348, 300, 8},  // a window smaller than the picker keeps its top in view
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(submenu_top(c.menu_top, c.row_top, c.scroll, c.height, c.viewport), c.expected);
}

TEST(SlashGeometry, PlacementRules) {
    // The menu opens upward when less than 240 px remain below the position: 800 - 560 leaves
    // exactly 240 and still opens downward.
    EXPECT_TRUE(opens_upward(800, 561));
    EXPECT_FALSE(opens_upward(800, 560));
    EXPECT_TRUE(opens_upward(800, 900));

    using T = model::BlockTag;
    struct Case {
        std::optional<T> kind;
        float d;
    };
    const Case cases[] = {
        {T::Paragraph, 267}, {T::Heading, 267}, {T::Bulleted, 267}, {T::Numbered, 267},
        {T::Todo, 267},      {T::Quote, 267},   {T::Code, 235},     {T::Callout, 235},
        {T::Divider, 158},   {T::Image, 158},   {T::Grid, 158},     {T::Column, 158},
        {T::Countdown, 158}, {T::File, 158},    {T::Table, 263},    {std::nullopt, 4},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(insert_below_offset(c.kind), c.d) << (c.kind ? int(*c.kind) : -1);

    EXPECT_FLOAT_EQ(insert_below_top(300, 349, 800), 300);
    // The lowest top allowed is 800 - 8 - 349 - 2 = 441. In a 200 px window that limit is
    // negative, and the minimum of 8 wins.
    EXPECT_FLOAT_EQ(insert_below_top(600, 349, 800), 800 - 8 - 349 - 2);
    EXPECT_FLOAT_EQ(insert_below_top(-20, 349, 800), 8);
    EXPECT_FLOAT_EQ(insert_below_top(300, 349, 200), 8);
}

TEST(SizePicker, VariantsMarksAndCounts) {
    const SizeVariant& table = size_variant(SlashKind::Table);
    const SizeVariant& columns = size_variant(SlashKind::Columns);
    EXPECT_FLOAT_EQ(table.width, 314);  // nine cells at 30 would ask for 316
    EXPECT_FLOAT_EQ(columns.width, 196);
    // The pair holds rows first and columns second, but the text puts columns first: {3, 2} reads
    // "2 x 3". For columns only the second number is shown.
    EXPECT_EQ(size_count_text(SlashKind::Table, {3, 2}), "2 x 3");
    EXPECT_EQ(size_count_text(SlashKind::Columns, {1, 4}), "4");

    struct Case {
        SlashKind kind;
        std::pair<std::uint32_t, std::uint32_t> hover;
        bool marked;
    };
    // One cell is enough to mark a table, while columns need at least two, since a single column
    // is no choice there.
    const Case cases[] = {
        {SlashKind::Table, {0, 0}, false},   {SlashKind::Table, {1, 1}, true},    {SlashKind::Table, {3, 2}, true},
        {SlashKind::Columns, {0, 0}, false}, {SlashKind::Columns, {1, 1}, false}, {SlashKind::Columns, {1, 2}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(size_marked(size_variant(c.kind), c.hover), c.marked) << c.hover.first << "," << c.hover.second;

    // A 3 x 2 block from the corner, nothing else.
    for (std::uint32_t r = 0; r < 9; ++r)
        for (std::uint32_t c = 0; c < 9; ++c)
            EXPECT_EQ(size_cell_look(table, {3, 2}, r, c), r < 3 && c < 2 ? CellLook::Marked : CellLook::Plain);
    // In the columns picker the first cell is Fixed whatever is hovered, and the marks start at
    // the second. Hovering four marks cells 1 to 3, and hovering one marks none.
    const CellLook four[] = {CellLook::Fixed, CellLook::Marked, CellLook::Marked, CellLook::Marked, CellLook::Plain};
    const CellLook first[] = {CellLook::Fixed, CellLook::Plain, CellLook::Plain, CellLook::Plain, CellLook::Plain};
    for (std::uint32_t c = 0; c < 5; ++c) {
        EXPECT_EQ(size_cell_look(columns, {1, 4}, 0, c), four[c]) << c;
        EXPECT_EQ(size_cell_look(columns, {1, 1}, 0, c), first[c]) << c;
    }
}

TEST(ButtonTypeMenu, OffersTwoActionsAndNeverFollowPage) {
    // The size check must stop the test before the rows are indexed, and it also catches any third
    // action added to the menu.
    ASSERT_EQ(BUTTON_TYPE_ROWS.size(), 2u);
    EXPECT_EQ(BUTTON_TYPE_ROWS[0].action, model::ButtonAction::OpenLink);
    EXPECT_EQ(BUTTON_TYPE_ROWS[1].action, model::ButtonAction::DuplicatePage);
    EXPECT_EQ(i18n::tr(BUTTON_TYPE_ROWS[1].label, true), "Duplicate");
}

}  // namespace
