/*
 * Builds the controls of a page header and its cover picker, and turns random bytes into the name
 * of a built-in cover. The random path runs from two fresh UUIDs through builtin_cover_name to a
 * name such as "aurora-3", which builtin_cover_path then maps to an asset path. The two element
 * builders keep no state of their own: the tab's click handler writes the choice into the editor's
 * overlay, and the caller passes the selection back in when it draws again.
 */
#include "src/editor/cover/cover_buttons.hpp"

#include <uuid/uuid.h>

#include <algorithm>

#include "core/theme/theme.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::cover {

namespace {

// uuid_t is a C array and can't be returned by value, hence the copy into a std::array. The fixed
// version and variant bits of a random UUID sit in bytes 6 and 8, so the last byte, which picks
// the group, is random throughout.
std::array<std::uint8_t, 16> random_uuid_bytes() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    std::array<std::uint8_t, 16> out{};
    std::copy(std::begin(uuid), std::end(uuid), out.begin());
    return out;
}

}  // namespace

std::string builtin_cover_path(std::string_view name) { return "covers/" + std::string(name) + ".jpg"; }

std::string builtin_cover_name(const std::array<std::uint8_t, 16>& group_bytes,
                               const std::array<std::uint8_t, 16>& number_bytes) {
    // The mask below reaches indexes 0 to 3 only; a fifth group would never be picked, and with
    // three the index could run past the end.
    static_assert(COVER_GROUPS.size() == 4, "two bits pick the group");
    const CoverGroup& group = COVER_GROUPS[group_bytes.back() & 3];
    // The 128-bit value modulo the count, one byte at a time.
    std::uint32_t rest = 0;
    // Reducing at each byte keeps the value small: with a count of 8 it peaks at 7 * 256 + 255 =
    // 2047. For a count of 6 and final bytes 1 and 4 after zeros, rest goes 1, then 260 % 6 = 2,
    // which gives number 3.
    for (std::uint8_t b : number_bytes) rest = (rest * 256 + b) % group.count;
    return std::string(group.asset) + "-" + std::to_string(rest + 1);
}

std::string random_builtin_cover_name() {
    // Separate UUIDs keep the number independent of the group.
    const auto group = random_uuid_bytes();
    return builtin_cover_name(group, random_uuid_bytes());
}

fw::Div header_button(fw::ElementId id, std::string_view icon, std::string_view label) {
    const fw::Hsla caption = ui::token_color(theme::UiToken::text_caption);
    // Opacity 0 hides the button but keeps its place in the row, so nothing shifts when it
    // appears.
    auto button = fw::div()
                      .id(std::move(id))
                      .flex_none()
                      .h(28)
                      .pr(6)
                      .mr(4)
                      .flex()
                      .flex_row()
                      .items_center()
                      .rounded(4)
                      .cursor_pointer()
                      .text_size(13)
                      .line_height(28)
                      .text_color(caption)
                      .opacity(0)
                      .child(editor_ui::icon(icon, 16, caption).ml(4).mr(4))
                      .child(std::string(label));
    // The group name has to match the one set on the header element, or hovering the header won't
    // reveal the button.
    button = ui::group_hover_show(std::move(button), "doc-header");
    button = style::active_bg_theme(style::hover_bg_theme(std::move(button)));
    // The press stops here, but the header under it stays hovered: an
    // occluding button would hide itself as the pointer reached it.
    return std::move(button).on_mouse_down(
        fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); });
}

fw::Div cover_tab(editor::EditorContext& cx, fw::ElementId id, std::string_view label, bool selected,
                  std::uint8_t tab) {
    auto element = fw::div()
                       .id(std::move(id))
                       .h_full()
                       .mr(24)
                       .relative()
                       .flex()
                       .flex_row()
                       .items_center()
                       .cursor_pointer()
                       .child(std::string(label));
    // The underline is positioned absolutely against the tab's relative box, so selecting a tab
    // doesn't change its height or move its label.
    if (selected) {
        const fw::Hsla blue = ui::token_color(theme::UiToken::primary);
        element.font_weight(600).text_color(blue).child(
            fw::div().absolute().left(0).right(0).bottom(-0.5f).h(2).rounded(1).bg(blue));
    } else {
        element.text_color(ui::token_color(theme::UiToken::text_caption));
        element = style::hover_theme_text(std::move(element));
    }
    // The tab number is captured by value because the handler runs long after this call has
    // returned. If the overlay isn't a cover panel, whatever it holds is replaced by a new one.
    element.on_click(
        cx.listener([tab](editor::Editor& e, const fw::ClickEvent&, fw::Window&, editor::EditorContext& c) {
            // The other tab of an open panel keeps the gallery where it was.
            if (auto* open = e.overlay.as<overlays::popover::CoverPanel>()) open->tab = tab;
            else e.overlay = overlays::popover::CoverPanel{tab};
            c.notify();
        }));
    return element;
}

}  // namespace velto::cover
