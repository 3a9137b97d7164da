/*
 * Draws the shortcuts page: a header with the reset-all button and the search field, and a body of
 * rows sorted into groups. render_shortcut_settings reads the workspace state, filters the rows
 * and has build_row draw each one, with the recorder opened under the row being recorded. Clicks
 * call back into Workspace, which changes its state and asks for a redraw. Nothing is kept here
 * between redraws, so what must last belongs in the workspace or in the Shortcuts global.
 */
#include "src/workspace/shortcuts_page.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/quick_note_state.hpp"
#include "src/workspace/workspace.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::shortcuts {

namespace {

using app::Workspace;
using Cx = fw::Context<Workspace>;

constexpr std::uint32_t DANGER = 0xE7000B;
constexpr std::uint32_t MUTED = 0x737477;
// Valid group numbers run from 0 to GROUPS - 1, here 0 to 4. Rows with a label outside that range
// are not shown, so a new group needs this raised.
constexpr int GROUPS = 5;

using i18n::english;
std::string pick_text(std::string_view zh, std::string_view en) { return std::string(english() ? en : zh); }

// A plain byte search that minds case, so both sides must be folded beforehand.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// What the body needs of the workspace, read once per redraw.
struct RowState {
    std::vector<std::string> overridden;
    // This and the two below refer to fields of the workspace, so a RowState must not outlive the
    // render call that made it.
    const std::optional<std::string>& recording;
    const std::vector<std::string>& strokes;
    const std::optional<std::pair<std::string, std::string>>& error;
};

// Draws one row whose buttons follow its state. Reset shows only for an overridden row and the
// clear button only for a row with keys; neither shows during its recording. A row overridden to
// no keys therefore offers Reset but nothing to clear.
fw::AnyElement build_row(const ShortcutRow& row, const RowState& st, Workspace& ws, Cx& cx) {
    const bool recording = st.recording && *st.recording == row.action;
    const bool overridden = std::ranges::find(st.overridden, row.action) != st.overridden.end();
    // During a recording the field shows the strokes so far, so it starts out empty instead of
    // showing the old keys.
    const std::string shown = recording ? join(st.strokes, " ") : row.keys;

    auto top = fw::div().w_full().min_h(30).flex_row().items_center().gap(12).child(
        fw::div().flex_1().min_w(0).text_size(13).line_height(20).child(row.label));
    if (overridden && !recording) {
        // The listener copies the action name, because the row lives in a vector of the current
        // render and is gone by the time of a click.
        top.child(ui::hover_tint(fw::div()
                                     .id(fw::ElementId("reset-" + row.action))
                                     .flex_none()
                                     .h(26)
                                     .p_x(8)
                                     .flex_row()
                                     .items_center()
                                     .rounded(7)
                                     .cursor_pointer()
                                     .text_size(12)
                                     .text_color(ui::rgb_color(ui::ACCENT_COLOR))
                                     .child(pick_text("恢复默认", "Reset")))
                      .on_click(cx.listener([action = row.action](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                                  Cx& cx) { ws.reset_shortcut(action, cx); })));
    }
    if (!recording && !row.keys.empty()) {
        // Starts at opacity 0 and appears while the pointer is over the row. The group name must
        // match the one set on the row element below.
        top.child(ui::group_hover_show(
                      settings::keycap(fw::ElementId("clear-" + row.action), std::string(i18n::tr("移除"))).opacity(0),
                      "shortcut-row")
                      .on_click(cx.listener([action = row.action](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                                  Cx& cx) { ws.clear_shortcut(action, cx); })));
    }
    // The field stays clickable during its own recording; a click then starts over with no
    // strokes.
    top.child(
        settings::shortcut_capture_field(fw::ElementId(row.action), shown, recording)
            .on_click(cx.listener([action = row.action](Workspace& ws, const fw::ClickEvent&, fw::Window& window,
                                                        Cx& cx) { ws.start_shortcut_recording(action, window, cx); })));

    auto element = fw::div()
                       .id(fw::ElementId("shortcut-row-" + row.action))
                       .group("shortcut-row")
                       .w_full()
                       .p_x(16)
                       .p_y(7)
                       .flex_col()
                       .gap(2)
                       .child(std::move(top));
    if (recording) element.child(render_shortcut_recorder(ws, cx));
    // shortcut_error holds a single action, so the message appears under that row alone and the
    // fixed element id is enough. An error with an empty action is drawn by
    // render_shortcut_settings.
    if (st.error && st.error->first == row.action)
        element.child(fw::div()
                          .id("shortcut-error")
                          .text_size(12)
                          .line_height(17)
                          .text_color(ui::rgb_color(DANGER))
                          .child(st.error->second));
    return fw::into_any(std::move(element));
}

// Returns the Div itself and not an AnyElement, so that callers can still give it an id.
fw::Div page_error_line(std::string text) {
    return fw::div().p_x(4).text_size(12).line_height(18).text_color(ui::rgb_color(DANGER)).child(std::move(text));
}

}  // namespace

// Text of blanks alone becomes the empty filter, which matches every row. "  Save " becomes
// "save".
std::string search_filter(std::string_view text) { return utf8::fold_case(utf8::trim_space(text)); }

// Expects a filter that came through search_filter: the row's texts are folded here but the filter
// is not, so "Save" passed as typed would find nothing. The keys are searched both as displayed
// and as stored, so either spelling works.
bool row_matches(const ShortcutRow& row, const ActionLabel& label, std::string_view filter) {
    if (filter.empty()) return true;
    // Both labels whatever the language, so "Save" finds "保存文档" too.
    return contains(utf8::fold_case(label.zh), filter) || contains(utf8::fold_case(label.en), filter) ||
           contains(utf8::fold_case(sequence_display_text(row.keys)), filter) ||
           contains(utf8::fold_case(row.keys), filter);
}

// Draws a group's title and its rows in one bordered box. The rows are borrowed pointers and build
// is called before this returns, so neither is kept.
fw::AnyElement group_section(int group, std::span<const ShortcutRow* const> rows,
                             const std::function<fw::AnyElement(const ShortcutRow&)>& build) {
    auto box =
        fw::div().w_full().flex_col().border(1).border_color(ui::black_alpha(0.08f)).rounded(12).overflow_hidden();
    // divided_row gets the index and the count as well, so it can tell where in the box the row
    // stands.
    for (std::size_t i = 0; i < rows.size(); ++i) box.child(divided_row(i, rows.size(), build(*rows[i])));
    return fw::into_any(fw::div()
                            .w_full()
                            .flex_col()
                            .gap(8)
                            .child(fw::div()
                                       .p_x(4)
                                       .text_size(13)
                                       .line_height(18)
                                       .font_weight(600)
                                       .text_color(ui::rgb_color(0x333739))
                                       .child(std::string(group_title(group))))
                            .child(std::move(box)));
}

fw::AnyElement render_shortcuts_header(Workspace& ws, fw::Window& window, Cx& cx) {
    auto header = fw::div().flex_none().flex_row().items_center().gap(8);
    const auto* global = cx.app().try_global<Shortcuts>();
    // An override of "global" does not count, since reset_all_shortcuts keeps it and the button
    // would have nothing to reset.
    if (global && std::ranges::any_of(global->overrides, [](const auto& kv) { return kv.first != "global"; })) {
        header.child(settings::keycap_with_id("shortcuts-reset-all", pick_text("全部恢复默认", "Reset all"))
                         .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&, Cx& cx) {
                             ws.reset_all_shortcuts(cx);
                         })));
    }
    // The field takes its height from its container, one line of its text.
    auto field = fw::div().flex_1().min_w(0).h(20).flex_row();
    // Without a search field entity the box is still drawn, with only its icon.
    if (ws.shortcut_search) field.child(fw::AnyView(ws.shortcut_search).render(window, cx.app()));
    header.child(fw::div()
                     .id("shortcut-search")
                     .w(200)
                     .h(30)
                     .p_x(8)
                     .flex_row()
                     .items_center()
                     .gap(6)
                     .rounded(8)
                     .bg(ui::black_alpha(0.045f))
                     .child(ui::icon("search", 14, ui::rgb_color(MUTED)))
                     .child(std::move(field)));
    return fw::into_any(std::move(header));
}

// Builds the body from top to bottom: page errors, then a notice if no row is left, then the
// groups. It works without the Shortcuts global too, taking the list of overridden actions as
// empty.
fw::AnyElement render_shortcut_settings(Workspace& ws, Cx& cx) {
    // With no search field the filter is empty and lets every row through.
    const std::string filter =
        ws.shortcut_search ? search_filter(ws.shortcut_search.read(cx.app()).text) : std::string();
    const auto* global = cx.app().try_global<Shortcuts>();
    RowState st{global ? overridden_actions(global->overrides) : std::vector<std::string>{}, ws.recording_action,
                ws.shortcut_strokes, ws.shortcut_error};

    // The groups below hold pointers into this vector, so it must stay alive and unchanged until
    // the body is built.
    const std::vector<ShortcutRow> rows = shortcut_rows(global);
    std::array<std::vector<const ShortcutRow*>, GROUPS> groups;
    for (const ShortcutRow& row : rows) {
        // The global hot key gets no row here; only its last failure is shown, further down.
        if (row.action == "global") continue;
        auto label = action_label(row.action);
        // The range check guards the array index below. Group 4 lands in the last list, while
        // group 5 or a negative one is skipped, as is an action without a label.
        if (!label || label->group < 0 || label->group >= GROUPS) continue;
        if (!row_matches(row, *label, filter)) continue;
        groups[static_cast<std::size_t>(label->group)].push_back(&row);
    }

    auto body = fw::div().w_full().flex_col().gap(28);
    // An empty action marks an error that belongs to no single row, such as a failed reset of all
    // shortcuts.
    if (ws.shortcut_error && ws.shortcut_error->first.empty())
        body.child(page_error_line(ws.shortcut_error->second).id("shortcut-page-error"));
    // The system-wide hot key's last failure, from switching it on or from
    // the end of a recording.
    if (auto hotkey = quick_note::hotkey_error())
        body.child(page_error_line(std::move(*hotkey)).id("shortcut-hotkey-error"));
    // The groups were filled after filtering, so a search without a hit ends here, with no group
    // drawn below.
    if (std::ranges::all_of(groups, [](const auto& g) { return g.empty(); })) {
        body.child(fw::div()
                       .id("shortcut-no-match")
                       .p_y(40)
                       .flex_row()
                       .justify_center()
                       .text_size(13)
                       .text_color(ui::rgb_color(MUTED))
                       .child(pick_text("没有匹配的快捷键", "No matching shortcuts")));
    }
    // Captures by reference, which is fine only because group_section calls it before this
    // function returns.
    auto build = [&](const ShortcutRow& row) { return build_row(row, st, ws, cx); };
    // Groups appear in the order of their numbers, and an empty one is left out along with its
    // title.
    for (int g = 0; g < GROUPS; ++g)
        if (!groups[static_cast<std::size_t>(g)].empty())
            body.child(group_section(g, groups[static_cast<std::size_t>(g)], build));
    return fw::into_any(std::move(body));
}

// The panel under the row being recorded: a hint, the shortcuts that saving would unbind, and the
// buttons. It reads the strokes on every redraw, so the warning follows each key pressed or taken
// back.
fw::AnyElement render_shortcut_recorder(Workspace& ws, Cx& cx) {
    const std::string joined = join(ws.shortcut_strokes, " ");
    std::vector<std::string> conflicts;
    // Both checks are needed, as the global and recording_action are dereferenced in the next
    // line.
    if (const auto* global = cx.app().try_global<Shortcuts>(); global && ws.recording_action)
        conflicts = action_labels(conflicting_actions(*global, *ws.recording_action, joined));

    auto hint = [](std::string text) {
        return fw::div().text_size(12).text_color(ui::rgb_color(MUTED)).child(std::move(text));
    };
    auto panel =
        fw::div()
            .id("shortcut-recorder")
            .flex_col()
            .gap(6)
            .p_y(6)
            .child(hint(pick_text("连续输入最多四组，回车保存 · Esc 取消 · 退格修改",
                                  "Record up to four strokes, Enter to save · Esc to cancel · Backspace to edit")));
    if (!conflicts.empty())
        panel.child(hint(pick_text("保存后将取消以下快捷键绑定：", "Saving will unbind: ") + join(conflicts, "、")));
    auto buttons = fw::div().flex_row().gap(8);
    // Save appears once there is a stroke, in step with save_shortcut_recording, which ignores an
    // empty sequence. Cancel is offered throughout.
    if (!ws.shortcut_strokes.empty())
        buttons.child(settings::keycap_with_id("shortcut-save", std::string(i18n::tr("保存")))
                          .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&, Cx& cx) {
                              ws.save_shortcut_recording(cx);
                          })));
    buttons.child(settings::keycap_with_id("shortcut-cancel", std::string(i18n::tr("取消")))
                      .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&, Cx& cx) {
                          ws.stop_shortcut_recording(cx);
                          // stop_shortcut_recording does not ask for a redraw itself, so without
                          // this the panel would stay on screen.
                          cx.notify();
                      })));
    return fw::into_any(std::move(panel).child(std::move(buttons)));
}

}  // namespace velto::shortcuts
