// The overlay layer's plain values: which open popovers count as the same,
// where anchors are found, where popovers and the gutter handle go, and what
// the ordered-number menu accepts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/assets/assets.hpp"
#include "src/editor/overlays/anchors.hpp"
#include "src/editor/overlays/numbering.hpp"
#include "src/editor/overlays/overlay_kind.hpp"
#include "src/editor/overlays/placement.hpp"

namespace {

using namespace velto;
using namespace velto::overlays;
using model::BlockTag;

// A short name for the value that stands for no highlighted row.
constexpr std::uint64_t NO = overlays::NO_ROW;

// ---- equality

struct EqualityCase {
    const char* what;
    Popover a;
    Popover b;
    bool equal;
};

// Two popovers of different kinds are unequal even when their numbers agree, as with the insert
// and block menus of block 4. Within a kind, a field counts only where it has a meaning, so some
// differences are ignored on purpose.
TEST(PopoverEquality, EachPopoverComparesOnlyItsOwnFields) {
    // The block menu's row counts only in submenu 2, so rows 3 and 5 are equal under submenu 1 and
    // differ under 2. The emoji picker ignores its target for the document icon but still compares
    // the highlighted cell. Points follow float rules: 0 equals -0, and a NaN point makes a
    // popover unequal even to a copy of itself.
    const EqualityCase cases[] = {
        {"none equals none", popover::None{}, popover::None{}, true},
        {"insert menu: block and row", popover::InsertMenu{4, 1}, popover::InsertMenu{4, 1}, true},
        {"insert menu: another row", popover::InsertMenu{4, 1}, popover::InsertMenu{4, 2}, false},
        {"insert vs block menu of one block", popover::InsertMenu{4}, popover::BlockMenu{4}, false},
        {"block menu: both without submenu", popover::BlockMenu{9}, popover::BlockMenu{9}, true},
        {"block menu: another block", popover::BlockMenu{9}, popover::BlockMenu{8}, false},
        {"block menu: submenu against none", popover::BlockMenu{9, 1}, popover::BlockMenu{9}, false},
        {"block menu: submenu 1 ignores the row", popover::BlockMenu{9, 1, 3}, popover::BlockMenu{9, 1, 5}, true},
        {"block menu: insert submenu compares its row", popover::BlockMenu{9, 2, 3}, popover::BlockMenu{9, 2, 5},
         false},
        {"block menu: insert submenu, same row", popover::BlockMenu{9, 2, 3}, popover::BlockMenu{9, 2, 3}, true},
        {"numbering: same point", popover::Numbering{false, 2, 10, 3, 1}, popover::Numbering{false, 2, 10, 3, 1}, true},
        {"numbering: edit flag", popover::Numbering{false, 2, 10, 3, 1}, popover::Numbering{true, 2, 10, 3, 1}, false},
        {"numbering: moved point", popover::Numbering{false, 2, 10, 3, 1}, popover::Numbering{false, 2, 10, 4, 1},
         false},
        {"numbering: depth", popover::Numbering{false, 2, 10, 3, 1}, popover::Numbering{false, 2, 10, 3, 2}, false},
        {"numbering: a NaN point never matches",
         popover::Numbering{false, 2, 10, std::numeric_limits<float>::quiet_NaN(), 1},
         popover::Numbering{false, 2, 10, std::numeric_limits<float>::quiet_NaN(), 1}, false},
        {"numbering: 0 and -0 are one point", popover::Numbering{false, 2, 0.0f, 3, 1},
         popover::Numbering{false, 2, -0.0f, 3, 1}, true},
        {"link panel: the flag counts", popover::LinkPanel{true, 1, 0, 3}, popover::LinkPanel{false, 1, 0, 3}, false},
        {"link panel: the end counts", popover::LinkPanel{false, 1, 0, 3}, popover::LinkPanel{false, 1, 0, 4}, false},
        {"code language: block", popover::CodeLanguage{4}, popover::CodeLanguage{5}, false},
        {"callout palette vs code language", popover::CodeLanguage{4}, popover::CalloutPalette{4}, false},
        {"emoji: a callout's picker compares the target", popover::EmojiPicker{EmojiTarget::Callout, 7},
         popover::EmojiPicker{EmojiTarget::Callout, 8}, false},
        {"emoji: the document icon's ignores the target", popover::EmojiPicker{EmojiTarget::DocIcon, 7},
         popover::EmojiPicker{EmojiTarget::DocIcon, 8}, true},
        {"emoji: another target", popover::EmojiPicker{EmojiTarget::DocIcon, 7},
         popover::EmojiPicker{EmojiTarget::Callout, 7}, false},
        {"formula: offset", popover::Formula{3, 6}, popover::Formula{3, 9}, false},
        {"cover panel: tab", popover::CoverPanel{0}, popover::CoverPanel{1}, false},
        {"button panel: same object", popover::ButtonPanel{3, 6}, popover::ButtonPanel{3, 6}, true},
        {"reminder: another object", popover::Reminder{3, 6}, popover::Reminder{3, 7}, false},
        {"emoji: the highlighted cell counts", popover::EmojiPicker{EmojiTarget::DocIcon, 0, 3},
         popover::EmojiPicker{EmojiTarget::DocIcon, 0, 4}, false},
        {"payload-free popovers: the kind alone", popover::CoverMenu{}, popover::CoverMenu{}, true},
        {"payload-free popovers differ by kind", popover::Align{}, popover::ColorPanel{}, false},
    };
    // Comparing the result with the expected flag lets one line check equal and unequal pairs
    // alike.
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(PopoverEquality, HelpersReadTheOpenPopover) {
    EXPECT_EQ(Popover(popover::Numbering{true, 42, -12.5f, 300.25f, 5}).block(), 42u);
    // Zero stands for no block. The emoji picker also answers 0 although it carries a target of 7,
    // so a caller that needs the target cannot get it through block().
    EXPECT_EQ(Popover(popover::Align{}).block(), 0u) << "a popover without a block";
    EXPECT_EQ(Popover(popover::EmojiPicker{EmojiTarget::Callout, 7, 3}).block(), 0u) << "a target is not its block";
    EXPECT_EQ(popover::BlockMenu{7}.submenu, std::nullopt) << "opens without a submenu";
    EXPECT_EQ(popover::InsertMenu{7}.row, NO) << "opens with nothing highlighted";
    // Both the insert menu and the block menu count as gutter menus, but only for their own block.
    // A formula popover on the same block does not.
    EXPECT_TRUE(Popover(popover::InsertMenu{7}).is_gutter_menu_of(7));
    EXPECT_TRUE(Popover(popover::BlockMenu{7}).is_gutter_menu_of(7));
    EXPECT_FALSE(Popover(popover::BlockMenu{7}).is_gutter_menu_of(8));
    EXPECT_FALSE(Popover(popover::Formula{7, 0}).is_gutter_menu_of(7));
    // The test needs both the block menu and its insert submenu; the separate insert menu does not
    // count, though it offers inserting too.
    EXPECT_TRUE(Popover(popover::BlockMenu{7, INSERT_SUBMENU}).in_insert_submenu());
    EXPECT_FALSE(Popover(popover::BlockMenu{7, 1}).in_insert_submenu());
    EXPECT_FALSE(Popover(popover::InsertMenu{7}).in_insert_submenu());
    EXPECT_TRUE(Popover(popover::EmojiPicker{EmojiTarget::DocIcon}).picks_doc_icon());
    EXPECT_FALSE(Popover(popover::EmojiPicker{EmojiTarget::Callout, 7}).picks_doc_icon());
    EXPECT_TRUE(Popover{}.is_none()) << "the default is none, not the insert menu";
    EXPECT_EQ(Popover(popover::Reminder{3, 6}).tag(), PopoverTag::Reminder);
}

// ---- anchors

struct FakeMaps {
    text::LayoutMap layouts;
    BlockBoundsMap blocks;
    TableLineMap lines;
    BlockBoundsMap images;
    BlockBoundsMap files;
    // The result holds pointers to this object's members, so it is valid only while the object
    // lives and must be taken anew from a copy.
    AnchorMaps maps() const { return {&layouts, &blocks, &lines, &images, &files}; }
};

FakeMaps small_page() {
    FakeMaps m;
    // Block 1: one line of text at (100, 200), 24 high, with a chip at byte 5.
    text::TextLayout t;
    t.bounds = fw::bounds(100, 200, 400, 24);
    t.line_height = 24;
    // The fields are the byte offset, then x, y, width and height. An inline object is looked up
    // by this offset, so byte 5 finds the chip and byte 6 finds nothing.
    t.chips.push_back({5, 150, 202, 40, 20});
    // A boxed chip lies in a separate list, with a box that may reach outside the text line: it
    // starts at y 230, below the line's end at 224. The lookup has to search both lists.
    t.boxed_chips.push_back({9, 100, 230, 200, 60});
    m.layouts[1] = t;
    m.blocks[1] = fw::bounds(100, 200, 400, 24);
    // Block 2 gets bounds but no text layout, so a text position in it cannot be resolved while
    // the whole block can.
    m.blocks[2] = fw::bounds(100, 240, 400, 300);
    // The key is block, then 0 for a row or 1 for a column, then the index. Row 1 and column 1
    // share an index and are told apart by the middle number.
    m.lines[{2, 0, 1}] = fw::bounds(100, 280, 400, 40);
    m.lines[{2, 1, 1}] = fw::bounds(200, 240, 100, 300);
    m.images[3] = fw::bounds(120, 600, 300, 200);
    m.files[4] = fw::bounds(100, 820, 400, 56);
    return m;
}

struct AnchorCase {
    const char* what;
    OverlayAnchor anchor;
    std::optional<fw::Bounds> bounds;
};

// The four values of an anchor are its kind, the row or column flag, the block, and an index or
// byte offset. A miss gives nullopt and does not fall back to another map: block 1 has bounds, yet
// an image anchor on it finds nothing.
TEST(AnchorBounds, EachKindLooksInItsOwnMap) {
    const FakeMaps m = small_page();
    const AnchorCase cases[] = {
        {"caret at the start of a text", {AnchorKind::TextPosition, 0, 1, 0}, fw::bounds(100, 200, 0, 24)},
        {"text of a block without a layout", {AnchorKind::TextPosition, 0, 2, 0}, std::nullopt},
        {"whole block", {AnchorKind::Block, 0, 2, 0}, fw::bounds(100, 240, 400, 300)},
        {"block not drawn", {AnchorKind::Block, 0, 77, 0}, std::nullopt},
        {"table row", {AnchorKind::TableLine, 0, 2, 1}, fw::bounds(100, 280, 400, 40)},
        {"table column of the same index", {AnchorKind::TableLine, 1, 2, 1}, fw::bounds(200, 240, 100, 300)},
        {"table row out of range", {AnchorKind::TableLine, 0, 2, 9}, std::nullopt},
        {"image", {AnchorKind::Image, 0, 3, 0}, fw::bounds(120, 600, 300, 200)},
        {"image anchor on a block that is no image", {AnchorKind::Image, 0, 1, 0}, std::nullopt},
        {"file card", {AnchorKind::FileCard, 0, 4, 0}, fw::bounds(100, 820, 400, 56)},
        {"inline chip", {AnchorKind::InlineObject, 0, 1, 5}, fw::bounds(150, 202, 40, 20)},
        {"display formula with its own box", {AnchorKind::InlineObject, 0, 1, 9}, fw::bounds(100, 230, 200, 60)},
        {"an offset without an object", {AnchorKind::InlineObject, 0, 1, 6}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(anchor_bounds(m.maps(), c.anchor), c.bounds) << c.what;
    // With no map set the lookup must report a miss instead of reading through a pointer.
    EXPECT_EQ(anchor_bounds(AnchorMaps{}, {AnchorKind::Block, 0, 2, 0}), std::nullopt) << "no maps yet";
}

// resolve_anchor records what an anchor found at one moment, and anchors_moved compares those
// records with the maps and the layer origin of a later one. A true answer means that what was
// placed by the old values is out of date.
TEST(AnchorBounds, AfterLayoutAMovedOrAppearingAnchorAsksForAFrame) {
    FakeMaps m = small_page();
    const fw::Point origin{0, 48};
    // The second anchor names a block that is not laid out. Its record is kept with nothing found,
    // so that the block's later appearance can be noticed.
    const std::vector<ResolvedAnchor> seen = {resolve_anchor(m.maps(), {AnchorKind::Block, 0, 2, 0}),
                                              resolve_anchor(m.maps(), {AnchorKind::Block, 0, 9, 0})};
    ASSERT_EQ(seen[0].found, 1u);
    ASSERT_EQ(seen[1].found, 0u);
    EXPECT_FALSE(anchors_moved(seen, origin, m.maps(), origin)) << "nothing changed";
    // The maps are the same here; the layer's origin alone went from 48 to 40. Popovers are placed
    // relative to that origin, so this counts as a move.
    EXPECT_TRUE(anchors_moved(seen, origin, m.maps(), {0, 40})) << "the layer moved";

    // Each change is made on a fresh copy of the page, so a true answer can come from that one
    // change alone.
    FakeMaps scrolled = m;
    scrolled.blocks[2].origin.y -= 100;
    EXPECT_TRUE(anchors_moved(seen, origin, scrolled.maps(), origin)) << "the block scrolled";

    FakeMaps appeared = m;
    appeared.blocks[9] = fw::bounds(0, 0, 10, 10);
    EXPECT_TRUE(anchors_moved(seen, origin, appeared.maps(), origin)) << "a missing block was laid out";

    FakeMaps gone = m;
    // A block that vanishes counts as a move as well, the reverse of the missing block that
    // appeared.
    gone.blocks.erase(2);
    EXPECT_TRUE(anchors_moved(seen, origin, gone.maps(), origin)) << "the block scrolled out";
}

// ---- placement

TEST(PopoverPlacement, CoverPopoverAlignsWithTheButtonSideOfTheCover) {
    // Results are in layer coordinates, so this origin is subtracted from the window position.
    // Without a cover x is 620 - 20 = 600 and y is 200 + 28 + 4 - 40 = 192. Over a cover the
    // button's right edge is used, 620 + 90 - 20 = 690, together with the top right corner, so the
    // popover grows to the left.
    const fw::Point origin{20, 40};
    const fw::Bounds button = fw::bounds(620, 200, 90, 28);
    EXPECT_EQ(cover_popover(button, false, origin), (Placement{{600, 192}, fw::Corner::TopLeft}))
        << "no cover: left edges line up, 4 below";
    EXPECT_EQ(cover_popover(button, true, origin), (Placement{{690, 192}, fw::Corner::TopRight}))
        << "over a cover: right edges line up";
}

TEST(PopoverPlacement, ThePopoverIsKeptEightPixelsInsideTheWindow) {
    const fw::Size window{900, 700};
    const fw::Size box{200, 100};
    // A 200 px wide box in a 900 px window can start at 900 - 8 - 200 = 692 at most, so the wanted
    // 850 is moved there. On the other side, -40 becomes 8.
    EXPECT_EQ(fw::anchored_origin({850, 100}, box, fw::Corner::TopLeft, window), (fw::Point{692, 100}))
        << "ends 8 before the right edge";
    EXPECT_EQ(fw::anchored_origin({-40, 100}, box, fw::Corner::TopLeft, window), (fw::Point{8, 100}));
    // With the bottom left corner at y 20, the box of 100 would start at -80, so it is pushed down
    // to 8. The x of 100 already fits and stays.
    EXPECT_EQ(fw::anchored_origin({100, 20}, box, fw::Corner::BottomLeft, window), (fw::Point{100, 8}))
        << "the corner stays; only the box moves";
    // The origin is taken off first: 300 - 50 = 250, and 400 - 60 + 16 = 356.
    EXPECT_EQ(list_number_menu({300, 400}, {50, 60}), (Placement{{250, 356}, fw::Corner::TopLeft}))
        << "16 below the press, in layer coordinates";
}

// ---- the gutter handle

struct HandleCase {
    const char* what;
    HandleFacts facts;
    float line_height;
    fw::Point offset;
};

// The facts are the block kind, whether it is empty, whether it can fold and whether it is in a
// quote. The handle sits 6 px left of the block, so x is -(42 + 6) = -48, or -(28 + 6) = -34 for
// the plus. Folding and a quote move it 14 further each, which makes -76 for both. y centres a 26
// px handle on the line: (40 - 26) / 2 = 7, and (22 - 26) / 2 = -2.
TEST(BlockHandle, OffsetsByKindFoldAndQuote) {
    const HandleCase cases[] = {
        {"empty paragraph: plus", {BlockTag::Paragraph, true, false, false}, 26, {-34, 0}},
        {"paragraph on a 22 px line", {BlockTag::Paragraph, false, false, false}, 22, {-48, -2}},
        {"foldable heading on a 40 px line", {BlockTag::Heading, false, true, false}, 40, {-62, 7}},
        {"list item inside a quote", {BlockTag::Bulleted, false, false, true}, 26, {-62, 0}},
        {"foldable list item inside a quote", {BlockTag::Bulleted, false, true, true}, 26, {-76, 0}},
        {"plus inside a quote", {BlockTag::Paragraph, true, false, true}, 26, {-48, 0}},
        {"table, whatever its line", {BlockTag::Table, false, true, true}, 80, {-44.5f, -29.5f}},
    };
    for (const auto& c : cases) EXPECT_EQ(block_handle_offset(c.facts, c.line_height), c.offset) << c.what;
    // The argument is true for an empty block, whose plus button is narrower than the full handle.
    EXPECT_EQ(handle_width(true), 28);
    EXPECT_EQ(handle_width(false), 42);
}

TEST(BlockHandle, RectangleFromTheLaidOutBlock) {
    const fw::Bounds block = fw::bounds(200, 300, 600, 80);
    const HandleFacts para{BlockTag::Paragraph, false, false, false};
    // x comes from the block and y from the first text line: 200 - 48 = 152 and 304 + (30 - 26) /
    // 2 = 306.
    EXPECT_EQ(block_handle_rect(para, block, fw::bounds(200, 304, 0, 30)), fw::bounds(152, 306, 42, 26))
        << "centred on the first laid-out line";
    // Without a text line the block's height takes its place, 10 px here, so the handle rises
    // above the block: 300 + (10 - 26) / 2 = 292.
    EXPECT_EQ(block_handle_rect(para, fw::bounds(200, 300, 600, 10), std::nullopt), fw::bounds(152, 292, 42, 26))
        << "no text: the block's own height up to 26";
    // The text line at y 320 is ignored for code, and the handle stays at 300 + 3 = 303 near the
    // block's top.
    EXPECT_EQ(block_handle_rect({BlockTag::Code, false, false, false}, block, fw::bounds(220, 320, 0, 20)),
              fw::bounds(152, 303, 42, 26))
        << "code: a 26 line 3 below the top";
    // A table uses fixed offsets, 200 - 44.5 and 300 - 29.5, whatever its height.
    EXPECT_EQ(block_handle_rect({BlockTag::Table, false, false, false}, block, std::nullopt),
              fw::bounds(155.5f, 270.5f, 42, 26));
    EXPECT_EQ(block_handle_rect({BlockTag::Paragraph, true, false, false}, block, fw::bounds(200, 300, 0, 26)),
              fw::bounds(166, 300, 28, 26));
}

TEST(BlockHandle, KindIconsResolveToEditorIcons) {
    struct Case {
        BlockTag kind;
        std::uint8_t level;
        std::string_view icon;
    };
    // Level counts for headings alone. Levels 7 and 9 share the plain heading icon, while 1 and 6
    // have numbered ones.
    const Case cases[] = {
        {BlockTag::Paragraph, 0, "type"},        {BlockTag::Heading, 1, "heading-1"},
        {BlockTag::Heading, 6, "heading-6"},     {BlockTag::Heading, 7, "heading"},
        {BlockTag::Heading, 9, "heading"},       {BlockTag::Bulleted, 0, "list"},
        {BlockTag::Numbered, 0, "list-ordered"}, {BlockTag::Todo, 0, "todo"},
        {BlockTag::Code, 0, "braces"},           {BlockTag::Quote, 0, "quote"},
        {BlockTag::Callout, 0, "callout"},       {BlockTag::Divider, 0, "divider"},
        {BlockTag::Image, 0, "image"},           {BlockTag::Table, 0, "table"},
        {BlockTag::Grid, 0, "columns-2"},        {BlockTag::Column, 0, "columns-2"},
        {BlockTag::SubPageList, 0, "list-tree"}, {BlockTag::Countdown, 0, "timer"},
        {BlockTag::File, 0, "paperclip"},        {BlockTag::Raw, 0, "file-text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block_kind_icon(c.kind, c.level), c.icon) << static_cast<int>(c.kind);
        // The name must also load as an asset, since a misspelt or unregistered icon would pass
        // the comparison above if the table had the same mistake.
        EXPECT_TRUE(fw::assets::load("editor-icons/" + std::string(c.icon) + ".svg")) << c.icon;
    }
    // These icons do not come from block_kind_icon, so the loop above would not notice if one were
    // missing.
    for (std::string_view own : {"plus", "bin", "grip-vertical"})
        EXPECT_TRUE(fw::assets::load("editor-icons/" + std::string(own) + ".svg")) << own;
}

// ---- typed list numbers

struct ParseCase {
    std::string_view text;
    std::uint64_t depth;
    std::optional<std::uint32_t> value;
};

// The style repeats every three depths: 0 and 3 are decimal, 1 and 4 letters, 2 and 5 Roman.
// Spaces around the text are dropped, and the rest must fit the style as a whole, so a sign, a
// trailing dot or a mixed "a1" is refused.
TEST(ParseListNumber, EachDepthReadsItsOwnStyle) {
    constexpr std::optional<std::uint32_t> NONE;
    // Letters count like spreadsheet columns, without a zero: "aa" is 26 + 1 = 27 and "AB" is 26 +
    // 2 = 28. Eight z's would pass 200 billion, beyond 32 bits, and give no value, just as
    // 4294967296 does. Roman numbers must be in their regular form: "mcmxc" is 1000 + 900 + 90,
    // while "iiii" and "vx" are refused.
    const ParseCase cases[] = {
        // decimal
        {"12", 0, 12},
        {"  12\u3000", 0, 12},
        {"012", 0, 12},
        {"0", 0, 0},
        {"+3", 0, NONE},
        {"3.", 0, NONE},
        {"4294967295", 0, 4294967295u},
        {"4294967296", 0, NONE},
        {"", 0, NONE},
        {"  ", 3, NONE},
        // letters
        {"a", 1, 1},
        {"z", 1, 26},
        {"aa", 1, 27},
        {"AB", 4, 28},
        {"a1", 1, NONE},
        {"zzzzzzzz", 1, NONE},
        // Roman
        {"iv", 2, 4},
        {"IX", 2, 9},
        {"mcmxc", 5, 1990},
        {"iiii", 2, NONE},
        {"vx", 2, NONE},
        {"iv.", 2, NONE},
        {"5", 2, NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbering::parse_list_number(c.text, c.depth), c.value) << "'" << c.text << "' at " << c.depth;
}

// The values lie on both sides of ROMAN_LIMIT, where marker_text changes from Roman to decimal,
// and end at the largest 32-bit number. The parser must follow the same switch, or a marker shown
// to the user could not be typed back.
TEST(ParseListNumber, RomanDepthTakesBackEveryMarkerItWrites) {
    for (std::uint32_t v : {1u, 3999u, 48888u, model::ROMAN_LIMIT, model::ROMAN_LIMIT + 1, 4294967295u}) {
        const std::string shown = numbering::marker_text(v, 2);
        EXPECT_EQ(numbering::parse_list_number(shown, 2), std::optional<std::uint32_t>(v)) << shown;
    }
    EXPECT_EQ(numbering::marker_text(100000, 2), "100000") << "above the limit the marker is decimal";
    // Decimal text at a Roman depth is stricter than at a decimal depth, where "012" is read as
    // 12.
    EXPECT_EQ(numbering::parse_list_number("0100000", 2), std::nullopt) << "only as the marker writes it";
    EXPECT_EQ(numbering::parse_list_number("99999", 2), std::nullopt) << "below the limit the marker is Roman";
    // One letter more than the longest marker is refused before any sum.
    const std::uint32_t longest_value = model::ROMAN_LIMIT / 1000 * 1000 + 888;
    const std::string longest = numbering::marker_text(longest_value, 2);
    EXPECT_EQ(numbering::parse_list_number(longest, 2), std::optional<std::uint32_t>(longest_value));
    EXPECT_EQ(numbering::parse_list_number(std::string(longest.size() + 1, 'm'), 2), std::nullopt);
    // A very long input must be turned away by its length alone, so the work does not grow with
    // what was typed.
    EXPECT_EQ(numbering::parse_list_number(std::string(100000, 'm'), 2), std::nullopt);
}

// Zero is a proper value at decimal depths and must not be confused with the empty result. Extra
// zeros are accepted, and depth 3 behaves like depth 0.
TEST(ParseListNumber, ZeroParsesAtDecimalDepths) {
    EXPECT_EQ(numbering::parse_list_number("0", 0), std::optional<std::uint32_t>(0));
    EXPECT_EQ(numbering::parse_list_number("000", 3), std::optional<std::uint32_t>(0));
}

// The input is the item's number and, where there is one, the number it would have by continuing
// an earlier list. The first row needs such a number and one that differs from the current: 1
// against 4 enables it, 4 against 4 does not. The second row is off for an item already numbered
// 1. The third is on in all four cases.
TEST(ParseListNumber, RowsThatApplyToAnItem) {
    using Rows = std::array<bool, 3>;
    EXPECT_EQ(numbering::list_number_rows_enabled({1, std::nullopt}), (Rows{false, false, true}))
        << "first item of the only list";
    EXPECT_EQ(numbering::list_number_rows_enabled({4, std::nullopt}), (Rows{false, true, true}));
    EXPECT_EQ(numbering::list_number_rows_enabled({1, 4u}), (Rows{true, false, true}));
    EXPECT_EQ(numbering::list_number_rows_enabled({4, 4u}), (Rows{false, true, true})) << "already continuing";
    EXPECT_EQ(numbering::marker_text(3, 1), "c");
    EXPECT_EQ(numbering::marker_text(3, 2), "iii");
}

}  // namespace
