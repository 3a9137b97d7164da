/*
 * Builds the controls and rows that the settings page is composed of, and turns theme errors into
 * lines of text. The builders keep no state: the caller passes in the current value, and a changed
 * value shows when the page is built again. Elements are returned unfinished, so a caller can
 * chain a click handler or more style onto them; segmented is the exception and wires its clicks
 * to a callback. Rows made by row are meant to pass through section_rows, which adds the dividers.
 */
#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "src/settings/settings.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::settings {

namespace {

constexpr std::uint32_t SECONDARY_TEXT = 0x737477;
constexpr std::uint32_t DANGER = 0xE7000B;
// Limits the ignored entries in theme_message_lines; errors are not limited.
constexpr std::size_t IGNORED_SHOWN = 8;

fw::Hsla text_color() { return ui::rgb_color(ui::TEXT_COLOR); }

// The chosen segment's fill: white, or a mid grey on the dark surface.
fw::Hsla chosen_segment_fill() {
    return theme::dark_appearance() ? fw::Hsla{0.6667f, 0.0149f, 0.3941f, 1.0f} : ui::rgb_color(0xFFFFFF);
}

// The common frame of button and dropdown_button. It sets height, border and colours but no
// horizontal padding, which each of the two adds for itself.
fw::Div framed_button(fw::ElementId id) {
    return style::active_bg(ui::hover_highlight(fw::div()
                                                    .id(std::move(id))
                                                    .flex_none()
                                                    .h(28)
                                                    .flex_row()
                                                    .items_center()
                                                    .cursor_pointer()
                                                    .rounded(8)
                                                    .bg(ui::surface_fill())
                                                    .border(1)
                                                    .border_color(ui::black_alpha(0.075f))
                                                    .shadow(ui::small_shadow())
                                                    .text_size(13)
                                                    .line_height(18)
                                                    .text_color(text_color())),
                            ui::rgb_color(0xF1F2F3));
}

}  // namespace

// Changes just the text colour on hover. segmented uses it for the segments that are not chosen,
// whose resting text is the secondary grey.
fw::Div row_hover_style(fw::Div element) { return std::move(element).hover(ui::text_color_refinement(text_color())); }

fw::Div pill_hover_style(fw::Div element) { return std::move(element).hover(ui::opacity_refinement(0.9f)); }

fw::Div row(std::string_view label, std::optional<std::string_view> description, fw::AnyElement control) {
    // flex_1 with a minimum width of 0 lets the text column shrink and wrap. The control sits in a
    // flex_none box, so a long description cannot squeeze it.
    auto left = fw::div().flex_col().flex_1().min_w(0).gap(2).child(
        fw::div().text_size(13).line_height(20).text_color(text_color()).child(std::string(label)));
    if (description) {
        std::move(left).child(fw::div()
                                  .text_size(12)
                                  .line_height(17)
                                  .text_color(ui::rgb_color(SECONDARY_TEXT))
                                  .child(std::string(*description)));
    }
    return fw::div()
        .w_full()
        .min_h(48)
        .p_y(10)
        .p_x(16)
        .flex_row()
        .items_center()
        .justify_between()
        .gap(24)
        .child(std::move(left))
        .child(fw::div().flex_none().flex_row().items_center().gap(8).child(std::move(control)));
}

std::vector<fw::AnyElement> section_rows(std::vector<fw::AnyElement> rows) {
    std::vector<fw::AnyElement> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto wrapper = fw::div().w_full().flex_col().child(std::move(rows[i]));
        // A divider goes under each row but the last: three rows get two. Comparing i + 1 with the
        // size avoids subtracting from an unsigned size.
        if (i + 1 < rows.size()) std::move(wrapper).border_b(1).border_color(ui::black_alpha(0.045f));
        out.push_back(fw::into_any(std::move(wrapper)));
    }
    return out;
}

// Draws the state and handles no click, so the caller adds on_click. Inside the padding of 2 the
// track measures 28 by 15: the knob of 15 fills the height and moves 13 sideways between off and
// on.
fw::Div toggle_switch(std::string_view id, bool on) {
    auto track = fw::div()
                     .id(fw::ElementId(id))
                     .flex_none()
                     .w(32)
                     .h(19)
                     .p(2)
                     .rounded_full()
                     .cursor_pointer()
                     .flex_row()
                     .items_center()
                     .bg(on ? ui::rgb_color(ui::ACCENT_COLOR) : ui::black_alpha(0.16f));
    if (on) std::move(track).justify_end();
    else std::move(track).justify_start();
    // The knob is white in both appearances.
    return std::move(track).child(
        fw::div().flex_none().size(15).rounded_full().bg(fw::white()).shadow(ui::small_shadow()));
}

// Draws one segment per label and marks the one at current; an index past the end marks none. A
// click reports the index and does not move the mark, which follows when the caller builds the
// control again with a new current. Ids are made of the prefix and the index, so two controls need
// different prefixes.
fw::Div segmented(std::string_view id_prefix, std::span<const std::string_view> labels, std::size_t current,
                  std::function<void(std::size_t, fw::App&)> on_choose) {
    // The segments' radius of 7 is the track's 9 less the padding of 2, which keeps the two curves
    // parallel.
    auto track = fw::div().flex_none().h(28).flex_row().p(2).gap(2).rounded(9).bg(ui::black_alpha(0.06f));
    // The segments' listeners share one callback through this pointer, and it lives until the last
    // of them is gone.
    auto shared = std::make_shared<std::function<void(std::size_t, fw::App&)>>(std::move(on_choose));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto segment = fw::div()
                           .id(fw::ElementId(std::string(id_prefix), static_cast<std::int64_t>(i)))
                           .h_full()
                           .p_x(12)
                           .flex_row()
                           .items_center()
                           .justify_center()
                           .rounded(7)
                           .cursor_pointer()
                           .text_size(13)
                           .line_height(18)
                           .on_click([shared, i](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                               // Calling an empty std::function throws, so a control without a
                               // callback ignores the click.
                               if (*shared) (*shared)(i, app);
                           })
                           .child(std::string(labels[i]));
        if (i == current) {
            std::move(track).child(
                std::move(segment).bg(chosen_segment_fill()).shadow(ui::small_shadow()).text_color(text_color()));
        } else {
            std::move(track).child(row_hover_style(std::move(segment).text_color(ui::rgb_color(SECONDARY_TEXT))));
        }
    }
    return track;
}

// The open flag changes the fill and nothing else; the caller tracks whether the menu is open. At
// the maximum width of 220 the label is the part that shrinks and is truncated.
fw::Div dropdown_button(std::string_view id, std::string_view label, bool open) {
    auto b = framed_button(fw::ElementId(id)).max_w(220).pl(12).pr(8).gap(6);
    // Applied after framed_button has set its own fill, so this one replaces it.
    if (open) std::move(b).bg(ui::rgb_color(0xF7F7F7));
    return std::move(b)
        .child(fw::div().flex_1().min_w(0).overflow_hidden().whitespace_nowrap().truncate().child(std::string(label)))
        .child(ui::icon("chevron-down", 12, ui::rgb_color(SECONDARY_TEXT)));
}

fw::Div button(std::string_view id, std::string_view label) {
    return framed_button(fw::ElementId(id)).p_x(12).justify_center().child(std::string(label));
}

fw::Div keycap(fw::ElementId id, std::string_view label) {
    return ui::hover_tint(fw::div()
                              .id(std::move(id))
                              .flex_none()
                              .h(26)
                              .p_x(10)
                              .flex_row()
                              .items_center()
                              .rounded(7)
                              .cursor_pointer()
                              .text_size(12)
                              .line_height(16)
                              .text_color(ui::rgb_color(ui::ACCENT_COLOR))
                              .child(std::string(label)));
}

fw::Div keycap_with_id(std::string_view id, std::string_view label) { return keycap(fw::ElementId(id), label); }

// Shows a key sequence at rest or while a new one is being recorded. Size, padding and border
// width are set once for both states, and the branches differ in colours and text, so the row does
// not jump when recording begins.
fw::Div shortcut_capture_field(fw::ElementId id, std::string_view keystrokes, bool recording) {
    auto field = fw::div()
                     .id(std::move(id))
                     .flex_none()
                     .min_w(144)
                     .min_h(28)
                     .p_x(14)
                     .p_y(4)
                     .flex_row()
                     .items_center()
                     .justify_center()
                     .cursor_pointer()
                     .rounded(7)
                     .text_size(12)
                     .line_height(16)
                     .border(1);
    if (recording) {
        // Until the first key arrives there is nothing to display, so a prompt takes its place;
        // after that the keys so far are shown.
        std::string shown = keystrokes.empty() ? std::string(i18n::english() ? "Press keys…" : "按下新的组合键…")
                                               : shortcuts::sequence_display_text(keystrokes);
        return std::move(field)
            .bg(ui::surface_fill())
            .border_color(ui::rgb_color(ui::ACCENT_COLOR))
            .text_color(ui::rgb_color(ui::ACCENT_COLOR))
            .child(std::move(shown));
    }
    // A transparent border keeps the size when recording starts.
    return ui::hover_tint_strong(std::move(field)
                                     .bg(ui::black_alpha(0.045f))
                                     .border_color(fw::Hsla{0, 0, 0, 0})
                                     .text_color(text_color())
                                     .child(shortcuts::sequence_display_text(keystrokes)));
}

fw::Div shortcut_capture_field_with_id(std::string_view id, std::string_view keystrokes, bool recording) {
    return shortcut_capture_field(fw::ElementId(id), keystrokes, recording);
}

// Lists the errors first and then up to IGNORED_SHOWN ignored entries, each with a label in the
// current language. Two errors and ten ignored entries give 2 + 8 = 10 lines. Two empty spans give
// no lines, and theme_messages then adds nothing to the page.
std::vector<std::string> theme_message_lines(std::span<const std::string> errors,
                                             std::span<const std::string> ignored) {
    std::vector<std::string> lines(errors.begin(), errors.end());
    const std::string_view label = i18n::english() ? "Ignored" : "未生效";
    for (std::size_t i = 0; i < ignored.size() && i < IGNORED_SHOWN; ++i)
        lines.push_back(fmt::format("{}：{}", label, ignored[i]));
    return lines;
}

std::vector<fw::AnyElement> theme_messages(std::span<const std::string> errors, std::span<const std::string> ignored) {
    std::vector<fw::AnyElement> out;
    // The loop keeps the returned vector alive until it ends, and the non-const reference allows
    // each line to be moved out of it.
    for (std::string& line : theme_message_lines(errors, ignored)) {
        out.push_back(fw::into_any(
            fw::div().p_x(4).text_size(12).line_height(18).text_color(ui::rgb_color(DANGER)).child(std::move(line))));
    }
    return out;
}

}  // namespace velto::settings
