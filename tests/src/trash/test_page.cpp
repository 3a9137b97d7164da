/*
 * Draws the trash page's header and empty state in an 800 by 500 window and checks where their
 * parts land. Tests call show() first, then read element bounds or the painted scene.
 */
#include "src/trash/trash.hpp"

#include "core/i18n/i18n.hpp"
#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;

namespace {

class PageHeader : public ui::kit_test::KitTest {
protected:
    void show(bool sidebar) {
        open({800, 500}, [sidebar](fw::Window& w) {
            // The corner is passed as a callback, so the header decides whether it is built: it
            // exists just when the sidebar is hidden.
            auto corner = [](fw::Window&) { return fw::into_any(fw::div().id("corner").w(56).h(24)); };
            return fw::into_any(
                fw::div()
                    .size_full()
                    .flex_col()
                    .child(trash::page_header("回收站", 26, sidebar, corner, w).child(fw::div().id("tail").w(32).h(32)))
                    .child(trash::empty_state("illus/empty-trash.svg", std::string(i18n::tr("回收站暂无内容")))));
        });
        t.run_until_idle();
    }
};

TEST_F(PageHeader, SidebarDecidesThePaddingAndTheCornerButtons) {
    struct Case {
        bool sidebar;
        bool corner;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.sidebar);
        show(c.sidebar);
        const fw::Bounds header = bounds("page-header");
        EXPECT_FLOAT_EQ(header.size.height, 48);
        EXPECT_EQ(t.bounds_of("corner").has_value(), c.corner);
        if (c.corner) {
            EXPECT_FLOAT_EQ(bounds("corner").left(), 16);
        }
        // Appended children stand at the right end, before the 163 px padding.
        EXPECT_FLOAT_EQ(bounds("tail").right(), 800 - 163);
    }
}

TEST_F(PageHeader, EmptyStateSitsAboveTheCentreOfItsSpace) {
    // Set before drawing, because the caption is translated while the window content is built.
    settings::ENGLISH = true;
    show(true);
    // The picture: 120 x 120; with the caption (16 + 20) the group is raised by 32.
    const auto* svg = t.scene().all<fw::SvgPrimitive>().front();
    const float space_top = 48, space_bottom = 500;
    const float group = 120 + 16 + 20;
    EXPECT_FLOAT_EQ(svg->bounds.size.width, 120);
    // The space is 452 high and the group 156. Taking off 64, twice the raise, gives (452 - 64 -
    // 156) / 2 = 116, so the picture starts at 164 instead of the centred 196.
    EXPECT_NEAR(svg->bounds.top(), space_top + (space_bottom - space_top - 64 - group) / 2, 0.5);
    save("trash/empty-en.png");
}

}  // namespace
