/*
 * Checks the process-wide slots that hold scripted answers: one list of picked paths and one
 * clipboard with an html and a text part. A list of paths is handed out once and is then gone,
 * while the clipboard stays as filled until it is cleared. The last test puts ScriptedServices in
 * front of a TestServices desktop and follows each request to the slot first and to the desktop
 * when the slot is empty. Since the slots outlive a test, the fixture clears them both before and
 * after.
 */
#include <gtest/gtest.h>

#include "framework/platform/test/test_services.hpp"
#include "src/devtools/slots.hpp"

namespace {

namespace dt = velto::devtools;

class SlotsTest : public ::testing::Test {
protected:
    void SetUp() override { dt::clear_slots(); }
    void TearDown() override { dt::clear_slots(); }
};

TEST_F(SlotsTest, QueuedPathsAreTakenOnceThenTheDialogAsksAgain) {
    // Nullopt stands for "nothing queued", which the end of this test keeps apart from a queued
    // list that is empty.
    EXPECT_EQ(dt::take_queued_path(), std::nullopt);
    dt::queue_paths({"/a.png", ""});
    dt::queue_paths({"/b.png"});  // a later pick replaces the list
    auto first = dt::take_queued_path();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (std::vector<std::filesystem::path>{"/b.png"}));
    EXPECT_EQ(dt::take_queued_path(), std::nullopt);
    // An empty list is still an answer; the callers decide what it means.
    dt::queue_paths({});
    auto empty = dt::take_queued_path();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(SlotsTest, ClipboardPartsMergeInEitherOrderAndStayForLaterPastes) {
    // The clips are filled in the order given, and `want` lists the html part first, then the
    // text.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> clips;
        dt::ScriptedClipboard want;
    };
    const Case cases[] = {
        {"html alone gives empty text", {{"html", "<b>x</b>"}}, {"<b>x</b>", ""}},
        {"text alone has no html", {{"text", "plain"}}, {std::nullopt, "plain"}},
        {"html then text keeps the html", {{"html", "<i>h</i>"}, {"text", "t"}}, {"<i>h</i>", "t"}},
        {"text then html keeps the text", {{"text", "t"}, {"html", "<i>h</i>"}}, {"<i>h</i>", "t"}},
        {"any other kind is text", {{"md", "# x"}}, {std::nullopt, "# x"}},
        {"kind is case-sensitive", {{"HTML", "<p/>"}}, {std::nullopt, "<p/>"}},
        {"a second text replaces the first", {{"text", "a"}, {"text", "b"}}, {std::nullopt, "b"}},
    };
    for (const auto& c : cases) {
        dt::clear_slots();
        for (const auto& [kind, content] : c.clips) dt::fill_scripted_clipboard(kind, content);
        EXPECT_EQ(dt::scripted_clipboard(), c.want) << c.name;
        // Reading must not use the clipboard up, unlike take_queued_path, so the second read has
        // to match the first.
        EXPECT_EQ(dt::scripted_clipboard(), c.want) << c.name << " (read twice)";
    }
}

// What a scripted run's program sees: the slots in front of the desktop's
// clipboard and dialogs, everything else the desktop's.
TEST_F(SlotsTest, ScriptedServicesAnswerFromTheSlotsThenFromTheDesktop) {
    fw::TestServices desktop;
    desktop.clipboard = fw::ClipboardItem::from_text("desktop");
    dt::ScriptedServices services(desktop);

    EXPECT_EQ(services.read_from_clipboard(), desktop.clipboard);
    dt::fill_scripted_clipboard("html", "<b>x</b>");
    auto item = services.read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), std::optional<std::string>(""));
    EXPECT_EQ(item->html(), std::optional<std::string>("<b>x</b>"));
    // A copy inside the program still reaches the desktop.
    services.write_to_clipboard(fw::ClipboardItem::from_text("copied"));
    EXPECT_EQ(desktop.clipboard, fw::ClipboardItem::from_text("copied"));

    std::vector<fw::PathsAnswer> picked;
    dt::queue_paths({"/a.png", ""});
    services.prompt_for_paths({}, [&](fw::PathsAnswer a) { picked.push_back(std::move(a)); });
    ASSERT_EQ(picked.size(), 1u);
    // The list comes through unfiltered, with its empty second path, and the callback has already
    // run when the call returns.
    EXPECT_EQ(picked[0], (fw::PathsAnswer{std::vector<std::filesystem::path>{"/a.png", ""}}));
    EXPECT_FALSE(desktop.has_path_prompt());
    // Nothing queued: the desktop's dialog asks.
    services.prompt_for_paths({}, [&](fw::PathsAnswer a) { picked.push_back(std::move(a)); });
    EXPECT_TRUE(desktop.has_path_prompt());
    // The desktop's dialog is open but not answered, so the second callback has not run and the
    // count stays at one.
    EXPECT_EQ(picked.size(), 1u);

    // A queued folder is the dialog's Save in that folder, under the name it
    // suggests; a file path is taken as it stands.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    struct Case {
        std::vector<std::filesystem::path> queued;
        std::string suggested;
        std::optional<std::filesystem::path> want;
    };
    // The first path counts and the rest are ignored. An empty list or an empty first path gives
    // an answer without a path. For a folder only the file name of the suggestion is joined on, so
    // "../image.gif" ends up as image.gif inside the folder and does not climb out of it.
    const Case cases[] = {{{"/out.bin", "/other"}, "image.gif", "/out.bin"},
                          {{}, "image.gif", std::nullopt},
                          {{""}, "image.gif", std::nullopt},
                          {{folder}, "image.gif", folder / "image.gif"},
                          {{folder}, "../image.gif", folder / "image.gif"},
                          {{folder}, "", folder}};
    for (const auto& c : cases) {
        std::optional<fw::NewPathAnswer> got;
        dt::queue_paths(c.queued);
        fw::NewPathOptions options;
        options.suggested_name = c.suggested;
        services.prompt_for_new_path(options, [&](fw::NewPathAnswer a) { got = std::move(a); });
        // `got` tells that the callback ran. The answer inside it holds a value even in the rows
        // that want nullopt, as the missing path is one level further in.
        ASSERT_TRUE(got && got->has_value());
        EXPECT_EQ(**got, c.want) << c.suggested;
    }
    EXPECT_FALSE(desktop.has_new_path_prompt());
}

}  // namespace
