/*
 * Builds the emoji popover anew for each rendered frame and supplies the geometry it rests on. The
 * query text and the scroll handle's offset are turned into one ListFrame, which the list, the
 * sticky header, the scroll thumb and the footer all read, so they agree on what is in view.
 * Handlers change the open picker stored in the editor's overlay, or its field and scroll handle,
 * and then ask for a redraw; choosing an emoji goes through apply_emoji. A handler looks the
 * picker up again when it runs, because the overlay may have changed since the frame was built.
 */
#include "src/editor/emoji_picker/emoji_picker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::emoji_picker {

namespace {

using editor::Editor;
using editor::EditorContext;
using emoji::EmojiSection;
using Picker = overlays::popover::EmojiPicker;

// The open picker's target; with none open, a callout's picker of no block.
std::pair<EmojiTarget, model::BlockId> picker_target(const Editor& ed) {
    const auto* picker = ed.overlay.as<Picker>();
    if (!picker) return {EmojiTarget::Callout, 0};
    return {picker->target_kind, picker->target};
}

constexpr std::uint32_t CAPTION = 0x646A73;
constexpr std::uint32_t BLUE = 0x1456F0;
constexpr std::uint32_t LINE = 0xDEE0E3;

// 0x1F2329 at `alpha`, adapted.
fw::Hsla tint(float alpha) { return editor_ui::shadow_ink(alpha); }

// White, or the fixed dark surface in the dark appearance.
fw::Hsla surface(float alpha = 1) {
    fw::Hsla c = ui::surface_fill();
    c.a *= alpha;
    return c;
}

// What one frame of the picker shows: the sections of the query and where the list is.
struct ListFrame {
    std::vector<EmojiSection> sections;
    float height = 0;
    float top = 0;
    // Index into sections. It is 0 for an empty list too, so check that sections is not empty
    // before indexing with it.
    std::size_t current = 0;
};

// The order matters: the height comes from the sections, the clamped top needs the height, and the
// current section needs the clamped top. Clamping here keeps an offset left over from a longer
// list from pointing past the end of a shorter one.
ListFrame list_frame(std::string_view query, const fw::ScrollHandle& scroll) {
    ListFrame f;
    f.sections = emoji::picker_sections(query);
    f.height = emoji::sections_height(f.sections);
    f.top = scroll_top(scroll.offset().y, f.height);
    f.current = current_section(f.sections, f.top);
    return f;
}

// Both edges count as inside, so a section that starts exactly at s + 262 or ends exactly at s is
// still built.
bool meets_viewport(float top, float bottom, float s) { return top <= s + VIEWPORT_HEIGHT && s <= bottom; }

// Builds one emoji button; k is the entry's index within its section. The id packs both indexes
// into one number, so section 2, entry 5 gives 20005, and ids stay unique while a section has
// fewer than 10000 entries.
fw::AnyElement cell(Editor& ed, std::size_t section, std::size_t k, const emoji::EmojiEntry& entry, bool searching,
                    std::size_t highlight, EditorContext& cx) {
    const auto [kind, target] = picker_target(ed);
    auto box = fw::div()
                   .id(fw::ElementId("emoji", static_cast<std::int64_t>(10000 * section + k)))
                   .size(CELL_SIZE)
                   .flex_none()
                   .rounded(4)
                   .flex()
                   .items_center()
                   .justify_center()
                   .cursor_pointer()
                   .text_size(24)
                   .line_height(36)
                   .child(std::string(entry.emoji));
    if (searching && k == highlight) box.bg(tint(0.10f));
    box = style::hover_bg(std::move(box), tint(0.10f));
    if (searching) {
        // Hovering moves the same highlight that the arrow keys move, so the keys carry on from
        // the cell under the pointer and Enter picks it. The check for an unchanged highlight
        // avoids a redraw that would show nothing new.
        box.on_hover([weak = cx.weak_self(), k](bool hovered, fw::Window&, fw::App& app) {
            if (!hovered) return;
            (void)weak.update(app, [&](Editor& e, EditorContext& c) {
                auto* picker = e.overlay.as<Picker>();
                if (!picker || picker->highlight == k) return;
                picker->highlight = k;
                c.notify();
            });
        });
    }
    // The click comes after this frame is built, so the handler keeps the entry's address and the
    // target as they were at build time. The entry must therefore outlive the frame's local
    // section list.
    box.on_click(
        cx.listener([kind, target, entry = &entry](Editor& e, const fw::ClickEvent&, fw::Window& w, EditorContext& c) {
            e.apply_emoji(kind, target, *entry, true, w, c);
        }));
    return fw::into_any(ui::tooltip(std::move(box), entry.zh_name, std::nullopt));
}

// Gives the content its full height so the scroll range is right, but builds just the rows that
// touch the viewport. With s = 100 and a section's first row at 40, row 0 ends at 76 and is
// skipped, rows 1 to 8 are built, and row 9 at 364 lies past 362 and ends the loop.
fw::Div list_content(Editor& ed, const ListFrame& f, bool searching, std::size_t highlight, EditorContext& cx) {
    auto content = fw::div().relative().w_full().h(f.height);
    const float s = f.top;
    for (std::size_t i = 0; i < f.sections.size(); ++i) {
        const EmojiSection& sec = f.sections[i];
        if (!meets_viewport(sec.top, sec.bottom(), s)) continue;
        // Outside a search the current section's title is drawn by the sticky header in
        // list_frame_element, so drawing it here as well would show it twice. A search has no
        // sticky header, so its titles are all drawn in the content.
        if (searching || i != f.current)
            content.child(
                fw::div().absolute().top(sec.top).left(0).w_full().child(section_header(sec.title, sec.header_height)));
        for (std::size_t r = 0; r < sec.rows(); ++r) {
            const float t = sec.top + sec.header_height + CELL_SIZE * static_cast<float>(r);
            // Rows run downwards, so the first one below the viewport ends the section, while a
            // row above it is merely skipped.
            if (t > s + VIEWPORT_HEIGHT) break;
            if (s > t + CELL_SIZE) continue;
            auto row = fw::div().absolute().top(t).left(ROW_LEFT).flex().flex_row().gap(1);
            // The last row may be partly filled, so its end is cut to the section's size to keep
            // sec.entry(k) in range.
            const std::size_t end = std::min(sec.size(), (r + 1) * emoji::PICKER_COLUMNS);
            for (std::size_t k = r * emoji::PICKER_COLUMNS; k < end; ++k)
                row.child(cell(ed, i, k, sec.entry(k), searching, highlight, cx));
            content.child(std::move(row));
        }
    }
    return content;
}

// Stacks the scrolling list, the sticky header and the thumb inside one clipped frame. The last
// two are siblings of the scroll area rather than its children, so they stay put while the content
// moves.
fw::Div list_frame_element(Editor& ed, const Picker& picker, const ListFrame& f, bool searching, std::size_t highlight,
                           EditorContext& cx) {
    auto frame = fw::div()
                     .id("emoji-scroll-area")
                     .flex_none()
                     .mt(6)
                     .h(VIEWPORT_HEIGHT)
                     .overflow_hidden()
                     .relative()
                     .group("emoji-scroll");
    frame.child(fw::div()
                    .id("emoji-scroll")
                    .size_full()
                    .overflow_y_scroll()
                    .track_scroll(picker.grid.handle)
                    .child(list_content(ed, f, searching, highlight, cx)));
    if (!searching && !f.sections.empty()) {
        // The last section has no successor to push its header away; infinity makes the min below
        // yield 0, which keeps that header at the top.
        const float next =
            f.current + 1 < f.sections.size() ? f.sections[f.current + 1].top : std::numeric_limits<float>::infinity();
        // The next title pushes the sticky one out of view. When the next section is 10 px below
        // the viewport's top, the sticky header sits at 10 - TITLED_HEADER_HEIGHT, so its bottom
        // edge touches the next title; farther away the result is capped at 0.
        const float top = std::min(next - f.top - emoji::TITLED_HEADER_HEIGHT, 0.f);
        frame.child(fw::div()
                        .id("emoji-sticky-header")
                        .absolute()
                        .left(0)
                        .top(top)
                        .w_full()
                        .bg(surface(0.8f))
                        .child(section_header(f.sections[f.current].title, emoji::TITLED_HEADER_HEIGHT)));
    }
    if (auto thumb = scroll_thumb(f.height, f.top)) {
        auto bar = fw::div()
                       .id("emoji-scroll-thumb")
                       .absolute()
                       .right(0)
                       .top(thumb->top)
                       .w(THUMB_WIDTH)
                       .h(thumb->length)
                       .rounded(3.5f);
        // The bar gets its background from the group hover alone, so it shows while the pointer is
        // over the list frame.
        bar.group_hover("emoji-scroll", ui::background_refinement(tint(0.30f)));
        frame.child(std::move(bar));
    }
    return frame;
}

fw::Div title_row(EditorContext& cx) {
    auto remove = fw::div()
                      .id("emoji-remove")
                      .absolute()
                      .top(18)
                      .right(21)
                      .p_x(6)
                      .rounded(4)
                      .text_size(13)
                      .line_height(22)
                      .text_color(ui::rgb_color(CAPTION))
                      .cursor_pointer()
                      .child(std::string(i18n::tr("移除")));
    const fw::Hsla hover_bg = tint(0.08f);
    const fw::Hsla hover_text = ui::rgb_color(0x1F2329);
    remove.hover(
        [hover_bg, hover_text](fw::StyleRefinement s) { return std::move(s).bg(hover_bg).text_color(hover_text); });
    // Closing comes first and already asks for a redraw, so the popover goes away even when
    // set_doc_icon returns early because there is no icon to remove.
    remove.on_click(cx.listener([](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& c) {
        e.close_emoji_picker(c);
        e.set_doc_icon(std::nullopt, c);
    }));
    return fw::div()
        .h(54)
        .flex_none()
        .pl(24)
        .relative()
        .flex()
        .flex_row()
        .child(fw::div()
                   .pt(20)
                   .pb(12)
                   .text_size(13)
                   .line_height(22)
                   .font_weight(600)
                   .text_color(ui::rgb_color(BLUE))
                   .child(std::string(i18n::tr("表情符号"))))
        .child(std::move(remove));
}

fw::Div search_row(const Picker& picker, bool icon_target, bool searching, fw::Window& window, EditorContext& cx) {
    // The field has focus from the moment the picker opens, so focus alone would colour the border
    // at once. The border turns blue only after a first text change or a press in the box has also
    // set edited.
    const bool focused = picker.search.entity.read(cx.app()).focus_handle.is_focused(window);
    auto box = fw::div()
                   .id("emoji-search")
                   .w(363)
                   .h(36)
                   .rounded(9)
                   .border(1)
                   .bg(surface())
                   .border_color(ui::rgb_color(picker.edited && focused ? BLUE : LINE))
                   .pl(39)
                   .pr(43)
                   .relative()
                   .flex()
                   .flex_row()
                   .items_center();
    // A press counts as the start of editing: it reveals the caret that toggle_emoji_picker hid
    // when the picker opened.
    box.on_mouse_down(fw::MouseButton::Left,
                      cx.listener([](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& c) {
                          auto* open = e.overlay.as<Picker>();
                          if (!open) return;
                          open->edited = true;
                          update_caret_hidden(open->search.entity, c.app(), true);
                          c.notify();
                      }));
    box.child(fw::div().absolute().left(11).top(9.5f).child(editor_ui::icon("search", 15, ui::rgb_color(CAPTION))));
    // The field grows into the box itself (grow 1, shrink 1, basis 0, least width 0).
    box.child(fw::AnyView(picker.search.entity));
    if (searching) {
        auto clear = fw::div()
                         .id("emoji-search-clear")
                         .absolute()
                         .top(5)
                         .right(5)
                         .size(24)
                         .rounded(4)
                         .flex()
                         .items_center()
                         .justify_center()
                         .child(editor_ui::icon("x", 14, ui::rgb_color(CAPTION)));
        clear = style::hover_bg_tint_08(std::move(clear));
        clear.on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& e, const fw::MouseDownEvent&, fw::Window& w,
                                                                  EditorContext& c) {
            // The clear button lies inside the search box, so without this the same press would
            // also reach the box's own press handler.
            c.stop_propagation();
            auto* open = e.overlay.as<Picker>();
            if (!open) return;
            (void)open->search.entity.update(c.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) {
                f.set_text(fcx, "");
                f.start = f.end = 0;
            });
            // The old offset and highlight belong to the search results that have just gone, so
            // the full list starts from its top with the first index.
            open->grid.handle->set_offset({0, 0});
            open->highlight = 0;
            open->search.entity.read(c.app()).focus_handle.focus(w);
            c.notify();
        }));
        box.child(std::move(clear));
    }
    auto random = fw::div()
                      .id("emoji-random")
                      .size(36)
                      .flex_none()
                      .rounded(9)
                      .border(1)
                      .border_color(ui::black_alpha(0.075f))
                      .bg(surface())
                      .shadow(ui::small_shadow())
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .child(editor_ui::icon("shuffle", 18, ui::rgb_color(CAPTION)));
    random = style::active_bg(style::hover_bg(std::move(random), tint(0.08f)), tint(0.12f));
    // The target is read at click time here, unlike in the cells. The false argument keeps a
    // random pick out of the recorded uses.
    random.on_click(cx.listener([](Editor& e, const fw::ClickEvent&, fw::Window& w, EditorContext& c) {
        const auto [kind, target] = picker_target(e);
        e.apply_emoji(kind, target, emoji::random_emoji(), false, w, c);
    }));
    return fw::div()
        .flex_none()
        .pt(icon_target ? 13 : 23)
        .pl(23)
        .flex()
        .flex_row()
        .gap(7)
        .child(std::move(box))
        .child(ui::tooltip(std::move(random), "随机", std::nullopt));
}

// Button i stands for section i of the unfiltered list, so EMOJI_PICKER_NAV must keep the same
// order as picker_sections(""). During a search the indexes refer to other sections, so no button
// is lit.
fw::Div footer(bool searching, std::size_t current, EditorContext& cx) {
    auto row = fw::div()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(0)
                   .p_x(23)
                   .relative()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between();
    row.child(fw::div().absolute().top(0).left(0).right(0).h(2).bg(
        fw::LinearGradient{180, ui::black_alpha(0.05f), fw::Hsla{0, 0, 0, 0}}));
    for (std::size_t i = 0; i < EMOJI_PICKER_NAV.size(); ++i) {
        const bool lit = !searching && i == current;
        auto button = fw::div()
                          .id(fw::ElementId("emoji-nav", static_cast<std::int64_t>(i)))
                          .size(30)
                          .rounded(4)
                          .flex()
                          .items_center()
                          .justify_center()
                          .cursor_pointer()
                          .child(editor_ui::icon(EMOJI_PICKER_NAV[i].icon, 18, ui::rgb_color(lit ? BLUE : CAPTION)));
        button = style::hover_bg_tint_08(std::move(button));
        button.on_click(cx.listener([i](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& c) {
            auto* open = e.overlay.as<Picker>();
            if (!open) return;
            (void)open->search.entity.update(c.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) {
                f.set_text(fcx, "");
                f.start = f.end = 0;
            });
            // The sections are computed afresh for an empty query because the list on screen may
            // hold search results. An index without a section goes to the top of the list.
            const auto sections = emoji::picker_sections("");
            const float y = i < sections.size() ? sections[i].top : 0.f;
            // Handle offsets are negative down the list, hence the minus sign. A section near the
            // end may ask for more than the list can scroll; scroll_top limits that when the next
            // frame is built.
            open->grid.handle->set_offset({0, -y});
            c.notify();
        }));
        row.child(ui::tooltip(std::move(button), EMOJI_PICKER_NAV[i].title, std::nullopt));
    }
    return row;
}

}  // namespace

// ---- geometry

float scroll_top(float offset_y, float content_height) {
    // For a content height of 1000 the largest top is 1000 - 262 = 738, so an offset of -900 gives
    // 738. Content shorter than the viewport gives 0, as does a positive offset.
    return std::min(std::max(-offset_y, 0.f), std::max(content_height - VIEWPORT_HEIGHT, 0.f));
}

// Expects the sections in ascending order of top, since the last match wins. The half pixel
// absorbs rounding: a scroll top of 299.7 still selects a section that starts at 300.
std::size_t current_section(const std::vector<EmojiSection>& sections, float s) {
    std::size_t c = 0;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].top <= s + 0.5f) c = i;
    return c;
}

std::optional<Thumb> scroll_thumb(float h, float s) {
    // Content exactly as high as the viewport also leaves here, which keeps the divisor h -
    // VIEWPORT_HEIGHT below above zero.
    if (!(h > VIEWPORT_HEIGHT)) return std::nullopt;
    // The thumb takes the same share of the viewport as the viewport takes of the content: 524 px
    // of content gives 131 px. At 2000 px the share would be about 34 px, so the minimum of 96
    // applies.
    const float length = std::max(VIEWPORT_HEIGHT * VIEWPORT_HEIGHT / h, THUMB_MIN_LENGTH);
    // Maps the scroll range onto the space the thumb leaves free, so it reaches the bottom exactly
    // at the end of the list even at minimum length. With h = 524 and s = 131 the top is 131 * 131
    // / 262 = 65.5.
    return Thumb{(VIEWPORT_HEIGHT - length) * s / (h - VIEWPORT_HEIGHT), length};
}

// Compares how far the picker would pass the bottom limit in either place. In a window 800 high,
// with an anchor at 400 that is 24 high and a picker of 390, below overflows by 43 and beside by
// 10, so it goes beside and y is then pulled up from 400 to 390. When both fit, the strict
// comparison keeps it below.
fw::Point picker_origin(fw::Bounds a, float m, fw::Size viewport) {
    const float limit = viewport.height - WINDOW_MARGIN;
    const float below = std::max(a.top() + a.size.height + ANCHOR_GAP + m - limit, 0.f);
    const float beside = std::max(a.top() + m - limit, 0.f);
    fw::Point p = beside < below ? fw::Point{a.left() + a.size.width + ANCHOR_GAP, a.top()}
                                 : fw::Point{a.left(), a.top() + a.size.height + ANCHOR_GAP};
    // The outer max runs last, so the margin wins over the right edge: a window 400 wide gives 400
    // - 20 - 456 = -76, raised to 20.
    p.x = std::max(std::min(p.x, viewport.width - WINDOW_MARGIN - PICKER_WIDTH), WINDOW_MARGIN);
    p.y = std::max(std::min(p.y, viewport.height - WINDOW_MARGIN - m), WINDOW_MARGIN);
    return p;
}

fw::Bounds callout_anchor(fw::Bounds block, std::optional<std::uint8_t> level) {
    float h = 26;
    // The range check guards the array index; a level outside 1 to 4, or no heading at all, keeps
    // the height of 26.
    if (level && *level >= 1 && *level <= 4) h = std::array<float, 4>{36, 30, 28, 24}[*level - 1];
    return fw::bounds(block.left() + 17, block.top() + 17, 24, h);
}

std::size_t step_highlight(std::size_t highlight, int step, std::size_t count) {
    // Without this an empty result list would give the clamp an upper bound of -1, below its lower
    // bound of 0.
    if (count == 0) return highlight;
    // Signed arithmetic lets a step go below zero before clamping: highlight 2 with step -5
    // becomes -3 and then 0. The ends stop the highlight; it does not wrap around.
    const auto moved = static_cast<long long>(highlight) + step;
    return static_cast<std::size_t>(std::clamp<long long>(moved, 0, static_cast<long long>(count) - 1));
}

// Holds for search results, laid out as one section starting at 0 under a header of
// SEARCH_HEADER_HEIGHT. It scrolls as little as possible: with s = 0, a row at 300 ends at 336,
// past 262, so the new top is 74 and the row sits at the viewport's bottom edge. A row already in
// full view leaves s unchanged.
float scroll_top_showing(std::size_t highlight, float s) {
    const float t =
        std::floor(static_cast<float>(highlight / emoji::PICKER_COLUMNS)) * CELL_SIZE + emoji::SEARCH_HEADER_HEIGHT;
    if (t < s) return t;
    if (t + CELL_SIZE > s + VIEWPORT_HEIGHT) return t + CELL_SIZE - VIEWPORT_HEIGHT;
    return s;
}

// ---- builders

fw::AnyElement section_header(std::string_view title, float height) {
    return fw::into_any(fw::div().w_full().h(height).pl(23).flex().flex_row().items_center().child(
        fw::div()
            .text_size(12)
            .line_height(20)
            .font_weight(600)
            .text_color(ui::rgb_color(CAPTION))
            .child(std::string(i18n::tr(title)))));
}

std::optional<fw::AnyElement> render_emoji_picker(Editor& ed, const Picker& picker, fw::Window& window,
                                                  EditorContext& cx) {
    const EmojiTarget kind = picker.target_kind;
    const model::BlockId block = picker.target;
    const std::size_t highlight = picker.highlight;
    const bool icon_target = kind == EmojiTarget::DocIcon;
    std::optional<fw::Bounds> anchor;
    if (icon_target) {
        // Without bounds for the icon itself the picker hangs from icon_anchor instead.
        anchor = *ed.doc_icon_bounds ? *ed.doc_icon_bounds : *ed.icon_anchor;
    } else {
        const overlays::ResolvedAnchor r = overlays::record_anchor(ed, {overlays::AnchorKind::Block, 0, block, 0});
        if (r.found) {
            std::optional<std::uint8_t> level;
            // The block may no longer exist or may have no children; the level then stays empty
            // and callout_anchor uses its default height.
            if (const model::Block* b = ed.core.block(block); b && !b->children.empty())
                if (const auto* h = std::get_if<model::BlockKind::Heading>(&b->children.front().kind)) level = h->level;
            anchor = callout_anchor(r.bounds, level);
        }
    }
    if (!anchor) return std::nullopt;

    // Both heights leave the footer the same room: 434 - (54 + 13 + 36 + 6 + 262) and 390 - (23 +
    // 36 + 6 + 262) are both 63, borders included. Change a row's height and these totals must
    // follow.
    const float m = icon_target ? ICON_PICKER_HEIGHT : CALLOUT_PICKER_HEIGHT;
    const std::string query = picker.search.entity.read(cx.app()).text;
    const bool searching = !query.empty();
    const ListFrame f = list_frame(query, *picker.grid.handle);

    auto root = fw::div()
                    .id("emoji-picker")
                    .w(PICKER_WIDTH)
                    .h(m)
                    .flex()
                    .flex_col()
                    .bg(surface())
                    .border(1)
                    .border_color(ui::rgb_color(LINE))
                    .rounded(6)
                    .shadow(ui::fw_shadows(theme::shadow_layered()))
                    .font_family(".SystemUIFont")
                    .text_color(ui::rgb_color(0x1F2329));
    root = editor_ui::swallow_presses(std::move(root));
    // The built rows, the sticky header, the thumb and the lit button are all computed from the
    // offset at render time, so a scroll needs a new frame to bring them up to date.
    root.on_scroll_wheel(
        cx.listener([](Editor&, const fw::ScrollWheelEvent&, fw::Window&, EditorContext& c) { c.notify(); }));
    if (icon_target) root.child(title_row(cx));
    root.child(search_row(picker, icon_target, searching, window, cx));
    root.child(list_frame_element(ed, picker, f, searching, highlight, cx));
    root.child(footer(searching, f.current, cx));

    const fw::Point at = overlays::to_layer(picker_origin(*anchor, m, window.viewport_size()), *ed.layer_origin);
    return overlays::anchored_popover(at.x, at.y, fw::Corner::TopLeft, fw::into_any(std::move(root)));
}

void reset_search_field(fw::Entity<input::TextField>& field, fw::App& app) {
    (void)field.update(app, [](input::TextField& f, fw::Context<input::TextField>& cx) {
        f.text.clear();
        f.start = f.end = 0;
        f.selection_reversed = false;
        f.marked_range.reset();
        f.font_size = 13;
        f.line_height = 20;
        cx.notify();
    });
}

void update_caret_hidden(fw::Entity<input::TextField>& field, fw::App& app, bool shown) {
    (void)field.update(app, [shown](input::TextField& f, fw::Context<input::TextField>& cx) {
        f.hide_caret = !shown;
        cx.notify();
    });
}

}  // namespace velto::emoji_picker

namespace velto::overlays::steps {

// Requires the emoji picker to be the open overlay, since the pointer is dereferenced unchecked.
// Nothing is pushed to out when the anchor cannot be found.
void emoji_picker(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const auto& open = *ed.overlay.as<popover::EmojiPicker>();
    if (auto picker = emoji_picker::render_emoji_picker(ed, open, window, cx)) out.push_back(std::move(*picker));
}

}  // namespace velto::overlays::steps
