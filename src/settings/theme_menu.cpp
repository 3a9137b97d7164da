/*
 * Shows the theme popover in settings, applies the theme picked there by pointer or key, and runs
 * the copy, edit and remove actions on theme files. The menu's state is one optional string in the
 * settings state: empty means closed, otherwise it names the highlighted theme, which hovering and
 * the arrow keys both move. Theme entries come from the shared registry and are read under its
 * mutex. File actions change the disk first, then reload the registry, and only then look up
 * entries or save the preference. A repeating background listing reloads the themes when the files
 * change.
 */
#include <chrono>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/files.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::settings {

namespace {

using namespace std::chrono_literals;
constexpr auto WATCH_PERIOD = 800ms;

using i18n::english;

// Hands the current full_registry() value back to the loader, so a reload asks for the same extent
// as before instead of forcing a full load.
void reload_registry() { themes::load_theme_registry(preferences_get().theme_name(), themes::full_registry()); }

// Runs one pass and schedules the next only after its listing has been stored, so passes of one
// chain do not overlap. The real interval is therefore 800 ms plus the time the listing takes.
void watch_pass(fw::App& app, HostRef ref) {
    app.after(WATCH_PERIOD,
              [ref](fw::App& app) {
                  // The empty callback only asks whether the host still exists; if not, the chain
                  // ends here without touching the disk.
                  if (!ref(app, [](Host&) {})) return;
                  app.background([] { return themes::list_theme_files(); },
                                 [ref](std::vector<themes::ThemeFile> files, fw::App& app) {
                                     const bool changed = store_theme_files(std::move(files));
                                     const bool alive = ref(app, [&](Host& h) {
                                         if (changed) reload_themes(h);
                                     });
                                     if (alive) watch_pass(app, ref);
                                 })
                      .detach();
              })
        .detach();
}

// The condition groups as (english() && display_name_en), so an entry without an English name
// falls back to display_name in English too.
std::string entry_label(const themes::ThemeEntry& entry) {
    return english() && entry.display_name_en ? *entry.display_name_en : entry.display_name;
}

}  // namespace

// Tries the saved name, then the first registry entry, then a hard-coded one for an empty
// registry. The entry is returned by value because a reference into the registry would outlive the
// lock.
themes::ThemeEntry current_theme_entry() {
    const std::string name = preferences_get().theme_name();
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        const auto& entries = themes::REGISTRY().entries;
        for (const auto& e : entries)
            if (e.name == name) return e;
        if (!entries.empty()) return entries.front();
    }
    themes::ThemeEntry fallback;
    fallback.name = "craft";
    fallback.display_name = "Craft";
    fallback.builtin_css = std::string();
    return fallback;
}

// Shortens a path below the library to its relative part and gives other paths whole. The
// comparison goes component by component: with library /a/themes, /a/themes/x/y.css gives x/y.css,
// while /a/themes-old/y.css stays whole. It is purely lexical, so links and ".." are not resolved.
// An empty library matches nothing.
std::string css_description(const themes::ThemeEntry& entry, const std::filesystem::path& library) {
    if (!entry.path) return std::string(english() ? "Built in" : "内置主题");
    const std::filesystem::path& p = *entry.path;
    auto pi = p.begin();
    bool inside = !library.empty();
    for (auto li = library.begin(); inside && li != library.end(); ++li) {
        if (li->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *li) inside = false;
        else ++pi;
    }
    // A path equal to the library has no components left over, so it is shown whole rather than as
    // an empty string.
    if (inside && pi != p.end()) {
        std::filesystem::path rel;
        for (; pi != p.end(); ++pi) rel /= *pi;
        return rel.string();
    }
    return p.string();
}

// The caller must hold the registry lock while this runs, since entries points into the registry.
// The handlers run later, so they capture a copy of the name and a host handle, not the entry.
std::vector<fw::AnyElement> render_theme_options(Host& host, std::span<const themes::ThemeEntry> entries,
                                                 std::string_view highlighted, std::string_view current) {
    std::vector<fw::AnyElement> rows;
    auto ref = host.handle();
    for (const auto& entry : entries) {
        const std::string id = "theme-opt-" + entry.name;
        auto r = ui::menu_row_id(id, id);
        // The builder calls modify r in place, which is why their results can be dropped here and
        // below.
        if (entry.name == highlighted) std::move(r).bg(ui::black_alpha(0.045f));
        std::move(r).child(fw::div().flex_1().min_w(0).overflow_hidden().child(
            ui::label_button_id(std::string(i18n::tr(entry_label(entry))), id, fw::white())));
        std::optional<std::string_view> badge;
        // Edited is tested first, so an entry that is both edited and without built-in CSS shows
        // only "Edited".
        if (entry.edited) badge = english() ? "Edited" : "已修改";
        else if (!entry.builtin_css) badge = english() ? "Custom" : "自定义";
        auto badge_box = fw::div().flex_none().text_size(11).text_color(ui::rgb_color(0x737477));
        if (badge) std::move(badge_box).child(ui::label_button(*badge, id, fw::white()));
        std::move(r).child(std::move(badge_box));
        // The box keeps its width of 14 without an icon, so the rows line up whether or not they
        // are the current theme.
        auto check = fw::div().id(fw::ElementId(id + "-check")).flex_none().w(14);
        if (entry.name == current)
            std::move(check).child(
                ui::group_hover_style(fw::div().child(ui::icon("check", 14, ui::rgb_color(0x303335))), id));
        std::move(r)
            .child(std::move(check))
            .on_hover([ref, name = entry.name](bool entered, fw::Window&, fw::App& app) {
                if (!entered) return;
                (void)ref(app, [&](Host& h) {
                    auto& menu = h.settings_state().theme_menu;
                    // Leaving early when the row is already highlighted avoids a needless redraw.
                    if (menu == name) return;
                    menu = name;
                    h.redraw();
                });
            })
            .on_mouse_down(fw::MouseButton::Left,
                           [ref, name = entry.name](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                               app.stop_propagation();
                               (void)ref(app, [&](Host& h) { choose_theme(h, name); });
                           });
        rows.push_back(fw::into_any(std::move(r)));
    }
    return rows;
}

// Gives nothing unless the menu is open, the Appearance section is showing and the picker's bounds
// have been recorded, because the popover is placed from those bounds.
std::optional<fw::AnyElement> render_theme_menu(Host& host, fw::Window&) {
    SettingsState& st = host.settings_state();
    if (!st.theme_menu || host.page() != PAGE_SETTINGS || st.section != SettingsSection::Appearance ||
        !*st.theme_picker_bounds)
        return std::nullopt;
    const fw::Bounds picker = **st.theme_picker_bounds;
    auto menu = ui::popover_surface().id("theme-menu").occlude().flex();
    // Many user themes scroll inside the list rather than growing the menu off the window.
    auto list = fw::div().id("theme-menu-list").w(200).max_h(302).overflow_y_scroll().p_y(6).flex_col();
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        for (auto& r :
             render_theme_options(host, themes::REGISTRY().entries, *st.theme_menu, preferences_get().theme_name()))
            std::move(list).child(std::move(r));
    }
    std::move(menu).child(std::move(list));
    // The handler keeps the shared bounds cell rather than the picker copy, so it tests a press
    // against the bounds at that moment.
    auto ref = host.handle();
    std::move(menu).on_mouse_down_out(
        [ref, cell = st.theme_picker_bounds](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
            // A press on the picker is the picker's own: its click closes the menu.
            if (*cell && (*cell)->contains(e.position)) return;
            (void)ref(app, [](Host& h) {
                if (!h.settings_state().theme_menu) return;
                h.settings_state().theme_menu.reset();
                h.redraw();
            });
        });
    // The menu's top right corner sits 4 below the picker's bottom right: a picker ending at (500,
    // 120) puts it at (500, 124), and the menu extends to the left.
    return fw::into_any(fw::deferred(fw::anchored()
                                         .position({picker.right(), picker.bottom() + 4})
                                         .anchor(fw::Corner::TopRight)
                                         .child(std::move(menu)))
                            .priority(2));
}

// Toggles the menu. Opening requests a full load first if the registry is not full yet, and starts
// the highlight on current_name.
void picker_click(Host& host, std::string current_name) {
    auto& menu = host.settings_state().theme_menu;
    if (!menu) {
        if (!themes::full_registry()) themes::load_theme_registry(preferences_get().theme_name(), true);
        menu = std::move(current_name);
    } else {
        menu.reset();
    }
    host.redraw();
}

// The flag stays false when the name is unknown or its entry has no theme. The lock ends with its
// block, before the host is called.
void choose_theme(Host& host, const std::string& name) {
    bool feishu = false;
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        for (const auto& e : themes::REGISTRY().entries)
            if (e.name == name && e.theme) feishu = e.theme->base == 1;
    }
    host.settings_state().theme_menu.reset();
    host.redraw();
    save_theme_preference(host, name, feishu);
}

// Returns true when the key was used up. With the menu closed, or for a key not listed here, it
// returns false so that the caller can handle the key itself.
bool theme_picker_key(Host& host, std::string_view key) {
    auto& menu = host.settings_state().theme_menu;
    if (!menu) return false;
    if (key != "up" && key != "down" && key != "enter" && key != "space" && key != "escape") return false;
    if (key == "escape") {
        menu.reset();
        host.redraw();
        return true;
    }
    std::vector<std::string> names;
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        for (const auto& e : themes::REGISTRY().entries) names.push_back(e.name);
    }
    // With nothing to choose from, the key is still consumed and the menu stays open.
    if (names.empty()) return true;
    // A highlighted theme that a reload took away counts as the first.
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == *menu) {
            at = i;
            break;
        }
    if (key == "up" || key == "down") {
        // The highlight stops at both ends instead of wrapping: with three themes, down from index
        // 2 gives min(3, 2) = 2, and up from 0 stays at 0.
        menu = names[key == "up" ? (at == 0 ? 0 : at - 1) : std::min(at + 1, names.size() - 1)];
        host.redraw();
        return true;
    }
    // Passes the local copy of the name, because choose_theme resets the menu string while it
    // still needs its argument.
    choose_theme(host, names[at]);
    return true;
}

void reload_themes(Host& host) {
    reload_registry();
    refresh_workspaces(host);
}

void remove_theme(Host& host, const std::string& name) {
    if (auto r = themes::remove_theme_file(name); !r) {
        host.show_error(r.error());
        return;
    }
    // The reload must come before the search below, or the removed file's entry would still be
    // found.
    reload_registry();
    bool left = false;
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        for (const auto& e : themes::REGISTRY().entries) left = left || e.name == name;
    }
    // A name that is still listed after the reload keeps the preference; otherwise it moves to
    // "craft".
    if (!left) save_theme_preference(host, "craft", false);
    refresh_workspaces(host);
}

void duplicate_theme(Host& host, const std::string& name) {
    auto copy = themes::copy_theme(name);
    if (!copy) {
        host.show_error(copy.error());
        return;
    }
    // The copy has to be in the registry before its base can be looked up below.
    reload_registry();
    bool feishu = false;
    {
        std::shared_lock lock(themes::REGISTRY().mutex);
        for (const auto& e : themes::REGISTRY().entries)
            if (e.name == copy->first && e.theme) feishu = e.theme->base == 1;
    }
    save_theme_preference(host, copy->first, feishu);
    open_local_file(copy->second);
}

void edit_theme_css(Host& host, const std::string& name) {
    auto path = themes::editable_theme_file(name);
    if (!path) {
        host.show_error(path.error());
        return;
    }
    reload_themes(host);
    open_local_file(*path);
}

// Created on first use and kept until exit. Callers must hold its mutex to touch files.
ThemeFiles& THEME_FILES() {
    static ThemeFiles files;
    return files;
}

bool store_theme_files(std::vector<themes::ThemeFile> next) {
    std::lock_guard lock(THEME_FILES().mutex);
    auto& stored = THEME_FILES().files;
    // Compared before next is moved from. With nothing stored yet, any listing counts as a change,
    // even an empty one.
    const bool changed = !stored || *stored != next;
    stored = std::move(next);
    return changed;
}

// Stores a first listing as the baseline without reloading, then starts the watch, so the first
// pass has something to compare with. Each call starts a chain of its own.
void init_theme_list(Host& host) {
    fw::App& app = host.app();
    HostRef ref = host.handle();
    app.background([] { return themes::list_theme_files(); },
                   [ref](std::vector<themes::ThemeFile> files, fw::App& app) {
                       {
                           std::lock_guard lock(THEME_FILES().mutex);
                           THEME_FILES().files = std::move(files);
                       }
                       if (ref(app, [](Host&) {})) watch_pass(app, ref);
                   })
        .detach();
}

}  // namespace velto::settings
