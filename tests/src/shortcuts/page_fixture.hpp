#pragma once
// A workspace over a temporary library with the default key tables and the
// user's shortcuts loaded as start-up does, and a board window that shows
// its settings page at the shortcuts section.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/theme/theme.hpp"
#include "src/workspace/shortcuts_page.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/quick_note_state.hpp"
#include "src/workspace/startup.hpp"
#include "tests/src/settings/page_host.hpp"
#include "tests/src/shortcuts/board.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace shortcut_page_test {

using namespace workspace_test;
namespace shortcuts = velto::shortcuts;
namespace settings = velto::settings;
using shortcut_board::Board;

class ShortcutPageTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        settings_test::install_page_services();
        velto::quick_note::clear_hotkey_error();
    }
    void TearDown() override {
        (void)velto::theme::update_dark_mode("");
        velto::quick_note::clear_hotkey_error();
        WorkspaceTest::TearDown();
    }

    // `file` is written as shortcuts.json first when given.
    void start(std::optional<std::string> file = std::nullopt, fw::Size size = {1000, 800}) {
        if (file) {
            std::ofstream(root / "shortcuts.json", std::ios::binary) << *file;
        }
        open_library();
        velto::main::bind_default_key_tables(t.app());
        t.app().set_global(shortcuts::load_shortcuts(t.app().keymap(), t.app().actions(), root / "shortcuts.json"));
        ws = open_window();
        board = t.open_view<Board>(size, [&](fw::Window&, fw::Context<Board>& cx) {
            Board b{ws};
            subscription =
                cx.observe(ws, [](Board&, const fw::Entity<app::Workspace>&, fw::Context<Board>& cx) { cx.notify(); });
            return b;
        });
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.open_settings_section(settings::SettingsSection::Shortcuts, cx);
            // The keys go where the window's keys go: through the workspace.
            w.focus_handle.focus(*t.window());
        });
    }

    const app::Workspace& state() { return read(ws); }
    shortcuts::Shortcuts& global() { return t.app().global<shortcuts::Shortcuts>(); }
    int bold_count() { return *board.read(t.app()).bold; }
    bool drawn(const std::string& id) { return t.bounds_of(fw::ElementId(id)).has_value(); }
    // Scrolls the page until the element is in the window below the title row.
    void reveal(const std::string& id) {
        for (int i = 0; i < 40; ++i) {
            auto b = t.bounds_of(fw::ElementId(id));
            const fw::Size vp = t.window()->viewport_size();
            if (!b || (b->top() >= 100 && b->bottom() <= vp.height)) return;
            t.simulate_scroll({vp.width / 2, vp.height / 2}, {0, vp.height / 2 - b->center().y});
            t.run_until_idle();
        }
    }
    void click(const std::string& id) {
        reveal(id);
        ASSERT_TRUE(t.simulate_click(fw::ElementId(id))) << id << " was not drawn";
        t.run_until_idle();
    }
    void press(std::string_view keys) {
        ASSERT_TRUE(t.simulate_keystrokes(keys)) << keys;
        t.run_until_idle();
    }
    std::string file() { return read_file(root / "shortcuts.json"); }
    // Every glyph run painted now, as its text would be matched: opacity and position only.
    std::vector<const fw::Primitive*> painted_in(fw::Bounds b) {
        std::vector<const fw::Primitive*> out;
        for (const auto& p : t.scene().primitives)
            if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && b.contains(g->origin)) out.push_back(&p);
        return out;
    }

    fw::Entity<app::Workspace> ws;
    fw::Entity<Board> board;
    fw::Subscription subscription;
};

}  // namespace shortcut_page_test
