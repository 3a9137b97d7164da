// The Markdown export dialog, shown while the workspace names a document to
// export; "导出" hands over to the export itself.

#include "core/i18n/i18n.hpp"
#include "src/transfer/transfer.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/frame_stubs.hpp"
#include "src/workspace/transfer_ops.hpp"

namespace velto::app {

namespace {

// Turns a plain function of workspace and context into a click listener, dropping the click event
// and the window that none of the handlers here use. The callable is captured by value because the
// listener runs after the render call that made it has returned. Both the named close_export and
// the inline lambdas go through it.
template <class F>
auto export_click(fw::Context<Workspace>& cx, F fn) {
    return cx.listener(
        [fn](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) { fn(ws, cx); });
}

// Clearing the request is what takes the dialog off the screen, since render_export_dialog draws
// nothing without one. The chosen scope stays in export_scope.
void close_export(Workspace& ws, fw::Context<Workspace>& cx) {
    ws.export_request.reset();
    cx.notify();
}

// The row keeps no state of its own: it is marked when its scope equals ws.export_scope at render
// time. With TextOnly stored, a click on the AllContent row stores AllContent, and the redraw
// asked for by notify moves the mark from one row to the other.
fw::Div scope_option(Workspace& ws, fw::ElementId id, std::string_view label, transfer::ExportScope scope,
                     fw::Context<Workspace>& cx) {
    return transfer::export_option_row(std::move(id), label, ws.export_scope == scope)
        .on_click(export_click(cx, [scope](Workspace& ws, auto& cx) {
            ws.export_scope = scope;
            cx.notify();
        }));
}

}  // namespace

std::optional<fw::AnyElement> render_export_dialog(Workspace& ws, fw::Context<Workspace>& cx) {
    // No request means no dialog, so the caller can ask on every frame.
    if (!ws.export_request) return std::nullopt;
    using transfer::ExportScope;
    // The dialog is a child of the mask, and a left press that reaches the mask closes the export.
    // Stopping the press at the dialog surface keeps a click on a scope row or on "导出" from
    // closing the dialog before the click is complete.
    auto stop = [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); };
    auto dialog =
        ui::dialog_surface("export-md")
            .w(720)
            .relative()
            .flex_col()
            .on_mouse_down(fw::MouseButton::Left, stop)
            .child(fw::div()
                       .pt(24)
                       .pr(56)
                       .pb(24)
                       .pl(24)
                       .border_b(1)
                       .border_color(ui::black_alpha(0.06f))
                       .text_size(15)
                       .line_height(24)
                       .font_weight(600)
                       .child(std::string(i18n::tr("导出 Markdown 设置"))))
            .child(ui::close_button("export-md-close")
                       .absolute()
                       .top(27)
                       .right(25)
                       .on_click(export_click(cx, close_export)))
            .child(
                fw::div()
                    .pt(24)
                    .p_x(24)
                    .pb(16)
                    .mb(24)
                    .flex_row()
                    .items_center()
                    .text_size(13)
                    .line_height(20)
                    .child(
                        fw::div().mr(40).text_color(ui::rgb_color(0x737477)).child(std::string(i18n::tr("内容范围"))))
                    .child(fw::div()
                               .flex_row()
                               .gap(24)
                               .child(scope_option(ws, "export-md-text", "仅文本（不含图片和附件）",
                                                   ExportScope::TextOnly, cx))
                               .child(scope_option(ws, "export-md-all", "所有内容", ExportScope::AllContent, cx))))
            .child(fw::div()
                       .p_x(24)
                       .pb(24)
                       .flex_row()
                       .justify_end()
                       .gap(12)
                       .child(ui::secondary_button("export-md-cancel", "取消")
                                  .min_w(80)
                                  .on_click(export_click(cx, close_export)))
                       .child(ui::primary_button("export-md-ok", "导出")
                                  .min_w(80)
                                  .on_click(export_click(
                                      cx, [](Workspace& ws, auto& cx) { transfer::start_export(ws, cx); }))));
    // A left press outside the dialog surface lands here and ends the export just as the cancel
    // button does. It acts on the press, not on a finished click.
    auto mask = transfer::export_dialog_mask("export-md-mask", fw::into_any(dialog_holding_keys(std::move(dialog), ws)))
                    .occlude()
                    .on_mouse_down(fw::MouseButton::Left,
                                   cx.listener([](Workspace& ws, const fw::MouseDownEvent&, fw::Window&,
                                                  fw::Context<Workspace>& cx) { close_export(ws, cx); }));
    return fw::into_any(fw::deferred(std::move(mask)).priority(3));
}

}  // namespace velto::app
