/*
 * Draws the widget kit in a test window and checks what was painted. `gallery` puts the widgets on
 * one page; a test opens it through the fixture, moves or presses a simulated mouse, advances the
 * clock, then finds elements by id and compares the quads, glyph runs, svgs and paths in the
 * scene. Other tests open small trees of their own, and the plain TEST cases call the geometry and
 * time functions without a window. The ids given in the builders are what ties page and checks
 * together, so both must change at once.
 */
#include "src/ui/widgets.hpp"

#include <chrono>

#include "src/ui/highlight_text.hpp"
#include "src/ui/tooltip.hpp"
#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::ui;
using namespace std::chrono_literals;

namespace {

// Every builder of the kit on one page, as a screen would place them.
fw::AnyElement gallery(fw::Window& window, fw::Instant toast_started, std::uint8_t toast_kind = 0) {
    // Gives a new div on each call, because every row is filled by its own chain and then becomes
    // part of the page.
    auto row = [] { return fw::div().flex_row().items_center().gap(16); };
    return fw::into_any(
        fw::div()
            .id("page")
            .size_full()
            .relative()
            .bg(theme::dark_appearance() ? fw::rgb(0x1C1C1E) : fw::rgb(0xF3F4F6))
            .p(24)
            .pt(64)
            .flex_col()
            .gap(20)
            .text_size(13)
            .text_color(rgb_color(TEXT_COLOR))
            .child(window_caption_buttons(window))
            .child(row()
                       .child(icon_button("g-icon", "search"))
                       .child(close_button("g-close"))
                       .child(primary_button("g-primary", "确定"))
                       .child(secondary_button("g-secondary", "取消"))
                       .child(todo_checkbox(true).id("g-check-on"))
                       .child(todo_checkbox(false).id("g-check-off")))
            .child(
                row()
                    .items_start()
                    .child(card_surface().id("g-card").w(180).h(96).p(12).child("卡片表面"))
                    .child(dialog_surface("g-dialog").w(180).h(96).p(12).child("对话框表面"))
                    .child(popover_surface()
                               .id("g-popover")
                               .w(200)
                               .p_y(5)
                               .flex_col()
                               .child(menu_row_button("g-row-rename", "重命名"))
                               .child(menu_row_id("g-row-copy", "g-row-copy")
                                          .child(icon("copy", 16, rgb_color(TEXT_COLOR)))
                                          .child(label_button("复制链接", "g-row-copy", fw::white())))
                               .child(menu_row(fw::ElementId("g-row", 3), "g-row-3")
                                          .child(icon("doc", 16, rgb_color(TEXT_COLOR)))
                                          .child(fw::div()
                                                     .id("g-row-3-title")
                                                     .flex_col()
                                                     .flex_1()
                                                     .min_w(0)
                                                     .overflow_hidden()
                                                     .truncate()
                                                     .child(HighlightText("一个很长很长的菜单标题，会被截断在这里",
                                                                          TextHighlight{3, 9, rgb_color(0xE7000B)}))))))
            .child(row()
                       .child(rounded_rect_fill(12).id("g-rounded").w(120).h(40))
                       .child(fw::div()
                                  .id("g-masked")
                                  .relative()
                                  .w(120)
                                  .h(40)
                                  .bg(rgb_color(ACCENT_COLOR))
                                  .child(rounded_rect_path(
                                      12, theme::dark_appearance() ? fw::rgb(0x1C1C1E) : fw::rgb(0xF3F4F6)))))
            .child(toast(toast_started, toast_kind, "已保存", window)));
}

// Adds the shared page to the fixture, which already resets language and appearance around each
// test.
class Widgets : public kit_test::KitTest {
protected:
    // The start time is taken once, before the window opens, and captured by value. The builder
    // runs again on every frame, so reading the clock inside it would restart the notice each time
    // and it would never fade.
    void open_gallery(std::uint8_t kind = 0) {
        const fw::Instant started = t.now();
        open({760, 420}, [started, kind](fw::Window& w) { return gallery(w, started, kind); });
    }
};

// ---- hover and press ----

TEST_F(Widgets, ButtonsShowTheirHoverAndPressedFills) {
    open_gallery();
    struct Case {
        const char* id;
        // nullopt means that no quad with a solid fill covers exactly the element's bounds, which
        // is how `fill_at` reports a widget that paints no background.
        std::optional<fw::Hsla> rest, hovered, pressed;
    };
    // The close button and the menu row have no pressed fill of their own, so their last two
    // columns are equal. A caption button is included to show that it shares the washes of the
    // icon button.
    const Case cases[] = {
        {"g-icon", std::nullopt, black_alpha(0.045f), black_alpha(0.09f)},
        {"g-close", black_alpha(0.26f), black_alpha(0.36f), black_alpha(0.36f)},
        {"g-primary", rgb_color(0x3A85F7), rgb_color(0x2F74E0), rgb_color(0x2660C0)},
        {"g-secondary", rgb_color(0xFFFFFF), rgb_color(0xF7F7F7), rgb_color(0xF1F2F3)},
        {"window-minimize", std::nullopt, black_alpha(0.045f), black_alpha(0.09f)},
        {"g-row-copy", std::nullopt, rgb_color(0x3A85F7), rgb_color(0x3A85F7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Read once, before the pointer arrives. `fill_at` matches bounds exactly, so a hover or
        // press style that moved or resized the widget would also fail the checks that expect a
        // fill.
        const fw::Bounds b = bounds(c.id);
        hover_away();
        EXPECT_EQ(fill_at(b), c.rest);
        t.simulate_mouse_move(b.center());
        EXPECT_EQ(fill_at(b), c.hovered);
        t.simulate_mouse_down(b.center());
        EXPECT_EQ(fill_at(b), c.pressed);
        // Released elsewhere, so the caption button runs no command.
        hover_away();
        // The release happens outside the window and must still end the press; otherwise the
        // pressed fill would stay and the rest fill below would not come back.
        t.simulate_mouse_up({-50, -50});
        EXPECT_EQ(fill_at(b), c.rest);
    }
}

// The icon button has to stop the press before the outer div's handler sees it. The plain sibling
// is the counter-check: a press there does reach the handler, so the earlier count of 0 cannot
// come from a handler that never fires.
TEST_F(Widgets, IconButtonKeepsAPressFromTheElementsAroundIt) {
    int outer_presses = 0;
    open({200, 100}, [&](fw::Window&) {
        return fw::into_any(fw::div()
                                .id("outer")
                                .size_full()
                                .on_mouse_down(fw::MouseButton::Left, [&](const fw::MouseDownEvent&, fw::Window&,
                                                                          fw::App&) { ++outer_presses; })
                                .child(icon_button("inner", "plus"))
                                .child(fw::div().id("plain").size(32)));
    });
    t.simulate_mouse_down(bounds("inner").center());
    t.simulate_mouse_up(bounds("inner").center());
    EXPECT_EQ(outer_presses, 0);
    t.simulate_mouse_down(bounds("plain").center());
    EXPECT_EQ(outer_presses, 1);
}

// Hover styles are replaced, not merged. The first two elements install the grey tint and then
// another hover style: one with its own fill, one with only a text colour, which must leave no
// fill at all. The third checks what the rounded tint sets in a single call.
TEST_F(Widgets, ALaterHoverInstallerReplacesTheEarlierWhole) {
    const fw::Hsla red{0, 1, 0.5f, 1};
    open({300, 120}, [&](fw::Window&) {
        return fw::into_any(
            fw::div()
                .flex_row()
                .gap(10)
                .child(style::hover_bg(ui::hover_tint(fw::div().id("tint-then-red").size(40)), red))
                .child(style::hover_theme_text(ui::hover_tint(fw::div().id("tint-then-text").size(40).child("字"))))
                .child(ui::hover_tint_rounded(
                    fw::div().id("rounded").size(40).border(1).border_color(rgb_color(0x000000)))));
    });
    hover("tint-then-red");
    EXPECT_EQ(fill_of("tint-then-red"), red);

    hover("tint-then-text");
    EXPECT_EQ(fill_of("tint-then-text"), std::nullopt) << "the grey wash must be gone";
    auto glyphs = t.scene().all<fw::GlyphRunPrimitive>();
    ASSERT_FALSE(glyphs.empty());
    // Only one element of this tree has text, so the last glyph run belongs to it.
    EXPECT_EQ(glyphs.back()->color, fw_color(theme::token_text()));

    hover("rounded");
    auto* p = painted_at<fw::Quad>(bounds("rounded"));
    ASSERT_TRUE(p);
    const auto& q = std::get<fw::Quad>(p->kind);
    EXPECT_EQ(q.background, fw::Background{black_alpha(0.045f)});
    EXPECT_EQ(q.corner_radii, fw::Corners<float>::all(6));
    // At rest the border is black; the hover style has to turn it transparent as well as set the
    // wash and the radius of 6.
    EXPECT_TRUE(q.border_color.transparent());
}

// ---- group hover ----

TEST_F(Widgets, MenuRowButtonSwapsItsTwoLabelCopiesWhileHovered) {
    open_gallery();
    const fw::Bounds row = bounds("g-row-rename");
    // Both copies of the label sit one over the other; the transparent one paints nothing.
    auto label_colors = [&] {
        std::vector<fw::Hsla> out;
        // Selects runs by their origin, so text elsewhere on the page does not count.
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (row.contains(g->origin)) out.push_back(g->color);
        return out;
    };
    hover_away();
    // Comparing with a list of one colour checks two things: the visible copy has the right
    // colour, and the other copy added no run. Two visible copies would give two entries.
    EXPECT_EQ(label_colors(), std::vector<fw::Hsla>{rgb_color(TEXT_COLOR)});
    t.simulate_mouse_move(row.center());
    EXPECT_EQ(label_colors(), std::vector<fw::Hsla>{fw::white()});
    EXPECT_EQ(fill_at(row), rgb_color(ACCENT_COLOR));
}

// The hiding must affect painting only. If it took the element out of the layout, the text after
// it would jump to the left as soon as the group is hovered.
TEST_F(Widgets, GroupHoverHideKeepsTheElementsPlace) {
    open({300, 100}, [](fw::Window&) {
        return fw::into_any(fw::div()
                                .id("group")
                                .group("grp")
                                .flex_row()
                                .w(200)
                                .h(40)
                                .child(ui::group_hover_hide(fw::div().id("hidden").w(50).h(20).bg(fw::black()), "grp"))
                                .child(ui::group_hover_style(fw::div().id("after").child("后"), "grp")));
    });
    const fw::Bounds hidden = bounds("hidden"), after = bounds("after");
    auto* before = painted_at<fw::Quad>(hidden);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->opacity, 1.f);

    // The point is inside the 200 by 40 group but to the right of the 50 wide box and the single
    // character after it. The styles must therefore react to the group being hovered, not to the
    // children themselves.
    t.simulate_mouse_move(bounds("group").origin + fw::Point{190, 30});
    // `bounds` still finds the hidden element, so it keeps its id and its space although no quad
    // is painted for it.
    EXPECT_EQ(bounds("hidden"), hidden);
    EXPECT_EQ(bounds("after"), after);
    EXPECT_EQ(painted_at<fw::Quad>(hidden), nullptr) << "invisible while the group is hovered";
    auto glyphs = t.scene().all<fw::GlyphRunPrimitive>();
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.back()->color, fw::white());
}

// ---- caption buttons ----

// Glyph ids of `text` as a tooltip line draws it.
std::vector<std::uint32_t> tooltip_glyphs(std::string_view text) {
    fw::TextRun run;
    // The length is in bytes, as size() gives it: 最大化 counts as 9, not 3.
    run.len = text.size();
    // Glyph ids are only comparable within one font, so this family has to stay the one the
    // tooltip is drawn with.
    run.font.family = ".SystemUIFont";
    auto line = kit_test::text_system()->shape_line(text, 12, std::span(&run, 1));
    std::vector<std::uint32_t> ids;
    for (auto& r : line.runs)
        for (auto& g : r.glyphs) ids.push_back(g.id);
    return ids;
}

// Collects glyph ids in paint order from `min_layer` upwards. The tooltip tests pass 1, which
// leaves out the page's own text on layer 0; any other text on a higher layer would be mixed into
// the result.
std::vector<std::uint32_t> painted_glyphs(const fw::Scene& scene, std::uint32_t min_layer) {
    std::vector<std::uint32_t> ids;
    for (const auto& p : scene.primitives)
        if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && p.layer >= min_layer)
            for (auto& glyph : g->glyphs) ids.push_back(glyph.id);
    return ids;
}

// Goes by the centre of the svg, so an icon need not lie wholly inside `b`. The first match wins,
// and an empty string means there was none.
std::string svg_path_in(const fw::Scene& scene, fw::Bounds b) {
    for (auto* s : scene.all<fw::SvgPrimitive>())
        if (b.contains(s->bounds.center())) return s->path;
    return {};
}

TEST_F(Widgets, MaximiseButtonFollowsTheWindowStateInBothLanguages) {
    struct Case {
        bool english, maximized;
        const char* icon;
        const char* tip;
    };
    const Case cases[] = {
        {false, false, "icons/expand.svg", "最大化"},
        {false, true, "icons/copy.svg", "还原"},
        {true, false, "icons/expand.svg", "Maximize"},
        {true, true, "icons/copy.svg", "Restore"},
    };
    // Ten seconds back is past the 3 s life of the notice. A visible notice is painted above layer
    // 0 too, and its text would end up among the tooltip's glyphs.
    const fw::Instant started = t.now() - 10s;
    open({760, 420}, [started](fw::Window& w) { return gallery(w, started); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        settings::ENGLISH = c.english;
        // zoom() toggles, so it is called only when the state differs. One window serves all
        // cases: the second maximises it, the third restores it and the fourth maximises it again.
        if (t.window()->is_maximized() != c.maximized) t.window()->zoom();
        // Leaving the button first ends the hover of the previous case, so that the move below
        // begins a new one with its full delay.
        hover_away();
        redraw();
        // Looked up anew in each case, since zooming can change the window's width and the buttons
        // are placed from its right edge.
        const fw::Bounds b = bounds("window-maximize");
        EXPECT_EQ(svg_path_in(t.scene(), b), c.icon);
        t.simulate_mouse_move(b.center());
        t.advance_clock(fw::TOOLTIP_DELAY);
        // The full list of ids is compared, so extra text beside the tooltip fails the test just
        // as a wrong word does.
        EXPECT_EQ(painted_glyphs(t.scene(), 1), tooltip_glyphs(c.tip));
    }
}

// These two buttons have the same tip whatever the window state, so only the language varies. The
// notice is again started ten seconds back to keep its text off the upper layers.
TEST_F(Widgets, MinimiseAndCloseTooltipsInBothLanguages) {
    const fw::Instant started = t.now() - 10s;
    open({760, 420}, [started](fw::Window& w) { return gallery(w, started); });
    struct Case {
        bool english;
        const char* id;
        const char* tip;
    };
    for (const Case& c : {Case{false, "window-minimize", "最小化"}, Case{true, "window-minimize", "Minimize"},
                          Case{false, "window-close", "关闭"}, Case{true, "window-close", "Close"}}) {
        SCOPED_TRACE(c.tip);
        settings::ENGLISH = c.english;
        hover_away();
        // Changing the flag draws nothing by itself; the page is rebuilt here, before the pointer
        // comes back.
        redraw();
        hover(c.id);
        t.advance_clock(fw::TOOLTIP_DELAY);
        EXPECT_EQ(painted_glyphs(t.scene(), 1), tooltip_glyphs(c.tip));
    }
}

// The order matters: minimising leaves the test window able to take clicks, while an allowed close
// removes it, so closing comes last.
TEST_F(Widgets, CaptionButtonsRunTheWindowsCaptionCommands) {
    const fw::Instant started = t.now() - 10s;
    open({760, 420}, [started](fw::Window& w) { return gallery(w, started); });
    int asked = 0;
    bool allow = false;
    // The returned value decides whether the window goes. Both locals are captured by reference,
    // so the test can change the answer between two clicks without installing a new callback.
    t.window()->on_should_close([&](fw::Window&, fw::App&) {
        ++asked;
        return allow;
    });

    ASSERT_TRUE(t.simulate_click("window-maximize"));
    EXPECT_TRUE(t.window()->is_maximized());
    EXPECT_EQ(svg_path_in(t.scene(), bounds("window-maximize")), "icons/copy.svg");
    // The same button undoes its first click, since it toggles between the two states.
    ASSERT_TRUE(t.simulate_click("window-maximize"));
    EXPECT_FALSE(t.window()->is_maximized());

    ASSERT_TRUE(t.simulate_click("window-minimize"));
    EXPECT_TRUE(t.test_window()->minimized());

    // Close goes through the same question as the window manager's close.
    ASSERT_TRUE(t.simulate_click("window-close"));
    EXPECT_EQ(asked, 1);
    // Refused: the question was asked but the window is still there. Without a window the second
    // click would have nothing to hit, hence the ASSERT.
    ASSERT_NE(t.window(), nullptr);
    allow = true;
    ASSERT_TRUE(t.simulate_click("window-close"));
    EXPECT_EQ(asked, 2);
    // `window()` gives null once the close went through, so nothing after this point may use it.
    EXPECT_EQ(t.window(), nullptr);
}

// Placement follows from the window's width of 760: the close button ends 7 before the right edge,
// and with a height of 32 and its centre at 24 its top is at 8.
TEST_F(Widgets, CaptionAreaIsADragAreaAtTheTopRight) {
    const fw::Instant started = t.now() - 10s;
    open({760, 420}, [started](fw::Window& w) { return gallery(w, started); });
    const fw::Bounds close = bounds("window-close"), minimize = bounds("window-minimize");
    EXPECT_EQ(close.size, (fw::Size{32, 32}));
    EXPECT_FLOAT_EQ(close.right(), 760 - 7);
    EXPECT_FLOAT_EQ(close.center().y, 24);
    EXPECT_LT(minimize.right(), bounds("window-maximize").left());
    // Between the buttons the caption moves the window.
    t.simulate_mouse_down({close.left() - 7, 24});
    // The press was at x = 760 - 7 - 32 - 7 = 714, just left of the close button, where it must
    // ask the window to move instead of reaching a button.
    EXPECT_EQ(t.test_window()->move_requests(), 1);
}

// ---- the notice ----

const fw::Primitive* mark_circle(const fw::Scene& scene) {
    // Returns the whole primitive and not just the svg, because the opacity is stored there. The
    // pointer leads into the scene's own list, so look it up again after each redraw. Null means
    // that no notice is drawn.
    for (const auto& p : scene.primitives)
        if (auto* s = std::get_if<fw::SvgPrimitive>(&p.kind); s && s->path == "icons/circle-filled.svg") return &p;
    return nullptr;
}

// The notice is opaque up to 2.7 s and gone at 3 s. At 2.85 s, 0.15 s of the 0.3 s fade remain,
// which gives an opacity of 0.5.
TEST_F(Widgets, ToastFadesOverItsLastThreeTenthsOfASecond) {
    open_gallery();
    ASSERT_TRUE(mark_circle(t.scene()));
    EXPECT_EQ(mark_circle(t.scene())->opacity, 1.f);

    struct Case {
        // Age of the notice, counted from its start and not from the previous case.
        fw::Duration at;
        // nullopt means the mark is not painted at all, which is different from being painted with
        // opacity 0.
        std::optional<float> opacity;
        bool animates;
    };
    const Case cases[] = {
        {2700ms, 1.f, false},
        {2850ms, 0.5f, true},
        {3000ms, std::nullopt, false},
    };
    fw::Duration now{};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.at).count());
        // The clock takes steps while the cases hold ages: it moves by 2700, 150 and 150 ms. The
        // cases must therefore stay in ascending order.
        t.advance_clock(c.at - now);
        now = c.at;
        // Counted after the clock has moved, so that only frames caused by the redraw below are
        // included.
        const auto frames = t.window()->frames_drawn();
        redraw();  // the owner's own wake-up
        const auto drawn = t.window()->frames_drawn() - frames;
        auto* circle = mark_circle(t.scene());
        ASSERT_EQ(circle != nullptr, c.opacity.has_value());
        if (circle) {
            EXPECT_NEAR(circle->opacity, *c.opacity, 1e-4);
        }
        // The redraw accounts for one frame. While fading, the notice has to ask for further
        // frames itself; at full opacity or once gone it must not, or an idle window would keep
        // drawing.
        if (c.animates) EXPECT_GT(drawn, 1u);
        else EXPECT_EQ(drawn, 1u);
    }
}

TEST_F(Widgets, ToastKindsDrawTheirMarks) {
    struct Case {
        std::uint8_t kind;
        const char* glyph;
        float size;
        std::uint32_t color;
    };
    const Case cases[] = {
        {0, "icons/check.svg", 10, 0x00C950},
        {1, "icons/x.svg", 10, 0xE7000B},
        {2, "icons/info-mark.svg", 12, 0x3A85F7},
        {7, "icons/info-mark.svg", 12, 0x3A85F7},  // unknown kinds show as information
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Each case opens a window of its own with a notice that starts now, so all are seen
        // before any fading.
        const fw::Instant started = t.now();
        open({400, 200}, [started, kind = c.kind](fw::Window& w) {
            return fw::into_any(fw::div().size_full().child(toast(started, kind, "消息", w)));
        });
        auto& app = t;
        const fw::SvgPrimitive *circle = nullptr, *glyph = nullptr;
        for (auto* s : app.scene().all<fw::SvgPrimitive>()) {
            // The page holds nothing but the notice, so every svg that is not the circle is taken
            // for the glyph. Another svg added to the notice would be mistaken for it here.
            if (s->path == "icons/circle-filled.svg") circle = s;
            else glyph = s;
        }
        ASSERT_TRUE(circle && glyph);
        EXPECT_EQ(circle->color, rgb_color(c.color));
        EXPECT_EQ(circle->bounds.size, (fw::Size{16, 16}));
        EXPECT_EQ(glyph->path, c.glyph);
        EXPECT_EQ(glyph->color, fw::white());
        EXPECT_EQ(glyph->bounds.size, (fw::Size{c.size, c.size}));
        // The glyph sits centred on the circle, and the notice at y = 32 centred across the window.
        EXPECT_EQ(glyph->bounds.center(), circle->bounds.center());
        auto quads = app.scene().all<fw::Quad>();
        ASSERT_FALSE(quads.empty());
        // The notice's body is the last quad painted; its marks are svgs and its text is a glyph
        // run, so neither shows up in this list.
        const fw::Bounds body = quads.back()->bounds;
        EXPECT_FLOAT_EQ(body.top(), 32);
        // 200 is half of the window's width of 400.
        EXPECT_NEAR(body.center().x, 200, 0.5);
    }
}

TEST(ToastTime, ElapsedSecondsAndOpacity) {
    const fw::Instant t0{};
    // The start comes first, the current time second. A start in the future counts as 0 s elapsed
    // and not as a negative age.
    EXPECT_EQ(toast_elapsed(t0 + 1s, t0), 0.f);
    EXPECT_FLOAT_EQ(toast_elapsed(t0, t0 + 2s + 500ms), 2.5f);
    EXPECT_EQ(toast_opacity(0), 1.f);
    EXPECT_EQ(toast_opacity(2.7f), 1.f);
    EXPECT_NEAR(*toast_opacity(2.85f), 0.5f, 1e-5);
    // The end is exclusive: at exactly 3 s there is no opacity any more, and the same holds for
    // any later age such as the one below.
    EXPECT_EQ(toast_opacity(3.0f), std::nullopt);
    EXPECT_EQ(toast_opacity(1e9f), std::nullopt);
}

// ---- the dark appearance ----

TEST_F(Widgets, DarkAppearanceFillsTheSurfacesWithTheDarkSurface) {
    // Set before the page opens, because the builders read the appearance while they build. The
    // fixture switches it back after the test.
    theme::DARK_MODE = true;
    open_gallery();
    for (const char* id : {"g-secondary", "g-card", "g-dialog", "g-popover", "g-check-off"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fill_of(id), DARK_SURFACE);
    }
    // The notice has no id to look up, so it is recognised by its looks: a quad above layer 0 with
    // the dark surface as fill and a corner radius of 12.
    bool dark_toast = false;
    for (const auto& p : t.scene().primitives)
        if (auto* q = std::get_if<fw::Quad>(&p.kind); q && p.layer > 0)
            dark_toast |= q->background == fw::Background{DARK_SURFACE} && q->corner_radii.top_left == 12;
    EXPECT_TRUE(dark_toast);

    // The primary button stays the (adapted) accent with white text.
    EXPECT_EQ(fill_of("g-primary"), fw_color(theme::rgb_color(ACCENT_COLOR)));
    // Makes sure the check above means something: an adapted accent equal to the surface would
    // leave the button invisible.
    EXPECT_NE(fill_of("g-primary"), DARK_SURFACE);
    const fw::Bounds primary = bounds("g-primary");
    for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
        if (primary.contains(g->origin)) {
            EXPECT_EQ(g->color, fw::white());
        }
    EXPECT_EQ(fill_of("g-check-on"), rgb_color(ACCENT_COLOR));

    // The picture is for looking at. The test fails if it cannot be written, but compares it with
    // nothing.
    save("ui/gallery-dark.png");
}

// Needs no switch of its own, as the fixture starts each test in the light appearance.
TEST_F(Widgets, GalleryInTheLightAppearance) {
    open_gallery();
    EXPECT_EQ(fill_of("g-secondary"), rgb_color(0xFFFFFF));
    EXPECT_EQ(fill_of("g-card"), rgb_color(0xFFFFFF));
    EXPECT_EQ(fill_of("g-popover"), rgb_color(0xFAFAFA));
    EXPECT_EQ(fill_of("g-check-off"), rgb_color(0xFFFFFF));
    // Sizes of the table.
    EXPECT_EQ(bounds("g-icon").size, (fw::Size{32, 32}));
    EXPECT_EQ(bounds("g-close").size, (fw::Size{18, 18}));
    EXPECT_FLOAT_EQ(bounds("g-primary").size.height, 30);
    EXPECT_EQ(bounds("g-check-on").size, (fw::Size{16, 16}));
    EXPECT_FLOAT_EQ(bounds("g-row-rename").size.height, 32);
    // Inside the popover's 1 px border; the row button has no side margins.
    EXPECT_FLOAT_EQ(bounds("g-row-rename").size.width, 198);
    // A row made with `menu_row_id` does have side margins and comes out 10 narrower than the row
    // button above: 200 - 2 = 198 inside the border, then 188.
    EXPECT_FLOAT_EQ(bounds("g-row-copy").size.width, 198 - 10);
    // The long title is cut inside its row.
    EXPECT_LE(bounds("g-row-3-title").right(), bounds(fw::ElementId("g-row", 3)).right() - 8);
    save("ui/gallery-light.png");
}

// ---- shapes ----

std::vector<fw::PathCommand::Kind> kinds(const std::vector<fw::PathCommand>& path) {
    // Reduces a path to its sequence of commands, so that its shape can be compared apart from the
    // coordinates.
    std::vector<fw::PathCommand::Kind> out;
    for (auto& c : path) out.push_back(c.kind);
    return out;
}

// The radius is limited to half the shorter side, here 40 / 2 = 20, and to no less than 0. The
// outline starts on the top edge at left + radius: 10 + 8 = 18 for a radius of 8, 10 + 20 = 30 for
// 500, and 10 for 0 and -6, where the arcs are left out altogether.
TEST(RoundedShapes, OutlineClampsTheRadius) {
    using K = fw::PathCommand::Kind;
    const fw::Bounds b = fw::bounds(10, 20, 100, 40);
    struct Case {
        float radius;
        std::vector<K> kinds;
        fw::Point start;
    };
    const Case cases[] = {
        {8,
         {K::MoveTo, K::LineTo, K::ArcTo, K::LineTo, K::ArcTo, K::LineTo, K::ArcTo, K::LineTo, K::ArcTo, K::Close},
         {18, 20}},
        // Half circles at the ends: the straight sides have no length.
        {500, {K::MoveTo, K::LineTo, K::ArcTo, K::ArcTo, K::LineTo, K::ArcTo, K::ArcTo, K::Close}, {30, 20}},
        {0, {K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::Close}, {10, 20}},
        {-6, {K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::Close}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        auto path = rounded_rect_outline(b, c.radius);
        EXPECT_EQ(kinds(path), c.kinds);
        EXPECT_EQ(path.front().to, c.start);
        for (auto& cmd : path)
            if (cmd.kind == K::ArcTo) {
                // For an arc, c1 carries the radius. Only positive radii get here, since the
                // outlines for 0 and -6 contain no arcs.
                EXPECT_EQ(cmd.c1.x, std::min(c.radius, 20.f));
            }
    }
}

// A mask is the area between a square corner and its arc, so without a positive radius there is
// nothing to cover and the list is empty. Here the limit is 30 / 2 = 15, which a radius of 100 is
// cut down to.
TEST(RoundedShapes, CornerMasksWithANegativeRadiusAreEmpty) {
    const fw::Bounds b = fw::bounds(0, 0, 60, 30);
    EXPECT_TRUE(rounded_corner_masks(b, -5).empty());
    EXPECT_TRUE(rounded_corner_masks(b, 0).empty());
    auto masks = rounded_corner_masks(b, 100);
    ASSERT_EQ(masks.size(), 4u);
    // Clamped to half the shorter side; each piece runs edge, corner, edge, arc back.
    const fw::Point corners[] = {{0, 0}, {60, 0}, {60, 30}, {0, 30}};
    // The pieces come in a fixed order, clockwise from the top left, matching `corners`.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(masks[i].size(), 5u);
        EXPECT_EQ(masks[i][1].to, corners[i]);
        EXPECT_EQ(masks[i][3].kind, fw::PathCommand::Kind::ArcTo);
        EXPECT_EQ(masks[i][3].c1, (fw::Point{15, 15}));
        // The arc ends where the piece began, so Close has no distance left to cover.
        EXPECT_EQ(masks[i][3].to, masks[i][0].to);
        for (auto& cmd : masks[i]) {
            // Close has no target point of its own, so its `to` is not checked.
            if (cmd.kind == fw::PathCommand::Kind::Close) continue;
            EXPECT_GE(cmd.to.x, 0);
            EXPECT_LE(cmd.to.x, 60);
        }
    }
}

TEST_F(Widgets, RoundedCanvasesPaintOverTheirContainers) {
    open_gallery();
    std::vector<const fw::PathPrimitive*> paths = t.scene().all<fw::PathPrimitive>();
    const fw::Bounds fill = bounds("g-rounded"), masked = bounds("g-masked");
    int in_fill = 0, in_masked = 0;
    for (auto* p : paths) {
        // A path begins with its MoveTo, so this is the point where the outline or corner piece
        // starts.
        const fw::Point start = p->commands.front().to;
        if (fill.contains(start)) {
            ++in_fill;
            EXPECT_EQ(p->color, rgb_color(0xFFFFFF));
            // The same start as in the outline test: on the top edge, one radius of 12 in from the
            // left.
            EXPECT_EQ(start, (fw::Point{fill.left() + 12, fill.top()}));
        }
        // A corner piece can begin exactly on the right or bottom edge, so those two edges are
        // compared separately and do not depend on `contains` including them.
        if (masked.contains(start) || start.x == masked.right() || start.y == masked.bottom()) ++in_masked;
    }
    EXPECT_EQ(in_fill, 1);
    // One piece for each corner, while the filled shape above is a single path.
    EXPECT_EQ(in_masked, 4);
}

// The arguments of the sideways arrows are the x of the base, the y of the middle and half the
// base's length: with 100, 50 and 5 the base runs from y = 45 to 55. The tip is blunt, 4.4 out
// from the base, and its first corner is 0.8 above the middle, at 49.2. The right arrow mirrors
// this, giving 104.4 instead of 95.6.
TEST(TooltipArrows, OutlinesBeginASubPathAndSkipRepeatedPoints) {
    using K = fw::PathCommand::Kind;
    fw::PathBuilder left;
    tooltip_arrow_left(left, 100, 50, 5);
    ASSERT_EQ(left.commands().size(), 4u);
    EXPECT_EQ(left.commands()[0].kind, K::MoveTo);
    EXPECT_EQ(left.commands()[0].to, (fw::Point{100, 45}));
    EXPECT_FLOAT_EQ(left.commands()[1].to.x, 95.6f);
    EXPECT_FLOAT_EQ(left.commands()[1].to.y, 49.2f);
    EXPECT_EQ(left.commands()[3].to, (fw::Point{100, 55}));

    fw::PathBuilder right;
    tooltip_arrow_right(right, 100, 50, 5);
    EXPECT_FLOAT_EQ(right.commands()[2].to.x, 104.4f);

    fw::PathBuilder down;
    tooltip_arrow_vertical(down, 40, 5, 10, 15);
    ASSERT_EQ(down.commands().size(), 4u);
    EXPECT_EQ(down.commands()[0].to, (fw::Point{35, 10}));
    // The blunt tip stops 0.12 of the height short of the full point: 15 - 0.6 = 14.4.
    EXPECT_FLOAT_EQ(down.commands()[1].to.y, 15 + 0.12f * (10 - 15));

    // A flat pointer 1.6 wide is one straight line: repeated points are skipped.
    fw::PathBuilder flat;
    // With a half width of 0.8 the corners of the tip fall on the ends of the base, and base and
    // tip share y = 10. From 39.2 only one line to 40.8 is left.
    tooltip_arrow_vertical(flat, 40, 0.8f, 10, 10);
    ASSERT_EQ(flat.commands().size(), 2u);
    EXPECT_FLOAT_EQ(flat.commands()[1].to.x, 40.8f);
}

// ---- small pieces ----

TEST_F(Widgets, DividedRowsHaveADividerBelowAllButTheLast) {
    open({200, 200}, [](fw::Window&) {
        auto list = fw::div().id("list").flex_col().w(200);
        // `child` adds to `list` in place, so `list` stays in use through the loop and is handed
        // over only at the return.
        for (std::size_t i = 0; i < 3; ++i)
            std::move(list).child(
                shortcuts::divided_row(i, 3, fw::into_any(fw::div().h(20))).id(fw::ElementId("row", std::int64_t(i))));
        return fw::into_any(std::move(list));
    });
    for (std::int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A row without fill or border paints no quad, so for the last row null is the proof that
        // it has no divider.
        auto* p = painted_at<fw::Quad>(bounds(fw::ElementId("row", i)));
        if (i == 2) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_TRUE(p);
        const auto& q = std::get<fw::Quad>(p->kind);
        // Only the third width, the bottom edge, is set.
        EXPECT_EQ(q.border_widths, (fw::Edges<float>{0, 0, 1, 0}));
        EXPECT_EQ(q.border_color, black_alpha(0.045f));
    }
    EXPECT_FLOAT_EQ(bounds(fw::ElementId("row", 0)).size.width, 200);
}

TEST_F(Widgets, WithElementIdGivesAnImageItsIdentity) {
    // Two by two pixels of four bytes each, hence 16 bytes.
    auto bitmap = std::make_shared<fw::Bitmap>(fw::Bitmap{2, 2, std::vector<std::uint8_t>(16, 255)});
    open({100, 100}, [bitmap](fw::Window&) {
        return fw::into_any(with_element_id(fw::img(std::shared_ptr<const fw::Bitmap>(bitmap)).id("old").size(20),
                                            fw::ElementId("lb-img", 4)));
    });
    EXPECT_TRUE(t.bounds_of(fw::ElementId("lb-img", 4)));
    // The new id takes the place of the old one; the image does not answer to both.
    EXPECT_FALSE(t.bounds_of("old"));
}

}  // namespace
