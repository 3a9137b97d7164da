// The link panel and the link card on the editor's own page, as a user meets
// them: keys and clicks in the panel, the pointer resting on a link, the
// card's buttons and its more menu, and pictures of both.

#include "core/i18n/i18n.hpp"
#include "src/editor/link/link.hpp"
#include "tests/src/editor/link/linked_text.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace {

using namespace velto;
using namespace velto::overlays::testing;

// Fixture for both popovers. Blocks are named by their index in the document and turned into ids
// here, offsets are bytes in the block's text, and `url` picks the address field when true and the
// text field when false.
struct Links : Menu {
    using Menu::Menu;
    // The open panel's address or text field.
    fw::Entity<input::TextField> entity(bool url) {
        // std::get throws when another popover, or none, is open, so the field helpers may be
        // called only while the link panel is.
        const auto& panel = std::get<popover::LinkPanel>(ed().overlay);
        return url ? panel.url.entity : panel.text.entity;
    }
    const input::TextField& field(bool url) { return entity(url).read(t.app()); }
    bool focused(bool url) { return field(url).focus_handle.is_focused(*t.window()); }
    void set_field(bool url, std::string_view text) {
        (void)entity(url).update(t.app(), [&](input::TextField& f, fw::Context<input::TextField>& cx) {
            // The range spans the whole present text, so the new text replaces it instead of
            // joining it.
            input::text_field_replace_range(f, cx, 0, f.text.size(), text);
        });
        settle();
    }
    // Reads the last drawn layout, so the block must be on screen. A range that wraps gives more
    // than one rectangle, in line order.
    std::vector<fw::Bounds> rects(std::size_t block, std::size_t start, std::size_t end) {
        return ed().layout->at(id(block)).rects_for_range(start, end);
    }
    // Moves the test's own clock, so nothing really sleeps, then settles so that timers which came
    // due show on the page.
    void wait(int ms) {
        t.advance_clock(std::chrono::milliseconds(ms));
        settle();
    }
    // Rests the pointer on the link for the card's second.
    void rest_on(std::size_t block, std::size_t start, std::size_t end) {
        // Only the first rectangle is used, so a wrapped link is hovered on its first line. The
        // range must be laid out, or there is no element 0 to take.
        move_to(rects(block, start, end)[0].center());
        wait(1000);
    }
    // Takes the offset where the link starts and asks one byte further in, past the boundary with
    // the plain text before it: link_at(0, 3) reads the style at 4.
    std::optional<std::string> link_at(std::size_t block, std::size_t offset) {
        return doc().blocks[block].text.style_at(offset + 1).link;
    }
    // No toast reads as an empty string, so a comparison with the wanted text fails plainly
    // instead of dereferencing nothing.
    std::string toast() {
        const auto& t = ed().image.toast;
        return t ? *t->message : std::string();
    }
};

// ---- the panel

TEST(LinkPanel, ASelectedWordAsksOnlyForTheAddressAndACaretForBoth) {
    Links m(doc_of({para("hello world")}));
    m.select({m.id(0), 0}, {m.id(0), 5});
    m.keys("ctrl-k");
    const auto url_only = m.bounds("link-panel");
    ASSERT_TRUE(url_only);
    EXPECT_TRUE(m.focused(true));
    m.keys("tab");
    EXPECT_TRUE(m.focused(true)) << "one field: Tab stays";
    m.keys("escape");
    EXPECT_FALSE(m.shown("link-panel"));
    EXPECT_TRUE(m.ed().focus_handle.is_focused(*m.t.window()));

    // Offset 11 is the end of the text, so nothing is selected and the panel has to ask for the
    // link's text as well.
    m.caret(m.id(0), 11);
    m.keys("ctrl-k");
    const auto both = m.bounds("link-panel");
    ASSERT_TRUE(both);
    // A second 30 px row and the 10 px gap; the labels widen it.
    EXPECT_NEAR(both->size.height - url_only->size.height, 40, 0.5f);
    EXPECT_GT(both->size.width, url_only->size.width);
    EXPECT_EQ(m.field(false).text, "");
    EXPECT_EQ(m.field(true).text, "");
    // With two fields the text comes first. The later tests count on this: they type the text,
    // press Tab and type the address.
    EXPECT_TRUE(m.focused(false));
    m.keys("tab");
    EXPECT_TRUE(m.focused(true));
    m.keys("shift-tab");
    EXPECT_TRUE(m.focused(false));
}

TEST(LinkPanel, TheConfirmButtonFollowsTheAddress) {
    Links m(doc_of({para("ab ")}));
    m.caret(m.id(0), 3);
    m.keys("ctrl-k");
    const fw::Hsla disabled = ui::fw_color(theme::adapt_color(theme::hex_hsla(0x3A85F7, 0.4f)));
    ASSERT_TRUE(m.fill_of("link-ok"));
    EXPECT_TRUE(same_colour(*m.fill_of("link-ok"), disabled));
    // Neither a press nor Enter confirms an empty address.
    m.press("link-ok");
    // Tab takes the keyboard from the text field to the address, so Enter is tried there and the
    // address typed below lands in the right field.
    m.keys("tab");
    m.keys("enter");
    EXPECT_TRUE(m.shown("link-panel"));
    EXPECT_EQ(m.text(0), "ab ");

    m.type("example.com");
    m.move_to({5, 690});  // off the button, which shows its hover colour
    ASSERT_TRUE(m.fill_of("link-ok"));
    EXPECT_TRUE(same_colour(*m.fill_of("link-ok"), ui::fw_color(theme::token_primary())));
    m.press("link-ok");
    EXPECT_FALSE(m.shown("link-panel"));
    // The text field was left empty, so the address as typed becomes the visible text, while the
    // link itself stores the completed form with its scheme.
    EXPECT_EQ(m.text(0), "ab example.com");
    EXPECT_EQ(m.link_at(0, 3), std::optional<std::string>("http://example.com"));
}

TEST(LinkPanel, ARangeOverTwoLinesHangsUnderTheSecond) {
    const std::string words =
        "a paragraph long enough that the page has to wrap it onto a second line somewhere "
        "past the middle of the window, and then some more words to be sure of it";
    Links m(doc_of({para(words)}));
    // Measured before the panel opens, from the same range that is selected next. The panel should
    // take its top from the last of these lines but its left edge from offset 10, where the range
    // starts.
    const auto rects = m.rects(0, 10, words.size() - 5);
    ASSERT_GE(rects.size(), 2u) << "the text wraps";
    m.select({m.id(0), 10}, {m.id(0), words.size() - 5});
    m.keys("ctrl-k");
    const auto panel = m.bounds("link-panel");
    ASSERT_TRUE(panel);
    EXPECT_NEAR(panel->top(), rects.back().bottom(), 0.5f);
    EXPECT_NEAR(panel->left(), m.ed().layout->at(m.id(0)).position_for_index(10).x, 0.5f);
}

TEST(LinkPanel, AnAddressRefusedAfterCompletionKeepsThePanelAndItsText) {
    Links m(doc_of({para("ab ")}));
    m.caret(m.id(0), 3);
    m.keys("ctrl-k");
    // Valid as typed, but completion pushes it past the longest address.
    const std::string url = "a.com/" + std::string(velto::link::MAX_ADDRESS_BYTES - 6, 'x');
    m.set_field(false, "name");
    m.set_field(true, url);
    m.press("link-ok");
    EXPECT_TRUE(m.shown("link-panel"));
    EXPECT_EQ(m.field(false).text, "name");
    EXPECT_EQ(m.field(true).text, url);
    // The panel opened with the text field focused, so this shows that after the refusal the
    // keyboard is in the field that needs correcting.
    EXPECT_TRUE(m.focused(true));
    EXPECT_EQ(m.toast(), i18n::tr("请输入有效的链接。"));
    EXPECT_EQ(m.text(0), "ab ");
}

TEST(LinkPanel, WaitsWhileItsBlockIsNotDrawn) {
    std::vector<Block> blocks;
    for (int i = 0; i < 80; ++i) blocks.push_back(para("line " + std::to_string(i)));
    Links m(doc_of(std::move(blocks)));
    m.caret(m.id(0), 4);
    m.keys("ctrl-k");
    ASSERT_TRUE(m.shown("link-panel"));
    // The overlay pass reads the last frame's layout: two frames.
    m.ed().page_list->scroll_to({60, 0});
    m.settle();
    m.settle();
    ASSERT_FALSE(m.ed().layout->contains(m.id(0))) << "scrolled out of the window";
    EXPECT_FALSE(m.shown("link-panel"));
    // Being open and being drawn are separate: the tag stays on the editor while the panel has
    // nothing to hang from, which is what lets it come back after the scroll.
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::LinkPanel>());
    m.ed().page_list->scroll_to({0, 0});
    m.settle();
    m.settle();
    EXPECT_TRUE(m.shown("link-panel"));
}

// ---- the card

// Far enough from the window's left that the card need not shift inside.
constexpr std::string_view BEFORE = "a few words before the link, then ";
// BEFORE is 34 bytes, so `the site` covers offsets 34 to 42 in block 3 and `another` covers 34 to
// 41 in block 4.
constexpr std::size_t AT = BEFORE.size();

// The three plain paragraphs push the first link down, which leaves room for its card above it.
// The second link is there for moving from one card to another.
struct Card : Links {
    Card()
        : Links(doc_of({para("one"), para("two"), para("three"), linked_para(BEFORE, "the site", "https://a.com/x"),
                        linked_para(BEFORE, "another", "https://b.com")})) {}
    // The link fits on one line, so its first rectangle is the whole of it.
    fw::Bounds link_box() {
        const auto r = rects(3, AT, AT + 8);
        return r[0];
    }
};

TEST(LinkCard, ShowsCentredAboveTheLinkAndStaysWhileThePointerIsOnIt) {
    Card m;
    m.move_to(m.link_box().center());
    // 900 ms and then 100 ms more make up the one second of rest, so both sides of the limit are
    // checked.
    m.wait(900);
    EXPECT_FALSE(m.shown("link-card"));
    m.wait(100);
    const auto card = m.bounds("link-card");
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->size.width, 315, 0.5f);
    EXPECT_NEAR(card->size.height, 42, 0.5f);
    EXPECT_NEAR(card->center().x, m.link_box().center().x, 0.5f);
    EXPECT_NEAR(card->bottom(), m.link_box().top() - 7, 0.5f);

    // Onto the card, then the more button and down into its menu.
    m.move_to(card->center());
    // Longer than the one second after which a left card goes, so a card still shown here is held
    // by the pointer and not merely waiting for its timer.
    m.wait(1500);
    EXPECT_TRUE(m.shown("link-card"));
    m.hover("lc-more");
    EXPECT_TRUE(m.shown("link-card-more"));
    m.hover("lc-copy");
    m.wait(1500);
    EXPECT_TRUE(m.shown("link-card-more"));
    EXPECT_TRUE(m.shown("link-card"));
    // Off everything: the menu goes after 0.2 s, the card after 1 s.
    m.move_to({5, 690});
    m.wait(200);
    EXPECT_FALSE(m.shown("link-card-more"));
    EXPECT_TRUE(m.shown("link-card"));
    // With the 200 ms already passed this makes the full second since the pointer left.
    m.wait(800);
    EXPECT_FALSE(m.shown("link-card"));
}

TEST(LinkCard, CopyReadsTheClipboardBack) {
    struct Case {
        bool refused, english;
        std::string_view toast;
        ToastLevel level;
    };
    const Case cases[] = {
        {false, false, "链接已复制到剪贴板", ToastLevel::Success},
        {false, true, "Link copied to clipboard", ToastLevel::Success},
        {true, false, "复制失败，请重试", ToastLevel::Error},
        {true, true, "Copy failed. Please try again.", ToastLevel::Error},
    };
    // The language flag is global to the process, so it is put back at the end for the tests that
    // run later.
    const bool was_english = i18n::ENGLISH.load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        i18n::ENGLISH.store(c.english);
        Card m;
        // Known earlier content tells the two outcomes apart: a refused write must leave `before`
        // in place, and an accepted one must replace it with the link's address.
        m.services().clipboard = fw::ClipboardItem::from_text("before");
        m.services().refuse_clipboard_writes = c.refused;
        m.rest_on(3, AT, AT + 8);
        m.hover("lc-more");
        m.press("lc-copy");
        EXPECT_EQ(m.services().clipboard->text(), c.refused ? "before" : "https://a.com/x");
        EXPECT_EQ(m.toast(), c.toast);
        EXPECT_EQ(m.ed().image.toast->level, c.level);
        EXPECT_FALSE(m.ed().link_hover.more_open);
        EXPECT_TRUE(m.shown("link-card")) << "the card stays";
    }
    i18n::ENGLISH.store(was_english);
}

TEST(LinkCard, EditOpensThePanelAndRemoveUnlinks) {
    {
        Card m;
        m.rest_on(3, AT, AT + 8);
        m.press("lc-edit");
        EXPECT_FALSE(m.shown("link-card"));
        ASSERT_TRUE(m.shown("link-panel"));
        EXPECT_FALSE(std::get<popover::LinkPanel>(m.ed().overlay).url_only) << "both fields";
        EXPECT_EQ(m.field(false).text, "the site");
        EXPECT_EQ(m.field(true).text, "https://a.com/x");
    }
    {
        // A fresh page, because the first block of this test ends with the panel open and the card
        // gone.
        Card m;
        m.rest_on(3, AT, AT + 8);
        m.press("lc-remove");
        EXPECT_FALSE(m.shown("link-card"));
        EXPECT_EQ(m.link_at(3, AT), std::nullopt);
        m.keys("ctrl-z");
        EXPECT_EQ(m.link_at(3, AT), std::optional<std::string>("https://a.com/x"));
    }
}

TEST(LinkCard, FadesInOncePerShownCard) {
    Card m;
    m.rest_on(3, AT, AT + 8);
    // Drawn at opacity 0 in its first frame, whole after 150 ms.
    EXPECT_FALSE(m.fill_of("link-card"));
    // The fade runs on the test's clock, so exactly 150 ms brings it to its end.
    m.wait(150);
    ASSERT_TRUE(m.fill_of("link-card"));
    EXPECT_NEAR(m.fill_of("link-card")->a, 1, 0.01f);
    m.settle();
    ASSERT_TRUE(m.fill_of("link-card")) << "a redraw does not fade again";
    EXPECT_NEAR(m.fill_of("link-card")->a, 1, 0.01f);
    // Another link's card fades in anew.
    m.rest_on(4, AT, AT + 7);
    // The range is checked as well as the block, since the shown target is the whole link: the 7
    // bytes of `another`.
    EXPECT_EQ(m.ed().link_hover.shown, (LinkTarget{m.id(4), AT, AT + 7}));
    EXPECT_FALSE(m.fill_of("link-card"));
    m.wait(150);
    EXPECT_TRUE(m.fill_of("link-card"));
}

// ---- pictures

TEST(LinkPictures, PanelAndCardLightAndDark) {
    // Two languages by two appearances give four pictures of each popover, named like
    // `link-panel-dark-zh`. Both settings outlive the test, so they are restored after the loop.
    const bool was_english = i18n::ENGLISH.load();
    for (const bool english : {false, true})
        for (const bool dark : {false, true}) {
            i18n::ENGLISH.store(english);
            theme::update_dark_mode(dark ? "dark" : "light");
            const std::string name = std::string(dark ? "-dark" : "-light") + (english ? "" : "-zh");
            {
                Links m(doc_of({para("第一段"), para("链接放在这里")}));
                // Offsets count UTF-8 bytes and these characters take 3 each, so 6 puts the caret
                // after the second one.
                m.caret(m.id(1), 6);
                m.keys("ctrl-k");
                m.type("网站");
                m.keys("tab");
                m.type("example.com");
                ASSERT_TRUE(m.shown("link-panel"));
                m.save("link-panel" + name);
            }
            {
                Links m(doc_of({para("一"), para("二"), para("三"),
                                linked_para("看这里 ", "一个很长的链接地址",
                                            "https://example.com/a/rather/long/"
                                            "path/that/does/not/fit/the/card")}));
                // The text before the link is three characters and a space, 10 bytes. The link's
                // nine characters take 27 more, so it ends at 37.
                m.rest_on(3, 10, 37);
                // Lets the fade finish, or the picture would show the card half transparent.
                m.wait(150);
                m.hover("lc-more");
                ASSERT_TRUE(m.shown("link-card-more"));
                m.save("link-card" + name);
            }
        }
    theme::update_dark_mode("light");
    i18n::ENGLISH.store(was_english);
}

}  // namespace
