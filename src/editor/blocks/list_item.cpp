// Bulleted, numbered and to-do items: a marker before the block's text and
// the nested children hanging below. The number opens the start-number menu;
// the box toggles the item.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/flags/flags.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

using model::BlockTag;
using namespace detail;

// A theme colour key, else a token (the text colour unless named).
fw::Hsla key_or(std::string_view key, theme::UiToken fallback = theme::UiToken::text) {
    // The theme is looked up on each call and nothing is cached, so a marker built after a theme
    // change takes the new colours.
    if (auto c = themes::current_theme()->color(key)) return ui::fw_color(*c);
    return tok(fallback);
}

// The shape repeats every three levels: a filled dot, a ring, then a small square. Depth 4 gives 4
// % 3 = 1, a ring again.
fw::AnyElement bullet(std::uint64_t depth) {
    const bool fs = feishu();
    const fw::Hsla color = fs ? ui::rgb_color(0x1456F0) : key_or("bullet.color");
    auto dot = fw::div().flex_none();
    switch (depth % 3) {
    case 0: dot.size(fs ? 5.5f : 5.f).rounded(9999).bg(color); break;
    case 1: dot.size(fs ? 5.5f : 5.f).rounded(9999).border(1).border_color(color); break;
    default: dot.size(fs ? 5.f : 4.5f).rounded(fs ? 0.f : 1.f).bg(color); break;
    }
    // The 18 width plus the 6 margin puts the text 24 in, the same as a number at its minimum
    // width and as the 16 box with its margin of 8.
    return fw::into_any(fw::div().flex().items_center().w(18).pl(fs ? 4.f : 5.f).mr(6).child(std::move(dot)));
}

// The label is worked out at each build from the item's place among its siblings, so no number is
// stored for items without a start of their own.
fw::AnyElement number(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                      std::uint64_t depth, const text::BlockTextStyle& style) {
    const bool fs = feishu();
    auto label = fw::div()
                     .id(piece_id("ordered-number", block.id))
                     .font_family(fs ? "Helvetica Neue" : ".SystemUIFont")
                     .text_size(style.font_size)
                     .text_color(fs ? ui::rgb_color(0x1456F0) : key_or("number.color"))
                     .min_w(18)
                     .p_x(fs ? 2.f : 1.f)
                     .mr(6)
                     .rounded(3)
                     .whitespace_nowrap()
                     .cursor_pointer()
                     .child(fw::text(model::list_marker(list_number(siblings, index), depth)));
    label = fs ? style::hover_bg(std::move(label), tinted(0x1F2329, 0.08f)) : style::hover_bg_theme(std::move(label));
    // The handler runs after this render pass is over, so it copies the id and depth and holds a
    // weak handle instead of references to the block or the pass.
    return fw::into_any(std::move(label).on_mouse_down(
        fw::MouseButton::Left,
        [weak = pass.handle, id = block.id, depth](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
            // Stopped here so that handlers further out don't also treat the press as a click in
            // the text.
            app.stop_propagation();
            (void)weak.update(app, [&](editor::Editor& ed, editor::EditorContext& cx) {
                on_ordered_number_mouse_down(ed, id, depth, e.position, cx);
            });
        }));
}

// Colours and sizes start at the Feishu look; the other look then overrides them, differently for
// done and open items.
fw::AnyElement todo_box(RenderPass& pass, const Block& block, bool done) {
    const bool fs = feishu();
    const auto theme = themes::current_theme();
    const bool dark = theme::dark_appearance();
    float size = 16;
    float radius = 4;
    float glyph = 14;
    fw::Hsla border = ui::rgb_color(0x1F2329);
    fw::Hsla fill = dark ? ui::DARK_SURFACE : ui::rgb_color(0xFFFFFF);
    std::optional<fw::Hsla> hover_border = ui::rgb_color(0x1456F0);
    fw::Hsla check = ui::rgb_color(0x336DF4);
    if (!fs) {
        size = theme->number("task.size");
        radius = theme->number("task.radius");
        // The check scales with the box at 13 to 17: a size of 16 gives 12.24, rounded to 12.
        glyph = std::round(size * 13 / 17);
        if (done) {
            border = fill = key_or("task.checked", theme::UiToken::primary);
            // A checked box has its border in the fill colour and no hover border, hence the
            // optional.
            hover_border.reset();
            // The key's default is plain white, kept white in the dark appearance.
            check = fw::white();
            if (theme->values.contains("task.check"))
                if (auto c = theme->color("task.check")) check = ui::fw_color(*c);
        } else {
            border = tok(theme::UiToken::todo_box);
            fill = dark ? ui::DARK_SURFACE : tok(theme::UiToken::bg_body);
            hover_border = tok(theme::UiToken::primary);
        }
    }
    auto box = fw::div()
                   .id(piece_id("todo", block.id))
                   .flex_none()
                   .size(size)
                   .rounded(radius)
                   .flex()
                   .items_center()
                   .justify_center()
                   .border(1)
                   .border_color(border)
                   .bg(fill)
                   .mr(8)
                   .cursor_pointer();
    if (hover_border) box.hover(ui::border_color_refinement(*hover_border));
    if (done) box.child(fw::svg("editor-icons/todo-check.svg").size(glyph).text_color(check));
    return fw::into_any(std::move(box).on_mouse_down(
        fw::MouseButton::Left,
        [weak = pass.handle, id = block.id](const fw::MouseDownEvent&, fw::Window& w, fw::App& app) {
            app.stop_propagation();
            (void)weak.update(
                app, [&](editor::Editor& ed, editor::EditorContext& cx) { on_todo_box_mouse_down(ed, id, w, cx); });
        }));
}

}  // namespace

// Walks back from the item to the nearest one with an explicit start, counting the items passed.
// With starts 5, none, none, index 2 counts two and returns 2 + 5 = 7; with no start at all it
// counts itself too and returns 3. An index past the end, or an item that isn't numbered, gives 0.
std::uint32_t list_number(const BlockList& siblings, std::size_t index) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint32_t>::max();
    if (index >= siblings.size()) return 0;
    std::uint64_t count = 0;
    // The test decrements after comparing, so the body sees index down to 0 without the unsigned
    // counter wrapping inside it.
    for (std::size_t i = index + 1; i-- > 0;) {
        const auto* numbered = std::get_if<model::kinds::Numbered>(&siblings[i].kind);
        // Any other kind of sibling ends the run, so numbering begins again after it.
        if (!numbered) break;
        // The sum is made in 64 bits and capped before narrowing, so a huge start stays at the
        // maximum instead of wrapping to a small number.
        if (numbered->start) return static_cast<std::uint32_t>(std::min<std::uint64_t>(count + *numbered->start, MAX));
        ++count;
    }
    return static_cast<std::uint32_t>(std::min(count, MAX));
}

fw::AnyElement render_list_item(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                                const BlockRenderCtx& ctx, fw::Window& window) {
    const text::BlockTextStyle style = block_text_style(block, ctx);
    const bool fs = feishu();
    fw::AnyElement marker = fw::into_any(fw::div());
    bool todo = false;
    // With every tag listed and no default, a compiler that checks switches over enums can point
    // here when a tag is added.
    switch (block.tag()) {
    case BlockTag::Bulleted: marker = bullet(ctx.depth); break;
    case BlockTag::Numbered: marker = number(pass, block, siblings, index, ctx.depth, style); break;
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Todo:
    case BlockTag::Code:
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::Table:
    case BlockTag::Grid:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw:
        todo = true;
        marker = todo_box(pass, block, std::get<model::kinds::Todo>(block.kind).done);
        break;
    }
    auto row = fw::div().id(piece_id("row", block.id)).flex().flex_row();
    if (todo) {
        const fw::Hsla strip = fs ? tinted(0x646A73, 0.05f) : tok(theme::UiToken::block_bg_area);
        const bool caret_here = pass.editor_focused && caret_in(*pass.editor, block.id);
        // The negative margin and the padding cancel out: the strip reaches 2 or 3 past the row on
        // both sides while the text stays in line with other items.
        row.m_x(fs ? -2.f : -3.f).p_x(fs ? 2.f : 3.f).rounded(fs ? 4.f : 6.f);
        row = style::hover_bg(std::move(row), strip);
        if (caret_here) row.bg(strip);
    }
    // The marker is centred in a box one line high, so it stays beside the first line when the
    // text wraps. The zero basis and minimum width let the text shrink and wrap instead of
    // widening the row.
    row.child(fw::div().flex_none().h(style.line_height).flex().items_center().child(std::move(marker)))
        .child(fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(0).child(fw::into_any(
            block_text_fields(pass, block.id, block, style, static_cast<std::uint8_t>(block.align), std::nullopt))));
    // The children are placed outside the row, so the hover and caret strip covers the item's own
    // text and not its nested items.
    return fw::into_any(fw::div().child(std::move(row)).child(render_block_children(pass, block, ctx, window)));
}

void on_todo_box_mouse_down(editor::Editor& ed, BlockId id, fw::Window& window, editor::EditorContext& cx) {
    ed.focus_handle.focus(window);
    ed.core.toggle_done(id);
    // Called after the toggle, so that it works on the changed document.
    ed.after_edit(cx);
}

void on_ordered_number_mouse_down(editor::Editor& ed, BlockId id, std::uint64_t depth, fw::Point pointer,
                                  editor::EditorContext& cx) {
    overlays::open_list_number_menu(ed, id, pointer, depth, cx);
}

}  // namespace velto::render
