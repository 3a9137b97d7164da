/*
 * Opens the formula editor, the code language menu, the emoji picker and the link panel, and works
 * them mostly through their text fields instead of the pointer. A test opens a popover inside an
 * update, takes the field entity out of the overlay, rewrites its text or emits one of its events,
 * and reads the result from the core, the overlay and the focus. The overlay is the shared state:
 * it holds the open popover, which owns its field, so a reopened popover has to be asked for its
 * field again. Field changes reach the editor through subscriptions, so the helpers run the app
 * until idle before returning.
 */
#include "src/editor/overlays/popover_rules.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;
using input::TextField;
using input::TextFieldEvent;

void set_field_text(EditorFixture& f, const fw::Entity<TextField>& field, std::string_view text) {
    (void)field.update(f.t.app(), [&](TextField& fld, fw::Context<TextField>& cx) {
        // The range from 0 to the old length covers the whole text, so this replaces and does not
        // append: over "x^2" it is 0 to 3.
        input::text_field_replace_range(fld, cx, 0, fld.text.size(), text);
    });
    f.t.run_until_idle();
}
// Sends the event as the field's own, without a key press and without touching the text; the open
// popover receives it through its subscription.
void emit(EditorFixture& f, const fw::Entity<TextField>& field, TextFieldEvent e) {
    (void)field.update(f.t.app(), [&](TextField&, fw::Context<TextField>& cx) { cx.emit(e); });
    f.t.run_until_idle();
}

TEST(EditorFormula, TypingUpdatesTheFormulaAndTheEdgesLeaveOnTheirSide) {
    EditorFixture f(doc_of({para("ab")}));
    f.caret(f.id(0), 1);
    f.update([](Editor& e, EditorContext&) { (void)e.core.insert_math("x^2"); });
    const BlockId block = f.id(0);
    f.update([&](Editor& e, EditorContext& cx) { e.open_formula_editor(block, 1, cx); });
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::Formula>());
    // Fetched anew on each call, since every opening puts another field into the overlay.
    const auto field = [&] { return std::get<overlays::popover::Formula>(f.ed().overlay).latex.entity; };
    EXPECT_EQ(field().read(f.t.app()).text, "x^2");
    // The formula takes offsets 1 to 4. That width is not the LaTeX length: once the text is the
    // seven characters of \pi r^2, the right edge checked below is still 4.
    EXPECT_EQ(f.core().selection, (Selection{{block, 1}, {block, 4}}));

    const auto changes = f.count(0);
    set_field_text(f, field(), "\\pi r^2");
    EXPECT_EQ(f.core().math_at(block, 1), std::optional<std::string>("\\pi r^2"));
    EXPECT_GT(f.count(0), changes);

    const auto first = field();
    emit(f, first, TextFieldEvent::LeftAtStart);
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_EQ(f.core().selection, Selection::caret({block, 1}));
    EXPECT_TRUE(f.ed().focused(*f.t.window()));

    f.update([&](Editor& e, EditorContext& cx) { e.open_formula_editor(block, 1, cx); });
    emit(f, field(), TextFieldEvent::RightAtEnd);
    EXPECT_EQ(f.core().selection, Selection::caret({block, 4}));

    // Offset 0 is in front of the "a" and the formula starts at 1, so nothing opens.
    f.update([&](Editor& e, EditorContext& cx) { e.open_formula_editor(block, 0, cx); });
    EXPECT_TRUE(f.ed().overlay.is_none()) << "no formula there";
    // A closed editor ignores the field.
    set_field_text(f, first, "y");
    EXPECT_EQ(f.core().math_at(block, 1), std::optional<std::string>("\\pi r^2"));
}

// A popover's field lives as long as the popover: the popover holds the
// subscription, closing it frees the field, and the next opening makes a new one.
TEST(EditorPopovers, EachOpeningOwnsAFieldThatClosingFrees) {
    using overlays::OwnedField;
    namespace po = overlays::popover;
    struct Case {
        const char* what;
        void (*open)(Editor&, EditorContext&);
        // Gives null when the overlay is not this case's popover, so a failed opening ends in the
        // ASSERT and not in a bad read.
        const OwnedField* (*field)(const Editor&);
    };
    const Case cases[] = {
        {"code language",
         [](Editor& e, EditorContext& cx) { e.open_code_language_menu(e.core.document.blocks[1].id, cx); },
         [](const Editor& e) -> const OwnedField* {
             const auto* menu = e.overlay.as<po::CodeLanguage>();
             return menu ? &menu->search : nullptr;
         }},
        {"formula", [](Editor& e, EditorContext& cx) { e.open_formula_editor(e.core.document.blocks[0].id, 1, cx); },
         [](const Editor& e) -> const OwnedField* {
             const auto* editor = e.overlay.as<po::Formula>();
             return editor ? &editor->latex : nullptr;
         }},
        {"emoji picker",
         [](Editor& e, EditorContext& cx) {
             if (auto* w = cx.app().window(e.window_id))
                 e.toggle_emoji_picker(overlays::EmojiTarget::DocIcon, 0, *w, cx);
         },
         [](const Editor& e) -> const OwnedField* {
             const auto* picker = e.overlay.as<po::EmojiPicker>();
             return picker ? &picker->search : nullptr;
         }},
    };
    EditorFixture f(doc_of({para("ab"), code("x")}));
    f.caret(f.id(0), 1);
    f.update([](Editor& e, EditorContext&) { (void)e.core.insert_math("x^2"); });
    // Counted before anything opens, so an equal count later shows that the editor's own list
    // gained nothing.
    const std::size_t kept = f.ed().subscriptions.size();
    auto close = [&] {
        f.update([](Editor& e, EditorContext& cx) {
            e.close_popover();
            cx.notify();
        });
        f.t.run_until_idle();
    };
    for (const Case& c : cases) {
        f.update([&](Editor& e, EditorContext& cx) { c.open(e, cx); });
        f.t.run_until_idle();
        // Points into the overlay and is dead after close(), so it is looked up again after the
        // second opening.
        const OwnedField* owned = c.field(f.ed());
        ASSERT_TRUE(owned) << c.what;
        // A weak handle: holding the entity itself would keep the field alive past the closing,
        // and the check could not pass.
        const auto first = owned->entity.downgrade();
        EXPECT_TRUE(first.alive()) << c.what;
        EXPECT_EQ(f.ed().subscriptions.size(), kept) << c.what << ": the popover holds its own subscription";
        close();
        EXPECT_FALSE(first.alive()) << c.what << ": closing frees the field";
        f.update([&](Editor& e, EditorContext& cx) { c.open(e, cx); });
        owned = c.field(f.ed());
        ASSERT_TRUE(owned) << c.what;
        EXPECT_TRUE(owned->entity.downgrade().alive()) << c.what << ": the next opening has a field of its own";
        close();
    }
}

TEST(EditorCodeLanguage, ArrowsWrapAndEnterSetsTheLanguage) {
    EditorFixture f(doc_of({code("x"), para("p")}));
    const BlockId block = f.id(0);
    f.update([&](Editor& e, EditorContext& cx) { e.open_code_language_menu(block, cx); });
    const auto field = std::get<popover::CodeLanguage>(f.ed().overlay).search.entity;
    const std::size_t all = menus::filter_code_languages("").size();
    // With more than two rows, a single step can join the first and the last only by wrapping.
    ASSERT_GT(all, 2u);
    emit(f, field, TextFieldEvent::Up);
    EXPECT_EQ(std::get<popover::CodeLanguage>(f.ed().overlay).row, all - 1) << "up at the top highlights the last";
    emit(f, field, TextFieldEvent::Down);
    EXPECT_EQ(std::get<popover::CodeLanguage>(f.ed().overlay).row, 0u) << "down at the bottom highlights the first";
    set_field_text(f, field, "pyth");
    EXPECT_EQ(std::get<popover::CodeLanguage>(f.ed().overlay).row, 0u);
    emit(f, field, TextFieldEvent::Submit);
    EXPECT_EQ(model::get<BlockKind::Code>(f.doc().blocks[0].kind).language, "Python");
    EXPECT_EQ(f.ed().last_code_language, "Python");
    EXPECT_TRUE(f.ed().overlay.is_none());
    // New code blocks take the remembered language.
    f.caret(f.id(1), 0);
    f.keys("ctrl-alt-c");
    EXPECT_EQ(model::get<BlockKind::Code>(f.doc().blocks[1].kind).language, "Python");
}

TEST(EditorLinkPanel, TabMovesToTheOtherFieldWithItsTextSelected) {
    EditorFixture f(doc_of({para("a")}));
    f.update([&](Editor& e, EditorContext& cx) { e.open_link_panel(f.id(0), 1, 1, false, cx); });
    const auto& panel = std::get<popover::LinkPanel>(f.ed().overlay);
    // `panel` refers into the overlay, which Cancel clears; these copies stay valid through that.
    const fw::Entity<TextField> text_field = panel.text.entity;
    const fw::Entity<TextField> url_field = panel.url.entity;
    f.update([&](Editor&, EditorContext& cx) {
        (void)text_field.update(cx.app(), [](TextField& t, fw::Context<TextField>& tcx) { t.set_text(tcx, "label"); });
    });
    emit(f, text_field, TextFieldEvent::Tab);
    EXPECT_TRUE(url_field.read(f.t.app()).focus_handle.is_focused(*f.t.window()));
    emit(f, url_field, TextFieldEvent::Tab);
    const TextField& text = text_field.read(f.t.app());
    EXPECT_TRUE(text.focus_handle.is_focused(*f.t.window()));
    // "label" has five characters, so 0 to 5 is the whole text. The second Tab came back from the
    // URL field, so the two fields form a cycle.
    EXPECT_EQ(text.start, 0u);
    EXPECT_EQ(text.end, 5u);
    emit(f, text_field, TextFieldEvent::Cancel);
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
}

}  // namespace
