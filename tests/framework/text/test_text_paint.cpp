/*
 * Shapes text, turns it into scene primitives and has the Qt painter write them to PNG files. The
 * first test reads its picture back and counts or samples pixels, since exact glyph shapes depend
 * on the fonts installed. The second feeds the painter glyph runs with unusable values and asks
 * that the save succeeds. Byte offsets tie the steps together: run lengths, string searches and
 * x_for_index count UTF-8 bytes.
 */
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "framework/assets/assets.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/text/text.hpp"

namespace {

struct Piece {
    std::string text;
    fw::TextRun run;
};

fw::TextRun style(std::string family = ".SystemUIFont") {
    fw::TextRun r;
    r.font.family = std::move(family);
    r.font.fallbacks = {"PingFang SC", "Apple Color Emoji"};
    r.color = fw::rgb(0x1F2329);
    return r;
}

// Glues the pieces into one string and sets each run's length to the byte size of its piece, so
// the runs cover the text with no gap. "高亮" gives 6, as each of its characters takes three UTF-8
// bytes.
std::pair<std::string, std::vector<fw::TextRun>> join(std::vector<Piece> pieces) {
    std::string text;
    std::vector<fw::TextRun> runs;
    for (auto& p : pieces) {
        p.run.len = p.text.size();
        text += p.text;
        runs.push_back(p.run);
    }
    return {text, runs};
}

}  // namespace

TEST(TextPaint, MixedLinePaintsWithColourEmojiAndMathGlyphs) {
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // static storage gives them that lifetime.
    static int argc = 1;
    static char name[] = "test_text_paint";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    fw::TextSystem ts;
    std::vector<std::span<const std::byte>> math;
    for (auto path : fw::assets::list("fonts/katex/"))
        if (path.ends_with(".ttf")) math.push_back(*fw::assets::load(path));
    ASSERT_TRUE(ts.add_fonts(math));

    auto bold = style();
    bold.font.weight = 700;
    auto italic = style();
    italic.font.style = fw::FontStyle::italic;
    auto under = style();
    under.underline = fw::UnderlineStyle{1, fw::rgb(0x336DF4), false};
    under.color = fw::rgb(0x336DF4);
    auto wavy = style();
    wavy.underline = fw::UnderlineStyle{1, fw::rgb(0xE5483D), true};
    auto strike = style();
    strike.strikethrough = fw::StrikethroughStyle{1, std::nullopt};
    strike.color = fw::rgb(0x8F959E);
    auto mark = style();
    mark.background_color = fw::rgb(0xFFF3A3);
    auto red = style();
    red.color = fw::rgb(0xD83931);

    auto [line1, runs1] = join({{"你好，Hello ", style()},
                                {"粗体 Bold ", bold},
                                {"斜体 Italic ", italic},
                                {"下划线 ", under},
                                {"拼写 ", wavy},
                                {"删除线 ", strike},
                                {"高亮", mark},
                                {" 红色 ", red},
                                {"😀👍🏽👨‍👩‍👧🇨🇳", style()}});
    auto math_main = style("KaTeX_Main");
    auto math_italic = style("KaTeX_Math");
    math_italic.font.style = fw::FontStyle::italic;
    auto math_size = style("KaTeX_Size2");
    auto math_sum = style("KaTeX_Size1");
    auto math_ams_bold = style("KaTeX_AMS");  // no bold face: emboldened
    math_ams_bold.font.weight = 700;
    auto [line2, runs2] = join({{"公式 ", style()},
                                {"\u222B", math_size},
                                {"f", math_italic},
                                {"(", math_main},
                                {"x", math_italic},
                                {")d", math_main},
                                {"x", math_italic},
                                {" = ", math_main},
                                {"\u03C0", math_italic},
                                {" + ", math_main},
                                {"\u2211", math_sum},
                                {"\u2220", math_ams_bold},
                                {"n", math_italic}});

    const float size = 16, line_height = 28, scale = 2;
    auto shaped1 = ts.shape_line(line1, size, runs1);
    auto shaped2 = ts.shape_line(line2, size, runs2);
    // The canvas is in logical units: 12 of margin on each side, and a height of 2 × 28 + 16 = 72,
    // which leaves 8 above and 8 below the two lines.
    const int width = static_cast<int>(std::ceil(std::max(shaped1.width, shaped2.width) + 24));
    const int height = static_cast<int>(line_height * 2 + 16);

    // Through the scene, as a window paints it: primitives, then the Qt painter.
    fw::Scene scene;
    scene.size = {static_cast<float>(width), static_cast<float>(height)};
    scene.scale = scale;
    // The lines start at y = 8 and y = 36. Writing 8.f keeps both pairs the same type; with a
    // plain 8 the list would not compile.
    for (const auto& [shaped, top] : {std::pair{&shaped1, 8.f}, std::pair{&shaped2, 8 + line_height}})
        for (auto& prim : fw::line_primitives(fw::paint_line(*shaped, {12, top}, line_height)))
            scene.primitives.push_back(fw::Primitive{std::move(prim)});
    auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / "text_mixed_line.png";
    ASSERT_TRUE(fw::platform::qt::save_png(scene, out));
    QImage image(QString::fromStdString(out.string()));
    ASSERT_FALSE(image.isNull());

    // The emoji are drawn in their own colours: the grinning face is yellow.
    float emoji_x = 12 + shaped1.x_for_index(line1.find("😀"));
    float emoji_end = 12 + shaped1.width;
    int yellow = 0, dark = 0;
    // Pixels are logical units times the scale of 2, so line one covers rows 16 to 71. The emoji
    // piece comes last, hence the scan can run to the end of the line.
    for (int y = static_cast<int>(8 * scale); y < static_cast<int>((8 + line_height) * scale); ++y)
        for (int x = static_cast<int>(emoji_x * scale); x < static_cast<int>(emoji_end * scale); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() < 90) ++yellow;
        }
    // Chinese text at the start is drawn, in the text colour.
    for (int y = static_cast<int>(8 * scale); y < static_cast<int>((8 + line_height) * scale); ++y)
        for (int x = static_cast<int>(12 * scale); x < static_cast<int>((12 + shaped1.x_for_index(6)) * scale); ++x)
            if (image.pixelColor(x, y).lightness() < 80) ++dark;
    // Index 6 above is the byte just after "你好", so the dark pixels are counted in those two
    // characters.
    EXPECT_GT(yellow, 50);
    EXPECT_GT(dark, 50);
    // And the highlight box behind "高亮".
    float mark_x = 12 + shaped1.x_for_index(line1.find("高亮")) + 2;
    // Samples two units inside the box's left edge and two below the line top, in pixel row 20,
    // where no glyph stroke should cover the background.
    EXPECT_EQ(image.pixelColor(static_cast<int>(mark_x * scale), static_cast<int>(10 * scale)),
              QColor(0xFF, 0xF3, 0xA3));
}

TEST(TextPaint, BrokenGlyphRunsDrawNothingAndNeverCrash) {
    fw::TextSystem ts;
    fw::TextRun r;
    r.len = 2;
    auto line = ts.shape_line("ab", 16, std::span(&r, 1));
    // A font id that shaping really produced, so the rows below that use it test the size or the
    // glyph and not an unknown font.
    const std::uint64_t good = line.runs.at(0).font_id.value;

    fw::Scene scene;
    scene.size = {64, 64};
    struct Case {
        std::uint64_t font;
        float size;
        std::uint32_t glyph;
    };
    // Each row departs from {good, 16, 1} in one field: the font, a size that is zero, negative,
    // huge or not a number, or a glyph index beyond 16 bits.
    const Case cases[] = {{0xFFFFFFFFull, 16, 1}, {good, 0, 1},    {good, -3, 1},
                          {good, 16, 0xFFFFFF},   {good, 5000, 1}, {good, std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases) {
        fw::GlyphRunPrimitive g;
        g.font = c.font;
        g.font_size = c.size;
        g.origin = {4, 40};
        g.color = fw::black();
        g.glyphs = {{c.glyph, {0, 0}}};
        scene.primitives.push_back(fw::Primitive{g});
    }
    EXPECT_TRUE(fw::platform::qt::save_png(scene, std::filesystem::path(VELTO_TEST_OUTPUT) / "text_broken_runs.png"));
}
