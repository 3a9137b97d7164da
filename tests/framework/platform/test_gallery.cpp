/*
 * Renders two small views through the test app and checks the primitives they leave in the scene.
 * The first view puts controls, text, pictures and a popover on one page; its test moves the
 * pointer, inspects the scene and saves it as a PNG. The second test runs the other way: a
 * hand-built scene is written to a PNG, which a view then loads as an image. The tests find
 * elements by the string ids set in render, so the two must change together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

// Holds no state, so the page is rebuilt alike on each render. The test counts its icons, paths
// and images exactly, so adding or removing one here means changing the numbers there.
struct Gallery {
    fw::AnyElement render(fw::Window&, fw::Context<Gallery>&) {
        const fw::Hsla ink = fw::rgb(0x1F2225), accent = fw::rgb(0x3A85F7), page = fw::rgb(0xF3F4F6);
        // The last byte of each colour is its alpha: 0x0D is 13 of 255, about 5 percent, so these
        // shadows stay faint.
        std::vector<fw::BoxShadow> small{{fw::rgba(0x0000000D), {0, 1}, 1.5f, 0}};
        std::vector<fw::BoxShadow> large{{fw::rgba(0x00000026), {0, 8}, 24, -4}, {fw::rgba(0x0000001A), {0, 2}, 6, 0}};

        // A primary button is filled with the accent and has no border; the others are white and
        // need the 1 wide border to stand out. The hover callback takes primary by value because
        // it is kept with the element after this call has returned, when a reference to the
        // parameter would dangle.
        auto button = [&](const char* id, const char* label, bool primary) {
            return fw::div()
                .id(id)
                .flex()
                .items_center()
                .justify_center()
                .h(32)
                .p_x(14)
                .rounded(6)
                .text_size(13)
                .bg(primary ? accent : fw::white())
                .text_color(primary ? fw::white() : ink)
                .border(primary ? 0 : 1)
                .border_color(fw::rgb(0xD1D5DB))
                .shadow(small)
                .cursor_pointer()
                .hover([primary](auto s) { return s.bg(primary ? fw::rgb(0x2F6FD6) : fw::rgb(0xEEF2F7)); })
                .child(label);
        };
        // The fixed width of 220 is what makes a long body text wrap; the line height of 20 then
        // sets the distance between its lines.
        auto card = [&](const char* id, const char* title, const char* body) {
            return fw::div()
                .id(id)
                .flex()
                .flex_col()
                .gap(6)
                .p(16)
                .w(220)
                .rounded(10)
                .bg(fw::white())
                .shadow(small)
                .child(fw::div()
                           .flex()
                           .items_center()
                           .gap(8)
                           .child(fw::svg("icons/calendar.svg").size(18).text_color(accent))
                           .child(fw::div().text_size(15).font_weight(600).child(title)))
                .child(fw::div().text_size(13).line_height(20).text_color(fw::rgb(0x6B7280)).child(body));
        };
        // Filled through a pointer to mutable data first, then given to the image element below as
        // a pointer to const.
        auto checker = std::make_shared<fw::Bitmap>();
        checker->width = checker->height = 32;
        // Pixels are appended rather than indexed, so y must be the outer loop to give rows from
        // top to bottom. Four bytes for each of 32 by 32 pixels make 4096 in total.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Integer division groups the pixels into squares of 8, and the parity of the sum
                // alternates them. Pixel (0, 0) gives 0 and is off, (8, 0) gives 1 and is on, (8,
                // 8) gives 2 and is off again.
                bool on = ((x / 8) + (y / 8)) % 2;
                checker->rgba.insert(checker->rgba.end(),
                                     {std::uint8_t(on ? 0x3A : 0xF5), std::uint8_t(on ? 0x85 : 0xC5),
                                      std::uint8_t(on ? 0xF7 : 0x42), 255});
            }

        // The page is a column with the popover as its last child. That one is deferred and
        // anchored at (420, 250), so it paints over the rows instead of taking a place among them.
        // With a width of 180 it ends at 600, inside the 640 wide window of the test.
        return fw::into_any(
            fw::div()
                .size_full()
                .bg(page)
                .p(24)
                .flex()
                .flex_col()
                .gap(20)
                .text_color(ink)
                .child(fw::div().text_size(22).font_weight(700).child("组件样例 Framework gallery"))
                .child(fw::div()
                           .flex()
                           .gap(16)
                           .child(card("card-notes", "今日笔记",
                                       "Cards with rounded corners, a soft shadow and wrapped text."))
                           .child(card("card-tasks", "待办事项", "第二张卡片：中文文本按字符换行，保持行高一致。")))
                .child(
                    fw::div()
                        .flex()
                        .items_center()
                        .gap(12)
                        .child(button("btn-primary", "新建文档", true))
                        .child(button("btn-secondary", "取消", false))
                        .child(button("btn-hovered", "Hovered", false))
                        .child(fw::div().id("dashed").size(32).rounded(6).border(1.5f).border_dashed().border_color(
                            fw::rgb(0x9CA3AF)))
                        .child(fw::div()
                                   .id("gradient")
                                   .w(120)
                                   .h(32)
                                   .rounded_l(16)
                                   .bg(fw::LinearGradient{90, fw::rgb(0x3A85F7), fw::rgb(0xA855F7)}))
                        .child(fw::img(std::shared_ptr<const fw::Bitmap>(checker)).size(32).rounded(8))
                        .child(fw::canvas([](fw::Bounds b, fw::Window&, fw::App&) { return b; },
                                          [](fw::Bounds, fw::Bounds& b, fw::Window& w, fw::App&) {
                                              // The points are offsets from the canvas corner,
                                              // chosen for its size of 32, so the tick moves with
                                              // the layout but does not scale with it.
                                              fw::PathBuilder check;
                                              check.move_to({b.left() + 6, b.top() + 16})
                                                  .line_to({b.left() + 13, b.top() + 23})
                                                  .line_to({b.left() + 26, b.top() + 9});
                                              w.paint_path({std::move(check).build(), fw::rgb(0x00C950), 3});
                                          })
                                   .size(32))
                        .child(fw::svg("icons/calendar.svg").size(20).text_color(fw::rgb(0xE7000B)).with_rotation(45)))
                .child(fw::div()
                           .flex()
                           .flex_col()
                           .gap(4)
                           .text_size(13)
                           .child(fw::div().underline().child("Underlined text and a struck one:"))
                           .child(fw::div().line_through().text_color(fw::rgb(0x9CA3AF)).child("已完成的事项"))
                           .child(fw::div().w(240).truncate().child(
                               "A long line that is cut short with an ellipsis at the end")))
                .child(
                    fw::deferred(
                        fw::anchored()
                            .position({420, 250})
                            .child(fw::div()
                                       .id("popover")
                                       .occlude()
                                       .flex()
                                       .flex_col()
                                       .w(180)
                                       .p(6)
                                       .rounded(8)
                                       .bg(fw::white())
                                       .border(1)
                                       .border_color(fw::rgb(0xE5E7EB))
                                       .shadow(large)
                                       .text_size(13)
                                       .child(fw::div()
                                                  .id("menu-1")
                                                  .h(28)
                                                  .p_x(8)
                                                  .flex()
                                                  .items_center()
                                                  .rounded(4)
                                                  .bg(fw::rgb(0xEEF2F7))
                                                  .child("复制链接"))
                                       .child(fw::div().id("menu-2").h(28).p_x(8).flex().items_center().child("重命名"))
                                       .child(fw::div()
                                                  .id("menu-3")
                                                  .h(28)
                                                  .p_x(8)
                                                  .flex()
                                                  .items_center()
                                                  .text_color(fw::rgb(0xE7000B))
                                                  .child("删除"))))
                        .priority(2)));
    }
};

// The text system goes in before the view opens, because the first layout already has to measure
// the labels.
TEST(Gallery, PaintsTheSceneToPng) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    t.open_view<Gallery>({640, 400}, [](fw::Window&, fw::Context<Gallery>&) { return Gallery{}; });
    // The result is empty when no element has this id, so it is checked before its centre is used.
    auto hovered = t.bounds_of("btn-hovered");
    ASSERT_TRUE(hovered);
    t.simulate_mouse_move(hovered->center());

    // Read after the mouse move, so the scene checked is the one with the pointer over the button.
    const auto& scene = t.scene();
    EXPECT_FALSE(scene.all<fw::Quad>().empty());
    EXPECT_FALSE(scene.all<fw::Shadow>().empty());
    EXPECT_FALSE(scene.all<fw::GlyphRunPrimitive>().empty());
    EXPECT_FALSE(scene.all<fw::Underline>().empty());
    EXPECT_FALSE(scene.all<fw::Strikethrough>().empty());
    // One calendar icon in each of the two cards, and the rotated one at the end of the button
    // row.
    EXPECT_EQ(scene.all<fw::SvgPrimitive>().size(), 3u);
    // An icon that was not found would still count above, so its data is checked as well, and the
    // path is printed on failure.
    for (auto* s : scene.all<fw::SvgPrimitive>()) EXPECT_TRUE(s->data) << s->path;
    EXPECT_EQ(scene.all<fw::PathPrimitive>().size(), 1u);
    EXPECT_EQ(scene.all<fw::ImagePrimitive>().size(), 1u);
    // A dashed border is a property of a quad, not a primitive of its own, so the quads are
    // searched for at least one.
    bool dashed = false;
    for (auto* q : scene.all<fw::Quad>()) dashed |= q->border_style == fw::BorderStyle::Dashed;
    EXPECT_TRUE(dashed);
    // The popover is the last layer.
    EXPECT_EQ(scene.primitives.back().layer, 1u);

    std::filesystem::path out = std::filesystem::path(VELTO_TEST_OUTPUT) / "framework-gallery.png";
    // A picture left by an earlier run would otherwise satisfy the size check below. Removing a
    // file that does not exist is not an error.
    std::filesystem::remove(out);
    auto saved = t.save_png(out);
    ASSERT_TRUE(saved) << saved.error();
    // Flat colour compresses to very little, so the lower limit catches a picture that is almost
    // blank.
    EXPECT_GT(std::filesystem::file_size(out), 5000u);
}

}  // namespace

namespace {

struct Picture {
    std::filesystem::path path;
    fw::AnyElement render(fw::Window&, fw::Context<Picture>&) {
        // Only the width is set, which leaves the height to follow from the picture. The
        // placeholder has an id of its own so that the test can tell whether it is still shown.
        return fw::into_any(
            fw::div().size_full().child(fw::img(path).id("pic").w(40).object_fit(fw::ObjectFit::Cover).with_loading([] {
                return fw::into_any(fw::div().id("loading").size(5));
            })));
    }
};

// A PNG written by the painter comes back through the decoder on the pool.
TEST(Gallery, ImagesLoadInTheBackgroundAndKeepTheirAspect) {
    std::filesystem::path png = std::filesystem::path(VELTO_TEST_OUTPUT) / "framework-image-source.png";
    {
        // A single quad fills the whole 60 by 30 scene, which gives the source picture a ratio of
        // 2 to 1.
        fw::Scene scene;
        scene.size = {60, 30};
        fw::Quad q;
        q.bounds = fw::bounds(0, 0, 60, 30);
        q.background = fw::rgb(0x3A85F7);
        fw::Primitive p;
        p.kind = q;
        scene.primitives.push_back(p);
        // The file has to exist before the view opens, so a failed save ends the test here.
        ASSERT_TRUE(fw::platform::qt::save_png(scene, png));
    }
    fw::TestApp t;
    t.open_view<Picture>({200, 200}, [&](fw::Window&, fw::Context<Picture>&) { return Picture{png}; });
    auto images = t.scene().all<fw::ImagePrimitive>();
    ASSERT_EQ(images.size(), 1u);
    // This is the width of the decoded file, not the 40 at which it is shown.
    EXPECT_EQ(images[0]->bitmap->width, 60);
    // The height follows from the ratio: 40 * 30 / 60 = 20.
    EXPECT_EQ(t.bounds_of("pic"), fw::bounds(0, 0, 40, 20));
    // No bounds under this id means that the picture has replaced the placeholder.
    EXPECT_FALSE(t.bounds_of("loading"));
}

}  // namespace
