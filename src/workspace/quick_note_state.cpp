#include "src/workspace/quick_note_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/settings/settings.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/shared_store.hpp"

namespace velto::quick_note {

namespace {

struct HotkeyError {
    std::mutex mutex;
    std::optional<std::string> message;
};
HotkeyError& hotkey_state() {
    static HotkeyError state;
    return state;
}

}  // namespace

std::optional<fw::Size> usable_size(const std::optional<std::array<float, 2>>& stored) {
    if (!stored) return std::nullopt;
    for (float side : *stored)
        if (!std::isfinite(side) || side <= 0) return std::nullopt;
    auto clamp = [](float side) { return std::clamp(side, MIN_WINDOW_SIDE, MAX_WINDOW_SIDE); };
    return fw::Size{clamp((*stored)[0]), clamp((*stored)[1])};
}

fw::Size main_window_size(const store::Settings& settings) {
    return usable_size(settings.window_size).value_or(DEFAULT_MAIN_SIZE);
}

void remember_window_size(const fw::Window& window, bool quick_note, fw::App& app) {
    if (window.is_maximized() || window.is_fullscreen()) return;
    const fw::Size size = window.window_bounds().size;
    PendingWindowSizes pending =
        app.has_global<PendingWindowSizes>() ? app.global<PendingWindowSizes>() : PendingWindowSizes{};
    (quick_note ? pending.quick_note : pending.main) = size;
    app.set_global(pending);
}

void save_window_sizes(fw::App& app) {
    auto* shared = shared_store::shared(app);
    if (!shared || !app.has_global<PendingWindowSizes>()) return;
    const PendingWindowSizes pending = app.global<PendingWindowSizes>();
    shared->run(
        app,
        [pending](store::Store& s, store::ParsedFiles&) -> std::expected<void, std::string> {
            // Read with its failures: defaults written over a damaged file
            // would drop the user's other settings.
            auto settings = store::read_settings(s);
            if (!settings) return std::unexpected(settings.error());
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
    std::string message = settings::ENGLISH.load(std::memory_order_relaxed)
                              ? "Global shortcuts are not supported on this platform yet"
                              : "当前系统暂不支持全局快捷键";
    {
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
    std::lock_guard lock(hotkey_state().mutex);
    return hotkey_state().message;
}

void clear_hotkey_error() {
    std::lock_guard lock(hotkey_state().mutex);
    hotkey_state().message.reset();
}

}  // namespace velto::quick_note
