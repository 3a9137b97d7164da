#include "src/workspace/startup.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/media/media.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "core/themes/themes.hpp"
#include "framework/assets/assets.hpp"
#include "framework/label/label.hpp"
#include "src/editor/button.hpp"
#include "src/input/text_field.hpp"
#include "src/math/math.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/text/element.hpp"
#include "src/update/update.hpp"
#include "src/workspace/quick_note_state.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::main {

namespace {

void report(const char* what, const std::expected<void, std::string>& r) {
    if (!r) std::fprintf(stderr, "%s: %s\n", what, r.error().c_str());
}

void install_builtin_themes() {
    std::vector<themes::BuiltinTheme> rows;
    for (auto name : themes::BUILTIN_THEME_NAMES)
        if (auto css = fw::assets::load_text("themes/" + std::string(name) + ".css"))
            rows.push_back({std::string(name), std::string(*css)});
    themes::install_builtin_themes(std::move(rows));
}

void show_notice_in_active_window(fw::App& app, const std::string& text) {
    std::optional<fw::Entity<app::Workspace>> target;
    if (fw::Window* w = app.active_window()) target = app::workspace_of(app, w->handle());
    if (!target) {
        auto all = app::workspaces(app);
        if (!all.empty()) target = all.front();
    }
    if (target)
        (void)target->update(app, [&](app::Workspace& ws, fw::Context<app::Workspace>& cx) {
            ws.show_notice(app::NoticeKind::Info, text, cx);
        });
}

// SIGTERM, SIGINT and SIGHUP are taken by one thread that asks the UI thread
// to save every window and quit, so a logout or kill never drops edits.
std::atomic<bool>& running() {
    static std::atomic<bool> on{false};
    return on;
}

void watch_signals(fw::Platform& platform, fw::App& app) {
    running() = true;
    std::thread([&platform, &app] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0 || !running()) return;
            platform.post([&app] { app::save_all_and_quit(app); });
        }
    }).detach();
}

// Ends a start whose library cannot be used, before any window: one line
// on standard error for whoever started it from a terminal, then the same
// dialog for every such failure, for whoever started it from the desktop.
[[noreturn]] void stop_without_library(const std::string& line, const std::string& cause) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (auto& show = startup_hooks().show_fatal_error)
        show(settings::translate_message(fmt::format("无法打开文档库：{}", settings::translate_message(cause))));
    std::exit(EXIT_FAILURE);
}

}  // namespace

void install_text_and_assets() {
    auto text = std::make_shared<fw::TextSystem>();
    // A failure leaves formulas in fallback fonts; start-up goes on.
    (void)math::register_math_fonts(*text);
    fw::install_text_system(text);
    fw::set_asset_loader([](std::string_view path) -> std::optional<std::string> {
        if (path.starts_with(math::FORMULA_SVG_PREFIX)) return math::registered_svg(path);
        auto bytes = fw::assets::load_text(path);
        if (!bytes) return std::nullopt;
        return std::string(*bytes);
    });
}

StartupHooks& startup_hooks() {
    static StartupHooks hooks;
    return hooks;
}

bool script_mode() { return std::getenv("KZV_SCRIPT") != nullptr; }

void bind_default_key_tables(fw::App& app) {
    report("text field keys", input::bind_text_field_keys(app));
    report("editor keys", shortcuts::default_editor_bindings(app.keymap(), app.actions()));
    report("image viewer keys", app::bind_lightbox_keys(app));
    for (auto& table : startup_hooks().key_tables)
        if (table) table(app);
    app::bind_workspace_keys(app);
}

fw::Size main_window_size(const std::optional<std::array<float, 2>>& saved) {
    return quick_note::usable_size(saved).value_or(quick_note::DEFAULT_MAIN_SIZE);
}

std::expected<fw::WindowHandle, std::string> open_main_window(fw::App& app, bool script) {
    std::optional<std::array<float, 2>> saved;
    if (auto* shared = shared_store::shared(app)) {
        store::Store probe;
        probe.root = shared->root();
        saved = store::load_settings(probe).window_size;
    }
    fw::WindowOptions options;
    options.bounds = fw::centered_bounds(app.primary_display(), main_window_size(saved));
    options.minimum_size = {480, 480};
    options.title = "velto.md";
    options.focus = !script;
    options.show = true;
    options.client_decorations = true;
    return app.open_window(options, [](fw::Window& window, fw::App& app) -> fw::AnyView {
        if (auto& hook = startup_hooks().start_script) hook(window, app);
        auto ws =
            app.make<app::Workspace>([&](fw::Context<app::Workspace>& cx) { return app::Workspace({}, window, cx); });
        return fw::AnyView(ws);
    });
}

void open_window_if_none(fw::App& app) {
    if (app.windows().empty()) (void)open_main_window(app, false);
}

void start_app(fw::App& app, bool script, OpeningLibrary library) {
    report("actions", shortcuts::register_actions(app.actions()));
    install_builtin_themes();
    install_text_and_assets();
    // Texts shape with the installed system and lay formulas out in the background.
    auto services = text::standard_services(app, fw::installed_text_system());
    button::install_object_services(services);
    text::install_app_services(std::move(services));
    text::install_paint_services({[](std::uint8_t kind, fw::Bounds box, fw::Window& w) {
        file::paint_file_icon(static_cast<file::FileKind>(std::min<std::uint8_t>(kind, 10)), box, w);
    }});
    settings::set_local_file_opener(
        [&app](const std::filesystem::path& path) { (void)app.open_url(file::file_url(path)); });

    bind_default_key_tables(app);
    settings::preferences_load();
    const auto prefs = settings::preferences_get();
    theme::set_system_dark(app.platform().appearance() == fw::Appearance::Dark);
    (void)theme::update_dark_mode(prefs.appearance);
    themes::load_theme_registry(prefs.theme_name(), false);
    app.set_global(shortcuts::load_shortcuts(app.keymap(), app.actions(), shortcuts::shortcuts_file()));

    auto opened = library.valid() ? library.get() : store::open_library();
    if (!opened)
        stop_without_library(fmt::format("open document library: {}", settings::translate_message(opened.error())),
                             opened.error());
    app.set_global(shared_store::SharedStore(std::move(*opened)));
    if (!script)
        if (auto& hook = startup_hooks().quick_note_init) hook(app);
    app::install_app_menus(app);
    update::install_updater(app, {.auto_update = {},
                                  .show_notice = show_notice_in_active_window,
                                  .save_all_and_quit = [](fw::App& app) { app::save_all_and_quit(app); }});
    app::start_reminder_loop(app);
    if (auto w = open_main_window(app, script); !w) {
        std::fprintf(stderr, "open window: %s\n", w.error().c_str());
        std::exit(EXIT_FAILURE);
    }
    // Quitting when the last window has closed is the framework's rule; the
    // worker is drained after the run ends.
    app.quit_on_last_window_closed = true;
    if (!script) app.activate();
}

int run_main(std::function<std::unique_ptr<fw::Platform>()> make_platform) {
    const bool script = script_mode();
    // The guides go into the library folder before it opens; failing that,
    // the folder cannot be used (not a folder, not readable, not creatable)
    // and the run ends as when the library cannot be opened, once the
    // platform can show why.
    std::optional<std::string> unprepared;
    if (!script)
        if (auto& install = startup_hooks().install_guides)
            if (auto r = install(store::library_root()); !r) unprepared = r.error();
    // Blocked before any other thread exists, so only the watcher takes them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // The library opens while the platform starts: reading a large library's
    // index takes about as long, and the first window waits for both.
    OpeningLibrary library;
    if (!unprepared) library = std::async(std::launch::async, [] { return store::open_library(); });
    auto platform = make_platform();
    fw::Platform* raw = platform.get();
    fw::App app(std::move(platform));
    watch_signals(*raw, app);
    app.run([script, &unprepared, &library](fw::App& app) {
        if (unprepared) {
            // The line and the dialog in the interface's language.
            settings::preferences_load();
            stop_without_library(settings::translate_message(fmt::format("无法初始化开始指南：{}", *unprepared)),
                                 *unprepared);
        }
        start_app(app, script, std::move(library));
    });
    running() = false;
    // Whatever the quit path, no queued write is left behind.
    if (auto* shared = shared_store::shared(app)) shared->drain(app);
    return 0;
}

}  // namespace velto::main
