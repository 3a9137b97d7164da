// Paragraphs and headings, and the text style and element fields that every
// text-bearing block shares.

#include <algorithm>
#include <string>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

using model::BlockTag;
using namespace detail;

// Indexed by level minus one, for levels 1 to 4. Each line height is 1.4 times its size, such as
// 26 and 36.4; deeper levels get their values in block_text_style.
constexpr float FEISHU_HEADING_SIZE[4] = {26, 22, 20, 18};
constexpr float FEISHU_HEADING_LINE[4] = {36.4f, 30.8f, 28, 25.2f};

// A stored level of 0 becomes 1 and 12 becomes 9, so the table index n - 1 cannot fall below zero.
std::uint8_t clamp_level(std::uint8_t level) { return std::clamp<std::uint8_t>(level, 1, 9); }

std::optional<std::string> placeholder_of(const RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                          bool& lone) {
    // Cleared first so that each early return leaves it false, including the one taken while the
    // slash menu is open.
    lone = false;
    if (!block.text.text.empty()) return std::nullopt;
    if (const auto* heading = std::get_if<model::kinds::Heading>(&block.kind))
        return "H" + std::to_string(clamp_level(heading->level));
    if (block.tag() != BlockTag::Paragraph || ctx.compact) return std::nullopt;
    const editor::Editor& ed = *pass.editor;
    if (ed.slash_menu.open) return std::nullopt;
    const auto& top = ed.core.document.blocks;
    // The sole top-level paragraph, when it has no children, shows its hint even without focus.
    // Other empty paragraphs need the caret and a focused editor.
    lone = top.size() == 1 && top[0].id == block.id && block.children.empty();
    if (!lone && !(pass.editor_focused && caret_in(ed, block.id))) return std::nullopt;
    return std::string(i18n::tr("输入“/”快速插入内容"));
}

// The heading's automatic number before its text.
fw::Div number_label(const std::string& number, const text::BlockTextStyle& style) {
    const bool fs = feishu();
    // The label takes the heading's own line height, size and weight, so it lines up with the
    // first line of the text beside it.
    return fw::div()
        .flex_none()
        .h(style.line_height)
        .p_x(2)
        .mr(6)
        .rounded(2)
        .flex()
        .items_center()
        .whitespace_nowrap()
        .text_size(style.font_size)
        .font_weight(style.font_weight)
        .font_family(fs ? "Helvetica Neue" : ".SystemUIFont")
        .text_color(fs ? ui::rgb_color(0x1456F0) : ui::fw_color(theme::token_text_caption()))
        .child(fw::text(number));
}

}  // namespace

text::BlockTextStyle block_text_style(model::BlockTag kind, std::uint8_t level_or_done, const BlockRenderCtx& ctx) {
    const bool fs = feishu();
    const auto theme = themes::current_theme();
    const themes::PageTextStyle page = themes::page_text_style();
    text::BlockTextStyle s;
    s.color = ui::fw_color(page.color);
    s.font_size = page.font_size;
    s.line_height = page.line_height;
    s.font_weight = page.font_weight;
    s.page_font = true;
    if (ctx.compact) {
        s.font_size = fs ? 14.f : theme->number("table.size");
        s.line_height = fs ? 22.f : theme->number("table.line-height");
    }
    if (kind == BlockTag::Heading) {
        const std::uint8_t n = clamp_level(level_or_done);
        if (fs) {
            s.font_size = n <= 4 ? FEISHU_HEADING_SIZE[n - 1] : 16.f;
            s.line_height = n <= 4 ? FEISHU_HEADING_LINE[n - 1] : 26.f;
            s.font_weight = 500;
            // Scales with the size chosen just above, so it has to come after it: level 1 gets
            // -0.02 × 26 = -0.52.
            s.letter_spacing = -0.02f * s.font_size;
        } else {
            const theme::TextMetrics m = theme::heading_metrics(n);
            s.font_size = m.size;
            s.line_height = m.line;
            s.font_weight = theme::heading_weight(n);
            if (auto c = theme::heading_color(n)) s.color = ui::fw_color(*c);
            // The family is set only when it differs from the page font; otherwise the field stays
            // as it was and page_font applies.
            if (std::string family = theme::heading_font(n); family != theme->font("page.font"))
                s.font_family = std::move(family);
        }
    }
    if (ctx.in_quote) {
        s.dimmed = true;
        if (!fs) {
            if (auto c = theme->color("quote.color")) s.color = ui::fw_color(*c);
            if (theme->flag("quote.italic")) s.font_style = 1;
        }
    }
    if (ctx.text_color) s.color = *ctx.text_color;
    if (kind == BlockTag::Todo && level_or_done != 0) {
        if (fs) {
            s.color = ui::fw_color(theme::adapt_color(theme::hex_hsla(0x646A73, 0.7f)));
            s.done = true;
        } else {
            s.color = ui::fw_color(theme::token_color(theme::UiToken::todo_done));
            s.done = theme->flag("done.strike");
        }
    }
    return s;
}

// Packs the level or the done flag into the one byte the other overload expects; other kinds pass
// 0.
text::BlockTextStyle block_text_style(const Block& block, const BlockRenderCtx& ctx) {
    std::uint8_t second = 0;
    if (const auto* heading = std::get_if<model::kinds::Heading>(&block.kind)) second = heading->level;
    if (const auto* todo = std::get_if<model::kinds::Todo>(&block.kind)) second = todo->done ? 1 : 0;
    return block_text_style(block.tag(), second, ctx);
}

text::BlockTextElement block_text_fields(const RenderPass& pass, BlockId id, const Block& block,
                                         text::BlockTextStyle style, std::uint8_t alignment,
                                         std::optional<std::string> placeholder) {
    const editor::Editor& ed = *pass.editor;
    const auto& sel = ed.core.selection;
    // Read-only passes and block selections show neither a text selection nor a caret. Marked text
    // below checks read_only alone, so a block selection does not hide it.
    const bool live = !pass.read_only && !ed.core.block_selection;
    text::BlockTextElement e;
    // The selection may span several blocks, so range_in cuts it down to this block's part using
    // the visible order. Empty parts are dropped.
    if (live && !sel.is_collapsed() && pass.selection && pass.visible_order)
        if (auto range = pass.selection->range_in(id, block.text.text.size(), *pass.visible_order);
            range && range->first < range->second)
            e.selection = text::ByteRange{range->first, range->second};
    // A caret needs a collapsed selection whose head is in this block. It is left out while table
    // cells are selected or when the pass names this block in caret_drawn_over.
    if (live && sel.is_collapsed() && sel.head.block == id && !ed.core.cell_selection && pass.caret_drawn_over != id)
        e.caret = sel.head.offset;
    if (!pass.read_only && ed.marked_range && ed.marked_range->block == id)
        e.marked = text::ByteRange{ed.marked_range->start, ed.marked_range->end};
    e.text = block.text;
    // A static copy (the drag image) shows the text as saved: no find marks, no panel's preview.
    if (!pass.read_only) {
        e.find_matches = ed.find_matches_in(id);
        if (ed.button_panel.block == id) e.live_button = ed.button_panel_preview(id, ed.button_panel.offset);
    }
    // Set before style is moved into the element below. Links are underlined only in the block
    // holding the selection's head while the editor has focus.
    style.underline_links = live && sel.head.block == id && pass.editor_focused;
    e.style = std::move(style);
    e.layouts = pass.text_layouts;
    // A store supplied by the pass wins over the editor's own.
    e.store = pass.text_store ? pass.text_store : ed.text_store;
    e.block_id = id;
    e.placeholder = std::move(placeholder);
    e.first_equation = 0;
    if (pass.equation_numbers)
        if (auto it = pass.equation_numbers->find(id); it != pass.equation_numbers->end())
            e.first_equation = it->second;
    // The caret's offset stays in the element while it blinks off or the editor lacks focus; only
    // this flag changes.
    e.caret_visible = e.caret && pass.editor_focused && ed.caret_visible && !ed.read_mode;
    e.alignment = alignment;
    e.id = fw::ElementId("editor-text", static_cast<std::int64_t>(id));
    return e;
}

fw::AnyElement render_text_block(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx, fw::Window& window) {
    text::BlockTextStyle style = block_text_style(block, ctx);
    bool lone = false;
    std::optional<std::string> placeholder = placeholder_of(pass, block, ctx, lone);
    text::BlockTextElement e =
        block_text_fields(pass, block.id, block, style, static_cast<std::uint8_t>(block.align), std::move(placeholder));
    if (lone) {
        e.placeholder_color =
            feishu() ? ui::rgb_color(0x8F959E) : ui::fw_color(theme::token_color(theme::UiToken::text_placeholder));
        e.placeholder_indent = 2;
    }
    auto column = fw::div().flex().flex_col().w_full();
    const auto& numbers = pass.editor->heading_numbers;
    // Blocks that are not headings get the end iterator directly, so a number recorded under their
    // id would not be shown.
    const auto number = block.tag() == BlockTag::Heading ? numbers.find(block.id) : numbers.end();
    // The chained child calls run from left to right, so number_label reads e.style before the
    // second child moves e away. Reordering them would hand the label a moved-from style.
    if (number != numbers.end()) {
        column.child(
            fw::div()
                .flex()
                .flex_row()
                .w_full()
                .child(number_label(number->second, e.style))
                .child(fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(0).child(fw::into_any(std::move(e)))));
    } else {
        column.child(fw::into_any(std::move(e)));
    }
    // Children go into the same column, below the block's own text.
    return fw::into_any(std::move(column).child(render_block_children(pass, block, ctx, window)));
}

}  // namespace velto::render
