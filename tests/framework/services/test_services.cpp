/*
 * Checks the framework's platform services without a real desktop: first the plain functions for
 * addresses, displays, file names and clipboard items, then the App calls on top of a fake
 * platform. The App tests share one pattern: a TestApp is built, the App is asked for something,
 * the fake's record is examined or its prompt answered, and run_until_idle() lets pending
 * callbacks run before the result is checked. Without that last step an answer may not have
 * arrived yet. The menu test also opens a window, to follow an action from the focused element to
 * the handlers of the App.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/services.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

TEST(OpenUrl, OnlyAbsoluteAddressesPass) {
    // Each case pairs an address with whether it passes. A file address needs an absolute path and
    // no host other than localhost; other schemes need something after the colon. A line break is
    // refused anywhere, while spaces in a file path are let through.
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"mailto:someone@example.com", true},
        {"file:///home/me/My Notes/a.md", true},  // spaces as callers build it
        {"file://localhost/tmp/a", true},
        {"file:/tmp/a", true},
        {"velto-md://doc/123", true},
        {"", false},
        {"example.com", false},
        {"/home/me/a.md", false},
        {"C:\\Users\\a.txt", false},  // a drive letter is no scheme
        {"https:", false},
        {"1http://x", false},
        {"file://otherhost/tmp/a", false},
        {"file:a.md", false},
        {"file://", false},
        {"https://example.com/\na", false},
    };
    // The address is printed on failure, as the loop gives each case the same line number.
    for (const auto& c : cases) EXPECT_EQ(fw::check_open_url(c.url).has_value(), c.ok) << c.url;
}

// The two displays sit side by side: the left covers x from 0 to 1920, the right from 1920 to
// 4480.
TEST(Displays, WindowsBelongToTheDisplayHoldingMostOfThem) {
    std::vector<fw::Display> displays{
        {0, "left", fw::bounds(0, 0, 1920, 1080), fw::bounds(0, 0, 1920, 1040), 1, true},
        {1, "right", fw::bounds(1920, 0, 2560, 1440), fw::bounds(1920, 0, 2560, 1440), 2, false},
    };
    EXPECT_EQ(fw::display_for_bounds(displays, fw::bounds(100, 100, 800, 600))->id, 0u);
    // The window spans x from 1700 to 2500, so 220 of its 800 units lie on the left display and
    // 580 on the right.
    EXPECT_EQ(fw::display_for_bounds(displays, fw::bounds(1700, 100, 800, 600))->id, 1u);  // mostly on the right
    EXPECT_EQ(fw::display_for_bounds(displays, fw::bounds(9000, 100, 800, 600))->id, 1u);  // off screen: nearest
    // Without displays there is nothing to choose, and the result is empty.
    EXPECT_FALSE(fw::display_for_bounds({}, fw::bounds(0, 0, 10, 10)));

    // Centring uses the display's full bounds, not the shorter second rectangle: (1080 - 800) / 2
    // = 140, where a height of 1040 would give 120.
    EXPECT_EQ(fw::centered_bounds(displays[0], {640, 800}), fw::bounds(640, 140, 640, 800));
    // The display's own origin is added: 1920 + (2560 - 1280) / 2 = 2560.
    EXPECT_EQ(fw::centered_bounds(displays[1], {1280, 800}), fw::bounds(2560, 320, 1280, 800));
    // With no display the window keeps its size and goes to the origin.
    EXPECT_EQ(fw::centered_bounds(std::nullopt, {1280, 800}), fw::bounds(0, 0, 1280, 800));
}

TEST(Services, SuggestedNamesAndNotificationBodiesStayPlainText) {
    EXPECT_EQ(fw::safe_file_name("报告 v2.pdf"), "报告 v2.pdf");
    // Only the slashes are replaced. The dots may stay, because without separators they no longer
    // lead to another folder.
    EXPECT_EQ(fw::safe_file_name("../../etc/passwd"), ".._.._etc_passwd");
    // A name of just two dots would still mean the parent folder, so it is replaced as a whole.
    EXPECT_EQ(fw::safe_file_name(".."), "_");
    // The ampersand is escaped once, and the entities made from < and > are not escaped again.
    // Quotes stay as they are.
    EXPECT_EQ(fw::escape_notification_markup("<b>R&D</b> \"x\""), "&lt;b&gt;R&amp;D&lt;/b&gt; \"x\"");
}

TEST(Clipboard, ItemsAnswerWithTheirFirstEntryOfEachKind) {
    // Two strings are given so that the order matters: text and metadata must both come from the
    // first, although an image stands before it.
    fw::ClipboardItem item{{fw::ClipboardImage{fw::ImageFormat::Gif, {1, 2}}, fw::ClipboardString{"a", "\"<title/>\""},
                            fw::ClipboardString{"b", std::nullopt}, fw::ClipboardHtml{"<p>a</p>"}}};
    EXPECT_EQ(item.text(), "a");
    EXPECT_EQ(item.metadata(), "\"<title/>\"");
    EXPECT_EQ(item.html(), "<p>a</p>");
    EXPECT_EQ(item.image_entry()->format, fw::ImageFormat::Gif);
    // Asking an empty item is allowed and gives no value.
    EXPECT_FALSE(fw::ClipboardItem{}.text());
    EXPECT_FALSE(fw::ClipboardItem::from_text("x").metadata());

    const std::pair<fw::ImageFormat, std::string_view> mime_types[] = {
        {fw::ImageFormat::Png, "image/png"},     {fw::ImageFormat::Jpeg, "image/jpeg"},
        {fw::ImageFormat::Webp, "image/webp"},   {fw::ImageFormat::Gif, "image/gif"},
        {fw::ImageFormat::Svg, "image/svg+xml"}, {fw::ImageFormat::Bmp, "image/bmp"},
        {fw::ImageFormat::Tiff, "image/tiff"},
    };
    for (auto [format, mime] : mime_types) EXPECT_EQ(fw::image_mime_type(format), mime);
}

TEST(Clipboard, ReadsWhatWasWrittenLast) {
    fw::TestApp t;
    EXPECT_FALSE(t.app().read_from_clipboard());
    t.app().write_to_clipboard(fw::ClipboardItem::from_text("plain", "\"<title/><p>rich</p>\""));
    t.app().write_to_clipboard(fw::ClipboardItem::from_html("标题", "<h1>标题</h1>"));
    auto item = t.app().read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "标题");
    EXPECT_EQ(item->html(), "<h1>标题</h1>");
    EXPECT_FALSE(item->metadata());  // the earlier copy's metadata went with it
    t.app().write_to_clipboard({});
    EXPECT_FALSE(t.app().read_from_clipboard());
}

// A view that only records what its callbacks receive, so the test can see whether an answer
// reached the view itself.
struct Picker {
    // One inner list for each answer, so a callback run twice would show up as a second entry.
    std::vector<std::vector<std::filesystem::path>> answers;
    std::optional<std::filesystem::path> saved;
    // `saved` is empty both before the answer and after a cancelled one; this flag tells the two
    // apart.
    bool save_answered = false;
    fw::AnyElement render(fw::Window&, fw::Context<Picker>&) { return fw::into_any(fw::div()); }
};

TEST(FileDialogs, AnswersReachTheViewWhileItLives) {
    fw::TestApp t;
    auto& fake = t.platform().services();
    auto view = t.app().make<Picker>([](fw::Context<Picker>&) { return Picker{}; });

    fw::PathPromptOptions options;
    options.multiple = true;
    options.prompt = "导入";
    options.extensions = {"md", "markdown", "mark", "txt", "xml"};
    (void)view.update(t.app(), [&](Picker&, fw::Context<Picker>& cx) {
        // Asked through the view's context, the callback receives the view as `self`. value()
        // throws if the answer is an error, which would fail the test.
        cx.prompt_for_paths(options, [](Picker& self, fw::PathsAnswer answer, fw::Context<Picker>&) {
              self.answers.push_back(answer.value());
          }).detach();
        fw::NewPathOptions save;
        save.directory = "/home/me/Downloads";
        save.suggested_name = "a/b.md";
        cx.prompt_for_new_path(save, [](Picker& self, fw::NewPathAnswer answer, fw::Context<Picker>&) {
              self.save_answered = true;
              self.saved = answer.value();
          }).detach();
    });
    ASSERT_TRUE(fake.path_prompt());
    EXPECT_EQ(*fake.path_prompt(), options);
    ASSERT_TRUE(fake.new_path_prompt());
    // The name was cleaned on its way to the platform: "a/b.md" arrives as "a_b.md".
    EXPECT_EQ(fake.new_path_prompt()->suggested_name, "a_b.md");

    // The fake returns true when a prompt was waiting for this answer.
    EXPECT_TRUE(fake.answer_path_prompt(std::vector<std::filesystem::path>{"/a/1.md", "/a/2.md"}));
    EXPECT_TRUE(fake.answer_new_path_prompt(std::optional<std::filesystem::path>{}));  // cancelled
    t.run_until_idle();
    const Picker& p = view.read(t.app());
    ASSERT_EQ(p.answers.size(), 1u);
    EXPECT_EQ(p.answers[0], (std::vector<std::filesystem::path>{"/a/1.md", "/a/2.md"}));
    EXPECT_TRUE(p.save_answered);
    EXPECT_FALSE(p.saved);
    // The single prompt has been answered, so there is none left to take this one.
    EXPECT_FALSE(fake.answer_path_prompt({}));

    // A cancelled task and a view that went away hear nothing.
    int heard = 0;
    {
        // The task is not detached, so it is destroyed at the closing brace, and that cancels the
        // callback.
        fw::Task task = t.app().prompt_for_paths({}, [&](fw::PathsAnswer, fw::App&) { ++heard; });
    }
    auto gone = t.app().make<Picker>([](fw::Context<Picker>&) { return Picker{}; });
    (void)gone.update(t.app(), [&](Picker&, fw::Context<Picker>& cx) {
        cx.prompt_for_paths({}, [&](Picker&, fw::PathsAnswer, fw::Context<Picker>&) { ++heard; }).detach();
    });
    // This lets go of the test's handle, so the view is gone before its answer comes.
    gone = {};
    // Both prompts are still open on the platform's side and accept an answer; it is the delivery
    // to the callbacks that must not happen.
    EXPECT_TRUE(fake.answer_path_prompt(std::vector<std::filesystem::path>{"/x"}));
    EXPECT_TRUE(fake.answer_path_prompt(std::vector<std::filesystem::path>{"/y"}));
    t.run_until_idle();
    EXPECT_EQ(heard, 0);
}

TEST(Notifications, AnswerAfterTheCallEvenWhenThePlatformAnswersAtOnce) {
    fw::TestApp t;
    auto& fake = t.platform().services();
    std::vector<fw::NotificationAnswer> answers;
    t.app()
        .show_notification({"周报", "10:00 <开会>"}, [&](fw::NotificationAnswer a, fw::App&) { answers.push_back(a); })
        .detach();
    // The callback must not run inside the call itself, or callers would be re-entered before
    // show_notification() returned.
    EXPECT_TRUE(answers.empty());
    t.run_until_idle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].has_value());
    // The angle brackets reach the platform unescaped: the App passes the text as given.
    EXPECT_EQ(fake.notifications, (std::vector<fw::Notification>{{"周报", "10:00 <开会>"}}));

    fake.notifications_available = false;
    t.app().show_notification({"a", "b"}, [&](fw::NotificationAnswer a, fw::App&) { answers.push_back(a); }).detach();
    t.run_until_idle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].error(), fw::NOTIFICATIONS_UNAVAILABLE);
    // The refused notification was not recorded, so the count stays at one.
    EXPECT_EQ(fake.notifications.size(), 1u);
}

TEST(Services, UrlsRevealAndDisplaysThroughTheApp) {
    fw::TestApp t;
    auto& fake = t.platform().services();
    EXPECT_TRUE(t.app().open_url("https://example.com"));
    // A refused address returns false and never reaches the platform, as the list below shows.
    EXPECT_FALSE(t.app().open_url("example.com"));
    EXPECT_EQ(fake.opened_urls, std::vector<std::string>{"https://example.com"});
    EXPECT_TRUE(t.app().reveal_path("/home/me/Velto.md"));
    // Only an absolute path can be revealed.
    EXPECT_FALSE(t.app().reveal_path("Velto.md"));
    EXPECT_EQ(fake.revealed_paths.size(), 1u);

    t.app().hide_other_apps();
    t.app().unhide_other_apps();
    EXPECT_EQ(fake.hide_other_apps_requests, 1);
    EXPECT_EQ(fake.unhide_other_apps_requests, 1);

    // This display lies left of the origin, so its x is negative.
    fake.display_list.push_back(
        {1, "second", fw::bounds(-1280, 0, 1280, 1024), fw::bounds(-1280, 0, 1280, 1024), 1, false});
    // The primary must be found by its flag, not by its place in the list.
    std::swap(fake.display_list[0], fake.display_list[1]);  // a platform that lists the primary second
    EXPECT_EQ(t.app().primary_display()->name, "test-0");
    fake.display_list.clear();
    EXPECT_FALSE(t.app().primary_display());
}

// Actions without data: the type alone tells the handlers apart.
struct Copy {};
struct Quit {};

// A view with one focusable element that handles Copy but not Quit. Quit therefore finds no
// handler in the window and has to go on to the App.
struct MenuProbe {
    std::shared_ptr<std::vector<std::string>> log;
    fw::FocusHandle focus;
    fw::AnyElement render(fw::Window&, fw::Context<MenuProbe>&) {
        // The handler gets its own share of the log, so it does not depend on the view object
        // staying where it is.
        auto L = log;
        return fw::into_any(fw::div().child(fw::div().key_context("Editor").track_focus(focus).on_action<Copy>(
            [L](const Copy&, fw::Window&, fw::App&) { L->push_back("editor:Copy"); })));
    }
};

TEST(MenuBar, ChosenItemsGoToTheActiveWindowThenToTheApp) {
    fw::TestApp t;
    auto& fake = t.platform().services();
    // add() gives a result that must be unwrapped; the value is what the menu items refer to.
    auto copy = *t.app().actions().add<Copy>("editor::Copy");
    auto quit = *t.app().actions().add<Quit>("workspace::Quit");
    auto log = std::make_shared<std::vector<std::string>>();
    t.app().on_action<Quit>([log](fw::App&) { log->push_back("app:Quit"); });
    t.app().on_action<Copy>([log](fw::App&) { log->push_back("app:Copy"); });

    std::vector<fw::Menu> menus{
        {"velto.md",
         {fw::MenuSystemSubmenu{"服务", fw::SystemMenuType::Services}, fw::MenuSeparator{},
          fw::MenuAction{"退出 velto.md", quit, std::nullopt}}},
        {"编辑", {fw::MenuAction{"拷贝", copy, fw::OsAction::Copy}}},
    };
    t.app().set_menus(menus);
    EXPECT_EQ(t.app().menus(), menus);
    EXPECT_EQ(fake.menus, menus);

    // No window yet: the app-level handler.
    EXPECT_TRUE(fake.choose_menu_item("拷贝"));
    auto view = t.open_view<MenuProbe>({400, 300}, [&](fw::Window&, fw::Context<MenuProbe>&) {
        return MenuProbe{log, {}};
    });
    // The action starts from the focused element, so without this the probe's handler would not be
    // reached.
    view.read(t.app()).focus.focus(*t.window());
    t.run_until_idle();
    EXPECT_TRUE(fake.choose_menu_item("拷贝"));  // the focused editor
    EXPECT_TRUE(fake.choose_menu_action(quit));  // nobody in the window: the app
    t.test_window()->simulate_active(false);
    EXPECT_EQ(t.app().active_window(), nullptr);
    EXPECT_TRUE(fake.choose_menu_item("拷贝"));   // inactive window: the app again
    EXPECT_FALSE(fake.choose_menu_item("服务"));  // the platform fills that one
    // Four choices were carried out and logged in order; the refused submenu left no entry.
    EXPECT_EQ(*log, (std::vector<std::string>{"app:Copy", "editor:Copy", "app:Quit", "app:Copy"}));
}

}  // namespace
