// The one confirmation dialog: what it says for each kind, its buttons and
// what confirming runs. Confirming first takes the question out of the
// workspace, so the dialog is closed before the operation starts.

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/frame_stubs.hpp"
#include "src/workspace/shared_store.hpp"

namespace velto::app {

namespace {

using i18n::english;

std::string tr(std::string_view zh) { return std::string(i18n::tr(zh)); }

constexpr std::string_view DELETE_BODY = "删除的内容将进入回收站，30 天后自动彻底删除";

// A document in the trash cannot be saved again where it was: the way back
// is restoring it, not a retry.
std::string save_failed_body(const std::optional<std::string>& save_error, bool trashed) {
    // Without a recorded error the general message stands in. At most one closing stop is cut:
    // "Disk full." becomes "Disk full" and the template adds its own. The Chinese stop takes
    // several bytes in UTF-8, so its whole length goes; a single pop_back would leave a broken
    // character.
    std::string detail = save_error ? *save_error : tr("保存失败");
    // The template ends the message with its own full stop.
    if (detail.ends_with('.')) detail.pop_back();
    else if (detail.ends_with("。")) detail.resize(detail.size() - std::string_view("。").size());
    if (trashed)
        return english() ? fmt::format(
                               "{}. Restore it, or cancel and export a copy using More → Download as. Discarding "
                               "changes will lose your unsaved work.",
                               detail)
                         : fmt::format(
                               "{}。可以恢复文档，或先取消并通过右上角“...”→“下载为”导出一份副本；"
                               "放弃修改将丢失本次未保存的内容。",
                               detail);
    return english()
               ? fmt::format(
                     "{}. Retry, or cancel and export a copy using More → Download as. Discarding changes "
                     "will lose your unsaved work.",
                     detail)
               : fmt::format(
                     "{}。可以重试，或先取消并通过右上角“...”→“下载为”导出一份副本；放弃修改将丢失本次未保存的内容。",
                     detail);
}

// Two separate effects: the "do not ask again" choice is written through the shared store and its
// result is ignored, while the list is shown or hidden at once. Without a shared store only the
// second happens.
void confirm_references(Workspace& ws, const confirm::References& refs, fw::Context<Workspace>& cx) {
    if (refs.no_ask)
        if (auto* shared = shared_store::shared(cx.app()))
            shared->run(
                cx.app(),
                [](store::Store& s, store::ParsedFiles&) {
                    // A file that cannot be read is never replaced by defaults;
                    // a failed write changes nothing the user sees.
                    auto settings = store::read_settings(s);
                    // Returning false here leaves the stored settings as they are. The flag is set
                    // on what was just read, so the other preferences are written back unchanged.
                    if (!settings) return false;
                    settings->refs_hide_no_ask = true;
                    return store::save_settings(s, *settings).has_value();
                },
                [](bool, fw::App&) {});
    // The argument is "hidden", the opposite of the question's show flag: a question with show =
    // true passes false.
    ws.set_refs_hidden(!refs.show, cx);
}

// Takes the question by value, so the visitor may move the id lists out of it; the workspace no
// longer holds it by then.
void run_confirmed(Workspace& ws, ConfirmKind kind, fw::Context<Workspace>& cx) {
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, confirm::Delete>) {
                // A delete that came from the batch selection ends the selection as well; deleting
                // from elsewhere leaves it alone.
                if (k.from_batch) ws.sidebar.batch.reset();
                ws.delete_to_trash(std::move(k.ids), cx);
            } else if constexpr (std::is_same_v<K, confirm::Restore>) {
                ws.restore_from_trash(std::move(k.ids), cx);
            } else if constexpr (std::is_same_v<K, confirm::Purge>) {
                ws.purge_from_trash(std::move(k.ids), cx);
            } else if constexpr (std::is_same_v<K, confirm::References>) {
                confirm_references(ws, k, cx);
            } else {
                // What remains is the failed save. The answer is true whether the button read
                // Retry or Restore; the discard button gives the same method false.
                ws.resolve_pending_action(true, cx);
            }
        },
        kind);
}

// Turns a callable taking only the workspace and its context into a click listener. It is copied
// into the listener, so it must not capture anything by reference that ends with the render.
template <class F>
auto click(fw::Context<Workspace>& cx, F fn) {
    return cx.listener(
        [fn](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) { fn(ws, cx); });
}

}  // namespace

// Reads the question and the workspace without changing either, so every render can build the
// texts afresh in the current language. Title and body come back translated, the button text does
// not.
ConfirmTexts confirm_texts(const Workspace& ws, const ConfirmKind& kind) {
    return std::visit(
        [&](const auto& k) -> ConfirmTexts {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, confirm::Delete>) {
                std::string title;
                // The counting form also takes an empty list, so front() is reached only with
                // exactly one id. Three ids give "Delete the 3 selected items?"; one id from a row
                // menu gives that row's title, while one id from a batch is still counted.
                if (k.from_batch || k.ids.size() != 1)
                    title = english() ? fmt::format("Delete the {} selected items?", k.ids.size())
                                      : fmt::format("是否删除所选的 {} 项？", k.ids.size());
                else
                    title = english() ? fmt::format("Delete {}?", ws.title_of(k.ids.front()))
                                      : fmt::format("是否删除： {}？", ws.title_of(k.ids.front()));
                return {std::move(title), tr(DELETE_BODY), "删除", true};
            } else if constexpr (std::is_same_v<K, confirm::Restore>) {
                return {tr("确认恢复？"), tr("确认后将恢复至原位置"), "恢复", false};
            } else if constexpr (std::is_same_v<K, confirm::Purge>) {
                return {tr("确认彻底删除？"), tr("彻底删除后，该页面及其子页面将无法恢复"), "删除", true};
            } else if constexpr (std::is_same_v<K, confirm::References>) {
                if (k.show)
                    return {tr("是否显示引用列表？"), tr("选择显示后，协作者可再次查看本文的引用列表。"), "显示",
                            false};
                return {tr("是否隐藏引用列表？"),
                        tr("选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多按钮“...”"
                           "，打开“显示引用列表”开关。"),
                        "隐藏", false};
            } else {
                // A trashed document turns both the advice in the body and the button to
                // restoring. With no recorded problem, or one of another kind, the dialog offers a
                // retry.
                const bool trashed = ws.save_problem && ws.save_problem->kind == SaveProblem::Kind::Trashed;
                return {tr("文档保存失败"), save_failed_body(ws.save_error, trashed), trashed ? "恢复" : "重试", false};
            }
        },
        kind);
}

// Moving out of the optional leaves it engaged, hence the explicit reset. It comes before the
// operation, because a reset afterwards would also wipe a new question that the operation had
// raised. A second click finds nothing pending and returns.
void Workspace::answer_confirm(fw::Context<Workspace>& cx) {
    if (!pending_confirm) return;
    ConfirmKind kind = std::move(*pending_confirm);
    pending_confirm.reset();
    run_confirmed(*this, std::move(kind), cx);
    cx.notify();
}

// Rebuilds the dialog from the pending question at each render and gives nothing when there is
// none. The handlers keep no copy of the question: they go back to the workspace when clicked.
std::optional<fw::AnyElement> render_confirm(Workspace& ws, fw::Context<Workspace>& cx) {
    if (!ws.pending_confirm) return std::nullopt;
    const ConfirmKind& kind = *ws.pending_confirm;
    const ConfirmTexts texts = confirm_texts(ws, kind);

    // Takes all the free width, which pushes the buttons to the right edge. Only the question
    // about hiding the references puts something in it, the "do not ask again" box.
    auto spacer = fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0));
    if (const auto* refs = std::get_if<confirm::References>(&kind); refs && !refs->show)
        spacer.child(fw::div()
                         .id("confirm-no-ask")
                         .flex_row()
                         .items_center()
                         .gap(8)
                         .cursor_pointer()
                         .text_size(13)
                         .child(ui::todo_checkbox(refs->no_ask))
                         .child(tr("不再提示"))
                         .on_click(click(cx, [](Workspace& ws, auto& cx) {
                             // The question may have been answered or replaced since this was
                             // drawn, so its presence and kind are tested again. The tick lives in
                             // the pending question only; nothing is stored until
                             // confirm_references reads it.
                             if (!ws.pending_confirm) return;
                             if (auto* r = std::get_if<confirm::References>(&*ws.pending_confirm))
                                 r->no_ask = !r->no_ask;
                             cx.notify();
                         })));
    auto buttons = fw::div().mt(24).flex_row().items_center().gap(12).child(std::move(spacer));
    buttons.child(ui::secondary_button("confirm-cancel", "取消").on_click(click(cx, [](Workspace& ws, auto& cx) {
        ws.cancel_pending_action(cx);
    })));
    // Only a failed save has a third way out. It does not pass through answer_confirm but answers
    // the waiting action directly with false, to go on without saving.
    if (std::holds_alternative<confirm::SaveFailed>(kind))
        buttons.child(ui::secondary_button("confirm-discard", "放弃修改")
                          .text_color(ui::rgb_color(0xE7000B))
                          .on_click(click(cx, [](Workspace& ws, auto& cx) { ws.resolve_pending_action(false, cx); })));
    auto ok = ui::primary_button("confirm-ok", texts.confirm);
    // Replaces the primary button's fill in all three states; changing only the base would leave
    // the normal hover and press colours on a red button. The colours are captured here because
    // rgb_color adapts them at the call, and the next render takes them anew.
    if (texts.danger)
        ok.bg(ui::rgb_color(0xE7000B))
            .hover([c = ui::rgb_color(0xC10007)](fw::StyleRefinement s) { return std::move(s).bg(c); })
            .active([c = ui::rgb_color(0x9F0712)](fw::StyleRefinement s) { return std::move(s).bg(c); });
    buttons.child(std::move(ok).on_click(click(cx, [](Workspace& ws, auto& cx) { ws.answer_confirm(cx); })));

    // Fixed width, with the height left to the text. The left press is stopped here so that it
    // does not travel on to the handlers of the layers around the dialog.
    auto dialog = ui::dialog_surface("confirm-dialog")
                      .w(400)
                      .pt(20)
                      .p_x(24)
                      .pb(24)
                      .flex_col()
                      .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                               fw::App& app) { app.stop_propagation(); })
                      .child(fw::div().text_size(15).line_height(22).font_weight(600).child(texts.title))
                      .child(fw::div()
                                 .mt(8)
                                 .text_size(13)
                                 .line_height(20)
                                 .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                 .child(texts.body))
                      .child(std::move(buttons));
    return modal_layer("confirm-mask", dialog_holding_keys(std::move(dialog), ws));
}

}  // namespace velto::app
