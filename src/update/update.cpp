/*
 * Keeps one Updater as an application global and joins its hooks to the framework. Checks and
 * downloads run through the app's background call, and their completions look the global up again
 * before handing over the result. The first timed pass starts the repeating one. The free
 * functions at the end forward to the same updater, and do nothing or give an idle answer while
 * none is installed.
 */
#include "src/update/update.hpp"

#include "core/settings/settings.hpp"
#include "framework/app/window.hpp"

namespace velto::update {
namespace {

// Owns the two timer tasks beside the updater they drive; checks and downloads are detached
// instead.
struct UpdaterGlobal {
    Updater updater;
    fw::Task first_pass;
    fw::Task loop;
};

// Null until install_updater has run, so callers look it up at each use instead of keeping the
// pointer.
Updater* updater_of(fw::App& app) {
    auto* g = app.try_global<UpdaterGlobal>();
    return g ? &g->updater : nullptr;
}

void refresh_windows(fw::App& app) {
    for (const auto& handle : app.windows()) {
        (void)handle.update(app, [](fw::Window& w, fw::App&) { w.refresh(); });
    }
}

void auto_pass(fw::App& app) {
    if (auto* u = updater_of(app)) u->auto_check();
}

}  // namespace

void install_updater(fw::App& app, AppHooks hooks, UpdateContext context) {
    if (!hooks.auto_update) hooks.auto_update = [] { return settings::preferences_get().auto_update; };
    // The global belongs to the app, so hooks may hold it by address.
    fw::App* owner = &app;
    Updater::Hooks h;
    h.auto_update = hooks.auto_update;
    h.refresh = [owner] { refresh_windows(*owner); };
    h.show_notice = [owner, notice = hooks.show_notice](const std::string& text) {
        if (notice) notice(*owner, text);
    };
    h.spawn_check = [owner, context](bool manual) {
        owner
            ->background([context] { return check_for_update(context); },
                         [manual](CheckOutcome outcome, fw::App& app) {
                             if (auto* u = updater_of(app)) u->apply_check_result(std::move(outcome), manual);
                         })
            .detach();
    };
    // The manifest comes by reference but is copied into both closures, since they outlive this
    // call. The completion needs it again to tell which download the result belongs to.
    h.spawn_download = [owner, context](const Manifest& manifest) {
        owner
            ->background([context, manifest] { return download_update(context, manifest); },
                         [manifest](std::expected<std::filesystem::path, std::string> result, fw::App& app) {
                             if (auto* u = updater_of(app)) u->apply_download_result(std::move(result), manifest);
                         })
            .detach();
    };
    h.start_helper = [env = context.env](const std::filesystem::path& package) {
        return start_update_helper(env, package);
    };
    // Quitting goes through defer, so it does not run inside the updater call that asked for it.
    h.save_all_and_quit = [owner, quit = hooks.save_all_and_quit] {
        if (quit) owner->defer([quit](fw::App& app) { quit(app); });
    };

    // Stored with empty tasks first, because the timer callbacks find the updater through this
    // global.
    app.set_global(UpdaterGlobal{Updater(std::move(h)), {}, {}});
    auto& global = app.global<UpdaterGlobal>();
    global.first_pass = app.after(FIRST_CHECK_DELAY, [](fw::App& app) {
        auto_pass(app);
        if (auto* g = app.try_global<UpdaterGlobal>()) g->loop = app.every(CHECK_INTERVAL, auto_pass);
    });
}

UpdateStatus current_status(fw::App& app) {
    auto* u = updater_of(app);
    return u ? u->status() : UpdateStatus{Idle{}};
}

std::optional<std::string> notified_version(fw::App& app) {
    auto* u = updater_of(app);
    return u ? u->notified_version() : std::nullopt;
}

void check_now(bool manual, fw::App& app) {
    if (auto* u = updater_of(app)) u->check_now(manual);
}

void start_download(fw::App& app) {
    if (auto* u = updater_of(app)) u->start_download();
}

void launch_installer(fw::App& app) {
    if (auto* u = updater_of(app)) u->launch_installer();
}

}  // namespace velto::update
