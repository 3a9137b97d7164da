/*
 * Lays out small HTML snippets, and parses some bare CSS values, against numbers that can be
 * worked out by hand. A snippet becomes a tree, its first element goes with a base style to the
 * layout, style or drawing code, and helpers pull positions, rectangles or drawings from the
 * result. Coordinates run right and down from the baseline, so a negative y lies above it. A
 * drawing's item carries a path, under which its text is found in a process-wide registry.
 */
#include <cmath>

#include "tests/src/math/math_fixture.hpp"

using namespace velto::math;
using math_test::first;
using math_test::style;
using math_test::text;
using math_test::tree;

namespace {

FormulaRun walk_html(std::string_view html, float size, bool forced = false,
                     std::optional<float> available = std::nullopt) {
    auto root = tree(html);
    Walk walk{text()};
    MathStyle s = style(size);
    s.available_width = available;
    return layout_span(walk, first(root), s, {}, forced);
}

std::vector<RectItem> rects(const FormulaRun& run) {
    std::vector<RectItem> out;
    for (const auto& i : run.items)
        if (auto* r = std::get_if<RectItem>(&i)) out.push_back(*r);
    return out;
}

// Visits whichever type an item holds, so a new item type needs an x as well or this no longer
// compiles.
std::vector<float> xs(const FormulaRun& run) {
    std::vector<float> out;
    for (const auto& i : run.items) std::visit([&](const auto& v) { out.push_back(v.x); }, i);
    return out;
}

std::string lap_html(std::string_view kind) {
    return "<span class=\"" + std::string(kind) +
           "\"><span class=\"inner\"><span class=\"mspace\" style=\"width:8px;background-color:red\"/></span></span>";
}

}  // namespace

TEST(MathCss, LengthsSidesAndColours) {
    struct Case {
        std::string_view value;
        // Whether a percentage is accepted at all; the reference is the length that 100% stands
        // for. 50% of 40 gives 20, and with either one missing there is no value.
        bool percent;
        std::optional<float> reference;
        std::optional<float> want;
    } cases[] = {
        {"1.5em", false, {}, 15.f},       {" 2px ", false, {}, 2.f},
        {"-0.25em", false, {}, -2.5f},    {"3", false, {}, 3.f},
        {"50%", true, 40.f, 20.f},        {"50%", false, 40.f, std::nullopt},
        {"50%", true, {}, std::nullopt},  {"em", false, {}, std::nullopt},
        {"abc", false, {}, std::nullopt}, {"1e999em", false, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = css_length_px(c.value, 10, c.percent, c.reference);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.want) << c.value;
        }
    }

    // The order is top, right, bottom, left. A missing bottom copies the top and a missing left
    // the right, so 1 2 3 ends in 2; five values are refused as a whole and give zeros.
    EXPECT_EQ(css_sides("1em"), (std::array<std::string, 4>{"1em", "1em", "1em", "1em"}));
    EXPECT_EQ(css_sides("0 1em"), (std::array<std::string, 4>{"0", "1em", "0", "1em"}));
    EXPECT_EQ(css_sides("1 2 3"), (std::array<std::string, 4>{"1", "2", "3", "2"}));
    EXPECT_EQ(css_sides("1 2 3 4"), (std::array<std::string, 4>{"1", "2", "3", "4"}));
    EXPECT_EQ(css_sides("1 2 3 4 5"), (std::array<std::string, 4>{"0", "0", "0", "0"}));

    EXPECT_EQ(parse_css_color("#F80"), fw::rgb(0xff8800));
    EXPECT_EQ(parse_css_color("#ff8800"), fw::rgb(0xff8800));
    EXPECT_EQ(parse_css_color(" Orange "), fw::rgb(0xffa500));
    EXPECT_EQ(parse_css_color("grey"), fw::rgb(0x808080));
    for (auto bad : {"#ff880", "rgb(255,0,0)", "#ggg", "chartreuse", ""}) EXPECT_FALSE(parse_css_color(bad)) << bad;
}

TEST(MathStyle, SizingFontClassesDelimitersAndAlignment) {
    auto st = [](std::string_view html, std::vector<std::string> parents = {}) {
        auto root = tree(html);
        return element_style(first(root), parents, style(16));
    };
    // Size 9 is 1.728 in the multiplier table (size 8 is 1.44), as in KaTeX's own style sheet.
    EXPECT_FLOAT_EQ(st(R"(<span class="sizing reset-size6 size9"/>)").font_size, 16 * 1.728f);
    EXPECT_FLOAT_EQ(st(R"(<span class="sizing reset-size6 size8"/>)").font_size, 16 * 1.44f);
    EXPECT_FLOAT_EQ(st(R"(<span class="sizing reset-size6 size12"/>)").font_size, 16);
    EXPECT_FLOAT_EQ(st(R"(<span class="reset-size6 size9"/>)").font_size, 16);
    // The new multiplier is divided by that of the size being reset: 2.488 / 0.5 turns 16 px into
    // 79.616.
    EXPECT_FLOAT_EQ(st(R"(<span class="fontsize-ensurer reset-size1 size11"/>)").font_size, 16 * 2.488f / 0.5f);

    auto bold_math = st(R"(<span class="mathbf boldsymbol"/>)");
    EXPECT_EQ(bold_math.font_family, "KaTeX_Math");
    EXPECT_TRUE(bold_math.bold);
    EXPECT_TRUE(bold_math.italic);
    auto upright = st(R"(<span class="mathnormal mathrm"/>)");
    EXPECT_EQ(upright.font_family, "KaTeX_Math");
    EXPECT_FALSE(upright.italic);
    EXPECT_EQ(st(R"(<span class="mathbb"/>)").font_family, "KaTeX_AMS");

    EXPECT_EQ(st(R"(<span class="delimsizing size1 size3"/>)").font_family, "KaTeX_Size3");
    EXPECT_EQ(st(R"(<span class="mord"/>)", {"delim-size4"}).font_family, "KaTeX_Size4");
    EXPECT_EQ(st(R"(<span class="op-symbol large-op"/>)").font_family, "KaTeX_Size2");
    EXPECT_EQ(st(R"(<span class="op-symbol small-op"/>)").font_family, "KaTeX_Size1");

    // The last colour declaration decides even if it cannot be read, so this ends in black and
    // does not fall back to the red before it.
    EXPECT_EQ(st(R"(<span style="color:#ff0000;color:bogus"/>)").color, fw::black());
    EXPECT_EQ(st(R"(<span style="color:bogus;color:#ff0000"/>)").color, fw::rgb(0xff0000));
    // Alignment is the share of the spare width put on the left: 0 is flush left, 0.5 centred, 1
    // flush right. A list takes it from its parent, a plain mord does not, and mover sets its own.
    EXPECT_FLOAT_EQ(st(R"(<span class="vlist-t"/>)", {"mfrac"}).alignment, 0.5f);
    EXPECT_FLOAT_EQ(st(R"(<span class="vlist-t"/>)", {"col-align-r"}).alignment, 1);
    EXPECT_FLOAT_EQ(st(R"(<span class="mord"/>)", {"col-align-r"}).alignment, 0);
    EXPECT_FLOAT_EQ(st(R"(<span class="mover"/>)").alignment, 0.5f);
}

TEST(MathWalker, BordersSnapToHalfPixelsAndLinesStandOnTheBaseline) {
    // With no width to fill, a rule comes out 0 wide and asks for one through needs_width; the
    // same snippet then gets 30 to fill.
    auto open = walk_html(R"(<span class="frac-line" style="border-bottom-width:0.04em"/>)", 20);
    EXPECT_TRUE(open.needs_width);
    EXPECT_FLOAT_EQ(open.width, 0);
    auto at20 = walk_html(R"(<span class="frac-line" style="border-bottom-width:0.04em"/>)", 20, false, 30.f);
    EXPECT_FLOAT_EQ(at20.width, 30);
    auto r = rects(at20);
    ASSERT_EQ(r.size(), 1u);
    // 0.04em at 20 px is 0.8, which snaps down to 0.5 and not to the nearer 1; at 40 px, 1.6
    // becomes 1.5.
    EXPECT_FLOAT_EQ(r[0].height, 0.5f);
    EXPECT_FLOAT_EQ(at20.ascent, 1.5f);  // at least 1 high, plus the border
    EXPECT_FLOAT_EQ(at20.depth, 0);
    EXPECT_FLOAT_EQ(r[0].y + r[0].height, 0);
    EXPECT_FALSE(at20.needs_width);

    auto at40 = walk_html(R"(<span class="frac-line" style="border-bottom-width:0.04em"/>)", 40, false, 30.f);
    EXPECT_FLOAT_EQ(rects(at40)[0].height, 1.5f);

    // The four-value border-width leaves a border on the bottom alone. Dashes of 3 start at 0 and
    // 6; the next would start at 12, past the 10 px edge.
    auto dashed = walk_html(
        R"(<span class="mord" style="width:10px;border-style:dashed;border-width:0 0 1px 0"><span class="strut" style="height:1px"/></span>)",
        10, true);
    auto d = rects(dashed);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].x, 0);
    EXPECT_FLOAT_EQ(d[0].width, 3);
    EXPECT_FLOAT_EQ(d[1].x, 6);
    EXPECT_FLOAT_EQ(d[1].width, 3);
    auto dashed7 = walk_html(
        R"(<span class="mord" style="width:7px;border-bottom:1px;border-bottom-style:dashed;border-bottom-width:1px"/>)",
        10, true);
    auto d7 = rects(dashed7);
    ASSERT_EQ(d7.size(), 2u);
    EXPECT_FLOAT_EQ(d7[1].x, 6);
    EXPECT_FLOAT_EQ(d7[1].width, 1);
}

TEST(MathWalker, MarginsStrutsAndLaps) {
    auto m = walk_html(R"(<span class="mspace" style="margin-left:0.5em;margin:0 1em"/>)", 10);
    // margin-left gives 5 and the shorthand's right side 10; had the shorthand replaced the left
    // as well, the sum would be 20.
    EXPECT_FLOAT_EQ(m.width, 15);  // the longhand wins wherever it stands
    EXPECT_TRUE(m.has_extent);

    // The strut is 6.944 high and lowered by 0.833, so that much lies below the baseline and 6.111
    // above it.
    auto strut = walk_html(R"(<span class="strut" style="height:0.6944em;vertical-align:-0.0833em"/>)", 10);
    EXPECT_NEAR(strut.ascent, 6.111f, 1e-4);
    EXPECT_NEAR(strut.depth, 0.833f, 1e-4);
    EXPECT_FLOAT_EQ(strut.width, 0);

    // The box takes no width, while its 8 px of content start a full width to the left, half a
    // width, or on the spot.
    for (auto [kind, x] : {std::pair{"llap", -8.f}, {"clap", -4.f}, {"rlap", 0.f}}) {
        auto lap = walk_html(lap_html(kind), 10);
        EXPECT_FLOAT_EQ(lap.width, 0) << kind;
        ASSERT_FALSE(lap.items.empty()) << kind;
        EXPECT_FLOAT_EQ(xs(lap).front(), x) << kind;
    }
}

TEST(MathVlist, HeightsBaselinesAlignmentAndStretch) {
    auto plain = walk_html(
        R"(<span class="vlist-t"><span class="vlist-r"><span class="vlist" style="height:1.2em;"></span></span></span>)",
        10);
    EXPECT_FLOAT_EQ(plain.ascent, 12);
    EXPECT_FLOAT_EQ(plain.depth, 0);
    auto two_rows = walk_html(
        R"(<span class="vlist-t"><span class="vlist-r"><span class="vlist" style="height:1.2em;"></span></span>)"
        R"(<span class="vlist-r"><span class="vlist" style="height:0.5em;"><span></span></span></span></span>)",
        10);
    EXPECT_FLOAT_EQ(two_rows.depth, 5);

    // A child's baseline sits at its top plus the height of its pstrut: -25.5 + 30 = 4.5, below
    // the list's own baseline. The 1 px strut stands on it, so the rectangle's lower edge is there
    // too.
    auto shifted = walk_html(
        R"(<span class="vlist-t"><span class="vlist-r"><span class="vlist" style="height:1em;">)"
        R"(<span style="top:-2.55em;"><span class="pstrut" style="height:3em;"></span>)"
        R"(<span class="mspace" style="width:1px;background-color:red"><span class="strut" style="height:1px"/></span></span>)"
        R"(</span></span></span>)",
        10);
    auto r = rects(shifted);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].y + r[0].height, 4.5f, 1e-4);

    // Stacks a 20 px row without a background on a red one of 10 px, so the one rectangle belongs
    // to the narrow row. The parent's class shares out its 10 px of spare width: 5, 0 or 10 on the
    // left. The -1 for no rectangle matches none of these.
    auto aligned = [&](std::string_view parent) {
        std::string html =
            std::string("<span class=\"") + std::string(parent) + "\">" +
            R"(<span class="vlist-t"><span class="vlist-r"><span class="vlist" style="height:1em;">)"
            R"(<span style="top:-3em;"><span class="pstrut" style="height:3em;"></span><span class="mspace" style="width:20px"></span></span>)"
            R"(<span style="top:-2em;"><span class="pstrut" style="height:3em;"></span><span class="mspace" style="width:10px;background-color:red"></span></span>)"
            R"(</span></span></span></span>)";
        auto run = walk_html(html, 10);
        EXPECT_FLOAT_EQ(run.width, 20) << parent;
        auto rs = rects(run);
        return rs.empty() ? -1.f : rs[0].x;
    };
    EXPECT_FLOAT_EQ(aligned("col-align-c"), 5);
    EXPECT_FLOAT_EQ(aligned("col-align-l"), 0);
    EXPECT_FLOAT_EQ(aligned("col-align-r"), 10);

    // The fraction line has no width of its own and stretches to the widest row: 30 less the
    // margins 2 and 3 leaves 25, starting at 2. Once stretched, the whole asks for no width.
    auto frac = walk_html(
        R"(<span class="mfrac"><span class="vlist-t"><span class="vlist-r"><span class="vlist" style="height:1em;">)"
        R"(<span style="top:-3em;"><span class="pstrut" style="height:3em;"></span><span class="mspace" style="width:30px"></span></span>)"
        R"(<span style="top:-2em;margin-left:2px;margin-right:3px"><span class="pstrut" style="height:3em;"></span><span class="frac-line" style="border-bottom-width:1px"></span></span>)"
        R"(</span></span></span></span>)",
        10);
    auto line = rects(frac);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FLOAT_EQ(line[0].x, 2);
    EXPECT_FLOAT_EQ(line[0].width, 25);
    EXPECT_FALSE(frac.needs_width);

    auto no_list =
        walk_html(R"(<span class="vlist-t"><span class="vlist-r"><span class="other"></span></span></span>)", 10);
    EXPECT_TRUE(no_list.items.empty());
    EXPECT_FLOAT_EQ(no_list.width, 0);
    EXPECT_TRUE(no_list.has_extent);
}

namespace {

std::vector<SvgItem> svgs(const std::vector<FormulaItem>& items) {
    std::vector<SvgItem> out;
    for (const auto& i : items)
        if (auto* s = std::get_if<SvgItem>(&i)) out.push_back(*s);
    return out;
}

// An em is 10 px here, and boxes are given as left, top, right, bottom.
std::vector<SvgItem> piece(std::string_view svg_html, BorderBox box, std::optional<BorderBox> clip,
                           std::optional<float> height = std::nullopt) {
    auto root = tree(svg_html);
    std::vector<FormulaItem> items;
    formula_svg(first(root), style(10), box, height, clip, items);
    return svgs(items);
}

}  // namespace

TEST(MathSvg, VisiblePartOfSlicedPieces) {
    const std::string radical =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width='400em' height='1.08em' viewBox='0 0 400000 1080' preserveAspectRatio='xMinYMin slice'><path d='M95,702 L0,0'/></svg>)";
    BorderBox box{0, -10.8f, 100, 0};
    auto left = piece(radical, box, box);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FLOAT_EQ(left[0].width, 100);
    EXPECT_NEAR(left[0].height, 10.8f, 1e-4);
    auto doc = registered_svg(left[0].path);
    ASSERT_TRUE(doc);
    // 1080 units over 10.8 px make 100 units a pixel, so 100 visible pixels are 10000 units, cut
    // from the left as xMin asks. The proportions already match, so fitting with none distorts
    // nothing.
    EXPECT_NE(doc->find(R"(width="100" height="10.8" viewBox="0 0 10000 1080" preserveAspectRatio="none")"),
              std::string::npos)
        << *doc;
    EXPECT_TRUE(left[0].path.starts_with(FORMULA_SVG_PREFIX));
    EXPECT_EQ(left[0].path.size(), FORMULA_SVG_PREFIX.size() + 16 + 4);

    std::string right = radical;
    right.replace(right.find("xMinYMin"), 8, "xMaxYMin");
    auto r = piece(right, box, box);
    ASSERT_EQ(r.size(), 1u);
    // Anchored at the right, the visible 10000 units are the last ones: 400000 - 10000 = 390000.
    EXPECT_NE(registered_svg(r[0].path)->find(R"(viewBox="390000 0 10000 1080")"), std::string::npos);

    // Too thin to see: nothing drawn.
    EXPECT_TRUE(piece(radical, {0, -10.8f, 0.01f, 0}, BorderBox{0, -10.8f, 0.01f, 0}).empty());
}

TEST(MathSvg, PiecesWithoutViewBoxResolveLengthsAndEscape) {
    const std::string cancel =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width='100%' height='0.8306em'><line x1='0.5em' y1='100%' x2='100%' y2='0' stroke-width='0.046em' stroke='red'/><path d='a"&lt;b'/></svg>)";
    auto p = piece(cancel, {0, -20, 40, 0}, BorderBox{0, -5, 10, 0});
    ASSERT_EQ(p.size(), 1u);
    // The whole box, the clip does not apply without a view box.
    EXPECT_FLOAT_EQ(p[0].x, 0);
    EXPECT_FLOAT_EQ(p[0].y, -20);
    EXPECT_FLOAT_EQ(p[0].width, 40);
    EXPECT_NEAR(p[0].height, 8.306f, 1e-4);
    auto doc = *registered_svg(p[0].path);
    EXPECT_NE(doc.find(R"(viewBox="0 0 40 8.306")"), std::string::npos) << doc;
    // Lengths are resolved to pixels: 0.5em is 5, 100% is 8.306 down and 40 across. The red stroke
    // comes out black.
    EXPECT_NE(doc.find(R"(<line x1="5" y1="8.306" x2="40" y2="0" stroke-width="0.46" stroke="black"/>)"),
              std::string::npos)
        << doc;
    // The source has a bare double quote inside single quotes; the output uses double quotes,
    // where it would end the attribute early unless escaped.
    EXPECT_NE(doc.find(R"(<path d="a&quot;&lt;b"/>)"), std::string::npos) << doc;
    EXPECT_TRUE(doc.ends_with("</svg>"));
    EXPECT_TRUE(doc.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40")"));
}

TEST(MathSvg, NumbersHashAndRegistryBound) {
    // Numbers are written in plain decimals: no exponent for 1e-7, no minus sign on zero, and 0 in
    // place of NaN.
    EXPECT_EQ(format_svg_number(0.1f), "0.1");
    EXPECT_EQ(format_svg_number(400000.f), "400000");
    EXPECT_EQ(format_svg_number(1e-7f), "0.0000001");
    EXPECT_EQ(format_svg_number(-0.f), "0");
    EXPECT_EQ(format_svg_number(NAN), "0");
    // SipHash-1-3 with zero keys over the empty input (its rounds match SipHash-2-4 from libsodium).
    EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);

    const std::size_t before = svg_registry_size();
    // The path differs in each round, so no drawing repeats an earlier one of the loop, which asks
    // for ten more entries than the limit allows.
    for (int i = 0; i < int(SVG_REGISTRY_LIMIT) + 10; ++i) {
        std::string html = "<svg width='1em' height='1em'><path d='M" + std::to_string(i) + "'/></svg>";
        piece(html, {0, -10, 10, 0}, std::nullopt);
    }
    EXPECT_LE(svg_registry_size(), SVG_REGISTRY_LIMIT);
    // Making room for new drawings may not shrink the registry below its earlier count.
    EXPECT_GE(svg_registry_size(), std::min(before, SVG_REGISTRY_LIMIT));
}
