#include "src/workspace/startup.hpp"

#include <algorithm>

#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "workspace_fixture.hpp"

namespace workspace_test {
namespace {

class StartupTest : public WorkspaceTest {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velto-start-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        velto::main::startup_hooks() = {};
        WorkspaceTest::TearDown();
    }
    std::size_t bindings_in(std::string_view context) {
        std::size_t n = 0;
        for (const auto& b : t.app().keymap().bindings()) n += b.context && *b.context == context;
        return n;
    }
};

TEST_F(StartupTest, EveryDefaultTableSurvivesAShortcutChange) {
    velto::main::startup_hooks().key_tables.push_back([](fw::App& app) {
        static constexpr velto::shortcuts::ChordSpec TABLE[] = {{"escape", "editor::Undo", "ReminderPopover"}};
        ASSERT_TRUE(velto::shortcuts::bind_localized(app.keymap(), app.actions(), TABLE));
    });
    velto::main::start_app(t.app(), true);
    t.run_until_idle();
    struct Case {
        const char* context;
        std::size_t bindings;
    } cases[] = {{"TextField", 23}, {"Lightbox", 12}, {"ReminderPopover", 1}};
    auto& sc = t.app().global<velto::shortcuts::Shortcuts>();
    auto defaults_in = [&](std::string_view context) {
        std::size_t n = 0;
        for (const auto& d : sc.defaults) n += d.binding.context && *d.binding.context == context;
        return n;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bindings_in(c.context), c.bindings) << c.context;
        EXPECT_EQ(defaults_in(c.context), c.bindings) << c.context << " is among the captured defaults";
    }
    ASSERT_TRUE(velto::shortcuts::set_shortcut(sc, t.app().keymap(), "workspace::NewDoc", "cmd-shift-y"));
    for (const auto& c : cases) EXPECT_EQ(bindings_in(c.context), c.bindings) << c.context << " after the change";
    EXPECT_GT(bindings_in("Editor"), 0u);
    EXPECT_GT(bindings_in("EditorRO"), 0u);
    for (const auto& b : t.app().keymap().bindings()) {
        if (!b.context) continue;
        EXPECT_NE(std::ranges::find(velto::shortcuts::KEY_CONTEXTS, *b.context), velto::shortcuts::KEY_CONTEXTS.end())
            << *b.context << " is a key context elements declare";
    }
}

TEST_F(StartupTest, StartUpOpensOneWorkspaceWindowWithMenusAndTheLibrary) {
    velto::main::start_app(t.app(), true);
    t.run_until_idle();
    ASSERT_EQ(t.app().windows().size(), 1u);
    auto all = velto::app::workspaces(t.app());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().read(t.app()).rows.size(), 1u) << "a new empty document";
    EXPECT_EQ(t.app().menus().size(), 4u);
    EXPECT_FALSE(t.platform().quit_requested());
    EXPECT_EQ(t.window()->viewport_size(), (fw::Size{1280, 800})) << "no saved size";
    auto note = t.bounds_of("note");
    auto editor = t.bounds_of(fw::ElementId("editor-text", std::int64_t{0}));  // the title
    auto close = t.bounds_of("window-close");
    ASSERT_TRUE(note);
    ASSERT_TRUE(editor) << "the open document is drawn";
    ASSERT_TRUE(close) << "the window draws its own caption buttons";
    EXPECT_GT(editor->size.height, 20);
    EXPECT_NEAR(close->origin.x + close->size.width, 1280 - 7, 1) << "at the top right";
    EXPECT_LT(close->origin.y, 48);
    fs::create_directories(fs::path(VELTO_TEST_OUTPUT) / "workspace");
    auto png = t.save_png(fs::path(VELTO_TEST_OUTPUT) / "workspace" / "started-window.png");
    EXPECT_TRUE(png) << (png ? "" : png.error());
}

// A library that cannot be opened ends the program, and says why in a dialog
// first: a user who started it from the desktop never sees standard error.
TEST_F(StartupTest, ALibraryThatCannotOpenIsExplainedBeforeTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying run makes a library folder of its own, so the patterns name
    // the folder by its prefix. The fixture's interface is in English.
    struct Case {
        const char* name;
        const char* spoiled;
        void (*spoil)(const fs::path& at);
        const char* says;
    } cases[] = {
        {"docs is a file", "docs", [](const fs::path& at) { std::ofstream(at) << "x"; },
         "[^>]*/velto-start-[^/>]*/docs"},
        {"format.json is a folder", "format.json", [](const fs::path& at) { fs::create_directories(at / "in"); },
         "[^>]*/velto-start-[^/>]*/format\\.json"},
        {"the lock is a folder", ".lock", [](const fs::path& at) { fs::create_directories(at / "in"); },
         "Could not lock the library [^>]*/velto-start-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        c.spoil(root / c.spoiled);
        velto::main::startup_hooks().show_fatal_error = [](const std::string& text) {
            std::fprintf(stderr, "dialog<%s>\n", text.c_str());
        };
        EXPECT_EXIT(velto::main::start_app(t.app(), true), ::testing::ExitedWithCode(EXIT_FAILURE),
                    std::string("dialog<Could not open the library: ") + c.says);
    }
}

TEST_F(StartupTest, TheDefaultBindingsReachTheirActions) {
    velto::main::start_app(t.app(), true);
    struct Case {
        const char* keys;
        const char* action;
    } cases[] = {
        {"ctrl-]", "workspace::ToggleSidebar"},
        {"ctrl-\\", "workspace::ToggleSidebar"},
        {"ctrl-shift-h", "workspace::ReplaceInDoc"},
        {"ctrl-h", "workspace::ReplaceInDoc"},
        {"ctrl-n", "workspace::NewDoc"},
        {"ctrl-alt-n", "workspace::NewDoc"},
        {"ctrl-q", "workspace::Quit"},
        {"f11", "workspace::ToggleFullScreen"},
    };
    for (const auto& c : cases) {
        auto id = t.app().actions().id_of(c.action);
        ASSERT_TRUE(id) << c.action;
        bool found = false;
        for (const auto& b : t.app().keymap().bindings())
            found |= b.action == *id && !b.context && b.keys.size() == 1 &&
                     b.keys[0].text() == fw::Keystroke::parse(c.keys)->text();
        EXPECT_TRUE(found) << c.keys << " -> " << c.action;
    }
}

TEST(MainWindowSize, EachSideIsAtLeast480) {
    struct Case {
        std::optional<std::array<float, 2>> saved;
        fw::Size size;
    } cases[] = {{std::nullopt, {1280, 800}},
                 {std::array<float, 2>{300, 2000}, {480, 2000}},
                 {std::array<float, 2>{900, 100}, {900, 480}}};
    for (const auto& c : cases) EXPECT_EQ(velto::main::main_window_size(c.saved), c.size);
}

}  // namespace
}  // namespace workspace_test
