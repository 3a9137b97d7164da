/*
 * Checks where quick-note windows appear, what size they get and which document they show. The
 * tables call the sizing functions alone, while the fixture opens windows of a test application
 * over a stored library. Its open() lets the application go idle before bounds are read or another
 * window is opened, since a new window takes its place and size from what came before. The
 * shortcut test changes process-wide preferences and a process-wide error text, and puts both back
 * at its end.
 */
#include <cmath>
#include <limits>

#include "src/quick_note/quick_note.hpp"
#include "src/workspace/startup.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

namespace qn = velto::quick_note;

// The second rectangle starts 32 down and is 1048 high. Windows are centred on the whole display,
// (1080 - 800) / 2 = 140, yet their height is capped at 1016, which is 32 less than the second
// rectangle's.
const fw::Display DISPLAY{0, "d", {{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}, 1.f, true};

TEST(QuickNoteBounds, CentredCappedAndCascaded) {
    struct Case {
        const char* name;
        fw::Size size;
        // The window to cascade from: 28 px right and down, unless that ends less than 8 px from
        // the right or bottom edge. 260 + 28 + 800 = 1088 is too low, while 1244 + 28 + 640 = 1912
        // leaves exactly 8 and is kept.
        std::optional<fw::Bounds> last;
        fw::Bounds expected;
    } cases[] = {
        {"first", {640, 800}, std::nullopt, {{640, 140}, {640, 800}}},
        {"tall", {480, 2000}, std::nullopt, {{720, 32}, {480, 1016}}},
        {"cascade", {640, 800}, fw::Bounds{{640, 140}, {640, 800}}, {{668, 168}, {640, 800}}},
        // 1250 + 28 + 640 = 1918 lies within 8 px of the right edge: centred.
        {"near right edge", {640, 800}, fw::Bounds{{1250, 140}, {640, 800}}, {{640, 140}, {640, 800}}},
        {"near bottom edge", {640, 800}, fw::Bounds{{100, 260}, {640, 800}}, {{640, 140}, {640, 800}}},
        {"exactly 8 inside", {640, 800}, fw::Bounds{{1244, 244}, {640, 800}}, {{1272, 272}, {640, 800}}},
    };
    for (const auto& c : cases) EXPECT_EQ(qn::quick_note_bounds(c.size, DISPLAY, c.last), c.expected) << c.name;
    EXPECT_EQ(qn::quick_note_bounds({640, 800}, std::nullopt, std::nullopt),
              fw::centered_bounds(std::nullopt, {640, 800}));
}

TEST(WindowSizes, StoredSizesAreRaisedCappedOrIgnored) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        // A width below 480 is raised to it, and both sides stop at 16384. One unusable number, be
        // it NaN, infinite, zero or negative, drops the whole pair in favour of 1280 by 800.
        std::optional<std::array<float, 2>> stored;
        fw::Size main;
    } cases[] = {
        {std::nullopt, {1280, 800}},
        {std::array{300.f, 2000.f}, {480, 2000}},
        {std::array{1e9f, 1e9f}, {16'384, 16'384}},
        {std::array{nan, 800.f}, {1280, 800}},
        {std::array{inf, 800.f}, {1280, 800}},
        {std::array{0.f, 800.f}, {1280, 800}},
        {std::array{-5.f, 800.f}, {1280, 800}},
        {std::array{1000.f, 700.f}, {1000, 700}},
    };
    // Two functions work out this size from the same stored pair and must agree.
    for (const auto& c : cases) {
        EXPECT_EQ(velto::main::main_window_size(c.stored), c.main);
        velto::store::Settings settings;
        settings.window_size = c.stored;
        EXPECT_EQ(qn::main_window_size(settings), c.main);
    }
}

class QuickNote : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        // Real fonts and icons, so the saved picture shows the window.
        velto::main::install_text_and_assets();
    }
    // The quick-note windows open now, oldest first.
    std::vector<fw::Bounds> quick_bounds() {
        std::vector<fw::Bounds> out;
        if (!t.app().has_global<qn::QuickWindows>()) return out;
        // A handle whose window has closed gives no value and is passed over, so the result counts
        // open windows even before the list is pruned.
        for (const auto& handle : t.app().global<qn::QuickWindows>().handles)
            if (auto b = handle.update(t.app(), [](fw::Window& w, fw::App&) { return w.window_bounds(); }))
                out.push_back(*b);
        return out;
    }
    void open(std::optional<std::string> id = std::nullopt) {
        qn::open_quick_note_window(std::move(id), t.app());
        t.run_until_idle();
    }
    fw::TestWindow* newest() { return t.platform().windows().back(); }
};

TEST_F(QuickNote, FirstSecondAndAfterAllClosed) {
    add_document("Old", "", 1000);
    open_library();
    auto main = open_window();
    const std::size_t rows = read(main).rows.size();
    open();
    ASSERT_EQ(quick_bounds().size(), 1u);
    EXPECT_EQ(quick_bounds()[0], (fw::Bounds{{640, 140}, {640, 800}}));
    EXPECT_EQ(newest()->title(), "velto.md · 快速笔记");
    open();
    ASSERT_EQ(quick_bounds().size(), 2u);
    EXPECT_EQ(quick_bounds()[1], (fw::Bounds{{668, 168}, {640, 800}}));
    // The newest window, as drawn, to set beside the main window's size.
    const auto dir = fs::path(VELTO_TEST_OUTPUT) / "quick_note";
    fs::create_directories(dir);
    auto png = t.save_png(dir / "quick-note-window.png");
    EXPECT_TRUE(png) << (png ? "" : png.error());

    // Each one is a new empty document, never the most recent one.
    (void)main.update(t.app(), [](app::Workspace& w, auto& cx) { w.reload_rows(cx); });
    t.run_until_idle();
    // Two opens add two rows; showing the existing document again would have left the count as it
    // was.
    EXPECT_EQ(read(main).rows.size(), rows + 2);

    // Every quick-note window closed: the next one prunes the list, centred.
    for (auto* w : t.platform().windows()) {
        // The title tells quick notes from the main window, which stays open.
        if (w->title() == "velto.md · 快速笔记") {
            ASSERT_TRUE(w->simulate_close_request());
        }
    }
    t.run_until_idle();
    open();
    ASSERT_EQ(quick_bounds().size(), 1u);
    EXPECT_EQ(quick_bounds()[0], (fw::Bounds{{640, 140}, {640, 800}}));
}

TEST_F(QuickNote, StoredAndRememberedSizes) {
    {
        auto s = store::open_library_at(root);
        velto::store::Settings settings;
        // Too narrow and too tall for the display: it opens at 480 by 1016.
        settings.quick_note_size = std::array{300.f, 2000.f};
        settings.sidebar_width = 333;
        ASSERT_TRUE(store::save_settings(*s, settings));
    }
    open_library();
    auto main = open_window();
    open();
    ASSERT_EQ(quick_bounds().size(), 1u);
    EXPECT_EQ(quick_bounds()[0], (fw::Bounds{{720, 32}, {480, 1016}}));

    // A resized quick-note window gives the next its size; a maximised one
    // is never remembered.
    newest()->simulate_resize({700, 600});
    t.run_until_idle();
    // The window is zoomed before the larger size arrives, so 1900 by 1000 counts as maximised and
    // 700 by 600 stays the remembered size.
    newest()->zoom();
    newest()->simulate_resize({1900, 1000});
    t.run_until_idle();
    open();
    ASSERT_EQ(quick_bounds().size(), 2u);
    EXPECT_EQ(quick_bounds()[1].size, (fw::Size{700, 600}));
    auto s = store::open_library_at(root);
    const auto stored = store::load_settings(*s);
    EXPECT_EQ(stored.quick_note_size, (std::array{700.f, 600.f}));
    EXPECT_EQ(stored.sidebar_width, 333.f) << "other settings are kept";
}

TEST_F(QuickNote, OpensANamedDocument) {
    auto id = add_document("Named", "", 1000);
    // With a newer document present, the test shows that the id decides and not the latest date.
    add_document("Newer", "", 2000);
    open_library();
    auto main = open_window();
    open(id);
    auto ws = app::workspace_of(t.app(), t.app().windows().back());
    ASSERT_TRUE(ws);
    ASSERT_TRUE(ws->read(t.app()).open_id());
    EXPECT_EQ(*ws->read(t.app()).open_id(), id);
    EXPECT_TRUE(ws->read(t.app()).quick_note);
}

TEST(QuickNoteHotkey, UnsupportedHereInBothLanguages) {
    velto::settings::Preferences prefs;
    prefs.english = false;
    velto::settings::preferences_apply(prefs);
    // The error text outlives a single test, so one left behind would spoil the next check.
    qn::clear_hotkey_error();
    EXPECT_FALSE(qn::hotkey_error());
    EXPECT_FALSE(qn::refresh_global_hotkey());
    EXPECT_EQ(qn::hotkey_error(), "当前系统暂不支持全局快捷键");
    prefs.english = true;
    velto::settings::preferences_apply(prefs);
    // The message follows the language set when the call is made, and it is both returned and kept
    // for hotkey_error().
    auto registered = qn::register_global_hotkey("cmd-space");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "Global shortcuts are not supported on this platform yet");
    EXPECT_EQ(qn::hotkey_error(), "Global shortcuts are not supported on this platform yet");
    qn::clear_hotkey_error();
    EXPECT_FALSE(qn::hotkey_error());
    velto::settings::preferences_apply(velto::settings::Preferences{});
}

}  // namespace
}  // namespace workspace_test
