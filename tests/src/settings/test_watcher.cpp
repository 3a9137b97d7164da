/*
 * Changes real files in a themes folder, lets the fake clock run through one watcher pass at a
 * time and counts the page refreshes. The first listing has to be complete before a test changes
 * anything, since later passes are compared with it.
 */
#include "tests/src/settings/settings_fixture.hpp"

using namespace settings_test;

namespace {

// The watcher on a real folder, driven by the fake clock: every reload
// refreshes the page once, so the refresh count is the reload count.
class Watcher : public SettingsTest {
protected:
    fs::path folder() const { return root / "themes"; }
    fw::Entity<Page> start() {
        auto page = open_page();
        // Starts the watcher; the idle run after it lets the start-up work finish before the test
        // goes on.
        with_host(page, [](settings::Host& h) { settings::init_theme_list(h); });
        t.run_until_idle();
        return page;
    }
    // Moves the clock by one interval, then waits for the listing and any reload it causes.
    void pass() {
        t.advance_clock(800ms);
        t.run_until_idle();
    }
    // Sets an explicit age, so two writes in quick succession still differ in time.
    void set_time(const fs::path& p, std::chrono::seconds ago) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - ago);
    }
};

TEST_F(Watcher, ListsOnlyLowerCaseCssFilesInPathOrder) {
    write_file(folder() / "b.css", "x");
    write_file(folder() / "a.css", "xy");
    write_file(folder() / "THEME.CSS", "x");
    write_file(folder() / "notes.txt", "x");
    // A folder with a matching name must not be listed as a file.
    fs::create_directories(folder() / "dir.css");
    const auto files = themes::list_theme_files(folder());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, folder() / "a.css");
    EXPECT_EQ(files[0].size, 2u);
    EXPECT_EQ(files[1].path, folder() / "b.css");
    // Seconds, milliseconds or microseconds since 1970 would fall far below this bound.
    EXPECT_GT(files[0].modified, 1'000'000'000'000'000'000ull) << "nanoseconds";
    EXPECT_TRUE(themes::list_theme_files(root / "missing").empty());
}

TEST_F(Watcher, ReloadsOnceForEachChangeOfTheFolder) {
    write_file(folder() / "a.css", "aaaa");
    set_time(folder() / "a.css", 100s);
    auto page = start();
    pass();
    EXPECT_EQ(state(page).refreshes, 0) << "an unchanged folder reloads nothing";

    write_file(folder() / "a.css", "bbbb");  // same size, new time
    set_time(folder() / "a.css", 50s);
    pass();
    EXPECT_EQ(state(page).refreshes, 1);
    pass();
    EXPECT_EQ(state(page).refreshes, 1);

    write_file(folder() / "b.css", "x");
    pass();
    EXPECT_EQ(state(page).refreshes, 2);
    fs::remove(folder() / "b.css");
    pass();
    EXPECT_EQ(state(page).refreshes, 3);
    // A rename keeps size and time, so only the path reveals it.
    fs::rename(folder() / "a.css", folder() / "c.css");
    pass();
    EXPECT_EQ(state(page).refreshes, 4);

    write_file(folder() / "THEME.CSS", "x");
    pass();
    EXPECT_EQ(state(page).refreshes, 4) << "capital letters are not watched";
}

TEST_F(Watcher, AFolderThatAppearsLaterIsPickedUp) {
    auto page = start();
    pass();
    EXPECT_EQ(state(page).refreshes, 0);
    write_file(folder() / "new.css", "x");
    pass();
    EXPECT_EQ(state(page).refreshes, 1);
    fs::remove_all(folder());
    pass();
    EXPECT_EQ(state(page).refreshes, 2) << "going back to none is a change too";
}

TEST_F(Watcher, EndsWhenItsWindowClosesWhileAListingRuns) {
    { auto page = start(); }
    t.advance_clock(800ms);  // the pass's listing is now on the pool
    t.app().remove_window(t.window()->id());
    t.run_until_idle();
    EXPECT_FALSE(t.app().has_due_work()) << "no further pass is waiting";
    write_file(folder() / "a.css", "x");
    // Three intervals of 800 ms, enough for a surviving watcher to show itself.
    t.advance_clock(2400ms);
    t.run_until_idle();
    EXPECT_FALSE(t.app().has_due_work());
}

}  // namespace
