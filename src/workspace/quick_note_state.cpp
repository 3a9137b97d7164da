/*
 * Opens quick-note windows and carries window sizes between the running program and the stored
 * settings. Opening first loads the settings through the shared store; its answer chooses a size,
 * prunes the list of open windows to find the last one, places the new window and appends it to
 * the list. Sizes wait in the PendingWindowSizes global, filled by remember_window_size and merged
 * into the settings by save_window_sizes. The hot-key functions share one error message behind a
 * mutex.
 */
#include "src/workspace/quick_note_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/shared_store.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::quick_note {

namespace {

// An empty message means no error is recorded. Read or write it only with the mutex held.
struct HotkeyError {
    std::mutex mutex;
    std::optional<std::string> message;
};
HotkeyError& hotkey_state() {
    static HotkeyError state;
    return state;
}

struct LiveWindow {
    fw::Bounds bounds;
    std::optional<fw::Display> display;
};

// The quick-note windows still open, in order; the list keeps only those.
std::optional<LiveWindow> prune(fw::App& app) {
    if (!app.has_global<QuickWindows>()) return std::nullopt;
    std::vector<fw::WindowHandle> alive;
    std::optional<LiveWindow> last;
    for (const fw::WindowHandle& handle : app.global<QuickWindows>().handles) {
        auto seen = handle.update(app, [](fw::Window& window, fw::App& app) {
            return LiveWindow{window.window_bounds(), app.display_of(window)};
        });
        // No result means the window is gone, so its handle is left out of the new list.
        if (!seen) continue;
        alive.push_back(handle);
        // Overwritten by each live window, so the latest opened one wins: with A, B and C listed
        // and C closed, the list becomes A, B and the result describes B.
        last = std::move(*seen);
    }
    app.set_global(QuickWindows{std::move(alive)});
    return last;
}

void open_with_settings(const store::Settings& settings, std::optional<std::string> document_id, fw::App& app) {
    std::optional<std::array<float, 2>> stored = settings.quick_note_size;
    // A size remembered in this run replaces the stored one. If the winner is not usable the
    // default applies, without going back to the stored size.
    if (app.has_global<PendingWindowSizes>())
        if (const auto& remembered = app.global<PendingWindowSizes>().quick_note)
            stored = std::array{remembered->width, remembered->height};
    const fw::Size size = usable_size(stored).value_or(DEFAULT_QUICK_SIZE);

    // Must run before the new window joins the list, or that window would be its own cascade
    // reference.
    const std::optional<LiveWindow> last = prune(app);
    std::optional<fw::Display> display = last ? last->display : std::nullopt;
    if (!display) display = app.primary_display();
    const fw::Bounds bounds =
        quick_note_bounds(size, display, last ? std::optional<fw::Bounds>(last->bounds) : std::nullopt);

    // Sends out what was remembered before this opening; the size chosen above is not added to it.
    save_window_sizes(app);

    fw::WindowOptions options;
    options.bounds = bounds;
    options.minimum_size = {MIN_WINDOW_SIDE, MIN_WINDOW_SIDE};
    // Set once: a later change of language leaves an open window's title alone.
    options.title = std::string(i18n::tr("velto.md · 快速笔记"));
    options.focus = true;
    options.show = true;
    options.client_decorations = true;
    auto opened = app::open_workspace_window(app, options, {.quick_note = true, .document_id = std::move(document_id)});
    if (!opened) {
        std::fprintf(stderr, "无法打开快速笔记：%s\n", opened.error().c_str());
        return;
    }
    // The first opening finds no global, as prune does not create one. The new handle goes last,
    // which is what makes it the reference for the next cascade.
    QuickWindows windows = app.has_global<QuickWindows>() ? app.global<QuickWindows>() : QuickWindows{};
    windows.handles.push_back(*opened);
    app.set_global(std::move(windows));
    app.activate();
    // The application comes to the front with the window that had the focus;
    // the new window goes above it.
    (void)opened->update(app, [](fw::Window& window, fw::App&) { window.activate(); });
}

}  // namespace

std::optional<fw::Size> usable_size(const std::optional<std::array<float, 2>>& stored) {
    if (!stored) return std::nullopt;
    // One bad side rejects the pair: {800, 0} gives nullopt, while {300, 20000} is clamped to 480
    // × 16,384. NaN needs the isfinite test, since it would pass the comparison with zero.
    for (float side : *stored)
        if (!std::isfinite(side) || side <= 0) return std::nullopt;
    auto clamp = [](float side) { return std::clamp(side, MIN_WINDOW_SIDE, MAX_WINDOW_SIDE); };
    return fw::Size{clamp((*stored)[0]), clamp((*stored)[1])};
}

fw::Size main_window_size(const store::Settings& settings) {
    return usable_size(settings.window_size).value_or(DEFAULT_MAIN_SIZE);
}

fw::Bounds quick_note_bounds(fw::Size size, const std::optional<fw::Display>& display,
                             const std::optional<fw::Bounds>& last) {
    if (!display) return fw::centered_bounds(std::nullopt, size);
    const fw::Bounds& d = display->bounds;
    const float w = std::min(size.width, d.size.width - 32);
    const float h = std::min(size.height, d.size.height - 64);
    // The display's origin is added because a second display need not start at 0, 0. On a 1440 ×
    // 900 display at 0, 0, a 640 × 800 window keeps its size and is centred at 400, 50.
    fw::Bounds out{{d.origin.x + (d.size.width - w) / 2, d.origin.y + (d.size.height - h) / 2}, {w, h}};
    if (last) {
        const fw::Point cascade{last->origin.x + CASCADE, last->origin.y + CASCADE};
        // Only the right and bottom edges are tested, as the cascade moves right and down. In that
        // example the second window goes to 428, 78, its bottom at 878 within the limit of 892; a
        // third at 456, 106 would end at 906, so it is centred again.
        if (cascade.x + w <= d.origin.x + d.size.width - EDGE_MARGIN &&
            cascade.y + h <= d.origin.y + d.size.height - EDGE_MARGIN)
            out.origin = cascade;
    }
    return out;
}

void open_quick_note_window(std::optional<std::string> document_id, fw::App& app) {
    auto* shared = shared_store::shared(app);
    // Without a shared store the window still opens, at once and with default settings.
    if (!shared) return open_with_settings({}, std::move(document_id), app);
    shared->run(
        app, [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s); },
        [document_id = std::move(document_id)](store::Settings settings, fw::App& app) mutable {
            open_with_settings(settings, std::move(document_id), app);
        });
}

void remember_window_size(const fw::Window& window, bool quick_note, fw::App& app) {
    // A maximised or full-screen size would overwrite the normal one that the next window should
    // take.
    if (window.is_maximized() || window.is_fullscreen()) return;
    const fw::Size size = window.window_bounds().size;
    // Starts from the current global so that setting one kind of window keeps the size remembered
    // for the other.
    PendingWindowSizes pending =
        app.has_global<PendingWindowSizes>() ? app.global<PendingWindowSizes>() : PendingWindowSizes{};
    (quick_note ? pending.quick_note : pending.main) = size;
    app.set_global(pending);
}

void save_window_sizes(fw::App& app) {
    auto* shared = shared_store::shared(app);
    if (!shared || !app.has_global<PendingWindowSizes>()) return;
    // Copied into the job, which runs later without access to the app. The global is not cleared
    // after a save, so a later save writes the same sizes again unless newer ones were remembered.
    const PendingWindowSizes pending = app.global<PendingWindowSizes>();
    shared->run(
        app,
        [pending](store::Store& s, store::ParsedFiles&) -> std::expected<void, std::string> {
            // Read with its failures: defaults written over a damaged file
            // would drop the user's other settings.
            auto settings = store::read_settings(s);
            if (!settings) return std::unexpected(settings.error());
            // A kind of window with no remembered size keeps its stored value.
            if (pending.quick_note)
                settings->quick_note_size = std::array{pending.quick_note->width, pending.quick_note->height};
            if (pending.main) settings->window_size = std::array{pending.main->width, pending.main->height};
            return store::save_settings(s, *settings);
        },
        [](std::expected<void, std::string> saved, fw::App&) {
            if (!saved) std::fprintf(stderr, "无法保存窗口尺寸：%s\n", saved.error().c_str());
        });
}

std::expected<void, std::string> register_global_hotkey(std::string_view) {
    std::string message =
        i18n::english() ? "Global shortcuts are not supported on this platform yet" : "当前系统暂不支持全局快捷键";
    {
        // The lock covers only the shared copy; the message is copied there because the return
        // below moves the local one out.
        std::lock_guard lock(hotkey_state().mutex);
        hotkey_state().message = message;
    }
    return std::unexpected(std::move(message));
}

bool refresh_global_hotkey() {
    auto registered = register_global_hotkey(shortcuts::global_hotkey(shortcuts::shortcuts_file()));
    if (registered) return true;
    std::fprintf(stderr, "全局快捷键注册失败：%s\n", registered.error().c_str());
    return false;
}

std::optional<std::string> hotkey_error() {
    // The lock is held while the result is copied, so the caller gets its own string and needs no
    // lock to read it.
    std::lock_guard lock(hotkey_state().mutex);
    return hotkey_state().message;
}

// Clears the record only; the next registration attempt sets it again.
void clear_hotkey_error() {
    std::lock_guard lock(hotkey_state().mutex);
    hotkey_state().message.reset();
}

}  // namespace velto::quick_note
