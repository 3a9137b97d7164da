// The drawn editor: its key context and action guards, the page list that
// builds only what is near the viewport, the page header, the area below
// the blocks, block-row strips and the word-count pill.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/ui/widgets.hpp"
#include "src/text/element.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor {
namespace {

using namespace testing;

Document long_doc(std::size_t n) {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(para("Paragraph " + std::to_string(i)));
    return doc_of(std::move(blocks), "Long");
}

// Fixture edits made behind the editor's back, then drawn.
template <class F>
void change(EditorFixture& f, F&& fn) {
    f.update([&](Editor& e, EditorContext& cx) {
        fn(e);
        cx.notify();
    });
}

bool contains(const std::vector<std::string>& v, std::string_view s) { return std::ranges::find(v, s) != v.end(); }

TEST(EditorRoot, KeyContextFollowsReadMode) {
    EditorFixture f(doc_of({para("ab")}));
    auto contexts = f.t.window()->context_path();
    EXPECT_TRUE(contains(contexts, "Editor"));
    EXPECT_FALSE(contains(contexts, "EditorRO"));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    contexts = f.t.window()->context_path();
    EXPECT_TRUE(contains(contexts, "EditorRO"));
    EXPECT_FALSE(contains(contexts, "Editor"));
}

// With the countdown dialog open, no editor action touches the document,
// guarded C or CF alike.
TEST(EditorRoot, EveryActionIsRefusedWhileTheCountdownDialogIsOpen) {
    struct Case {
        std::string_view keys;
    };
    const Case cases[] = {{"backspace"}, {"enter"}, {"cmd-z"}, {"tab"}, {"cmd-backspace"}, {"cmd-a"}, {"cmd-alt-1"}};
    for (const Case& c : cases) {
        auto open = std::make_shared<bool>(false);
        EditorFixture f(doc_of({para("one"), para("two")}),
                        [open](EditorHost& h) { h.countdown_dialog_open = [open](const Editor&) { return *open; }; });
        f.caret(f.id(1), 2);
        f.type("x");
        const Document before = f.doc().clone();
        const Selection selection = f.core().selection;
        *open = true;
        f.keys(c.keys);
        EXPECT_EQ(f.doc(), before) << c.keys;
        EXPECT_EQ(f.core().selection, selection) << c.keys;
        // The same key acts once the dialog is closed.
        *open = false;
        f.keys(c.keys);
        EXPECT_TRUE(f.doc() != before || f.core().selection != selection) << c.keys;
    }
}

// An action while a text field has the focus: a CF listener lets it go on,
// a C listener's handler checks the focus itself.
TEST(EditorRoot, FocusGuardedActionsPropagateWhileAFieldHasTheFocus) {
    EditorFixture f(doc_of({para("one")}));
    f.caret(f.id(0), 3);
    f.type("x");
    f.update([](Editor& e, EditorContext& cx) {
        (void)e.link_url_field.update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>&) {
            field.focus_handle.focus(*cx.app().window(e.window_id));
        });
    });
    ASSERT_FALSE(f.ed().focused(*f.t.window()));
    const Document before = f.doc().clone();
    f.keys("cmd-z");      // Undo: CF
    f.keys("cmd-alt-1");  // TurnH1: CF
    EXPECT_EQ(f.doc(), before);
    EXPECT_EQ(f.count(1), 0u);
    f.keys("cmd-s");  // Save: CF, the workspace's binding may take it instead
    EXPECT_EQ(f.count(1), 0u);
}

TEST(EditorRoot, WordCountPill) {
    i18n::ENGLISH.store(true);
    EditorFixture f(doc_of({para("hello world again"), para("")}));
    change(f, [&](Editor& e) { e.core.selection = Selection::caret({f.id(0), 2}); });
    EXPECT_FALSE(f.t.bounds_of("word-count")) << "a caret shows no pill";
    change(f, [&](Editor& e) { e.core.selection = {{f.id(0), 0}, {f.id(0), 5}}; });
    EXPECT_EQ(f.ed().selection_word_count(), 1u);
    EXPECT_TRUE(f.t.bounds_of("word-count"));
    change(f, [&](Editor& e) { e.core.block_selection = BlockSelection{f.id(1), f.id(1)}; });
    EXPECT_EQ(f.ed().selection_word_count(), 0u) << "an empty block still shows its count";
    EXPECT_TRUE(f.t.bounds_of("word-count"));

    struct Label {
        std::uint64_t count;
        bool english;
        std::string_view text;
    };
    for (const Label& l : {Label{1, true, "1 word"}, Label{0, true, "0 words"}, Label{2, true, "2 words"},
                           Label{0, false, "0 字"}, Label{12, false, "12 字"}})
        EXPECT_EQ(word_count_label(l.count, l.english), l.text);
}

// Only the items in and near the viewport are built and laid out; the caret
// scroll brings a far block into the drawn part.
TEST(EditorPage, OnlyItemsNearTheViewportAreLaidOut) {
    EditorFixture f(long_doc(2000));
    EXPECT_TRUE(f.ed().layout->contains(f.id(0))) << "a new page opens at its top";
    EXPECT_LT(f.ed().layout->size(), 100u);
    const BlockId far = f.id(1500);
    f.caret(far, 3);
    f.type("x");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().layout->contains(far)) << "the caret's block is drawn after the scroll";
    EXPECT_FALSE(f.ed().layout->contains(f.id(0)));
    EXPECT_LT(f.ed().layout->size(), 100u);
    EXPECT_EQ(f.text(1500), "Parxagraph 1500");
}

// Typing lays out only the edited block again (the title included, which a
// flex row would measure at two widths every frame).
TEST(EditorPage, TypingRelaysOutOnlyTheEditedBlock) {
    EditorFixture f(long_doc(50));
    f.caret(f.id(3), 0);
    f.type("a");
    const std::uint64_t before = f.ed().text_store->measures;
    f.type("b");
    EXPECT_EQ(f.ed().text_store->measures - before, 1u);
    const std::uint64_t b2 = f.ed().text_store->measures;
    change(f, [](Editor&) {});
    EXPECT_EQ(f.ed().text_store->measures - b2, 0u) << "a frame without an edit lays out nothing again";
}

TEST(EditorPage, HeaderButtonsFollowIconCoverAndReadMode) {
    struct Case {
        bool icon;
        bool cover;
        bool read;
        bool add_icon;
        bool add_cover;
    };
    const Case cases[] = {
        {false, false, false, true, true}, {true, false, false, false, true},  {false, true, false, true, false},
        {true, true, false, false, false}, {false, false, true, false, false},
    };
    for (const Case& c : cases) {
        Document d = doc_of({para("x")}, "T");
        if (c.icon) d.icon = "🙂";
        if (c.cover) d.cover = model::DocumentCover{"cover.png", 0.5f, 0.5f};
        EditorFixture f(std::move(d));
        if (c.read) f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
        EXPECT_EQ(f.t.bounds_of("add-doc-icon").has_value(), c.add_icon) << c.icon << c.cover << c.read;
        EXPECT_EQ(f.t.bounds_of("add-doc-cover").has_value(), c.add_cover) << c.icon << c.cover << c.read;
        EXPECT_EQ(f.t.bounds_of("doc-icon").has_value(), c.icon);
        if (c.add_icon && c.add_cover) {
            EXPECT_LT(f.t.bounds_of("add-doc-icon")->left(), f.t.bounds_of("add-doc-cover")->left());
        }
    }
}

TEST(EditorPage, BelowAddsOneTrailingParagraphOnce) {
    EditorFixture f(doc_of({para("last")}));
    ASSERT_TRUE(f.t.simulate_click("below"));
    ASSERT_EQ(f.doc().blocks.size(), 2u);
    EXPECT_EQ(f.text(1), "");
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(1), 0}));
    ASSERT_TRUE(f.t.simulate_click("below"));
    EXPECT_EQ(f.doc().blocks.size(), 2u) << "an empty last paragraph takes the caret again";
    f.keys("cmd-z");
    EXPECT_EQ(f.doc().blocks.size(), 1u);

    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    ASSERT_TRUE(f.t.simulate_click("below"));
    EXPECT_EQ(f.doc().blocks.size(), 1u) << "reading mode only takes the focus";
}

// A coloured parent's strip runs behind its child rows and rounds its
// bottom corners on the last of them only.
TEST(EditorPage, ColouredAncestorStripRoundsOnlyTheLastRow) {
    Block parent = para("parent");
    parent.background = model::ColorName("light-yellow");
    parent.children = model::BlockList{para("a"), para("b"), para("c")};
    EditorFixture f(doc_of({std::move(parent), para("after")}));
    const auto fill = theme::background_color("light-yellow");
    ASSERT_TRUE(fill);
    const fw::Hsla want = ui::fw_color(*fill);
    std::vector<fw::Corners<float>> strips;
    for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
        if (const auto* c = std::get_if<fw::Hsla>(&q->background); c && *c == want) strips.push_back(q->corner_radii);
    ASSERT_EQ(strips.size(), 3u) << "one strip per child row";
    EXPECT_EQ(strips[0].bottom_left, 0);
    EXPECT_EQ(strips[1].bottom_right, 0);
    EXPECT_EQ(strips[2].bottom_left, 3);
    EXPECT_EQ(strips[2].bottom_right, 3);
}

TEST(EditorSample, PaintsThePageInLightAndDark) {
    Document d = doc_of({para("第一段：编辑器的正文，有一些文字。"), para("Second paragraph, typed text."),
                         para("Third paragraph with a longer line of text that wraps when the page is narrow.")},
                        "示例文档");
    d.icon = "📘";
    EditorFixture f(std::move(d));
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    text::install_app_services(text::standard_services(f.t.app(), ts));
    f.select({f.id(1), 0}, {f.id(1), 6});
    for (bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        f.update([](Editor& e, EditorContext& cx) {
            e.text_store->entries.clear();
            cx.notify();
        });
        f.t.window()->refresh();
        f.t.run_until_idle();
        const auto out =
            std::filesystem::path(VELTO_TEST_OUTPUT) / (dark ? "editor-page-dark.png" : "editor-page-light.png");
        std::filesystem::create_directories(out.parent_path());
        auto saved = fw::platform::qt::save_png(f.t.scene(), out, ui::fw_color(theme::token_bg_body()));
        ASSERT_TRUE(saved) << saved.error();
    }
    theme::update_dark_mode("light");
    text::install_app_services(text::testing::fake_services());
}

}  // namespace
}  // namespace velto::editor
