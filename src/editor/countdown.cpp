// The countdown block: the time-left rule, colours, the 250 ms tick and the
// block's drawing with its hover buttons and colour palette.

#include "src/editor/countdown.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::countdown {

using namespace std::chrono_literals;

namespace {

// Also what an empty stored text is drawn in, since read_hex finds no digits there.
constexpr std::uint32_t FALLBACK_RGB = 0xFE9A00;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Takes one optional "+" and then nothing but decimal digits, leading zeros included. Empty text,
// a lone "+", "++5" and "-5" all give nullopt, as does a value above `max`. `max` must be at least
// 9, or the subtraction in the loop would wrap.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so v itself cannot overflow. With max 4294967295 and v
        // 429496729, the digit 5 passes because (max - 5) / 10 is 429496729, while 6 lowers the
        // limit to 429496728 and is refused.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// from_chars accepts no "+", so one is dropped by hand first. A value that needs more than 32 bits
// is refused.
std::optional<std::uint32_t> read_hex(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // from_chars stops quietly at the first character that is not a hex digit, so the end pointer
    // must be checked too; otherwise "12zz" would read as 0x12.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// Pure arithmetic on the caller's clock value, shared by the drawing and the tick so that both see
// the same second. A start in the future counts as no time elapsed.
TimeLeft time_left(double duration, std::int64_t start_ms, std::int64_t now_ms) {
    TimeLeft out;
    if (start_ms > 0 && std::isfinite(duration)) {
        // Both are at least 0 here, so the difference cannot overflow.
        const std::int64_t elapsed = std::max<std::int64_t>(std::max<std::int64_t>(now_ms, 0) - start_ms, 0);
        // Elapsed time is rounded up, so a second is taken off as soon as it begins. With a
        // duration of 91 the result is 91 at 0 ms, 90 from 1 ms to 1000 ms, 89 at 1001 ms, and 0
        // from 90001 ms on.
        const double left = std::round(duration) - std::ceil(static_cast<double>(elapsed) / 1000.0);
        // As a double this limit is exactly 2^64, and converting a double that large to uint64 is
        // undefined, hence the branch. A negative or zero result leaves `remaining` at 0.
        if (left >= 18'446'744'073'709'551'615.0) out.remaining = std::numeric_limits<std::uint64_t>::max();
        else if (left > 0) out.remaining = static_cast<std::uint64_t>(left);
    }
    // Days take whatever is left over and have no upper limit; the other parts wrap. For example
    // 90061 s splits into 1 day, 1 hour, 1 minute and 1 second.
    const std::uint64_t r = out.remaining;
    out.days = r / 86'400;
    out.hours = (r / 3'600) % 24;
    out.minutes = (r / 60) % 60;
    out.seconds = r % 60;
    // The test keeps zero out of the divisor. The clamp is needed because `remaining` comes from
    // the rounded duration: 10.6 s rounds to 11, and 11 / 10.6 would exceed 1. A block that was
    // never started gets 0 here.
    if (std::isfinite(duration) && duration > 0)
        out.film = static_cast<float>(std::clamp(static_cast<double>(r) / duration, 0.0, 1.0));
    return out;
}

// Palette texts are looked up first because their stored hex is a key to a theme shade, not the
// colour to draw. Whatever finds no shade falls through to the plain hex reading below.
fw::Hsla resolve_color(std::string_view text) {
    if (text.size() == 7 && text.front() == '#') {
        for (const auto& row : COUNTDOWN_COLORS) {
            if (!equal_ignoring_case(text, row.text)) continue;
            // The flag is read on each call, so a block follows a theme change at its next drawing
            // without its stored text changing.
            if (themes::FEISHU_BASE.load(std::memory_order_relaxed)) {
                if (auto m = model::swatch_colour(row.base)) return ui::fw_color(theme::from_model_color(*m));
            } else if (auto shades = theme::palette_shades(row.base)) {
                return ui::rgb_color(shades->back());
            }
            // The row matched but the theme had no shade for its base name. The table's texts are
            // all different, so no later row can match, and the text is read as ordinary hex
            // instead.
            break;
        }
    }
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // All leading "#" signs are gone by now, so "##FF8800" and "FF8800" read alike.
    const auto v = read_hex(text);
    // The mask keeps the low 24 bits, so of eight digits the first two are dropped: "80FF8800"
    // gives 0xFF8800. Short texts are not widened: "#F80" gives 0x000F80.
    return ui::rgb_color(v ? (*v & 0xFFFFFF) : FALLBACK_RGB);
}

// Cuts the text at its dashes and reads the three parts as numbers, so padding does not matter. A
// leading dash makes the first part empty and fails the whole date.
std::optional<Date> parse_date(std::string_view text) {
    std::array<std::string_view, 3> parts;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dash = text.find('-');
        // The year and the month must each be followed by a dash; the day may run to the end of
        // the text.
        if (dash == std::string_view::npos && i < 2) return std::nullopt;
        parts[i] = text.substr(0, dash);
        text = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
    }
    const auto y = read_unsigned(parts[0], static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    const auto m = read_unsigned(parts[1], static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    const auto d = read_unsigned(parts[2], static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    // The month has to be checked before it is used as an index into LENGTHS below. These limits
    // also make the narrowing casts in the result lossless.
    if (!y || !m || !d || *y < 1 || *y > 9999 || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
    // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 does
    // not.
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    constexpr std::uint64_t LENGTHS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::uint64_t length = *m == 2 && leap ? 29 : LENGTHS[*m - 1];
    if (*d > length) return std::nullopt;
    return Date{static_cast<std::int64_t>(*y), static_cast<std::int32_t>(*m), static_cast<std::int32_t>(*d)};
}

// Splits at the first colon. In "9:5:7" the minute part becomes "5:7", which read_field refuses
// because of the second colon.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_time(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto h = read_field(text.substr(0, colon));
    const auto m = read_field(text.substr(colon + 1));
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return std::pair{*h, *m};
}

// The limit handed to read_unsigned is the largest 32-bit value, so the cast cannot cut anything
// off. Callers in the dialog treat nullopt, such as from an empty field, as 0 or leave the list
// where it is.
std::optional<std::uint32_t> read_field(std::string_view text) {
    const auto v = read_unsigned(text, std::numeric_limits<std::uint32_t>::max());
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Rows are 32 high and the result is negative because scrolling down moves the content up. Near
// the end the offset stops at rows * 32 + 16 - 240: for 24 rows that is 544, so row 5 gives -160
// but row 23 gives -544 rather than -736. Lists of up to 7 rows stay at 0.
float list_offset_for_row(std::uint64_t row, std::uint64_t rows) {
    // The comparison comes first because the subtraction is unsigned and would wrap for a short
    // list.
    const std::uint64_t end = rows * 32 + 16 > 240 ? rows * 32 + 16 - 240 : 0;
    return -static_cast<float>(std::min(std::min<std::uint64_t>(row, rows) * 32, end));
}

std::vector<model::BlockId> drawn_recently(const std::unordered_map<model::BlockId, fw::Instant>& drawn_at,
                                           fw::Instant now) {
    std::vector<model::BlockId> out;
    // An entry exactly 1.5 s old is already out. The ids come in the map's order, which is
    // unspecified.
    for (const auto& [id, at] : drawn_at)
        if (now - at < 1500ms) out.push_back(id);
    return out;
}

}  // namespace velto::countdown

namespace velto::editor {

using namespace std::chrono_literals;

// Runs on the 250 ms ticker set up by start_countdowns. It compares the seconds left with those
// remembered in shown_seconds and asks for a redraw only on a difference. A running countdown on
// screen changes once a second, and the redraw renews its drawn_at entry before the 1.5 s run out.
void Editor::countdown_tick(EditorContext& cx) {
    // The time left is measured on the same clock as the stored start moment, while the age of a
    // drawing is measured with Instants.
    const std::int64_t now = cx.now_millis();
    const fw::Instant mono = cx.now();
    auto& drawn = *countdown.drawn_at;
    // Keeps the map from collecting blocks that are no longer drawn. Entries between 1.5 s and 5 s
    // old stay in it but are not ticked.
    std::erase_if(drawn, [&](const auto& entry) { return mono - entry.second >= 5s; });
    const auto ids = countdown::drawn_recently(drawn, mono);
    bool changed = false;
    bool toast = false;
    for (const BlockId id : ids) {
        const Block* block = core.block(id);
        // The block may have been deleted or turned into another kind since it was last drawn.
        if (!block || block->tag() != model::BlockTag::Countdown) continue;
        const auto& cd = model::get<model::CountdownBlock>(block->kind);
        const std::uint64_t remaining = countdown::time_left(cd.duration, cd.start_time, now).remaining;
        // The first sighting just records the value. A countdown that had already ended when it
        // was first drawn is therefore redrawn but raises no message.
        const auto [it, first] = countdown.shown_seconds.try_emplace(id, remaining);
        if (first) {
            changed = true;
        } else if (it->second != remaining) {
            changed = true;
            // Needs a change to 0 from a remembered non-zero value. The memory outlives scrolling,
            // so a block last seen at 5 s that ends out of view reports its end once it is drawn
            // again.
            if (remaining == 0 && cd.notify) toast = true;
            it->second = remaining;
        }
    }
    // Raised after the loop, so several countdowns ending in the same tick share one message.
    if (toast) show_toast(ToastLevel::Success, i18n::tr("倒计时已结束"), cx);
    if (changed) cx.notify();
}

// Stores the text exactly as given; which shade it is drawn in is left to resolve_color.
void Editor::set_countdown_color(BlockId id, std::string_view color, EditorContext& cx) {
    const Block* block = core.block(id);
    if (!block || block->tag() != model::BlockTag::Countdown) return;
    // Must come before the checkpoint, or picking the current colour again would add an undo step
    // that changes nothing.
    if (model::get<model::CountdownBlock>(block->kind).color == color) return;
    // The checkpoint is taken while the block still holds its old colour, so that undo can bring
    // it back.
    core.checkpoint(EditKind::Structural);
    if (Block* b = core.block_mut(id); b && b->tag() == model::BlockTag::Countdown)
        model::get<model::CountdownBlock>(b->kind).color = std::string(color);
    after_edit(cx);
}

// Called on entering and leaving either the colour button (`palette` false) or the palette itself
// (`palette` true). The palette stays open while at least one of the two is hovered.
void Editor::countdown_palette_hover(BlockId block, bool palette, bool hovered, EditorContext& cx) {
    // Each call makes earlier close timers stale. Leaving the button as call 5 starts a timer that
    // holds 5; entering the palette within 120 ms is call 6, so that timer finds a mismatch and
    // does nothing.
    const std::uint64_t generation = ++countdown.palette_generation;
    (palette ? countdown.palette_hovered : countdown.color_button_hovered) = hovered;
    if (countdown.color_button_hovered || countdown.palette_hovered) {
        countdown.palette_block = block;
        cx.notify();
        return;
    }
    // Crossing from the button into the palette must not close it on the way.
    countdown.palette_close = cx.after(120ms, [generation](Editor& ed, EditorContext& ecx) {
        auto& st = ed.countdown;
        // The flags are tested as well as the generation, so the palette closes only if the
        // pointer is on neither part at this moment.
        if (st.palette_generation != generation || st.color_button_hovered || st.palette_hovered) return;
        st.palette_block.reset();
        ecx.notify();
    });
}

}  // namespace velto::editor

namespace velto::render {

namespace {

using namespace detail;
using model::BlockId;

fw::Hsla dark_surface_or_white() {
    return theme::dark_appearance() ? fw::Hsla{0.6667f, 0.0222f, 0.1765f, 1} : fw::Hsla{0, 0, 1, 1};
}

// Runs `fn` as an update of the editor on a left press and keeps the press there.
template <class F>
auto stopping_press(fw::WeakEntity<editor::Editor> weak, F fn) {
    // The handler owns the weak handle and `fn`, so callers can pass temporaries, and it does not
    // keep the editor alive.
    return [weak = std::move(weak), fn = std::move(fn)](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
        app.stop_propagation();
        (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) { fn(e, cx); });
    };
}

// Comes without a press handler; the caller adds its own. The element id is built from both the
// name and the block id so that the buttons of two blocks stay apart.
fw::Div icon_button(std::string_view name, std::string_view icon, BlockId id) {
    return style::hover_theme_bg(fw::div()
                                     .id(piece_id(name, id))
                                     .w(24)
                                     .h(24)
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .cursor(fw::CursorStyle::PointingHand)
                                     .rounded(5)
                                     .child(editor_ui::icon(icon, 18, tok(theme::UiToken::text_caption))));
}

// Pinned by its right edge with a minimum width, so a wide number grows to the left: 7 shows as
// "07" and 120 days as "120" in a wider box. `unit` is a translation key, looked up here.
fw::AnyElement digit_cell(std::uint64_t value, std::string_view unit, float right, fw::Hsla color) {
    return fw::into_any(fw::div()
                            .absolute()
                            .top(0)
                            .right(right)
                            .flex()
                            .flex_col()
                            .items_center()
                            .child(fw::div()
                                       .min_w(52)
                                       .h(52)
                                       .p_x(6)
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .rounded(5)
                                       .bg(color)
                                       .text_size(26)
                                       .font_weight(700)
                                       .text_color(fw::Hsla{0, 0, 1, 1})
                                       .child(fw::text(fmt::format("{:02}", value))))
                            .child(fw::div().mt(4).text_size(13).line_height(20).text_color(color).child(
                                fw::text(std::string(i18n::tr(unit))))));
}

fw::AnyElement separator(float right, fw::Hsla color) {
    return fw::into_any(fw::div()
                            .absolute()
                            .top(0)
                            .right(right)
                            .w(16)
                            .h(54)
                            .flex()
                            .justify_center()
                            .text_size(28)
                            .font_weight(700)
                            .line_height(46)
                            .text_color(color)
                            .child(fw::text(":")));
}

// Builds one swatch per row of COUNTDOWN_COLORS and the panel around them. It is drawn while
// palette_block names this block, and its hover handler reports back to keep it so.
fw::AnyElement palette(const model::CountdownBlock& cd, BlockId id, fw::WeakEntity<editor::Editor> weak) {
    auto swatches = fw::div().mt(8).flex().flex_row();
    for (std::size_t i = 0; i < std::size(countdown::COUNTDOWN_COLORS); ++i) {
        const auto& row = countdown::COUNTDOWN_COLORS[i];
        const fw::Hsla s = countdown::resolve_color(row.text);
        // Upper and lower case count as equal here, as in resolve_color. A block with a colour
        // outside the table has no selected swatch.
        const bool selected =
            cd.color.size() == row.text.size() &&
            std::ranges::equal(cd.color, row.text, [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        auto swatch = fw::div()
                          .id(fw::ElementId("cd-swatch", static_cast<std::int64_t>(i)))
                          .w(22)
                          .h(22)
                          .flex()
                          .items_center()
                          .justify_center()
                          .cursor(fw::CursorStyle::PointingHand)
                          .border(2)
                          .rounded(6);
        // The setters change the element in place through the rvalue reference, which is why
        // `swatch` can still be used after each std::move.
        if (i > 0) std::move(swatch).ml(4);
        if (selected) {
            std::move(swatch).border_color(tok(theme::UiToken::primary)).bg(dark_surface_or_white());
        } else {
            // An unselected swatch is filled to its edge with its colour; on hover the ground
            // changes and leaves the inner 16 px square standing out, much like the selected one.
            std::move(swatch).border_color(s).bg(s).hover([](fw::StyleRefinement r) {
                return std::move(r).border_color(ui::black_alpha(0.16f)).bg(dark_surface_or_white());
            });
        }
        std::move(swatch)
            .child(fw::div().w(16).h(16).rounded(4).bg(s))
            .on_mouse_down(
                fw::MouseButton::Left,
                stopping_press(weak, [id, text = std::string(row.text)](editor::Editor& e, editor::EditorContext& cx) {
                    // Stores the table's hex text and not the shade shown, so the block keeps
                    // following the theme.
                    e.set_countdown_color(id, text, cx);
                }));
        std::move(swatches).child(ui::Tooltip::attach(
            std::move(swatch), ui::tooltip_text(row.name, std::nullopt, std::nullopt), ui::TooltipPlacement::Below));
    }
    // The colour button covers 8 to 32 px from the block's right edge and the panel starts at 36,
    // which leaves a gap of 4 px. The 120 ms delay in countdown_palette_hover lets the pointer
    // cross it.
    auto panel = editor_ui::popover_panel()
                     .id(piece_id("cd-palette", id))
                     .absolute()
                     .top(8)
                     .right(36)
                     .pt(10)
                     .pr(12)
                     .pb(12)
                     .pl(12)
                     .child(fw::div()
                                .text_size(12)
                                .line_height(20)
                                .text_color(tok(theme::UiToken::text_caption))
                                .child(fw::text(std::string(i18n::tr("颜色")))))
                     .child(std::move(swatches))
                     .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                              fw::App& app) { app.stop_propagation(); })
                     .on_hover([weak, id](bool hovered, fw::Window&, fw::App& app) {
                         (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) {
                             e.countdown_palette_hover(id, true, hovered, cx);
                         });
                     });
    return fw::into_any(std::move(panel));
}

}  // namespace

// Draws from the block and the editor's state without changing the document. Edits happen later,
// in the handlers, through the weak handle.
fw::AnyElement render_countdown_block(RenderPass& pass, const model::Block& block, fw::Window& window) {
    const auto& cd = model::get<model::CountdownBlock>(block.kind);
    const editor::Editor& ed = *pass.editor;
    const BlockId id = block.id;
    const bool interactive = !pass.read_only;
    // This entry is what makes countdown_tick follow the block. Read-only drawings leave none and
    // so cause no ticking or end message. The map sits behind a shared pointer, so it can be
    // written although the editor is const here.
    if (interactive) (*ed.countdown.drawn_at)[id] = window.app().now();
    const std::int64_t now = window.app().now_millis();
    const auto left = countdown::time_left(cd.duration, cd.start_time, now);
    const fw::Hsla c = countdown::resolve_color(cd.color);
    const bool active = ed.overlay.is_gutter_menu_of(id);
    const bool selected = pass.selected_blocks && pass.selected_blocks->contains(id);
    // An open gutter menu takes precedence over selection when both hold.
    const auto ring = active     ? theme::UiToken::code_hover_ring
                      : selected ? theme::UiToken::primary
                                 : theme::UiToken::button_border;

    // The width is four boxes of 52 and three gaps of 16, 256 in all. Counted from the right,
    // boxes start at 0, 68, 136 and 204, and the colons fill the gaps at 52, 120 and 188; changing
    // one size means moving all of them.
    auto digits = fw::div().relative().w(256).h(74).whitespace_nowrap();
    // The film is the last child so that it lies over the boxes, clipped to their height of 52.
    // Its top is 49 - 60 * film: -11 at the full duration, 19 at half, and 49 at the end, where a
    // strip of 3 px remains.
    std::move(digits)
        .child(digit_cell(left.days, "天", 204, c))
        .child(digit_cell(left.hours, "时", 136, c))
        .child(digit_cell(left.minutes, "分", 68, c))
        .child(digit_cell(left.seconds, "秒", 0, c))
        .child(separator(188, c))
        .child(separator(120, c))
        .child(separator(52, c))
        .child(fw::div().absolute().top(0).left(0).right(0).h(52).overflow_hidden().child(
            fw::div().absolute().top(49 - 60 * left.film).right(0).bottom(0).left(0).bg(fw::Hsla{0, 0, 1, 0.15f})));

    auto wrapper = fw::div()
                       .id(piece_id("countdown", id))
                       .relative()
                       .w_full()
                       .pt(20)
                       .pb(16)
                       .flex()
                       .flex_row()
                       .justify_center()
                       .rounded(5)
                       .border(1)
                       .border_color(tok(ring));
    if (active)
        std::move(wrapper).child(
            fw::div().absolute().inset(-3).rounded(8).border(2).border_color(tok(theme::UiToken::code_hover_ring)));
    std::move(wrapper).child(std::move(digits));
    // Everything below needs a live editor, so a read-only drawing ends here without handlers or
    // buttons.
    if (!interactive) return fw::into_any(std::move(wrapper));

    auto weak = pass.handle;
    std::move(wrapper).on_hover([weak, id](bool hovered, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) {
            // On moving to another block, its enter event may arrive before this block's leave
            // event. The comparison keeps the late leave from clearing the newer block's hover.
            if (hovered) e.countdown.hovered_block = id;
            else if (e.countdown.hovered_block == id) e.countdown.hovered_block.reset();
            cx.notify();
        });
    });
    // An open palette keeps the buttons in place even when the block itself no longer counts as
    // hovered; without them the palette would vanish too, since it is added inside this branch.
    const bool buttons = !ed.read_mode && (ed.countdown.hovered_block == id || ed.countdown.palette_block == id);
    if (buttons) {
        auto bar = fw::div()
                       .absolute()
                       .top(0)
                       .right(0)
                       .p(8)
                       .flex()
                       .flex_row()
                       .child(icon_button("cd-set", "pen-line", id)
                                  .on_mouse_down(fw::MouseButton::Left,
                                                 stopping_press(weak,
                                                                [id](editor::Editor& e, editor::EditorContext& cx) {
                                                                    e.open_countdown_dialog(id, cx);
                                                                })))
                       .child(icon_button("cd-color", "palette", id)
                                  .ml(8)
                                  .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                                           fw::App& app) { app.stop_propagation(); })
                                  .on_hover([weak, id](bool hovered, fw::Window&, fw::App& app) {
                                      (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) {
                                          // The colour button acts on hover alone; its press
                                          // handler merely stops the press.
                                          e.countdown_palette_hover(id, false, hovered, cx);
                                      });
                                  }));
        std::move(wrapper).child(std::move(bar));
        // Added after the bar because it reaches over the place of the settings button.
        if (ed.countdown.palette_block == id) std::move(wrapper).child(palette(cd, id, weak));
    }
    return fw::into_any(std::move(wrapper));
}

}  // namespace velto::render
