#include "src/workspace/frame_stubs.hpp"

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/themes/themes.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/modes.hpp"

namespace velto::app {

namespace {

template <class F>
auto on_click(fw::Context<Workspace>& cx, F fn) {
    return cx.listener(
        [fn](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) { fn(ws, cx); });
}

}  // namespace

fw::AnyElement frame_stub_trash(Workspace&, fw::Context<Workspace>&) {
    return fw::into_any(fw::div().id("trash-page").flex_grow().h_full().p(24).child(std::string(i18n::tr("回收站"))));
}

std::optional<fw::AnyElement> frame_stub_info_panel(Workspace& ws, fw::Context<Workspace>&) {
    if (!ws.info_open) return std::nullopt;
    const DocInfo& i = ws.doc_info;
    return modal_layer("doc-info-mask", ui::dialog_surface("doc-info")
                                            .track_focus(ws.info_focus)
                                            .w(320)
                                            .p(24)
                                            .flex_col()
                                            .gap(6)
                                            .child(std::to_string(i.words))
                                            .child(std::to_string(i.characters))
                                            .child(std::to_string(i.size)));
}

std::optional<fw::AnyElement> frame_stub_confirm(Workspace& ws, fw::Context<Workspace>&) {
    if (!ws.pending_confirm || ws.pending_confirm->kind == ConfirmKind::SaveFailed) return std::nullopt;
    return modal_layer("confirm-mask", ui::dialog_surface("confirm-dialog").w(400).h(160));
}

std::optional<fw::AnyElement> frame_stub_export_dialog(Workspace& ws, fw::Context<Workspace>&) {
    if (!ws.export_request) return std::nullopt;
    return modal_layer("export-md-mask", ui::dialog_surface("export-md-dialog").w(400).h(200));
}

std::optional<fw::AnyElement> frame_stub_search_dialog(Workspace& ws, fw::Context<Workspace>&) {
    if (!ws.search_open) return std::nullopt;
    return fw::into_any(
        fw::deferred(fw::div()
                         .absolute()
                         .inset(0)
                         .flex()
                         .justify_center()
                         .pt(96)
                         .bg(fw::Hsla{0, 0, 0, 0.25f})
                         .occlude()
                         .child(ui::dialog_surface("search-dialog")
                                    .w(560)
                                    .h(360)
                                    .child(fw::div().id("search-field").track_focus(ws.search_focus).h(44))))
            .priority(3));
}

fw::AnyElement frame_stub_shortcuts_panel(Workspace&, fw::Context<Workspace>&) {
    std::vector<fw::AnyElement> rows;
    rows.push_back(modes::section_title("Markdown"));
    modes::hint_rows(modes::markdown_hints(), rows);
    rows.push_back(fw::into_any(fw::div().h(24)));
    rows.push_back(modes::section_title(i18n::tr("键盘快捷键")));
    modes::hint_rows(modes::editing_hints(), rows);
    auto panel = fw::div()
                     .id("shortcuts-panel")
                     .w(360)
                     .h_full()
                     .flex_none()
                     .flex_col()
                     .p(20)
                     .overflow_y_scroll()
                     .border_l(1)
                     .border_color(ui::black_alpha(0.06f));
    for (auto& r : rows) panel.child(std::move(r));
    return fw::into_any(std::move(panel));
}

}  // namespace velto::app
