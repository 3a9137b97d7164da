// The emoji picker over an editor page with a callout and a stand-in page
// header that draws the document icon and its buttons as the header does:
// opening, the virtual grid, keys, choosing, placement, and the icon and
// cover operations.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/cover/cover_buttons.hpp"
#include "src/editor/emoji_picker/emoji_picker.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using emoji_picker::EmojiTarget;

// The clamped positions below follow from this size: with a margin of 20, a picker 456 wide starts
// no further right than 1000 - 20 - 456 = 524.
constexpr fw::Size WINDOW{1000, 760};

// The callout's own text is empty; its visible text is a child paragraph, so the block has content
// below the emoji.
Block callout(std::string_view emoji, std::optional<std::string> bg = std::nullopt,
              std::optional<std::string> border = std::nullopt) {
    BlockList kids;
    kids.push_back(para("inside"));
    return of_kind(BlockKind::Callout{std::string(emoji), bg, border, std::nullopt}, "", std::move(kids));
}

// The editor's page under a header that draws the icon where the test puts it.
struct Page {
    fw::Entity<Editor> editor;
    // Relative to the page root's header. Change it through set_icon_at, which also asks for a
    // repaint; the picker is placed from the bounds measured in that repaint.
    fw::Point icon_at{60, 40};

    // The tree is built inside editor.update because the listeners need the editor's own context.
    // The editor's view is then added as a child under the 150 high header.
    fw::AnyElement render(fw::Window&, fw::Context<Page>& cx) {
        auto root = fw::div().id("page").relative().size_full().flex().flex_col().bg(ui::surface_fill());
        (void)editor.update(cx.app(), [&](Editor& ed, EditorContext& ecx) {
            auto header = fw::div().id("doc-header").group("doc-header").relative().w_full().h(150).flex_none();
            if (ed.core.document.cover)
                header.child(fw::div().absolute().left(0).top(0).w_full().h(100).bg(ui::rgb_color(0x8FB3E8)));
            // The bounds cell outlives a frame, so it is emptied when there is no icon. Otherwise
            // the place of a removed icon would remain as an anchor.
            if (!ed.core.document.icon) *ed.doc_icon_bounds = std::nullopt;
            if (ed.core.document.icon) {
                // The callback captures the shared cell rather than the editor, so layout can
                // record the icon's bounds without entering an editor update.
                auto icon =
                    fw::div()
                        .id("doc-icon")
                        .absolute()
                        .left(icon_at.x)
                        .top(icon_at.y)
                        .size(60)
                        .text_size(48)
                        .line_height(60)
                        .child(*ed.core.document.icon)
                        .on_bounds([cell = ed.doc_icon_bounds](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; });
                // Toggles on the press, not on the completed click. Propagation is stopped so that
                // handlers further up do not act on the same press. The block id is 0 because the
                // target is the document, not a block.
                icon.on_mouse_down(fw::MouseButton::Left, ecx.listener([](Editor& e, const fw::MouseDownEvent&,
                                                                          fw::Window& w, EditorContext& c) {
                    c.stop_propagation();
                    e.toggle_emoji_picker(EmojiTarget::DocIcon, 0, w, c);
                }));
                header.child(std::move(icon));
            }
            auto add_icon = cover::header_button("add-doc-icon", "smile-plus", i18n::tr("添加图标"));
            add_icon.on_click(ecx.listener(
                [](Editor& e, const fw::ClickEvent&, fw::Window& w, EditorContext& c) { e.add_random_icon(w, c); }));
            header.child(fw::div()
                             .absolute()
                             .left(48)
                             .top(110)
                             .flex()
                             .flex_row()
                             .child(std::move(add_icon))
                             .child(cover::header_button("add-doc-cover", "image", i18n::tr("添加封面")))
                             .child(cover::header_button("show-doc-info", "doc-info", i18n::tr("展示文档信息"))));
            root.child(std::move(header));
            root.child(fw::div().flex_grow().w_full().child(fw::AnyView(editor)));
        });
        return fw::into_any(std::move(root));
    }
};

// Declaration order matters as in EditorFixture: the subscription is released before the event
// list, and the app outlives both. This fixture holds a page entity and reaches the editor through
// it.
struct PickerFixture {
    fw::TestApp t;
    fw::Entity<Page> page;
    std::vector<EditorEvent> events;
    fw::Subscription subscription;

    // `real_text`: the app's own shaper for block texts and fields, for screens.
    explicit PickerFixture(Document doc, bool real_text = false) {
        (void)test_library();
        // The lambda runs once per process, so later fixtures share the same installed text
        // system. It is set up even when real_text is false, which only decides the services
        // chosen next.
        static const auto text_system = [] {
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            return ts;
        }();
        text::install_app_services(real_text ? text::standard_services(t.app(), fw::installed_text_system())
                                             : text::testing::fake_services());
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        EXPECT_TRUE(input::bind_text_field_keys(t.app()));
        EXPECT_TRUE(shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions()));
        // The editor is created while its page is being made, since both need the window. The
        // document is moved into it, so the constructor's doc must not be read afterwards.
        page = t.open_view<Page>(WINDOW, [&](fw::Window& w, fw::Context<Page>& cx) {
            Page p;
            p.editor =
                cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(std::move(doc), 0, w, ecx); });
            return p;
        });
        subscription = t.app().add_event_handler(
            page.read(t.app()).editor.id(), typeid(EditorEvent),
            [this](fw::App&, const void* e) { events.push_back(*static_cast<const EditorEvent*>(e)); });
        ed().focus_handle.focus(*t.window());
        t.run_until_idle();
    }

    Editor& ed() { return const_cast<Editor&>(page.read(t.app()).editor.read(t.app())); }
    const Document& doc() { return ed().core.document; }
    BlockId id(std::size_t i) { return doc().blocks[i].id; }
    // Notifies after fn, unlike EditorFixture::update, so that bounds and scene reads that follow
    // see a repaint even if fn only wrote a field.
    template <class F>
    void edit(F&& fn) {
        (void)page.read(t.app()).editor.update(t.app(), [&](Editor& e, EditorContext& cx) {
            fn(e, cx);
            cx.notify();
        });
        t.run_until_idle();
    }
    // Notifies the page instead of the editor, because the icon's position belongs to the page and
    // the editor itself has not changed.
    void set_icon_at(fw::Point p) {
        (void)page.update(t.app(), [&](Page& pg, fw::Context<Page>& cx) {
            pg.icon_at = p;
            cx.notify();
        });
        t.run_until_idle();
    }
    bool open() { return ed().overlay.is<popover::EmojiPicker>(); }
    // Usable only while the picker is open, because std::get fails on any other alternative of the
    // overlay. The same holds for scroll() and query().
    std::size_t highlight() { return std::get<popover::EmojiPicker>(ed().overlay).highlight; }
    // The handle's offset is negative when content has moved up; the sign is turned so that tests
    // compare a positive distance from the top.
    float scroll() { return -std::get<overlays::popover::EmojiPicker>(ed().overlay).grid.handle->offset().y; }
    std::string query() {
        return std::get<overlays::popover::EmojiPicker>(ed().overlay).search.entity.read(t.app()).text;
    }
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.name;
        t.run_until_idle();
    }
    void keys(std::string_view seq) {
        ASSERT_TRUE(t.simulate_keystrokes(seq)) << seq;
        t.run_until_idle();
    }
    void type(std::string text) {
        t.simulate_text(std::move(text));
        t.run_until_idle();
    }
    // Takes a block index but builds the element id from the block's id, so it stays right
    // whatever ids the document gave its blocks.
    void open_for_callout(std::size_t i = 0) { click(fw::ElementId("callout-emoji", std::int64_t(id(i)))); }
    std::optional<fw::Bounds> bounds(const fw::ElementId& id) { return t.bounds_of(id); }
    // Section and position share one number: cell 110 of section 1 is 10110. This keeps ids
    // distinct while a section has fewer than 10000 cells.
    fw::ElementId cell(std::size_t section, std::size_t k) {
        return {"emoji", static_cast<std::int64_t>(10000 * section + k)};
    }
    // The colour of the icon the scene paints inside an element.
    std::optional<fw::Hsla> icon_color(const fw::ElementId& id) {
        auto b = bounds(id);
        if (!b) return std::nullopt;
        // An icon belongs to the element if its centre lies inside the element's bounds; the first
        // match wins. An element that is not laid out, or holds no icon, gives nullopt.
        for (const fw::SvgPrimitive* s : t.scene().all<fw::SvgPrimitive>())
            if (b->contains(s->bounds.center())) return s->color;
        return std::nullopt;
    }
    std::size_t changes() {
        std::size_t n = 0;
        for (const auto& e : events)
            if (std::holds_alternative<event::Changed>(e)) ++n;
        return n;
    }
};

std::filesystem::path png_dir() {
    auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "emoji_picker_png";
    std::filesystem::create_directories(dir);
    return dir;
}

// ---- geometry

TEST(PickerGeometry, ThumbAppearsOnlyPastTheViewport) {
    // The viewport is 262 high. Content of exactly that height needs no thumb; one pixel more
    // gives 262 * 262 / 263, about 261.
    EXPECT_FALSE(emoji_picker::scroll_thumb(262, 0));
    auto thumb = emoji_picker::scroll_thumb(263, 0);
    ASSERT_TRUE(thumb);
    EXPECT_NEAR(thumb->length, 261.0f, 0.01f);
    // In proportion the thumb would be 262 * 262 / 5552, about 12, so the minimum of 96 applies.
    // At the largest scroll its top is then the track height less 96, not a value based on the
    // unclamped length.
    auto long_list = emoji_picker::scroll_thumb(5552, 5552 - 262);
    ASSERT_TRUE(long_list);
    EXPECT_FLOAT_EQ(long_list->length, 96) << "least length";
    EXPECT_FLOAT_EQ(long_list->top, 262 - 96) << "at the end of the track";
}

TEST(PickerGeometry, HighlightSteps) {
    struct Case {
        std::size_t from;
        int step;
        std::size_t count;
        std::size_t to;
    };
    // Steps are clamped, not wrapped: 25 + 11 would be 36 but stops at 29, the last of 30, and 5 -
    // 11 stops at 0. With no results the index comes back unchanged.
    const Case cases[] = {
        {25, 11, 30, 29}, {29, 1, 30, 29}, {5, -11, 30, 0}, {0, -1, 30, 0}, {3, 11, 0, 3}, {12, -11, 30, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emoji_picker::step_highlight(c.from, c.step, c.count), c.to) << c.from << " " << c.step;
}

TEST(PickerGeometry, PlacementBelowBesideAndClamped) {
    struct Case {
        fw::Bounds anchor;
        float height;
        fw::Point at;
    };
    // The gap to the anchor is 9 and the window margin 20. In the first case y is 100 + 26 + 9 =
    // 135. In the second, 569 + 434 passes the limit of 740, so the picker goes beside at x = 60 +
    // 60 + 9 = 129 with y = 740 - 434 = 306. In the last, 740 - 900 is negative, so y is held at
    // 20.
    const Case cases[] = {
        {fw::bounds(100, 100, 24, 26), 390, {100, 135}},  // room below
        {fw::bounds(60, 500, 60, 60), 434, {129, 306}},   // near the bottom: beside, clamped 20 inside
        {fw::bounds(900, 100, 24, 26), 390, {524, 135}},  // right edge clamp
        {fw::bounds(100, 10, 24, 26), 900, {133, 20}},    // too small a window: the top bound wins
    };
    for (const Case& c : cases) {
        const fw::Point p = emoji_picker::picker_origin(c.anchor, c.height, WINDOW);
        EXPECT_FLOAT_EQ(p.x, c.at.x) << c.anchor.top();
        EXPECT_FLOAT_EQ(p.y, c.at.y) << c.anchor.top();
    }
}

// ---- opening, the grid and scrolling

TEST(EmojiPicker, CalloutPressOpensAndTogglesPerTarget) {
    Document d = doc_of({callout("💡"), para("x"), callout("🔥")});
    PickerFixture f(std::move(d));
    f.open_for_callout(0);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(std::get<popover::EmojiPicker>(f.ed().overlay).target, f.id(0));
    auto picker = f.bounds("emoji-picker");
    ASSERT_TRUE(picker);
    EXPECT_FLOAT_EQ(picker->size.width, 456);
    // 44 less than the document icon's picker, which is 434 high.
    EXPECT_FLOAT_EQ(picker->size.height, 390);
    EXPECT_FALSE(f.bounds("emoji-remove")) << "only the icon picker has a title row";
    EXPECT_TRUE(std::get<overlays::popover::EmojiPicker>(f.ed().overlay).search.entity.read(f.t.app()).hide_caret)
        << "passive until the first edit";

    // Typed without pressing the search box first, which shows that the open picker already
    // receives text.
    f.type("cat");
    EXPECT_EQ(f.query(), "cat");
    // The open picker covers the second callout, so it is toggled as its press would.
    f.edit(
        [&](Editor& e, EditorContext& cx) { e.toggle_emoji_picker(EmojiTarget::Callout, f.id(2), *f.t.window(), cx); });
    ASSERT_TRUE(f.open());
    EXPECT_EQ(std::get<popover::EmojiPicker>(f.ed().overlay).target, f.id(2));
    EXPECT_EQ(f.query(), "") << "a second callout re-opens with an empty query";
    f.edit(
        [&](Editor& e, EditorContext& cx) { e.toggle_emoji_picker(EmojiTarget::Callout, f.id(2), *f.t.window(), cx); });
    EXPECT_FALSE(f.open()) << "the same target closes it";
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
}

TEST(EmojiPicker, BrowseModeBuildsOnlyVisibleRowsAndFollowsTheWheel) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    ASSERT_TRUE(f.bounds(f.cell(0, 0))) << "recent row";
    ASSERT_TRUE(f.bounds(f.cell(1, 0))) << "first row of the first group";
    // Ten full rows of 11 cells come before this one, which puts it near 101 + 360 = 461, well
    // below the 262 high viewport.
    EXPECT_FALSE(f.bounds(f.cell(1, 11 * 10))) << "a row far below is not built";
    EXPECT_FALSE(f.bounds(f.cell(7, 0)));
    EXPECT_TRUE(f.bounds("emoji-scroll-thumb"));
    EXPECT_EQ(f.icon_color({"emoji-nav", 0}), ui::rgb_color(0x1456F0));

    auto area = f.bounds("emoji-scroll-area");
    ASSERT_TRUE(area);
    // A negative wheel delta moves towards the end of the list.
    f.t.simulate_scroll(area->center(), {0, -400});
    f.t.run_until_idle();
    EXPECT_GT(f.scroll(), 0);
    const float s = f.scroll();
    EXPECT_FALSE(f.bounds(f.cell(0, 0))) << "rows above the viewport are dropped";
    // The first row of group 0 whose band meets the viewport is built.
    const std::size_t row = static_cast<std::size_t>((s - 68.5f - 32.5f) / 36);
    EXPECT_TRUE(f.bounds(f.cell(1, row * 11)));
}

TEST(EmojiPicker, ScrollingOntoAGroupLightsItsButtonAndPinsItsHeader) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    const auto sections = emoji::picker_sections("");
    for (std::size_t i : {2u, 5u}) {
        f.edit([&](Editor& e, EditorContext&) {
            // Stops 0.4 short of the section's top on purpose: the section must already count as
            // reached there, so a fractional offset cannot leave the previous button lit.
            std::get<overlays::popover::EmojiPicker>(e.overlay).grid.handle->set_offset({0, -(sections[i].top - 0.4f)});
        });
        EXPECT_EQ(f.icon_color({"emoji-nav", static_cast<std::int64_t>(i)}), ui::rgb_color(0x1456F0)) << i;
        EXPECT_EQ(f.icon_color({"emoji-nav", static_cast<std::int64_t>(i - 1)}), ui::rgb_color(0x646A73)) << i;
        auto sticky = f.bounds("emoji-sticky-header");
        auto area = f.bounds("emoji-scroll-area");
        ASSERT_TRUE(sticky && area);
        EXPECT_FLOAT_EQ(sticky->top(), area->top()) << i;
    }
    // A click has to land on the exact top, without the 0.4 tolerance used above.
    f.click({"emoji-nav", 7});
    EXPECT_FLOAT_EQ(f.scroll(), sections[7].top) << "the category button scrolls to its section";
}

// ---- keys

TEST(EmojiPicker, ArrowsWalkTheResultsAndScrollTheirRows) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    f.type("s");
    // Index 77 must exist, or the third step down would be clamped to the last result and the
    // expected scroll tops would not hold.
    ASSERT_GE(emoji::search_emoji("s").size(), 78u);
    // Starts on row 4, the first cell of its line, so each step of 11 stays in the first column.
    f.edit([](Editor& e, EditorContext&) { std::get<popover::EmojiPicker>(e.overlay).highlight = 44; });
    // Each down key and the scroll top it leaves (the row must stay in view).
    const std::pair<std::size_t, float> downs[] = {{55, 0}, {66, 6}, {77, 42}};
    for (auto [hl, top] : downs) {
        f.keys("down");
        EXPECT_EQ(f.highlight(), hl);
        EXPECT_FLOAT_EQ(f.scroll(), top) << hl;
    }
    // Going up does not scroll while the row's top is below 42: row 1 starts at 16 + 36 = 52. The
    // loop ends after 11, because the next value is 0.
    for (std::size_t hl = 66; hl >= 11; hl -= 11) {
        f.keys("up");
        EXPECT_EQ(f.highlight(), hl);
        EXPECT_FLOAT_EQ(f.scroll(), 42) << hl;
    }
    // Row 0 starts at 16, above the current top of 42, so the list scrolls just far enough to show
    // the row and not on to 0.
    f.keys("up");
    EXPECT_EQ(f.highlight(), 0u);
    EXPECT_FLOAT_EQ(f.scroll(), 16) << "the untitled header stays above";
}

TEST(EmojiPicker, LeftWalksTheCaretBeforeTheHighlight) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    f.type("smi");
    f.keys("right");
    EXPECT_EQ(f.highlight(), 1u) << "the caret is at the end: right moves the highlight";
    // The query has three letters, so three presses bring the caret from the end to the start.
    // Only the fourth, with no room left for the caret, moves the highlight.
    for (int i = 0; i < 3; ++i) {
        f.keys("left");
        EXPECT_EQ(f.highlight(), 1u) << "caret step " << i;
    }
    f.keys("left");
    EXPECT_EQ(f.highlight(), 0u);
}

TEST(EmojiPicker, EnterChoosesTheHighlightAndDoesNothingWithoutResults) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    // A query that matches nothing: there are no cells and no thumb, and enter must neither close
    // the picker nor change the callout.
    f.type("zzqqxx");
    EXPECT_TRUE(f.bounds(f.cell(0, 0)) == std::nullopt);
    auto list = f.bounds("emoji-scroll-area");
    EXPECT_FALSE(f.bounds("emoji-scroll-thumb"));
    f.keys("enter");
    EXPECT_TRUE(f.open());
    EXPECT_EQ(model::get<BlockKind::Callout>(f.doc().blocks[0].kind).emoji, "💡");

    // Empties the field directly, so that the committed text below becomes the whole query.
    f.edit([](Editor& e, EditorContext& cx) {
        (void)std::get<overlays::popover::EmojiPicker>(e.overlay).search.entity.update(
            cx.app(), [](input::TextField& t, fw::Context<input::TextField>& tcx) { t.set_text(tcx, ""); });
    });
    f.t.simulate_commit("fire");  // committed through the input method
    f.t.run_until_idle();
    EXPECT_EQ(f.query(), "fire");
    const auto results = emoji::search_emoji("fire");
    ASSERT_FALSE(results.empty());
    f.keys("enter");
    EXPECT_FALSE(f.open());
    // The highlight was not moved after the query changed, so enter takes the first result.
    EXPECT_EQ(model::get<BlockKind::Callout>(f.doc().blocks[0].kind).emoji, results[0]->emoji);
    (void)list;
}

TEST(EmojiPicker, SearchBoxWakesOnPressAndClearReturnsToBrowsing) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    // Several quads can lie over one element, so the match needs exactly equal bounds and a
    // visible top border. A missing element or one without a border gives nullopt.
    auto border_of = [&](const fw::ElementId& id) -> std::optional<fw::Hsla> {
        auto b = f.bounds(id);
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (b && q->bounds == *b && q->border_widths.top > 0) return q->border_color;
        return std::nullopt;
    };
    EXPECT_EQ(border_of("emoji-search"), ui::rgb_color(0xDEE0E3)) << "resting grey on opening";
    auto box = f.bounds("emoji-search");
    ASSERT_TRUE(box);
    // The press and release are sent by position, not by element id, so they take the same route
    // through the picker's outside-press handling as a real pointer.
    f.t.simulate_mouse_down(box->center());
    f.t.simulate_mouse_up(box->center());
    f.t.run_until_idle();
    EXPECT_TRUE(f.open()) << "a press in the box keeps the picker";
    EXPECT_FALSE(std::get<overlays::popover::EmojiPicker>(f.ed().overlay).search.entity.read(f.t.app()).hide_caret);
    EXPECT_EQ(border_of("emoji-search"), ui::rgb_color(0x1456F0));

    f.type("s");
    // Moves highlight off 0, so that the reset checked after clearing is a real change.
    f.keys("down");
    ASSERT_EQ(f.highlight(), 11u);
    EXPECT_FALSE(f.bounds("emoji-sticky-header")) << "no sticky header while searching";
    // Clearing resets the query, highlight and scroll together and keeps the focus in the field,
    // so typing can go on at once. The button itself is present only while there is a query.
    f.click("emoji-search-clear");
    EXPECT_EQ(f.query(), "");
    EXPECT_EQ(f.highlight(), 0u);
    EXPECT_FLOAT_EQ(f.scroll(), 0);
    EXPECT_FALSE(f.bounds("emoji-search-clear"));
    EXPECT_TRUE(f.bounds("emoji-sticky-header"));
    EXPECT_TRUE(std::get<overlays::popover::EmojiPicker>(f.ed().overlay)
                    .search.entity.read(f.t.app())
                    .focus_handle.is_focused(*f.t.window()));
}

TEST(EmojiPicker, EscapeClosesAndGivesTheFocusBack) {
    PickerFixture f(doc_of({callout("💡")}));
    f.open_for_callout();
    f.keys("escape");
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
}

// ---- choosing

std::uint32_t uses(std::string_view name) {
    // Kept in a local because the iterator below points into this state's map.
    const auto state = emoji::EMOJI_STATE->state();
    if (!state.frequently) return 0;
    auto it = state.frequently->find(std::string(name));
    return it == state.frequently->end() ? 0 : it->second;
}

TEST(EmojiPicker, CellClickCountsAUseAndTheRandomButtonDoesNot) {
    PickerFixture f(doc_of({callout("💡", "light-blue", "blue")}));
    f.open_for_callout();
    // Section 1 is used because section 0 holds the recent emoji, whose content depends on earlier
    // choices in this process.
    const emoji::EmojiEntry& first = *emoji::picker_sections("")[1].slice.data();
    // The first use ever seeds the counts with the default recent list.
    std::uint32_t before = uses(first.name);
    // The counts are shared by the tests in this process, so they may or may not exist yet. When
    // they do not, the expected start is the seed value: the first default gets the list's size
    // and the last gets 1.
    if (!emoji::EMOJI_STATE->state().frequently) {
        const auto& defaults = emoji::EMOJI_DEFAULT_RECENT;
        for (std::size_t i = 0; i < defaults.size(); ++i)
            if (defaults[i] == first.name) before = static_cast<std::uint32_t>(defaults.size() - i);
    }
    f.click(f.cell(1, 0));
    EXPECT_EQ(uses(first.name), before + 1);
    EXPECT_EQ(model::get<BlockKind::Callout>(f.doc().blocks[0].kind).emoji, first.emoji);

    // Taken after the counted click, so any use added by the random button would make the
    // comparison fail.
    const auto state = emoji::EMOJI_STATE->state();
    f.open_for_callout();
    f.click("emoji-random");
    EXPECT_FALSE(f.open());
    EXPECT_EQ(emoji::EMOJI_STATE->state().frequently, state.frequently) << "no use counted";
}

TEST(EmojiPicker, ChoosingTheCurrentEmojiKeepsTheRememberedOneButStoresColours) {
    PickerFixture f(doc_of({callout("🍎", "light-red", "red")}));
    // Gives the remembered setting an emoji different from the callout's and no colours, so the
    // test can tell which parts the choice below overwrites.
    emoji::set_callout_setting(std::nullopt, std::nullopt, std::string("🌟"));
    const emoji::EmojiEntry* apple = nullptr;
    for (const auto& e : emoji::EMOJI_TABLE->entries)
        if (e.emoji == "🍎") apple = &e;
    ASSERT_TRUE(apple);
    f.open_for_callout();
    // Applies the emoji the callout already has. The remembered emoji must therefore stay, while
    // the callout's background and border are still written to the setting.
    f.edit([&](Editor& e, EditorContext& cx) {
        e.apply_emoji(EmojiTarget::Callout, f.id(0), *apple, false, *f.t.window(), cx);
    });
    const auto setting = emoji::callout_setting();
    EXPECT_EQ(setting.emoji, "🌟");
    EXPECT_EQ(setting.bg, "light-red");
    EXPECT_EQ(setting.border, "red");
}

// ---- the document icon

TEST(DocIcon, PickerOpensFromTheIconAndRemoveClearsIt) {
    Document d = doc_of({para("x")});
    d.icon = "🐱";
    PickerFixture f(std::move(d));
    f.click("doc-icon");
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.ed().overlay.picks_doc_icon());
    auto picker = f.bounds("emoji-picker");
    ASSERT_TRUE(picker);
    // With the top at 109 the picker ends at 543, within the limit of 740, so it fits below the
    // icon.
    EXPECT_FLOAT_EQ(picker->size.height, 434);
    EXPECT_FLOAT_EQ(picker->top(), 40 + 60 + 9) << "below the icon";
    f.click("emoji-remove");
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.doc().icon, std::nullopt);
}

TEST(DocIcon, NearTheBottomThePickerGoesBesideClamped) {
    Document d = doc_of({para("x")});
    d.icon = "🐱";
    PickerFixture f(std::move(d));
    // Below the icon the picker would start at 669 and end at 1103, past the limit of 740, so it
    // must move to the icon's right and be pushed up.
    f.set_icon_at({60, 600});
    f.click("doc-icon");
    auto picker = f.bounds("emoji-picker");
    ASSERT_TRUE(picker);
    EXPECT_FLOAT_EQ(picker->left(), 60 + 60 + 9);
    EXPECT_FLOAT_EQ(picker->bottom(), WINDOW.height - 20);
}

TEST(DocIcon, SameIconTwiceEmitsOnceAndUndoBringsBackTheIconOfItsCheckpoint) {
    PickerFixture f(doc_of({para("x")}));
    f.edit([](Editor& e, EditorContext& cx) {
        // The checkpoint has to come before the change, since undo returns to the document as it
        // was at this moment, when it had no icon.
        e.core.checkpoint(EditKind::Structural);
        e.core.block_mut(e.core.document.blocks[0].id)->text = RichText::plain("edited");
        e.after_edit(cx);
    });
    const std::size_t before = f.changes();
    f.edit([](Editor& e, EditorContext& cx) {
        e.set_doc_icon(std::string("🐶"), cx);
        e.set_doc_icon(std::string("🐶"), cx);
    });
    // The second call sets an equal icon and emits nothing. Neither call adds an undo step, which
    // is why the single undo below reaches back to the text edit.
    EXPECT_EQ(f.changes(), before + 1);
    f.edit([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.doc().blocks[0].text.text, "x") << "undo takes back the last checkpointed edit";
    EXPECT_EQ(f.doc().icon, std::nullopt) << "and the icon of that moment";
}

TEST(DocIcon, RandomIconOpensThePickerOnceAfterTheDelay) {
    PickerFixture f(doc_of({para("x")}));
    f.click("add-doc-icon");
    ASSERT_TRUE(f.doc().icon);
    EXPECT_FALSE(f.open());
    // Leaves the first delay unfinished. The second click comes at 100 and the next check at 250,
    // which is only 150 after it; the last advance makes that 210, so the delay must end between
    // those two points.
    f.t.advance_clock(std::chrono::milliseconds(100));
    f.click("add-doc-icon");
    f.t.advance_clock(std::chrono::milliseconds(150));
    f.t.run_until_idle();
    EXPECT_FALSE(f.open()) << "the second click restarted the delay";
    f.t.advance_clock(std::chrono::milliseconds(60));
    f.t.run_until_idle();
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.ed().overlay.picks_doc_icon());
    // Long enough for a leftover follow-up from the first click to run; a toggle from it would
    // close the picker.
    f.t.advance_clock(std::chrono::milliseconds(400));
    f.t.run_until_idle();
    EXPECT_TRUE(f.open()) << "opened once, not toggled shut by the first follow-up";
}

// ---- the cover

TEST(Cover, SameCoverTwiceIsOneUndoStep) {
    Document d = doc_of({para("x")});
    d.cover = model::DocumentCover{"/lib/assets/a.jpg", 0.1f, 0};
    PickerFixture f(std::move(d));
    const model::DocumentCover next{"/lib/assets/b.jpg", 0, 0};
    f.edit([&](Editor& e, EditorContext& cx) {
        // Starts in the middle of a drag to show that setting a cover also ends any cover editing.
        e.cover_ui.edit.state = cover::CoverEdit::DRAGGING;
        e.set_cover(next, cx);
        // An equal cover is ignored: no second event and no second undo step.
        e.set_cover(next, cx);
    });
    EXPECT_EQ(f.ed().cover_ui.edit.state, cover::CoverEdit::OFF);
    EXPECT_EQ(f.changes(), 1u);
    f.edit([](Editor& e, EditorContext& cx) { e.undo(cx); });
    ASSERT_TRUE(f.doc().cover);
    EXPECT_EQ(f.doc().cover->path, "/lib/assets/a.jpg");
    EXPECT_FLOAT_EQ(f.doc().cover->x, 0.1f);
    // Nothing is left to undo, so the first cover stays. A step recorded for the repeated call
    // would have been used up by the first undo, leaving the new cover in place.
    f.edit([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.doc().cover->path, "/lib/assets/a.jpg") << "one step only";
}

TEST(Cover, RandomBuiltInNamesStayInsideTheirGroups) {
    // Built-in names are a group's asset, a dash and a number counted from 1 up to and including
    // the group's count.
    auto valid = [](const std::string& name) {
        for (const auto& g : cover::COVER_GROUPS)
            for (std::uint32_t n = 1; n <= g.count; ++n)
                if (name == std::string(g.asset) + "-" + std::to_string(n)) return true;
        return false;
    };
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    // Bytes that are all 0xFF read as the same number in either byte order. Remainders count from
    // 0 and names from 1, so a remainder of 3 gives number 4 and a remainder of 7 gives number 8.
    EXPECT_EQ(cover::builtin_cover_name(ones, ones), "geometry-4");  // 2^128 - 1 mod 6 = 3
    EXPECT_EQ(cover::builtin_cover_name({}, ones), "gradient-8");    // 2^128 - 1 mod 8 = 7
    std::set<std::string> seen;
    // With 26 names, 4000 draws make it practically impossible to miss one by chance, so a smaller
    // set points to a cover that cannot be drawn.
    for (int i = 0; i < 4000; ++i) {
        const std::string name = cover::random_builtin_cover_name();
        ASSERT_TRUE(valid(name)) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 26u) << "every built-in cover can come up";
}

TEST(Cover, UploadRefusalShowsItsMessageAndCancelShowsNothing) {
    Document d = doc_of({para("x")});
    d.cover = model::DocumentCover{"/lib/assets/a.jpg", 0, 0};
    PickerFixture f(std::move(d));
    auto& services = f.t.platform().services();

    // The request stays pending until the test answers it, which lets its options be checked
    // first.
    f.edit([](Editor& e, EditorContext& cx) { e.pick_cover_image(cx); });
    ASSERT_TRUE(services.path_prompt());
    EXPECT_FALSE(services.path_prompt()->multiple);
    EXPECT_FALSE(services.path_prompt()->directories);
    EXPECT_EQ(services.path_prompt()->prompt, std::string(i18n::tr("上传图片")));
    // An empty list of paths stands for a cancelled dialog.
    ASSERT_TRUE(services.answer_path_prompt(std::vector<std::filesystem::path>{}));
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().image.toast) << "a cancelled dialog shows nothing";

    // The extension is that of an image but the content is text, so the refusal has to come from
    // reading the file.
    const auto bad = test_library() / "not-an-image.png";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the editor opens the file.
    std::ofstream(bad) << "plain text";
    f.edit([](Editor& e, EditorContext& cx) { e.pick_cover_image(cx); });
    ASSERT_TRUE(services.answer_path_prompt(std::vector<std::filesystem::path>{bad}));
    f.t.run_until_idle();
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(f.ed().image.toast->level, ToastLevel::Error);
    EXPECT_FALSE(f.ed().image.toast->message->empty());
    EXPECT_EQ(f.doc().cover->path, "/lib/assets/a.jpg");

    f.edit([](Editor& e, EditorContext& cx) { e.set_builtin_cover("aurora-7", cx); });
    EXPECT_EQ(f.doc().cover->path, "/lib/assets/a.jpg") << "no such built-in cover: nothing happens";
}

// A page drawing the cover picker's two tabs, as the overlay layer does.
struct Tabs {
    fw::Entity<Editor> editor;
    fw::AnyElement render(fw::Window&, fw::Context<Tabs>& cx) {
        auto row = fw::div().flex().flex_row().h(40);
        (void)editor.update(cx.app(), [&](Editor& ed, EditorContext& ecx) {
            // Null while no cover panel is open; the gallery tab is then drawn as the selected
            // one.
            const auto* panel = ed.overlay.as<popover::CoverPanel>();
            const std::uint8_t tab = panel ? panel->tab : 0;
            row.child(cover::cover_tab(ecx, "cover-tab-gallery", i18n::tr("官方图库"), tab == 0, 0))
                .child(cover::cover_tab(ecx, "cover-tab-upload", i18n::tr("本地上传"), tab == 1, 1));
        });
        return fw::into_any(std::move(row));
    }
};

TEST(Cover, TabClickShowsThePanelOnThatTab) {
    fw::TestApp t;
    (void)test_library();
    // A bare TestApp is enough here, because the tabs are worked by clicks and need no key
    // bindings.
    auto tabs = t.open_view<Tabs>({400, 100}, [&](fw::Window& w, fw::Context<Tabs>& cx) {
        Tabs v;
        v.editor =
            cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(doc_of({para("x")}), 0, w, ecx); });
        return v;
    });
    t.run_until_idle();
    // Reads the overlay anew on each call and returns a reference, so the checks see the state
    // after the latest click.
    const auto overlay = [&]() -> const Popover& { return tabs.read(t.app()).editor.read(t.app()).overlay; };
    // The upload tab comes first because no panel is open yet and 0 is the default: this click
    // must both open the panel and choose tab 1. The second click then changes the tab of an open
    // panel.
    for (auto [id, tab] : {std::pair{"cover-tab-upload", 1}, std::pair{"cover-tab-gallery", 0}}) {
        ASSERT_TRUE(t.simulate_click(id)) << id;
        t.run_until_idle();
        EXPECT_TRUE(overlay().is<overlays::popover::CoverPanel>()) << id;
        EXPECT_EQ(std::get<overlays::popover::CoverPanel>(overlay()).tab, tab) << id;
    }
}

// ---- look

TEST(EmojiPickerLook, Screens) {
    struct Shot {
        bool dark;
        bool english;
        bool picker;
        std::string query;
        const char* name;
    };
    const Shot shots[] = {
        {false, false, true, "", "browse-light-zh"},   {true, false, true, "", "browse-dark-zh"},
        {false, true, true, "", "browse-light-en"},    {false, false, true, "cat", "search-light-zh"},
        {true, true, true, "heart", "search-dark-en"}, {false, false, false, "", "header-light-zh"},
        {true, true, false, "", "header-dark-en"},
    };
    for (const Shot& s : shots) {
        // Both switches are globals and are set before the fixture is made, so the first layout
        // already uses this theme and language.
        theme::DARK_MODE = s.dark;
        i18n::ENGLISH = s.english;
        Document d = doc_of({para("x")});
        d.icon = "🐱";
        d.cover = model::DocumentCover{"/lib/assets/a.jpg", 0, 0};
        PickerFixture f(std::move(d), true);
        if (s.picker) f.click("doc-icon");
        // Text goes to the picker's search field, so a shot with a query must also open the
        // picker.
        if (!s.query.empty()) f.type(s.query);
        // Parks the pointer inside the header, which is a hover group, and to the right of the
        // picker, which ends at 60 + 456 = 516. Hover styles then come from the header and not
        // from a cell.
        f.t.simulate_mouse_move(f.bounds("doc-header")->origin + fw::Point{600, 130});
        f.t.run_until_idle();
        // Checks only that the image could be written; its content is left for a person to look
        // at.
        EXPECT_TRUE(f.t.save_png(png_dir() / (std::string(s.name) + ".png"))) << s.name;
    }
    // Restores the globals for tests that run later in the same process.
    theme::DARK_MODE = false;
    i18n::ENGLISH = false;
}

}  // namespace
}  // namespace velto::editor::testing
