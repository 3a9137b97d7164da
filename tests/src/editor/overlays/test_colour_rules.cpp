// The block menu's per-kind rules and the colour panels' swatch rules, as
// tables over plain values.

#include <gtest/gtest.h>

#include "src/editor/overlays/swatches.hpp"

namespace {

using namespace velto;
using namespace velto::overlays;
using model::Block;
using model::BlockKind;
using model::BlockTag;
using menus::TurnIntoMode;

// One row of the menu's rules for a block kind. table, mode, label, icon and color_row make up the
// expected BlockMenuVariant; indent_top and add_top are row offsets in px, the same values that
// the drawn menu has from inside its border.
struct VariantCase {
    BlockTag kind;
    bool table;
    TurnIntoMode mode;
    std::string_view label;
    std::string_view icon;
    bool color_row;
    float indent_top;
    float add_top;
};

TEST(BlockMenuVariant, FollowsTheBlockKind) {
    // The offsets follow from the parts shown. A turn-into section moves the indent row from 8 to
    // 85, which is 77 px. From the indent row to the add row is 146 px, as in 154 - 8 and 231 -
    // 85; the colour row adds 32, giving 263 - 85 = 178, and a table's own rows add 105, giving
    // 259 - 8 = 251.
    const VariantCase cases[] = {
        {BlockTag::Paragraph, false, TurnIntoMode::All, "缩进和对齐", "indent-align", true, 85, 263},
        {BlockTag::Heading, false, TurnIntoMode::All, "缩进和对齐", "indent-align", true, 85, 263},
        {BlockTag::Todo, false, TurnIntoMode::All, "缩进和对齐", "indent-align", true, 85, 263},
        {BlockTag::Quote, false, TurnIntoMode::All, "缩进和对齐", "indent-align", true, 85, 263},
        {BlockTag::Code, false, TurnIntoMode::Code, "缩进", "indent-increase", false, 85, 231},
        {BlockTag::Callout, false, TurnIntoMode::Callout, "缩进", "indent-increase", false, 85, 231},
        {BlockTag::Image, false, TurnIntoMode::None, "缩进", "indent-increase", false, 8, 154},
        {BlockTag::Divider, false, TurnIntoMode::None, "缩进", "indent-increase", false, 8, 154},
        {BlockTag::File, false, TurnIntoMode::None, "缩进", "indent-increase", false, 8, 154},
        {BlockTag::Raw, false, TurnIntoMode::None, "缩进", "indent-increase", false, 8, 154},
        {BlockTag::Table, true, TurnIntoMode::None, "缩进", "indent-align", false, 8, 259},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const BlockMenuVariant v = block_menu_variant(c.kind);
        EXPECT_EQ(v, (BlockMenuVariant{c.table, c.mode, c.label, c.icon, c.color_row}));
        EXPECT_FLOAT_EQ(indent_row_top(c.kind), c.indent_top);
        EXPECT_FLOAT_EQ(add_row_top(c.kind), c.add_top);
        // The insert-below submenu measures from the handle, 4 above the menu.
        EXPECT_FLOAT_EQ(menus::insert_below_offset(c.kind), c.add_top + 4);
    }
}

// Takes the children by value and moves them in, replacing whatever of_kind set up.
Block of(BlockKind kind, model::BlockList children = {}) {
    Block b = Block::of_kind(std::move(kind));
    b.children = std::move(children);
    return b;
}

// Which cells of the turn-into section show as current, by row label.
std::vector<std::string_view> current_cells(const Block& b) {
    std::vector<std::string_view> out;
    // The result follows the order of TURN_INTO_ROWS, so an expected list must name its labels in
    // that order, such as 无序列表 before 高亮块.
    for (const menus::TurnIntoRow& row : menus::TURN_INTO_ROWS)
        if (turn_into_current(row, b)) out.push_back(row.label);
    return out;
}

// A callout marks its own cell in each case here. It also marks the cell of its children when they
// agree: two bullets add 无序列表, but a bullet with a paragraph, or a level 3 heading with a level 2
// one, adds nothing. Heading levels count as different kinds, and a kind without a cell gives an
// empty list.
TEST(BlockMenuVariant, TheCurrentCellFollowsTheKindOrTheCalloutsChildren) {
    using L = std::vector<std::string_view>;
    const auto callout = [](model::BlockList children) { return of(BlockKind::Callout{}, std::move(children)); };
    const struct {
        const char* name;
        Block block;
        L expected;
    } cases[] = {
        {"paragraph", of(BlockKind::Paragraph{}), {"正文"}},
        {"heading 2", of(BlockKind::Heading{2}), {"二级标题"}},
        {"heading 6 has no row", of(BlockKind::Heading{6}), {}},
        {"code", of(BlockKind::Code{}), {"代码块"}},
        {"empty callout", callout({}), {"高亮块"}},
        {"callout of bullets", callout({of(BlockKind::Bulleted{}), of(BlockKind::Bulleted{})}), {"无序列表", "高亮块"}},
        {"callout of mixed", callout({of(BlockKind::Bulleted{}), of(BlockKind::Paragraph{})}), {"高亮块"}},
        {"callout of h3 and h2", callout({of(BlockKind::Heading{3}), of(BlockKind::Heading{2})}), {"高亮块"}},
        {"callout of h3", callout({of(BlockKind::Heading{3})}), {"三级标题", "高亮块"}},
        {"image", of(BlockKind::Image{}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(current_cells(c.block), c.expected) << c.name;
}

TEST(ColorPanel, TheCurrentColoursAreTheRunHoldingTheOffset) {
    model::RichText text;
    model::TextStyle red;
    red.color = "red";
    red.background = "medium-blue";
    // The first run covers offsets 0 and 1, the second 2 and 3. A run includes its start but not
    // its end, so offset 2 already reads the plain run.
    text.push_styled("ab", red);
    text.push_styled("cd", {});
    // The text is held by pointer so that a case can pass null, which gives no colours just like
    // an offset past the end.
    const struct {
        const model::RichText* text;
        std::size_t offset;
        CurrentColors expected;
    } cases[] = {
        {&text, 0, {"red", "medium-blue"}},
        {&text, 1, {"red", "medium-blue"}},
        {&text, 2, {}},  // the next run starts here
        {&text, 4, {}},  // a caret after the last character
        {&text, 99, {}},
        {nullptr, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(colors_at(c.text, c.offset), c.expected) << c.offset;
    const model::RichText empty;
    EXPECT_EQ(colors_at(&empty, 0), CurrentColors{});
}

// The first member of a state says whether the swatch is marked, the second what a press would
// set. Pressing red while red is in effect sets no colour, and pressing blue sets blue. With the
// third argument true, as for table cells, a press on the marked swatch sets its colour again.
TEST(ColorPanel, SwatchesMarkTheColourInEffectAndASecondPressClears) {
    using S = SwatchState;
    const std::optional<model::ColorName> none;
    // The background variant treats medium-blue as blue, so the blue swatch is marked. medium-gray
    // is a swatch of its own and is matched as it stands.
    const struct {
        const char* name;
        SwatchState got;
        SwatchState expected;
    } cases[] = {
        {"default A with no colour", swatch_state(std::nullopt, none), S{true, std::nullopt}},
        {"default A with red", swatch_state(std::nullopt, "red"), S{false, std::nullopt}},
        {"red on red clears", swatch_state("red", "red"), S{true, std::nullopt}},
        {"blue on red sets", swatch_state("blue", "red"), S{false, "blue"}},
        {"byte for byte", swatch_state("red", "Red"), S{false, "red"}},
        {"medium-blue folds to blue", background_swatch_state("blue", "medium-blue"), S{true, std::nullopt}},
        {"medium-blue is not medium", background_swatch_state("medium-gray", "medium-blue"), S{false, "medium-gray"}},
        {"medium-gray stays", background_swatch_state("medium-gray", "medium-gray"), S{true, std::nullopt}},
        {"none with no background", background_swatch_state(std::nullopt, none), S{true, std::nullopt}},
        {"cell: pressing the mark sets it again", swatch_state("red", "red", true), S{true, "red"}},
        {"cell: no folding", swatch_state("red", "medium-red", true), S{false, "red"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(ColorPanel, MediumRedMarksFillSwatchTenAndNothingInTheCellGrid) {
    const std::optional<model::ColorName> current = "medium-red";
    // Collects the index of each marked swatch, so the comparison fails both when swatch 10 is
    // missing and when a second one is marked.
    std::vector<std::size_t> fills;
    for (std::size_t i = 0; i < CALLOUT_FILL_COLORS.size(); ++i)
        if (swatch_state(CALLOUT_FILL_COLORS[i], current).selected) fills.push_back(i);
    EXPECT_EQ(fills, std::vector<std::size_t>{10});
    // Called with the cell flag, which turns folding off, so medium-red does not mark the red
    // swatch either.
    for (std::size_t i = 0; i < BACKGROUND_COLORS.size(); ++i)
        EXPECT_FALSE(swatch_state(BACKGROUND_COLORS[i], current, true).selected) << i;
    // A name outside the fill table marks nothing there.
    for (auto name : CALLOUT_FILL_COLORS) EXPECT_FALSE(swatch_state(name, "red").selected);
}

// The tables also hold an entry without a name for no colour, which has nothing to look up and is
// skipped. A background name must be known to two lookups, highlight and accent, while fill and
// border names need one each.
TEST(ColorPanel, EveryNamedSwatchHasAModelColour) {
    for (auto name : BACKGROUND_COLORS)
        if (name) {
            EXPECT_TRUE(model::highlight_colour(*name)) << *name;
            EXPECT_TRUE(model::accent_colour(*name)) << *name;
        }
    for (auto name : CALLOUT_FILL_COLORS) {
        if (!name) continue;
        EXPECT_TRUE(model::fill_colour(*name)) << *name;
    }
    for (auto name : CALLOUT_BORDER_COLORS) {
        if (!name) continue;
        EXPECT_TRUE(model::swatch_colour(*name)) << *name;
    }
}

TEST(CalloutPanel, RandomReadsSixteenBytesBigEndianModuloSeven) {
    // The bytes form one 128-bit number with the last byte as its lowest. Zero leaves remainder 0,
    // which picks gray.
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(random_callout_color(bytes), "gray");
    // 9 = 7 + 2, so the remainder 2 picks orange.
    bytes[15] = 9;  // 9 mod 7
    EXPECT_EQ(random_callout_color(bytes), "orange");
    bytes = {};
    // The last byte but one counts 256s, and 256 = 36 * 7 + 4. Reading the bytes from the other
    // end would give a different number.
    bytes[14] = 1;  // 256 mod 7 = 4
    EXPECT_EQ(random_callout_color(bytes), "green");
    // 2^3 leaves 1 modulo 7 and 128 = 3 * 42 + 2, so 2^128 leaves 4 and one less leaves 3. The
    // value needs all 128 bits, so a sum cut to 64 bits would give 1 instead.
    bytes.fill(0xFF);  // 2^128 - 1 mod 7 = 3
    EXPECT_EQ(random_callout_color(bytes), "yellow");
}

}  // namespace
