#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/assets/assets.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/text/text.hpp"

namespace {

QColor qcolor(const fw::Hsla& c) {
    auto v = fw::to_rgba8(c);
    return QColor(v.r, v.g, v.b, v.a);
}

// Draws the primitives of a text line the way the scene painter does: quads,
// glyph runs through the text system's hook, straight or wavy lines.
void draw(QPainter& p, const std::vector<fw::PrimitiveKind>& prims) {
    for (const auto& prim : prims) {
        if (auto* q = std::get_if<fw::Quad>(&prim)) {
            p.fillRect(QRectF(q->bounds.left(), q->bounds.top(), q->bounds.size.width, q->bounds.size.height),
                       qcolor(std::get<fw::Hsla>(q->background)));
        } else if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&prim)) {
            fw::platform::qt::paint_glyph_run(p, *g);
        } else if (auto* u = std::get_if<fw::Underline>(&prim)) {
            QPen pen(qcolor(u->color), u->thickness);
            p.setPen(pen);
            if (u->wavy) {
                QPainterPath path({u->origin.x, u->origin.y});
                for (float x = 0; x < u->width; x += 2)
                    path.lineTo(u->origin.x + x + 2, u->origin.y + ((static_cast<int>(x / 2) % 2) ? -1.5f : 1.5f));
                p.drawPath(path);
            } else {
                p.drawLine(QPointF(u->origin.x, u->origin.y), QPointF(u->origin.x + u->width, u->origin.y));
            }
        } else if (auto* s = std::get_if<fw::Strikethrough>(&prim)) {
            p.setPen(QPen(qcolor(s->color), s->thickness));
            p.drawLine(QPointF(s->origin.x, s->origin.y), QPointF(s->origin.x + s->width, s->origin.y));
        }
    }
}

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
    const int width = static_cast<int>(std::ceil(std::max(shaped1.width, shaped2.width) + 24));
    const int height = static_cast<int>(line_height * 2 + 16);

    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        draw(p, fw::line_primitives(fw::paint_line(shaped1, {12, 8}, line_height)));
        draw(p, fw::line_primitives(fw::paint_line(shaped2, {12, 8 + line_height}, line_height)));
    }
    std::filesystem::create_directories(VELTO_TEST_OUTPUT);
    auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / "text_mixed_line.png";
    ASSERT_TRUE(image.save(QString::fromStdString(out.string())));

    // The emoji are drawn in their own colours: the grinning face is yellow.
    float emoji_x = 12 + shaped1.x_for_index(line1.find("😀"));
    float emoji_end = 12 + shaped1.width;
    int yellow = 0, dark = 0;
    for (int y = static_cast<int>(8 * scale); y < static_cast<int>((8 + line_height) * scale); ++y)
        for (int x = static_cast<int>(emoji_x * scale); x < static_cast<int>(emoji_end * scale); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() < 90) ++yellow;
        }
    // Chinese text at the start is drawn, in the text colour.
    for (int y = static_cast<int>(8 * scale); y < static_cast<int>((8 + line_height) * scale); ++y)
        for (int x = static_cast<int>(12 * scale); x < static_cast<int>((12 + shaped1.x_for_index(6)) * scale); ++x)
            if (image.pixelColor(x, y).lightness() < 80) ++dark;
    EXPECT_GT(yellow, 50);
    EXPECT_GT(dark, 50);
    // And the highlight box behind "高亮".
    float mark_x = 12 + shaped1.x_for_index(line1.find("高亮")) + 2;
    EXPECT_EQ(image.pixelColor(static_cast<int>(mark_x * scale), static_cast<int>(10 * scale)), QColor(0xFF, 0xF3, 0xA3));
}
