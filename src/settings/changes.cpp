/*
 * Turns an edit of the preferences into a saved record and then into the record in effect. A
 * setter hands its edit to update_preferences, which applies it to the newest requested record and
 * either starts a write through the host's runner or parks the result in the app-wide SaveQueue.
 * on_written installs a record with preferences_apply once its write has succeeded, updates the
 * windows and starts the parked write. After a failed write the installed preferences stay as they
 * were and the pending requests are dropped.
 */
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/settings/settings.hpp"

namespace velto::settings {

namespace {

// Writes run one at a time; a change asked for while one runs builds on the
// record asked for last and waits for its turn.
struct SaveQueue {
    // The record asked for last, written or not. It is empty when nothing is pending, and then
    // preferences_get() is the base for the next change.
    std::optional<Preferences> requested;
    struct Waiting {
        Preferences record;
        HostRef host;
        WriteRunner runner;
    };
    // One record at most waits. A later change replaces it but already contains its edits, so if B
    // and C arrive while A is being written, the writes are A and then C.
    std::optional<Waiting> waiting;
    bool in_flight = false;
};

SaveQueue& queue(fw::App& app) {
    if (!app.has_global<SaveQueue>()) app.set_global(SaveQueue{});
    return app.global<SaveQueue>();
}

void start_write(fw::App& app, Preferences record, HostRef host, const WriteRunner& runner);

// Steps after an installed change, in the window whose control was used.
void after_install(Host& host, const Preferences& old, const Preferences& now) {
    if (old.quick_hotkey != now.quick_hotkey) host.quick_hotkey_changed(now.quick_hotkey);
    if (old.theme_name() != now.theme_name() || old.english != now.english) {
        refresh_workspaces(host);
    } else if (theme::update_dark_mode(now.appearance)) {
        refresh_workspaces(host);
    }
    host.redraw();
}

void redraw_every_window(fw::App& app) {
    for (const fw::WindowHandle& w : app.windows())
        (void)w.update(app, [](fw::Window& win, fw::App&) { win.refresh(); });
}

void on_written(fw::App& app, const Preferences& record, const HostRef& host,
                const std::expected<void, std::string>& written) {
    SaveQueue& q = queue(app);
    q.in_flight = false;
    if (!written) {
        // What waits was built on the record that failed; nothing of it is kept.
        q.requested.reset();
        q.waiting.reset();
        // The headline follows the language still in effect.
        std::string text =
            std::string(i18n::english() ? "Could not save settings" : "设置保存失败") + ": " + written.error();
        (void)host(app, [&](Host& h) { h.show_error(text); });
        return;
    }
    // Taken before preferences_apply, because after_install compares the two records.
    const Preferences old = preferences_get();
    preferences_apply(record);
    std::optional<SaveQueue::Waiting> next = std::exchange(q.waiting, std::nullopt);
    // With a record waiting, requested stays set: it equals that record, and further changes must
    // build on it.
    if (!next) q.requested.reset();
    const bool reached = host(app, [&](Host& h) { after_install(h, old, record); });
    // Without the host, the steps that need just the app still run, so the open windows pick up
    // the new record.
    if (!reached) {
        (void)theme::update_dark_mode(record.appearance);
        redraw_every_window(app);
    }
    if (next) start_write(app, std::move(next->record), std::move(next->host), next->runner);
}

void start_write(fw::App& app, Preferences record, HostRef host, const WriteRunner& runner) {
    // Set before the runner is called. If a runner finished inside the call, setting the flag
    // afterwards would undo the reset in on_written and later changes would wait forever.
    queue(app).in_flight = true;
    runner(
        app, [record] { return preferences_write(record); },
        [record, host = std::move(host)](std::expected<void, std::string> written, fw::App& app) {
            on_written(app, record, host, written);
        });
}

}  // namespace

WriteRunner background_writes() {
    return [](fw::App& app, PreferenceWrite work, PreferenceWritten then) {
        app.background(std::move(work), std::move(then)).detach();
    };
}

Preferences requested_preferences(fw::App& app) {
    SaveQueue& q = queue(app);
    return q.requested ? *q.requested : preferences_get();
}

bool save_in_flight(fw::App& app) {
    // try_global lets this question be asked without creating the queue.
    auto* q = app.try_global<SaveQueue>();
    return q && q->in_flight;
}

void update_preferences(Host& host, const std::function<void(Preferences&)>& change) {
    fw::App& app = host.app();
    Preferences next = requested_preferences(app);
    change(next);
    SaveQueue& q = queue(app);
    // Stored even when the write starts at once, so that a change made during it does not begin
    // from the older installed record.
    q.requested = next;
    if (q.in_flight) {
        q.waiting = SaveQueue::Waiting{std::move(next), host.handle(), host.write_runner()};
        return;
    }
    start_write(app, std::move(next), host.handle(), host.write_runner());
}

void set_language(Host& host, std::size_t index) {
    update_preferences(host, [index](Preferences& p) { p.english = index == 1; });
}

void toggle_auto_update(Host& host) {
    // The flip works on the requested record, not the installed one: from false, a click asks for
    // true, and a second click during that write asks for false again.
    update_preferences(host, [](Preferences& p) { p.auto_update = !p.auto_update; });
}

void toggle_remote_images(Host& host) {
    update_preferences(host, [](Preferences& p) { p.remote_images = !p.remote_images; });
}

void set_appearance(Host& host, std::size_t index) {
    static constexpr std::string_view VALUES[] = {"", "light", "dark"};
    update_preferences(host, [index](Preferences& p) { p.appearance = std::string(VALUES[index < 3 ? index : 0]); });
}

void toggle_quick_hotkey(Host& host) {
    update_preferences(host, [](Preferences& p) { p.quick_hotkey = !p.quick_hotkey; });
}

void save_theme_preference(Host& host, std::string name, bool feishu) {
    // Capturing by reference is enough because update_preferences calls the edit before it returns
    // and does not keep it.
    update_preferences(host, [&](Preferences& p) {
        p.theme = name;
        p.feishu = feishu;
    });
}

void refresh_workspaces(Host& host) {
    host.refresh_after_preferences();
    host.redraw();
    host.for_each_other_host([](Host& other) { other.refresh_after_preferences(); });
    host.rebuild_menus();
    redraw_every_window(host.app());
}

void open_settings_section(Host& host, SettingsSection section) {
    host.end_shortcut_recording();
    SettingsState& st = host.settings_state();
    st.section = section;
    st.theme_menu.reset();
    st.scroll->set_offset({0, 0});
    host.clear_shortcut_message();
    if (host.page() != PAGE_SETTINGS) host.set_page(PAGE_SETTINGS);
    host.redraw();
}

}  // namespace velto::settings
