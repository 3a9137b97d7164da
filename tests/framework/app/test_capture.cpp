/*
 * Checks what a window capture contains and how a requested content size is limited. The first
 * test draws a two-colour view at scale factor 2, captures it, changes the colour, captures again
 * and sends the pixels through PNG and back. The second opens a fresh window for each requested
 * size and compares the resulting viewport.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

// Paints a 40-pixel square in the top left corner of a pale full-size ground.
struct Swatch {
    std::shared_ptr<std::uint32_t> colour = std::make_shared<std::uint32_t>(0x3A85F7);
    fw::AnyElement render(fw::Window&, fw::Context<Swatch>&) {
        return fw::into_any(fw::div().size_full().bg(fw::rgb(0xF3F4F6)).child(fw::div().size(40).bg(fw::rgb(*colour))));
    }
};

std::uint32_t pixel(const fw::Bitmap& b, int x, int y) {
    // Rows are packed at four bytes a pixel: (10, 10) in a 240-wide bitmap starts at byte (10 *
    // 240 + 10) * 4 = 9640. Coordinates are not checked, so they must lie inside the bitmap.
    const auto* p = b.rgba.data() + (std::size_t(y) * std::size_t(b.width) + std::size_t(x)) * 4;
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

TEST(WindowCapture, DrawsWhatChangedThenPaintsAtTheScaleFactor) {
    fw::TestApp t;
    auto view = t.open_view<Swatch>({120, 80}, [](fw::Window&, fw::Context<Swatch>&) { return Swatch{}; });
    t.test_window()->simulate_resize({120, 80}, 2);
    t.run_until_idle();
    fw::Window& w = *t.window();

    auto first = w.capture();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->width, 240);
    EXPECT_EQ(first->height, 160);
    // At scale 2 the square covers 80 device pixels a side, so (10, 10) falls inside it and (200,
    // 100) on the ground.
    EXPECT_EQ(pixel(*first, 10, 10), 0x3A85F7u);
    EXPECT_EQ(pixel(*first, 200, 100), 0xF3F4F6u);
    EXPECT_EQ(first->rgba[3], 255);

    // A change not yet drawn is drawn by the capture itself.
    (void)view.update(t.app(), [](Swatch& s, fw::Context<Swatch>& cx) {
        *s.colour = 0xE7000B;
        cx.notify();
    });
    // Confirms that the change is still undrawn, otherwise the capture below would prove nothing.
    ASSERT_TRUE(w.dirty());
    auto second = w.capture();
    ASSERT_TRUE(second);
    EXPECT_FALSE(w.dirty());
    EXPECT_EQ(pixel(*second, 10, 10), 0xE7000Bu);

    // The PNG of a capture decodes to the same pixels.
    auto png = fw::png_encoder()(*second);
    ASSERT_TRUE(png) << png.error();
    auto back = fw::platform::qt::decode_image(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 240);
    EXPECT_EQ(pixel(*back, 10, 10), 0xE7000Bu);
}

TEST(WindowCapture, ContentResizeIsClampedToTheMinimumAndTheLargestSide) {
    struct Case {
        const char* name;
        fw::Size asked;
        fw::Size got;
    };
    // Width and height are limited separately: a NaN width becomes the minimum 480 while its
    // height of 700 is kept, and -5 is raised to 300 beside a width cut to the maximum.
    const Case cases[] = {
        {"granted", {800, 600}, {800, 600}},
        {"below the minimum", {100, 50}, {480, 300}},
        {"not a number", {NAN, 700}, {480, 700}},
        {"huge and negative", {1e9f, -5}, {fw::MAX_CONTENT_SIZE, 300}},
    };
    for (const auto& c : cases) {
        fw::TestApp t;
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, {640, 480}};
        options.minimum_size = {480, 300};
        auto h = t.app().open_window(options, [](fw::Window&, fw::App& app) {
            return fw::AnyView(app.make<Swatch>([](fw::Context<Swatch>&) { return Swatch{}; }));
        });
        ASSERT_TRUE(h);
        (void)h->update(t.app(), [&](fw::Window& w, fw::App&) { w.resize_content(c.asked); });
        t.run_until_idle();
        EXPECT_EQ(t.window()->viewport_size(), c.got) << c.name;
    }
}

}  // namespace
