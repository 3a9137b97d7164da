/*
 * Turns one document block into a scaled-down element tree for a card. Control enters at
 * render_card_preview, which takes text metrics, builds a styled root and hands it to the builder
 * for the block's tag. Containers come back to render_card_preview for their children with a
 * copied PreviewCtx, so depth, list level, quote state and text colour flow downward and never
 * back up. PREVIEW_MAX_DEPTH ends that recursion. Outside the tree, the output also depends on the
 * active theme, the language, the FEISHU flag and, for countdowns, the clock.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/highlight/highlight.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/kind_facts.hpp"
#include "core/store/files.hpp"
#include "core/themes/themes.hpp"
#include "core/time/time.hpp"
#include "framework/label/label.hpp"
#include "src/home/grid.hpp"
#include "src/home_text/home_text.hpp"
#include "src/ui/text_runs.hpp"
#include "src/ui/widgets.hpp"

namespace velto::home {

namespace {

using model::Block;
using model::BlockTag;

// Lengths are written at design size and multiplied by S where an element is built. The metric and
// gap functions return unscaled values, so a caller that forgets S, or applies it twice, gets a
// wrong layout.
constexpr float S = PREVIEW_SCALE;
constexpr std::uint32_t PREVIEW_GREY = 0x737477;
constexpr std::uint32_t INK = 0x1F2225;
constexpr std::uint32_t TICK_BLUE = 0x3A85F7;

using i18n::english;

// The colour is taken by value, so the caller's copy keeps its alpha. The alpha is replaced, not
// multiplied.
fw::Hsla with_alpha(fw::Hsla c, float a) {
    c.a = a;
    return c;
}

// A token the active theme sets itself, else the fixed colour.
fw::Hsla theme_token_or(theme::UiToken token, std::uint32_t fallback) {
    // Only the theme's own value goes through adapt_color; the fallback is handed to rgb_color as
    // it stands.
    if (auto t = themes::current_theme(); t && t->tokens[static_cast<std::size_t>(token)])
        return ui::fw_color(theme::adapt_color(*t->tokens[static_cast<std::size_t>(token)]));
    return ui::rgb_color(fallback);
}

// Reads a number from the active theme and accepts it only if it is finite and above zero. NaN,
// infinity, zero and negative values give the fallback, so a broken theme cannot collapse the text
// size or line height.
float page_number(std::string_view key, float fallback) {
    auto t = themes::current_theme();
    if (!t) return fallback;
    const float v = t->number(key);
    return std::isfinite(v) && v > 0 ? v : fallback;
}

// Zero means "not a heading"; preview_run_styles relies on that to pick the normal weight.
int heading_level(const Block& b) {
    if (const auto* h = std::get_if<model::kinds::Heading>(&b.kind)) return h->level;
    return 0;
}

bool done_todo(const Block& b) {
    const auto* t = std::get_if<model::kinds::Todo>(&b.kind);
    return t && t->done;
}

// Space after a block and before one, at design size.
std::pair<float, float> gap_sides(const Block& b) {
    // The pair is {after, before}, which is why a heading puts margin_bottom first. The switch
    // names the tags without a default, so a compiler can warn when a new tag is added and not
    // placed here.
    switch (b.tag()) {
    case BlockTag::Heading: {
        const auto m = theme::heading_metrics(heading_level(b));
        return {m.margin_bottom, m.margin_top};
    }
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo: return {5, 0};
    case BlockTag::Quote: return {14, 8};
    case BlockTag::Divider: return {12, 12};
    case BlockTag::Table: return {11, 11};
    case BlockTag::Code:
    case BlockTag::Callout:
    case BlockTag::Image:
    case BlockTag::Grid:
    case BlockTag::File: return {16, 16};
    case BlockTag::Paragraph:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::Raw: break;
    }
    return {11, 0};
}

// The table-cell counterpart of gap_sides, with the same {after, before} order but tighter values.
// Heading margins are capped: a heading with 20 above and 10 below counts as 8 above and 6 below.
std::pair<float, float> cell_gap_sides(const Block& b) {
    switch (b.tag()) {
    case BlockTag::Heading: {
        const auto m = theme::heading_metrics(heading_level(b));
        return {std::min(m.margin_bottom, 6.f), std::min(m.margin_top, 8.f)};
    }
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo: return {5, 0};
    case BlockTag::Code:
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::Table:
    case BlockTag::Grid:
    case BlockTag::File: return {6, 8};
    case BlockTag::Paragraph:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::Raw: break;
    }
    return {6, 0};
}

// std::max alone would let a NaN in its first argument through, since comparisons with NaN are
// false. Here a NaN loses to the other number, and two NaNs give 0.
float larger_number(float a, float b) {
    if (std::isnan(a)) return std::isnan(b) ? 0.f : b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

fw::Div root_of(const Block& block, const PreviewCtx& ctx, float size, float line) {
    // A finished to-do is dimmed here for whatever inherits the root's colour. Text runs carry
    // their own colour, so preview_run_styles has to dim them again.
    auto root = fw::div().w_full().min_w(0).flex_none().flex_col().text_size(size).line_height(line).text_color(
        done_todo(block) ? with_alpha(ctx.color, 0.5f) : ctx.color);
    // The builder calls change the element in place, so dropping the result of
    // std::move(root).min_h(...) is fine and root stays usable. The minimum of one line keeps an
    // empty text block from collapsing, since text_element gives it an empty div.
    if (model::is_text_kind(block.tag())) std::move(root).min_h(line);
    // A colour name without a tint leaves the root with neither fill nor rounding.
    if (block.background)
        if (auto tint = theme::tint_color(*block.background)) std::move(root).rounded(6 * S).bg(ui::fw_color(*tint));
    return root;
}

// Derives the context for a block's children. Once in_quote is set, it stays set for the whole
// subtree. list_depth grows only below parents that hold child rows, so a grid or quote between
// two lists does not change the bullet shape. The colour, the cell flag and the equation offsets
// pass through unchanged.
PreviewCtx child_ctx(const Block& parent, const PreviewCtx& ctx) {
    PreviewCtx c = ctx;
    c.depth = ctx.depth + 1;
    c.in_quote = ctx.in_quote || parent.tag() == BlockTag::Quote;
    if (model::holds_child_rows(parent.tag())) c.list_depth = ctx.list_depth + 1;
    return c;
}

void add_children(fw::Div& root, const Block& block, const PreviewCtx& ctx) {
    // The block at the limit is still drawn; only its children are dropped. The callout and table
    // builders repeat this test because they do not go through this function.
    if (ctx.depth >= PREVIEW_MAX_DEPTH) return;
    const bool text_parent = model::holds_child_rows(block.tag());
    const bool columns = block.tag() == BlockTag::Grid;
    const PreviewCtx c = child_ctx(block, ctx);
    const Block* previous = nullptr;
    for (const Block& child : block.children) {
        auto wrap = fw::div().min_w(0);
        if (columns) {
            const auto* col = std::get_if<model::kinds::Column>(&child.kind);
            // A child that is not a column, or whose ratio is NaN, infinite, zero or negative,
            // counts as ratio 1. With a base width of 0 the ratio alone shares out the space:
            // ratios 2 and 1 give two thirds and one third of what the gaps leave.
            const float ratio = col && std::isfinite(col->width_ratio) && col->width_ratio > 0 ? col->width_ratio : 1;
            std::move(wrap).flex().w(0).flex_grow(ratio);
        } else {
            // The first child does not use its own space before: it gets 8 under a text parent and
            // 0 elsewhere. Later children use the page gaps even inside a table cell, because
            // in_cell is passed as false.
            const float gap = previous ? block_gap(previous, child, false) : (text_parent ? 8.f : 0.f);
            std::move(wrap).mt(gap * S);
            if (text_parent) std::move(wrap).pl(25 * S);
        }
        // This closes the recursion: the child is rendered with depth one higher than this
        // block's.
        std::move(root).child(std::move(wrap).child(render_card_preview(child, c)));
        previous = &child;
    }
}

bool holds_formula(const model::RichText& text) {
    return std::any_of(text.runs.begin(), text.runs.end(), [](const model::StyleRun& r) {
        return r.style.object && r.style.object->value.tag() == model::InlineTag::Formula;
    });
}

fw::AnyElement text_element(const Block& block, const PreviewCtx& ctx, float size, float line) {
    // Text with a formula goes to home_text, which receives the original text, its style runs and
    // the matching text runs. preview_run_styles must keep formulas here, so that the run lengths
    // still add up over the unchanged text.
    if (holds_formula(block.text)) {
        home_text::HomeTextInput in;
        in.text = block.text.text;
        in.style_runs = block.text.runs;
        in.text_runs = preview_run_styles(block, ctx, true).runs;
        in.font_size = size;
        in.line_height = line;
        // Without a map, or without an entry for this block, first_equation_number keeps its
        // default.
        if (ctx.equation_offsets)
            if (auto it = ctx.equation_offsets->find(block.id); it != ctx.equation_offsets->end())
                in.first_equation_number = it->second;
        in.align = static_cast<std::uint8_t>(block.align);
        return home_text::home_text(std::move(in));
    }
    auto styled = preview_run_styles(block, ctx);
    // Nothing to style, so an empty div is returned; the root's minimum height still reserves the
    // line.
    if (styled.text.empty()) return fw::into_any(fw::div());
    return fw::styled_text(std::move(styled.text), std::move(styled.runs));
}

// Draws what stands left of a list item's text. text_kind calls it for bulleted, numbered and
// to-do blocks only, so the code after the switch is the to-do box. Each marker is one text line
// high or sits at the top of the row, which keeps it beside the first line of wrapped text.
fw::AnyElement marker(const Block& block, const PreviewCtx& ctx, float line) {
    const fw::Hsla grey = ui::rgb_color(PREVIEW_GREY);
    switch (block.tag()) {
    case BlockTag::Bulleted: {
        auto box = fw::div().w(24 * S).h(line).pl(4 * S).flex_none().flex_row().items_center();
        fw::Div dot = fw::div();
        // The bullet shape repeats every three levels: a filled disc at 0, a ring at 1, a square
        // at 2 and the disc again at 3.
        switch (ctx.list_depth % 3) {
        case 0: dot = fw::div().size(5.5f * S).rounded(9999).bg(grey); break;
        case 1: dot = fw::div().size(5.5f * S).rounded(9999).border(1 * S).border_color(grey); break;
        default: dot = fw::div().size(5 * S).bg(grey); break;
        }
        return fw::into_any(std::move(box).child(std::move(dot).flex_none()));
    }
    case BlockTag::Numbered: {
        const auto& n = std::get<model::kinds::Numbered>(block.kind);
        // The minimum width of 18 plus the margin of 6 equals the 24 of the bullet and to-do
        // columns, so short markers line up with them. A longer marker widens its box instead of
        // being cut. The number comes from the block itself, 1 if it has none; siblings are not
        // counted here.
        return fw::into_any(fw::div().min_w(18 * S).mr(6 * S).flex_none().text_color(grey).child(
            model::list_marker(n.start.value_or(1), ctx.list_depth)));
    }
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
    case BlockTag::Raw: break;
    }
    const bool done = done_todo(block);
    auto box = fw::div().size(16 * S).rounded(4 * S).border(1 * S).flex_row().items_center().justify_center();
    if (done) box = check_mark(std::move(box).border_color(ui::rgb_color(TICK_BLUE)).bg(ui::rgb_color(TICK_BLUE)), S);
    else
        std::move(box)
            .border_color(ui::fw_color(theme::adapt_color(theme::hex_hsla(INK, 0.3f))))
            .bg(ui::rgb_color(0xFFFFFF));
    return fw::into_any(fw::div().w(24 * S).h(line).flex_none().flex_row().items_center().child(std::move(box)));
}

fw::Div text_kind(const Block& block, const PreviewCtx& ctx, fw::Div root, float size, float line) {
    // Basis 0 together with a minimum width of 0 lets the column take the space left by the marker
    // and wrap its text; otherwise long text could push the row wider than the card.
    auto column = fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(0);
    if (block.align == model::Alignment::Center) std::move(column).text_center();
    else if (block.align == model::Alignment::Right) std::move(column).text_right();
    auto row = fw::div().flex_row().items_start();
    const auto tag = block.tag();
    if (tag == BlockTag::Bulleted || tag == BlockTag::Numbered || tag == BlockTag::Todo)
        std::move(row).child(marker(block, ctx, line));
    std::move(root).child(std::move(row).child(std::move(column).child(text_element(block, ctx, size, line))));
    // Children go into the root below the row, not into the text column, so add_children's indent
    // is measured from the block's left edge.
    add_children(root, block, ctx);
    return root;
}

fw::Div code_kind(const Block& block, fw::Div root) {
    const auto& code = model::get<model::kinds::Code>(block.kind);
    const fw::Hsla grey = ui::rgb_color(PREVIEW_GREY);
    // A missing caption and an empty one are treated alike: both show the translated default
    // title.
    std::string caption = code.caption && !code.caption->empty() ? *code.caption : std::string(i18n::tr("代码块"));
    // The header's top radius of 9 is the outer radius of 10 less the 1 wide border, so its fill
    // follows the inside of the frame. The header also sets its own font family, because the root
    // switches everything inside it to Consolas.
    std::move(root)
        .rounded(10 * S)
        .border(1 * S)
        .border_color(ui::black_alpha(0.08f))
        .bg(theme_token_or(theme::UiToken::code_bg, 0xFBFBFB))
        .font_family("Consolas")
        .child(fw::div()
                   .h(36 * S)
                   .pl(28 * S)
                   .pr(8 * S)
                   .rounded_t(9 * S)
                   .bg(theme_token_or(theme::UiToken::code_gutter, 0xF8F8F8))
                   .flex_row()
                   .items_center()
                   .font_family(".SystemUIFont")
                   .text_size(13 * S)
                   .text_color(grey)
                   .child(std::move(caption)));
    const std::string& text = block.text.text;
    // Span offsets count from the start of the whole code text, as start and end in the loop below
    // do. The comment flag becomes the italic flag.
    std::vector<CodeSpan> spans;
    for (const auto& s : highlight::highlight_code(code.language, text))
        spans.push_back({static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.end), ui::fw_color(s.color),
                         s.comment != 0});
    auto body = fw::div().pt(14 * S).pb(18 * S).pr(20 * S).flex_col();
    std::size_t start = 0;
    std::size_t number = 1;
    for (std::string_view line : code_lines(text)) {
        // end excludes the newline, and the step to end + 1 skips it. For "ab\n\nc" the lines
        // cover 0 to 2, 3 to 3 and 4 to 5. This relies on code_lines splitting at single newline
        // bytes and dropping nothing else.
        const std::size_t end = start + line.size();
        auto cell = fw::div().flex_grow().flex_basis(0).min_w(0).overflow_hidden();
        // Without wrapping, a long line stays on one row and the cell's hidden overflow cuts it at
        // the edge.
        if (!code.wrap) std::move(cell).whitespace_nowrap();
        // For an empty line the two ends collapse into a single cut, leaving no range to style, so
        // a plain space is shown instead.
        if (line.empty()) std::move(cell).child(std::string(" "));
        else std::move(cell).child(fw::styled_text(std::string(line), code_line_runs(start, end, spans)));
        std::move(body).child(fw::div()
                                  .flex_row()
                                  .items_start()
                                  .child(fw::div().w(40 * S).mr(16 * S).flex_none().text_right().text_color(grey).child(
                                      fmt::format("{}", number++)))
                                  .child(std::move(cell)));
        start = end + 1;
    }
    return std::move(root).child(std::move(body));
}

fw::Div callout_kind(const Block& block, const PreviewCtx& ctx, fw::Div root) {
    const auto& c = model::get<model::kinds::Callout>(block.kind);
    // An absent name and a name the theme function has no colour for both give a
    // default-constructed Hsla.
    const auto name_colour = [](const std::optional<model::ColorName>& name, auto fn) -> fw::Hsla {
        if (!name) return fw::Hsla{};
        if (auto v = fn(*name)) return ui::fw_color(*v);
        return fw::Hsla{};
    };
    std::move(root)
        .relative()
        .p(16 * S)
        .rounded(8 * S)
        .border(1 * S)
        .border_color(name_colour(c.border, theme::border_color))
        .bg(name_colour(c.background, theme::callout_color));
    float emoji_top = 0;
    // Centres the 22 high emoji box on the first child's text line. A line of 26 moves it down by
    // (26 - 22) / 2 = 2 before scaling; a code block's line of 20 moves it up by 1.
    if (!block.children.empty()) emoji_top = (block_text_metrics(block.children[0]).line - 22) * 0.5f * S;
    // Only the depth and possibly the colour change here. List level and quote state carry on from
    // outside the callout.
    PreviewCtx inner = ctx;
    inner.depth = ctx.depth + 1;
    if (c.text_color)
        if (auto shades = theme::palette_shades(*c.text_color)) inner.color = ui::rgb_color((*shades)[0]);
    auto column = fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(0).flex_col();
    // At the depth limit the box and its emoji still appear, with an empty column beside them.
    if (ctx.depth < PREVIEW_MAX_DEPTH) {
        const Block* previous = nullptr;
        for (const Block& child : block.children) {
            // The first child starts at 0 whatever its own space before, because the callout's
            // padding already separates it from the frame.
            std::move(column).child(fw::div()
                                        .min_w(0)
                                        .mt(previous ? block_gap(previous, child, false) * S : 0)
                                        .child(render_card_preview(child, inner)));
            previous = &child;
        }
    }
    return std::move(root).child(
        fw::div()
            .flex_row()
            .gap(12 * S)
            .child(
                fw::div().size(22 * S).flex_none().mt(emoji_top).text_size(20 * S).line_height(22 * S).child(c.emoji))
            .child(std::move(column)));
}

fw::Div image_kind(const Block& block, fw::Div root) {
    const auto& image = model::get<model::ImageBlock>(block.kind);
    // The root is a flex column, so items_* moves the picture and its caption horizontally.
    if (block.align == model::Alignment::Center) std::move(root).items_center();
    else if (block.align == model::Alignment::Right) std::move(root).items_end();
    else std::move(root).items_start();
    const bool has_width = image.width && std::isfinite(*image.width);
    // w and h serve the aspect ratio; clamping both to at least 1 keeps it finite and positive. A
    // picture of 300 by 200 gives 1.5, and when max_w narrows the box on a small card the height
    // shrinks with it. A side that is missing or not finite takes its default.
    const float w = has_width ? std::max(*image.width, 1.f) : PREVIEW_IMAGE_WIDTH;
    const float h = image.height && std::isfinite(*image.height) ? std::max(*image.height, 1.f) : PREVIEW_IMAGE_HEIGHT;
    auto box = fw::div().relative().flex_none().max_w(fw::percent(100)).overflow_hidden().aspect_ratio(w / h);
    if (has_width) std::move(box).w(*image.width * S);
    else std::move(box).w_full();
    std::optional<std::filesystem::path> path = store::resolve_local_path(image.source.value);
    // The error_code overload reports failure by returning false instead of throwing, so a missing
    // or unreadable file ends up at the placeholder.
    std::error_code ec;
    // A FIFO or a device named as the picture never reaches the decoder.
    if (path && !std::filesystem::is_regular_file(*path, ec)) path.reset();
    if (path) {
        std::move(box).child(
            fw::img(*path).object_fit(fw::ObjectFit::Cover).absolute().inset(0).size_full().rounded(10 * S));
    } else {
        // The placeholder fills the same box, so the layout does not depend on whether the picture
        // could be found.
        box =
            std::move(box)
                .rounded(10 * S)
                .bg(theme_token_or(theme::UiToken::code_bg, 0xFBFBFB))
                .flex_row()
                .items_center()
                .justify_center()
                .child(ui::icon("image-broken", 24 * S, ui::fw_color(theme::adapt_color(theme::hex_hsla(INK, 0.3f)))));
    }
    std::move(root).child(std::move(box));
    // The caption gets the picture's own width when there is one, so its centred text stays under
    // the picture and not under the whole card.
    if (image.caption && !image.caption->empty())
        root = caption_line(std::move(root), has_width, has_width ? *image.width : 0, S, *image.caption);
    return root;
}

fw::Div table_kind(const Block& block, const PreviewCtx& ctx, fw::Div root) {
    const auto& table = model::get<model::Table>(block.kind);
    std::vector<fw::TrackSize> tracks;
    float total = 0;
    for (float w : table.widths) {
        // A bad width becomes a track of 0 instead of being skipped; skipping it would shift every
        // later column against the cell indexes.
        const float px = std::isfinite(w) && w > 0 ? w * S : 0;
        tracks.push_back(fw::TrackSize::px(px));
        total += px;
    }
    auto grid = fw::div().grid().grid_template_columns(std::move(tracks)).w(total).max_w(fw::percent(100));
    const fw::Hsla border = ui::fw_color(theme::token_line_border());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        // Cells beyond the number of widths have no track and are left out. A row shorter than the
        // widths just leaves its last places empty.
        for (std::size_t c = 0; c < row.size() && c < table.widths.size(); ++c) {
            const auto& cell = row[c];
            // A cell with colspan 0 produces no element. Leaving it out does not move its
            // neighbours, because each drawn cell names its grid lines explicitly.
            if (cell.colspan == 0) continue;
            auto el = fw::div()
                          .min_w(0)
                          .flex_col()
                          .row_start(static_cast<int>(r + 1))
                          .row_end(static_cast<int>(r + 1 + std::max<std::uint32_t>(cell.rowspan, 1)))
                          .col_start(static_cast<int>(c + 1))
                          .col_end(static_cast<int>(c + 1 + cell.colspan))
                          .p(8 * S)
                          .border_r(1 * S)
                          .border_b(1 * S)
                          .border_color(border);
            // Cells draw only their right and bottom edges; the first row and the first column add
            // the outer top and left. That way adjoining cells do not double their shared line.
            if (r == 0) std::move(el).border_t(1 * S);
            if (c == 0) std::move(el).border_l(1 * S);
            const bool header = r < table.header_rows || (c == 0 && table.header_column);
            std::optional<theme::Hsla> tint;
            if (cell.background) tint = theme::tint_color(*cell.background);
            // The cell's own tint wins over the header fill. A background name without a tint
            // falls back to the header fill if the cell is a header.
            if (tint) std::move(el).bg(ui::fw_color(*tint));
            else if (header) std::move(el).bg(ui::rgb_color(0xF8F8F8));
            if (cell.valign == "middle") std::move(el).justify_center();
            else if (cell.valign == "bottom") std::move(el).justify_end();
            // A cell starts its lists at level 0 again, whatever list the table sits in. in_cell
            // makes render_card_preview use the smaller cell text size.
            PreviewCtx inner = ctx;
            inner.depth = ctx.depth + 1;
            inner.in_cell = true;
            inner.list_depth = 0;
            const Block* previous = nullptr;
            if (ctx.depth < PREVIEW_MAX_DEPTH)
                for (const Block& b : cell.blocks) {
                    std::move(el).child(
                        fw::div().min_w(0).mt(block_gap(previous, b, true) * S).child(render_card_preview(b, inner)));
                    previous = &b;
                }
            std::move(grid).child(std::move(el));
        }
    }
    return std::move(root).child(std::move(grid));
}

// Shows each child as one row with its plain text and does not descend further, so no depth check
// is needed.
fw::Div subpage_kind(const Block& block, fw::Div root) {
    const fw::Hsla grey = ui::rgb_color(PREVIEW_GREY);
    std::move(root)
        .p(8 * S)
        .rounded(10 * S)
        .border(1 * S)
        .border_color(ui::black_alpha(0.08f))
        .bg(ui::rgb_color(0xF7F7F7));
    if (block.children.empty())
        return std::move(root).child(
            fw::div().h(96 * S).flex_col().justify_center().text_center().text_color(grey).child(
                std::string(i18n::tr("目录下暂无子页面"))));
    for (const Block& child : block.children)
        std::move(root).child(
            fw::div()
                .p_y(9 * S)
                .p_x(6 * S)
                .flex_row()
                .items_start()
                .gap(6 * S)
                .child(ui::icon("doc", 16 * S, grey).flex_none())
                .child(fw::div().flex_grow().flex_basis(0).min_w(0).font_weight(500).child(child.text.text)));
    return root;
}

// The remaining time is worked out once, from the clock at the moment the element is built.
// Nothing here makes it tick; new digits need a new call.
fw::Div countdown_kind(const Block& block, fw::Div root) {
    const auto& cd = model::get<model::CountdownBlock>(block.kind);
    const auto left = countdown_left(cd, time::now_millis());
    const fw::Hsla box = ui::fw_color(theme::rgb_color(countdown_rgb(cd.color)));
    fw::Hsla digits = box;
    // The digits share the box's hue and saturation with lightness capped at 0.38, so on a lighter
    // box they stand out as a darker shade. Both start from the same colour.
    digits.l = std::min(digits.l, 0.38f);
    const bool en = english();
    const std::array<std::pair<std::uint64_t, std::string_view>, 4> units{{{left.days, i18n::tr("天", en)},
                                                                           {left.hours, i18n::tr("时", en)},
                                                                           {left.minutes, i18n::tr("分", en)},
                                                                           {left.seconds, i18n::tr("秒", en)}}};
    auto row = fw::div().flex_row().justify_center().gap(16 * S);
    // Values are padded to at least two digits: 5 shows as 05, while 120 days shows as 120.
    for (const auto& [value, label] : units)
        std::move(row).child(fw::div()
                                 .flex_col()
                                 .items_center()
                                 .child(fw::div()
                                            .size(52 * S)
                                            .rounded(8 * S)
                                            .flex_row()
                                            .items_center()
                                            .justify_center()
                                            .bg(box)
                                            .font_family("Consolas")
                                            .font_weight(500)
                                            .text_size(26 * S)
                                            .text_color(digits)
                                            .child(fmt::format("{:02}", value)))
                                 .child(fw::div()
                                            .mt(4 * S)
                                            .text_size(14 * S)
                                            .line_height(20 * S)
                                            .text_color(ui::rgb_color(PREVIEW_GREY))
                                            .child(std::string(label))));
    return std::move(root)
        .p_y(18 * S)
        .rounded(10 * S)
        .border(1 * S)
        .border_color(ui::black_alpha(0.08f))
        .bg(theme_token_or(theme::UiToken::code_bg, 0xFBFBFB))
        .child(std::move(row));
}

// Uses only the name stored in the block; the file itself is not looked up.
fw::Div file_kind(const Block& block, fw::Div root) {
    const auto& file = model::get<model::FileCard>(block.kind);
    return std::move(root)
        .p(12 * S)
        .rounded(10 * S)
        .border(1 * S)
        .border_color(ui::black_alpha(0.08f))
        .bg(theme_token_or(theme::UiToken::code_bg, 0xFBFBFB))
        .child(fw::div()
                   .flex_row()
                   .items_center()
                   .gap(12 * S)
                   .child(ui::icon("file-text", 30 * S, ui::rgb_color(PREVIEW_GREY)).flex_none())
                   .child(fw::div().flex_grow().flex_basis(0).min_w(0).text_size(15 * S).font_weight(500).child(
                       file.name)));
}

}  // namespace

// Returns design-size values. Theme page numbers affect only blocks other than headings and code,
// which have metrics of their own.
theme::TextMetrics block_text_metrics(const Block& block) {
    if (block.tag() == BlockTag::Heading) return theme::heading_metrics(heading_level(block));
    if (block.tag() == BlockTag::Code) return {13, 20, 16, 16};
    return {page_number("page.size", 16), page_number("page.line", 26), 0, 11};
}

// Neighbouring spaces collapse to the larger one and are not added: a paragraph (11 after)
// followed by a quote (8 before) gives 11. With no previous block, a cell gives 0, while the page
// gives the block's own space before, 8 for a quote. The result is unscaled and never NaN on the
// page path or between two blocks.
float block_gap(const Block* previous, const Block& block, bool in_cell) {
    if (in_cell) {
        if (!previous) return 0;
        return larger_number(cell_gap_sides(*previous).first, cell_gap_sides(block).second);
    }
    const float before = gap_sides(block).second;
    if (!previous) return std::isnan(before) ? 0.f : before;
    return larger_number(gap_sides(*previous).first, before);
}

CountdownLeft countdown_left(const model::CountdownBlock& cd, std::int64_t now_ms) {
    std::uint64_t r = 0;
    // A start time of 0 means no countdown is running, and all four parts are 0.
    if (cd.start_time != 0) {
        // A start in the future counts as no time waited, so the full duration shows. Elapsed time
        // is rounded up to whole seconds: after 1500 ms it is (1500 + 999) / 1000 = 2, so a
        // duration of 90 leaves 88, shown as 1 minute 28 seconds.
        const std::int64_t waited = std::max<std::int64_t>(now_ms - cd.start_time, 0);
        const auto elapsed = static_cast<double>((waited + 999) / 1000);
        const double left = std::round(std::isfinite(cd.duration) ? cd.duration : 0.0) - elapsed;
        // Converting a double outside the target's range is undefined, so both ends are handled
        // before the cast. 1.8e19 lies just below 2^64, about 1.845e19.
        r = left <= 0 ? 0 : left >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(left);
    }
    // Days are not wrapped, so they take up whatever exceeds 24 hours: 90061 seconds gives 1 day,
    // 1 hour, 1 minute and 1 second.
    return {r / 86400, (r / 3600) % 24, (r / 60) % 60, r % 60};
}

// Parses hexadecimal digits after any number of '#' and at most one '+'. Empty text, more than
// eight digits or any other character gives TICK_BLUE. Short forms are not expanded: "F00" becomes
// 0x000F00.
std::uint32_t countdown_rgb(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 8) return TICK_BLUE;
    std::uint32_t v = 0;
    for (char ch : text) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return TICK_BLUE;
        // Eight digits of four bits fill the 32 bits exactly, so the length check above is what
        // prevents overflow.
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    // Only the low six digits count, so "FF3A85F7" gives 0x3A85F7.
    return v & 0xFFFFFF;
}

// Walks the style runs in order and emits each one's text with a resolved font, colour and
// decoration. Text that no run covers is not emitted, so a block without runs gives an empty
// result. With keep_formulas the source text is kept; otherwise a formula is replaced by its
// LaTeX.
PreviewText preview_run_styles(const Block& block, const PreviewCtx& ctx, bool keep_formulas) {
    PreviewText out;
    const model::RichText& text = block.text;
    const bool done = done_todo(block);
    const bool feishu = settings::FEISHU.load(std::memory_order_relaxed);
    const int level = heading_level(block);
    // Plain text is 400. Headings are 500 at every level with the flag set; otherwise 700 for
    // levels 1 and 2 and 600 below. Bold runs override this with 700.
    const float plain_weight = level == 0 ? 400.f : feishu ? 500.f : level <= 2 ? 700.f : 600.f;
    std::size_t at = 0;
    for (const auto& run : text.runs) {
        // Run lengths are clamped to the text, and the position too, since substr throws past the
        // end. With 5 bytes of text and runs of 3 and 4, the second run yields 2 bytes and a third
        // would yield none.
        const std::size_t len = std::min<std::size_t>(run.len, text.text.size() - std::min(at, text.text.size()));
        std::string part = text.text.substr(std::min(at, text.text.size()), len);
        at += run.len;
        const auto& st = run.style;
        fw::TextRun r;
        // The position has already advanced by the source length, so putting in LaTeX of another
        // length does not shift later runs. r.len is taken from the final part for the same
        // reason.
        if (st.object && !keep_formulas)
            if (const auto* f = std::get_if<model::InlineFormula>(&st.object->value)) part = f->latex;
        r.font.family = st.code ? "Consolas" : ".SystemUIFont";
        r.font.weight = st.bold ? 700.f : plain_weight;
        if (st.italic || ctx.in_quote) r.font.style = fw::FontStyle::italic;
        fw::Hsla color = ctx.color;
        // A link's colour takes precedence over a colour set on the run.
        if (st.link) color = ui::fw_color(theme::adapt_color(theme::Hsla{0.5782f, 0.8025f, 0.3176f, 1}));
        else if (st.color)
            if (auto shades = theme::palette_shades(*st.color)) color = ui::rgb_color((*shades)[0]);
        // Dimming must come before the highlight step, which adapts the colour chosen so far and
        // passes its alpha along.
        if (done) color.a = 0.5f;
        if (st.background) {
            if (auto hl = theme::highlight_color(*st.background)) {
                r.background_color = ui::fw_color(*hl);
                color = ui::fw_color(theme::adapt_background({color.h, color.s, color.l, color.a}));
            }
        }
        // A highlight, once set, wins over the code background.
        if (!r.background_color && st.code) r.background_color = theme_token_or(theme::UiToken::code_bg, 0xFBFBFB);
        r.color = color;
        if (st.link || st.underline) r.underline = fw::UnderlineStyle{1 * S, std::nullopt, false};
        if (st.strikethrough || done) r.strikethrough = fw::StrikethroughStyle{1 * S, std::nullopt};
        r.len = part.size();
        // When formulas are kept, empty runs stay as well, so the output has one text run for each
        // style run and both lists can be indexed together.
        if (part.empty() && !keep_formulas) continue;
        out.text += part;
        out.runs.push_back(std::move(r));
    }
    return out;
}

// Returns at least one line, even for empty input, and a trailing newline adds an empty last line:
// "a\n" gives "a" and "". The views point into code, which must outlive them.
std::vector<std::string_view> code_lines(std::string_view code) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = code.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(code.substr(start));
            return lines;
        }
        lines.push_back(code.substr(start, nl - start));
        start = nl + 1;
    }
}

// Splits one line wherever a span begins or ends strictly inside it. For a line from 10 to 20 with
// spans 8 to 12 and 15 to 30, the cuts are 10, 12, 15 and 20. All offsets count from the start of
// the whole text, not of the line.
std::vector<fw::TextRun> code_line_runs(std::size_t line_start, std::size_t line_end, std::span<const CodeSpan> spans) {
    std::vector<std::size_t> cuts{line_start, line_end};
    for (const auto& s : spans) {
        if (s.start > line_start && s.start < line_end) cuts.push_back(s.start);
        if (s.end > line_start && s.end < line_end) cuts.push_back(s.end);
    }
    // Sorting has to come first, because std::unique removes only neighbouring duplicates, such as
    // the shared edge of two adjacent spans.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<CodePreviewSpan> coloured;
    coloured.reserve(spans.size());
    for (const auto& s : spans)
        coloured.push_back({s.start, s.end, s.color, s.italic ? fw::FontStyle::italic : fw::FontStyle::normal});
    return code_preview_runs(cuts, coloured);
}

// Takes the scale as a parameter instead of using S, so it also works at other sizes. width is
// ignored when has_width is false.
fw::Div caption_line(fw::Div container, bool has_width, float width, float scale, std::string caption) {
    auto line = fw::div()
                    .mt(6 * scale)
                    .max_w(fw::percent(100))
                    .text_size(13 * scale)
                    .line_height(20 * scale)
                    .text_color(ui::rgb_color(PREVIEW_GREY))
                    .text_center()
                    .child(std::move(caption));
    if (has_width) std::move(line).w(width * scale);
    else std::move(line).w_full();
    return std::move(container).child(std::move(line));
}

fw::Div check_mark(fw::Div box, float scale) {
    // Lightness 1 at full alpha is white, which shows against the filled box.
    return std::move(box).child(ui::icon("todo-check", 12 * scale, fw::Hsla{0, 0, 1, 1}));
}

// Gives a lower bound without building any elements. Text counts as one line, ignoring wrapping
// and children, and 0 means that nothing is promised for that kind.
float least_preview_height(const Block& block) {
    const float line = block_text_metrics(block).line * S;
    switch (block.tag()) {
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo: return std::isfinite(line) ? std::max(line, 0.f) : 0.f;
    // Header, body padding and one line.
    case BlockTag::Code: return (36 + 14 + 18 + 20) * S;
    // Matches the fixed height render_card_preview gives a divider; the two must change together.
    case BlockTag::Divider: return 25 * S;
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Image:
    case BlockTag::Table:
    case BlockTag::Grid:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
    return 0;
}

fw::AnyElement render_card_preview(const Block& block, const PreviewCtx& ctx) {
    const auto m = block_text_metrics(block);
    float size = m.size * S;
    float line = m.line * S;
    // Cell text has a fixed size that overrides the theme's page numbers, while headings and code
    // keep their own metrics.
    if (ctx.in_cell && block.tag() != BlockTag::Heading && block.tag() != BlockTag::Code) {
        size = 14 * S;
        line = 22 * S;
    }
    auto root = root_of(block, ctx, size, line);
    switch (block.tag()) {
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo: {
        return fw::into_any(text_kind(block, ctx, std::move(root), size, line));
    }
    case BlockTag::Code: return fw::into_any(code_kind(block, std::move(root)));
    case BlockTag::Quote: {
        // The bar is positioned absolutely from top to bottom of the relative root, so it grows
        // with the children added afterwards. The left padding of 14 leaves room for its width of
        // 4.
        std::move(root).relative().pt(4 * S).pb(4 * S).pl(14 * S).child(
            fw::div().absolute().top(0).bottom(0).left(0).w(4 * S).rounded(9999).bg(ctx.color));
        add_children(root, block, ctx);
        return fw::into_any(std::move(root));
    }
    case BlockTag::Callout: return fw::into_any(callout_kind(block, ctx, std::move(root)));
    case BlockTag::Divider:
        // The root is a column, so justify_center puts the thin line at mid-height of the 25 high
        // space.
        return fw::into_any(
            std::move(root).h(25 * S).justify_center().child(fw::div().h(1 * S).w_full().bg(ui::black_alpha(0.06f))));
    case BlockTag::Image: return fw::into_any(image_kind(block, std::move(root)));
    case BlockTag::Table: return fw::into_any(table_kind(block, ctx, std::move(root)));
    case BlockTag::Grid: {
        // Turns the root's column direction into a row; add_children then gives the columns their
        // widths.
        std::move(root).flex_row().gap(20 * S);
        add_children(root, block, ctx);
        return fw::into_any(std::move(root));
    }
    case BlockTag::Column: {
        // Replaces the flex_none set by root_of, so the column fills the wrapper that add_children
        // sized by ratio.
        std::move(root).flex_grow().flex_shrink().flex_basis(0);
        add_children(root, block, ctx);
        return fw::into_any(std::move(root));
    }
    case BlockTag::SubPageList: return fw::into_any(subpage_kind(block, std::move(root)));
    case BlockTag::Countdown: return fw::into_any(countdown_kind(block, std::move(root)));
    case BlockTag::File: return fw::into_any(file_kind(block, std::move(root)));
    case BlockTag::Raw: {
        const auto& raw = model::get<model::kinds::Raw>(block.kind);
        // The format string is chosen at run time by language, so it needs fmt::runtime to get
        // past the compile-time check. Only the tag name is shown, not the kept content.
        return fw::into_any(
            std::move(root)
                .p(8 * S)
                .rounded(8 * S)
                .bg(ui::rgb_color(0xF7F7F7))
                .text_color(ui::rgb_color(PREVIEW_GREY))
                .child(fmt::format(fmt::runtime(english() ? "<{}> Preserved content" : "<{}> 已保留的内容"), raw.tag)));
    }
    }
    // Each tag named in the switch has already returned; this covers a value outside the
    // enumeration with a bare styled root.
    return fw::into_any(std::move(root));
}

}  // namespace velto::home
