/*
 * Holds the colour tables and works out, without keeping state, how swatches and block-menu rows
 * should look and act. A panel reads the colours under an offset with one function, then passes
 * each swatch's name and the colour in effect to another, which says whether to mark it and what a
 * press applies. For the block menu, the block's tag picks a variant, and the row tops are summed
 * from that same variant, so a change to a variant moves the rows below it.
 */
#include "src/editor/overlays/swatches.hpp"

#include <algorithm>

namespace velto::overlays {

using model::BlockTag;

const std::array<NamedColor, 8> TEXT_COLORS = {{
    {std::nullopt, 0x1F2329},
    {"gray", 0x8F959E},
    {"red", 0xD83931},
    {"orange", 0xDE7802},
    {"yellow", 0xDC9B04},
    {"green", 0x2EA121},
    {"blue", 0x245BDB},
    {"purple", 0x6425D0},
}};

const std::array<std::optional<std::string_view>, 16> BACKGROUND_COLORS = {
    std::nullopt, "light-gray",   "light-red",   "light-orange", "light-yellow", "light-green",
    "light-blue", "light-purple", "medium-gray", "gray",         "red",          "orange",
    "yellow",     "green",        "blue",        "purple",
};

const std::array<std::optional<std::string_view>, 8> CALLOUT_BORDER_COLORS = {
    std::nullopt, "gray", "red", "orange", "yellow", "green", "blue", "purple",
};

const std::array<std::optional<std::string_view>, 16> CALLOUT_FILL_COLORS = {
    std::nullopt,    "light-gray",   "light-red",   "light-orange",  "light-yellow", "light-green",
    "light-blue",    "light-purple", "medium-gray", "gray",          "medium-red",   "medium-orange",
    "medium-yellow", "medium-green", "medium-blue", "medium-purple",
};

const std::array<std::string_view, 7> RANDOM_CALLOUT_COLORS = {"gray",  "red",  "orange", "yellow",
                                                               "green", "blue", "purple"};

// Adds up run lengths to turn the offset into a run. With runs of length 3 and 2, offset 3 belongs
// to the second run and offset 5 to none. An empty run can never match, since its start equals its
// end.
CurrentColors colors_at(const model::RichText* text, std::size_t offset) {
    if (!text) return {};
    std::size_t start = 0;
    for (const model::StyleRun& run : text->runs) {
        const std::size_t end = start + run.len;
        if (start <= offset && offset < end) return {run.style.color, run.style.background};
        start = end;
    }
    return {};
}

SwatchState swatch_state(std::optional<std::string_view> row, const std::optional<model::ColorName>& current,
                         bool press_sets_again) {
    SwatchState s;
    s.selected = row ? (current && *current == *row) : !current;
    // With "red" in effect, pressing "red" leaves `applies` empty and so clears it, unless
    // `press_sets_again` keeps it as "red". The no-colour swatch leaves it empty either way.
    if (row && !(s.selected && !press_sets_again)) s.applies = row;
    return s;
}

SwatchState background_swatch_state(std::optional<std::string_view> row,
                                    const std::optional<model::ColorName>& current) {
    std::optional<model::ColorName> folded;
    // Only the current name is folded; `row` is compared as given.
    if (current) folded = model::ColorName(model::base_colour_name(*current));
    return swatch_state(row, folded);
}

std::string_view random_callout_color(const std::array<std::uint8_t, 16>& random) {
    return RANDOM_CALLOUT_COLORS[menus::random_index(random, RANDOM_CALLOUT_COLORS.size())];
}

// ---- the block menu

BlockMenuVariant block_menu_variant(BlockTag kind) {
    if (kind == BlockTag::Table) return {true, menus::TurnIntoMode::None, "缩进", "indent-align", false};
    const menus::TurnIntoMode mode = menus::turn_into_mode(kind);
    if (mode == menus::TurnIntoMode::All) return {false, mode, "缩进和对齐", "indent-align", true};
    return {false, mode, "缩进", "indent-increase", false};
}

namespace {

bool same_kind(const model::BlockKind& a, const model::BlockKind& b) {
    if (a.tag() != b.tag()) return false;
    const auto* ha = std::get_if<model::BlockKind::Heading>(&a);
    const auto* hb = std::get_if<model::BlockKind::Heading>(&b);
    // The tags are equal here, so when `ha` is set `hb` is too and can be read without its own
    // check.
    return !ha || ha->level == hb->level;
}

}  // namespace

bool turn_into_current(const menus::TurnIntoRow& row, const model::Block& block) {
    const model::BlockKind kind = row.build();
    if (block.tag() == BlockTag::Callout && kind.tag() != BlockTag::Callout)
        return !block.children.empty() && std::ranges::all_of(block.children, [&](const model::Block& child) {
            return same_kind(child.kind, kind);
        });
    return same_kind(block.kind, kind);
}

float indent_row_top(BlockTag kind) {
    const BlockMenuVariant v = block_menu_variant(kind);
    const bool section = !v.table && v.mode != menus::TurnIntoMode::None;
    // With a turn-into section the row starts at 8 + 68 + 9 = 85, otherwise at 8.
    return BLOCK_MENU_PADDING + (section ? TURN_SECTION_HEIGHT + MENU_SEPARATOR_HEIGHT : 0);
}

float color_row_top(BlockTag kind) { return indent_row_top(kind) + MENU_ROW_HEIGHT; }

// For a kind whose mode is All the sum is 85 + 64 + 9 + 96 + 9 = 263. For a table it is 8 + 32 + 9
// + 96 + 9 = 154, plus 105 for its own rows and separator, 259.
float add_row_top(BlockTag kind) {
    const BlockMenuVariant v = block_menu_variant(kind);
    // Indent (and colour), separator, cut, copy, delete, (table rows,) separator.
    float top = indent_row_top(kind) + MENU_ROW_HEIGHT * (v.color_row ? 2 : 1) + MENU_SEPARATOR_HEIGHT +
                3 * MENU_ROW_HEIGHT + MENU_SEPARATOR_HEIGHT;
    if (v.table) top += 3 * MENU_ROW_HEIGHT + MENU_SEPARATOR_HEIGHT;
    return top;
}

}  // namespace velto::overlays
