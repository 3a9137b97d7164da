/*
 * Paints a column of formulas into an image, saves it as a PNG and checks that ink landed where
 * the layout says. Each formula is laid out first, because the image height is the sum of their
 * heights; their items then become scene primitives, which a small painter draws with Qt. Layout
 * works in logical units and the image has twice as many pixels, so each pixel check multiplies by
 * the scale.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <filesystem>

#include "framework/platform/qt/painter.hpp"
#include "tests/src/math/math_fixture.hpp"

using namespace velto::math;

namespace {

QColor qcolor(const fw::Hsla& c) {
    auto v = fw::to_rgba8(c);
    return QColor(v.r, v.g, v.b, v.a);
}

// An SVG piece as the scene painter draws it: rendered, then used as a mask
// for one colour.
QImage svg_mask(const fw::SvgPrimitive& s, int w, int h, float scale) {
    // Rendered at device resolution, so the piece stays sharp when it is later drawn into a
    // rectangle of logical units.
    QImage img(int(std::ceil(w * scale)), int(std::ceil(h * scale)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and leftover alpha would become part of the mask.
    img.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray::fromStdString(*s.data));
    QPainter p(&img);
    renderer.render(&p, QRectF(0, 0, img.width(), img.height()));
    // SourceIn keeps the fill only where the SVG left alpha, so its own colours are replaced and
    // its soft edges stay.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), qcolor(s.color));
    return img;
}

// List order is paint order: later primitives cover earlier ones.
void draw(QPainter& p, const std::vector<fw::PrimitiveKind>& prims, float scale) {
    for (const auto& prim : prims) {
        if (auto* q = std::get_if<fw::Quad>(&prim)) {
            p.fillRect(QRectF(q->bounds.left(), q->bounds.top(), q->bounds.size.width, q->bounds.size.height),
                       qcolor(std::get<fw::Hsla>(q->background)));
        } else if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&prim)) {
            fw::platform::qt::paint_glyph_run(p, *g);
        } else if (auto* s = std::get_if<fw::SvgPrimitive>(&prim)) {
            // The mask is made for the rounded-up size and drawn into a rectangle of that same
            // size, so it is not stretched.
            QImage mask =
                svg_mask(*s, int(std::ceil(s->bounds.size.width)), int(std::ceil(s->bounds.size.height)), scale);
            p.drawImage(QRectF(s->bounds.left(), s->bounds.top(), std::ceil(s->bounds.size.width),
                               std::ceil(s->bounds.size.height)),
                        mask);
        }
    }
}

bool inked(const QImage& img, QRect r) {
    // Clipping keeps pixel() within the image. A rectangle wholly outside becomes empty and counts
    // as not inked.
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160) return true;
    return false;
}

}  // namespace

TEST(MathPaint, FormulasRenderIntoPng) {
    // QGuiApplication keeps references to argc and argv, so both must live as long as the
    // application object.
    static int argc = 1;
    static char name[] = "test_math_paint";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    const char* formulas[] = {
        "x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}",
        "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}\\begin{bmatrix}1\\end{bmatrix}\\begin{vmatrix}x\\end{vmatrix}",
        "\\cancel{x+y} \\quad \\widehat{abc} \\quad \\vec{v}",
        "\\overbrace{a+b+c}^{n} \\xrightarrow{f} \\sum_{i=1}^{n} i^2",
        "\\begin{aligned}f(x)&=x^2\\\\g(x)&=\\int_0^x t\\,dt\\end{aligned}",
        "E=mc^2 \\tag{1}",
        "\\text{中文} \\mathbb{R} \\mathcal{L}",
    };
    const float size = 24, scale = 2, width = 640, gap = 16;
    struct Placed {
        SharedLayout layout;
        // The upper edge in logical units; the baseline lies one ascent below it.
        float top;
    };
    std::vector<Placed> placed;
    float y = gap;
    for (const char* f : formulas) {
        auto l = layout_formula(f, true, size, fw::rgb(0x1F2329), 0, math_test::text());
        ASSERT_TRUE(l) << f;
        placed.push_back({l, y});
        y += l->ascent + l->depth + gap;
    }

    QImage img(int(width * scale), int(y * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    std::vector<fw::PrimitiveKind> prims;
    for (const auto& [l, top] : placed) {
        const fw::Point origin{gap, top + l->ascent};
        // The origin is the left end of the baseline, as item positions are relative to it.
        item_primitives(l->items, origin, prims);
        // The number is aligned to the right: its box ends one gap before the image edge, on the
        // formula's baseline.
        if (l->tag) item_primitives(l->tag->items, {width - gap - l->tag->width, origin.y}, prims);
    }
    draw(p, prims, scale);
    p.end();

    // Saving does not create directories, so the folder has to exist first.
    std::filesystem::create_directories(VELTO_TEST_OUTPUT);
    const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / "math_formulas.png";
    ASSERT_TRUE(img.save(QString::fromStdString(out.string())));

    for (const auto& [l, top] : placed) {
        QRect box(int(gap * scale), int(top * scale), int(l->width * scale), int((l->ascent + l->depth) * scale));
        EXPECT_TRUE(inked(img, box));
    }

    // The cancel stroke runs corner to corner of its box: both ends show ink.
    const auto& cancel = placed[2];
    const SvgItem* stroke = nullptr;
    // The same formula has other SVG pieces, such as the wide hat; the line element singles out
    // the stroke.
    for (const auto& item : cancel.layout->items)
        if (auto* s = std::get_if<SvgItem>(&item); s && s->data->find("<line") != std::string::npos) stroke = s;
    ASSERT_NE(stroke, nullptr);
    const float ox = gap + stroke->x, oy = cancel.top + cancel.layout->ascent + stroke->y;
    // A window of 6 by 6 pixels around a point given as fractions of the stroke's box, which
    // tolerates rounding and antialiasing.
    auto corner = [&](float fx, float fy) {
        return QRect(int((ox + fx * stroke->width) * scale) - 3, int((oy + fy * stroke->height) * scale) - 3, 6, 6);
    };
    // With y pointing down, these are the lower left and upper right ends, each 5% inside the box.
    EXPECT_TRUE(inked(img, corner(0.05f, 0.95f)));
    EXPECT_TRUE(inked(img, corner(0.95f, 0.05f)));
}
