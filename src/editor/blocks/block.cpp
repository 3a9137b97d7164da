// The element of one block by its kind, and the layers every block shares:
// background, bounds recorder, gutter handle, fold handle, caret ring and
// selection highlight. Quotes, callouts, dividers and raw elements are drawn
// here; kinds with renderers of their own are reached from `kind_element`.

#include "src/editor/overlays/overlays.hpp"
#include "src/editor/blocks/block.hpp"
#include "core/model/kind_facts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/i18n/i18n.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/subpages.hpp"
#include "src/editor/drag/preview.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

using model::BlockTag;
using namespace detail;

// ---- quote

fw::AnyElement render_quote(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx, fw::Window& window) {
    // When feishu() holds, the sizes and colours are the constants here; otherwise they come from
    // the current theme, read again at each render.
    const bool fs = feishu();
    const auto theme = themes::current_theme();
    const float indent = fs ? 14.f : theme->number("quote.indent");
    const float bar = fs ? 2.f : theme->number("quote.bar");
    // A quarter of the bar's width, capped at 1: a bar of 2 gets 0.5 and a bar of 8 gets 1.
    const float radius = fs ? 1.f : std::min(bar * 0.25f, 1.f);
    const fw::Hsla bar_color = fs ? ui::rgb_color(0xBBBFC4) : tok(theme::UiToken::quote_bar);
    // A copy, so the caller's context keeps its own width and colour for the siblings that follow.
    // A quote inside a quote starts from this narrowed copy, so the indent is taken off once per
    // level.
    BlockRenderCtx inner = ctx;
    inner.width = ctx.width - indent;
    inner.in_quote = true;
    if (fs) inner.text_color = ui::rgb_color(0x646A73);
    // The bar is pinned to the top and bottom of the relative box and sits in its left padding, so
    // it grows with the children without taking part in their layout.
    return fw::into_any(fw::div()
                            .relative()
                            .pl(indent)
                            .child(fw::div().absolute().top(0).bottom(0).left(0).w(bar).rounded(radius).bg(bar_color))
                            .child(render_child_blocks(pass, block.children, inner, window)));
}

// ---- callout

enum class CalloutState : std::uint8_t { Plain, Selected, Ring };

bool menu_open_on(const editor::Editor& ed, BlockId id) { return ed.overlay.is_gutter_menu_of(id); }

// A pass without a selection set counts as having nothing selected.
bool in_selected_set(const RenderPass& pass, BlockId id) {
    return pass.selected_blocks && pass.selected_blocks->contains(id);
}

// `callout.border` as a whole width: none, 1 or 2.
float callout_border_width(float raw) {
    // NaN fails both comparisons below and would come out as 1, so it is turned away first.
    // Otherwise 0.4 gives 0, 0.5 gives 1, 1.5 gives 2, 7 gives 2, and a negative value gives 0.
    if (std::isnan(raw)) return 0;
    const double n = std::round(static_cast<double>(raw));
    if (n <= 0) return 0;
    return n >= 2 ? 2.f : 1.f;
}

// Lowers the emoji to suit the first line beside it. Just the first child counts: a level 1
// heading there gives 6, while an empty callout, another kind of block or a heading deeper than
// level 4 gives 1.
float emoji_top_margin(const Block& callout) {
    if (callout.children.empty()) return 1;
    const auto* heading = std::get_if<model::kinds::Heading>(&callout.children[0].kind);
    if (!heading) return 1;
    switch (heading->level) {
    case 1: return 6;
    case 2: return 3;
    case 3: return 2;
    case 4: return 0;
    default: return 1;
    }
}

// Builds a row of the emoji button and the child blocks. The state picked below decides the border
// colour, whether the fill is drawn and whether the outer ring is added.
fw::AnyElement render_callout(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx, fw::Window& window) {
    const auto& callout = model::get<model::kinds::Callout>(block.kind);
    const bool fs = feishu();
    const auto theme = themes::current_theme();
    // Empty both when the document names no colour and when `convert` does not know the name, so
    // an unknown name ends in the same default as a missing one.
    auto named = [](const std::optional<model::ColorName>& name, auto convert) -> std::optional<fw::Hsla> {
        if (!name) return std::nullopt;
        if (auto c = convert(std::string_view(*name))) return ui::fw_color(*c);
        return std::nullopt;
    };
    const fw::Hsla fill = named(callout.background, fs ? theme::feishu_callout_color : theme::callout_color)
                              .value_or(ui::rgb_color(fs ? 0xFFF5EB : 0xFFF7ED));
    const fw::Hsla border = named(callout.border, fs ? theme::feishu_border_color : theme::border_color)
                                .value_or(ui::rgb_color(fs ? 0xFED4A4 : 0xFFD6A8));
    // Without a usable colour of its own the callout passes on the text colour it was given, so
    // one nested in a coloured container keeps that colour.
    std::optional<fw::Hsla> text_color = named(callout.text_color, fs ? theme::feishu_text_color : theme::text_color);
    if (!text_color) text_color = ctx.text_color;

    const editor::Editor& ed = *pass.editor;
    // The order matters: a callout that is in the selected set while its menu is open shows the
    // ring, not the selected border.
    const CalloutState state = menu_open_on(ed, block.id)        ? CalloutState::Ring
                               : in_selected_set(pass, block.id) ? CalloutState::Selected
                                                                 : CalloutState::Plain;
    const fw::Hsla ring_color = fs ? ui::rgb_color(0xC2D4FF) : ui::fw_color(theme::token_code_hover_ring());
    fw::Hsla border_color = border;
    // The ring and selection colours are used at full strength. The themed resting border is the
    // one that is thinned, to 45% of its alpha: 1.0 becomes 0.45.
    if (state == CalloutState::Ring) border_color = ring_color;
    else if (state == CalloutState::Selected)
        border_color = fs ? ui::rgb_color(0x336DF4) : tok(theme::UiToken::primary_500);
    else if (!fs) border_color.a *= 0.45f;

    // The box must be a positioned parent, because with_callout_ring places its ring by offsets
    // from the element it is given.
    auto box = fw::div().relative().flex().flex_row();
    if (fs) box.rounded(8).p(16).border(1);
    else {
        box.rounded(theme->number("callout.radius"))
            .p_y(theme->number("callout.pad-y"))
            .p_x(theme->number("callout.pad-x"));
        // A rounded width of 0 sets no border at all, so the border colour set below then has
        // nothing to colour.
        if (const float w = callout_border_width(theme->number("callout.border")); w > 0) box.border(w);
    }
    box.border_color(border_color);
    // A ringed or selected callout drops its fill. For the selected one, render_block lays the
    // selection highlight over the block instead.
    if (state == CalloutState::Plain) box.bg(fill);

    auto emoji = fw::div()
                     .id(piece_id("callout-emoji", block.id))
                     .size(24)
                     .flex_none()
                     .rounded(4)
                     .flex()
                     .items_center()
                     .justify_center()
                     .cursor_pointer()
                     .text_size(20)
                     .line_height(24)
                     .mt(emoji_top_margin(block))
                     .child(fw::text(callout.emoji));
    emoji = fs ? style::hover_bg(std::move(emoji), tinted(0x1F2329, 0.08f)) : style::hover_bg_theme(std::move(emoji));
    // The listener runs long after this render, so it captures the weak handle and the id by
    // value; a reference to the pass or the block could dangle by then.
    emoji.on_mouse_down(fw::MouseButton::Left,
                        [weak = pass.handle, id = block.id](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                            // The page's own press would close the picker this opens.
                            app.stop_propagation();
                            (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) {
                                on_callout_emoji_mouse_down(e, id, cx);
                            });
                        });
    emoji = ui::tooltip(std::move(emoji), "点击更换图标", std::nullopt);

    BlockRenderCtx inner = ctx;
    // The width left for the children. With feishu() it is the sum of the parts around them: 16 +
    // 16 padding, 1 + 1 border, 24 emoji and 8 margin make 66, so a callout 600 wide gives them
    // 534.
    inner.width = ctx.width - (fs ? 66.f : 64.f);
    inner.text_color = text_color;
    // Travels down with the context, so blocks at every depth inside the callout get no gutter
    // handle and are left out of the pass's `rendered_ids`.
    inner.no_handles = true;
    // The zero basis and zero minimum width let the text column take just the room left by the
    // emoji and wrap there, instead of being held open by its longest content.
    box.child(std::move(emoji))
        .child(fw::div()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(0)
                   .min_w(0)
                   .ml(fs ? 8.f : 10.f)
                   .child(render_child_blocks(pass, block.children, inner, window)));
    if (state == CalloutState::Ring) box = with_callout_ring(std::move(box));
    return fw::into_any(std::move(box));
}

// ---- divider and raw element

fw::AnyElement render_divider() {
    if (feishu())
        return fw::into_any(
            fw::div().h(25).flex().items_center().child(fw::div().h(1).w_full().bg(tinted(0x1F2329, 0.15f))));
    // The marks depend on the final width, which is known after layout, so they are worked out in
    // the canvas's paint step. The first callback merely hands the bounds on.
    return fw::into_any(fw::div().h(20).w_full().child(
        fw::canvas([](fw::Bounds b, fw::Window&, fw::App&) { return b; },
                   [](fw::Bounds b, fw::Bounds&, fw::Window& w, fw::App&) { paint_divider(b, w); })
            .size_full()));
}

fw::AnyElement render_raw(const Block& block) {
    const auto& raw = model::get<model::kinds::Raw>(block.kind);
    const bool fs = feishu();
    std::string label = raw_element_label(raw.tag, i18n::english());
    return fw::into_any(fw::div()
                            .id(piece_id("raw", block.id))
                            .p_x(12)
                            .p_y(8)
                            .rounded(fs ? 8.f : 5.f)
                            .bg(fs ? ui::rgb_color(0xF5F6F7) : tok(theme::UiToken::bg_overlay))
                            .text_size(fs ? 14.f : 13.f)
                            .line_height(fs ? 22.f : 20.f)
                            .text_color(fs ? ui::rgb_color(0x646A73) : tok(theme::UiToken::text_caption))
                            // One line; in a box narrower than the label (a table cell) it is cut
                            // with an ellipsis rather than drawn over the neighbouring cells.
                            .min_w(0)
                            .overflow_hidden()
                            .truncate()
                            .child(fw::text(std::move(label))));
}

// A box holding the place of a kind whose renderer is not built yet, so its
// document opens and lays out.
fw::AnyElement stub_block(const Block& block, std::string_view name) {
    return fw::into_any(fw::div()
                            .id(piece_id("block-stub", block.id))
                            .h(26)
                            .w_full()
                            .flex()
                            .items_center()
                            .p_x(8)
                            .rounded(4)
                            .bg(tok(theme::UiToken::bg_overlay))
                            .text_size(13)
                            .line_height(20)
                            .text_color(tok(theme::UiToken::text_caption))
                            .child(fw::text(std::string(name))));
}

// The one place each kind finds its element.
fw::AnyElement kind_element(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                            const BlockRenderCtx& ctx, fw::Window& window) {
    // There is no default case: a tag not listed leaves the switch and gets the stub after it.
    // Each case reads the payload type that belongs to its tag, so the tag and the model::get type
    // must be changed together.
    switch (block.tag()) {
    case BlockTag::Paragraph:
    case BlockTag::Heading: return render_text_block(pass, block, ctx, window);
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    // List items also receive their siblings and index, because a numbered item's number is
    // counted back through the items before it.
    case BlockTag::Todo: return render_list_item(pass, block, siblings, index, ctx, window);
    case BlockTag::Code: {
        const auto& code = model::get<model::kinds::Code>(block.kind);
        return render_code_block(pass, block, code.language, code.wrap, window);
    }
    case BlockTag::Quote: return render_quote(pass, block, ctx, window);
    case BlockTag::Callout: return render_callout(pass, block, ctx, window);
    case BlockTag::Divider: return render_divider();
    case BlockTag::Image:
        // Drawing an image needs the live editor and its context. A pass lacking either, such as a
        // static copy, shows the placeholder.
        return pass.live && pass.cx ? pass.live->render_image_block(block, ctx.width, pass.read_only, window, *pass.cx)
                                    : stub_block(block, "image");
    case BlockTag::Table:
        // Tested before the full table renderer, so a dragged copy takes the simplified grid.
        if (pass.drag_preview)
            return drag::render_table_preview(model::get<model::Table>(block.kind), block, pass, ctx, window);
        return render_table_block(pass, block, ctx, window);
    case BlockTag::Grid: return render_columns_block(pass, block, ctx, window);
    // A column adds no box of its own; its width must already be set in `ctx` by whoever draws it.
    case BlockTag::Column: return render_child_blocks(pass, block.children, ctx, window);
    case BlockTag::SubPageList: return render_subpage_list(pass, block.id, window);
    case BlockTag::Countdown: return render_countdown_block(pass, block, window);
    case BlockTag::File:
        return pass.editor ? pass.editor->render_file_block(pass, block.id, block.align,
                                                            model::get<model::FileCard>(block.kind), ctx.width, window)
                           : stub_block(block, "file");
    case BlockTag::Raw: return render_raw(block);
    }
    return stub_block(block, "block");
}

// ---- wrapper layers

std::optional<fw::Hsla> background_of(const Block& block) {
    if (!block.background) return std::nullopt;
    const auto tag = static_cast<int>(block.tag());
    // Compares the tag's numeric value, so the order of BlockTag matters: values 0 to 4 and quotes
    // can show a background. Adding a tag among the first ones would change which kinds do.
    if (tag > 4 && block.tag() != BlockTag::Quote) return std::nullopt;
    // The two looks resolve the same stored name through different tables. A name the table in use
    // does not know draws no background.
    if (feishu()) {
        if (auto m = model::background_colour(*block.background)) return ui::fw_color(theme::from_model_color(*m));
        return std::nullopt;
    }
    if (auto c = theme::background_color(*block.background)) return ui::fw_color(*c);
    return std::nullopt;
}

// A layer around the block, `dx` wider on each side and `dy` taller, with
// only its top corners rounded when the block's children are rows below it.
fw::Div around(float dy, float dx, float radius, bool top_only) {
    // The offsets are insets, so negative ones push the edges outward, and `dy` comes before `dx`.
    // With -9 and -7, a block 100 wide and 26 high gets a layer 114 by 44.
    auto layer = fw::div().absolute().top(dy).bottom(dy).left(dx).right(dx);
    return top_only ? std::move(layer).rounded_t(radius) : std::move(layer).rounded(radius);
}

// Serves as both the outset and the border width of the caret ring, so the border fills exactly
// the strip outside the block. Changing one use without the other would leave a gap or cover the
// content.
constexpr float CARET_RING_WIDTH = 2;

// Two ways to be selected: membership in the pass's set, which counts in a read-only pass too, or
// lying within a text selection that spans the block.
bool is_selected(const RenderPass& pass, const Block& block) {
    if (in_selected_set(pass, block.id)) return true;
    if (pass.read_only || !model::draws_own_selection(block.tag())) return false;
    const editor::Editor& ed = *pass.editor;
    // The range test is for a real text selection: it is skipped while a block selection exists or
    // when the selection is just a caret.
    if (ed.core.block_selection || ed.core.selection.is_collapsed()) return false;
    return pass.selection && pass.visible_order && pass.selection->contains(block.id, *pass.visible_order);
}

// The highlight over a selected block: wider corners while a block menu is open.
std::pair<fw::Hsla, float> selection_style(const editor::Editor& ed) {
    const bool menu = ed.overlay.is_gutter_menu();
    return {tok(theme::UiToken::block_selected), menu ? 8.f : 6.f};
}

// Whether the block is among those a started drag carries.
bool in_block_drag(const editor::Editor& ed, BlockId id) {
    // A press that has not yet started a drag does not count, so blocks are not dimmed by a mere
    // click on the handle.
    const auto& d = ed.drag_ui.block;
    return d.active() && d.started && std::ranges::find(d.ids, id) != d.ids.end();
}

// The handle is given the height of the block's first line: the styled line height for text kinds,
// 32 for code and 26 for the rest.
float handle_line_height(const Block& block, const BlockRenderCtx& ctx) {
    if (model::has_styled_text(block.tag())) return block_text_style(block, ctx).line_height;
    return block.tag() == BlockTag::Code ? 32.f : 26.f;
}

}  // namespace

// Painting fills the editor's own bounds map through the shared pointer copied here. `live` and
// `cx` stay null, so unless the caller sets them images are placeholders and the overlay layer's
// gutter handle is not built; the selection set and `rendered_ids` also start out null.
RenderPass editor_pass(const editor::Editor& ed, const CaretOrder& order, const SelectionSpan& span,
                       fw::WeakEntity<editor::Editor> handle) {
    RenderPass pass;
    pass.editor = &ed;
    pass.visible_order = &order;
    pass.selection = &span;
    pass.text_layouts = ed.layout;
    pass.block_bounds = ed.block_bounds;
    pass.handle = std::move(handle);
    return pass;
}

// One builder for the whole process, returned by reference so that callers can set it in place. It
// starts empty, which makes render_block fall back to the overlay layer's handle.
BlockHandleBuilder& block_handle_builder() {
    static BlockHandleBuilder builder;
    return builder;
}

// Stacks the layers as children of one relative wrapper. Later children are painted over earlier
// ones, so the background goes in before the content and the highlights after it.
fw::AnyElement render_block(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                            const BlockRenderCtx& ctx, fw::Window& window) {
    // The editor must be set even for a read-only pass, since it is dereferenced here before
    // anything else is checked.
    const editor::Editor& ed = *pass.editor;
    const bool gutter = !ctx.compact && !ctx.no_handles && !pass.read_only;
    // Recorded before the content is built, so a parent comes ahead of its children in the list.
    // Columns, blocks under a context without handles and read-only passes are not recorded.
    if (gutter && block.tag() != BlockTag::Column && pass.rendered_ids) pass.rendered_ids->push_back(block.id);

    // An unset `row_block` equals no id. When it matches, the children continue as rows below, so
    // the layers keep square bottom corners to join up with them.
    const bool row_block = pass.row_block == block.id;
    auto wrapper = fw::div().relative().w_full();
    if (auto bg = background_of(block)) {
        // With feishu() the layer is 2 wider on each side and exactly as tall as the block;
        // otherwise it reaches 7 out at the sides and 9 above and below.
        auto layer = feishu() ? around(0, -2, 6, row_block) : around(-9, -7, 3, row_block);
        wrapper.child(std::move(layer).bg(*bg));
    }
    wrapper.child(kind_element(pass, block, siblings, index, ctx, window));
    // An empty layer filling the wrapper reports its bounds at layout. The gap above the block is
    // a margin on an outer element, so it is not part of the recorded bounds. The shared map is
    // captured by value and so outlives the pass.
    wrapper.child(fw::div().absolute().inset(0).on_bounds(
        [bounds = pass.block_bounds, id = block.id](fw::Bounds b, fw::Window&, fw::App&) {
            if (bounds) (*bounds)[id] = b;
        }));
    if (gutter && is_handle_block(ed, block.id)) {
        // A builder set in place of the overlay layer's handle comes first.
        if (const auto& builder = block_handle_builder()) {
            // This path needs neither `live` nor `cx`, so a builder also works for a pass that is
            // not the editor drawing its own page.
            wrapper.child(builder(ed, block.id, handle_line_height(block, ctx), window));
        } else if (pass.live && pass.cx) {
            if (auto handle =
                    overlays::render_block_handle(*pass.live, block.id, handle_line_height(block, ctx), *pass.cx))
                wrapper.child(std::move(*handle));
        }
    }
    // Asked for without the gutter test, so a block inside a callout can still get a fold handle;
    // render_fold_handle itself decides and returns nothing when there is none.
    if (auto fold = render_fold_handle(pass, block, ctx, window)) wrapper.child(std::move(*fold));
    // Set on the wrapper, so the block's nested children and layers fade with it.
    if (!pass.read_only && in_block_drag(ed, block.id)) (void)wrapper.opacity(0.5f);
    if (!pass.read_only)
        if (auto moved = ed.moved_block_highlight(block.id, window.app().now())) wrapper.child(std::move(*moved));
    // The ring's border lies just outside the block, so it covers neither the
    // first glyph, nor the caret before it, nor the placeholder.
    if (pass.editor_focused && !pass.read_only && model::draws_caret_ring(block.tag()) && caret_in(ed, block.id))
        wrapper.child(around(-CARET_RING_WIDTH, -CARET_RING_WIDTH, 4, false)
                          .id(piece_id("caret-ring", block.id))
                          .border(CARET_RING_WIDTH)
                          .border_color(feishu() ? ui::rgb_color(0x336DF4) : tok(theme::UiToken::primary_500)));
    // Tables and files get no highlight from here, even when they are in the selected set.
    if (block.tag() != BlockTag::Table && block.tag() != BlockTag::File && is_selected(pass, block)) {
        const auto [color, radius] = selection_style(ed);
        wrapper.child(around(0, -2, radius, row_block).id(piece_id("block-selected", block.id)).bg(color));
    }
    return fw::into_any(std::move(wrapper));
}

// ---- rows kept between frames

bool keepable(const Block& b) {
    // One unsuitable block anywhere below rules out the whole tree: a list item that is fine
    // itself is rebuilt every frame if a nested child fails either test. A block without children
    // passes the last check.
    if (!model::keeps_row(b.tag())) return false;
    if (model::has_object_char(b.text.text)) return false;
    return std::ranges::all_of(b.children, keepable);
}

bool draws_shown_state(const editor::Editor& ed) {
    // With no find matches and no heading numbers there is nothing to draw on any block.
    return !ed.find.spans.empty() || !ed.heading_numbers.empty();
}

void hash_shown_state(const editor::Editor& ed, const Block& b, page::KeyHasher& h) {
    // Leaves the key untouched when there is nothing to draw, which also saves walking the
    // children.
    if (!draws_shown_state(ed)) return;
    // The current flag is part of the key, so stepping to the next match changes the keys of the
    // rows holding the old and the new current match, although no match has moved.
    for (const text::FindMatch& m : ed.find_matches_in(b.id)) h.u64(m.start).u64(m.end).flag(m.current);
    if (auto n = ed.heading_numbers.find(b.id); n != ed.heading_numbers.end()) h.text(n->second);
    for (const Block& child : b.children) hash_shown_state(ed, child, h);
}

// ---- runs

fw::AnyElement render_child_blocks(RenderPass& pass, const BlockList& siblings, const BlockRenderCtx& ctx,
                                   fw::Window& window) {
    auto column = fw::div().flex().flex_col().w_full();
    BlockRenderCtx inner = ctx;
    inner.top_level = false;
    // The gaps are worked out from the caller's `ctx`, which may still be top level, while the
    // children are drawn with `inner`, which is not. Swapping the two would change the spacing of
    // a top-level run.
    for (const BlockGap& g : block_gaps(siblings, ctx)) {
        if (g.index >= siblings.size()) std::abort();  // the gap walk only yields siblings
        // The index is a place in the full sibling list, not in this column, so list numbers stay
        // right when some siblings are skipped.
        const std::size_t i = static_cast<std::size_t>(g.index);
        // The gap belongs to this outer element and not to the block's wrapper, which keeps it out
        // of the block's background, highlight and recorded bounds.
        column.child(fw::div().w_full().mt(g.gap).child(render_block(pass, siblings[i], siblings, i, inner, window)));
    }
    return fw::into_any(std::move(column));
}

fw::AnyElement render_block_children(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                     fw::Window& window) {
    // Children that are rows of their own must not be drawn here as well, or they would appear
    // twice.
    if (block.children.empty() || block.folded || pass.row_block == block.id) return fw::into_any(fw::div());
    const bool fs = feishu();
    const auto theme = themes::current_theme();
    const float indent = fs ? 25.f : theme->number("list.indent");
    const float top = fs ? 8.f : theme->number("p.gap");
    BlockRenderCtx inner = ctx;
    inner.depth = ctx.depth + 1;
    // Each level loses one more indent: with feishu() and a width of 600, the first nested level
    // has 575 and the second 550.
    inner.width = ctx.width - indent;
    return fw::into_any(fw::div().pl(indent).mt(top).child(render_child_blocks(pass, block.children, inner, window)));
}

// A tag `iframe` gives a label beginning with `<iframe>`, followed by the notice in the chosen
// language.
std::string raw_element_label(std::string_view tag, bool english) {
    // Chosen by the flag itself rather than the translation table.
    return "<" + std::string(tag) +
           (english ? "> Editing is not supported; original content is preserved" : "> 本地版暂不支持编辑，已原样保留");
}

// ---- callout pieces

fw::Div with_callout_ring(fw::Div element) {
    // Uses the same colour as the border of a callout in the ring state, so the border and the
    // ring outside it read as a pair. The two expressions must stay alike.
    const fw::Hsla ring = feishu() ? ui::rgb_color(0xC2D4FF) : ui::fw_color(theme::token_code_hover_ring());
    return std::move(element).child(
        fw::div().absolute().top(-2).right(-2).bottom(-2).left(-2).rounded(9).border(1).border_color(ring));
}

void on_callout_emoji_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx) {
    // The window is looked up by the id the editor holds; if the app no longer has it, the press
    // does nothing.
    if (auto* w = cx.app().window(ed.window_id)) ed.toggle_emoji_picker(overlays::EmojiTarget::Callout, id, *w, cx);
}

// ---- divider painting

std::vector<fw::Bounds> divider_marks(fw::Bounds b, float t, theme::BorderStyle style) {
    std::vector<fw::Bounds> marks;
    const float x = b.left();
    const float w = b.size.width;
    // Centres the mark's thickness on the middle line: in a box 20 high, a thickness of 2 starts 9
    // below the top.
    const float top = b.top() + b.size.height / 2 - t / 2;
    switch (style) {
    case theme::BorderStyle::dotted: {
        // One dot for each full 5 of width, so a width below 5 draws none. The negated test also
        // catches a NaN width, and the cap comes before the conversion because converting an
        // oversized float to an integer is undefined.
        const float count = std::floor(w / 5);
        if (!(count >= 1)) return marks;
        // A hostile width cannot ask for more dots than a screen shows.
        const auto n = static_cast<std::size_t>(std::min(count, 100000.f));
        // Centres the run, taken as 5n - 3.5 wide: n - 1 steps of 5 and a last dot of 1.5. For a
        // width of 103, n is 20, the run is 96.5 and the first dot starts 3.25 in.
        const float first = x + (w - (5 * static_cast<float>(n) - 3.5f)) / 2;
        marks.reserve(n);
        for (std::size_t i = 0; i < n; ++i) marks.push_back({{first + 5 * static_cast<float>(i), top}, {t, t}});
        return marks;
    }
    case theme::BorderStyle::solid: marks.push_back({{x, top}, {w, t}}); return marks;
    // Styles other than dotted and solid all come out as dashes.
    default:
        // Dashes of 6 with gaps of 4, the last one cut at the right edge: a width of 25 gives 6, 6
        // and 5. The limit on the count also ends the loop where `start` is so large that adding
        // 10 no longer changes it.
        for (float start = x; start < x + w && marks.size() < 100000; start += 10)
            marks.push_back({{start, top}, {std::min(x + w - start, 6.f), t}});
        return marks;
    }
}

void paint_divider(fw::Bounds bounds, fw::Window& window) {
    const auto theme = themes::current_theme();
    const float t = theme->number("hr.width");
    const theme::BorderStyle style = theme->line_style("hr.style");
    const fw::Hsla color = tok(theme::UiToken::separator_dots);
    // Dots are squares of side `t`, so a radius of half the side makes them circles; bars and
    // dashes keep square ends.
    const float radius = style == theme::BorderStyle::dotted ? t / 2 : 0.f;
    for (const fw::Bounds& mark : divider_marks(bounds, t, style)) {
        fw::Quad q;
        q.bounds = mark;
        q.background = color;
        q.corner_radii = fw::Corners<float>::all(radius);
        window.paint_quad(q);
    }
}

}  // namespace velto::render
