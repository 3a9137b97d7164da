// The painter keeps scaled pictures and blurred shadows between frames; what
// a frame shows must not depend on whether it found them kept.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPluginLoader>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "framework/platform/qt/painter.hpp"

namespace {

using namespace fw;

std::shared_ptr<const Bitmap> gradient(int w, int h, std::uint8_t blue) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &b->rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            px[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
            px[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            px[2] = blue;
            px[3] = 255;
        }
    return b;
}

Scene scene_of(Size size, float scale, std::vector<PrimitiveKind> kinds) {
    Scene s;
    s.size = size;
    s.scale = scale;
    for (auto& k : kinds) s.primitives.push_back({std::move(k), std::nullopt, 1, 0});
    return s;
}

Bitmap capture(const Scene& s) {
    auto b = platform::qt::capture_scene(s);
    EXPECT_TRUE(b) << (b ? "" : b.error());
    return b ? *b : Bitmap{};
}

int largest_difference(const Bitmap& a, const Bitmap& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return most;
}

std::array<int, 3> pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = &b.rgba[(std::size_t(y) * std::size_t(b.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

TEST(PainterKeptPictures, LaterFramesLookLikeTheFirst) {
    const struct {
        const char* name;
        float scale;
        Bounds bounds;
        Bounds source;
        Corners<float> radii;
    } cases[] = {
        {"shrunk", 1, {{10, 12}, {60, 40}}, {{0, 0}, {120, 80}}, {}},
        {"enlarged", 1, {{4, 4}, {200, 130}}, {{0, 0}, {120, 80}}, {}},
        {"hidpi", 2, {{10, 12}, {60, 40}}, {{0, 0}, {120, 80}}, {}},
        {"rounded", 1, {{10, 12}, {60, 40}}, {{0, 0}, {120, 80}}, Corners<float>::all(8)},
        {"cropped source", 1, {{10, 12}, {50, 50}}, {{20, 10}, {60, 60}}, {}},
    };
    for (const auto& c : cases) {
        const auto bitmap = gradient(120, 80, 40);
        const Scene s = scene_of({220, 150}, c.scale, {ImagePrimitive{c.bounds, c.source, bitmap, c.radii, false}});
        const Bitmap first = capture(s);
        const Bitmap second = capture(s);
        const Bitmap third = capture(s);
        EXPECT_EQ(largest_difference(first, second), 0) << c.name;
        EXPECT_EQ(second, third) << c.name;
    }
}

TEST(PainterKeptPictures, ANewBitmapShowsItsOwnPixels) {
    const Bounds at{{0, 0}, {40, 40}};
    const Bounds whole{{0, 0}, {80, 80}};
    std::shared_ptr<const Bitmap> first = gradient(80, 80, 0);
    const Scene before = scene_of({40, 40}, 1, {ImagePrimitive{at, whole, first, {}, false}});
    (void)capture(before);
    EXPECT_EQ(pixel(capture(before), 20, 20)[2], 0);
    first.reset();
    // Same size, maybe the same address: the kept picture of the old one must not show.
    const auto second = gradient(80, 80, 250);
    const Bitmap after = capture(scene_of({40, 40}, 1, {ImagePrimitive{at, whole, second, {}, false}}));
    EXPECT_GE(pixel(after, 20, 20)[2], 245);
}

TEST(PainterKeptShadows, RepeatsMatchAndAnotherColourIsItsOwn) {
    const auto shadow = [](Hsla color) {
        return scene_of({120, 80}, 1, {Shadow{{{20, 20}, {60, 30}}, Corners<float>::all(6), color, 8}});
    };
    const Bitmap grey = capture(shadow(Hsla{0, 0, 0, 0.5f}));
    EXPECT_EQ(capture(shadow(Hsla{0, 0, 0, 0.5f})), grey);
    EXPECT_LT(pixel(grey, 50, 35)[0], 200) << "the shadow is drawn";
    const Bitmap red = capture(shadow(Hsla{0, 1, 0.5f, 0.5f}));
    EXPECT_GT(pixel(red, 50, 35)[0], pixel(red, 50, 35)[1] + 50) << "not the grey one kept";
}

// Rectangles on whole pixels take a cheaper fill than rounded or
// fractional ones; it must paint what the path fill paints, under a plain
// mask and a rounded one, at one and two device pixels per point.
TEST(PainterQuads, WholePixelRectanglesPaintAsTheirPathsDo) {
    struct Case {
        const char* name;
        Bounds bounds;
        Hsla color;
        float scale;
        std::optional<ContentMask> mask;
    };
    const Hsla opaque = rgb(0xC81E5A), translucent = rgba(0xC81E5A80), faint = rgba(0x3366CC02);
    const ContentMask plain{{{10, 8}, {50, 30}}};
    const ContentMask rounded{{{10.5f, 8.25f}, {50, 30}}, Corners<float>::all(6)};
    const Case cases[] = {
        {"opaque", {{3, 4}, {50, 20}}, opaque, 1, std::nullopt},
        {"translucent", {{3, 4}, {50, 20}}, translucent, 1, std::nullopt},
        {"nearly transparent", {{0, 0}, {80, 60}}, faint, 1, std::nullopt},
        {"one pixel", {{10, 7}, {1, 1}}, opaque, 1, std::nullopt},
        {"at twice the density", {{3, 4}, {50, 20}}, translucent, 2, std::nullopt},
        {"half points at twice the density", {{3.5f, 4.5f}, {50, 20}}, opaque, 2, std::nullopt},
        {"under a mask", {{3, 4}, {50, 20}}, translucent, 1, plain},
        {"under a rounded mask", {{3, 4}, {50, 20}}, translucent, 1, rounded},
        {"fractional", {{3.3f, 4.6f}, {50.2f, 20}}, translucent, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        Scene scene = scene_of({80, 60}, c.scale, {Quad{c.bounds, c.color}});
        scene.primitives[0].mask = c.mask;
        QImage want(int(80 * c.scale), int(60 * c.scale), QImage::Format_ARGB32_Premultiplied);
        want.fill(Qt::white);
        {
            QPainter p(&want);
            p.scale(c.scale, c.scale);
            p.setRenderHint(QPainter::Antialiasing);
            if (c.mask) {
                const Bounds& m = c.mask->bounds;
                QPainterPath clip;
                clip.addRoundedRect(m.left(), m.top(), m.size.width, m.size.height, c.mask->corner_radii.top_left,
                                    c.mask->corner_radii.top_left);
                p.setClipPath(clip);
            }
            QPainterPath path;
            path.addRect(c.bounds.left(), c.bounds.top(), c.bounds.size.width, c.bounds.size.height);
            const Rgba8 v = to_rgba8(c.color);
            p.fillPath(path, QColor(v.r, v.g, v.b, v.a));
        }
        const QImage rgba = want.convertToFormat(QImage::Format_RGBA8888);
        const Bitmap got = capture(scene);
        ASSERT_EQ(got.width, rgba.width()) << c.name;
        std::size_t differ = 0;
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width() * 4; ++x)
                differ +=
                    got.rgba[std::size_t(y) * std::size_t(got.width) * 4 + std::size_t(x)] != rgba.constScanLine(y)[x];
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

// Images are decoded on worker threads. In a program without an application
// object, Qt ties the image-format plugins to the first thread that makes a
// QObject; a worker that finishes leaves them pointing at its freed data, and
// destroying them at exit corrupts the heap. Run alone, as ctest runs it, the
// worker is the first to touch Qt here.
TEST(ImageDecoding, PluginsStayWithTheInstallingThreadWhenAWorkerDecodesFirst) {
    platform::qt::install_image_decoder();
    std::thread worker([] {
        auto png = platform::qt::encode_png(*gradient(4, 3, 90));
        ASSERT_TRUE(png);
        // Read from memory without a format name, the reader asks every plugin.
        EXPECT_TRUE(platform::qt::decode_image(*png));
    });
    worker.join();
    QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats");
    int plugins = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        QPluginLoader loader(dir.absoluteFilePath(name));
        QObject* plugin = loader.instance();
        if (!plugin) continue;
        ++plugins;
        EXPECT_EQ(plugin->thread(), QThread::currentThread()) << name.toStdString();
    }
    EXPECT_GT(plugins, 0);
}

}  // namespace
