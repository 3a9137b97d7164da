// The language search, the placements of the code-language menu, the
// formula editor and the mention list, and the mention rows' title match.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codelang/codelang.hpp"
#include "src/editor/overlays/popover_rules.hpp"

namespace {

using namespace velto;
using Names = std::vector<std::string_view>;

// The expected lists are compared as whole vectors, so the order counts as well as the names. For
// "c", the seven names that begin with it come first, from C# to CoffeeScript, then those that
// merely contain it, from Apache on. Case is ignored and surrounding blanks are trimmed, among
// them the ideographic space U+3000.
TEST(CodeLanguageSearch, StartsWithFirstThenContainsInTableOrderOverDisplayNamesOnly) {
    struct Case {
        std::string_view query;
        Names want;
    };
    const Case cases[] = {
        {"c",
         {"C#", "C++", "C", "CMake", "COBOL", "CSS", "CoffeeScript", "Apache", "Dockerfile", "JavaScript",
          "Objective-C", "SCSS", "Scala", "Scheme", "TypeScript", "VBScript", "Visual Basic"}},
        {" PY ", {"Python"}},
        {"\u3000Py\t", {"Python"}},
        // Aliases and ids are not searched: "js" is not JavaScript's.
        {"js", {"JSON"}},
        {"yml", {}},
        {"shading", {"OpenGL Shading Language"}},
        {"plain text", {"Plain Text"}},
        {"++", {"C++"}},
    };
    for (const Case& c : cases) EXPECT_EQ(menus::filter_code_languages(c.query), c.want) << "query " << c.query;

    // A query of blanks trims down to nothing and yields the entire table in its own order. The
    // count of 71 is pinned here, so adding or removing a language means changing it; the
    // assertion also stops the test before the loop indexes the table with a wrong size.
    const Names all = menus::filter_code_languages("  ");
    ASSERT_EQ(all.size(), 71u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], model::CODE_LANGUAGES[i].display);
}

TEST(CodeLanguageMenuPlacement, HeightCapsAtTheListAndTheMenuFlipsUpOnlyWithRoomAbove) {
    // Heights follow 36 px per row plus 54: two rows give 126 and eight give 342, where the cap
    // sets in, so 10 and 71 rows give 342 too. No rows measure the same as one, 90.
    struct Height {
        std::size_t rows;
        float want;
    };
    for (const Height& h :
         {Height{0, 90}, Height{1, 90}, Height{2, 126}, Height{8, 342}, Height{10, 342}, Height{71, 342}})
        EXPECT_FLOAT_EQ(overlays::code_language_menu_height(h.rows), h.want) << h.rows << " rows";

    struct Case {
        const char* name;
        fw::Bounds block;
        std::size_t rows;
        float window_height;
        fw::Point origin;
        overlays::Placement want;
    };
    // The menu's left edge is 267 px in from the block's right edge (700 - 267 = 433) and its top
    // 34 px under the block's top. The lower limit is the window height less 8: for the block at
    // 416, 450 + 342 = 792 is just within 800 - 8. With two rows the height is 126, so 634 + 126 =
    // 760 needs no flip.
    const Case cases[] = {
        {"room below", fw::bounds(100, 100, 600, 200), 71, 800, {0, 0}, {{433, 134}, fw::Corner::TopLeft}},
        {"layer origin subtracted",
         fw::bounds(100, 100, 600, 200),
         71,
         800,
         {10, 20},
         {{423, 114}, fw::Corner::TopLeft}},
        // 634 + 342 passes 792: the bottom goes 4 px under the block's top.
        {"near the bottom", fw::bounds(100, 600, 600, 100), 71, 800, {0, 0}, {{433, 604}, fw::Corner::BottomLeft}},
        // Exactly at the bottom margin still fits below.
        {"just fits", fw::bounds(100, 416, 600, 100), 71, 800, {0, 0}, {{433, 450}, fw::Corner::TopLeft}},
        // Upwards its top would come within 8 px of the window's top.
        {"no room above", fw::bounds(100, 200, 600, 100), 71, 400, {0, 0}, {{433, 234}, fw::Corner::TopLeft}},
        {"two rows fit", fw::bounds(100, 600, 600, 100), 2, 800, {0, 0}, {{433, 634}, fw::Corner::TopLeft}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlays::code_language_menu(c.block, c.rows, c.window_height, c.origin), c.want) << c.name;
}

TEST(MentionAndFormulaPlacement, TheListOpensUpwardsWithLessThan380PxBelowTheTrigger) {
    struct Case {
        const char* name;
        fw::Bounds trigger;
        float content_bottom;
        overlays::Placement want;
    };
    // The room is measured from the trigger's bottom to the content's bottom. A trigger at 396
    // ends at 420 and leaves exactly 380, so the list stays below; one at 397 leaves 379, and the
    // list's bottom left corner goes to the trigger's top instead.
    const Case cases[] = {
        {"room below", fw::bounds(50, 100, 0, 24), 800, {{50, 124}, fw::Corner::TopLeft}},
        {"exactly 380 below", fw::bounds(50, 396, 0, 24), 800, {{50, 420}, fw::Corner::TopLeft}},
        {"379 below", fw::bounds(50, 397, 0, 24), 800, {{50, 397}, fw::Corner::BottomLeft}},
        {"near the bottom", fw::bounds(50, 700, 0, 24), 800, {{50, 700}, fw::Corner::BottomLeft}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlays::mention_list(c.trigger, c.content_bottom, {0, 0}), c.want) << c.name;
    // The layer's origin is subtracted from the window position: 50 - 10 = 40 and 124 - 4 = 120.
    EXPECT_EQ(overlays::mention_list(fw::bounds(50, 100, 0, 24), 800, {10, 4}),
              (overlays::Placement{{40, 120}, fw::Corner::TopLeft}));

    const struct {
        const char* name;
        fw::Bounds chip;
        float height;
        overlays::Placement want;
    } formulas[] = {
        {"room below", fw::bounds(200, 300, 40, 26), 112, {{180, 320}, fw::Corner::TopLeft}},
        {"exactly fits below", fw::bounds(200, 550, 40, 26), 112, {{180, 570}, fw::Corner::TopLeft}},
        {"passes the bottom", fw::bounds(200, 551, 40, 26), 112, {{180, 537}, fw::Corner::BottomLeft}},
        {"a taller source", fw::bounds(200, 450, 40, 26), 300, {{180, 436}, fw::Corner::BottomLeft}},
        {"no room either way", fw::bounds(200, 60, 40, 26), 600, {{180, 80}, fw::Corner::TopLeft}},
    };
    for (const auto& c : formulas)
        EXPECT_EQ(overlays::formula_editor(c.chip, c.height, 700, {20, 10}), c.want) << c.name;
}

TEST(MentionTitleHighlight, FoldedPositionsApplyOnlyOnCharacterBoundariesOfTheShownTitle) {
    using Range = std::optional<std::pair<std::size_t, std::size_t>>;
    // The range holds byte offsets, start included and end excluded. Each of the Chinese
    // characters takes three bytes in UTF-8, so "记录" after two of them is 6 to 12.
    struct Case {
        std::string_view title;
        std::string_view query;
        Range want;
    };
    const Case cases[] = {
        {"Project Plan", "plan", std::pair<std::size_t, std::size_t>{8, 12}},
        {"PLAN b plan", "plan", std::pair<std::size_t, std::size_t>{0, 4}},
        {"会议记录 Notes", "记录", std::pair<std::size_t, std::size_t>{6, 12}},
        // Ä and ä are both two bytes: positions carry over.
        {"ÄBC", "bc", std::pair<std::size_t, std::size_t>{2, 4}},
        {"Project Plan", "", std::nullopt},
        {"Project Plan", "xyz", std::nullopt},
        // İ folds to three bytes: the match lands inside 中 in the title.
        {"İ中", "中", std::nullopt},
        // ...or runs past the end of the title.
        {"İstanbul ab", "ab", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(overlays::title_highlight(c.title, c.query), c.want) << c.title;
}

}  // namespace
