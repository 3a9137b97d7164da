#pragma once
// A stand-in for the window's root view that hosts the settings page: the
// navigation panel, the page and the theme menu, with counters of what the
// page asked of it. Shared by the tests and the benchmarks.

#include <functional>
#include <string>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/assets/assets.hpp"
#include "framework/label/label.hpp"
#include "core/themes/themes.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/widgets.hpp"

namespace settings_test {

namespace settings = velto::settings;

struct Page;

// Every page open in the test app, in opening order.
struct Pages {
    std::vector<fw::WeakEntity<Page>> all;
};

struct Page {
    settings::SettingsState state;
    std::uint8_t page = settings::PAGE_SETTINGS;
    bool sidebar = true;
    int refreshes = 0;
    int menu_builds = 0;
    bool popover_open = true;
    std::vector<std::string> errors;
    std::vector<bool> hotkey_changes;
    int resets = 0;

    fw::AnyElement render(fw::Window& window, fw::Context<Page>& cx);
};

class PageHost : public settings::Host {
public:
    PageHost(Page& page, fw::Context<Page>& cx) : page_(page), cx_(cx) {}
    fw::App& app() override { return cx_.app(); }
    settings::HostRef handle() override {
        return [weak = cx_.weak_self()](fw::App& app, const std::function<void(settings::Host&)>& fn) {
            return weak
                .update(app,
                        [&](Page& p, fw::Context<Page>& cx) {
                            PageHost h(p, cx);
                            fn(h);
                        })
                .has_value();
        };
    }
    settings::SettingsState& settings_state() override { return page_.state; }
    std::uint8_t page() const override { return page_.page; }
    void set_page(std::uint8_t page) override { page_.page = page; }
    bool sidebar_visible() const override { return page_.sidebar; }
    void set_sidebar_visible(bool v) override { page_.sidebar = v; }
    void show_error(std::string text) override { page_.errors.push_back(std::move(text)); }
    void redraw() override { cx_.notify(); }
    void refresh_after_preferences() override {
        ++page_.refreshes;
        page_.popover_open = false;
    }
    void for_each_other_host(const std::function<void(settings::Host&)>& fn) override {
        auto* pages = cx_.app().try_global<Pages>();
        if (!pages) return;
        for (const auto& weak : pages->all) {
            if (weak.id() == cx_.entity_id()) continue;
            (void)weak.update(cx_.app(), [&](Page& p, fw::Context<Page>& cx) {
                PageHost h(p, cx);
                fn(h);
            });
        }
    }
    void rebuild_menus() override { ++page_.menu_builds; }
    void quick_hotkey_changed(bool on) override { page_.hotkey_changes.push_back(on); }
    void reset_all_shortcuts() override { ++page_.resets; }

private:
    Page& page_;
    fw::Context<Page>& cx_;
};

// The settings rows under the corner buttons and the pill, where the sidebar
// holds them in the program; the page tests draw no sidebar.
inline fw::AnyElement settings_panel(settings::Host& host, float width) {
    auto header = fw::div()
                      .h(48)
                      .flex_shrink_0()
                      .flex_row()
                      .items_center()
                      .pl(16)
                      .pr(12)
                      .child(settings::render_corner_buttons(host))
                      .child(fw::div().flex_1());
    if (auto pill = settings::render_update_pill(host.app())) std::move(header).child(std::move(*pill));
    return fw::into_any(fw::div()
                            .w(width)
                            .h_full()
                            .flex_none()
                            .flex_col()
                            .text_color(velto::ui::rgb_color(velto::ui::TEXT_COLOR))
                            .font_family(".SystemUIFont")
                            .child(std::move(header))
                            .child(settings::render_settings_nav_block(host)));
}

inline fw::AnyElement Page::render(fw::Window& window, fw::Context<Page>& cx) {
    PageHost host(*this, cx);
    auto root = fw::div().size_full().flex_row().relative().bg(velto::ui::rgb_color(0xF7F7F7)).text_size(13);
    if (sidebar && (page == settings::PAGE_SETTINGS || page == settings::PAGE_TRASH))
        std::move(root).child(settings_panel(host, 240));
    if (page == settings::PAGE_SETTINGS) std::move(root).child(settings::render_settings(host, window));
    else std::move(root).child(fw::div().id("other-page").flex_1());
    if (auto menu = settings::render_theme_menu(host, window)) std::move(root).child(std::move(*menu));
    return fw::into_any(std::move(root));
}

// The text system, the embedded icons and the built-in themes, once per process.
inline void install_page_services() {
    static const bool done = [] {
        fw::install_text_system(std::make_shared<fw::TextSystem>());
        fw::set_asset_loader([](std::string_view path) -> std::optional<std::string> {
            auto bytes = fw::assets::load_text(path);
            if (!bytes) return std::nullopt;
            return std::string(*bytes);
        });
        std::vector<velto::themes::BuiltinTheme> rows;
        for (auto name : velto::themes::BUILTIN_THEME_NAMES)
            if (auto css = fw::assets::load_text("themes/" + std::string(name) + ".css"))
                rows.push_back({std::string(name), std::string(*css)});
        velto::themes::install_builtin_themes(std::move(rows));
        return true;
    }();
    (void)done;
}

}  // namespace settings_test
