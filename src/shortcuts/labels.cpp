/*
 * Supplies the names and groups under which actions are shown, and builds the rows of the
 * shortcuts page. action_label reduces an action to its last name part and finds its group and
 * both language texts; the other functions pick a language when they are called, so their results
 * must be fetched again after a language change. shortcut_rows walks the default bindings, joins
 * each labelled action with its current keys and orders the rows by group.
 */
#include <algorithm>
#include <array>

#include "core/flags/flags.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::shortcuts {

namespace {

// `name` is the part of an action after its last "::", and `group` is an index into kGroups.
struct LabelRow {
    std::string_view name;
    int group;
    std::string_view zh, en;
};

// Searched from the top, so the first row with a given name wins. An action needs a row here, or a
// TurnH1 to TurnH9 name, to appear on the shortcuts page.
constexpr LabelRow kLabels[] = {
    {"NewDoc", 0, "新建文档", "New document"},
    {"QuickNew", 0, "新建笔记窗口", "New note window"},
    {"Minimize", 0, "最小化窗口", "Minimize window"},
    {"HideApp", 0, "隐藏 velto.md", "Hide velto.md"},
    {"CloseWindow", 0, "关闭窗口", "Close window"},
    {"ToggleFullScreen", 0, "进入 / 退出全屏", "Enter / exit full screen"},
    {"OpenSettings", 0, "打开设置", "Open Settings"},
    {"GoHome", 0, "返回主页", "Go to Home"},
    {"ToggleSidebar", 0, "展开 / 收起侧栏", "Show / hide sidebar"},
    {"FocusSearch", 0, "搜索文档", "Search documents"},
    {"ToggleShortcuts", 0, "查看快捷键", "Show shortcuts"},
    {"Save", 1, "保存文档", "Save document"},
    {"ImportDoc", 1, "导入文档", "Import documents"},
    {"EditMode", 1, "编辑模式", "Edit mode"},
    {"ReadMode", 1, "阅读模式", "Reading mode"},
    {"FindInDoc", 1, "文档内查找", "Find in document"},
    {"ReplaceInDoc", 1, "查找和替换", "Find and replace"},
    {"Undo", 2, "撤销", "Undo"},
    {"Redo", 2, "重做", "Redo"},
    {"Copy", 2, "复制", "Copy"},
    {"Cut", 2, "剪切", "Cut"},
    {"Paste", 2, "粘贴", "Paste"},
    {"PastePlain", 2, "粘贴为纯文本", "Paste as plain text"},
    {"SelectAll", 2, "全选", "Select all"},
    {"Link", 2, "插入链接", "Insert link"},
    {"InsertReminder", 2, "插入提醒", "Insert reminder"},
    {"MoveBlockUp", 2, "上移当前块", "Move block up"},
    {"MoveBlockDown", 2, "下移当前块", "Move block down"},
    {"ToggleTodo", 2, "切换任务完成状态", "Check / uncheck to-do"},
    {"Bold", 3, "加粗", "Bold"},
    {"Italic", 3, "斜体", "Italic"},
    {"Underline", 3, "下划线", "Underline"},
    {"Strike", 3, "删除线", "Strikethrough"},
    {"InlineCode", 3, "行内代码", "Inline code"},
    {"ApplyLastColor", 3, "应用上次的文字色和背景色", "Apply last colors"},
    {"TurnText", 4, "正文", "Text"},
    {"TurnBullet", 4, "无序列表", "Bulleted list"},
    {"TurnOrdered", 4, "有序列表", "Numbered list"},
    {"TurnTodo", 4, "任务列表", "To-do list"},
    {"TurnCode", 4, "代码块", "Code block"},
    {"TurnQuote", 4, "引用", "Quote"},
    {"InsertDivider", 4, "分隔线", "Divider"},
    {"InsertTable", 4, "插入表格", "Insert table"},
    {"AlignLeft", 4, "左对齐", "Align left"},
    {"AlignCenter", 4, "居中对齐", "Align center"},
    {"AlignRight", 4, "右对齐", "Align right"},
};

// Indexed by the group numbers in kLabels, with the Chinese title first and the English one
// second. Reordering the entries would retitle the groups, and the same numbers set the order of
// the page.
constexpr std::array<std::array<std::string_view, 2>, 5> kGroups = {{
    {"应用与窗口", "App & windows"},
    {"文档", "Documents"},
    {"编辑", "Editing"},
    {"文字样式", "Text styles"},
    {"段落与块", "Paragraphs & blocks"},
}};

using i18n::english;

}  // namespace

std::optional<ActionLabel> action_label(std::string_view action) {
    auto sep = action.rfind("::");
    // "editor::Copy" gives "Copy"; a name without "::" is looked up whole.
    std::string_view last = sep == std::string_view::npos ? action : action.substr(sep + 2);
    // TurnH1 .. TurnH9
    if (last.size() == 6 && last.starts_with("TurnH") && last[5] >= '1' && last[5] <= '9') {
        // "editor::TurnH3" gives group 4 and "Heading 3". "TurnH0" and "TurnH10" fail the test
        // above and, having no table row, get no label.
        std::string level(1, last[5]);
        return ActionLabel{4, level + " 级标题", "Heading " + level};
    }
    for (const auto& row : kLabels)
        if (row.name == last) return ActionLabel{row.group, std::string(row.zh), std::string(row.en)};
    return std::nullopt;
}

std::vector<std::string> action_labels(std::span<const std::string> actions) {
    std::vector<std::string> out;
    for (const auto& name : actions) {
        auto label = action_label(name);
        // An action without a label shows its raw name, so the result keeps the length and order
        // of the input.
        out.push_back(label ? (english() ? label->en : label->zh) : name);
    }
    return out;
}

std::string_view group_title(int group) {
    if (group < 0 || group >= static_cast<int>(kGroups.size())) return {};
    return kGroups[static_cast<std::size_t>(group)][english() ? 1 : 0];
}

std::vector<ShortcutRow> shortcut_rows(const Shortcuts* shortcuts) {
    if (!shortcuts) return {};
    std::vector<std::pair<int, ShortcutRow>> rows;
    for (const auto& d : shortcuts->defaults) {
        auto label = action_label(d.action);
        if (!label) continue;
        // An action bound to several chords gets one row, at the place of its first binding. Full
        // names are compared, so two actions that share a label through their last part each keep
        // a row.
        if (std::ranges::any_of(rows, [&](const auto& r) { return r.second.action == d.action; })) continue;
        auto it = shortcuts->overrides.find(d.action);
        // An override of "" is kept as it is, so an action whose keys were taken away shows as
        // unset and not with its default.
        std::string keys =
            it != shortcuts->overrides.end() ? it->second : default_keys_text(shortcuts->defaults, d.action);
        rows.push_back({label->group, {d.action, english() ? label->en : label->zh, std::move(keys)}});
    }
    // The sort must be stable: only the group number is compared, and rows within a group stay in
    // the order of the default bindings.
    std::ranges::stable_sort(rows, {}, &std::pair<int, ShortcutRow>::first);
    std::vector<ShortcutRow> out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
}

}  // namespace velto::shortcuts
