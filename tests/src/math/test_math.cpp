/*
 * Drives the formula pipeline from source text to placed items and checks each stage: the engine's
 * HTML, the layout of span trees, the layout cache, equation numbering and the inline preview
 * piece. Many tests enter through one helper that derives display mode from the source and reports
 * a failed formula as a null layout. The text system, the layout cache and the engine run counter
 * are shared by the whole program, so run counts are compared with a value read beforehand. Tests
 * that count runs therefore need sources and sizes that no earlier test has put in the cache.
 */
#include <cmath>

#include "core/i18n/i18n.hpp"

#include "tests/src/math/math_fixture.hpp"

using namespace velto;
using namespace velto::math;
using math_test::text;

namespace {

// A source that does not lay out gives null, so callers assert on the pointer first. The base is
// the count of equations numbered before this one: with base 3 the next number is (4).
SharedLayout lay(std::string_view source, float size = 10, std::uint32_t base = 0) {
    return layout_formula(source, needs_display_mode(source), size, fw::black(), base, text());
}

// The pointers refer into the given vector, so the layout that owns the items must outlive the
// result. Item order is kept, and tests rely on it.
std::vector<const GlyphsItem*> glyphs(const std::vector<FormulaItem>& items) {
    std::vector<const GlyphsItem*> out;
    for (const auto& i : items)
        if (auto* g = std::get_if<GlyphsItem>(&i)) out.push_back(g);
    return out;
}

// Shapes the string as one upright run without going through formula layout, which gives an
// independent width to compare with. The run length is in bytes and has to cover the whole string.
float shaped_width(std::string_view s, float size) {
    fw::TextRun r;
    r.len = s.size();
    r.font.family = "KaTeX_Main";
    return text().shape_line(s, size, std::span(&r, 1)).width;
}

}  // namespace

// In the damaged input near the end, the literal is split after \xFF because the b that follows is
// itself a hex digit and would be read as part of the escape.
TEST(MathEngine, RendersHtmlInDisplayStyleAndReportsErrors) {
    auto html = render_formula_html("\\frac{a}{b}", false);
    ASSERT_TRUE(html) << html.error();
    EXPECT_NE(html->find("katex-html"), std::string::npos);
    EXPECT_EQ(html->find("katex-mathml"), std::string::npos);
    // Display style also inline: the fraction's parts are not set small.
    EXPECT_EQ(html->find("mtight"), std::string::npos);
    EXPECT_EQ(html->find("katex-display"), std::string::npos);
    EXPECT_NE(render_formula_html("x", true)->find("katex-display"), std::string::npos);

    // An unclosed argument comes back as an error value with the engine's own message.
    auto bad = render_formula_html("\\frac{", false);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("KaTeX parse error"), std::string::npos);
    EXPECT_FALSE(render_formula_html("\\undefinedcommand", false));
    // trust stays off: a link is not turned into one.
    auto url = render_formula_html("\\href{javascript:alert(1)}{x}", false);
    // Both outcomes are accepted, an error or HTML without the address; only HTML can be searched.
    if (url) {
        EXPECT_EQ(url->find("javascript:"), std::string::npos);
    }

    // Characters beyond the BMP come back as UTF-8, not as surrogate halves.
    auto clef = render_formula_html("\\text{\xF0\x9D\x84\x9E}", false);
    // The four bytes encode U+1D11E, which a JavaScript string holds as the pair D834 DD1E. The
    // two halves must be joined again before the text is encoded as UTF-8.
    ASSERT_TRUE(clef) << clef.error();
    EXPECT_NE(clef->find("\xF0\x9D\x84\x9E"), std::string::npos);
    // Damaged bytes do not stop the engine.
    EXPECT_TRUE(
        render_formula_html("\\text{a\xFF"
                            "b}",
                            false));
}

TEST(MathEngine, ArrayFillPolyfillFollowsTheStandard) {
    // Matrices use Array.prototype.fill; every bracket kind must render.
    for (auto env : {"matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "smallmatrix"}) {
        // After C++ unescaping, the four backslashes are the two that end a matrix row, giving for
        // example \begin{pmatrix}a&b\\c&d\end{pmatrix}.
        std::string src = std::string("\\begin{") + env + "}a&b\\\\c&d\\end{" + env + "}";
        EXPECT_TRUE(render_formula_html(src, false)) << env;
    }
}

// A broad check with no exact sizes: each formula must lay out with a positive extent and finite
// positions. The source is attached to each assertion, since the loop itself does not tell which
// one failed.
TEST(MathLayout, TableOfFormulasLaysOut) {
    const char* formulas[] = {
        "\\frac{a}{b}",
        "\\sqrt{x}",
        "\\sqrt[3]{x+1}",
        "\\cancel{x}",
        "\\bcancel{ab}",
        "\\xcancel{y}",
        "\\hat{a}+\\widehat{abc}+\\tilde{x}+\\vec{v}+\\overline{z}",
        "\\overbrace{a+b}^{n}",
        "\\underbrace{x}_{k}",
        "\\xrightarrow[below]{above}",
        "x^2_i",
        "\\sum_{i=1}^n i",
        "\\int_0^1 f(x)\\,dx",
        "\\left(\\frac{1}{2}\\right)",
        "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}",
        "\\begin{bmatrix}a\\end{bmatrix}",
        "\\begin{Bmatrix}a\\end{Bmatrix}",
        "\\begin{vmatrix}a\\end{vmatrix}",
        "\\begin{Vmatrix}a\\end{Vmatrix}",
        "\\begin{aligned}a&=b\\\\c&=d\\end{aligned}",
        "\\begin{cases}1&x>0\\\\0&\\text{否则}\\end{cases}",
        "\\boxed{E}",
        "\\fcolorbox{red}{yellow}{x}",
        "\\color{red}{x}",
        "\\mathbb{R}\\mathcal{L}\\mathfrak{g}",
        "\\begin{array}{c|c}a&b\\\\\\hline c&d\\end{array}",
        "a\\tag{1}",
        "\\rule{1em}{0.5em}",
        "\\sout{abc}",
        "\\begin{CD}A @>>> B\\end{CD}",
        "a\\mathllap{x}\\mathrlap{y}\\mathclap{z}",
        "\\text{中文}",
    };
    for (const char* f : formulas) {
        auto l = lay(f);
        ASSERT_TRUE(l) << f;
        EXPECT_GT(l->width, 0) << f;
        EXPECT_GT(l->ascent + l->depth, 0) << f;
        // The generic visitor covers every item kind, as all of them carry x and y. One NaN from a
        // bad length would show here even when the total size looks right.
        for (const auto& item : l->items)
            std::visit([&](const auto& v) { EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << f; }, item);
    }
    // Four different ways to fail: an unclosed argument, an environment without its end, a stray
    // closing brace and an unknown command.
    for (const char* bad : {"\\frac{", "\\begin{pmatrix}", "}", "\\undefined"}) EXPECT_FALSE(lay(bad)) << bad;
}

TEST(MathLayout, HandVerifiedSizes) {
    // The base's strut fixes the extent: 1.7936em high, 0.686em below the baseline.
    auto frac = lay("\\frac{a}{b}", 10);
    ASSERT_TRUE(frac);
    // The ascent is what the strut leaves above the baseline: 17.936 - 6.86 = 11.076 at size 10.
    EXPECT_NEAR(frac->ascent, 11.076f, 0.01f);
    EXPECT_NEAR(frac->depth, 6.86f, 0.01f);
    // Two null delimiters of 0.12em around the wider letter, "a" in the italic math font.
    fw::TextRun italic;
    italic.len = 1;
    italic.font.family = "KaTeX_Math";
    italic.font.style = fw::FontStyle::italic;
    const float a_width = text().shape_line("a", 10, std::span(&italic, 1)).width;
    // Pins the font itself, so a wrong or missing italic face fails here and not as a puzzling
    // fraction width below.
    EXPECT_NEAR(a_width, 5.2884f, 0.01f);
    // 2.4 for the two delimiters plus 5.2884 for the letter gives about 7.69.
    EXPECT_NEAR(frac->width, 2 * 1.2f + a_width, 0.01f);
    auto pieces = glyphs(frac->items);
    // The denominator is emitted before the numerator, so index 0 is "b". The y axis points down
    // from the baseline, which makes "a" negative.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_LT(pieces[1]->y, 0);  // "a" above the line
    EXPECT_GT(pieces[0]->y, 0);  // "b" below it

    // Plain text in the main font: width is the glyphs' advance, line height 1.2.
    auto digits = lay("123", 10);
    ASSERT_TRUE(digits);
    EXPECT_NEAR(digits->width, shaped_width("123", 10), 0.01f);
    EXPECT_NEAR(digits->width, 15, 0.01f);  // KaTeX's digits are 0.5em wide
    // Ascent and depth add up to 12, the line height of 1.2 at size 10.
    EXPECT_NEAR(digits->ascent, 9.155f, 0.01f);
    EXPECT_NEAR(digits->depth, 2.845f, 0.01f);

    // Scales with the font size.
    auto big = lay("123", 20);
    // Doubling the size doubles the width from 15 to 30, and the tolerance with it.
    EXPECT_NEAR(big->width, 30, 0.02f);

    // A fraction bar spans the wider part.
    auto wide = lay("\\frac{1}{123}", 10);
    // Takes the widest rectangle, so the check does not depend on where the bar stands among the
    // items. The three digits of the denominator make 3 * 5 = 15, against 5 for the numerator.
    float bar = 0;
    for (const auto& i : wide->items)
        if (auto* r = std::get_if<RectItem>(&i)) bar = std::max(bar, r->width);
    EXPECT_NEAR(bar, 15, 0.01f);
}

TEST(MathLayout, LinesTagsAndEmptyRoots) {
    // The tree is written by hand so that the widths are exact. The background colour matters: it
    // turns each blank space into a rectangle whose position can be read.
    auto two = parse_span_tree(
        R"(<span class="katex-html"><span class="base"><span class="mspace" style="width:20px;background-color:red"/></span>)"
        R"(<span class="newline"/><span class="base"><span class="mspace" style="width:10px;background-color:red"/></span></span>)");
    ASSERT_TRUE(two);
    // Display mode centres the shorter line under the longer one, at (20 - 10) / 2 = 5; otherwise
    // both start at 0.
    for (bool display : {false, true}) {
        auto l = layout_spans(*two, 10, fw::black(), display, 0, text());
        std::vector<RectItem> r;
        for (const auto& i : l->items)
            if (auto* v = std::get_if<RectItem>(&i)) r.push_back(*v);
        ASSERT_EQ(r.size(), 2u);
        // The layout is as wide as its widest line, not as the sum of the lines.
        EXPECT_FLOAT_EQ(l->width, 20);
        // Empty boxes stand on their baselines; the second lies 2.845 + 9.155 lower.
        EXPECT_NEAR(r[1].y + r[1].height - (r[0].y + r[0].height), 12, 1e-4);
        // The first line's baseline is the origin, so the depth is the 12 down to the second
        // baseline plus that line's own 2.845.
        EXPECT_NEAR(l->depth, 12 + 2.845f, 1e-4);
        EXPECT_FLOAT_EQ(r[0].x, 0);
        EXPECT_FLOAT_EQ(r[1].x, display ? 5 : 0);
    }
    // A root holding only white space and, further down, a tree without the katex classes both
    // give a valid layout with the minimum line extent, not null.
    auto empty = parse_span_tree(R"(<span class="katex"><span class="katex-html">  </span></span>)");
    auto e = layout_spans(*empty, 10, fw::black(), false, 0, text());
    EXPECT_TRUE(e->items.empty());
    EXPECT_NEAR(e->ascent, 9.155f, 1e-4);
    auto rootless = layout_spans(*parse_span_tree("<span/>"), 10, fw::black(), false, 0, text());
    EXPECT_FLOAT_EQ(rootless->width, 0);
    EXPECT_NEAR(rootless->depth, 2.845f, 1e-4);

    // The tag is a separate layout beside the formula. It adds nothing to the formula's width, and
    // its items are placed from its own left edge, so none has a negative x.
    auto tagged = lay("x\\tag{A}", 10);
    ASSERT_TRUE(tagged && tagged->tag);
    EXPECT_GT(tagged->tag->width, 0);
    auto x_only = lay("x", 10);
    EXPECT_NEAR(tagged->width, x_only->width, 0.01f);
    EXPECT_FALSE(x_only->tag);
    for (const auto* g : glyphs(tagged->tag->items)) EXPECT_GE(g->x, 0);

    // Nothing but white space: an empty formula of the minimum height.
    auto blank = lay(" ", 10);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->items.empty());
    EXPECT_FLOAT_EQ(blank->width, 0);
    EXPECT_NEAR(blank->ascent, 9.155f, 1e-4);
    EXPECT_NEAR(blank->depth, 2.845f, 1e-4);
}

TEST(MathLayout, CacheRunsTheEngineOncePerKeyAndEmptiesWhenFull) {
    const auto runs = engine_runs();
    auto a = lay("y_1+y_2", 11);
    auto b = lay("y_1+y_2", 11);
    // The same pointer comes back, not merely an equal layout.
    EXPECT_EQ(a, b);
    EXPECT_EQ(engine_runs(), runs + 1);
    // Failures are remembered too: two calls with the same broken source cost one run.
    EXPECT_FALSE(lay("\\frac{{", 11));
    EXPECT_FALSE(lay("\\frac{{", 11));
    EXPECT_EQ(engine_runs(), runs + 2);

    // Size and colour are both part of the key, so each change costs a run. The second call goes
    // past the helper because that one fixes the colour to black.
    lay("y_1+y_2", 12);
    layout_formula("y_1+y_2", false, 11, fw::rgb(0xff0000), 0, text());
    EXPECT_EQ(engine_runs(), runs + 4);

    // Sizes that are not positive finite numbers are refused, not cached.
    const auto size_before = layout_cache_size();
    // Zero, a negative size, NaN and infinity each give null before anything is stored.
    for (float bad : {0.f, -3.f, NAN, INFINITY}) EXPECT_FALSE(lay("x", bad));
    EXPECT_EQ(layout_cache_size(), size_before);

    // Fill to the limit through the cache interface; the next store empties it.
    for (std::uint32_t i = 0; layout_cache_size() <= CACHE_LIMIT; ++i)
        store_layout(layout_key("filler", false, 1, fw::black(), i), nullptr);
    // The loop stores while the size is at or below the limit and so stops one above it. Each
    // filler key differs in its base; equal keys would not grow the cache and the loop would not
    // end. Null layouts count as entries.
    ASSERT_EQ(layout_cache_size(), CACHE_LIMIT + 1);
    EXPECT_TRUE(a);  // held layouts stay valid
    auto fresh = lay("q", 10);
    // Storing "q" dropped everything else first, which leaves that one entry.
    EXPECT_EQ(layout_cache_size(), 1u);
    // The key has to repeat exactly what the helper passed: no display mode, size 10, black and
    // base 0.
    EXPECT_TRUE(cached_layout(layout_key("q", false, 10, fw::black(), 0)));
    EXPECT_GT(a->width, 0);
}

// The whole source is searched, so a split after a pmatrix still counts. Line breaks between
// \begin and the brace are accepted but a space is not, and the starred align and alignedat do not
// ask for display mode. A source that ends right after \begin must give false.
TEST(MathNumbering, DisplayModeRules) {
    struct Case {
        std::string_view source;
        bool display;
    } cases[] = {
        {"x^2", false},
        {"\\tag{A} x", true},
        {"\\begin{equation}E=mc^2\\end{equation}", true},
        {"\\begin\n\n{gather}a\\end{gather}", true},
        {"\\begin {gather}a\\end{gather}", false},
        {"\\begin{align*}a\\end{align*}", false},
        {"\\begin{pmatrix}a\\end{pmatrix}\\begin{split}a\\end{split}", true},
        {"\\begin{CD}A\\end{CD}", true},
        {"\\begin{alignedat}{1}a\\end{alignedat}", false},
        {"\\begin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(needs_display_mode(c.source), c.display) << c.source;
}

TEST(MathNumbering, CountsAndNumbersFromTheBase) {
    const auto runs = engine_runs();
    EXPECT_EQ(equation_number_count("x^2"), 0u);
    EXPECT_EQ(equation_number_count("\\tag{A}"), 0u);
    // Neither source needed the engine: one has no numbered environment, and a manual tag takes no
    // automatic number.
    EXPECT_EQ(engine_runs(), runs);

    const std::string eq = "\\begin{equation}E=mc^2\\end{equation}";
    EXPECT_EQ(equation_number_count(eq), 1u);
    EXPECT_EQ(equation_number_count(eq), 1u);
    // The second count of the same source is answered without another run.
    EXPECT_EQ(engine_runs(), runs + 1);
    const std::string align = "\\begin{align}a&=b\\\\c&=d\\end{align}";
    // Each row of an align takes its own number.
    EXPECT_EQ(equation_number_count(align), 2u);
    // The class is counted, not the text.
    EXPECT_EQ(equation_number_count("\\begin{matrix}\\text{eqn-num}\\end{matrix}"), 0u);
    // A source that fails to render counts as no equations, so it does not shift the numbers after
    // it.
    EXPECT_EQ(equation_number_count("\\begin{equation}"), 0u);

    auto numbered = lay(eq, 10, 3);
    ASSERT_TRUE(numbered && numbered->tag);
    auto number = glyphs(numbered->tag->items);
    ASSERT_EQ(number.size(), 1u);
    // Base 3 means three equations came before, so the tag reads (4). Comparing widths checks the
    // shape of the text; the digit itself is told apart by glyph below.
    EXPECT_NEAR(number[0]->line.width, shaped_width("(4)", 10), 0.01f);

    auto rows = lay(align, 10, 0);
    ASSERT_TRUE(rows && rows->tag);
    auto nums = glyphs(rows->tag->items);
    ASSERT_EQ(nums.size(), 2u);
    // Both numbers share one tag layout, the first row's above the second's.
    EXPECT_LT(nums[0]->y, nums[1]->y);
    EXPECT_NEAR(nums[0]->line.width, shaped_width("(1)", 10), 0.01f);
    EXPECT_EQ(nums[0]->line.runs.front().glyphs.size(), 3u);
    // Glyph 1 is the digit between the parentheses. Different ids show that the rows read (1) and
    // (2), which equal widths could not.
    EXPECT_NE(nums[0]->line.runs.front().glyphs[1].id, nums[1]->line.runs.front().glyphs[1].id);
}

TEST(MathNumbering, EquationOffsetsPerBlock) {
    // Builds a paragraph with one object character per formula, each carrying the formula in its
    // style and followed by a plain letter.
    auto formula_block = [](std::vector<std::string> latex) {
        model::Block b = model::Block::paragraph("");
        for (const auto& l : latex) {
            model::TextStyle st;
            st.object =
                model::InlineObject{model::InlineValue{model::InlineFormula{l}}, "<equation>" + l + "</equation>"};
            b.text.push_styled(model::OBJECT_CHAR, st);
            b.text.push_styled("t", {});
        }
        return b;
    };
    const std::string two = "\\begin{align}a\\\\b\\end{align}", one = "\\begin{equation}c\\end{equation}";
    model::Block first = formula_block({two}), plain = model::Block::paragraph("text"), third = formula_block({one});
    model::Block none = formula_block({"x"});
    std::uint32_t count = 0;
    EquationOffsets offsets;
    record_equation_offsets(none, count, offsets);
    EXPECT_TRUE(offsets.empty());  // nothing counted yet, no entry
    // The entry is the count before the block. The first block starts at 0 and adds two, the plain
    // paragraph has no formula and gets no entry, and the third starts at 2 and brings the count
    // to 3.
    for (const auto* b : {&first, &plain, &third}) record_equation_offsets(*b, count, offsets);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(offsets.at(first.id), 0u);
    EXPECT_EQ(offsets.at(third.id), 2u);
    EXPECT_FALSE(offsets.contains(plain.id));
    // The same block that got no entry at count 0 gets one now, although it still numbers nothing.
    record_equation_offsets(none, count, offsets);
    EXPECT_EQ(offsets.at(none.id), 3u);
}

TEST(MathPreview, FitsShrinksAndCentres) {
    const std::string wide = "a+b+c+d+e+f+g+h+i+j+k+l+m+n+o+p";
    // Uses the preview's own size, colour and base, so the piece below finds this very layout in
    // the cache and can be compared by pointer.
    auto natural = layout_formula(wide, false, PREVIEW_FORMULA_SIZE, fw::black(), 0, text());
    ASSERT_TRUE(natural);
    const float w = natural->width;

    auto fits = inline_formula_element(7, wide, w + 10, fw::black(), 0, text());
    EXPECT_EQ(fits->id, 7u);
    EXPECT_FALSE(fits->display);
    EXPECT_EQ(std::get<SharedLayout>(fits->content), natural);
    // The margin is 0.56 on each side, 1.12 together, and the formula starts after the left one.
    EXPECT_NEAR(fits->width, w + 1.12f, 1e-3);
    EXPECT_FLOAT_EQ(fits->offset, 0.56f);
    EXPECT_FLOAT_EQ(fits->ascent, natural->ascent);

    // Shrunk into the room left inside the margins, by at most a 1/32 octave more.
    struct Case {
        float available;
        float most;
    };
    // In the first case the margins leave exactly w / 2. In the second, 1 - 1.12 is negative, so
    // the floor of 0.28 is used.
    const Case cases[] = {{w / 2 + 1.12f, w / 2}, {1, 0.28f} /* almost no room: the smallest width stands in */};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        auto piece = inline_formula_element(1, wide, c.available, fw::black(), 0, text());
        ASSERT_TRUE(std::holds_alternative<SharedLayout>(piece->content));
        const float got = std::get<SharedLayout>(piece->content)->width;
        EXPECT_LE(got, c.most + 1e-3);
        // One step of 1/32 octave is a factor of about 0.979; 0.97 leaves a little slack for
        // rounding.
        EXPECT_GE(got, c.most * 0.97f);
        EXPECT_NEAR(piece->width, got + 1.12f, 1e-3);
    }
    // The number and its gap count in the fit: a room that holds the formula
    // alone is too small, and the piece is as wide as both.
    auto tagged = layout_formula("\\tag{1}x+y", true, PREVIEW_FORMULA_SIZE, fw::black(), 0, text());
    ASSERT_TRUE(tagged && tagged->tag);
    auto numbered = inline_formula_element(1, "\\tag{1}x+y", tagged->width + 1.12f, fw::black(), 0, text());
    const auto& nl = std::get<SharedLayout>(numbered->content);
    ASSERT_TRUE(nl->tag);
    EXPECT_LT(nl->width, tagged->width * 0.9f);
    EXPECT_FLOAT_EQ(numbered->width, tagged->width + 1.12f) << "a display piece takes the line";
    auto loose = inline_formula_element(1, "\\tag{1}x+y", INFINITY, fw::black(), 0, text());
    // With unlimited room nothing shrinks: formula, number, the gap of 2.24 between them and both
    // margins add up.
    EXPECT_NEAR(loose->width, tagged->width + tagged->tag->width + 2.24f + 1.12f, 1e-3);

    // The scale is rounded down, never up, so the result still fits, and it loses at most one
    // step.
    for (float s : {0.9999f, 0.4944f, 0.3f, 0.0001f}) {
        EXPECT_LE(coarse_scale(s), s);
        EXPECT_GE(coarse_scale(s), s * 0.978f);
    }
    // Formulas are never enlarged. Zero and NaN still give a positive scale, because layout
    // refuses a size that is not positive.
    EXPECT_EQ(coarse_scale(1.5f), 1);
    EXPECT_GT(coarse_scale(0), 0);
    EXPECT_GT(coarse_scale(NAN), 0);

    // Resizing through many widths revisits few sizes.
    const auto before = layout_cache_size();
    // About 400 widths go by, yet they may add fewer than 40 layouts, since nearby widths round to
    // the same scale.
    for (float width = w / 2; width < w / 2 + 20; width += 0.05f)
        inline_formula_element(1, wide, width, fw::black(), 0, text());
    EXPECT_LT(layout_cache_size() - before, 40u);

    // A display equation takes its whole line and sits in its middle, never
    // nearer the edges than the margin.
    auto display = inline_formula_element(2, "\\begin{equation}x\\end{equation}", 100, fw::black(), 0, text());
    EXPECT_TRUE(display->display);
    EXPECT_FLOAT_EQ(display->width, 100);
    auto dl = std::get<SharedLayout>(display->content);
    ASSERT_TRUE(dl->tag);
    // Formula, gap and number are centred as one group, so the formula alone sits left of the
    // middle.
    const float dw = dl->width + dl->tag->width + 2.24f;
    EXPECT_NEAR(display->offset, (100 - dw) / 2, 1e-3);
    // A display piece gets 4.2 of extra space above and below.
    EXPECT_NEAR(display->ascent, dl->ascent + 4.2f, 1e-4);
    EXPECT_NEAR(display->depth, dl->depth + 4.2f, 1e-4);
    auto filled = inline_formula_element(2, "\\begin{equation}x\\end{equation}", 0.5f, fw::black(), 0, text());
    // Centring in a room of 0.5 would give a negative offset; the margin is the lower bound.
    EXPECT_FLOAT_EQ(filled->offset, 0.56f);
    auto unknown = inline_formula_element(3, "\\tag{1}x", INFINITY, fw::black(), 0, text());
    // An infinite line has no middle, so the piece keeps its own finite width and starts at the
    // margin.
    EXPECT_TRUE(unknown->display);
    EXPECT_TRUE(std::isfinite(unknown->width));
    EXPECT_FLOAT_EQ(unknown->offset, 0.56f);
}

TEST(MathPreview, SourcesThatDoNotLayOutShowAGreyLabel) {
    // The language switch is global to the program, so the value is kept here and put back after
    // the loop.
    const bool english = i18n::ENGLISH.load();
    struct Case {
        const char* source;
        bool english;
        std::string_view label;
    };
    const Case cases[] = {
        {"\\frac{", false, "无效公式"},
        {"\\frac{", true, "Invalid equation"},
        {"\\begin{equation}\\frac{\\end{equation}", false, "无效公式"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        i18n::ENGLISH = c.english;
        auto piece = inline_formula_element(4, c.source, 100, fw::black(), 0, text());
        ASSERT_TRUE(std::holds_alternative<fw::ShapedLine>(piece->content));
        // The label is set inline even when the broken source asks for display mode, as the third
        // case does.
        EXPECT_FALSE(piece->display);
        EXPECT_EQ(piece->id, 4u);
        const auto& line = std::get<fw::ShapedLine>(piece->content);
        // Lengths are in bytes: the four Chinese characters count as 12.
        EXPECT_EQ(line.len, c.label.size());
        EXPECT_FLOAT_EQ(line.font_size, 3.64f);
        ASSERT_FALSE(line.decorations.empty());
        // Compared as 8-bit channels, because a round trip through floating-point HSL need not be
        // exact.
        EXPECT_EQ(fw::to_rgba8(line.decorations[0].color), fw::to_rgba8(fw::rgb(0x737477)));
        EXPECT_NEAR(piece->width, line.width + 1.12f, 1e-4);
        EXPECT_FLOAT_EQ(piece->offset, 0.56f);
    }
    i18n::ENGLISH = english;
    // A blank source lays out (as an empty formula), so it is no placeholder.
    auto blank = inline_formula_element(5, "  ", 100, fw::black(), 0, text());
    EXPECT_TRUE(std::holds_alternative<SharedLayout>(blank->content));
}

TEST(MathLayout, HostileSourcesFailCleanly) {
    const std::string deep = std::string(3000, '{') + "x" + std::string(3000, '}');
    // Built from the inside out, so each round wraps the previous formula in one more numerator,
    // 300 levels in the end.
    const std::string fractions = [] {
        std::string s = "x";
        for (int i = 0; i < 300; ++i) s = "\\frac{" + s + "}{y}";
        return s;
    }();
    const char* loops[] = {"\\def\\a{\\a}\\a", "\\def\\a{\\a\\a}\\a", "\\newcommand{\\b}{\\b}\\b"};
    // Refused before the engine, which would take seconds over them.
    const auto runs = engine_runs();
    for (const std::string& src : {deep, fractions}) EXPECT_FALSE(lay(src));
    EXPECT_EQ(engine_runs(), runs);
    // A hundred levels are still accepted while 300 are refused, so the limit lies between them.
    EXPECT_TRUE(lay(std::string(100, '{') + "x" + std::string(100, '}')));
    std::string escaped;
    for (int i = 0; i < 200; ++i) escaped += "\\{";
    EXPECT_TRUE(lay(escaped));  // escaped braces open no group
    // These macros expand into themselves, the second one doubling each time. The call must return
    // null instead of expanding forever.
    for (const char* src : loops) EXPECT_FALSE(lay(src)) << src;
    // A long formula still lays out.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "x+";
    // 601 symbols side by side without any nesting: length alone is no reason to refuse a formula.
    auto l = lay(wide + "x", 10);
    ASSERT_TRUE(l);
    EXPECT_GT(l->width, 300);
}
