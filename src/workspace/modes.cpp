/*
 * Holds the help panel's key and Markdown tables with the code that draws them, and switches the
 * open document between editing and reading. The tables are static data, and hint_rows turns them
 * into elements with texts translated at draw time. A mode change goes through set_mode, which
 * saves first, and then apply_mode, which updates the row, the store and the editor in that order.
 * The row's reading flag is what current_mode answers from.
 */
#include "src/workspace/modes.hpp"

#include <fmt/format.h>

#include "framework/assets/assets.hpp"

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::modes {

namespace {

// Labels are the Chinese source texts that serve as translation keys, so changing one here also
// needs its translation changed.
constexpr HintEntry EDITING_HINTS[] = {
    HintText{"keyboard", "阅读模式切回编辑", "E"},
    HintText{"keyboard", "复制 / 剪切 / 粘贴", "⌘C / ⌘X / ⌘V"},
    HintText{"keyboard", "全选", "⌘A"},
    HintText{"keyboard", "逐字扩选", "⇧← / ⇧→"},
    HintText{"keyboard", "逐行扩选", "⇧↑ / ⇧↓"},
    HintText{"keyboard", "选到行首 / 行尾", "⌘⇧← / ⌘⇧→"},
    HintText{"keyboard", "选到文档开头 / 结尾", "⌘⇧↑ / ⌘⇧↓"},
};

// The empty entry splits the block-level marks above from the inline ones below.
constexpr HintEntry MARKDOWN_HINTS[] = {
    HintText{"heading-1", "一级标题", "# 空格"},
    HintText{"heading-2", "二级标题", "## 空格"},
    HintText{"heading-3", "三级标题", "### 空格"},
    HintText{"list-ordered", "有序列表", "1. 空格"},
    HintText{"list", "无序列表", "- 空格 或 * 空格"},
    HintText{"list-todo", "任务列表", "[] 空格"},
    HintText{"indent-increase", "增加缩进", "Tab"},
    HintText{"indent-decrease", "减少缩进", "Shift + Tab"},
    HintText{"quote", "引用", "> 空格"},
    HintText{"code", "代码", "`代码`"},
    HintText{"braces", "代码块", "``` 空格 或 ``` 代码语言 空格"},
    std::nullopt,
    HintText{"bold", "加粗", "**文字** 空格"},
    HintText{"italic", "斜体", "*文字* 空格"},
    HintText{"underline", "下划线", "~文字~ 空格"},
    HintText{"strikethrough", "删除线", "~~文字~~ 空格"},
    HintText{"sigma", "公式", "$$文字$$"},
    HintText{"divider", "分隔线", "--- 或 ***"},
};

}  // namespace

// The spans point at static arrays, so callers may keep them.
std::span<const HintEntry> editing_hints() { return EDITING_HINTS; }
std::span<const HintEntry> markdown_hints() { return MARKDOWN_HINTS; }

namespace {

// The help icons live with the editor's; the kit's folder is tried first.
fw::Svg hint_icon(std::string_view name, fw::Hsla color) {
    std::string path = fmt::format("icons/{}.svg", name);
    // Probes by loading: if the first path gives nothing, the second is used without a check. For
    // "bold" that means icons/bold.svg, then editor-icons/bold.svg.
    if (!fw::assets::load(path)) path = fmt::format("editor-icons/{}.svg", name);
    return fw::svg(std::move(path)).size(fw::px(16)).flex_none().text_color(color);
}

}  // namespace

fw::AnyElement section_title(std::string_view text) {
    return fw::into_any(
        fw::div().flex_none().text_size(13).line_height(24).font_weight(600).pb(16).child(std::string(text)));
}

void hint_rows(std::span<const HintEntry> table, std::vector<fw::AnyElement>& out) {
    const fw::Hsla grey = ui::rgb_color(0x737477);
    for (const auto& entry : table) {
        // A gap adds an element too, so the output grows by exactly the table's length.
        if (!entry) {
            out.push_back(fw::into_any(fw::div().h(24).flex_none()));
            continue;
        }
        auto label = fw::div().flex_none().mr(16).text_size(13).line_height(18).whitespace_nowrap().child(
            std::string(i18n::tr(entry->label)));
        // Zero basis and zero minimum width give the hint the space the label leaves, with its
        // text at the right edge.
        auto hint = fw::div()
                        .flex_grow()
                        .flex_shrink()
                        .flex_basis(fw::px(0))
                        .min_w(0)
                        .flex_row()
                        .justify_end()
                        .text_size(12)
                        .line_height(18)
                        .text_color(grey)
                        .child(fw::div().whitespace_nowrap().child(std::string(i18n::tr(entry->hint))));
        out.push_back(fw::into_any(fw::div()
                                       .flex_none()
                                       .flex_row()
                                       .items_center()
                                       .p_y(10)
                                       .border_b(1)
                                       .border_color(ui::black_alpha(0.06f))
                                       .child(fw::div().flex_none().mr(8).child(hint_icon(entry->icon, grey)))
                                       .child(std::move(label))
                                       .child(std::move(hint))));
    }
}

}  // namespace velto::modes

namespace velto::app {

// No open document, or an open one without a row, counts as Editing.
DocMode Workspace::current_mode() const {
    const DocRow* r = open_id_ ? row(*open_id_) : nullptr;
    return r && r->reading ? DocMode::Reading : DocMode::Editing;
}

void Workspace::set_mode(DocMode mode, fw::Context<Workspace>& cx) {
    // Done before the early return, so choosing the mode already in use still closes the menu.
    mode_menu_open = false;
    cx.notify();
    if (!open_id_ || mode == current_mode()) return;
    // The switch waits for the save. The test is repeated inside because the document may have
    // been closed or its mode changed by then.
    with_saved(cx, [mode](Workspace& ws, fw::Context<Workspace>& cx) {
        if (!ws.open_id_ || mode == ws.current_mode()) return;
        ws.apply_mode(mode == DocMode::Reading, cx);
    });
}

// Needs an open document: open_id_ is read without a test, which set_mode makes just before the
// call. The id is copied, so the store job writes to this document even if another is opened
// meanwhile.
void Workspace::apply_mode(bool reading, fw::Context<Workspace>& cx) {
    const std::string id = *open_id_;
    // Set before the write is queued, so current_mode gives the new mode at once and does not wait
    // for the disk.
    if (DocRow* r = row_mut(id)) r->reading = reading;
    if (auto* shared = shared_store::shared(cx.app()))
        shared->run(
            cx.app(),
            [id, reading](store::Store& s, store::ParsedFiles&) { return store::set_reading(s, id, reading); },
            [weak = cx.weak_self()](std::expected<void, std::string> written, fw::App& app) {
                if (written) return;
                // The mode stays for this run; the user learns it will not survive a restart.
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                    ws.show_notice(NoticeKind::Error, settings::translate_message(written.error()), cx);
                });
            });
    // Focus goes back to the editor, so keys reach the document after a choice from the menu; this
    // is skipped if the window is gone.
    if (editor_) {
        editor_->set_read_mode(cx.app(), reading);
        if (fw::Window* w = cx.app().window(window_.id())) editor_->focus(*w, cx.app());
    }
    // Comes last because show_notice also takes away any notice the editor holds, including one
    // raised by the mode switch.
    show_notice(NoticeKind::Info, std::string(i18n::tr(reading ? "已切换为阅读模式" : "已切换为编辑模式")), cx);
}

}  // namespace velto::app
