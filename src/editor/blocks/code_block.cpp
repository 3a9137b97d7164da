// The code block: a framed box with a header (caption, language, wrap and
// copy), a fold toggle, line numbers and the highlighted code text.

#include "src/editor/blocks/code_block.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

using namespace detail;
using SpanList = std::vector<highlight::HighlightSpan>;

// Builds the framed element of one code block for each render and handles presses on its parts.
// render_code_block reads fold, selection, caption and highlight state from the editor, takes
// sizes from code_look, and stacks gutter strip, header, toggle and body in that order. The
// language, wrap, fold and caption handlers change the editor state that the next render reads.
// Row counts travel the other way: while wrapping, the painter in line_numbers stores the rows it
// finds in code_line_rows, and the next render sizes the number column from them through
// code_row_counts.
constexpr std::string_view HEADER_FONT = ".SystemUIFont";

// The defaults are the complete look of the fs base, because code_look returns them untouched
// there. Changing one changes that base; the other base overwrites them from the theme.
struct CodeLook {
    bool fs = false;
    float font_size = 14;
    float line_height = 22;
    float radius = 8;
    float gutter = 0;  // craft only
    bool numbers = true;
};

CodeLook code_look() {
    CodeLook l;
    l.fs = feishu();
    // Returning before the theme is read keeps its numbers out of this base and leaves gutter at
    // 0.
    if (l.fs) return l;
    const auto theme = themes::current_theme();
    l.font_size = theme->number("pre.size");
    l.line_height = theme->number("pre.line");
    l.radius = theme->number("pre.radius");
    l.numbers = theme->flag("pre.numbers");
    // Numbers and gutter go together: with the flag off the width is 0, and render_code_block then
    // leaves out both the strip and the number column and pads the code by 16 instead.
    l.gutter = l.numbers ? 36.f : 0.f;
    // A damaged theme must not give the code zero-height rows.
    if (!(l.line_height > 0)) l.line_height = 20;
    // The negated comparison also catches NaN, for which `font_size <= 0` would be false and let
    // it through.
    if (!(l.font_size > 0)) l.font_size = 13;
    // Zero is a valid radius (square corners), so only negative values and NaN are replaced.
    if (!(l.radius >= 0)) l.radius = 0;
    return l;
}

fw::Hsla caption_text(bool fs) { return fs ? ui::rgb_color(0x646A73) : tok(theme::UiToken::text_caption); }

// A negative `right` pushes the line past its item's right edge: at -8 with a width of 1 it covers
// 7 to 8 units beyond, near the middle of the header's gap of 17. The item has to be positioned
// for this to hold.
fw::Div feishu_separator(float right) {
    return fw::div().absolute().top(3).right(right).w(1).h(16).bg(tinted(0x1F2329, 0.15f));
}
fw::Div separator(bool fs, float right) { return fs ? feishu_separator(right) : code_header_separator(right); }

// Runs `fn` as an update of the editor on a left press, letting the press go on.
template <class F>
auto editor_press(fw::WeakEntity<editor::Editor> weak, F fn) {
    // The listener holds a weak handle, so an element does not keep the editor alive. Nothing here
    // stops the press; a handler that must keep it from the page calls stop_propagation itself.
    return [weak = std::move(weak), fn = std::move(fn)](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) { fn(e, cx); });
    };
}

// The numbers of the logical lines, right-aligned, one per line at the top of
// its rows; only the lines inside the visible area are shaped and painted.
fw::AnyElement line_numbers(
    std::vector<std::uint64_t> rows, const CodeLook& look, BlockId id, std::shared_ptr<text::LayoutMap> layouts,
    bool wrap, std::shared_ptr<std::unordered_map<BlockId, std::vector<std::uint64_t>, editor::IdHash>> store) {
    // Summed before `rows` is moved into the painter below. Rows {1, 3, 1} at a line height of 22
    // make the column 5 * 22 = 110 high.
    std::uint64_t total = 0;
    for (auto r : rows) total += r;
    const float line = look.line_height;
    const float size = look.fs ? 14.f : 12.f;
    const fw::Hsla color = look.fs ? ui::rgb_color(0x646A73) : tok(theme::UiToken::code_line_number);
    std::string family = look.fs ? "Menlo" : "Consolas";
    // Runs at paint time, after this function has returned, so it owns its values and shares
    // ownership of the layout map and the row store.
    auto painter = [rows = std::move(rows), line, size, color, family = std::move(family), id, layouts, wrap, store](
                       fw::Bounds b, fw::Bounds&, fw::Window& window, fw::App&) {
        // While wrapping, the rows of this frame's layout: the box is as tall
        // as the last frame's, and a change asks for one more frame.
        const std::vector<std::uint64_t>* shown = &rows;
        std::vector<std::uint64_t> fresh;
        // Without wrapping each logical line has one row, so the counts passed in already hold and
        // no layout is looked up.
        if (wrap && layouts && store) {
            if (auto it = layouts->find(id); it != layouts->end()) {
                fresh = it->second.visual_line_counts();
                // The first wrapped paint creates an empty entry here, which differs from the
                // layout's counts and so gets filled at once.
                auto& kept = (*store)[id];
                // The comparison ends the loop of frames: a refresh is asked for only when the
                // counts changed. Refreshing on each paint would redraw without end.
                if (kept != fresh) {
                    kept = fresh;
                    window.refresh();
                }
                // The store keeps the layout's counts as they came; only this copy is fitted to
                // the lines known here. Counts {2, 0} for three lines become {2, 1, 1}.
                fresh.resize(rows.size(), 1);
                for (auto& r : fresh) r = std::max<std::uint64_t>(r, 1);
                shown = &fresh;
            }
        }
        // The visible range is the overlap of the box, the content mask and the window, so a long
        // block costs no more shaping than the numbers on screen.
        float top_visible = b.top();
        float bottom_visible = b.bottom();
        if (auto mask = window.content_mask()) {
            top_visible = std::max(top_visible, mask->bounds.top());
            bottom_visible = std::min(bottom_visible, mask->bounds.bottom());
        }
        const fw::Size view = window.viewport_size();
        top_visible = std::max(top_visible, 0.f);
        bottom_visible = std::min(bottom_visible, view.height);
        const auto services = text::app_services();
        // Without a shaping service the numbers are left out, while the column keeps its width and
        // height.
        if (!services || !services->shape) return;
        float y = b.top();
        // Lines above the visible range are skipped but still advance y; the first line starting
        // at or below its bottom ends the loop.
        for (std::size_t i = 0; i < shown->size() && y < bottom_visible; ++i) {
            const float h = static_cast<float>((*shown)[i]) * line;
            // Tests the first row only, since the number stands there. A line of three 22-high
            // rows starting 30 above the visible top still shows code, but its number ended 8
            // above, so none is drawn.
            if (y + line >= top_visible) {
                const std::string label = std::to_string(i + 1);
                fw::TextRun run;
                // The run length has to cover the whole label; digits are one byte each, so size()
                // is also the digit count.
                run.len = label.size();
                run.font.family = family;
                run.color = color;
                const fw::ShapedLine shaped = services->shape(label, size, std::span(&run, 1));
                // Right alignment comes from the shaped width: a wider number starts further left
                // and ends at the same edge.
                const fw::Point origin{b.right() - shaped.width, y};
                for (auto& p : fw::line_primitives(fw::paint_line(shaped, origin, line)))
                    window.paint_primitive(std::move(p));
            }
            y += h;
        }
    };
    auto canvas = fw::canvas([](fw::Bounds b, fw::Window&, fw::App&) { return b; }, std::move(painter)).size_full();
    auto column = fw::div()
                      .id(piece_id("code-numbers", id))
                      .flex_none()
                      .w(look.fs ? 35.f : look.gutter)
                      .h(static_cast<float>(total) * line)
                      .mr(look.fs ? 24.f : 10.f)
                      .pr(look.fs ? 0.f : 9.f)
                      .child(std::move(canvas));
    return fw::into_any(std::move(column));
}

fw::Div language_item(const CodeLook& look, BlockId id, std::string_view language, bool folded,
                      const fw::WeakEntity<editor::Editor>& weak) {
    const bool fs = look.fs;
    // While folded the language is a bare label without id, caret or press handler, so its menu
    // cannot be opened from here.
    if (folded)
        return fw::div()
            .relative()
            .h(22)
            .p_x(4)
            .flex()
            .flex_row()
            .items_center()
            .text_size(14)
            .text_color(caption_text(fs))
            .child(fw::text(std::string(language)))
            .child(separator(fs, -8));
    // These zeros replace the padding and gap set by code_header_button; the text child brings its
    // own padding of 4 instead.
    return code_header_button("code-lang", id)
        .pl(0)
        .pr(0)
        .gap(0)
        .text_color(fs ? ui::rgb_color(0x1F2329) : tok(theme::UiToken::text))
        .child(fw::div().p_x(4).child(fw::text(std::string(language))))
        .child(editor_ui::icon("caret-down", 14, fs ? ui::rgb_color(0x8F959E) : tok(theme::UiToken::text_placeholder)))
        .child(separator(fs, -8))
        .on_mouse_down(fw::MouseButton::Left, editor_press(weak, [id](editor::Editor& e, editor::EditorContext& cx) {
                           on_code_language_mouse_down(e, id, cx);
                       }));
}

}  // namespace

// ---- pieces

fw::Div code_header_button(std::string_view name, BlockId id) {
    // The box is positioned because separators are placed against its edges. Its id joins name and
    // block id, which keeps the buttons of one block, and those of different blocks, apart.
    const bool fs = feishu();
    auto button = fw::div()
                      .id(piece_id(name, id))
                      .relative()
                      .h(22)
                      .pl(2)
                      .pr(4)
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(4)
                      .rounded(4)
                      .text_size(14)
                      .line_height(22)
                      .cursor_pointer()
                      .text_color(caption_text(fs))
                      .active(ui::background_refinement(tinted(0x1F2329, 0.2f)));
    return fs ? style::hover_bg_tint_10(std::move(button)) : style::hover_theme_bg(std::move(button));
}

fw::Div code_header_separator(float right) {
    return fw::div().absolute().top(3).right(right).w(1).h(16).bg(tok(theme::UiToken::line_divider));
}

std::vector<std::uint64_t> code_row_counts(std::string_view text, bool wrap, const std::vector<std::uint64_t>* stored) {
    // Counts newlines plus one, so an empty text has one line and "a\nb\n" has three, the last one
    // empty. The result therefore has at least one row.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<std::uint64_t> rows(lines, 1);
    if (wrap && stored) {
        // The stored counts may come from before an edit that added or removed lines, so only the
        // common part is read. Four lines with stored {2, 0} give {2, 1, 1, 1}.
        const std::size_t n = std::min(lines, stored->size());
        for (std::size_t i = 0; i < n; ++i) rows[i] = std::max<std::uint64_t>((*stored)[i], 1);
    }
    return rows;
}

// Revision 12 with "cpp" gives "12:cpp". The first colon always ends the number, so two different
// pairs cannot share a key.
std::string code_highlighter_key(std::string_view language, std::uint64_t revision) {
    // The revision goes first: a language is any text, a number is not.
    return std::to_string(revision) + ":" + std::string(language);
}

// ---- the element

fw::AnyElement render_code_block(RenderPass& pass, const Block& block, std::string_view language, bool wrap,
                                 fw::Window& window) {
    const editor::Editor& ed = *pass.editor;
    const CodeLook look = code_look();
    const bool fs = look.fs;
    const BlockId id = block.id;
    // The hover group carries the block id, so pointing at one frame reveals the controls of that
    // block alone.
    const std::string group = "code-" + std::to_string(id);

    text::BlockTextStyle style;
    style.color = fs ? ui::rgb_color(0x2B2F36) : tok(theme::UiToken::code_text);
    style.font_size = look.font_size;
    style.line_height = look.line_height;
    style.code_text = true;
    style.wrap = wrap;
    style.page_font = true;

    const bool folded = ed.folded_code_blocks.contains(id);
    const bool ring = ed.overlay.is_gutter_menu_of(id);
    // The ring wins over the selection, so at most one of the two is true and the border colour
    // below has a single source.
    const bool selected = !ring && pass.selected_blocks && pass.selected_blocks->contains(id);
    // Keeps the header actions visible while the selection's head is in this block and the editor
    // has focus; otherwise they wait for a hover.
    const bool editing = pass.editor_focused && ed.core.selection.head.block == id;
    const bool plain = !ring && !selected;
    // The strip belongs to the craft look. The fs base has numbers as well, but gets them through
    // its own test at the body.
    const bool gutter = !fs && look.gutter > 0;

    // ---- header
    auto actions = fw::div().flex().flex_row().flex_none().items_center().gap(17);
    // Hidden by opacity rather than left out, the actions keep their width, so the caption does
    // not shift when they appear.
    if (!editing) actions = ui::group_hover_show(std::move(actions).opacity(0), group);
    actions.child(language_item(look, id, language, folded, pass.handle));
    if (!folded) {
        // Left out while folded, as there are no code rows to wrap. The label names what a press
        // will do, not the present state.
        auto wrap_button =
            code_header_button("code-wrap", id)
                .child(editor_ui::icon("wrap-text", fs ? 16.f : 14.f, caption_text(fs)))
                .child(fw::text(std::string(i18n::tr(wrap ? "取消换行" : "自动换行"))))
                .child(separator(fs, fs ? -9.f : -3.f))
                .on_mouse_down(fw::MouseButton::Left,
                               editor_press(pass.handle, [id](editor::Editor& e, editor::EditorContext& cx) {
                                   on_code_wrap_mouse_down(e, id, cx);
                               }));
        actions.child(std::move(wrap_button));
    }
    const bool english = i18n::english();
    actions.child(code_header_button("code-copy", id)
                      .child(editor_ui::icon("copy", fs ? 16.f : 14.f, caption_text(fs)))
                      .child(fw::text(std::string(i18n::tr("复制", english))))
                      .on_mouse_down(fw::MouseButton::Left,
                                     [weak = pass.handle, id](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                                         // Copying only reads the editor, so the weak handle is
                                         // upgraded instead of running an update; if the editor is
                                         // gone the clipboard stays as it was.
                                         if (auto e = weak.upgrade()) on_code_copy_mouse_down(e->read(app), id, app);
                                     }));

    // The header is absolute and adds no height to the frame. The body's top padding of 40 or 36
    // has to stay larger than these 32 units, or the code would run under it.
    auto header = fw::div()
                      .absolute()
                      .top(0)
                      .left(0)
                      .right(0)
                      .h(32)
                      .pt(fs ? 8.f : 6.f)
                      .pr(fs ? 8.f : 6.f)
                      .flex()
                      .flex_row()
                      .items_center()
                      .font_family(std::string(HEADER_FONT));
    // The fields are made by caption_field. Without one for this block, a growing filler takes its
    // place and keeps the actions at the right end.
    if (auto field = ed.caption_fields.find(id); field != ed.caption_fields.end()) {
        // In the fs base 28 clears the fold toggle, which ends at 3 + 24 = 27. With a gutter, 36 +
        // 10 = 46 is the number column plus its margin, so the caption lines up with the code;
        // otherwise 16 matches the body's left padding.
        const float left = fs ? 28.f : (gutter ? look.gutter + 10.f : 16.f);
        header.child(fw::div()
                         .id(piece_id("code-caption", id))
                         .flex_grow()
                         .flex_shrink()
                         .flex_basis(0)
                         .min_w(50)
                         .h(fs ? 30.f : 28.f)
                         .ml(left)
                         .mr(16)
                         .flex()
                         .child(fw::AnyView(field->second))
                         .on_mouse_down(fw::MouseButton::Left,
                                        editor_press(pass.handle, [](editor::Editor& e, editor::EditorContext& cx) {
                                            on_code_caption_mouse_down(e, cx);
                                        })));
    } else {
        header.child(fw::div().flex_grow());
    }
    header.child(std::move(actions));

    // ---- fold toggle
    auto fold_box = fw::div().size(16).rounded(4).flex().items_center().justify_center().child(
        editor_ui::icon(folded ? "code-fold-right" : "code-fold-down", 12, caption_text(fs)));
    fold_box = fs ? style::hover_bg_tint_08(std::move(fold_box)) : style::hover_bg_theme(std::move(fold_box));
    // The press area is 24 units wide around a 16-unit box; only the inner box shows the hover
    // background.
    auto fold = fw::div()
                    .id(piece_id("code-fold", id))
                    .absolute()
                    .top(7)
                    .left(fs ? 3.f : 6.f)
                    .size(24)
                    .flex()
                    .items_center()
                    .justify_center()
                    .cursor_pointer()
                    .child(std::move(fold_box))
                    .on_mouse_down(fw::MouseButton::Left,
                                   editor_press(pass.handle, [id](editor::Editor& e, editor::EditorContext& cx) {
                                       on_code_fold_mouse_down(e, id, cx);
                                   }));
    // A folded block keeps its toggle visible, so the way to open it again does not depend on a
    // hover.
    if (!folded) fold = ui::group_hover_show(std::move(fold).opacity(0), group);

    // ---- frame
    fw::Hsla border = fs ? ui::rgb_color(0xDEE0E3) : tok(theme::UiToken::code_border);
    if (ring) border = fs ? ui::rgb_color(0xC2D4FF) : tok(theme::UiToken::code_hover_ring);
    else if (selected) border = fs ? ui::rgb_color(0x336DF4) : tok(theme::UiToken::primary_500);
    auto frame =
        fw::div().id(piece_id("code", id)).relative().group(group).border(1).rounded(look.radius).border_color(border);
    if (!ring) frame.bg(fs ? ui::rgb_color(0xF5F6F7) : tok(theme::UiToken::code_bg));
    // The hover colour applies only to a plain frame, otherwise it would replace the border that
    // marks the ring or the selection.
    if (plain && !folded) frame.hover(ui::border_color_refinement(ui::rgb_color(fs ? 0x336DF4 : 0xC9CACB)));
    if (ring)
        frame.child(fw::div().absolute().top(-2).right(-2).bottom(-2).left(-2).rounded(9).border(1).border_color(
            fs ? ui::rgb_color(0xC2D4FF) : tok(theme::UiToken::code_hover_ring)));
    // Added before the header and body so that the line numbers are painted over the strip and not
    // hidden by it.
    if (gutter && !folded && !ring)
        frame.child(fw::div()
                        .id(piece_id("code-gutter", id))
                        .absolute()
                        .top(0)
                        .bottom(0)
                        .left(0)
                        .w(look.gutter)
                        .rounded_tl(look.radius)
                        .rounded_bl(look.radius)
                        .bg(tok(theme::UiToken::code_gutter))
                        .border_r(1)
                        .border_color(tok(theme::UiToken::code_gutter_line)));
    frame.child(std::move(header)).child(std::move(fold));

    if (folded) {
        // Header and toggle are absolute, so this spacer alone gives the folded frame its height.
        // Returning here also skips highlighting, text and line numbers.
        frame.child(fw::div().h(fs ? 38.f : 36.f));
        return fw::into_any(std::move(frame));
    }

    // ---- body
    text::BlockTextElement code = block_text_fields(pass, id, block, style, 0, std::nullopt);
    // Plain text gets no highlighter and asks for no spans, so it leaves no entry in the highlight
    // cache from here.
    if (language != model::PLAIN_TEXT_LANGUAGE) {
        const CodeHighlight& h =
            code_spans(ed.code_highlights, id, language, block.text.text, window.app(), pass.handle);
        // The closure copies h.spans instead of keeping `h`, whose cache entry
        // prune_code_block_state may erase. It ignores the text it is given, as code_spans has
        // already worked from the block's text. Missing spans become an empty list, which leaves
        // the code in the plain text colour.
        code.highlighter = text::Highlighter{code_highlighter_key(language, h.revision),
                                             [spans = h.spans](std::string_view) -> std::optional<SpanList> {
                                                 if (!spans) return SpanList{};
                                                 return *spans;
                                             }};
    }
    auto body = fw::div().flex().flex_row();
    // With a gutter the left padding is 0, because the number column has to start at the frame's
    // edge to lie on the strip.
    if (fs) body.pt(40).pr(20).pb(26);
    else body.pt(36).pr(16).pb(12).pl(gutter ? 0.f : 16.f);
    if (fs || gutter) {
        const std::vector<std::uint64_t>* stored = nullptr;
        // No entry exists until a wrapped layout has been painted; the null pointer then makes
        // code_row_counts give one row per line.
        if (auto it = ed.code_line_rows->find(id); it != ed.code_line_rows->end()) stored = &it->second;
        body.child(line_numbers(code_row_counts(block.text.text, wrap, stored), look, id, pass.text_layouts, wrap,
                                ed.code_line_rows));
    }
    // The zero basis and minimum width let the text take just the space left beside the numbers.
    // Otherwise a long line could widen the row instead of wrapping or being clipped.
    body.child(fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(0).overflow_hidden().child(
        fw::into_any(std::move(code))));
    frame.child(std::move(body));
    return fw::into_any(std::move(frame));
}

// ---- actions

void on_code_language_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx) {
    // The page's own press handler closes every popover; it must not see this one.
    cx.app().stop_propagation();
    ed.open_code_language_menu(id, cx);
    cx.notify();
}

void on_code_wrap_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx) {
    // The page's press would put the caret where the header lies.
    cx.app().stop_propagation();
    // Has to come before the toggle, so that the checkpoint is taken with the old wrap value.
    ed.core.checkpoint(editor::EditKind::Structural);
    // The block is looked up by id at the time of the press, since it may have been removed or
    // turned into another kind after the button was built; then nothing is toggled or marked as
    // changed.
    if (Block* b = ed.core.block_mut(id))
        if (auto* c = model::get_if<model::kinds::Code>(&b->kind)) {
            c->wrap = !c->wrap;
            ed.core.changed = true;
        }
    ed.after_edit(cx);
}

void on_code_fold_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx) {
    // The page's press would move the caret to what lies under the toggle.
    cx.app().stop_propagation();
    // erase returns how many ids it removed, so one call both tests and unfolds: 1 means the block
    // was folded and is now open, 0 means it was open and has to be folded.
    if (ed.folded_code_blocks.erase(id) == 0) {
        ed.folded_code_blocks.insert(id);
        const auto& sel = ed.core.selection;
        // Folding takes the code text off the screen, so a caret or selection end inside it would
        // have no visible place; the whole block is selected instead. An existing block selection
        // stays as it is.
        if (!ed.core.block_selection && (sel.head.block == id || sel.anchor.block == id))
            (void)ed.core.select_block(id);
    }
    cx.notify();
}

void on_code_copy_mouse_down(const editor::Editor& ed, BlockId id, fw::App& app) {
    app.stop_propagation();
    // Copies the whole text, whatever part is selected and whether or not the block is folded. A
    // missing block leaves the clipboard untouched.
    if (const Block* b = ed.core.block(id)) app.write_to_clipboard(fw::ClipboardItem::from_text(b->text.text));
}

// Unlike the other press handlers this one does not stop the press. It drops the block selection
// and the popover, so neither stays active while the caption is being edited.
void on_code_caption_mouse_down(editor::Editor& ed, editor::EditorContext& cx) {
    ed.core.block_selection.reset();
    ed.close_popover();
    cx.notify();
}

}  // namespace velto::render
