// The code-language menu under a code block's language button: a search
// field over the 71 languages, the current one checked.

#include <string>

#include "core/i18n/i18n.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/overlays/edit_popovers.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

// `i` is the position in the filtered list, so the same language gets another id as the search
// narrows. The press handler therefore carries the name and not the index.
fw::AnyElement language_row(std::size_t i, std::string_view name, bool highlighted, bool current, BlockId block,
                            EditorContext& cx) {
    // `flex_none` keeps the row at its full height; in a column with a maximum height the rows
    // would otherwise be squeezed instead of scrolling.
    auto row = fw::div()
                   .id(fw::ElementId("lang", static_cast<std::int64_t>(i)))
                   .flex_none()
                   .h(CODE_LANGUAGE_ROW_HEIGHT)
                   .p_x(12)
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .rounded(4)
                   .text_size(14)
                   .cursor_pointer()
                   .child(std::string(name));
    // Highlight and check mark are independent, and one row can show both.
    if (highlighted) row.bg(editor_ui::shadow_ink(0.08f));
    if (current) row.child(editor_ui::icon("check", 14, ui::rgb_color(0x1456F0)));
    row.on_mouse_down(fw::MouseButton::Left,
                      cx.listener([block, name](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& c) {
                          code_language_row_click(e, block, name, c);
                      }));
    return fw::into_any(style::hover_bg_tint_08(std::move(row)));
}

// As high as a language row, but without a handler, so a press on it picks nothing.
fw::AnyElement no_match_row() {
    return fw::into_any(fw::div()
                            .flex_none()
                            .h(CODE_LANGUAGE_ROW_HEIGHT)
                            .p_x(12)
                            .flex_row()
                            .items_center()
                            .text_size(14)
                            .text_color(ui::rgb_color(0x646A73))
                            .child(std::string(i18n::tr("无匹配结果"))));
}

}  // namespace

// The press is stopped here, then the Editor does the rest; this handler doesn't close the menu
// itself.
void code_language_row_click(Editor& ed, BlockId block, std::string_view language, EditorContext& cx) {
    cx.app().stop_propagation();
    ed.set_code_language(block, language, cx);
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

// Must run only while the overlay holds a CodeLanguage popover, since the pointer from `as` is
// dereferenced unchecked.
void code_language_menu(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const auto& menu = *ed.overlay.as<popover::CodeLanguage>();
    const BlockId block = menu.block;
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::Block, 0, block, 0});
    if (!anchor.found) return;
    // Stays empty when the block is gone or is no longer a code block; the menu is then still
    // drawn.
    std::string_view current;
    if (const BlockKind* kind = ed.core.block_kind(block))
        if (const auto* code = model::get_if<BlockKind::Code>(kind)) current = code->language;

    // Filtered anew on each frame from the search field's present text, so no separate result list
    // has to be kept in step with it.
    const auto names = menus::filter_code_languages(menu.search.entity.read(cx.app()).text);
    auto list = fw::div()
                    .id("lang-list")
                    .flex_col()
                    .max_h(CODE_LANGUAGE_LIST_MAX_HEIGHT)
                    .overflow_y_scroll()
                    .track_scroll(menu.list.handle);
    // `menu.row` counts in the filtered names, and a value past their end highlights nothing. The
    // comparison ignores ASCII case, so a block that stores "python" still checks a row named
    // "Python".
    for (std::size_t i = 0; i < names.size(); ++i)
        list.child(language_row(i, names[i], i == menu.row, utf8::ascii_iequals(names[i], current), block, cx));
    if (names.empty()) list.child(no_match_row());

    auto search = fw::div()
                      .mt(4)
                      .m_x(4)
                      .mb(8)
                      .h(32)
                      .p_x(8)
                      .flex_row()
                      .items_center()
                      .gap(6)
                      .rounded(6)
                      .border(1)
                      .border_color(ui::rgb_color(0xDEE0E3))
                      .child(editor_ui::icon("search", 14, ui::rgb_color(0x8F959E)))
                      .child(fw::AnyView(menu.search.entity));
    // The search box is a sibling of the list and not part of its scrolling content, so it stays
    // in place while the rows move.
    auto panel = editor_ui::swallow_presses(editor_ui::popover_panel()
                                                .id("lang-menu")
                                                .w(CODE_LANGUAGE_MENU_WIDTH)
                                                .p(4)
                                                .flex_col()
                                                .child(std::move(search))
                                                .child(std::move(list)));
    // The qualified name is needed: inside `steps` the plain one would find this very function.
    // The number of matches goes into the placement, which is thus worked out again as the search
    // changes the list.
    const Placement p =
        overlays::code_language_menu(anchor.bounds, names.size(), window.viewport_size().height, *ed.layer_origin);
    out.push_back(anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(panel))));
}

}  // namespace velto::overlays::steps
