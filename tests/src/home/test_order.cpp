/*
 * Exercises the home page's row order, the stored text of its sort mode, the fit of the search
 * box, the scrollbar arithmetic and the saving of the view. Rows built in memory pass through a
 * RowOrder, which answers with indices into them and keeps its last result between calls. The
 * layout rules are plain functions checked against tables of numbers. Only the saving tests touch
 * the disk: their fixture makes a new directory, and save_home_view is judged by what
 * settings.json holds afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/store/files.hpp"
#include "src/home/home.hpp"

using namespace velto;
using namespace velto::home;

namespace {

// The times come in the order modified, opened, created, so a case that needs only a creation time
// has to spell out two zeros first. An opened time of 0 stands for a document never opened.
DocRow row(std::string id, std::string title = "", std::uint64_t modified = 0, std::uint64_t opened = 0,
           std::uint64_t created = 0) {
    DocRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.modified = modified;
    r.opened = opened;
    r.created = created;
    return r;
}

// Through the order the page keeps, as the page sorts.
std::vector<std::string> ids_after_sort(const std::vector<DocRow>& rows, HomeSort sort) {
    // A new RowOrder for each call, so no order kept from an earlier case can take the place of a
    // sort.
    RowOrder order;
    std::vector<std::string> ids;
    for (std::size_t i : order.update(rows, HomeTab::All, sort)) ids.push_back(rows[i].id);
    return ids;
}

// Each case runs twice, as written and reversed, and must come out the same. That holds only if
// the comparison leaves no ties: where times or titles are equal, the id decides.
TEST(CompareRows, OrdersByMode) {
    struct Case {
        std::string name;
        std::vector<DocRow> rows;
        HomeSort sort;
        std::vector<std::string> want;
    };
    // In the Visited case the row never opened counts with its modified time 500, which falls
    // between the opened times 900 and 100. In the Title case bytes decide: Z is 0x5A, a is 0x61
    // and 中 starts with 0xE4, while the two empty titles fall back to the ids 4 and 5.
    const Case cases[] = {
        {"equal modified times in id order",
         {row("c", "", 50), row("a", "", 50), row("b", "", 90)},
         HomeSort::Modified,
         {"b", "a", "c"}},
        {"never opened placed by its modified time",
         {row("week", "", 10, 100), row("never", "", 500), row("today", "", 10, 900)},
         HomeSort::Visited,
         {"today", "never", "week"}},
        {"created newest first", {row("old", "", 0, 0, 1), row("new", "", 0, 0, 2)}, HomeSort::Created, {"new", "old"}},
        {"untitled first, upper before lower, Chinese after ASCII",
         {row("1", "中文"), row("2", "apple"), row("3", "Zebra"), row("5", ""), row("4", "")},
         HomeSort::Title,
         {"4", "5", "3", "2", "1"}},
        {"a prefix comes first", {row("1", "abc"), row("2", "ab")}, HomeSort::Title, {"2", "1"}},
        // Unsigned: a time past 2^63 is still the newest.
        {"times compare unsigned",
         {row("small", "", 5), row("huge", "", ~0ull)},
         HomeSort::Modified,
         {"huge", "small"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids_after_sort(c.rows, c.sort), c.want);
        std::vector<DocRow> reversed(c.rows.rbegin(), c.rows.rend());
        EXPECT_EQ(ids_after_sort(reversed, c.sort), c.want);
    }
}

// Text that is missing, empty, in another case or followed by a space gives Visited and no error,
// so nothing is trimmed or folded before the match.
TEST(HomeSortText, ReadsOnlyTheExactStoredTexts) {
    struct Case {
        std::optional<std::string> text;
        HomeSort want;
    };
    const Case cases[] = {
        {"visited", HomeSort::Visited}, {"modified", HomeSort::Modified},  {"created", HomeSort::Created},
        {"title", HomeSort::Title},     {"Modified", HomeSort::Visited},   {"TITLE", HomeSort::Visited},
        {"", HomeSort::Visited},        {std::nullopt, HomeSort::Visited}, {"modified ", HomeSort::Visited},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(missing)"));
        EXPECT_EQ(home_sort_from(c.text), c.want);
    }
    // The round trip ties both functions together: a mode spelled differently in one of them would
    // be saved and then read back as Visited.
    for (auto s : {HomeSort::Visited, HomeSort::Modified, HomeSort::Created, HomeSort::Title})
        EXPECT_EQ(home_sort_from(std::string(home_sort_text(s))), s);
}

TEST(RowOrder, KeepsTheOrderUntilRowsModeOrTabChange) {
    std::vector<DocRow> rows{row("a", "", 1), row("b", "", 3), row("c", "", 2)};
    rows[2].starred = 7;
    RowOrder order;
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(order.builds(), 1u);
    EXPECT_EQ(order.update(rows, HomeTab::Starred, HomeSort::Modified), (std::vector<std::size_t>{2}));
    // Changed in place with no version passed, so update has to find the new value by looking at
    // the rows. Row a goes from last with 1 to first with 9.
    rows[0].modified = 9;
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Title), (std::vector<std::size_t>{0, 1, 2}));
    rows[0].title = "z";
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Title), (std::vector<std::size_t>{1, 2, 0}));
    // Six calls, five builds: only the repeated second call was answered from the kept order.
    EXPECT_EQ(order.builds(), 5u);
}

// With the rows' version a frame of the same version reads no row, so an
// unchanged list of any length costs no walk; a new version that changed no
// sort key keeps the order without sorting again.
TEST(RowOrder, AFrameOfTheSameRowsVersionReadsNoRow) {
    std::vector<DocRow> rows{row("a", "", 1), row("b", "", 3), row("c", "", 2)};
    RowOrder order;
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified, 1), (std::vector<std::size_t>{1, 2, 0}));
    // The version stays at 1 on purpose. Whoever passes versions must raise them with each change,
    // or the old order stays, as the next call shows.
    rows[0].modified = 9;
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified, 1), (std::vector<std::size_t>{1, 2, 0}))
        << "the same version: the rows are not read";
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified, 2), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified, 3), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(order.builds(), 2u) << "a version whose keys are unchanged sorts nothing";
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Title, 3), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(order.update(rows, HomeTab::All, HomeSort::Modified), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(order.builds(), 4u) << "a mode, or no version, reads the rows again";
}

TEST(SearchBoxFit, WidthRule) {
    struct Case {
        std::string name;
        float w;
        bool sidebar;
        float sidebar_w;
        float title;
        SearchBoxFit want;
    };
    // In the first case W - S - 422 would be 578, but the width stops at 360. In the third the
    // sidebar counts as 240, so 760 - 240 - 422 leaves 98 and both flags turn false.
    const Case cases[] = {
        {"1280 with a 280 sidebar", 1280, true, 280, 34, {360, 320, true, true}},
        // W - S - 422 = 198: the box stays, its hint goes.
        {"hint drops below 200", 900, true, 280, 34, {198, 211, true, false}},
        // The sidebar is clamped to W - 540 = 220, but never below 240.
        {"button below 120", 760, true, 280, 34, {98, 211, false, false}},
        // Hidden sidebar: p = 92, so a long title decides sooner.
        {"sidebar hidden", 700, false, 280, 150, {184, 258, true, false}},
        // The stored width is clamped to at least 240.
        {"narrow stored sidebar", 1280, true, 100, 34, {360, 340, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search_box_fit(c.w, c.sidebar, c.sidebar_w, c.title), c.want);
    }
    EXPECT_EQ(box_hint_text("⌘ + J"), "⌘ J");
    EXPECT_EQ(box_hint_text("Ctrl + Shift + F"), "Ctrl Shift F");
}

TEST(ScrollbarThumb, LengthAndPosition) {
    const fw::Bounds strip{{100, 50}, {12, 400}};
    ScrollbarDrag idle;
    struct Case {
        std::string name;
        ScrollMetrics m;
        std::optional<fw::Bounds> want;
    };
    // The length is viewport over content times the strip: 400 / 4000 * 400 = 40. For 400000 that
    // would be 0.4, so it is raised to 32. The remaining 360 px of strip stand for the scroll
    // range of 3600, so an offset of -1800 moves the thumb by 180.
    const Case cases[] = {
        {"400 over 4000 at the top", {400, 4000, 0}, fw::Bounds{{100, 50}, {12, 40}}},
        {"half scroll", {400, 4000, -1800}, fw::Bounds{{100, 50 + 180}, {12, 40}}},
        {"very long content", {400, 400000, 0}, fw::Bounds{{100, 50}, {12, 32}}},
        {"shorter than the viewport", {400, 300, 0}, std::nullopt},
        {"exactly 1 px taller", {400, 401, 0}, std::nullopt},
        {"offset past the end clamps", {400, 4000, -9000}, fw::Bounds{{100, 50 + 360}, {12, 40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrollbar_thumb(strip, c.m, idle), c.want);
    }
    // A drag keeps the lengths of its press.
    ScrollbarDrag drag{true, 10, 4000, 40, false};
    // By the live metrics the thumb would be 400 / 800 * 400 = 200 long; the 40 held in the drag
    // wins.
    EXPECT_EQ(scrollbar_thumb(strip, {400, 800, 0}, drag), (fw::Bounds{{100, 50}, {12, 40}}));
    // The pointer at 240, less the strip's top 50 and the grip of 10 inside the thumb, leaves 180
    // of 360 px of travel, half of 3600. Without the grip the thumb would jump when a drag begins.
    EXPECT_FLOAT_EQ(scrollbar_drag_offset(50 + 10 + 180, strip, drag, 3600), -1800);
    EXPECT_FLOAT_EQ(scrollbar_drag_offset(2000, strip, drag, 3600), -3600);
    EXPECT_FLOAT_EQ(scrollbar_drag_offset(-500, strip, drag, 3600), 0);
}

// ---- saving the view ----

class SaveHomeView : public ::testing::Test {
protected:
    // The process id and test name keep tests running side by side apart. Leftovers are removed
    // first because one test relies on the file being missing.
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("velto-home-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        lib.root = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path file() const { return dir / "settings.json"; }
    std::string read() const {
        // A failed read becomes a text no test expects, so the comparison fails legibly and no
        // empty result is dereferenced.
        auto b = store::read_file(file());
        return b ? *b : std::string("(unreadable)");
    }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the save that follows.
    void write(std::string_view text) const { std::ofstream(file(), std::ios::binary) << text; }

    std::filesystem::path dir;
    store::Store lib;
};

TEST_F(SaveHomeView, KeepsTheOtherSettings) {
    write(R"({"sidebar_width": 312, "window_size": [1000, 700], "future_key": 1})");
    // The last argument is the opposite of the stored flag: false here is read back as home_list
    // true.
    ASSERT_TRUE(save_home_view(lib, HomeSort::Title, false));
    auto parsed = store::parse_settings(read());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->home_sort, "title");
    EXPECT_TRUE(parsed->home_list);
    EXPECT_EQ(parsed->sidebar_width, 312.f);
    EXPECT_EQ(parsed->window_size, (std::array<float, 2>{1000, 700}));
    // Looked up in the raw text, to show that a key foreign to these settings survives the
    // rewrite.
    EXPECT_NE(read().find("future_key"), std::string::npos);
}

TEST_F(SaveHomeView, StartsFromDefaultsOnlyWhenTheFileIsMissing) {
    ASSERT_TRUE(save_home_view(lib, HomeSort::Modified, true));
    auto parsed = store::parse_settings(read());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->home_sort, "modified");
    EXPECT_FALSE(parsed->home_list);
}

TEST_F(SaveHomeView, LeavesADamagedFileByteForByte) {
    // Cut off after the colon, so it cannot be parsed. Starting from defaults here would lose the
    // 312, which is why the save must fail and leave the text alone.
    const std::string damaged = "{\"sidebar_width\": 312, \"home_sort\": ";
    write(damaged);
    auto saved = save_home_view(lib, HomeSort::Created, false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(read(), damaged);
    EXPECT_EQ(save_failed_line(saved.error()), "无法保存主页视图：" + saved.error() + "\n");
}

TEST_F(SaveHomeView, LeavesADirectoryInItsPlace) {
    // The directory takes the settings file's own name and is not empty; inner still being there
    // shows that nothing was cleared to make room.
    std::filesystem::create_directories(file() / "inner");
    EXPECT_FALSE(save_home_view(lib, HomeSort::Created, false));
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inner"));
}

}  // namespace
