// Blocks as the page draws them: gaps of runs, the looks of quotes,
// callouts, dividers and raw elements in both bases, placeholders, list
// markers and their presses, and the fold handle.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/text/text.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using render::BlockRenderCtx;
using render::GapMetrics;

// The current theme and base for one test, restored to the light craft look after.
struct Look {
    // The edit works on a private copy, which becomes shared and const once it is installed.
    // Declare a Look before the fixture: the fixture's constructor draws the first frame with
    // whatever theme is current by then.
    explicit Look(bool feishu, bool dark = false, std::function<void(theme::Theme&)> edit = {}) {
        auto t = theme::Theme::with_base(feishu ? 1 : 0);
        if (edit) edit(t);
        themes::FEISHU_BASE = feishu;
        theme::DARK_MODE = dark;
        themes::install_current_theme(std::make_shared<const theme::Theme>(std::move(t)));
    }
    // Goes back to fixed defaults, not to the values found by the constructor. Two Looks alive at
    // once therefore do not nest: the end of the inner one would leave the outer one's test on the
    // light craft look.
    ~Look() {
        themes::FEISHU_BASE = false;
        theme::DARK_MODE = false;
        themes::install_current_theme(std::make_shared<const theme::Theme>(theme::Theme::with_base(0)));
    }
};

// The theme stores its values under the key found in the table's row, so the name is looked up
// first. For an unknown name ASSERT_TRUE records a fatal failure and leaves this helper only; the
// calling test runs on with the value unchanged.
void set_number(theme::Theme& t, std::string_view key, float value) {
    const auto row = theme::theme_key_index(key);
    ASSERT_TRUE(row) << key;
    t.values[theme::theme_key_table()[*row].key] = value;
}

Block heading(std::uint8_t level, std::string_view text, bool folded = false, BlockList children = {}) {
    Block b = of_kind(BlockKind::Heading{level, false}, text, std::move(children));
    b.folded = folded;
    return b;
}
Block callout(BlockList children) {
    return of_kind(BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "", std::move(children));
}
// Without a start the item counts on from the one before it; with a start it begins a new count at
// that number.
Block numbered(std::optional<std::uint32_t> start, std::string_view text = "item") {
    return of_kind(BlockKind::Numbered{start}, text);
}
BlockList list_of(std::vector<Block> blocks) {
    BlockList out;
    for (auto& b : blocks) out.push_back(std::move(b));
    return out;
}

// The name and the block's id together must equal what the drawing code gives the element. The
// checks that expect no bounds rest on this spelling too, since a name that nothing uses is never
// found.
fw::ElementId eid(std::string_view name, BlockId id) { return fw::ElementId(std::string(name), std::int64_t(id)); }

// Touching edges count as inside, and 0.01 px is allowed for float rounding. An `inner` of zero
// size turns this into a test of a point, which glyphs_in makes use of.
bool inside(const fw::Bounds& inner, const fw::Bounds& outer) {
    return inner.left() >= outer.left() - 0.01f && inner.right() <= outer.right() + 0.01f &&
           inner.top() >= outer.top() - 0.01f && inner.bottom() <= outer.bottom() + 0.01f;
}

// A run of the editor's blocks drawn in a window of its own under a chosen
// context and pass, as a table cell, a callout or a drag image draws them.
struct Probe {
    fw::Entity<Editor> editor;
    BlockRenderCtx ctx;
    // The pass points at this set instead of the editor's own, so a test selects a block by
    // inserting its id here and drawing again.
    std::unordered_set<BlockId, IdHash> selected;
    bool focused = true;
    bool read_only = false;
    std::vector<BlockId> rendered;

    // Starts from the pass the editor's own state gives, then replaces the selected blocks, the
    // focus and the read-only flag with the probe's fields. A test can so set each of them without
    // bringing the editor or the window into that state. The text selection still comes from the
    // editor.
    fw::AnyElement render(fw::Window& window, fw::Context<Probe>& cx) {
        const Editor& ed = editor.read(cx.app());
        const render::CaretOrder order = ed.caret_order();
        const render::SelectionSpan span = render::SelectionSpan::of(ed.core.selection, order);
        render::RenderPass pass = render::editor_pass(ed, order, span, editor.downgrade());
        pass.selected_blocks = &selected;
        // Cleared at the start of each frame, so that the list tells what the last pass recorded
        // and not a sum over frames.
        rendered.clear();
        pass.rendered_ids = &rendered;
        pass.editor_focused = focused;
        pass.read_only = read_only;
        return fw::into_any(fw::div()
                                .size_full()
                                .bg(ui::fw_color(theme::token_bg_body()))
                                .p(60)
                                .child(fw::div().w(ctx.width).child(
                                    render::render_child_blocks(pass, ed.core.document.blocks, ctx, window))));
    }
};

// Shows the base fixture's editor a second time, through a Probe in a window of its own. Both
// share one Editor entity, so a change made with `update` reaches the probe, and `redraw` brings
// it on to the screen. The constructor runs to idle, which means that the first frame exists
// before a test asks for bounds.
struct ProbeFixture : EditorFixture {
    fw::Entity<Probe> probe;
    explicit ProbeFixture(Document doc, BlockRenderCtx ctx = top_ctx()) : EditorFixture(std::move(doc)) {
        probe = t.open_view<Probe>({900, 900}, [&](fw::Window&, fw::Context<Probe>&) { return Probe{editor, ctx}; });
        t.run_until_idle();
    }
    static BlockRenderCtx top_ctx() {
        BlockRenderCtx c;
        // Fits into the 780 px that the 900 px window leaves between the probe's two paddings of
        // 60 px.
        c.width = 664;
        c.top_level = true;
        return c;
    }
    // `read` gives a const view, and the cast lets a test write the probe's fields in place. Such
    // a write notifies nobody, so it shows only after `redraw`.
    Probe& pr() { return const_cast<Probe&>(probe.read(t.app())); }
    void redraw() {
        (void)probe.update(t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
        t.run_until_idle();
    }
    // Keeps a quad only when it lies wholly within the area. The window's background and other
    // boxes that reach beyond it drop out, and a mark that sticks out by more than the tolerance
    // is missed as well.
    std::vector<fw::Quad> quads_in(const fw::Bounds& area) {
        std::vector<fw::Quad> out;
        for (const fw::Quad* q : t.scene().all<fw::Quad>())
            if (inside(q->bounds, area)) out.push_back(*q);
        return out;
    }
    bool has_quad(const fw::Bounds& area, auto pred) {
        for (const fw::Quad& q : quads_in(area))
            if (pred(q)) return true;
        return false;
    }
};

// A quad whose background is anything but a plain colour reads as a default Hsla, so callers can
// compare without asking for the kind of fill first.
fw::Hsla solid(const fw::Quad& q) {
    const auto* c = std::get_if<fw::Hsla>(&q.background);
    return c ? *c : fw::Hsla{};
}

// ---- gaps

TEST(BlockGaps, VisibleSiblingsAndTheSpaceBeforeThem) {
    // The metrics are written out here, so the expected gaps do not move with a theme. Slot i
    // belongs to heading level i + 1: an h1 has 48 above and 16 below, an h3 has 28 and 12.
    GapMetrics craft;  // craft defaults
    craft.p_gap = 13;
    const float top[9] = {48, 36, 28, 16, 13, 13, 13, 13, 13};
    const float bottom[9] = {16, 16, 12, 16, 13, 13, 13, 13, 13};
    std::copy(std::begin(top), std::end(top), craft.heading_top);
    std::copy(std::begin(bottom), std::end(bottom), craft.heading_bottom);
    GapMetrics fs = craft;
    fs.feishu = true;
    fs.p_gap = 8;

    BlockRenderCtx plain;
    BlockRenderCtx compact;
    compact.compact = true;
    BlockRenderCtx column;
    column.before_gap_only = true;
    using Gaps = std::vector<render::BlockGap>;
    // A pair in `want` is a block's index in the list and the space before it. Blocks hidden by a
    // fold have no pair at all, which is why the indices may jump.
    struct Case {
        const char* name;
        BlockList blocks;
        BlockRenderCtx ctx;
        GapMetrics metrics;
        Gaps want;
    };
    auto table = [] { return of_kind(BlockKind::Table{}, ""); };
    // In the plain craft context the gap is the larger of the space below the upper block and the
    // space above the lower one: h1 over a paragraph gives max(16, 13) = 16, a paragraph over h3
    // gives max(13, 28) = 28. Hidden blocks do not take part. In the second row the h2 at index 3
    // is measured against the folded h2 at index 0, so max(16, 36) = 36.
    const Case cases[] = {
        {"a first heading gets no gap", list_of({heading(1, "a"), para("b")}), plain, craft, {{0, 0}, {1, 16}}},
        {"folded h2 hides down to the next h2",
         list_of({heading(2, "a", true), para("b"), heading(3, "c"), heading(2, "d")}),
         plain,
         craft,
         {{0, 0}, {3, 36}}},
        {"a fold with no end hides the rest",
         list_of({para("p"), heading(3, "a", true), para("b"), heading(4, "c")}),
         plain,
         craft,
         {{0, 0}, {1, 28}}},
        {"two folded h1 in a row both show",
         list_of({heading(1, "a", true), heading(1, "b", true), para("c")}),
         plain,
         craft,
         {{0, 0}, {1, 48}}},
        {"a folded h9 is ended by any heading",
         list_of({heading(9, "a", true), para("x"), heading(8, "b")}),
         plain,
         craft,
         {{0, 0}, {2, 13}}},
        {"a table then a paragraph on the feishu base",
         list_of({table(), para("p"), table()}),
         plain,
         fs,
         {{0, 0}, {1, 22}, {2, 29.5f}}},
        {"table cells have no gaps",
         list_of({heading(1, "a"), code("x"), para("p")}),
         compact,
         craft,
         {{0, 0}, {1, 0}, {2, 0}}},
        {"grid columns count only the before-gap",
         list_of({code("x"), para("p"), code("y")}),
         column,
         craft,
         {{0, 0}, {1, 13}, {2, 16}}},
    };
    for (const Case& c : cases) EXPECT_EQ(render::block_gaps(c.blocks, c.ctx, c.metrics), c.want) << c.name;

    // Every rank: a folded heading hides deeper headings and ends at its own rank.
    for (std::uint8_t n = 1; n <= 8; ++n) {
        const auto blocks =
            list_of({heading(n, "a", true), para("b"), heading(std::uint8_t(n + 1), "c"), heading(n, "d")});
        // The gap lies between the two headings of rank n, as if nothing stood between them: for n
        // = 3 it is max(12, 28) = 28, at index 3.
        const float gap = std::max(craft.heading_bottom[n - 1], craft.heading_top[n - 1]);
        EXPECT_EQ(render::block_gaps(blocks, plain, craft), (Gaps{{0, 0}, {3, gap}})) << int(n);
    }
}

TEST(BlockGaps, NestedChildrenStartEightPixelsLower) {
    Block parent = para("parent");
    parent.children.push_back(para("child"));
    parent.children.push_back(para("second"));
    const BlockList blocks = list_of({std::move(parent)});
    const render::PageWalk walk = render::walk_page({&blocks, GapMetrics{}, 1});
    std::vector<float> gaps;
    for (const auto& item : walk.items.items)
        if (const auto* b = std::get_if<page::BlockItem>(&item)) gaps.push_back(b->gap);
    // The walk lists nested blocks flat, right after their parent. The parent opens the page with
    // 0, its first child gets the fixed 8, and the second child is back to the 13 between
    // paragraphs.
    EXPECT_EQ(gaps, (std::vector<float>{0, 8, 13}));
}

// ---- looks

TEST(BlockLooks, CalloutBorderWidthFollowsTheTheme) {
    struct Case {
        float border;
        float want;
    } cases[] = {{0.4f, 0}, {1, 1}, {1.6f, 2}, {std::nanf(""), 0}, {1e12f, 2}};
    // The theme's number is rounded to whole pixels and capped: 0.4 becomes 0, 1.6 becomes 2, and
    // 1e12 stays at 2. NaN gives 0, so no undefined width gets into the quad.
    for (const Case& c : cases) {
        Look look(false, false, [&](theme::Theme& t) { set_number(t, "callout.border", c.border); });
        ProbeFixture f(doc_of({callout(list_of({para("inside")}))}));
        const auto box = f.t.bounds_of(eid("callout-emoji", f.id(0)));
        ASSERT_TRUE(box);
        const fw::Hsla fill = ui::rgb_color(0xFFF7ED);
        // The box is looked up by its fill colour. Without this flag the checks in the loop would
        // pass unrun if no quad had that colour.
        bool found = false;
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (solid(*q) == fill) {
                found = true;
                EXPECT_EQ(q->border_widths.top, c.want) << c.border;
                EXPECT_EQ(q->border_widths.left, c.want) << c.border;
            }
        EXPECT_TRUE(found) << c.border;
    }
}

TEST(BlockLooks, CalloutEmojiSitsByItsFirstChild) {
    for (bool feishu : {false, true}) {
        Look look(feishu);
        ProbeFixture f(doc_of({callout(list_of({heading(2, "title")})), callout(list_of({para("text")}))}));
        const auto h2 = f.t.bounds_of(eid("callout-emoji", f.id(0)));
        const auto p = f.t.bounds_of(eid("callout-emoji", f.id(1)));
        const auto first = f.t.bounds_of(eid("editor-text", f.doc().blocks[0].children[0].id));
        const auto second = f.t.bounds_of(eid("editor-text", f.doc().blocks[1].children[0].id));
        ASSERT_TRUE(h2 && p && first && second);
        // The emoji's place depends on the kind of the first child: 3 px below the top of an h2's
        // text, 1 px below that of a paragraph. Both bases share these offsets and the 24 px box.
        EXPECT_FLOAT_EQ(h2->top() - first->top(), 3) << feishu;
        EXPECT_FLOAT_EQ(p->top() - second->top(), 1) << feishu;
        EXPECT_EQ(h2->size, (fw::Size{24, 24}));
    }
}

TEST(BlockLooks, CalloutStatesPlainSelectedAndRing) {
    for (bool feishu : {false, true}) {
        Look look(feishu);
        ProbeFixture f(doc_of({callout(list_of({para("inside")})), para("after")}));
        const BlockId id = f.id(0);
        const fw::Hsla fill = ui::rgb_color(feishu ? 0xFFF5EB : 0xFFF7ED);
        const fw::Hsla ring = feishu ? ui::rgb_color(0xC2D4FF) : ui::fw_color(theme::token_code_hover_ring());
        const fw::Hsla chosen = feishu ? ui::rgb_color(0x336DF4) : ui::fw_color(theme::token_primary_500());
        // Counts over the whole scene, not just the callout, so an expected 1 also says that
        // nothing else on the page carries that look.
        auto count = [&](auto pred) {
            int n = 0;
            for (const fw::Quad* q : f.t.scene().all<fw::Quad>()) n += pred(*q) ? 1 : 0;
            return n;
        };
        auto filled = [&](const fw::Quad& q) { return solid(q) == fill; };
        auto ringed = [&](const fw::Quad& q) { return q.border_color == ring && q.border_widths.top == 1; };
        EXPECT_EQ(count(filled), 1) << "plain " << feishu;
        EXPECT_EQ(count(ringed), 0);

        f.pr().selected.insert(id);
        f.redraw();
        // Selection does not tint the fill, it removes it: the box is now known by one border in
        // the chosen colour.
        EXPECT_EQ(count(filled), 0) << "selected " << feishu;
        EXPECT_EQ(count([&](const fw::Quad& q) { return q.border_color == chosen; }), 1);

        // The block is still in the selected set, so this is the menu and the selection together.
        // The fill stays away, and the box's own border takes the ring colour, which makes two
        // quads with the second one drawn around it.
        f.update([&](Editor& e, EditorContext&) { e.overlay = popover::BlockMenu{id}; });
        f.redraw();
        EXPECT_EQ(count(filled), 0) << "ring " << feishu;
        EXPECT_EQ(count(ringed), 2) << "the border and the ring outside it";
        const auto emoji = f.t.bounds_of(eid("callout-emoji", id));
        // The two ringed quads share colour and width; the 9 px corner radius tells the outer one.
        // Its left edge has to be more than 2 px left of the emoji.
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (ringed(*q) && q->corner_radii.top_left == 9) {
                EXPECT_LT(q->bounds.left(), emoji->left() - 2) << "the ring lies outside the box";
            }
    }
}

TEST(BlockLooks, CalloutEmojiPressTogglesThePicker) {
    EditorFixture f(doc_of({callout(list_of({para("inside")}))}));
    ASSERT_TRUE(f.t.simulate_click(eid("callout-emoji", f.id(0))));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is<popover::EmojiPicker>());
    // The picker remembers which callout it was opened for, and the chosen emoji's owner is known
    // by that id rather than by the caret.
    EXPECT_EQ(std::get<popover::EmojiPicker>(f.ed().overlay).target, f.id(0));
    EXPECT_TRUE(std::get<overlays::popover::EmojiPicker>(f.ed().overlay)
                    .search.entity.read(f.t.app())
                    .focus_handle.is_focused(*f.t.window()))
        << "typing goes to the picker's search";
    ASSERT_TRUE(f.t.simulate_click(eid("callout-emoji", f.id(0))));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none()) << "a second press closes it";
}

TEST(BlockLooks, QuoteAndCalloutPassTheirTextColours) {
    Look look(true);
    Block inner_callout = callout(list_of({para("in callout")}));
    model::get<BlockKind::Callout>(inner_callout.kind).text_color = model::ColorName("red");
    // The callout sits inside the quote, so its paragraph gets a text colour from both of them and
    // the test can tell which one wins.
    Block quote = of_kind(BlockKind::Quote{}, "", list_of({para("quoted"), std::move(inner_callout)}));
    ProbeFixture f(doc_of({std::move(quote)}));
    const auto& kids = f.doc().blocks[0].children;
    const auto quoted = f.t.bounds_of(eid("editor-text", kids[0].id));
    const auto in_callout = f.t.bounds_of(eid("editor-text", kids[1].children[0].id));
    ASSERT_TRUE(quoted && in_callout);
    // The runs that start inside the text's box: the callout's emoji, on the
    // same line but left of the text, is painted as glyphs too when real
    // fonts are installed.
    auto colour_in = [&](const fw::Bounds& b) -> std::optional<fw::Hsla> {
        // Takes the first run whose origin is in the box. Nullopt, when no run starts there,
        // differs from each wanted colour and so fails the comparison.
        for (const auto* g : f.t.scene().all<fw::GlyphRunPrimitive>())
            if (g->origin.y >= b.top() && g->origin.y <= b.bottom() && g->origin.x >= b.left() &&
                g->origin.x <= b.right())
                return g->color;
        return std::nullopt;
    };
    EXPECT_EQ(colour_in(*quoted), ui::rgb_color(0x646A73));
    // The callout's own red wins over the grey that the quote hands down, as the nearer container
    // decides.
    EXPECT_EQ(colour_in(*in_callout), ui::fw_color(*theme::feishu_text_color("red")));
    // The search area is the 20 px strip left of the quoted text. It starts at the text's top and
    // is 1000 px tall, because has_quad wants the bar wholly inside and the bar runs on past the
    // first paragraph.
    const auto bar = f.has_quad({quoted->origin - fw::Point{20, 0}, {20, 1000}}, [](const fw::Quad& q) {
        return q.bounds.size.width == 2 && solid(q) == ui::rgb_color(0xBBBFC4);
    });
    EXPECT_TRUE(bar) << "the feishu quote bar is 2 px wide";
}

TEST(BlockLooks, DividerMarks) {
    using theme::BorderStyle;
    // Dots stand in cells of 5 px and the row of cells is centred. In 12 px there are 2 cells with
    // 2 px over, so the row starts at 1; a 1.5 px dot in the middle of its cell adds 1.75, giving
    // 2.75 and then 7.75. A width of 4.9 has no full cell and no dot. Dashes start at 0, 10 and
    // 20, and the last is cut to the 5 px left of 25.
    struct Case {
        const char* name;
        float width;
        BorderStyle style;
        std::vector<float> xs;
        float last_width;
    } cases[] = {
        {"two dots in 12 px", 12, BorderStyle::dotted, {2.75f, 7.75f}, 1.5f},
        {"no dot under 5 px", 4.9f, BorderStyle::dotted, {}, 0},
        {"dashes every 10 px, the last cut", 25, BorderStyle::dashed, {0, 10, 20}, 5},
        {"one solid bar", 30, BorderStyle::solid, {0}, 30},
        {"a negative width draws nothing", -8, BorderStyle::dashed, {}, 0},
    };
    for (const Case& c : cases) {
        const auto marks = render::divider_marks({{0, 0}, {c.width, 20}}, 1.5f, c.style);
        std::vector<float> xs;
        for (const auto& m : marks) {
            xs.push_back(m.left());
            // The mark is centred on the box's height: 20 / 2 less half the thickness of 1.5.
            EXPECT_FLOAT_EQ(m.top(), 10 - 0.75f) << c.name;
        }
        EXPECT_EQ(xs, c.xs) << c.name;
        // Rows that want no marks have no last one; calling back() on an empty vector is
        // undefined.
        if (!marks.empty()) {
            EXPECT_FLOAT_EQ(marks.back().size.width, c.last_width) << c.name;
        }
    }
    // A hostile width is capped rather than asking for billions of marks.
    EXPECT_LE(render::divider_marks({{0, 0}, {1e12f, 20}}, 1, BorderStyle::dotted).size(), 100000u);
}

TEST(BlockLooks, DividersInBothBases) {
    {
        Look look(false);
        ProbeFixture f(doc_of({para("a"), of_kind(BlockKind::Divider{}, ""), para("b")}));
        // These bounds are the ones recorded for the block while it was drawn. They cover its full
        // height, not only the thin marks within.
        const auto bounds = f.ed().block_bounds->at(f.id(1));
        EXPECT_EQ(bounds.size.height, 20);
        const auto dots = f.quads_in(bounds);
        ASSERT_FALSE(dots.empty());
        // One dot for each full 5 px, so a width of 664 has 132. The equality also says that the
        // divider draws no other quad in its bounds.
        EXPECT_EQ(dots.size(), std::size_t(std::floor(bounds.size.width / 5)));
        EXPECT_EQ(dots[0].bounds.size, (fw::Size{1.5f, 1.5f}));
    }
    {
        Look look(true);
        ProbeFixture f(doc_of({para("a"), of_kind(BlockKind::Divider{}, ""), para("b")}));
        const auto bounds = f.ed().block_bounds->at(f.id(1));
        EXPECT_EQ(bounds.size.height, 25);
        // The feishu divider is one line across the whole width. Its colour passes through
        // adapt_color, as the drawn one does, so the check follows the current light or dark mode.
        EXPECT_TRUE(f.has_quad(bounds, [&](const fw::Quad& q) {
            return q.bounds.size.height == 1 && q.bounds.size.width == bounds.size.width &&
                   solid(q) == ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, 0.15f)));
        }));
    }
}

TEST(BlockLooks, RawElementNamesItsTagInTheInterfaceLanguage) {
    EXPECT_EQ(render::raw_element_label("mindmap", false), "<mindmap> 本地版暂不支持编辑，已原样保留");
    EXPECT_EQ(render::raw_element_label("mindmap", true),
              "<mindmap> Editing is not supported; original content is preserved");
    for (bool feishu : {false, true}) {
        Look look(feishu);
        Block raw = Block::of_kind(BlockKind::Raw{"mindmap", "<mindmap><secret/></mindmap>"});
        // The clone keeps the id of the original, and the lookup by raw.id relies on that.
        ProbeFixture f(doc_of({raw.clone()}));
        const auto box = f.t.bounds_of(eid("raw", raw.id));
        ASSERT_TRUE(box);
        EXPECT_FLOAT_EQ(box->size.height, (feishu ? 22.f : 20.f) + 16) << "one line between 8 px paddings";
        const fw::Hsla bg =
            feishu ? ui::rgb_color(0xF5F6F7) : ui::fw_color(theme::token_color(theme::UiToken::bg_overlay));
        // The fill must match the element's box exactly; a quad that merely lies inside would not
        // do.
        EXPECT_TRUE(f.has_quad(*box, [&](const fw::Quad& q) { return q.bounds == *box && solid(q) == bg; }));
    }
}

// In a box narrower than its label, as in a narrow table cell, the label
// keeps its one line inside the box: every painted glyph starts left of the
// box's right edge and the run is clipped to the box.
TEST(BlockLooks, RawElementLabelStaysInsideANarrowCell) {
    // Real shaping is needed here for true glyph positions and label widths. The layouter and the
    // language are shared by the whole process, so both are set back at the end of the test.
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    BlockRenderCtx cell;
    cell.width = 100;
    cell.compact = true;
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "en" : "zh");
        i18n::ENGLISH = english;
        Block raw = Block::of_kind(BlockKind::Raw{"okr", "<okr/>"});
        ProbeFixture f(doc_of({raw.clone()}), cell);
        const auto box = f.t.bounds_of(eid("raw", raw.id));
        ASSERT_TRUE(box);
        EXPECT_LE(box->size.width, 100.01f);
        EXPECT_FLOAT_EQ(box->size.height, 20.f + 16) << "one line between 8 px paddings";
        std::size_t glyphs = 0;
        // Goes through the raw primitives instead of the glyph runs alone, since the clip mask
        // belongs to the primitive and not to the run it holds.
        for (const fw::Primitive& p : f.t.scene().primitives) {
            const auto* run = std::get_if<fw::GlyphRunPrimitive>(&p.kind);
            // Runs up to 40 px below the box stay in the search, so that a label which went on to
            // a second line would be checked too and not passed over.
            if (!run || run->origin.y < box->top() || run->origin.y > box->bottom() + 40) continue;
            for (const fw::Glyph& g : run->glyphs) {
                ++glyphs;
                EXPECT_LT(run->origin.x + g.position.x, box->right());
            }
            // A glyph that starts left of the edge can still reach across it. The mask cuts that
            // part off, and so it has to end at the box as well.
            EXPECT_TRUE(p.mask && p.mask->bounds.right() <= box->right() + 0.01f) << "clipped to the box";
        }
        EXPECT_GT(glyphs, 0u) << "the label is painted";
    }
    i18n::ENGLISH = false;
    fw::set_text_layouter(nullptr);
}

TEST(BlockLooks, BackgroundInATableCellHasNoHandleAndIsNotRecorded) {
    BlockRenderCtx cell;
    cell.width = 300;
    cell.compact = true;
    Block p = para("cell text");
    p.background = model::ColorName("light-yellow");
    Block h = heading(1, "cell heading");
    Document doc = doc_of({std::move(p), std::move(h)});
    ProbeFixture f(std::move(doc), cell);
    // Hovering would bring up the handle of a heading on the page. Here the cell's context alone
    // keeps it away.
    f.update([&](Editor& e, EditorContext&) { e.hovered_block = f.id(1); });
    f.redraw();
    // Both blocks are drawn, as the text bounds below show, yet a compact context adds no ids to
    // the pass's list.
    EXPECT_TRUE(f.pr().rendered.empty());
    EXPECT_FALSE(f.t.bounds_of(eid("fold", f.id(1)))) << "no fold handle in a table cell";
    const auto text = f.t.bounds_of(eid("editor-text", f.id(0)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size.height, themes::current_theme()->number("table.line-height")) << "the table text size";
    const fw::Hsla bg = ui::fw_color(*theme::background_color("light-yellow"));
    // The area is 10 px larger than the text on each side, because the background may reach past
    // the text and has_quad drops whatever sticks out.
    EXPECT_TRUE(f.has_quad({text->origin - fw::Point{10, 10}, {text->size.width + 20, text->size.height + 20}},
                           [&](const fw::Quad& q) { return solid(q) == bg; }));
}

TEST(BlockLooks, CaretRingAndSelectionHighlight) {
    ProbeFixture f(doc_of({para("one"), para("two"), of_kind(BlockKind::Quote{}, "", list_of({para("q")}))}));
    f.caret(f.id(0), 1);
    f.redraw();
    EXPECT_TRUE(f.t.bounds_of(eid("caret-ring", f.id(0))));
    EXPECT_FALSE(f.t.bounds_of(eid("block-selected", f.id(0))));
    f.pr().focused = false;
    f.redraw();
    EXPECT_FALSE(f.t.bounds_of(eid("caret-ring", f.id(0)))) << "only while the editor has focus";

    const BlockId quoted = f.doc().blocks[2].children[0].id;
    // The range starts inside the first paragraph and ends inside the quote's child, so "two" is
    // covered whole and the other two in part. The highlight is the same for all three. The
    // probe's focus is still off, which shows that the highlight does not need it.
    f.select({f.id(0), 1}, {quoted, 1});
    f.redraw();
    for (BlockId id : {f.id(0), f.id(1), quoted}) EXPECT_TRUE(f.t.bounds_of(eid("block-selected", id))) << id;
    EXPECT_FALSE(f.t.bounds_of(eid("block-selected", f.id(2)))) << "a quote is not highlighted by a text selection";
    EXPECT_FALSE(f.t.bounds_of(eid("caret-ring", f.id(0))));

    f.pr().read_only = true;
    f.redraw();
    EXPECT_FALSE(f.t.bounds_of(eid("block-selected", f.id(1)))) << "a static copy shows no text selection";
}

TEST(BlockLooks, TheGutterHandleComesFromItsBuilder) {
    // Collects each request to the builder as the block's id and the line height that came with
    // it.
    std::vector<std::pair<BlockId, float>> asked;
    // block_handle_builder returns a reference to one slot for the whole process. The builder set
    // here gives the handle an id that can be looked up, and notes what it was asked for.
    render::block_handle_builder() = [&](const Editor&, BlockId id, float line, fw::Window&) {
        asked.push_back({id, line});
        return fw::into_any(fw::div().id(eid("test-handle", id)).absolute().size(10));
    };
    // The plain editor fixture, not the probe: hovering and read mode are set on the editor itself
    // and must reach the gutter through its own page.
    EditorFixture f(doc_of({heading(2, "title"), code("x"), callout(list_of({para("inside")}))}));
    const BlockId inside_callout = f.doc().blocks[2].children[0].id;
    struct Case {
        BlockId hovered;
        bool read_mode;
        // The line height the builder should receive, or nullopt where no handle may appear. A
        // heading passes the line height of its text style, a code block 32 and a callout 26. A
        // block inside a callout gets no handle, and in read mode even the heading has none.
        std::optional<float> line;
    } cases[] = {
        {f.id(0), false, render::block_text_style(f.doc().blocks[0], {}).line_height},
        {f.id(1), false, 32.f},
        {f.id(2), false, 26.f},
        {inside_callout, false, std::nullopt},
        {f.id(0), true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that the last request belongs to the frame drawn for this row.
        asked.clear();
        f.update([&](Editor& e, EditorContext& cx) {
            e.read_mode = c.read_mode;
            e.hovered_block = c.hovered;
            cx.notify();
        });
        EXPECT_EQ(bool(f.t.bounds_of(eid("test-handle", c.hovered))), bool(c.line)) << c.hovered;
        if (c.line) {
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.back(), (std::pair{c.hovered, *c.line}));
        }
    }
    // The builder holds a reference to `asked`, which ends with this test while the slot lives on,
    // so the slot has to be emptied here.
    render::block_handle_builder() = nullptr;
}

TEST(BlockLooks, DeepNestingAsDeepAsTheFileFormatAllowsStillDraws) {
    // Quotes in callouts in quotes, as deep as a document file can hold them.
    Block inner = para("the bottom");
    // Built from the inside out. Even depths wrap in a quote and odd ones in a callout, so the
    // paragraph sits directly in a quote and the outermost block, at depth 199, is a callout.
    for (int depth = 0; depth < 200; ++depth)
        inner = depth % 2 ? callout(list_of({std::move(inner)}))
                          : of_kind(BlockKind::Quote{}, "", list_of({std::move(inner)}));
    ProbeFixture f(doc_of({std::move(inner)}));
    // Follows the first child down to the block without children. Only the bottom paragraph's text
    // is checked, and that can be there only if all 200 levels above it were drawn.
    const Block* b = &f.doc().blocks[0];
    while (!b->children.empty()) b = &b->children[0];
    EXPECT_TRUE(f.t.bounds_of(eid("editor-text", b->id)));
}

// ---- keys and heights

TEST(BlockKey, BoldOverAOneRunParagraphChangesItsKeyAndHeight) {
    Look look(true);
    // Real shaping, so that bold letters are wider and the line wraps.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    ProbeFixture f(doc_of({para(""), para("below")}));
    // The services need the fixture's app, so they can be replaced only after the fixture exists.
    text::install_app_services(text::standard_services(f.t.app(), ts));
    // Fill the first paragraph to just under the wrap width.
    std::string line;
    const float width = f.pr().ctx.width;
    // Adds one letter at a time and draws after each, until the layout reports a second visual
    // line. The loop breaks before that letter is added to `line`, so `line` keeps the longest
    // text that still fits on one line. The limit of 400 ends the loop should the text never wrap.
    for (int n = 1; n < 400; ++n) {
        f.update([&](Editor& e, EditorContext&) { *e.core.text_block_mut(f.id(0)) = RichText::plain(line + "m"); });
        f.redraw();
        if (f.ed().layout->at(f.id(0)).visual_lines.size() > 1) break;
        line += "m";
    }
    // The last attempt in the loop is the one that wrapped, so the fitting text is put back before
    // anything is measured.
    f.update([&](Editor& e, EditorContext&) { *e.core.text_block_mut(f.id(0)) = RichText::plain(line); });
    f.redraw();
    const auto before = f.t.bounds_of(eid("editor-text", f.id(0)));
    const std::uint64_t key_before = render::block_hash(f.doc().blocks[0]);
    // Selects the whole paragraph, which keeps it a single run after the mark: the text, its
    // length and the number of runs stay as they were.
    f.select({f.id(0), 0}, {f.id(0), line.size()});
    f.update([](Editor& e, EditorContext& cx) { e.toggle_mark(0, cx); });
    f.redraw();
    const auto after = f.t.bounds_of(eid("editor-text", f.id(0)));
    const auto next = f.t.bounds_of(eid("editor-text", f.id(1)));
    ASSERT_TRUE(before && after && next);
    // Only the mark has changed, so the hash must take marks in. With an equal key, a height
    // remembered for the old look would be used again and the block below would overlap the
    // wrapped line.
    EXPECT_NE(render::block_hash(f.doc().blocks[0]), key_before);
    EXPECT_EQ(f.doc().blocks[0].text.text.size(), line.size()) << "same length, same run count";
    EXPECT_GT(after->size.height, before->size.height) << width;
    // The next block has to move down with the new height, not just the paragraph grow.
    EXPECT_GE(next->top(), after->bottom());
    // The real services were made from this fixture's app, so the fakes go back in before the
    // fixture is destroyed.
    text::install_app_services(text::testing::fake_services());
}

TEST(BlockTextStyle, SizesColoursAndFlagsByKindAndContext) {
    using model::BlockTag;
    BlockRenderCtx cell;
    cell.compact = true;
    BlockRenderCtx quoted_cell = cell;
    quoted_cell.in_quote = true;
    quoted_cell.text_color = ui::rgb_color(0x646A73);
    // `second` is the number that goes with the kind: the level of a heading, 1 for a to-do that
    // is done, otherwise 0. A `size` of 0 means that the row leaves font size and line height
    // unchecked.
    struct Case {
        const char* name;
        bool feishu;
        bool strike;  // the craft theme's done.strike
        BlockTag kind;
        std::uint8_t second;
        BlockRenderCtx ctx;
        float size;
        float line;
        bool dimmed;
        bool done;
    } cases[] = {
        {"feishu h1 in a cell keeps its size", true, true, BlockTag::Heading, 1, cell, 26, 36.4f, false, false},
        {"feishu h7", true, true, BlockTag::Heading, 7, {}, 16, 26, false, false},
        {"a level beyond 9 counts as 9", true, true, BlockTag::Heading, 200, {}, 16, 26, false, false},
        {"feishu quoted paragraph in a cell", true, true, BlockTag::Paragraph, 0, quoted_cell, 14, 22, true, false},
        {"craft quoted paragraph in a cell", false, true, BlockTag::Paragraph, 0, quoted_cell, 14, 20, true, false},
        {"feishu done to-do is struck", true, false, BlockTag::Todo, 1, {}, 0, 0, false, true},
        {"craft done to-do with strike", false, true, BlockTag::Todo, 1, {}, 0, 0, false, true},
        {"craft done to-do without strike", false, false, BlockTag::Todo, 1, {}, 0, 0, false, false},
        {"an open to-do", false, true, BlockTag::Todo, 0, {}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // The key is written in both bases. The feishu row sets it to false and still wants
        // `done`, so that base strikes its finished to-dos whatever the key says.
        Look look(c.feishu, false, [&](theme::Theme& t) {
            const auto row = theme::theme_key_index("done.strike");
            t.values[theme::theme_key_table()[*row].key] = c.strike;
        });
        const text::BlockTextStyle st = render::block_text_style(c.kind, c.second, c.ctx);
        if (c.size > 0) {
            EXPECT_FLOAT_EQ(st.font_size, c.size) << c.name;
            EXPECT_FLOAT_EQ(st.line_height, c.line) << c.name;
        }
        EXPECT_EQ(st.dimmed, c.dimmed) << c.name;
        EXPECT_EQ(st.done, c.done) << c.name;
        if (c.ctx.text_color && c.kind != BlockTag::Todo) {
            EXPECT_EQ(st.color, *c.ctx.text_color) << c.name;
        }
        // The colour does not hang on the strike: the craft row without it wants `done` to be
        // false and still expects the colour of a finished to-do.
        if (c.kind == BlockTag::Todo && c.second) {
            EXPECT_EQ(st.color, c.feishu ? ui::fw_color(theme::adapt_color(theme::hex_hsla(0x646A73, 0.7f)))
                                         : ui::fw_color(theme::token_color(theme::UiToken::todo_done)))
                << c.name;
        }
        if (c.feishu && c.kind == BlockTag::Heading) {
            // Feishu headings are set tighter in proportion to their size: -0.52 px at 26 px and
            // -0.32 px at 16 px.
            EXPECT_FLOAT_EQ(st.letter_spacing, -0.02f * st.font_size) << c.name;
        }
    }
}

// ---- placeholders

std::size_t glyphs_in(fw::TestApp& t, const fw::Bounds& b) {
    // Adds up all the glyphs of a run as soon as the run's origin lies in the box, which gets 1 px
    // more above and below. How far the run reaches to the right plays no part.
    std::size_t n = 0;
    for (const auto* g : t.scene().all<fw::GlyphRunPrimitive>())
        if (inside({g->origin, {0, 0}}, {b.origin - fw::Point{0, 1}, {b.size.width, b.size.height + 2}}))
            n += g->glyphs.size();
    return n;
}

TEST(BlockPlaceholders, HeadingsShowTheirLevel) {
    ProbeFixture f(doc_of({heading(3, ""), para("x")}));
    // An empty heading shows its placeholder with the caret in it or elsewhere, unlike an empty
    // paragraph on a page with several blocks.
    for (bool caret : {false, true}) {
        if (caret) f.caret(f.id(0), 0);
        else f.caret(f.id(1), 0);
        f.redraw();
        EXPECT_EQ(glyphs_in(f.t, *f.t.bounds_of(eid("editor-text", f.id(0)))), 2u) << "\"H3\", caret " << caret;
    }
}

TEST(BlockPlaceholders, TheLoneEmptyParagraphAndTheSlashMenu) {
    for (bool feishu : {false, true}) {
        Look look(feishu);
        ProbeFixture f(doc_of({para("")}));
        // A page that is one empty paragraph shows its placeholder even without focus, so focus is
        // switched off to leave that as the only reason.
        f.pr().focused = false;
        f.redraw();
        const auto box = f.t.bounds_of(eid("editor-text", f.id(0)));
        ASSERT_TRUE(box);
        const fw::Hsla want = feishu ? ui::rgb_color(0x8F959E) : ui::fw_color(theme::token_text_placeholder());
        // Starts at infinity, so that a placeholder that was not painted fails the position check
        // below instead of slipping through.
        float first_x = std::numeric_limits<float>::infinity();
        for (const auto* g : f.t.scene().all<fw::GlyphRunPrimitive>())
            if (inside({g->origin, {0, 0}}, {box->origin, {box->size.width, box->size.height + 1}})) {
                EXPECT_EQ(g->color, want) << feishu;
                // The run's origin alone is not where the ink starts; the first glyph has its own
                // offset within the run.
                first_x = std::min(first_x, g->origin.x + g->glyphs.front().position.x);
            }
        EXPECT_FLOAT_EQ(first_x, box->left() + 2) << "shown without focus, indented, base " << feishu;

        f.update([&](Editor& e, EditorContext&) { e.slash_menu = {true, f.id(0), 0, 1, 0}; });
        // With focus back on, the open slash menu is what is left to keep the placeholder away.
        f.pr().focused = true;
        f.redraw();
        EXPECT_EQ(glyphs_in(f.t, *f.t.bounds_of(eid("editor-text", f.id(0)))), 0u) << "none under the slash menu";
    }
}

TEST(BlockPlaceholders, OnlyTheFocusedCaretBlockOnceThereAreTwo) {
    ProbeFixture f(doc_of({para(""), para("")}));
    f.caret(f.id(1), 0);
    f.redraw();
    // From two blocks on, being empty is not enough: the first paragraph is as empty as the second
    // but does not hold the caret.
    EXPECT_EQ(glyphs_in(f.t, *f.t.bounds_of(eid("editor-text", f.id(0)))), 0u);
    EXPECT_GT(glyphs_in(f.t, *f.t.bounds_of(eid("editor-text", f.id(1)))), 0u);
    f.pr().focused = false;
    f.redraw();
    EXPECT_EQ(glyphs_in(f.t, *f.t.bounds_of(eid("editor-text", f.id(1)))), 0u);
}

// ---- lists

TEST(ListItems, Numbering) {
    constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
    // A 0 in `want` stands for a sibling that is not numbered, for which list_number is not
    // called; in the last row it is a real number. An explicit start wins over the running count,
    // so the 1 after 7 starts anew and a start of 0 is kept. At the top of the range the count
    // stays at MAX and does not wrap round to 0.
    struct Case {
        const char* name;
        BlockList siblings;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"counts from one", list_of({numbered({}), numbered({}), numbered({})}), {1, 2, 3}},
        {"a paragraph restarts the run", list_of({numbered({}), para("p"), numbered({})}), {1, 0, 1}},
        {"start numbers", list_of({numbered(5), numbered({}), numbered({}), numbered(1)}), {5, 6, 7, 1}},
        {"saturation", list_of({numbered(MAX - 1), numbered({}), numbered({})}), {MAX - 1, MAX, MAX}},
        {"start zero", list_of({numbered(0), numbered({})}), {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got;
        for (std::size_t i = 0; i < c.siblings.size(); ++i)
            got.push_back(c.siblings[i].tag() == model::BlockTag::Numbered ? render::list_number(c.siblings, i) : 0);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // The second argument is the depth. The outermost level writes digits and can show 0, while
    // the two levels below have no sign for zero and leave just the dot. At depth 1 the numbers
    // are letters, so 3 is "c.".
    EXPECT_EQ(model::list_marker(0, 0), "0.");
    EXPECT_EQ(model::list_marker(0, 1), ".");
    EXPECT_EQ(model::list_marker(0, 2), ".");
    EXPECT_EQ(model::list_marker(3, 1), "c.");
}

TEST(ListItems, BulletShapesByDepth) {
    for (bool feishu : {false, true}) {
        Look look(feishu);
        // Made from the deepest item outwards, since each item is moved into the children of the
        // next.
        Block b3 = of_kind(BlockKind::Bulleted{}, "d3");
        Block b2 = of_kind(BlockKind::Bulleted{}, "d2", list_of({std::move(b3)}));
        Block b1 = of_kind(BlockKind::Bulleted{}, "d1", list_of({std::move(b2)}));
        Block b0 = of_kind(BlockKind::Bulleted{}, "d0", list_of({std::move(b1)}));
        ProbeFixture f(doc_of({std::move(b0)}));
        const fw::Hsla colour = feishu ? ui::rgb_color(0x1456F0) : ui::fw_color(theme::token_text());
        const float round = feishu ? 5.5f : 5.f;
        const float square = feishu ? 5.f : 4.5f;
        std::vector<std::string> shapes;
        const Block* b = &f.doc().blocks[0];
        // The counter goes up before the step is evaluated. After the fourth row it is 4, so `b`
        // stays where it is and the missing child of the deepest item is not read.
        for (int depth = 0; depth < 4; ++depth, b = depth < 4 ? &b->children[0] : b) {
            const auto row = f.t.bounds_of(eid("row", b->id));
            ASSERT_TRUE(row);
            // Looks only at the first 30 px of the row, where the marker sits. Within them width,
            // fill and border tell the shapes apart, and a quad that matches none is ignored.
            for (const fw::Quad& q : f.quads_in({row->origin, {30, row->size.height}})) {
                if (q.bounds.size.width == round && solid(q) == colour) shapes.push_back("disc");
                else if (q.bounds.size.width == round && q.border_widths.top == 1 && q.border_color == colour)
                    shapes.push_back("ring");
                else if (q.bounds.size.width == square && solid(q) == colour) shapes.push_back("square");
            }
        }
        // The three shapes repeat, so depth 3 is a disc again.
        EXPECT_EQ(shapes, (std::vector<std::string>{"disc", "ring", "square", "disc"})) << feishu;
    }
}

TEST(ListItems, TodoBoxesAndTheirRowStrip) {
    for (bool feishu : {false, true}) {
        Look look(feishu);
        ProbeFixture f(doc_of({of_kind(BlockKind::Todo{}, "open"), of_kind(BlockKind::Todo{true}, "done")}));
        const float size = feishu ? 16 : 17;
        const float glyph = feishu ? 14 : 13;
        EXPECT_EQ(f.t.bounds_of(eid("todo", f.id(0)))->size, (fw::Size{size, size})) << feishu;
        const auto done = f.t.bounds_of(eid("todo", f.id(1)));
        int checks = 0;
        // The tick is known by its image path. An open box draws none, and so a single one is
        // expected for the two to-dos.
        for (const auto* svg : f.t.scene().all<fw::SvgPrimitive>())
            if (svg->path.find("todo-check") != std::string::npos) {
                ++checks;
                EXPECT_EQ(svg->bounds.size, (fw::Size{glyph, glyph})) << feishu;
                EXPECT_TRUE(inside(svg->bounds, *done));
            }
        EXPECT_EQ(checks, 1) << "only the done box is ticked";

        const fw::Hsla strip = feishu ? ui::fw_color(theme::adapt_color(theme::hex_hsla(0x646A73, 0.05f)))
                                      : ui::fw_color(theme::token_color(theme::UiToken::block_bg_area));
        // The strip must cover the row exactly and have the strip's colour, so a fill on the box
        // or the text alone does not count.
        auto striped = [&](BlockId id) {
            const auto row = f.t.bounds_of(eid("row", id));
            return f.has_quad(*row, [&](const fw::Quad& q) { return q.bounds == *row && solid(q) == strip; });
        };
        EXPECT_FALSE(striped(f.id(0)));
        f.caret(f.id(0), 2);
        f.redraw();
        EXPECT_TRUE(striped(f.id(0))) << "the caret's to-do shows its strip, base " << feishu;
        EXPECT_FALSE(striped(f.id(1)));
    }
}

TEST(ListItems, TodoPressIsOneUndoStep) {
    EditorFixture f(doc_of({of_kind(BlockKind::Todo{}, "task"), para("p")}));
    // The caret waits in the other paragraph, so that a press which also reached the page would
    // show as a moved selection.
    f.caret(f.id(1), 0);
    ASSERT_TRUE(f.t.simulate_click(eid("todo", f.id(0))));
    f.t.run_until_idle();
    EXPECT_TRUE(std::get<BlockKind::Todo>(f.doc().blocks[0].kind).done);
    EXPECT_EQ(f.count(0), 1u) << "reported as a change";
    EXPECT_EQ(f.core().selection.head.block, f.id(1)) << "the press does not reach the page";
    // One undo takes the tick off and one redo sets it again, so the press left exactly one step
    // in the history.
    f.keys("cmd-z");
    EXPECT_FALSE(std::get<BlockKind::Todo>(f.doc().blocks[0].kind).done);
    f.keys("cmd-shift-z");
    EXPECT_TRUE(std::get<BlockKind::Todo>(f.doc().blocks[0].kind).done);
}

TEST(ListItems, TodoPressInReadModeIsRevertedWithTheNotice) {
    EditorFixture f(doc_of({of_kind(BlockKind::Todo{}, "task")}));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    ASSERT_TRUE(f.t.simulate_click(eid("todo", f.id(0))));
    f.t.run_until_idle();
    bool reverted = false;
    // The press does change the document, even in read mode; taking the change back is a step of
    // its own, called by hand here. It returns true when there was something to revert, and it
    // sets the notice.
    f.update([&](Editor& e, EditorContext& cx) { reverted = e.revert_read_mode_changes(cx); });
    EXPECT_TRUE(reverted);
    EXPECT_FALSE(std::get<BlockKind::Todo>(f.doc().blocks[0].kind).done);
    ASSERT_TRUE(f.ed().image.toast && f.ed().image.toast->message);
    EXPECT_EQ(*f.ed().image.toast->message, READ_MODE_NOTICE);
}

TEST(ListItems, NumberPressOpensTheStartMenuBelowThePointer) {
    EditorFixture f(doc_of({numbered({}, "one"), numbered({}, "two")}));
    const auto number = f.t.bounds_of(eid("ordered-number", f.id(1)));
    // Measured before the press, since the menu's place is checked against the centre of the
    // number, where the simulated press lands. The menu opens at that x and 16 px further down.
    ASSERT_TRUE(number);
    ASSERT_TRUE(f.t.simulate_click(eid("ordered-number", f.id(1))));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    EXPECT_EQ(f.ed().overlay.block(), f.id(1));
    EXPECT_FLOAT_EQ(std::get<popover::Numbering>(f.ed().overlay).x, number->center().x);
    EXPECT_FLOAT_EQ(std::get<popover::Numbering>(f.ed().overlay).y, number->center().y + 16);
    EXPECT_TRUE(f.ed().toolbar_hidden);

    // The menu from the first press is closed first; otherwise the check below could not tell an
    // old menu from a new one.
    f.update([](Editor& e, EditorContext& cx) {
        e.close_popover();
        e.set_read_mode(true, cx);
    });
    ASSERT_TRUE(f.t.simulate_click(eid("ordered-number", f.id(1))));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none()) << "read mode opens no menu";
}

// ---- fold handle

TEST(FoldHandle, ShowsOnHoverOrWhenFoldedButNeverInACallout) {
    // The indices used below are 0 for the open heading, 2 for the folded one and 4 for the
    // callout.
    Document doc = doc_of({heading(1, "open", false, {}), para("body"), heading(1, "folded", true), para("hidden"),
                           callout(list_of({heading(2, "in callout")}))});
    EditorFixture f(std::move(doc));
    const BlockId open = f.id(0), folded = f.id(2);
    const BlockId in_callout = f.doc().blocks[4].children[0].id;
    // The handle's id depends on the state: "fold" on an open block, "unfold" on a folded one.
    // Looking for the wrong one of the two finds nothing.
    EXPECT_FALSE(f.t.bounds_of(eid("fold", open)));
    EXPECT_TRUE(f.t.bounds_of(eid("unfold", folded))) << "a folded block shows its handle without hover";
    f.update([&](Editor& e, EditorContext& cx) {
        e.hovered_block = open;
        cx.notify();
    });
    EXPECT_TRUE(f.t.bounds_of(eid("fold", open)));
    // Whether the hovered block is out of view is the page's own reading of
    // the layout each frame; the page's tests cover it.
    f.update([&](Editor& e, EditorContext& cx) {
        e.hovered_block_out_of_view = false;
        e.hovered_block = in_callout;
        cx.notify();
    });
    EXPECT_FALSE(f.t.bounds_of(eid("fold", in_callout)));
    f.update([&](Editor& e, EditorContext& cx) {
        // The hover is taken away, so that the open menu is the only reason left for the handle.
        e.hovered_block.reset();
        e.overlay = popover::BlockMenu{open};
        cx.notify();
    });
    EXPECT_TRUE(f.t.bounds_of(eid("fold", open))) << "shown while its block menu is open";

    const auto handle = f.t.bounds_of(eid("fold", open));
    const auto text = f.t.bounds_of(eid("editor-text", open));
    // The handle is 18 px wide and starts 20 px left of the text, which leaves 2 px between them.
    EXPECT_FLOAT_EQ(handle->left(), text->left() - 20);
    EXPECT_EQ(handle->size, (fw::Size{18, 16}));
}

// Finds the rotation of the triangle drawn within the handle. NaN means that there is none; it
// compares equal to nothing, so a missing triangle fails the checks and is not taken for a turn of
// 0.
float turn_of(fw::TestApp& t, const fw::Bounds& handle) {
    for (const auto* s : t.scene().all<fw::SvgPrimitive>())
        if (s->path.find("triangle-down") != std::string::npos && inside(s->bounds, handle)) return s->rotation;
    return std::nanf("");
}

TEST(FoldHandle, ThePointerOverAHeadingShowsIt) {
    EditorFixture f(doc_of({heading(2, "title"), para("body"), callout(list_of({heading(2, "in callout")}))}));
    const auto text = f.t.bounds_of(eid("editor-text", f.id(0)));
    ASSERT_TRUE(text);
    // Moves a real pointer where the other tests set hovered_block by hand, so the way from the
    // mouse event to the hovered block is covered too.
    f.t.simulate_mouse_move(text->center());
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().hovered_block, f.id(0));
    EXPECT_TRUE(f.t.bounds_of(eid("fold", f.id(0))));
    const BlockId inner = f.doc().blocks[2].children[0].id;
    f.t.simulate_mouse_move(f.t.bounds_of(eid("editor-text", inner))->center());
    f.t.run_until_idle();
    // Over a child of a callout the callout itself becomes the hovered block, so the heading
    // inside stays without a handle although the pointer is on it.
    EXPECT_EQ(f.ed().hovered_block, f.id(2)) << "a callout's children have no gutter of their own";
    EXPECT_FALSE(f.t.bounds_of(eid("fold", inner)));
}

TEST(FoldHandle, AListItemInAQuoteHasItsHandleFurtherOut) {
    Block item = of_kind(BlockKind::Bulleted{}, "item", list_of({para("child")}));
    EditorFixture f(doc_of({of_kind(BlockKind::Quote{}, "", list_of({std::move(item)}))}));
    const BlockId id = f.doc().blocks[0].children[0].id;
    f.update([&](Editor& e, EditorContext& cx) {
        e.hovered_block = id;
        cx.notify();
    });
    const auto handle = f.t.bounds_of(eid("fold", id));
    const auto row = f.t.bounds_of(eid("row", id));
    ASSERT_TRUE(handle && row);
    // Measured from the whole row, which includes the bullet, and not from the text as for a
    // heading.
    EXPECT_FLOAT_EQ(handle->left(), row->left() - 34);
}

TEST(FoldHandle, PressFoldsUnfoldsAndTurns) {
    EditorFixture f(doc_of({heading(2, "title"), para("body"), heading(2, "next")}));
    const BlockId id = f.id(0);
    f.update([&](Editor& e, EditorContext& cx) {
        e.hovered_block = id;
        cx.notify();
    });
    // Nothing has been pressed yet, so no turn is under way and the angle is the end state of an
    // open block.
    EXPECT_FLOAT_EQ(turn_of(f.t, *f.t.bounds_of(eid("fold", id))), 0) << "at rest, pointing down";

    ASSERT_TRUE(f.t.simulate_click(eid("fold", id)));
    f.t.run_until_idle();
    EXPECT_TRUE(f.doc().blocks[0].folded);
    // The body leaves the page with the press itself; only the triangle takes time.
    EXPECT_FALSE(f.t.bounds_of(eid("editor-text", f.id(1)))) << "the body is hidden";
    // Half of the 200 ms a turn takes, which makes the angle checked below -78.75 degrees. Moving
    // the clock draws nothing by itself, so a refresh is asked for before the angle is read.
    f.t.advance_clock(std::chrono::milliseconds(100));
    f.t.window()->refresh();
    f.t.run_until_idle();
    // Half-way in time, eased out: 1 - 0.5^3 of the quarter turn.
    EXPECT_NEAR(turn_of(f.t, *f.t.bounds_of(eid("unfold", id))), -90 * 0.875f, 0.01f);
    // 300 ms after the press the turn is over, and the angle rests at -90 without going further.
    f.t.advance_clock(std::chrono::milliseconds(200));
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_FLOAT_EQ(turn_of(f.t, *f.t.bounds_of(eid("unfold", id))), -90);

    ASSERT_TRUE(f.t.simulate_click(eid("unfold", id)));
    f.t.run_until_idle();
    EXPECT_FALSE(f.doc().blocks[0].folded);
    EXPECT_TRUE(f.t.bounds_of(eid("editor-text", f.id(1))));
    // No time has passed since the second press, so the triangle still stands at the folded angle
    // and turns back from there.
    EXPECT_FLOAT_EQ(turn_of(f.t, *f.t.bounds_of(eid("fold", id))), -90) << "starts the way back from the right";
    // The second argument is in seconds. Opening runs the same curve backwards, so half-way it is
    // 1 - 0.875 = 0.125. Nullopt means that no turn is running and gives the end state, here 1 for
    // folded.
    EXPECT_EQ(render::fold_turn(false, 0.1f), 0.125f);
    EXPECT_EQ(render::fold_turn(true, std::nullopt), 1);
    EXPECT_EQ(render::fold_turn(true, -1.f), 0) << "a clock that went back counts as the start";
}

TEST(FoldHandle, ReadModeKeepsTheFoldInItsSnapshot) {
    EditorFixture f(doc_of({heading(1, "title", true), para("body")}));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    ASSERT_TRUE(f.t.simulate_click(eid("unfold", f.id(0))));
    f.t.run_until_idle();
    // Set to true beforehand, so that the false checked below must come from the call.
    bool reverted = true;
    f.update([&](Editor& e, EditorContext& cx) { reverted = e.revert_read_mode_changes(cx); });
    EXPECT_FALSE(reverted);
    // Folding in read mode is not counted as a change to take back, unlike the tick of a to-do.
    EXPECT_FALSE(f.doc().blocks[0].folded) << "the unfold stands";
    EXPECT_FALSE(f.t.bounds_of(eid("fold", f.id(0)))) << "an open block in read mode shows no handle";
}

// ---- the sample page

Document sample_page() {
    // The test below picks blocks by their place in this page: 0 and 2 are the numbered headings,
    // 1 the paragraph with the caret, 14 the image. A block added or moved here shifts those
    // indices.
    Block h1 = heading(1, "Project notes 项目笔记");
    // The flag only asks for a number; the number's text comes from the editor's heading_numbers,
    // which the test fills in.
    std::get<BlockKind::Heading>(h1.kind).auto_number = true;
    Block h2 = heading(2, "Lists");
    std::get<BlockKind::Heading>(h2.kind).auto_number = true;
    Block nested = of_kind(BlockKind::Bulleted{}, "Nested bullet", list_of({of_kind(BlockKind::Bulleted{}, "Deeper")}));
    Block done = of_kind(BlockKind::Todo{true}, "Done to-do 已完成");
    Block quote = of_kind(BlockKind::Quote{}, "", list_of({para("A quote keeps its own colour. 引用。")}));
    Block note = callout(list_of({para("A callout with an emoji button.")}));
    Block bg = para("A paragraph on a light yellow background.");
    bg.background = model::ColorName("light-yellow");
    return doc_of({std::move(h1), para("第一段：编辑器的正文，with mixed text."), std::move(h2),
                   of_kind(BlockKind::Bulleted{}, "First bullet"), std::move(nested), numbered({}, "One"),
                   numbered({}, "Two"), of_kind(BlockKind::Todo{}, "Open to-do"), std::move(done), std::move(quote),
                   std::move(note), of_kind(BlockKind::Divider{}, ""), std::move(bg),
                   Block::of_kind(BlockKind::Raw{"mindmap", "<mindmap/>"}), of_kind(BlockKind::Image{}, "")},
                  "Sample page");
}

TEST(BlockSample, PaintsEveryKindInBothBasesLightAndDark) {
    for (bool feishu : {false, true})
        for (bool dark : {false, true}) {
            Look look(feishu, dark);
            i18n::ENGLISH = !dark;  // both interface languages among the four pictures
            ProbeFixture f(sample_page());
            // Made after the fixture because the real services need its app. The first frame was
            // therefore laid out with the services that were in place before.
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            text::install_app_services(text::standard_services(f.t.app(), ts));
            // Offsets count bytes. The paragraph begins with Chinese characters of three bytes
            // each in UTF-8, so 6 falls between the second and the third; an offset such as 5
            // would cut a character in two.
            f.caret(f.id(1), 6);
            f.update([&](Editor& e, EditorContext&) {
                e.heading_numbers = {{f.id(0), "1"}, {f.id(2), "1.1"}};
                e.hovered_block = f.id(2);
                // Drops the text laid out for the first frame, so that the next one is shaped anew
                // with the real fonts.
                e.text_store->entries.clear();
            });
            f.redraw();
            // Base and mode are both part of the name, so the four rounds write four pictures and
            // none overwrites another.
            const auto name = std::string("blocks-") + (feishu ? "feishu" : "craft") + (dark ? "-dark" : "-light");
            const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / (name + ".png");
            std::filesystem::create_directories(out.parent_path());
            auto saved = f.t.save_png(out);
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_TRUE(f.t.bounds_of(eid("block-stub", f.id(14)))) << "a kind drawn later holds its place";
            EXPECT_EQ(f.t.bounds_of(eid("block-stub", f.id(14)))->size.height, 26);
            // Done in each round, because the services were made from the app of a fixture that
            // ends with this round.
            text::install_app_services(text::testing::fake_services());
        }
    i18n::ENGLISH = true;
}

}  // namespace
}  // namespace velto::editor::testing
