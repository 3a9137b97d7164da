// The keyboard-shortcuts panel at the right of the document page: the
// editable shortcuts as bound now, then the fixed editing keys and the
// Markdown typing rules.

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/modes.hpp"

namespace velto::app {

namespace {

using i18n::english;

}  // namespace

// Gathers the rows in a flat list first, because `hint_rows` adds to a vector, then moves them
// into the scroll area under a header of fixed height. The order of the pushes is the order on
// screen. The workspace argument is unused here; the close button reaches it through its listener
// instead.
fw::AnyElement render_shortcuts_panel(Workspace&, fw::Context<Workspace>& cx) {
    std::vector<fw::AnyElement> body;
    body.push_back(modes::section_title(i18n::tr("键盘快捷键")));
    // Looked up again on each render, so the rows follow the bindings as they are at that moment,
    // not as they were when the panel opened.
    const auto* bound = cx.app().try_global<shortcuts::Shortcuts>();
    for (const auto& row : shortcuts::shortcut_rows(bound))
        body.push_back(
            fw::into_any(fw::div()
                             .flex_row()
                             .items_center()
                             .justify_between()
                             .gap(12)
                             .p_y(10)
                             .text_size(12)
                             .child(fw::div().min_w(0).child(row.label))
                             .child(fw::div().flex_none().child(shortcuts::sequence_display_text(row.keys)))));
    // Appends the fixed editing keys directly after the editable rows, without a heading between
    // them.
    modes::hint_rows(modes::editing_hints(), body);
    // The 32 above sets this heading apart from the keys, and the -4 on the paragraph below draws
    // it closer to its heading.
    body.push_back(fw::into_any(fw::div().mt(32).child(modes::section_title("Markdown"))));
    body.push_back(fw::into_any(
        fw::div()
            .mt(-4)
            .pb(16)
            .text_size(12)
            .line_height(18)
            .text_color(ui::rgb_color(0x737477))
            .child(english() ? std::string("Markdown lets you format text as you type. For example, type # followed "
                                           "by Space to create a heading.")
                             : std::string("Markdown 是一种快速输入带格式文本的方式，让你书写文档时行云流水，一气呵成，"
                                           "例如输入#空格，即可输入一级标题。"))));
    modes::hint_rows(modes::markdown_hints(), body);

    // A zero basis with grow takes the height the header leaves, and the zero minimum lets the
    // area become shorter than its rows. Without that the column would stretch to its content and
    // have nothing to scroll.
    auto scroller = fw::div()
                        .id("shortcuts-body")
                        .flex_grow()
                        .flex_basis(fw::px(0))
                        .min_h(0)
                        .overflow_y_scroll()
                        .flex_col()
                        .pt(24)
                        .pr(16)
                        .pb(24)
                        .pl(16)
                        .text_color(ui::rgb_color(ui::TEXT_COLOR));
    // `child` changes `scroller` in place, so its result is dropped. The elements are moved out,
    // and `body` must not be read after this loop.
    for (auto& e : body) scroller.child(std::move(e));
    const fw::Hsla fill = theme::dark_appearance() ? ui::DARK_SURFACE : ui::rgb_color(0xFFFFFF);
    return fw::into_any(
        fw::div()
            .id("shortcuts")
            .flex_none()
            .w(314)
            .h_full()
            .flex_col()
            .border_l(1)
            .border_color(ui::black_alpha(0.06f))
            .bg(fill)
            .child(fw::div()
                       .flex_none()
                       .h(49)
                       .p_y(12)
                       .p_x(17)
                       .flex_row()
                       .items_center()
                       .border_b(1)
                       .border_color(ui::black_alpha(0.06f))
                       .child(fw::div().flex_grow().text_size(15).line_height(22).font_weight(600).child(
                           std::string(i18n::tr("快捷键"))))
                       .child(ui::close_button("shortcuts-close")
                                  .mr(5)
                                  .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                           fw::Context<Workspace>& cx) {
                                      // The counterpart of `Glue::show_shortcuts`, which sets the
                                      // same flag. Changing the flag draws nothing by itself; the
                                      // notify asks for the redraw.
                                      ws.shortcuts_open = false;
                                      cx.notify();
                                  }))))
            .child(std::move(scroller)));
}

}  // namespace velto::app
