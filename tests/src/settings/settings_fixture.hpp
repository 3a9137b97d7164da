#pragma once
// A stand-in for the window's root view that hosts the settings page over a
// temporary library, and lookups into what it painted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/flags/flags.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "core/themes/themes.hpp"
#include "framework/app/elements.hpp"
#include "framework/assets/assets.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/settings/page_host.hpp"

namespace settings_test {

namespace fs = std::filesystem;
namespace settings = velto::settings;
namespace themes = velto::themes;
namespace theme = velto::theme;
using namespace std::chrono_literals;

inline fw::Hsla ui_black(float alpha) { return velto::ui::black_alpha(alpha); }

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
inline void write_file(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Renders whatever a test hands it.
struct Board {
    std::function<fw::AnyElement(fw::Window&)> build;
    fw::AnyElement render(fw::Window& w, fw::Context<Board>&) { return build(w); }
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_page_services();
        std::string tmpl = (fs::temp_directory_path() / "velto-settings-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        settings::Preferences prefs;
        prefs.english = false;
        install(prefs);
        {
            std::lock_guard lock(settings::THEME_FILES().mutex);
            settings::THEME_FILES().files.reset();
        }
    }
    void TearDown() override {
        t.run_until_idle();
        install(settings::Preferences{});
        (void)theme::update_dark_mode("");
        fs::remove_all(root);
    }

    // Installs `prefs` and loads the registry for its theme, as start-up does.
    void install(const settings::Preferences& prefs, bool all_themes = false) {
        settings::preferences_apply(prefs);
        themes::load_theme_registry(prefs.theme_name(), all_themes);
        (void)theme::update_dark_mode(prefs.appearance);
    }

    fw::Entity<Page> open_page(fw::Size size = {1000, 760}) {
        auto page = t.open_view<Page>(size, [](fw::Window&, fw::Context<Page>&) { return Page{}; });
        if (!t.app().has_global<Pages>()) t.app().set_global(Pages{});
        t.app().global<Pages>().all.push_back(page.downgrade());
        t.run_until_idle();
        return page;
    }
    void open_board(fw::Size size, std::function<fw::AnyElement(fw::Window&)> build) {
        (void)t.open_view<Board>(size, [&](fw::Window&, fw::Context<Board>&) { return Board{std::move(build)}; });
        t.run_until_idle();
    }
    Page& state(const fw::Entity<Page>& p) { return const_cast<Page&>(p.read(t.app())); }
    void with_host(const fw::Entity<Page>& p, const std::function<void(settings::Host&)>& fn) {
        (void)p.update(t.app(), [&](Page& page, fw::Context<Page>& cx) {
            PageHost h(page, cx);
            fn(h);
        });
    }
    void show(const fw::Entity<Page>& p, settings::SettingsSection s) {
        with_host(p, [s](settings::Host& h) { settings::open_settings_section(h, s); });
        t.run_until_idle();
    }
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.text() << " was not drawn";
        t.run_until_idle();
    }
    fw::Bounds bounds(const fw::ElementId& id) {
        auto b = t.bounds_of(id);
        EXPECT_TRUE(b) << id.text() << " was not drawn";
        return b.value_or(fw::Bounds{});
    }
    bool drawn(const fw::ElementId& id) { return t.bounds_of(id).has_value(); }

    // The solid fill of the last quad painted over exactly `b`.
    std::optional<fw::Hsla> fill_at(fw::Bounds b) {
        std::optional<fw::Hsla> found;
        for (auto* q : t.scene().all<fw::Quad>())
            if (q->bounds == b)
                if (auto* solid = std::get_if<fw::Hsla>(&q->background)) found = *solid;
        return found;
    }
    std::optional<fw::Hsla> fill_of(const fw::ElementId& id) { return fill_at(bounds(id)); }

    // Glyph ids painted with their baseline start inside `b`, in paint order.
    std::vector<std::uint32_t> glyphs_in(fw::Bounds b) {
        std::vector<std::uint32_t> ids;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (b.contains(g->origin))
                for (auto& glyph : g->glyphs) ids.push_back(glyph.id);
        return ids;
    }
    static std::vector<std::uint32_t> shaped(std::string_view text, float size = 13) {
        fw::TextRun run;
        run.len = text.size();
        run.font.family = ".SystemUIFont";
        auto line = fw::installed_text_system()->shape_line(text, size, std::span(&run, 1));
        std::vector<std::uint32_t> ids;
        for (auto& r : line.runs)
            for (auto& g : r.glyphs) ids.push_back(g.id);
        return ids;
    }
    // Whether the element shows `text` (its glyphs appear in order inside it).
    bool shows(const fw::ElementId& id, std::string_view text, float size = 13) {
        auto painted = glyphs_in(bounds(id));
        auto want = shaped(text, size);
        return !want.empty() && std::search(painted.begin(), painted.end(), want.begin(), want.end()) != painted.end();
    }

    void save(const std::string& name) {
        fs::path out = fs::path(VELTO_TEST_OUTPUT) / "settings" / name;
        fs::create_directories(out.parent_path());
        auto saved = t.save_png(out);
        ASSERT_TRUE(saved) << saved.error();
    }

    fs::path prefs_file() const { return root / "preferences.json"; }
    settings::Preferences prefs_on_disk() const {
        auto p = settings::parse_preferences(read_file(prefs_file()));
        EXPECT_TRUE(p) << "preferences.json does not read back";
        return p.value_or(settings::Preferences{});
    }

    fs::path root;
    fw::TestApp t;
};

}  // namespace settings_test
