/*
 * Builds the styled pieces as plain values that the caller places in its own tree and finishes.
 * Nothing is kept between calls, so a change of theme or focus shows once the piece is built
 * again.
 */
#include "src/editor/link/elements.hpp"

#include "core/theme/theme.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/ui/widgets.hpp"

namespace velto::link {

fw::Div input_row(const fw::Entity<input::TextField>& field, fw::Window& window, fw::App& app) {
    // Focus is sampled here as a plain bool; the border doesn't follow a later focus change until
    // the row is rebuilt.
    const bool focused = field.read(app).focus_handle.is_focused(window);
    // The dark surface is fixed rather than the adapted body colour, which
    // would sit too close to the panel behind it.
    const fw::Hsla fill = theme::dark_appearance() ? fw::Hsla{0.6666667f, 0.0222222f, 0.1764706f, 1}
                                                   : ui::fw_color(theme::token_bg_body());
    // flex_none holds the 280 px width when the surrounding flex row runs short of space.
    return fw::div()
        .w(280)
        .h(30)
        .flex_none()
        .flex()
        .flex_row()
        .items_center()
        .p_x(10)
        .rounded(9)
        .border(1)
        .border_color(ui::fw_color(focused ? theme::token_primary() : theme::token_line_border()))
        .bg(fill)
        .child(fw::AnyView(field));
}

fw::Div icon_button(fw::ElementId id) {
    // The id goes on the inner div first, then the hover tint and the pressed background wrap that
    // same element.
    return style::active_bg_theme(ui::hover_tint(fw::div()
                                                     .id(std::move(id))
                                                     .size(24)
                                                     .ml(8)
                                                     .flex_none()
                                                     .flex()
                                                     .items_center()
                                                     .justify_center()
                                                     .rounded(4)
                                                     .cursor_pointer()));
}

fw::Div icon_menu_row(fw::ElementId id, std::string_view icon, std::string_view label) {
    // The label is copied into a std::string, so the caller's view need not outlive the call.
    return editor_ui::menu_row(std::move(id))
        .child(editor_ui::icon(icon, 16, ui::rgb_color(0x2B2F36)))
        .child(fw::div().whitespace_nowrap().child(std::string(label)));
}

}  // namespace velto::link
