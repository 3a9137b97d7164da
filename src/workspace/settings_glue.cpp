/*
 * Connects the settings pages to a workspace window. WorkspaceHost implements settings::Host by
 * forwarding each call to a Workspace and its context, and the Workspace methods further down
 * build one on the stack, pass it to the settings code and let it go. Work that outlives such a
 * call comes back through handle(), which keeps only a weak reference. Preference writes join the
 * shared store's queue once that store exists.
 */
#include "src/workspace/workspace.hpp"

#include "core/theme/theme.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/shortcuts_page.hpp"
#include "src/workspace/quick_note_state.hpp"

namespace velto::app {

namespace {

// Holds two references and owns nothing, so it must not outlive the workspace or the context it
// was built from. Code that has to come back later keeps handle(), not the host.
class WorkspaceHost : public settings::Host {
public:
    WorkspaceHost(Workspace& ws, fw::Context<Workspace>& cx) : ws_(ws), cx_(cx) {}

    fw::App& app() override { return cx_.app(); }
    settings::HostRef handle() override {
        // Captures the weak reference and not `this`, because the host is often a stack object
        // that is gone when the handle is called. Each call builds a new host around the context
        // it is given then, and the result tells whether the update took place.
        return [weak = cx_.weak_self()](fw::App& app, const std::function<void(settings::Host&)>& fn) {
            return weak
                .update(app,
                        [&](Workspace& ws, fw::Context<Workspace>& cx) {
                            WorkspaceHost host(ws, cx);
                            fn(host);
                        })
                .has_value();
        };
    }
    settings::SettingsState& settings_state() override { return ws_.settings_page; }
    std::uint8_t page() const override { return static_cast<std::uint8_t>(ws_.page); }
    void set_page(std::uint8_t page) override {
        // Numbers above Settings are dropped before the cast. This works only while Settings stays
        // the highest PageKind.
        if (page > static_cast<std::uint8_t>(PageKind::Settings)) return;
        ws_.set_page(static_cast<PageKind>(page), cx_);
    }
    bool sidebar_visible() const override { return ws_.sidebar_visible; }
    void set_sidebar_visible(bool visible) override { ws_.sidebar_visible = visible; }
    void show_error(std::string text) override { ws_.show_notice(NoticeKind::Error, std::move(text), cx_); }
    void redraw() override { cx_.notify(); }
    void refresh_after_preferences() override { ws_.refresh_after_preferences(cx_); }
    void for_each_other_host(const std::function<void(settings::Host&)>& fn) override {
        for (const auto& other : workspaces(cx_.app())) {
            // This host's own workspace is left out by entity id, since the caller already has it
            // in hand.
            if (other.id() == cx_.entity_id()) continue;
            // A window that closed meanwhile is skipped.
            (void)other.update(cx_.app(), [&](Workspace& ws, fw::Context<Workspace>& cx) {
                WorkspaceHost host(ws, cx);
                fn(host);
            });
        }
    }
    void rebuild_menus() override { install_app_menus(cx_.app()); }
    void quick_hotkey_changed(bool on) override {
        // The result is dropped here because the shortcuts page reads a failure from
        // quick_note::hotkey_error(). Switching off clears that message so it does not linger.
        if (on) (void)quick_note::refresh_global_hotkey();
        else quick_note::clear_hotkey_error();
        cx_.notify();
    }
    void end_shortcut_recording() override { ws_.stop_shortcut_recording(cx_); }
    void clear_shortcut_message() override { ws_.shortcut_error.reset(); }
    std::optional<fw::AnyElement> shortcuts_header(fw::Window& window) override {
        return shortcuts::render_shortcuts_header(ws_, window, cx_);
    }
    std::optional<fw::AnyElement> shortcuts_content(fw::Window&) override {
        return shortcuts::render_shortcut_settings(ws_, cx_);
    }
    void reset_all_shortcuts() override { ws_.reset_all_shortcuts(cx_); }
    // Through the library's worker, one job at a time with every other
    // writer of the folder, since its lock may not be taken twice at once.
    settings::WriteRunner write_runner() override {
        return [](fw::App& app, settings::PreferenceWrite work, settings::PreferenceWritten then) {
            // Looked up at each write, not when the runner is made, since the store is null until
            // start-up installs it. Until then the write takes the settings' own background path.
            auto* store = shared_store::shared(app);
            if (!store) {
                settings::background_writes()(app, std::move(work), std::move(then));
                return;
            }
            // The job ignores the store and cache it is lent; it queues only to keep its turn
            // among the other writes.
            store->run(
                app, [work = std::move(work)](store::Store&, store::ParsedFiles&) { return work(); },
                [then = std::move(then)](std::expected<void, std::string> written, fw::App& app) {
                    then(std::move(written), app);
                });
        };
    }

private:
    Workspace& ws_;
    fw::Context<Workspace>& cx_;
};

}  // namespace

// The caller owns the host, but the host still refers to this workspace and to cx.
std::unique_ptr<settings::Host> Workspace::settings_host(fw::Context<Workspace>& cx) {
    return std::make_unique<WorkspaceHost>(*this, cx);
}

fw::AnyElement Workspace::render_settings_page(fw::Window& window, fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    return settings::render_settings(host, window);
}

fw::AnyElement Workspace::render_settings_nav(fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    return settings::render_settings_nav_block(host);
}

fw::AnyElement Workspace::render_corner_buttons(fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    return settings::render_corner_buttons(host);
}

// Both parts feed one hasher, so a change in what either contributes changes the key, collisions
// aside.
std::uint64_t Workspace::corner_parts_key(fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    fw::KeyHasher h;
    settings::hash_corner_buttons(h, host);
    settings::hash_update_pill(h, cx.app());
    return h.finish();
}

std::optional<fw::AnyElement> Workspace::render_theme_menu(fw::Window& window, fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    return settings::render_theme_menu(host, window);
}

void Workspace::open_settings_section(settings::SettingsSection section, fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    settings::open_settings_section(host, section);
}

void Workspace::start_theme_watch(fw::Context<Workspace>& cx) {
    WorkspaceHost host(*this, cx);
    settings::init_theme_list(host);
}

void Workspace::system_appearance_changed(bool dark, fw::Context<Workspace>& cx) {
    theme::set_system_dark(dark);
    // Without a change to report there is nothing to redraw in any window.
    if (!theme::update_dark_mode(settings::preferences_get().appearance)) return;
    WorkspaceHost host(*this, cx);
    settings::refresh_workspaces(host);
}

// Depends on the theme in force at the call, so a stored result goes stale when the theme changes.
fw::Hsla search_placeholder_color() { return ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2225, 0.3f))); }

void Workspace::refresh_after_preferences(fw::Context<Workspace>& cx) {
    const fw::Hsla placeholder = search_placeholder_color();
    // The optional wrapper lets one loop serve both fields, though only search_field is optional
    // itself.
    for (const auto& field : {std::optional(shortcut_search), search_field}) {
        if (!field) continue;
        (void)field->update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
            // The field keeps its own copy of the colour, so it has to be set again here.
            f.placeholder_color = placeholder;
            fcx.notify();
        });
    }
    if (editor_) editor_->refresh_after_preferences(cx.app());
    cx.notify();
}

}  // namespace velto::app
