#include <gtest/gtest.h>

#include "src/devtools/slots.hpp"

namespace {

namespace dt = velto::devtools;

class SlotsTest : public ::testing::Test {
protected:
    void SetUp() override { dt::clear_slots(); }
    void TearDown() override { dt::clear_slots(); }
};

TEST_F(SlotsTest, QueuedPathsAreTakenOnceThenTheDialogAsksAgain) {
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
        EXPECT_EQ(dt::scripted_clipboard(), c.want) << c.name << " (read twice)";
    }
}

TEST_F(SlotsTest, RenderCounterAddsUp) {
    dt::editor_render_nanos() = 0;
    dt::editor_render_nanos().fetch_add(1500);
    dt::editor_render_nanos().fetch_add(500);
    EXPECT_EQ(dt::editor_render_nanos().load(), 2000u);
}

}  // namespace
