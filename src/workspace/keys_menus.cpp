/*
 * Ties key chords and menu items to named actions, and handles the app-wide ones: hiding, showing,
 * closing a window and quitting. Chords and menus name the same catalogue actions, so both routes
 * end in the same handler. The key tables are bound in turn, with each failure printed to stderr
 * and the rest still carried out. Menus are built as a whole from the current language and then
 * handed to the app.
 */
#include <cstdio>

#include "core/i18n/i18n.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using shortcuts::action_index;
using shortcuts::CatalogueAction;

// Each entry is a chord, an action name and a key context; without a context the chord is not tied
// to one element. Several chords may name one action, as the two for ToggleSidebar do.
constexpr shortcuts::ChordSpec WORKSPACE_KEYS[] = {
    {"cmd-n", "workspace::NewDoc", std::nullopt},
    {"cmd-shift-n", "quick_note::QuickNew", std::nullopt},
    {"cmd-,", "workspace::OpenSettings", std::nullopt},
    {"cmd-shift-i", "workspace::ImportDoc", std::nullopt},
    {"cmd-alt-home", "workspace::GoHome", std::nullopt},
    {"cmd-w", "workspace::CloseWindow", std::nullopt},
    {"cmd-]", "workspace::ToggleSidebar", std::nullopt},
    {"cmd-\\", "workspace::ToggleSidebar", std::nullopt},
    {"cmd-j", "workspace::FocusSearch", std::nullopt},
    {"cmd-f", "workspace::FindInDoc", std::nullopt},
    {"cmd-shift-h", "workspace::ReplaceInDoc", std::nullopt},
    {"cmd-q", "workspace::Quit", std::nullopt},
};
// Bound by a separate call, so an error from one table is reported without stopping the other.
// ReplaceInDoc gets a second chord here, next to the one in the first table.
constexpr shortcuts::ChordSpec WORKSPACE_KEYS_2[] = {
    {"f11", "workspace::ToggleFullScreen", std::nullopt},
    {"cmd-h", "workspace::ReplaceInDoc", std::nullopt},
};

// The image viewer's keys; its element has the context "Lightbox" while it
// has the focus, so these never reach the page under it.
constexpr std::string_view LB = shortcuts::key_context::LIGHTBOX;
// Zoom in has three chords: up, cmd-= and cmd-+, the last two so that the key works with and
// without shift on layouts where plus is the shifted equals. Each entry carries the context;
// without it, plain keys such as space and r would be taken from text input.
constexpr shortcuts::ChordSpec LIGHTBOX_KEYS[] = {
    {"escape", "image_viewer::LbClose", LB}, {"left", "image_viewer::LbPrev", LB},
    {"right", "image_viewer::LbNext", LB},   {"up", "image_viewer::LbZoomIn", LB},
    {"cmd-=", "image_viewer::LbZoomIn", LB}, {"cmd-+", "image_viewer::LbZoomIn", LB},
    {"down", "image_viewer::LbZoomOut", LB}, {"cmd--", "image_viewer::LbZoomOut", LB},
    {"cmd-0", "image_viewer::LbToggle", LB}, {"cmd-1", "image_viewer::LbToggle", LB},
    {"space", "image_viewer::LbFit", LB},    {"r", "image_viewer::LbRotate", LB},
};

// Prints the error and goes on: a chord that cannot be bound does not stop startup.
void report(const std::expected<void, std::string>& r) {
    if (!r) std::fprintf(stderr, "%s\n", r.error().c_str());
}

}  // namespace

// Hands the error to the caller, unlike bind_workspace_keys, which prints its own.
std::expected<void, std::string> bind_lightbox_keys(fw::App& app) {
    return shortcuts::bind_localized(app.keymap(), app.actions(), LIGHTBOX_KEYS);
}

void on_hide_app_action(fw::App& app) { app.hide(); }
void on_hide_others_action(fw::App& app) { app.hide_other_apps(); }
// Unhides the other apps first, then brings this one to the front.
void on_show_all_action(fw::App& app) {
    app.unhide_other_apps();
    app.activate();
}
// Acts only if the active window holds a workspace; with no active window or another kind, the
// action does nothing.
void on_close_window_action(fw::App& app) {
    fw::Window* active = app.active_window();
    if (!active || !workspace_of(app, active->handle())) return;
    // The handle is taken now and the closing deferred, so the window that was active at the key
    // press is the one closed, even if another becomes active meanwhile. It also keeps the window
    // from being closed while it is still handling the action.
    app.defer([handle = active->handle()](fw::App& app) { close_window(app, handle); });
}
void on_quit_action(fw::App& app) { save_all_and_quit(app); }

// Binds both chord tables, then registers handlers for the five actions that belong to the whole
// app, and sets up the global bindings last. Actions in the tables without a handler here, such as
// NewDoc, have to be handled elsewhere.
void bind_workspace_keys(fw::App& app) {
    report(shortcuts::bind_localized(app.keymap(), app.actions(), WORKSPACE_KEYS));
    report(shortcuts::bind_localized(app.keymap(), app.actions(), WORKSPACE_KEYS_2));
    app.on_action<CatalogueAction<action_index("workspace::HideApp")>>(on_hide_app_action);
    app.on_action<CatalogueAction<action_index("workspace::HideOthers")>>(on_hide_others_action);
    app.on_action<CatalogueAction<action_index("workspace::ShowAll")>>(on_show_all_action);
    app.on_action<CatalogueAction<action_index("workspace::CloseWindow")>>(on_close_window_action);
    app.on_action<CatalogueAction<action_index("workspace::Quit")>>(on_quit_action);
    report(shortcuts::global_bindings(app.keymap(), app.actions()));
}

// Builds the full menu list in display order. The language is read once at the top, so a language
// change shows only after the menus are built and installed again.
std::vector<fw::Menu> app_menus(fw::App& app) {
    const bool en = i18n::english();
    // Picks the label by language and looks the action up by name. A name the registry does not
    // know gives id 0 and still yields an item, so a misspelt name is not reported. The role is
    // left out except for standard edit commands.
    auto item = [&](const char* zh, const char* english, std::string_view action,
                    std::optional<fw::OsAction> role = std::nullopt) -> fw::MenuItem {
        return fw::MenuAction{en ? english : zh, app.actions().id_of(action).value_or(0), role};
    };
    const fw::MenuItem sep = fw::MenuSeparator{};
    std::vector<fw::Menu> menus;
    menus.push_back(
        {"velto.md",
         {item("关于 velto.md", "About velto.md", "workspace::OpenAbout"),
          item("检查更新…", "Check for Updates…", "workspace::CheckForUpdates"), sep,
          item("设置…", "Settings…", "workspace::OpenSettings"), sep,
          fw::MenuSystemSubmenu{en ? "Services" : "服务", fw::SystemMenuType::Services}, sep,
          item("隐藏 velto.md", "Hide velto.md", "workspace::HideApp"),
          item("隐藏其他", "Hide Others", "workspace::HideOthers"), item("全部显示", "Show All", "workspace::ShowAll"),
          sep, item("退出 velto.md", "Quit velto.md", "workspace::Quit")}});
    menus.push_back({en ? "File" : "文件",
                     {item("新建文档", "New Document", "workspace::NewDoc"),
                      item("新建笔记窗口", "New Note Window", "quick_note::QuickNew"),
                      item("导入为文档…", "Import as Document…", "workspace::ImportDoc"), sep,
                      item("关闭窗口", "Close Window", "workspace::CloseWindow")}});
    // These items also carry an OS role, which marks them for the platform as its standard edit
    // commands.
    menus.push_back({en ? "Edit" : "编辑",
                     {item("撤销", "Undo", "editor::Undo", fw::OsAction::Undo),
                      item("重做", "Redo", "editor::Redo", fw::OsAction::Redo), sep,
                      item("剪切", "Cut", "editor::Cut", fw::OsAction::Cut),
                      item("拷贝", "Copy", "editor::Copy", fw::OsAction::Copy),
                      item("粘贴", "Paste", "editor::Paste", fw::OsAction::Paste),
                      item("全选", "Select All", "editor::SelectAll", fw::OsAction::SelectAll)}});
    menus.push_back({en ? "Window" : "窗口",
                     {item("最小化", "Minimize", "workspace::Minimize"), item("缩放", "Zoom", "workspace::Zoom"), sep,
                      item("进入 / 退出全屏幕", "Enter / Exit Full Screen", "workspace::ToggleFullScreen")}});
    return menus;
}

// Call again after the language changes; app_menus does not update menus already set.
void install_app_menus(fw::App& app) { app.set_menus(app_menus(app)); }

}  // namespace velto::app
