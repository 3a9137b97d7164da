// Labels laid out by the real text system: the box a label is given must hold
// exactly the lines it paints, also when its row takes its width from the
// labels inside it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

constexpr float LINE = 22;

struct Case {
    const char* name;
    const char* text;
    float size;
    float room;  // width of the header the row sits in
};

// A header of fixed width whose right end holds a row of buttons as wide as
// their labels: a padded label box, an icon, and a text button after it.
struct Header {
    Case c;
    fw::AnyElement render(fw::Window&, fw::Context<Header>&) {
        auto button = [&](const char* id, fw::AnyElement label) {
            return fw::div()
                .id(id)
                .h(LINE)
                .flex()
                .flex_row()
                .items_center()
                .gap(4)
                .text_size(c.size)
                .line_height(LINE)
                .child(std::move(label))
                .child(fw::div().size(14).bg(fw::rgb(0x8F959E)));
        };
        auto actions = fw::div()
                           .flex()
                           .flex_row()
                           .flex_none()
                           .items_center()
                           .gap(17)
                           .child(button("lang", fw::into_any(fw::div().id("lang-text").p_x(4).child(c.text))))
                           .child(button("wrap", fw::into_any(fw::div().id("wrap-text").child("自动换行"))));
        return fw::into_any(fw::div()
                                .size_full()
                                .bg(fw::white())
                                .text_color(fw::rgb(0x1F2329))
                                .child(fw::div()
                                           .id("header")
                                           .w(c.room)
                                           .h(32)
                                           .pt(6)
                                           .pr(6)
                                           .flex()
                                           .flex_row()
                                           .items_center()
                                           .child(fw::div().flex_grow())
                                           .child(std::move(actions))));
    }
};

// Baselines of the glyph runs whose origin lies inside `b`, rounded to a
// tenth of a pixel.
std::set<float> baselines_in(const fw::Scene& scene, fw::Bounds b) {
    std::set<float> out;
    for (const fw::GlyphRunPrimitive* g : scene.all<fw::GlyphRunPrimitive>())
        if (g->origin.x >= b.left() - 0.5f && g->origin.x <= b.right() && g->origin.y >= b.top() &&
            g->origin.y <= b.bottom() + 0.5f)
            out.insert(std::round(g->origin.y * 10) / 10);
    return out;
}

class LabelInFittedRow : public ::testing::TestWithParam<Case> {};

TEST_P(LabelInFittedRow, IsMeasuredOnTheOneLineItPaints) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    const Case c = GetParam();
    t.open_view<Header>({700, 80}, [&](fw::Window&, fw::Context<Header>&) { return Header{c}; });
    const auto header = t.bounds_of("header");
    const auto lang = t.bounds_of("lang-text");
    const auto wrap = t.bounds_of("wrap-text");
    ASSERT_TRUE(header && lang && wrap);

    // One line tall, so centred in its button like its neighbour.
    EXPECT_FLOAT_EQ(lang->size.height, LINE) << c.text;
    EXPECT_FLOAT_EQ(wrap->size.height, LINE);
    EXPECT_FLOAT_EQ(lang->top(), wrap->top());
    const auto lang_lines = baselines_in(t.scene(), *lang);
    const auto wrap_lines = baselines_in(t.scene(), *wrap);
    ASSERT_EQ(lang_lines.size(), 1u) << c.text;
    ASSERT_EQ(wrap_lines.size(), 1u);
    EXPECT_EQ(*lang_lines.begin(), *wrap_lines.begin()) << c.text;

    std::filesystem::path out =
        std::filesystem::path(VELTO_TEST_OUTPUT) / (std::string("label-fitted-row-") + c.name + ".png");
    EXPECT_TRUE(t.save_png(out));
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelInFittedRow,
                         ::testing::Values(Case{"plain", "Plain Text", 14, 600}, Case{"js", "JavaScript", 14, 600},
                                           Case{"objc", "Objective-C", 14, 600}, Case{"vb", "Visual Basic", 14, 600},
                                           Case{"cjk", "纯文本 代码", 14, 600}, Case{"size13", "Plain Text", 13, 600},
                                           Case{"size15", "Shell Session", 15, 600},
                                           Case{"narrow", "Plain Text", 14, 260}),
                         [](const auto& info) { return std::string(info.param.name); });

// A label given less room than its text wraps, and paints as many lines as
// its box is tall.
TEST(LabelLayout, AWrappedLabelPaintsTheLinesItWasMeasuredFor) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    struct Narrow {
        fw::AnyElement render(fw::Window&, fw::Context<Narrow>&) {
            return fw::into_any(fw::div().size_full().child(
                fw::div().id("box").w(70).text_size(14).line_height(LINE).child("Plain Text and more")));
        }
    };
    t.open_view<Narrow>({300, 200}, [](fw::Window&, fw::Context<Narrow>&) { return Narrow{}; });
    const auto box = t.bounds_of("box");
    ASSERT_TRUE(box);
    const auto lines = baselines_in(t.scene(), *box);
    EXPECT_GT(lines.size(), 1u);
    EXPECT_FLOAT_EQ(box->size.height, LINE * float(lines.size()));
}

}  // namespace
