#include "src/quick_note/quick_note.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/shared_store.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::quick_note {

namespace {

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
        if (!seen) continue;
        alive.push_back(handle);
        last = std::move(*seen);
    }
    app.set_global(QuickWindows{std::move(alive)});
    return last;
}

void open_with_settings(const store::Settings& settings, std::optional<std::string> document_id, fw::App& app) {
    std::optional<std::array<float, 2>> stored = settings.quick_note_size;
    if (app.has_global<PendingWindowSizes>())
        if (const auto& remembered = app.global<PendingWindowSizes>().quick_note)
            stored = std::array{remembered->width, remembered->height};
    const fw::Size size = usable_size(stored).value_or(DEFAULT_QUICK_SIZE);

    const std::optional<LiveWindow> last = prune(app);
    std::optional<fw::Display> display = last ? last->display : std::nullopt;
    if (!display) display = app.primary_display();
    const fw::Bounds bounds =
        quick_note_bounds(size, display, last ? std::optional<fw::Bounds>(last->bounds) : std::nullopt);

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
    QuickWindows windows = app.has_global<QuickWindows>() ? app.global<QuickWindows>() : QuickWindows{};
    windows.handles.push_back(*opened);
    app.set_global(std::move(windows));
    app.activate();
}

}  // namespace

fw::Bounds quick_note_bounds(fw::Size size, const std::optional<fw::Display>& display,
                             const std::optional<fw::Bounds>& last) {
    if (!display) return fw::centered_bounds(std::nullopt, size);
    const fw::Bounds& d = display->bounds;
    const float w = std::min(size.width, d.size.width - 32);
    const float h = std::min(size.height, d.size.height - 64);
    fw::Bounds out{{d.origin.x + (d.size.width - w) / 2, d.origin.y + (d.size.height - h) / 2}, {w, h}};
    if (last) {
        const fw::Point cascade{last->origin.x + CASCADE, last->origin.y + CASCADE};
        if (cascade.x + w <= d.origin.x + d.size.width - EDGE_MARGIN &&
            cascade.y + h <= d.origin.y + d.size.height - EDGE_MARGIN)
            out.origin = cascade;
    }
    return out;
}

void init(fw::App& app) {
    app.on_action<shortcuts::CatalogueAction<shortcuts::action_index("quick_note::QuickNew")>>(
        [](fw::App& app) { open_quick_note_window(std::nullopt, app); });
    if (settings::preferences_get().quick_hotkey) (void)refresh_global_hotkey();
}

void open_quick_note_window(std::optional<std::string> document_id, fw::App& app) {
    auto* shared = shared_store::shared(app);
    if (!shared) return open_with_settings({}, std::move(document_id), app);
    shared->run(
        app, [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s); },
        [document_id = std::move(document_id)](store::Settings settings, fw::App& app) mutable {
            open_with_settings(settings, std::move(document_id), app);
        });
}

}  // namespace velto::quick_note
