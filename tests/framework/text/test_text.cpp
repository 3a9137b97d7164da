/*
 * Checks text shaping, font choice, line caching, wrapping, truncation and painting against the
 * fonts installed on the test machine, so the expected families and weights hold only with that
 * set of fonts. Most tests build runs, whose lengths are in bytes, pass them with a string to a
 * TextSystem, and examine the glyphs, positions and decorations of the shaped line. The global
 * allocation functions are replaced for the whole program, so that anything relying on leftover
 * memory contents shows up. Each test has its own TextSystem, and with it an empty line cache.
 */
#include "framework/text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>

#include "framework/assets/assets.hpp"

// This program's allocations start filled with a byte that changes from one
// to the next, so a test sees what a reused block holds in the real program.
namespace {
// Atomic because the replaced operators serve every thread of the program.
std::atomic<unsigned> next_fill{0x5A};
// Allocates a block and fills it with the next byte value; returns null on failure and leaves it
// to the caller whether to throw.
void* filled(std::size_t size) noexcept {
    // operator new must return a distinct, non-null pointer even for size zero, while malloc(0)
    // may return null.
    void* p = std::malloc(size ? size : 1);
    // The counter is cut to its low byte, so neighbouring allocations differ and a value comes
    // back after 256 of them. Relaxed order is enough, as nothing else is synchronised through it.
    if (p) std::memset(p, static_cast<int>(next_fill.fetch_add(1, std::memory_order_relaxed) & 0xFF), size);
    return p;
}
}  // namespace

// Replacements must stand in the global namespace, which is why the helpers' unnamed namespace is
// closed first. The array forms call these by default, so they are covered too.
void* operator new(std::size_t size) {
    if (void* p = filled(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return filled(size); }
// The memory comes from malloc, so it has to go back through free; both deletes are replaced along
// with new for that reason.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// `len` counts bytes, not characters: one Han character takes 3, an emoji such as 😀 takes 4.
fw::TextRun run(std::size_t len, std::string family = ".SystemUIFont", float weight = 400,
                fw::FontStyle style = fw::FontStyle::normal) {
    fw::TextRun r;
    r.len = len;
    r.font.family = std::move(family);
    r.font.weight = weight;
    r.font.style = style;
    return r;
}

// Joins the glyphs of the font runs in line order, for tests that don't care where one face ends
// and the next begins.
std::vector<fw::ShapedGlyph> glyphs(const fw::ShapedLine& line) {
    std::vector<fw::ShapedGlyph> out;
    for (const auto& r : line.runs) out.insert(out.end(), r.glyphs.begin(), r.glyphs.end());
    return out;
}

// Family of the face that drew the glyphs at byte `index`.
std::string family_at(const fw::ShapedLine& line, std::size_t index) {
    for (const auto& r : line.runs)
        for (const auto& g : r.glyphs)
            if (g.index == index) return fw::font_face(r.font_id).family;
    return "<none>";
}

// gtest builds the fixture anew for each test, so the cache counts below start from zero.
class Text : public ::testing::Test {
protected:
    fw::TextSystem ts;
};

}  // namespace

TEST_F(Text, GlyphsCarryTheByteIndexOfTheirClusterStart) {
    // a, 你 (3 bytes), e + combining acute, ZWJ family emoji, b
    const std::string text = "a你e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467b";
    auto r = run(text.size());
    auto line = ts.shape_line(text, 16, std::span(&r, 1));
    auto gs = glyphs(line);
    // a takes 1 byte, 你 3, e 1 and the combining accent 2, so the family emoji starts at byte 7.
    const std::size_t family_start = 1 + 3 + 1 + 2;
    const std::size_t b_index = text.size() - 1;
    std::set<std::size_t> starts;
    for (const auto& g : gs) starts.insert(g.index);
    // The accent adds no start of its own: its cluster begins with the e at byte 4. The same goes
    // for the joiners and later members of the family.
    EXPECT_EQ(starts, (std::set<std::size_t>{0, 1, 4, family_start, b_index}));
    EXPECT_TRUE(std::ranges::is_sorted(gs, {}, &fw::ShapedGlyph::index));
    // The family sequence is one colour glyph, not three faces and two joiners.
    auto fam = std::ranges::count_if(gs, [&](const auto& g) { return g.index == family_start; });
    EXPECT_EQ(fam, 1);
    // The emoji flag must be set on the family glyph and on no other.
    for (const auto& g : gs) EXPECT_EQ(g.is_emoji, g.index == family_start) << g.index;
    EXPECT_EQ(line.len, text.size());
    EXPECT_GT(line.width, 0);
    EXPECT_EQ(line.x_for_index(0), 0);
    // The end of the text is a valid index too and gives the full width, as a caret after the last
    // character needs.
    EXPECT_EQ(line.x_for_index(text.size()), line.width);
}

TEST_F(Text, FallbackPicksCjkAndEmojiFacesInsideOneRun) {
    const std::string text = "Hi 你好 😀 ok";
    auto r = run(text.size(), "Helvetica Neue");
    auto line = ts.shape_line(text, 16, std::span(&r, 1));
    // Byte offsets: H 0, i 1, space 2, 你 3, 好 6, space 9, 😀 10.
    EXPECT_NE(family_at(line, 3).find("CJK"), std::string::npos);
    EXPECT_NE(family_at(line, 6).find("CJK"), std::string::npos);
    EXPECT_EQ(family_at(line, 10), "Noto Color Emoji");
    // Glyph 0 is the font's missing-glyph box, so any other id means that some face could draw the
    // character.
    for (const auto& g : glyphs(line)) EXPECT_NE(g.id, 0u) << "missing glyph at byte " << g.index;

    // A monospace run still draws Han through its fallback list.
    auto mono = run(text.size(), "Menlo");
    // The fallbacks are asked for by names that are not installed, so they have to go through the
    // aliases as well.
    mono.font.fallbacks = {"PingFang SC", "Apple Color Emoji"};
    auto code = ts.shape_line(text, 16, std::span(&mono, 1));
    EXPECT_EQ(family_at(code, 0), "DejaVu Sans Mono");
    EXPECT_NE(family_at(code, 3).find("CJK"), std::string::npos);
    EXPECT_EQ(family_at(code, 10), "Noto Color Emoji");
}

TEST_F(Text, EmojiPresentationFollowsVariationSelectors) {
    const std::string text = "\u2764\uFE0F\u2764\uFE0E";  // red heart, then text-style heart
    auto r = run(text.size(), "DejaVu Sans");
    auto line = ts.shape_line(text, 16, std::span(&r, 1));
    EXPECT_EQ(family_at(line, 0), "Noto Color Emoji");
    // Each heart and each selector takes 3 bytes, so the second heart starts at byte 6. U+FE0E
    // asks for the text form, which the run's own font draws.
    EXPECT_EQ(family_at(line, 6), "DejaVu Sans");
}

// If fallback faces changed the metrics, a line would jump in height as soon as someone typed an
// emoji or a Han character into it.
TEST_F(Text, AscentAndDescentDependOnTheRunFontNotOnFallbackCharacters) {
    std::vector<std::string> texts{"", "abc", "你好", "😀", "a你😀"};
    // The empty string comes first and sets the reference: even a line without glyphs must have
    // the font's height.
    std::optional<std::pair<float, float>> first;
    for (const auto& t : texts) {
        auto r = run(t.size());
        auto line = ts.shape_line(t, 20, std::span(&r, 1));
        EXPECT_GT(line.ascent, line.descent) << t;
        EXPECT_GT(line.descent, 0) << t;
        if (!first) first = {line.ascent, line.descent};
        EXPECT_FLOAT_EQ(line.ascent, first->first) << t;
        EXPECT_FLOAT_EQ(line.descent, first->second) << t;
    }
    // Metrics scale with the size.
    auto r = run(1);
    auto big = ts.shape_line("a", 40, std::span(&r, 1));
    // From size 20 to 40 the ascent doubles.
    EXPECT_FLOAT_EQ(big.ascent, first->first * 2);
}

TEST_F(Text, WeightPicksTheNearestFaceAsCssDoes) {
    // CSS looks in one direction first. Below 400 it tries lighter faces, so 300 finds 200; above
    // 500 heavier ones, so 550 finds 700. From 400 to 500 it goes up to 500, then down, so 450
    // finds 400. When that side is empty the other one is used: 100 in a family that starts at 400
    // gives 400, and 950 gives 700.
    struct Case {
        const char* family;
        float want;
        float got;
    };
    // Noto Sans CJK SC is installed at 400 and 700; DejaVu Sans at 200, 400, 700.
    const Case cases[] = {
        {"PingFang SC", 100, 400}, {"PingFang SC", 400, 400}, {"PingFang SC", 500, 400},  {"PingFang SC", 550, 700},
        {"PingFang SC", 600, 700}, {"PingFang SC", 950, 700}, {"DejaVu Sans", 300, 200},  {"DejaVu Sans", 100, 200},
        {"DejaVu Sans", 450, 400}, {"DejaVu Sans", 650, 700}, {"DejaVu Sans", 1000, 700},
    };
    for (const auto& c : cases) {
        fw::Font f;
        f.family = c.family;
        f.weight = c.want;
        EXPECT_EQ(fw::font_face(ts.font_id(f)).weight, c.got) << c.family << " " << c.want;
    }
}

TEST_F(Text, FamilyAliasesMapToInstalledFamilies) {
    struct Case {
        const char* asked;
        const char* family;
    };
    // Asked name and resulting family. Letter case does not matter, and an unknown or empty name
    // ends at the interface font, so a lookup always gives a usable face in these cases.
    const Case cases[] = {
        {".SystemUIFont", "Noto Sans CJK SC"},
        {"PingFang SC", "Noto Sans CJK SC"},
        {"Helvetica Neue", "Noto Sans CJK SC"},
        {"Apple Color Emoji", "Noto Color Emoji"},
        {".AppleSystemUIFontMonospaced", "DejaVu Sans Mono"},
        {"Menlo", "DejaVu Sans Mono"},
        {"Consolas", "DejaVu Sans Mono"},
        {"Times New Roman", "Noto Serif CJK SC"},
        {"dejavu serif", "DejaVu Serif"},
        {"No Such Family 42", "Noto Sans CJK SC"},
        {"", "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        fw::Font f;
        f.family = c.asked;
        EXPECT_EQ(fw::font_face(ts.font_id(f)).family, c.family) << c.asked;
    }
    EXPECT_FALSE(fw::family_alias("menlo").empty());
    // A family that is itself installed needs no alias, and the lookup returns an empty result.
    EXPECT_TRUE(fw::family_alias("Noto Sans CJK SC").empty());
}

TEST_F(Text, ItalicUsesAnItalicFaceOrSlantsTheUpright) {
    fw::Font sans;
    sans.family = "DejaVu Sans";
    sans.style = fw::FontStyle::italic;
    const auto& dejavu = fw::font_face(ts.font_id(sans));
    // The test accepts italic or oblique here; what counts is that the face is a slanted one of
    // its own, with no slant added.
    EXPECT_NE(dejavu.style, fw::FontStyle::normal);
    EXPECT_FALSE(dejavu.synthetic_oblique);

    // The default family has no italic face, so the upright one is chosen and marked to be slanted
    // when drawn.
    fw::Font ui;
    ui.style = fw::FontStyle::italic;
    const auto& cjk = fw::font_face(ts.font_id(ui));
    EXPECT_EQ(cjk.style, fw::FontStyle::normal);
    EXPECT_TRUE(cjk.synthetic_oblique);

    // A colour emoji font has neither italic nor bold, and its pictures must not be slanted or
    // thickened artificially.
    fw::Font emoji;
    emoji.family = "Apple Color Emoji";
    emoji.style = fw::FontStyle::italic;
    emoji.weight = 700;
    EXPECT_FALSE(fw::font_face(ts.font_id(emoji)).synthetic_oblique);
    EXPECT_FALSE(fw::font_face(ts.font_id(emoji)).synthetic_bold);

    // Bold where the family has only a regular face is emboldened; a real bold is not.
    fw::Font script;
    script.family = "DejaVu Sans Mono";
    script.weight = 700;
    // This family has a real bold face. The case that does get thickened is checked with KaTeX_AMS
    // in the next test.
    EXPECT_FALSE(fw::font_face(ts.font_id(script)).synthetic_bold);
    script.family = "Noto Color Emoji";
    EXPECT_FALSE(fw::font_face(ts.font_id(script)).synthetic_bold);
}

TEST_F(Text, FontsFromMemoryAreSelectableByTheirFamily) {
    std::vector<std::span<const std::byte>> fonts;
    for (auto path : fw::assets::list("fonts/katex/"))
        if (path.ends_with(".ttf")) fonts.push_back(*fw::assets::load(path));
    // The count is fixed because the error check below depends on the number of fonts before the
    // junk.
    ASSERT_EQ(fonts.size(), 20u);
    const std::byte junk[] = {std::byte{1}, std::byte{2}, std::byte{3}};
    fonts.push_back(std::span(junk));
    auto added = ts.add_fonts(fonts);
    // One unreadable font makes the call report an error, yet the twenty good ones are still
    // added, as the lookups below show.
    ASSERT_FALSE(added);
    // The junk is the twenty-first entry, and the message has to contain that number.
    EXPECT_NE(added.error().find("21"), std::string::npos);

    fw::Font f;
    f.family = "KaTeX_Main";
    const auto& regular = fw::font_face(ts.font_id(f));
    EXPECT_EQ(regular.family, "KaTeX_Main");
    EXPECT_EQ(regular.weight, 400);
    f.weight = 700;
    f.style = fw::FontStyle::italic;
    // The family brings its own bold italic, so neither weight nor slant may be imitated.
    const auto& bold_italic = fw::font_face(ts.font_id(f));
    EXPECT_EQ(bold_italic.weight, 700);
    EXPECT_EQ(bold_italic.style, fw::FontStyle::italic);
    EXPECT_FALSE(bold_italic.synthetic_oblique);
    EXPECT_FALSE(bold_italic.synthetic_bold);
    fw::Font ams;
    ams.family = "KaTeX_AMS";  // regular only
    ams.weight = 700;
    EXPECT_TRUE(fw::font_face(ts.font_id(ams)).synthetic_bold);

    auto names = ts.all_font_names();
    // A binary search works only on a sorted list, so this relies on the names being returned in
    // order.
    EXPECT_TRUE(std::ranges::binary_search(names, "KaTeX_Size4"));
    EXPECT_TRUE(std::ranges::binary_search(names, "DejaVu Sans Mono"));

    auto r = run(3, "KaTeX_Main");
    r.font.fallbacks = {"PingFang SC"};
    auto line = ts.shape_line("x你", 18, std::span(&r, 1));
    EXPECT_EQ(family_at(line, 0), "KaTeX_Main");
    EXPECT_NE(family_at(line, 1).find("CJK"), std::string::npos);
}

// Every allocation below starts filled with a byte other than the last
// one's, as a reused block of the program's allocator holds what was there:
// a cache key hashed with its padding would make the same line a new entry.
TEST_F(Text, ALineIsFoundAgainWhateverItsKeysMemoryHeld) {
    auto r = run(4);
    for (int i = 0; i < 8; ++i) (void)ts.shape_line("Edit", 13, std::span(&r, 1));
    // A single entry after eight calls means that seven of them found the line of the first.
    EXPECT_EQ(ts.cached_line_count(), 1u);
}

TEST_F(Text, LinesAreCachedPerFrameGeneration) {
    auto r = run(5);
    auto a = ts.shape_line("hello", 16, std::span(&r, 1));
    EXPECT_EQ(ts.cached_line_count(), 1u);
    ts.finish_frame();
    // The line was shaped one frame ago. Finding it there also carries it into the current frame,
    // which is why it outlives the next finish_frame().
    auto b = ts.shape_line("hello", 16, std::span(&r, 1));  // from the previous frame
    EXPECT_EQ(a, b);
    ts.finish_frame();
    EXPECT_EQ(ts.cached_line_count(), 1u);
    ts.finish_frame();
    ts.finish_frame();
    // Nobody asked for the line during the last frames, so it has been dropped. A line stays only
    // while it is used again by the following frame.
    EXPECT_EQ(ts.cached_line_count(), 0u);

    // Colour is not part of the key but comes back on every call.
    auto red = r;
    red.color = fw::rgb(0xff0000);
    auto c = ts.shape_line("hello", 16, std::span(&red, 1));
    // The glyph runs hold no colour and are equal for both calls. The colour sits in the
    // decorations, which follow the runs passed in this time.
    EXPECT_EQ(c.runs, a.runs);
    EXPECT_EQ(c.decorations.front().color, fw::rgb(0xff0000));
}

TEST_F(Text, DamagedInputShapesWithoutCrashing) {
    struct Case {
        std::string text;
        std::vector<fw::TextRun> runs;
        float size;
    };
    const std::string bad = "a\xff\xfe b\xe4\xbd";  // stray and cut-off bytes
    // Each case breaks one assumption: invalid UTF-8, run lengths that don't match the text, or a
    // size that is not a number, negative or huge. The string with a zero byte needs its length
    // given, or it would end at that byte.
    std::vector<Case> cases{
        {bad, {run(bad.size())}, 16},
        {"你好", {run(1), run(100)}, 16},  // a run boundary inside a character
        {"abc", {}, 16},                   // no runs
        {"abcdef", {run(2)}, 16},          // runs that stop early
        {"abc", {run(3)}, std::numeric_limits<float>::quiet_NaN()},
        {"abc", {run(3)}, -5},
        {std::string(20000, 'x'), {run(20000)}, 16},
        {std::string("\0\t\r", 3), {run(3)}, 16},
        {"abc", {run(3)}, 1e30f},
    };
    for (const auto& c : cases) {
        auto line = ts.shape_line(c.text, c.size, c.runs);
        EXPECT_EQ(line.len, c.text.size());
        // The decorations must cover the text exactly once by length, whether the runs given were
        // too short, too long or absent. Painting can then walk through them without a gap.
        std::size_t covered = 0;
        for (const auto& d : line.decorations) covered += d.len;
        EXPECT_EQ(covered, c.text.size());
        for (const auto& g : glyphs(line)) EXPECT_LE(g.index, c.text.size());
        // An infinite or NaN width would spread into each layout computed from it.
        EXPECT_TRUE(std::isfinite(line.width));
    }
    // Tabs and other control characters are blank, not missing-glyph boxes.
    auto r = run(5, "Menlo");
    auto tabbed = ts.shape_line("a\tb\r\x01", 16, std::span(&r, 1));
    for (const auto& g : glyphs(tabbed)) EXPECT_NE(g.id, 0u) << g.index;
}

TEST_F(Text, LabelLinesBreakAtSpacesAndBetweenIdeographsOutsideKinsoku) {
    // Widths are taken from the same font and size as the shaped text, so the limits below don't
    // depend on the font's actual figures.
    auto measure = [&](std::string_view s) { return ts.measure(s, 16, fw::Font{}); };
    {
        const std::string text = "hello world foo";
        // One unit of slack keeps rounding from pushing the last word that should fit onto the
        // next line.
        auto lines = ts.shape_text(text, 16, std::vector{run(text.size())}, measure("hello world") + 1);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].wrap_boundaries.size(), 1u);
        // The second line starts after the space: "hello world " is 12 bytes long.
        EXPECT_EQ(lines[0].visual_line_start(1), 12u);
    }
    {
        // The comma may not start a line: it goes down with the ideograph before it.
        const std::string text = "你好，世界";
        auto lines = ts.shape_text(text, 16, std::vector{run(text.size())}, measure("你好") + 1);
        // The limit holds two characters, and each takes 3 bytes. 你 stays alone, 好 moves down with
        // the comma, and 世界 follows: the lines start at 0, 3 and 9.
        ASSERT_EQ(lines[0].wrap_boundaries.size(), 2u);
        EXPECT_EQ(lines[0].visual_line_start(1), 3u);
        EXPECT_EQ(lines[0].visual_line_start(2), 9u);
        // Min-content: the widest unbreakable piece, the ideograph with its comma.
        EXPECT_FLOAT_EQ(fw::min_label_width(text, lines[0].unwrapped),
                        lines[0].unwrapped.x_for_index(9) - lines[0].unwrapped.x_for_index(3));
    }
    {
        const std::string text = "abcdefghijklmnopqrstuvwxyz";
        // There is no place to break inside this word, so it has to be split between letters to
        // keep within the width. With room for about five letters, 26 of them need at least five
        // breaks.
        auto lines = ts.shape_text(text, 16, std::vector{run(text.size())}, measure("abcde"));
        EXPECT_GE(lines[0].wrap_boundaries.size(), 5u);
    }
    {
        // No width is given, so only the line feeds split the text. They belong to none of the
        // lines, and two in a row leave an empty one between.
        auto lines = ts.shape_text("one\n\ntwo", 16, std::vector{run(8)});
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].unwrapped.len, 0u);
        EXPECT_EQ(lines[2].unwrapped.len, 3u);
    }
}

TEST_F(Text, TruncationAndClampEndWithTheEllipsis) {
    const std::string text = "这是一个很长很长的标题，放不下";
    auto runs = std::vector{run(text.size())};
    // The limits are fractions of the measured width, so the test holds for any font metrics.
    float full = ts.measure(text, 14, fw::Font{});
    // One line that does not wrap, cut to `width`.
    auto one_line = [&](float width) {
        fw::LabelOptions opt;
        opt.width = width;
        opt.wrap = false;
        opt.truncate = "…";
        auto label = ts.layout_label(text, 14, 20, runs, opt);
        EXPECT_EQ(label.lines.size(), 1u);
        return label.lines.at(0).unwrapped;
    };
    // A line exactly as wide as the limit fits and must not be cut.
    EXPECT_EQ(one_line(full).len, text.size());

    auto cut = one_line(full / 2);
    EXPECT_LE(cut.width, full / 2);
    EXPECT_LT(cut.len, text.size());
    // Even a width too small for the ellipsis leaves the ellipsis, 3 bytes long, and not an empty
    // line.
    EXPECT_EQ(one_line(1).len, std::string("…").size());

    fw::LabelOptions opt;
    opt.width = full / 3;
    opt.truncate = "…";
    opt.line_clamp = 2;
    auto label = ts.layout_label(text, 14, 20, runs, opt);
    // A shaped line may cover several rows, and the clamp counts rows, so they are added up over
    // the lines.
    std::size_t visual = 0;
    for (const auto& l : label.lines) visual += l.visual_line_count();
    EXPECT_EQ(visual, 2u);
    EXPECT_TRUE(label.truncated);
    // Two rows of line height 20.
    EXPECT_FLOAT_EQ(label.size.height, 40);
    EXPECT_LE(label.size.width, full / 3);

    // With wrapping off and no clamp, the width alone has to bring about the cut.
    opt.wrap = false;
    opt.line_clamp.reset();
    auto nowrap = ts.layout_label(text, 14, 20, runs, opt);
    ASSERT_EQ(nowrap.lines.size(), 1u);
    EXPECT_TRUE(nowrap.truncated);
    EXPECT_LE(nowrap.lines[0].unwrapped.width, full / 3);

    // Lines hidden by the clamp put the ellipsis after the last shown line,
    // even when that line fits.
    fw::LabelOptions two;
    // Wide enough for every line here, so only the clamp can cause a truncation.
    two.width = 500;
    two.truncate = "…";
    two.line_clamp = 2;
    auto three = ts.layout_label("a\nb\nc", 14, 20, std::vector{run(5)}, two);
    ASSERT_EQ(three.lines.size(), 2u);
    EXPECT_EQ(three.lines[0].unwrapped.len, 1u);
    // The letter takes 1 byte and the ellipsis 3. The first line keeps its single byte, as nothing
    // is hidden directly by it.
    EXPECT_EQ(three.lines[1].unwrapped.len, 1u + std::string("…").size());
    EXPECT_TRUE(three.truncated);
    // With three lines allowed nothing is hidden, so the ellipsis must not appear.
    two.line_clamp = 3;
    EXPECT_FALSE(ts.layout_label("a\nb\nc", 14, 20, std::vector{run(5)}, two).truncated);
}

TEST_F(Text, PaintedRunsFollowDecorationsAndStoredPositions) {
    // Three runs of three letters in one font, so the differences in the painted result come from
    // the decorations alone.
    std::vector<fw::TextRun> runs{run(3), run(3), run(3)};
    runs[0].color = fw::rgb(0x112233);
    runs[0].background_color = fw::rgb(0xffff00);
    runs[1].color = fw::rgb(0x445566);
    runs[1].background_color = fw::rgb(0xffff00);
    // The underline has no colour of its own and takes that of the text.
    runs[1].underline = fw::UnderlineStyle{1, std::nullopt, true};
    runs[2].color = fw::Hsla{};  // invisible: an inline object stands here
    runs[2].strikethrough = fw::StrikethroughStyle{};
    auto line = ts.shape_line("abcdefghi", 16, runs);
    line.runs[0].glyphs[1].position.x += 5;  // callers may move glyphs

    auto paint = fw::paint_line(line, {10, 100}, 24);
    // The invisible third run gives no glyphs to paint, but its strikethrough is still painted.
    ASSERT_EQ(paint.glyph_runs.size(), 2u);
    EXPECT_EQ(paint.glyph_runs[0].color, fw::rgb(0x112233));
    EXPECT_EQ(paint.glyph_runs[0].glyphs.size(), 3u);
    // The moved position must be used as stored; working it out again from the advances would lose
    // the 5 units.
    EXPECT_FLOAT_EQ(paint.glyph_runs[0].glyphs[1].origin.x, 10 + line.runs[0].glyphs[1].position.x);
    // The space left over in the row, 24 minus ascent and descent, is split evenly above and below
    // the text. The baseline lies one ascent below the upper half.
    float baseline = 100 + (24 - line.ascent - line.descent) / 2 + line.ascent;
    EXPECT_FLOAT_EQ(paint.glyph_runs[0].glyphs[0].origin.y, baseline);
    ASSERT_EQ(paint.backgrounds.size(), 1u);  // two runs of one colour, one box
    EXPECT_FLOAT_EQ(paint.backgrounds[0].bounds.top(), 100);
    EXPECT_FLOAT_EQ(paint.backgrounds[0].bounds.size.height, 24);
    ASSERT_EQ(paint.underlines.size(), 1u);
    EXPECT_TRUE(paint.underlines[0].wavy);
    EXPECT_EQ(paint.underlines[0].color, fw::rgb(0x445566));
    // y grows downwards: the underline lies below the baseline, the strikethrough above it.
    EXPECT_GT(paint.underlines[0].origin.y, baseline);
    ASSERT_EQ(paint.strikethroughs.size(), 1u);
    EXPECT_LT(paint.strikethroughs[0].origin.y, baseline);

    // Wrapped: the second visual line starts at the left edge of its own row.
    fw::WrappedLine wrapped{line, {{0, 4}}, 40.f};
    // One top for each visual line. The second is 30 and not 24, so rows need not follow each
    // other at the line height.
    std::vector<float> tops{0, 30};
    auto two = fw::paint_wrapped_line(wrapped, {0, 0}, 24, tops, fw::TextAlign::left, 100);
    auto second = std::ranges::find_if(two.glyph_runs, [](const auto& r) { return r.glyphs[0].origin.y > 30; });
    ASSERT_NE(second, two.glyph_runs.end());
    // In the unwrapped line e stands further right; its row has to be shifted so that its first
    // glyph begins at 0.
    EXPECT_FLOAT_EQ(second->glyphs[0].origin.x, 0);
    EXPECT_EQ(second->color, fw::rgb(0x445566));
}
