/*
 * Checks that the home view's sort and list choice reach settings.json under the library root
 * without harming what the file already holds. Each test writes the file, opens the library,
 * queues saves with save_home_view and drains the shared store before it looks at the result. One
 * test follows two queued saves over a readable file, the other a save over a file that cannot be
 * read.
 */
#include "src/workspace/home_glue.hpp"

#include "tests/src/workspace/workspace_fixture.hpp"

namespace {

using namespace workspace_test;
namespace home = velto::home;

class HomeViewSave : public WorkspaceTest {
protected:
    fs::path settings() const { return root / "settings.json"; }
    void write(std::string_view text) const { std::ofstream(settings(), std::ios::binary) << text; }
    // Every job and its answer, the one in flight included.
    void drain() {
        auto* shared = velto::shared_store::shared(t.app());
        t.run_until_idle();
        ASSERT_EQ(shared->pending(), 0u);
    }
};

TEST_F(HomeViewSave, JobsRunInOrderAndKeepTheOtherSettings) {
    write(R"({"sidebar_width": 300, "window_size": [900, 600]})");
    open_library();
    // Both saves are queued with no drain between them and differ in both values, so the result
    // tells which ran last: Title gives "title", and true ends as home_list false.
    app::save_home_view(t.app(), home::HomeSort::Modified, false);
    app::save_home_view(t.app(), home::HomeSort::Title, true);
    drain();
    auto parsed = store::parse_settings(read_file(settings()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->home_sort, "title");
    EXPECT_FALSE(parsed->home_list);
    EXPECT_EQ(parsed->sidebar_width, 300.f);
    EXPECT_EQ(parsed->window_size, (std::array<float, 2>{900, 600}));
}

TEST_F(HomeViewSave, AnUnreadableFileStaysAndTheErrorLineIsPrinted) {
    struct Case {
        std::string name;
        bool directory;
    };
    const Case cases[] = {{"damaged", false}, {"a directory", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before leaves a plain file here, and create_directories cannot make a folder
        // beneath one.
        fs::remove_all(settings());
        // The text breaks off after a key, so it cannot parse; a save that started again from
        // defaults would lose the width of 300.
        const std::string damaged = R"({"sidebar_width": 300, "home_sort": )";
        if (c.directory) fs::create_directories(settings() / "inner");
        else write(damaged);
        open_library();
        ::testing::internal::CaptureStderr();
        // Capture starts after the library is open, so only output from the save and its drain is
        // searched.
        app::save_home_view(t.app(), home::HomeSort::Created, false);
        drain();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("无法保存主页视图："), std::string::npos) << err;
        if (c.directory) {
            EXPECT_TRUE(fs::is_directory(settings() / "inner"));
        } else {
            EXPECT_EQ(read_file(settings()), damaged);
        }
    }
}

}  // namespace
