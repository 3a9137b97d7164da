/*
 * Builds small layout trees, computes them and compares the resulting rectangles with values
 * worked out by hand. Most of the ground is covered by a table: cases() supplies builders that
 * fill a tree and a name-to-node map, and CaseTable lays each one out and looks the expected names
 * up. The remaining tests cover reuse of a cleared tree, scroll extents, extreme input and the
 * number of measure calls. Text is simulated by words(), whose fixed character size lets wrapping
 * be calculated without fonts.
 */
#include "framework/layout/layout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <sstream>

using namespace fw::layout;
using fw::Bounds;
using fw::Size;

namespace {

// Text stand-in: 10 px per character, 20 px lines, wraps at spaces.
MeasureFn words(std::string text) {
    // The text is captured by value because the tree keeps the function after words() has
    // returned. The available height is ignored: height follows from the line count alone.
    return [text](KnownSize known, AvailableSpace w, AvailableSpace) -> Size {
        std::vector<float> word_widths;
        std::istringstream in(text);
        std::string word;
        while (in >> word) word_widths.push_back(10.f * float(word.size()));
        float space = 10;
        float full = 0, longest = 0;
        for (std::size_t i = 0; i < word_widths.size(); ++i) {
            // A space is counted before each word but the first, so "aaa bbb" is 30 + 10 + 30 = 70
            // px on one line.
            full += word_widths[i] + (i ? space : 0);
            longest = std::max(longest, word_widths[i]);
        }
        // A known width wins over the available space. Otherwise min-content wraps at the longest
        // word, max-content leaves the text on one line, and a definite space is the limit itself.
        float limit = known.width                                  ? *known.width
                      : w.kind == AvailableSpace::Kind::MinContent ? longest
                      : w.kind == AvailableSpace::Kind::MaxContent ? full
                                                                   : w.value;
        int lines = word_widths.empty() ? 0 : 1;
        float line = 0, widest = 0;
        for (float ww : word_widths) {
            float add = line > 0 ? space + ww : ww;
            // A word wraps only when something already stands on the line, so one wider than the
            // limit still gets a line of its own. The 0.01 keeps float rounding from breaking a
            // line that fits exactly.
            if (line > 0 && line + add > limit + 0.01f) {
                ++lines;
                widest = std::max(widest, line);
                line = ww;
            } else {
                line += add;
            }
        }
        // The last line never passes through the wrap branch, so its width is taken into account
        // here.
        widest = std::max(widest, line);
        // Without a known width the result is the widest line, which can be narrower than the
        // limit: "aaa bbb ccc ddd" in 75 px gives two lines of 70.
        return {known.width.value_or(widest), 20.f * float(lines)};
    };
}

// Relies on the default flex direction being a row; col() has to set its own.
Style row() {
    Style s;
    s.display = Display::Flex;
    return s;
}
Style col() {
    Style s;
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    return s;
}
// Takes the style by value and returns the changed copy, so a style passed in can be used again
// unchanged.
Style sized(Style s, float w, float h) {
    s.width = px(w);
    s.height = px(h);
    return s;
}
Style box(float w, float h) { return sized(Style{}, w, h); }

struct Case {
    const char* name;
    // Runs once against an empty tree. Names entered in the map are how the expected rectangles
    // find their nodes, and a missing one makes the lookup throw.
    std::function<void(LayoutTree&, std::map<std::string, NodeId>&)> build;  // must name "root"
    Size viewport;
    // A case lists just the nodes it cares about; the others are laid out but not compared.
    std::map<std::string, Bounds> expected;  // absolute rectangles
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // The fixed item leaves 350 - 50 = 300 px. Factors 1 and 2 split that into 100 and 200, so b
    // starts at 50 and c at 150.
    out.push_back(
        {"grow shares free space by factor",
         [](LayoutTree& t, auto& n) {
             Style a = box(50, 20);
             Style b;
             b.flex_grow = 1;
             b.height = px(20);
             Style c = b;
             c.flex_grow = 2;
             n["a"] = t.add_leaf(a);
             n["b"] = t.add_leaf(b);
             n["c"] = t.add_leaf(c);
             n["root"] = t.add_node(sized(row(), 350, 100), {n["a"], n["b"], n["c"]});
         },
         {800, 600},
         {{"a", fw::bounds(0, 0, 50, 20)}, {"b", fw::bounds(50, 0, 100, 20)}, {"c", fw::bounds(150, 0, 200, 20)}}});
    // Padding leaves 100 - 20 = 80 px of height, which a takes because it sets none, while b keeps
    // its own 30. b starts at 10 + 40 + 20 = 70, behind the padding, a and the gap.
    out.push_back({"stretch fills the cross axis; padding and gap",
                   [](LayoutTree& t, auto& n) {
                       Style r = sized(row(), 300, 100);
                       r.padding = fw::Edges<Length>::all(px(10));
                       r.gap_x = px(20);
                       n["a"] = t.add_leaf(sized(Style{}, 40, 0));
                       n["a"] = t.add_leaf([] {
                           Style s;
                           s.width = px(40);
                           return s;
                       }());
                       n["b"] = t.add_leaf(box(40, 30));
                       n["root"] = t.add_node(r, {n["a"], n["b"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(10, 10, 40, 80)}, {"b", fw::bounds(70, 10, 40, 30)}}});
    // The items fill 100 of 200 px, so 50 px go in front. Across, a sits at (100 - 20) / 2 = 40
    // and b at (100 - 40) / 2 = 30.
    out.push_back({"justify and align centre",
                   [](LayoutTree& t, auto& n) {
                       Style r = sized(row(), 200, 100);
                       r.justify_content = Justify::Center;
                       r.align_items = Align::Center;
                       n["a"] = t.add_leaf(box(40, 20));
                       n["b"] = t.add_leaf(box(60, 40));
                       n["root"] = t.add_node(r, {n["a"], n["b"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(50, 40, 40, 20)}, {"b", fw::bounds(90, 30, 60, 40)}}});
    // The free 200 - 60 = 140 px become two gaps of 70, giving x positions 0, 90 and 180. End
    // alignment puts each top at 50 minus the item's height.
    out.push_back(
        {"space between and end alignment",
         [](LayoutTree& t, auto& n) {
             Style r = sized(row(), 200, 50);
             r.justify_content = Justify::SpaceBetween;
             r.align_items = Align::End;
             n["a"] = t.add_leaf(box(20, 10));
             n["b"] = t.add_leaf(box(20, 20));
             n["c"] = t.add_leaf(box(20, 30));
             n["root"] = t.add_node(r, {n["a"], n["b"], n["c"]});
         },
         {800, 600},
         {{"a", fw::bounds(0, 40, 20, 10)}, {"b", fw::bounds(90, 30, 20, 20)}, {"c", fw::bounds(180, 20, 20, 30)}}});
    // Two boxes and a gap take 210 of 250 px and a third would need 320, so lines hold two each.
    // The second line starts at 20 + 5 = 25, and the root, which sets no height, ends at 45.
    out.push_back({"wrap with gaps in both axes",
                   [](LayoutTree& t, auto& n) {
                       Style r = row();
                       r.flex_wrap = FlexWrap::Wrap;
                       r.width = px(250);
                       r.gap_x = px(10);
                       r.gap_y = px(5);
                       r.align_items = Align::Start;
                       r.align_content = Justify::Start;
                       std::vector<NodeId> kids;
                       for (int i = 0; i < 4; ++i)
                           kids.push_back(n["i" + std::to_string(i)] = t.add_leaf(box(100, 20)));
                       n["root"] = t.add_node(r, kids);
                   },
                   {800, 600},
                   {{"i0", fw::bounds(0, 0, 100, 20)},
                    {"i1", fw::bounds(110, 0, 100, 20)},
                    {"i2", fw::bounds(0, 25, 100, 20)},
                    {"i3", fw::bounds(110, 25, 100, 20)},
                    {"root", fw::bounds(0, 0, 250, 45)}}});
    // At 80 px even "aaa bbbbbbbb" is too wide with its 120, so the three words take a line each
    // and the height is 60.
    out.push_back({"text shrinks to the row but not below its longest word",
                   [](LayoutTree& t, auto& n) {
                       n["fixed"] = t.add_leaf([] {
                           Style s = box(100, 20);
                           // Boxes shrink by default, as a later case shows. Without this the
                           // fixed box would give up width and the text's own limit would not be
                           // what is tested.
                           s.flex_shrink = 0;
                           return s;
                       }());
                       n["text"] = t.add_measured(Style{}, words("aaa bbbbbbbb cc"));
                       Style r = sized(row(), 150, 100);
                       r.align_items = Align::Start;
                       n["root"] = t.add_node(r, {n["fixed"], n["text"]});
                   },
                   {800, 600},
                   // 50 px left but "bbbbbbbb" needs 80: the text overflows at its min-content width.
                   {{"fixed", fw::bounds(0, 0, 100, 20)}, {"text", fw::bounds(100, 0, 80, 60)}}});
    // "aaa bbb" takes 70 px and another word would make 110, so there are two lines. The box is
    // still 75 wide because the column stretches it.
    out.push_back({"text wraps to the width a column gives it",
                   [](LayoutTree& t, auto& n) {
                       n["text"] = t.add_measured(Style{}, words("aaa bbb ccc ddd"));
                       n["root"] = t.add_node(sized(col(), 75, 200), {n["text"]});
                   },
                   {800, 600},
                   {{"text", fw::bounds(0, 0, 75, 40)}}});
    // The 20 px outer row cannot squeeze the inner one below its longest word, "aaaa" at 40 px. At
    // that width "bb" wraps, which gives the height of 40.
    out.push_back({"min-content width of a wrapping row container",
                   [](LayoutTree& t, auto& n) {
                       n["text"] = t.add_measured(Style{}, words("aaaa bb"));
                       Style inner = row();
                       n["inner"] = t.add_node(inner, {n["text"]});
                       Style outer = sized(row(), 20, 100);
                       outer.align_items = Align::Start;
                       n["root"] = t.add_node(outer, {n["inner"]});
                   },
                   {800, 600},
                   {{"inner", fw::bounds(0, 0, 40, 40)}}});
    // Padding leaves an inner size of 400 by 200. That makes the width 200, the height 50 and the
    // left margin 40, and the margin is added to the padding for x = 50. Using the outer 420 by
    // 220 would give different numbers.
    out.push_back({"percentages of the parent's inner size",
                   [](LayoutTree& t, auto& n) {
                       Style c;
                       c.width = percent(50);
                       c.height = percent(25);
                       c.margin.left = percent(10);
                       n["c"] = t.add_leaf(c);
                       Style r = sized(row(), 420, 220);
                       r.padding = fw::Edges<Length>::all(px(10));
                       r.align_items = Align::Start;
                       n["root"] = t.add_node(r, {n["c"]});
                   },
                   {800, 600},
                   {{"c", fw::bounds(50, 10, 200, 50)}}});
    // Insets count from inside the 2 px border, where 296 by 196 remain.
    out.push_back({"absolute insets in px and percent",
                   [](LayoutTree& t, auto& n) {
                       Style a = box(50, 20);
                       a.position = Position::Absolute;
                       // Right and bottom place the box from the far edges: x is 2 + 296 - 10 - 50
                       // = 238, and the bottom inset is 10% of 196, or 19.6.
                       a.inset.right = px(10);
                       a.inset.bottom = percent(10);
                       Style b;
                       b.position = Position::Absolute;
                       // With opposite insets and no size the box is stretched between them: 296 -
                       // 10 = 286 wide and 196 - 10 = 186 high.
                       b.inset = fw::Edges<Length>::all(px(5));
                       Style c = box(10, 10);
                       c.position = Position::Absolute;
                       // A negative inset moves the box past the edge, to 2 - 4 = -2. The top is
                       // half of 196 plus the border, which is 100.
                       c.inset.left = px(-4);
                       c.inset.top = percent(50);
                       n["a"] = t.add_leaf(a);
                       n["b"] = t.add_leaf(b);
                       n["c"] = t.add_leaf(c);
                       Style r = sized(Style{}, 300, 200);
                       r.border = fw::Edges<float>::all(2);
                       n["root"] = t.add_node(r, {n["a"], n["b"], n["c"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(2 + 296 - 10 - 50, 2 + 196 - 19.6f - 20, 50, 20)},
                    {"b", fw::bounds(7, 7, 286, 186)},
                    {"c", fw::bounds(-2, 100, 10, 10)}}});
    // b would start at 50, behind a, but its margin pulls it back to 40 so that the two overlap by
    // 10 px. The top margin likewise lifts it above the root.
    out.push_back({"negative margins pull siblings over",
                   [](LayoutTree& t, auto& n) {
                       n["a"] = t.add_leaf(box(50, 20));
                       Style b = box(50, 20);
                       b.margin.left = px(-10);
                       b.margin.top = px(-5);
                       n["b"] = t.add_leaf(b);
                       Style r = sized(row(), 300, 100);
                       r.align_items = Align::Start;
                       n["root"] = t.add_node(r, {n["a"], n["b"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(0, 0, 50, 20)}, {"b", fw::bounds(40, -5, 50, 20)}}});
    out.push_back(
        {"auto margins push and centre",
         [](LayoutTree& t, auto& n) {
             n["a"] = t.add_leaf(box(20, 20));
             Style b = box(20, 20);
             // A single auto margin takes all of the row's free space: 200 - 40 = 160 px in front
             // of b put it at 180.
             b.margin.left = Length::auto_();
             n["b"] = t.add_leaf(b);
             Style r = sized(row(), 200, 50);
             n["r"] = t.add_node(r, {n["a"], n["b"]});
             Style c = box(40, 10);
             // Auto margins on both sides share the free space, so the box is centred at (200 -
             // 40) / 2 = 80. Its parent is a block, so this covers centring outside flex rows.
             c.margin.left = Length::auto_();
             c.margin.right = Length::auto_();
             n["c"] = t.add_leaf(c);
             n["root"] = t.add_node(sized(Style{}, 200, 100), {n["r"], n["c"]});
         },
         {800, 600},
         {{"a", fw::bounds(0, 0, 20, 20)}, {"b", fw::bounds(180, 0, 20, 20)}, {"c", fw::bounds(80, 50, 40, 10)}}});
    // Clamped items hand the difference to their siblings. In r1 equal growth would give 100 each,
    // but a stops at 60 and b takes 140. In r2 equal shrinking would give 200 each, but c stops at
    // 250 and d goes down to 150.
    out.push_back({"min and max clamp grown and shrunk items",
                   [](LayoutTree& t, auto& n) {
                       Style a;
                       a.flex_grow = 1;
                       a.max_width = px(60);
                       Style b;
                       b.flex_grow = 1;
                       Style c = box(300, 10);
                       c.min_width = px(250);
                       n["a"] = t.add_leaf(a);
                       n["b"] = t.add_leaf(b);
                       n["r1"] = t.add_node(sized(row(), 200, 10), {n["a"], n["b"]});
                       n["c"] = t.add_leaf(c);
                       n["d"] = t.add_leaf(box(300, 10));
                       n["r2"] = t.add_node(sized(row(), 400, 10), {n["c"], n["d"]});
                       n["root"] = t.add_node(Style{}, {n["r1"], n["r2"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(0, 0, 60, 10)},
                    {"b", fw::bounds(60, 0, 140, 10)},
                    {"c", fw::bounds(0, 10, 250, 10)},
                    {"d", fw::bounds(250, 10, 150, 10)}}});
    // The items are 150 px too wide. Shrinking is weighted by size, 200 to 100, so a loses 100 and
    // b loses 50. In the reversed row a comes first from the right edge, so it sits at 50 and b at
    // 0.
    out.push_back({"shrink by basis and reverse direction",
                   [](LayoutTree& t, auto& n) {
                       n["a"] = t.add_leaf(box(200, 10));
                       n["b"] = t.add_leaf(box(100, 10));
                       Style r = sized(row(), 150, 10);
                       r.flex_direction = FlexDirection::RowReverse;
                       n["root"] = t.add_node(r, {n["a"], n["b"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(50, 0, 100, 10)}, {"b", fw::bounds(0, 0, 50, 10)}}});
    // The height follows from the width: 160 / (16 / 9) = 90.
    out.push_back({"aspect ratio fills the missing axis",
                   [](LayoutTree& t, auto& n) {
                       Style a;
                       a.width = px(160);
                       a.aspect_ratio = 16.f / 9.f;
                       n["a"] = t.add_leaf(a);
                       Style r = sized(col(), 400, 400);
                       r.align_items = Align::Start;
                       n["root"] = t.add_node(r, {n["a"]});
                   },
                   {800, 600},
                   {{"a", fw::bounds(0, 0, 160, 90)}}});
    // The left padding leaves 300 - 8 = 292 px for the children. The hidden box would have been
    // 100 high, yet b follows a directly at 30 and the hidden node itself reports an empty
    // rectangle.
    out.push_back(
        {"block children stack at full width; hidden ones take no room",
         [](LayoutTree& t, auto& n) {
             Style a;
             a.height = px(30);
             n["a"] = t.add_leaf(a);
             Style hidden = box(10, 100);
             hidden.display = Display::None;
             n["h"] = t.add_leaf(hidden);
             n["b"] = t.add_measured(Style{}, words("hello"));
             Style root;
             root.padding.left = px(8);
             n["root"] = t.add_node(root, {n["a"], n["h"], n["b"]});
         },
         {300, 200},
         {{"a", fw::bounds(8, 0, 292, 30)}, {"b", fw::bounds(8, 30, 292, 20)}, {"h", fw::bounds(0, 0, 0, 0)}}});
    // Two gaps and the fixed track leave 420 - 20 - 100 = 300 px, so the fractions become 100 and
    // 200 and the columns start at 0, 110 and 220. A span includes the gap it crosses: wide is 100
    // + 10 + 100 = 210.
    out.push_back({"grid tracks: fixed, fractions, spans and line placement",
                   [](LayoutTree& t, auto& n) {
                       Style g;
                       g.display = Display::Grid;
                       g.width = px(420);
                       g.gap_x = px(10);
                       g.gap_y = px(5);
                       g.grid_columns = {TrackSize::px(100), TrackSize::fr(1), TrackSize::fr(2)};
                       g.grid_rows = {TrackSize::px(30)};
                       // Rows behind the first have no track of their own and take this size. tall
                       // covers two of them and their gap, 20 + 5 + 20 = 45, and the grid ends at
                       // 80.
                       g.grid_auto_rows = TrackSize::px(20);
                       Style wide;
                       wide.grid_column.span = 2;
                       Style last;
                       // The first two numbers are the start and end lines, and negative ones
                       // count from the end. Three columns have four lines, so -2 to -1 is the
                       // last column.
                       last.grid_column = {-2, -1, 1};
                       // An end of 0 names no line, so the span decides. Row 3 starts at 30 + 5 +
                       // 20 + 5 = 60.
                       last.grid_row = {3, 0, 1};
                       Style tall;
                       tall.grid_row.span = 2;
                       n["wide"] = t.add_leaf(wide);
                       n["one"] = t.add_leaf(Style{});
                       n["tall"] = t.add_leaf(tall);
                       n["last"] = t.add_leaf(last);
                       n["root"] = t.add_node(g, {n["wide"], n["one"], n["tall"], n["last"]});
                   },
                   {800, 600},
                   {{"wide", fw::bounds(0, 0, 210, 30)},
                    {"one", fw::bounds(220, 0, 200, 30)},
                    {"tall", fw::bounds(0, 35, 100, 45)},
                    {"last", fw::bounds(220, 60, 200, 20)},
                    {"root", fw::bounds(0, 0, 420, 80)}}});
    // over lands on top of across instead of being moved to a free cell. Row 2 holds nothing but
    // still takes its 20 px, so third starts at 40. The grid sets no width and fills the 800 px of
    // its block parent.
    out.push_back({"grid items that all name their lines keep them, overlaps and implicit rows included",
                   [](LayoutTree& t, auto& n) {
                       Style g;
                       g.display = Display::Grid;
                       g.grid_columns = {TrackSize::px(50), TrackSize::px(60), TrackSize::px(70)};
                       g.grid_auto_rows = TrackSize::px(20);
                       Style across;
                       across.grid_row = {1, 0, 1};
                       across.grid_column = {1, -1, 1};
                       Style over;
                       over.grid_row = {1, 0, 1};
                       over.grid_column = {2, 0, 1};
                       Style third;
                       third.grid_row = {3, 0, 1};
                       third.grid_column = {3, 0, 1};
                       n["across"] = t.add_leaf(across);
                       n["over"] = t.add_leaf(over);
                       n["third"] = t.add_leaf(third);
                       n["root"] = t.add_node(g, {n["across"], n["over"], n["third"]});
                   },
                   {800, 600},
                   {{"across", fw::bounds(0, 0, 180, 20)},
                    {"over", fw::bounds(50, 0, 60, 20)},
                    {"third", fw::bounds(110, 40, 70, 20)},
                    {"root", fw::bounds(0, 0, 800, 60)}}});
    // The auto column takes the 40 px of "name" and the fraction the other 260. value keeps its 50
    // px at the end of that column, at 250, while its height sets the row and stretches the label
    // to 50.
    out.push_back({"grid auto columns take content width and align items",
                   [](LayoutTree& t, auto& n) {
                       Style g;
                       g.display = Display::Grid;
                       g.grid_columns = {TrackSize::auto_(), TrackSize::fr(1)};
                       g.width = px(300);
                       n["label"] = t.add_measured(Style{}, words("name"));
                       Style v = box(50, 50);
                       v.justify_self = Align::End;
                       n["value"] = t.add_leaf(v);
                       n["root"] = t.add_node(g, {n["label"], n["value"]});
                   },
                   {800, 600},
                   {{"label", fw::bounds(0, 0, 40, 50)}, {"value", fw::bounds(250, 0, 50, 50)}}});
    return out;
}

TEST(Layout, CaseTable) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tree and map, so names like "a" can be used again and no case
        // sees another's nodes.
        LayoutTree tree;
        std::map<std::string, NodeId> names;
        c.build(tree, names);
        // The window root fills the viewport; cases sit inside it so their
        // own "root" is sized by its content.
        NodeId window = tree.add_node(Style{}, {names.at("root")});
        tree.compute(window, c.viewport);
        for (const auto& [name, want] : c.expected) {
            Bounds got = tree.absolute_bounds(names.at(name));
            // The comparison has a tolerance because percentages and fractions, such as 19.6, are
            // not exact in float.
            EXPECT_NEAR(got.origin.x, want.origin.x, 0.01) << name;
            EXPECT_NEAR(got.origin.y, want.origin.y, 0.01) << name;
            EXPECT_NEAR(got.size.width, want.size.width, 0.01) << name;
            EXPECT_NEAR(got.size.height, want.size.height, 0.01) << name;
        }
    }
}

// A window reuses one tree frame after frame: what a cleared tree knew
// (children, measurements) must not reach the nodes added after it.
TEST(Layout, AClearedTreeLaysOutAfresh) {
    // Builds the same shape for both trees, so any difference in the results must come from what
    // the reused tree went through before. Returns the root and the label, whose wrapping depends
    // on the text and width passed in.
    auto build = [](LayoutTree& t, const std::string& text, float width) {
        NodeId label = t.add_measured(Style{}, words(text));
        NodeId fixed = t.add_leaf(box(30, 30));
        NodeId line = t.add_node(row(), {label, fixed});
        return std::pair{t.add_node(sized(col(), width, 200), {line}), label};
    };
    LayoutTree fresh;
    const auto [fresh_root, fresh_label] = build(fresh, "one two three four", 100);
    fresh.compute(fresh_root, {800, 600});

    LayoutTree reused;
    // Other text and another width, so that a leftover measurement or child would show up in the
    // second layout.
    const auto first = build(reused, "a much longer text that wraps onto many lines here", 120);
    reused.compute(first.first, {800, 600});
    // Ids handed out before this call belong to the old contents; from here on the test uses those
    // of the second build.
    reused.clear();
    const auto [root, label] = build(reused, "one two three four", 100);
    reused.compute(root, {800, 600});
    // Each tree is asked with its own ids, so the ids need not be equal, just the rectangles.
    EXPECT_EQ(reused.absolute_bounds(label), fresh.absolute_bounds(fresh_label));
    EXPECT_EQ(reused.layout(root), fresh.layout(fresh_root));

    // Children given again replace the first ones.
    NodeId other = reused.add_leaf(box(10, 10));
    NodeId parent = reused.add_node(row(), {label});
    // If the new child were appended instead, it would sit to the right of the label and not at 0.
    reused.set_children(parent, std::vector<NodeId>{other});
    reused.compute(parent, {800, 600});
    EXPECT_EQ(reused.absolute_bounds(other), fw::bounds(0, 0, 10, 10));
}

TEST(Layout, ScrollContainerReportsContentExtent) {
    LayoutTree tree;
    std::vector<NodeId> kids;
    for (int i = 0; i < 10; ++i) {
        Style s = box(50, 40);
        // Without this the ten boxes would shrink to fit the 100 px column and there would be
        // nothing to scroll.
        s.flex_shrink = 0;
        kids.push_back(tree.add_leaf(s));
    }
    Style list = sized(col(), 100, 100);
    list.overflow_y = Overflow::Scroll;
    list.padding.bottom = px(8);
    NodeId root = tree.add_node(list, kids);
    tree.compute(root, {800, 600});
    EXPECT_EQ(tree.layout(root).size, (Size{100, 100}));
    // Ten boxes of 40 px and the bottom padding of 8 make 408, while the container keeps its 100.
    // Across, the extent is the container's 100, although the boxes are 50 wide.
    EXPECT_EQ(tree.layout(root).content_size, (Size{100, 408}));
    // Content past the visible edge keeps its position: the last box is at 9 * 40 = 360.
    EXPECT_EQ(tree.absolute_bounds(kids[9]), fw::bounds(0, 360, 50, 40));
}

TEST(Layout, HostileInputIsClamped) {
    LayoutTree tree;
    // A placement far outside the grid and deep nesting neither hang nor crash.
    Style g;
    g.display = Display::Grid;
    g.grid_columns = {TrackSize::fr(1)};
    Style far;
    // Both the start line and the span are a million in a grid with one column, so work or memory
    // that grew with these numbers would stand out.
    far.grid_column = {1000000, 0, 1000000};
    NodeId leaf = tree.add_leaf(far);
    NodeId node = tree.add_node(g, {leaf});
    // Nests 2000 rows. An engine that laid out its child twice at each level would double the work
    // per level and never finish.
    for (int i = 0; i < 2000; ++i) node = tree.add_node(row(), {node});
    tree.compute(node, {100, 100});
    // Just the outermost size is compared; reaching this line is the rest of the test.
    EXPECT_EQ(tree.layout(node).size, (Size{100, 100}));
}

}  // namespace

// A stretched item takes its line's cross size when the container's is
// definite: measuring the item's own cross size would be thrown away, and
// in a deep tree each such measure lays out everything under it again
// under a constraint no other pass asks for.
TEST(Layout, AStretchedItemIsNotMeasuredForACrossSizeItThrowsAway) {
    // want pins the result and measures pins its cost, so a change that keeps the rectangles right
    // can still fail on the number of calls.
    struct Row {
        const char* name;
        bool column;
        Align align;
        Bounds want;
        int measures;
    };
    // 16 characters of text: 160 px on one line, two lines within 100 px.
    const Row rows[] = {
        {"column, stretched", true, Align::Stretch, fw::bounds(0, 0, 100, 40), 2},
        {"row, stretched", false, Align::Stretch, fw::bounds(0, 0, 100, 120), 2},
        {"column, centred: its width is its own", true, Align::Center, fw::bounds(10, 0, 80, 40), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new tree and counter for each row keep measurements of an earlier row from lowering
        // the count.
        LayoutTree t;
        int calls = 0;
        Style text;
        text.flex_shrink = 1;
        text.align_self = r.align;
        // At 100 px "sixteen char" would need 120, so the text breaks behind "sixteen" and its
        // widest line is "char txt" at 80. Centred, it is therefore 80 wide and starts at (100 -
        // 80) / 2 = 10; stretched, it takes the full 100.
        const NodeId leaf = t.add_measured(
            text, [&calls, measure = words("sixteen char txt")](KnownSize k, AvailableSpace w, AvailableSpace h) {
                ++calls;
                return measure(k, w, h);
            });
        Style box_style = r.column ? col() : row();
        box_style.width = px(100);
        // Stretching needs a definite cross size. For the column that is the width set above, for
        // the row it is this height, which the text takes in place of its own 40.
        if (!r.column) box_style.height = px(120);
        const NodeId root = t.add_node(box_style, {leaf});
        // The height is unbounded, so the column gets its height from the text.
        t.compute(root, {800, std::numeric_limits<float>::infinity()}, true, false);
        EXPECT_EQ(t.absolute_bounds(leaf), r.want);
        EXPECT_EQ(calls, r.measures);
    }
}

// A document row around a wide table: a column holding a row whose one item
// is a scroller with a zero basis, around a grid of fixed width whose rows
// take their content's height. The row stretches the scroller to its
// container and a grid's size never reads the height it has available:
// the grid and its cells come out where a fresh layout puts them, each cell
// measured once.
TEST(Layout, ATableDeepInRowsAndColumnsIsMeasuredOnlyForWhatItsSizeReads) {
    LayoutTree t;
    int calls = 0;
    std::vector<NodeId> cells;
    // Six cells share one counter. In a 100 px track "one two" takes 70 and "three" would make
    // 130, so each cell is two lines or 40 px high.
    for (int i = 0; i < 6; ++i)
        cells.push_back(t.add_measured(
            Style{}, [&calls, text = words("one two three")](KnownSize k, AvailableSpace w, AvailableSpace h) {
                ++calls;
                return text(k, w, h);
            }));
    Style grid;
    grid.display = Display::Grid;
    // Three tracks put the six cells in two rows, which makes the table 2 * 40 = 80 px high.
    grid.grid_columns = {TrackSize::px(100), TrackSize::px(100), TrackSize::px(100)};
    grid.width = px(300);
    const NodeId table = t.add_node(grid, cells);
    Style scroller;
    scroller.flex_grow = 1;
    scroller.flex_shrink = 1;
    // A basis of 0 with growth makes the width come from the row's 200 px and not from the 300 px
    // table inside. The minimum of 0 states that content sets no lower bound.
    scroller.flex_basis = px(0);
    scroller.min_width = px(0);
    scroller.overflow_x = Overflow::Scroll;
    scroller.padding.left = px(16);
    const NodeId scroll = t.add_node(scroller, {table});
    const NodeId line = t.add_node(row(), {scroll});
    const NodeId content = t.add_node(col(), {line});
    Style item = col();
    item.width = px(220);
    item.padding.left = px(20);
    const NodeId root = t.add_node(item, {content});
    // The root is 220 px wide with no height limit, as a row in a scrolling document would be.
    t.compute(root, {220, std::numeric_limits<float>::infinity()}, true, false);

    EXPECT_EQ(t.absolute_bounds(scroll), fw::bounds(20, 0, 200, 80));
    // The table starts at 20 + 16 = 36, behind both left paddings, and keeps its 300 px although
    // the scroller is 200 wide.
    EXPECT_EQ(t.absolute_bounds(table), fw::bounds(36, 0, 300, 80));
    // Cell 4 is the second one in the second row: 36 + 100 across and 40 down.
    EXPECT_EQ(t.absolute_bounds(cells[4]), fw::bounds(136, 40, 100, 40));
    EXPECT_EQ(t.layout(root).size, (Size{220, 80}));
    // One call per cell. A second pass over the table at any level above it would raise the count.
    EXPECT_EQ(calls, 6);
}
