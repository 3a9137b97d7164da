// The drawn editor: its key context and action guards, the page list that
// builds only what is near the viewport, the page header, the area below
// the blocks, block-row strips and the word-count pill.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/model/big_document.hpp"
#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/ui/widgets.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/editor/links/refs.hpp"
#include "src/editor/render/render.hpp"
#include "src/text/element.hpp"
#include "tests/src/editor/image/image_fixture.hpp"

namespace velto::editor {
namespace {

using namespace testing;

// Builds a page titled "Long" whose n paragraphs read "Paragraph 0" up to "Paragraph n-1". The
// number in each text equals the block's index, which lets tests tell blocks apart: with n = 30 a
// search for "Paragraph 6" matches block 6 alone.
Document long_doc(std::size_t n) {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(para("Paragraph " + std::to_string(i)));
    return doc_of(std::move(blocks), "Long");
}

// Fixture edits made behind the editor's back, then drawn.
template <class F>
void change(EditorFixture& f, F&& fn) {
    // fn writes straight into the editor's state, so nothing but the notify() after it asks for a
    // new frame. Tests also pass an empty fn when they only need one more frame drawn.
    f.update([&](Editor& e, EditorContext& cx) {
        fn(e);
        cx.notify();
    });
}

// Compares whole strings, not substrings. That matters below, where "Editor" must be absent from a
// path that does hold "EditorRO".
bool contains(const std::vector<std::string>& v, std::string_view s) { return std::ranges::find(v, s) != v.end(); }

TEST(EditorRoot, KeyContextFollowsReadMode) {
    EditorFixture f(doc_of({para("ab")}));
    auto contexts = f.t.window()->context_path();
    EXPECT_TRUE(contains(contexts, "Editor"));
    EXPECT_FALSE(contains(contexts, "EditorRO"));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // The first result is a vector of its own and does not follow the editor, so the path has to
    // be read again after the mode change.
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
    // The keys cover deleting, splitting, undoing, indenting, selecting and turning a block into
    // another kind. Some of them may change only the selection, which is why each case compares
    // the selection as well as the document.
    const Case cases[] = {{"backspace"}, {"enter"}, {"cmd-z"}, {"tab"}, {"cmd-backspace"}, {"cmd-a"}, {"cmd-alt-1"}};
    for (const Case& c : cases) {
        EditorFixture f(doc_of({para("one"), para("two")}));
        f.caret(f.id(1), 2);
        // Turns "two" into "twxo" with the caret behind the x. Without this edit cmd-z would have
        // nothing to undo, and its case could not tell a refused key from an idle one.
        f.type("x");
        // A clone is kept because f.doc() shows the live document, which the key press may alter.
        const Document before = f.doc().clone();
        const Selection selection = f.core().selection;
        f.update([](Editor& e, EditorContext&) { e.countdown.dialog = countdown::DIALOG_OPEN; });
        f.keys(c.keys);
        EXPECT_EQ(f.doc(), before) << c.keys;
        EXPECT_EQ(f.core().selection, selection) << c.keys;
        // The same key acts once the dialog is closed.
        f.update([](Editor& e, EditorContext&) { e.countdown.dialog = countdown::DIALOG_CLOSED; });
        // The control half of the case: the very same key, pressed in the same state, must now
        // change the document or the selection. Otherwise the two checks above would also pass for
        // a key that is bound to nothing.
        f.keys(c.keys);
        EXPECT_TRUE(f.doc() != before || f.core().selection != selection) << c.keys;
    }
}

// An action while a text field has the focus: a CF listener lets it go on,
// a C listener's handler checks the focus itself.
TEST(EditorRoot, FocusGuardedActionsPropagateWhileAFieldHasTheFocus) {
    EditorFixture f(doc_of({para("one")}));
    f.caret(f.id(0), 3);
    // Leaves an edit in the history, so that cmd-z would visibly change the text if the focus did
    // not hold it back.
    f.type("x");
    f.update([](Editor& e, EditorContext& cx) {
        (void)e.find_field.update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>&) {
            // Moves the focus to the find field without opening the find bar, so only the focus
            // differs from ordinary typing and no other state can explain a refused action.
            field.focus_handle.focus(*cx.app().window(e.window_id));
        });
    });
    // The rest of the test means something only if the editor has really lost the focus, so it
    // stops here when that did not happen.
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
    // The language is a process-wide switch, so the test sets the one it needs and does not rely
    // on what an earlier test left behind.
    i18n::ENGLISH.store(true);
    EditorFixture f(doc_of({para("hello world again"), para("")}));
    change(f, [&](Editor& e) { e.core.selection = Selection::caret({f.id(0), 2}); });
    EXPECT_FALSE(f.t.bounds_of("word-count")) << "a caret shows no pill";
    // Bytes 0 to 5 of the first block are "hello", hence the count of one word.
    change(f, [&](Editor& e) { e.core.selection = {{f.id(0), 0}, {f.id(0), 5}}; });
    EXPECT_EQ(f.ed().selection_word_count(), 1u);
    EXPECT_TRUE(f.t.bounds_of("word-count"));
    // The text selection over "hello" is still set at this point. The count drops from 1 to 0
    // because a block selection takes precedence, and the pill stays because it depends on there
    // being a selection, not on the count being above zero.
    change(f, [&](Editor& e) { e.core.block_selection = BlockSelection{f.id(1), f.id(1)}; });
    EXPECT_EQ(f.ed().selection_word_count(), 0u) << "an empty block still shows its count";
    EXPECT_TRUE(f.t.bounds_of("word-count"));

    // Checks the label by itself, without an editor. In English only a count of 1 takes the
    // singular, so 0 reads "0 words"; the Chinese label has the same form for each count.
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
    // The limit of 100 is deliberately loose: it separates a screenful with its margin from the
    // 2000 blocks of the page without depending on the exact row height.
    EXPECT_LT(f.ed().layout->size(), 100u);
    const BlockId far = f.id(1500);
    f.caret(far, 3);
    // The key press, not the placing of the caret alone, is what the test relies on to bring the
    // caret into view. run_until_idle() then lets the frames that the scroll asks for finish
    // before the layout is read.
    f.type("x");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().layout->contains(far)) << "the caret's block is drawn after the scroll";
    // The layout map describes the rows of the current frame and does not pile up old ones: block
    // 0 has left it once the page has moved to block 1500.
    EXPECT_FALSE(f.ed().layout->contains(f.id(0)));
    EXPECT_LT(f.ed().layout->size(), 100u);
    // The caret stood at byte 3, so the x went in after "Par". The edit reached the right block
    // although that block had not been laid out when the caret was set.
    EXPECT_EQ(f.text(1500), "Parxagraph 1500");
}

// Typing lays out only the edited block again (the title included, which a
// flex row would measure at two widths every frame).
TEST(EditorPage, TypingRelaysOutOnlyTheEditedBlock) {
    EditorFixture f(long_doc(50));
    f.caret(f.id(3), 0);
    // The first key absorbs what moving the caret may cost, such as a scroll. Only the second key,
    // counted from here on, is measured.
    f.type("a");
    // measures is a running total that is not reset between frames, so the test works with
    // differences between two readings.
    const std::uint64_t before = f.ed().text_store->measures;
    f.type("b");
    EXPECT_EQ(f.ed().text_store->measures - before, 1u);
    const std::uint64_t b2 = f.ed().text_store->measures;
    // An empty change still draws a frame, which must take its texts from the store and add no
    // measurement.
    change(f, [](Editor&) {});
    EXPECT_EQ(f.ed().text_store->measures - b2, 0u) << "a frame without an edit lays out nothing again";
}

// The scene but the scrollbar's thumb in the lane at the window's right
// edge: its length follows the list's estimated height, which counts every
// row measured so far, while rows built afresh are measured only in view.
fw::Scene without_thumb(fw::Scene scene) {
    // The scene comes in by value, so the quads are erased from a copy and the caller's scene is
    // untouched. In a 700 wide scene the lane starts at 688: a quad whose left edge is at 688 or
    // beyond is dropped, while one that starts further left and merely reaches into the lane is
    // kept.
    const float lane = scene.size.width - 12;
    std::erase_if(scene.primitives, [&](const fw::Primitive& p) {
        const auto* quad = std::get_if<fw::Quad>(&p.kind);
        return quad && quad->bounds.left() >= lane;
    });
    return scene;
}

// What the page list holds after a keystroke on a long page: the items of a
// fresh walk of the document, the list's keys, the caret order the frame drew
// with; and the page drawn as when every row is built afresh.
void expect_items_of_a_fresh_walk(EditorFixture& f, const char* what) {
    // Compares state the editor holds with one computed from nothing but the current document, so
    // an item left stale by an in-place rewrite shows up here. It reads the editor without
    // changing it and can be called after each step of a test.
    const Editor& ed = f.ed();
    const page::PageItems& view = ed.page_items_view;
    const render::PageWalk fresh = render::walk_page(ed.page_walk_input(view.keys.front(), 0));
    EXPECT_EQ(view.items, fresh.items.items) << what;
    EXPECT_EQ(view.paths, fresh.items.paths) << what;
    // This one is fatal because std::equal below walks the fresh keys by the length of the held
    // ones and would run past the end of a shorter list.
    ASSERT_EQ(view.keys.size(), fresh.items.keys.size()) << what;
    // A folded code block's row has a key of its own; the tail's holds the mentioned documents.
    std::vector<std::uint64_t> keys = fresh.items.keys;
    // The fresh walk does not know about folding, so each folded block's key is combined with its
    // folding key by XOR before the comparison. When a block has no item, value_or(keys.size())
    // makes at() throw, so the wrong key is not altered silently.
    for (BlockId id : ed.folded_code_blocks)
        keys.at(render::item_of_block(ed.core, fresh.items, id).value_or(keys.size())) ^= page::folded_code_key(id);
    // The range ends one short because the last key belongs to the tail, which the plain walk
    // cannot reproduce.
    EXPECT_TRUE(std::equal(view.keys.begin(), view.keys.end() - 1, keys.begin())) << what;
    EXPECT_EQ(ed.page_item_keys, view.keys) << what;
    EXPECT_EQ(ed.page_list->item_count(), view.size()) << what;
    EXPECT_EQ(ed.frame_caret->order(), fresh.caret.order()) << what;
    // Equal sizes together with each fresh heading being found in the held map prove the two maps
    // equal; the loop alone would miss a heading the editor kept after it was gone.
    EXPECT_EQ(ed.heading_numbers.size(), fresh.heading_numbers.size()) << what;
    for (const auto& [id, number] : fresh.heading_numbers) {
        const auto it = ed.heading_numbers.find(id);
        EXPECT_TRUE(it != ed.heading_numbers.end() && it->second == number) << what << ", heading " << id;
    }
}

// A keystroke deep in a long page is written over the last walk: only the
// typed block's item changes, in the walk and in the list, whose other rows
// keep their measured heights.
TEST(EditorPage, TypingDeepInALongPageRewritesOnlyItsItem) {
    Document doc = bench::big_document(3000);
    Block mentioning = para("see ");
    // "see " takes bytes 0 to 3, so the object character goes in at byte 4 and fills bytes 4 to 7
    // in UTF-8. The inline object must cover exactly that character.
    mentioning.text.insert_styled(4, std::string(model::OBJECT_CHAR), {});
    mentioning.text.set_inline_object(4, 7, model::InlineObject{model::DocMention{"doc-1", "Other"}, "<mention/>"});
    doc.blocks.insert(doc.blocks.begin() + 10, mentioning);
    // The order of the two inserts matters. Putting the mention in at 10 first moves the later
    // blocks along by one; the code block then lands at 1950 and stays there, which f.id(1950)
    // relies on.
    doc.blocks.insert(doc.blocks.begin() + 1950, code("let folded = 1;"));
    EditorFixture f(std::move(doc));
    const BlockId code_id = f.id(1950);
    auto fold_code = [&] {
        // Calls the mouse handler directly, so the block need not be in view to be folded. The
        // handler toggles: the first use of fold_code folds the block and the second unfolds it.
        f.update([&](Editor& e, EditorContext& cx) { render::on_code_fold_mouse_down(e, code_id, cx); });
    };
    // The same list is checked again after typing. Rewriting one item must not lose a mention that
    // sits in a block far from the edit.
    ASSERT_EQ(f.ed().doc_directory.doc_mentions, std::vector<std::string>{"doc-1"});
    // Paragraphs without children: the typed block is one item.
    auto paragraph_from = [&](std::size_t i) {
        while (std::as_const(f.doc().blocks)[i].tag() != model::BlockTag::Paragraph) ++i;
        return i;
    };
    // The search runs forward without an end check, so the document has to hold a paragraph at or
    // after each start. The starts lie on either side of the code block at 1950, so the edits are
    // made both below and above it.
    const std::size_t deep = paragraph_from(2000), above = paragraph_from(1900);
    auto item_of = [&](std::size_t i) {
        // Item numbers differ from block indexes, since the page list also holds rows that are not
        // top-level blocks. The lookup goes through the editor's current items and must be
        // repeated after each change.
        return render::item_of_block(f.core(), f.ed().page_items_view, f.id(i)).value_or(0);
    };
    auto typed_in_place = [&](std::size_t i) {
        // rewritten is empty when the last walk covered the whole document. When set, its range is
        // half open, so item_end == item + 1 means that exactly one item was replaced.
        const auto& rewritten = f.ed().page_walk->rewritten;
        return rewritten && rewritten->item == item_of(i) && rewritten->item_end == item_of(i) + 1;
    };
    f.caret(f.id(deep), 3);
    f.type("a");  // the caret's scroll, drawn until idle
    f.type("b");
    EXPECT_TRUE(typed_in_place(deep)) << "the first key after the page settled";
    expect_items_of_a_fresh_walk(f, "typing deep");
    // Folding alters a row's key without altering the document, so it tests the list separately
    // from the typing around it.
    fold_code();
    EXPECT_TRUE(f.ed().folded_code_blocks.contains(code_id));
    expect_items_of_a_fresh_walk(f, "a code block folded");
    f.type("g");
    EXPECT_TRUE(typed_in_place(deep));
    expect_items_of_a_fresh_walk(f, "typing beside a folded code block");
    // A row five items below the caret is near enough to have been drawn and measured. The check
    // that follows makes sure of it; without a height now, a missing height later would prove
    // nothing.
    const std::size_t below = item_of(deep) + 5;
    ASSERT_TRUE(f.ed().page_list->height(below));

    f.caret(f.id(above), 0);
    // As before, the first key after a caret jump may scroll the page, so only the second one is
    // required to be written in place.
    f.type("c");
    f.type("d");
    EXPECT_TRUE(typed_in_place(above));
    expect_items_of_a_fresh_walk(f, "typing above");
    EXPECT_TRUE(f.ed().page_list->height(below)) << "a row out of view, below the edit, keeps its height";
    EXPECT_EQ(f.ed().doc_directory.doc_mentions, std::vector<std::string>{"doc-1"});
    fold_code();
    EXPECT_TRUE(f.ed().folded_code_blocks.empty());
    expect_items_of_a_fresh_walk(f, "the code block unfolded");

    // A narrower window walks at once, so the next key is written in place again.
    f.t.test_window()->simulate_resize({700, 700});
    f.t.run_until_idle();
    f.type("e");
    EXPECT_TRUE(typed_in_place(above)) << "the first key after a resize";
    expect_items_of_a_fresh_walk(f, "after a resize");

    // One item becomes two, which a rewrite of a single item's range cannot express.
    f.keys("enter");
    EXPECT_FALSE(f.ed().page_walk->rewritten) << "a split block takes the whole walk";
    expect_items_of_a_fresh_walk(f, "a block split");
    f.keys("backspace");
    expect_items_of_a_fresh_walk(f, "merged again");
    // The merge has restored the block count, so typing can go back to the in-place path. This
    // shows that a full walk leaves behind a state the next key can build on.
    f.type("f");
    EXPECT_TRUE(typed_in_place(above));
    // Takes a copy of the scene, since the next frame replaces what f.t.scene() returns.
    const fw::Scene typed = f.t.scene();
    // Installing the current theme over itself changes no colour, so the two scenes stay
    // comparable, yet it makes the next frame discard its kept rows and walk the document again.
    themes::install_current_theme(themes::current_theme());
    change(f, [](Editor&) {});
    EXPECT_FALSE(f.ed().page_walk->rewritten) << "another theme walks anew";
    EXPECT_EQ(without_thumb(typed), without_thumb(f.t.scene())) << "the typed page as drawn from rows built afresh";
    // c, d, e and f were each typed at the caret, which started at byte 0, and the enter and
    // backspace between e and f cancelled each other out.
    EXPECT_EQ(f.text(above).substr(0, 4), "cdef");
}

// Rows away from the caret are drawn from the last frame's copy. After any
// change the page must look as it does when every row is built afresh (a
// theme installed again builds them all), and a kept row still answers the
// pointer: hovering it shows its handle, pressing it puts the caret there.
TEST(EditorPage, AKeptRowFollowsEveryChangeToWhatItDraws) {
    struct Case {
        const char* what;
        std::function<void(EditorFixture&)> change;
    };
    // Long enough to wrap over several lines, so the row changes its height and the rows below it
    // have to move as well.
    const std::string long_text(300, 'w');
    auto centre_of = [](EditorFixture& f, std::size_t i) {
        // Uses a non-fatal check because the lambda returns a value, which googletest's ASSERT
        // macros do not allow. A missing block is reported, and the default point keeps the end
        // iterator from being dereferenced.
        const auto it = f.ed().block_bounds->find(f.id(i));
        EXPECT_NE(it, f.ed().block_bounds->end());
        return it == f.ed().block_bounds->end() ? fw::Point{} : it->second.center();
    };
    const Case cases[] = {
        {"its text grows",
         [&](EditorFixture& f) {
             change(f, [&](Editor& e) {
                 // The text is written into the block directly, past the editor's own commands, so
                 // the change counter is raised by hand in the same step.
                 e.core.block_mut(f.id(6))->text = RichText::plain(long_text);
                 ++e.core.change_counter;
             });
         }},
        {"the caret moves into it", [](EditorFixture& f) { f.caret(f.id(6), 3); }},
        {"a selection takes it in",
         [](EditorFixture& f) {
             f.select({f.id(1), 2}, {f.id(8), 4});
         }},
        {"a selection within it",
         [](EditorFixture& f) {
             f.select({f.id(6), 1}, {f.id(6), 5});
         }},
        {"a search match in it",
         [](EditorFixture& f) {
             f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
             (void)f.ed().find_field.update(f.t.app(), [](input::TextField& field, fw::Context<input::TextField>& cx) {
                 // Replaces the range from 0 to the field's full length, so whatever the find
                 // field held before is gone and the query is exactly "Paragraph 6".
                 input::text_field_replace_range(field, cx, 0, field.text.size(), "Paragraph 6");
             });
             f.t.run_until_idle();
         }},
        {"dark appearance",
         [](EditorFixture& f) {
             (void)theme::update_dark_mode("dark");
             // The dark mode switch is global and lasts beyond this fixture, so the loop below
             // sets it back to light at the end of each case.
             change(f, [](Editor&) {});
         }},
        {"a narrower window",
         [](EditorFixture& f) {
             f.t.test_window()->simulate_resize({420, 700});
             f.t.run_until_idle();
         }},
        {"the page's sides move, its width kept",
         [](EditorFixture& f) {
             f.t.test_window()->simulate_resize({1250, 700});  // wide enough to keep the page's width when pinned
             f.t.run_until_idle();
             // A copy, because pinning the catalogue replaces the editor's layout. The two checks
             // below establish that the case really is the intended one: the left padding moves
             // while the content width stays, so a row kept by its width alone would be drawn in
             // the old place.
             const page::PageLayout was = f.ed().page_layout;
             change(f, [](Editor& e) { e.catalogue_pinned = true; });
             EXPECT_NE(f.ed().page_layout.left_padding, was.left_padding);
             EXPECT_EQ(f.ed().page_layout.content_width, was.content_width);
         }},
        {"the pointer over it",
         [&](EditorFixture& f) {
             // The move only tells the editor where the pointer is; the handle appears with the
             // frame drawn after it.
             f.t.simulate_mouse_move(centre_of(f, 6));
             change(f, [](Editor&) {});
             EXPECT_TRUE(f.t.bounds_of({"handle", static_cast<std::int64_t>(f.id(6))}))
                 << "the hovered kept row shows its handle";
         }},
        {"a press on it",
         [&](EditorFixture& f) {
             const fw::Point p = centre_of(f, 6);
             f.t.simulate_mouse_down(p);
             f.t.simulate_mouse_up(p);
             f.t.run_until_idle();
             EXPECT_EQ(f.core().selection.head.block, f.id(6)) << "the press lands in the kept row";
         }},
    };
    for (const Case& c : cases) {
        EditorFixture f(long_doc(30));
        // Puts the caret in block 1, well away from block 6, so block 6 is a row that can be kept
        // when each case begins.
        f.caret(f.id(1), 0);
        change(f, [](Editor&) {});
        const fw::Scene before = f.t.scene();
        c.change(f);
        // Draws one more frame after the change, giving rows that settled during it the chance to
        // be replayed from their copies. This is the frame that has to match a fresh build.
        change(f, [](Editor&) {});
        const fw::Scene kept = f.t.scene();
        // Guards the comparison that follows: if the change had no visible effect, the kept and
        // the rebuilt page would agree without showing anything about it.
        EXPECT_NE(kept, before) << c.what << ": the change shows";
        themes::install_current_theme(themes::current_theme());
        change(f, [](Editor&) {});
        EXPECT_EQ(without_thumb(kept), without_thumb(f.t.scene())) << c.what << ": as drawn from rows built afresh";
        (void)theme::update_dark_mode("light");
    }
}

// A top-level text row leaves its caret to the page, which paints it over
// the rows: the caret stands where the row's text puts its byte, under the
// same clip, and moving it along the row or a blink builds no row again.
TEST(EditorPage, TheCaretIsPaintedOverItsKeptRow) {
    EditorFixture f(long_doc(30));
    f.caret(f.id(6), 0);
    change(f, [](Editor&) {});
    // The scene does not label its primitives, so the caret is recognised by its looks: a quad
    // exactly 2 wide, filled with the caret colour.
    const fw::Hsla ink = ui::fw_color(theme::token_color(theme::UiToken::caret));
    // Returns whole primitives, not just their quads, because the clip mask compared below is
    // stored on the primitive. They are copies and stay valid after the next frame.
    auto carets = [&] {
        std::vector<fw::Primitive> out;
        for (const fw::Primitive& p : f.t.scene().primitives)
            if (const auto* q = std::get_if<fw::Quad>(&p.kind); q && q->bounds.size.width == 2)
                if (const auto* c = std::get_if<fw::Hsla>(&q->background); c && *c == ink) out.push_back(p);
        return out;
    };
    auto row_run = [&](std::size_t i) -> std::optional<fw::Primitive> {
        // Finds a row's text by position: the first glyph run whose origin lies inside the block's
        // bounds. The result is empty when the block is not drawn or paints no text.
        const auto it = f.ed().block_bounds->find(f.id(i));
        if (it == f.ed().block_bounds->end()) return std::nullopt;
        for (const fw::Primitive& p : f.t.scene().primitives)
            if (const auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && it->second.contains(g->origin))
                return p;
        return std::nullopt;
    };
    // at(0) throws when no caret is painted, which is why the number of carets is asserted before
    // this is used.
    auto caret_x = [&] { return std::get<fw::Quad>(carets().at(0).kind).bounds.left(); };

    ASSERT_EQ(carets().size(), 1u);
    const auto run = row_run(6);
    ASSERT_TRUE(run);
    EXPECT_FLOAT_EQ(caret_x(), std::get<fw::GlyphRunPrimitive>(run->kind).origin.x) << "at the start of its text";
    EXPECT_EQ(carets().at(0).mask, run->mask) << "clipped as the text is";
    // The expected top centres a box of 1.18 font sizes in the line. With a font size of 16 and a
    // line height of 28, say, the box is 18.88 high and starts (28 - 18.88) / 2 = 4.56 below the
    // top of the line.
    const auto& layout = f.ed().layout->at(f.id(6));
    EXPECT_FLOAT_EQ(std::get<fw::Quad>(carets().at(0).kind).bounds.top(),
                    layout.position_for_index(0).y + (layout.line_height - layout.font_size * 1.18f) * 0.5f);

    // Like the text measurements, this is a running total. It is read once the page has settled
    // and compared after the moves and blinks, before the down key takes the caret to another row.
    const std::uint64_t builds = f.t.window()->kept_builds();
    float x = caret_x();
    // A replayed row paints the very glyphs it painted before.
    auto replayed = [&] {
        // Asks whether both runs share the same glyph storage, not whether their glyphs are equal.
        // A row that was built again would paint equal glyphs from new storage and be told apart
        // by this.
        const auto now = row_run(6);
        return now && std::get<fw::GlyphRunPrimitive>(now->kind).glyphs.shares(
                          std::get<fw::GlyphRunPrimitive>(run->kind).glyphs);
    };
    // Each step demands a strictly larger x, so a caret left at its old place on a replayed row
    // fails at once, as does one painted twice.
    for (int step = 0; step < 3; ++step) {
        f.keys("right");
        ASSERT_EQ(carets().size(), 1u);
        EXPECT_GT(caret_x(), x) << "step " << step;
        EXPECT_TRUE(replayed()) << "step " << step << ": the row is kept";
        x = caret_x();
    }
    // Sets the flag the blink uses, so the test does not depend on a timer.
    change(f, [](Editor& e) { e.caret_visible = false; });
    EXPECT_TRUE(carets().empty()) << "blinked off";
    change(f, [](Editor& e) { e.caret_visible = true; });
    EXPECT_EQ(carets().size(), 1u) << "and on";
    EXPECT_TRUE(replayed());
    EXPECT_EQ(f.t.window()->kept_builds(), builds) << "no row is built while the caret moves along one or blinks";

    f.keys("down");
    EXPECT_EQ(f.core().selection.head.block, f.id(7));
    ASSERT_EQ(carets().size(), 1u);
    const auto next = row_run(7);
    ASSERT_TRUE(next);
    EXPECT_GT(std::get<fw::Quad>(carets().at(0).kind).bounds.top(), std::get<fw::GlyphRunPrimitive>(run->kind).origin.y)
        << "the caret went down to the next row";
    // The caret must take on the clip of the row it has moved to and not keep the one from row 6.
    EXPECT_EQ(carets().at(0).mask, next->mask);
}

TEST(EditorPage, HeaderButtonsFollowIconCoverAndReadMode) {
    struct Case {
        bool icon;
        bool cover;
        bool read;
        bool add_icon;
        bool add_cover;
    };
    // Each add button shows exactly when its part is missing and the page can be edited. The last
    // row has neither icon nor cover, so only reading mode can explain why both buttons are gone.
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
        // Their order can be compared only when both are drawn; in the other cases one of the two
        // bounds is empty and must not be dereferenced.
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
    // The click also has to leave the caret in the new paragraph, ready for typing.
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(1), 0}));
    ASSERT_TRUE(f.t.simulate_click("below"));
    EXPECT_EQ(f.doc().blocks.size(), 2u) << "an empty last paragraph takes the caret again";
    // A single undo removes the paragraph, so the second click, which only placed the caret, did
    // not put a step of its own on top.
    f.keys("cmd-z");
    EXPECT_EQ(f.doc().blocks.size(), 1u);

    // After the undo the last block is "last" again, the very state in which the first click added
    // a paragraph. Only the reading mode differs now.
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
    // The colour is looked up by name and may be missing, hence the check before it is used to
    // recognise the strips.
    const auto fill = theme::background_color("light-yellow");
    ASSERT_TRUE(fill);
    const fw::Hsla want = ui::fw_color(*fill);
    std::vector<fw::Corners<float>> strips;
    for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
        if (const auto* c = std::get_if<fw::Hsla>(&q->background); c && *c == want) strips.push_back(q->corner_radii);
    // The parent's own row draws its background first; then one strip per child row.
    ASSERT_EQ(strips.size(), 4u) << "the parent's fill and one strip per child row";
    // Relies on the paint order: the parent's own background comes first, and the remaining three
    // strips stand in the order of a, b and c.
    strips.erase(strips.begin());
    // Rounding the first or second strip would cut notches into what should look like one
    // continuous area, so only c, the last child, gets the radius of 3.
    EXPECT_EQ(strips[0].bottom_left, 0);
    EXPECT_EQ(strips[1].bottom_right, 0);
    EXPECT_EQ(strips[2].bottom_left, 3);
    EXPECT_EQ(strips[2].bottom_right, 3);
}

// ---- caption fields

Block image_with_caption(std::optional<std::string> caption) {
    // Keeps two states apart: nullopt means the image has no caption, while an empty string is a
    // caption without text, which still gets a field.
    Block b = Block::of_kind(BlockKind::Image{});
    model::get<BlockKind::Image>(b.kind).caption = std::move(caption);
    return b;
}

TEST(BlockRows, CaptionFieldsFollowTheDocumentUnlessTypedIn) {
    EditorFixture f(doc_of({para("a"), image_with_caption("first")}));
    const BlockId image = f.id(1);
    ASSERT_TRUE(f.ed().caption_fields.contains(image)) << "a drawn image with a caption gets its field";
    // Reads the field anew on each call, so the same lambda can be used after each change to the
    // document.
    auto field_text = [&] { return f.ed().caption_fields.at(image).read(f.t.app()).text; };
    EXPECT_EQ(field_text(), "first");
    // The document changes behind an unfocused field: the next frame shows it.
    change(f, [&](Editor& e) { model::get<BlockKind::Image>(e.core.block_mut(image)->kind).caption = "second"; });
    EXPECT_EQ(field_text(), "second");
    // A focused field keeps what is being typed.
    f.update([&](Editor& e, EditorContext& cx) {
        (void)e.caption_fields.at(image).update(cx.app(),
                                                [&](input::TextField& field, fw::Context<input::TextField>& fcx) {
                                                    // The text is set and the focus taken in one update,
                                                    // so no frame falls between them in which the still
                                                    // unfocused field would be reset to the document's
                                                    // caption.
                                                    field.set_text(fcx, "typing");
                                                    field.focus_handle.focus(*cx.app().window(e.window_id));
                                                });
    });
    // The document now says "third" while the field still shows "typing". A frame must not
    // overwrite a focused field, or the user's input would be lost.
    change(f, [&](Editor& e) { model::get<BlockKind::Image>(e.core.block_mut(image)->kind).caption = "third"; });
    EXPECT_EQ(field_text(), "typing");
}

TEST(BlockRows, LeavingAnEmptyImageCaptionRemovesIt) {
    EditorFixture f(doc_of({para("a"), image_with_caption("")}));
    const BlockId image = f.id(1);
    ASSERT_TRUE(f.ed().caption_fields.contains(image));
    // Remembered so the end of the test can show that dropping the empty caption left the undo
    // history as it was.
    const auto history = f.core().history.size();
    f.update([&](Editor& e, EditorContext& cx) {
        (void)e.caption_fields.at(image).update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>&) {
            field.focus_handle.focus(*cx.app().window(e.window_id));
        });
        cx.notify();
    });
    // The editor notes which image's caption has the focus. It needs this to notice later that the
    // focus has left.
    EXPECT_EQ(f.ed().caption_focused_image, image);
    // Takes the focus away from the caption field. The frame drawn next is where the test expects
    // the editor to have noticed this and cleaned up.
    f.focus();
    change(f, [](Editor&) {});
    EXPECT_FALSE(f.ed().caption_focused_image);
    EXPECT_FALSE(model::get<BlockKind::Image>(f.doc().blocks[1].kind).caption) << "an empty caption becomes none";
    EXPECT_EQ(f.core().history.size(), history) << "without an undo step";
}

// A code block's name field shows in its header however the block came to
// be: unnamed it holds the translated default name, emptied it shows its
// placeholder.
TEST(BlockRows, EveryCodeBlockShowsItsNameField) {
    struct Case {
        const char* name;
        std::optional<std::string> caption;
        bool english;
        std::string_view shown;
    };
    // An absent caption and an empty one lead to different fields: the first is filled with the
    // default name in the current language, the second stays empty and lets the placeholder show.
    const Case cases[] = {
        {"unnamed", std::nullopt, false, "代码块"},
        {"unnamed, English", std::nullopt, true, "Code block"},
        {"emptied", "", false, ""},
        {"named", "main.rs", false, "main.rs"},
    };
    for (const Case& c : cases) {
        // Set before the fixture is built, because the first frames already create the field and
        // fill in the translated default name.
        i18n::ENGLISH = c.english;
        EditorFixture f(doc_of({para("a"), of_kind(BlockKind::Code{false, "Plain Text", c.caption}, "x")}));
        const BlockId block = f.id(1);
        ASSERT_TRUE(f.ed().caption_fields.contains(block)) << c.name;
        const input::TextField& field = f.ed().caption_fields.at(block).read(f.t.app());
        EXPECT_EQ(field.text, c.shown) << c.name;
        // The field holds the Chinese placeholder in each case, the English one included, so the
        // stored string does not depend on the language.
        EXPECT_EQ(std::get<std::string_view>(field.placeholder), "请输入代码块名称") << c.name;
        EXPECT_TRUE(f.t.bounds_of(fw::ElementId("code-caption", std::int64_t(block)))) << c.name;
    }
    // Puts the process-wide language back to English for whatever test runs next.
    i18n::ENGLISH = true;
}

// Glyph ids mean something only in the faces of the shaper that made them:
// once the app's text services change, every text already drawn (a code
// block's name field, its placeholder, the page's title and blocks) is
// shaped again by the new ones, and paints what an editor that had them
// from the start paints.
TEST(BlockRows, TextsDrawnBeforeTheShaperChangedAreShapedAgainByTheNewOne) {
    struct Case {
        const char* name;
        std::optional<std::string> caption;
        bool english;
    };
    const Case cases[] = {
        {"default name", std::nullopt, false},
        {"default name, English", std::nullopt, true},
        {"placeholder", "", false},
        {"placeholder, English", "", true},
    };
    // A plain value copy of what one glyph run paints. It can be compared across two editors and
    // outlives the scene it was taken from.
    struct Run {
        std::uint64_t font;
        float size;
        fw::Point origin;
        std::vector<std::uint32_t> glyphs;
        bool operator==(const Run&) const = default;
    };
    // Collects the runs in paint order, which makes two lists comparable element by element. With
    // an area given, only runs whose origin lies inside it count; with none, the whole page does.
    auto runs_in = [](EditorFixture& f, std::optional<fw::Bounds> area) {
        std::vector<Run> out;
        for (const fw::GlyphRunPrimitive* g : f.t.scene().all<fw::GlyphRunPrimitive>()) {
            if (area && !area->contains(g->origin)) continue;
            Run r{g->font, g->font_size, g->origin, {}};
            for (const fw::Glyph& glyph : g->glyphs) r.glyphs.push_back(glyph.id);
            out.push_back(std::move(r));
        }
        return out;
    };
    // Labels shape with real fonts in both editors alike.
    auto fonts = fw::installed_text_system();
    if (!fonts) {
        fonts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(fonts);
    }
    // Serves two purposes: as the setup step of the reference editor, and later to swap the
    // services under an editor that is already running.
    auto real_services = [&](fw::TestApp& t) { text::install_app_services(text::standard_services(t.app(), fonts)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i18n::ENGLISH = c.english;
        // Builds the document anew for each editor, since the fixture takes its document over.
        auto doc = [&] { return doc_of({para("a"), of_kind(BlockKind::Code{false, "Plain Text", c.caption}, "x")}); };
        std::vector<Run> want_all, want_caption;
        {
            // The reference editor has the real services from the start. Its scope ends before the
            // second editor is made, so only the copied runs remain of it.
            EditorFixture fresh(doc(), real_services);
            const auto caption = fresh.t.bounds_of(fw::ElementId("code-caption", std::int64_t(fresh.id(1))));
            ASSERT_TRUE(caption);
            want_all = runs_in(fresh, std::nullopt);
            want_caption = runs_in(fresh, caption);
        }
        ASSERT_FALSE(want_caption.empty()) << "the name or its placeholder shows";
        EditorFixture f(doc());
        const auto caption = f.t.bounds_of(fw::ElementId("code-caption", std::int64_t(f.id(1))));
        ASSERT_TRUE(caption);
        // Proves that the two shapers give different results for this text. If they agreed, the
        // equality checked at the end would hold even without shaping anything again.
        ASSERT_NE(runs_in(f, caption), want_caption) << "the first frames use the test shaper";
        real_services(f.t);
        // Asks for a full redraw, as the swap of the services does not touch the document. The
        // caption's bounds from before the swap still serve as the area to compare.
        f.t.window()->refresh();
        f.t.run_until_idle();
        EXPECT_EQ(runs_in(f, caption), want_caption);
        EXPECT_EQ(runs_in(f, std::nullopt), want_all);
    }
    // The services are global to the process, so the test ones are put back for the tests that
    // follow.
    text::install_app_services(text::testing::fake_services());
    i18n::ENGLISH = true;
}

// A code block made by typing its fence gets its name field at once.
TEST(BlockRows, ATypedCodeFenceGetsANameField) {
    i18n::ENGLISH = false;
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    // The fence and the space go in as two inputs, as from a keyboard. The block is examined only
    // after both, when it has become a code block.
    f.type("```");
    f.type(" ");
    ASSERT_TRUE(model::holds_alternative<BlockKind::Code>(f.doc().blocks[0].kind));
    // Read after the conversion, so the test does not assume that the block kept the id it had as
    // a paragraph.
    const BlockId block = f.id(0);
    ASSERT_TRUE(f.ed().caption_fields.contains(block));
    EXPECT_EQ(f.ed().caption_fields.at(block).read(f.t.app()).text, "代码块");
    i18n::ENGLISH = true;
}

// ---- table of contents

TEST(Catalogue, PanelGeometryFollowsDockingAndTheCover) {
    // The first two layouts differ by a single unit of width, 795 against 796, which pins the
    // exact point where the panel goes from kind 3 to kind 1.
    const page::PageLayout narrow = page::page_layout(795, 0, true, 820, 150);
    const page::PageLayout docked = page::page_layout(796, 0, true, 820, 150);
    const page::PageLayout closed = page::page_layout(1200, 0, false, 820, 150);
    ASSERT_EQ(narrow.kind, 3u);
    ASSERT_EQ(docked.kind, 1u);
    // The docked panel follows the layout's catalogue width up to 265 and is 4 narrower than that,
    // so it can be at most 261 wide.
    const float docked_width = std::min(docked.catalogue_width, 265.f) - 4;
    struct Row {
        const page::PageLayout* layout;
        bool cover;
        fw::ListState::ScrollTop top;
        catalogue::PanelGeometry want;
    };
    // Five outline rows of 30 plus 22 make a list height of 172. Under a cover the panel starts at
    // 54 + 270 = 324 and rises with the scroll: 100 gives 224, while 300 would give 24 and is held
    // at 54. Once the top item is no longer the first, the cover has no effect.
    const Row rows[] = {
        {&narrow, false, {}, {true, true, 236.5f, 54, 5 * 30 + 22}},
        {&docked, false, {}, {true, false, docked_width, 54, 5 * 30 + 22}},
        {&closed, false, {}, {false, false, 0, 54, 5 * 30 + 22}},
        // 54 + 27 % of a 1000 px window below a cover at the top of the page.
        {&docked, true, {0, 0}, {true, false, docked_width, 324, 5 * 30 + 22}},
        {&docked, true, {0, 100}, {true, false, docked_width, 224, 5 * 30 + 22}},
        {&docked, true, {0, 300}, {true, false, docked_width, 54, 5 * 30 + 22}},
        {&docked, true, {1, 0}, {true, false, docked_width, 54, 5 * 30 + 22}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(catalogue::panel_geometry(*r.layout, r.cover, r.top, 1000, 900, 5), r.want)
            << r.layout->kind << " cover " << r.cover << " at " << r.top.item << "/" << r.top.offset;
    // A long outline stops 80 px above the viewport's bottom; none keeps 22 px.
    EXPECT_EQ(catalogue::panel_geometry(docked, false, {}, 1000, 600, 100).list_height, 600 - 54 - 80);
    // Without headings the height is 0 * 30 + 22. In a viewport of 100 the room left would be 100
    // - 54 - 80 = -34, so the limit is held at 30; that minimum applies to the limit and not to
    // the list, which is why an empty outline can still be 22.
    EXPECT_EQ(catalogue::panel_geometry(docked, false, {}, 1000, 600, 0).list_height, 22);
    EXPECT_EQ(catalogue::panel_geometry(docked, false, {}, 1000, 100, 100).list_height, 30);
}

TEST(Catalogue, PinButtonTogglesAndTellsTheWorkspace) {
    Block h = of_kind(BlockKind::Heading{1, false}, "Intro");
    EditorFixture f(doc_of({std::move(h), para("x")}, "Doc"));
    EXPECT_TRUE(f.t.bounds_of("cat-pin-false"));
    EXPECT_FALSE(f.t.bounds_of("catalogue-list"));
    const auto closed = f.t.bounds_of("catalogue");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->size.width, 42);
    EXPECT_EQ(closed->size.height, 40);
    // The button's element id carries the pinned state, so after the click it has to be looked up
    // as "cat-pin-true".
    ASSERT_TRUE(f.t.simulate_click("cat-pin-false"));
    EXPECT_TRUE(f.ed().catalogue_pinned);
    ASSERT_EQ(f.count(3), 1u);
    EXPECT_TRUE(std::get<event::CatalogueShown>(f.events.back()).shown);
    EXPECT_TRUE(f.t.bounds_of("cat-pin-true"));
    EXPECT_TRUE(f.t.bounds_of("catalogue-list"));
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("cat-row", 1)));
}

// ---- back-references

std::vector<Backlink> backlinks(std::size_t docs) {
    // Document i is named "src-i" and refers to "own" with a single line. The trailing i comes
    // back as the block to open: clicking the line of src-12 asks for block 12.
    std::vector<Backlink> out;
    for (std::size_t i = 0; i < docs; ++i)
        out.push_back({"src-" + std::to_string(i), {"own", {{"line of " + std::to_string(i), std::nullopt}}, i}});
    return out;
}

TEST(BackReferences, RowCountsTabsAndMore) {
    struct Case {
        std::size_t referring;
        std::size_t mentions;
        std::uint8_t tab;
        bool expanded;
        links::RefsView want;
    };
    // A tab value of 2 stands for no choice yet: the view then picks tab 1 when other documents
    // refer to this one, and tab 0 when there are only mentions. Twelve rows are shown in full,
    // but thirteen are cut to ten with a button for the rest. A chosen tab is kept even when it is
    // empty.
    const Case cases[] = {
        {0, 0, 2, false, {false, 1, 0, 0, false}},
        {0, 3, 2, false, {true, 0, 3, 3, false}},  // mentions others only: the references tab
        {2, 3, 2, false, {true, 1, 2, 2, false}},
        {12, 0, 2, false, {true, 1, 12, 12, false}},
        {13, 0, 2, false, {true, 1, 13, 10, true}},
        {13, 0, 2, true, {true, 1, 13, 13, false}},
        {13, 0, 0, false, {true, 0, 0, 0, false}},  // the chosen tab wins
    };
    for (const Case& c : cases) {
        DocDirectory d;
        for (std::size_t i = 0; i < c.mentions; ++i) d.doc_mentions.push_back("m" + std::to_string(i));
        d.refs_tab = c.tab;
        // Slot 0 holds the expanded state of the list of referring documents, although the view
        // numbers that tab 1. The two numberings must not be mixed up.
        d.refs_expanded[0] = c.expanded;
        EXPECT_EQ(links::refs_view(d, c.referring), c.want) << c.referring << "/" << c.mentions << "/" << int(c.tab);
    }
    DocDirectory hidden;
    hidden.refs_hidden = true;
    EXPECT_FALSE(links::refs_view(hidden, 3).shown);
}

TEST(BackReferences, MoreShowsEveryRowOfThatTab) {
    EditorFixture f(doc_of({para("x")}));
    // Thirteen referring documents is the smallest number that folds the list, so rows 0 to 9 are
    // drawn and row 10 is not.
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", {}, backlinks(13), false, cx); });
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("refs-doc", 9)));
    EXPECT_FALSE(f.t.bounds_of(fw::ElementId("refs-doc", 10)));
    // The button lies below the window: scroll to the end of the page first.
    f.t.simulate_scroll({450, 350}, {0, -3000});
    ASSERT_TRUE(f.t.simulate_click("refs-more"));
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("refs-doc", 12)));
    EXPECT_FALSE(f.t.bounds_of("refs-more"));
    EXPECT_FALSE(f.ed().doc_directory.refs_expanded[1]) << "the other tab stays folded";
    // A referring document's lines fold away and come back.
    EXPECT_TRUE(f.t.bounds_of("refs-line-11-0"));
    // Opening the rest of the list made the page longer, so what was its end has moved and the
    // test scrolls again before clicking near the bottom.
    f.t.simulate_scroll({450, 350}, {0, -3000});
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("refs-fold", 11)));
    // Folding is remembered by document id and not by row number, so it stays with its document if
    // the order of the rows changes.
    EXPECT_TRUE(f.ed().doc_directory.refs_collapsed.contains("src-11"));
    EXPECT_FALSE(f.t.bounds_of("refs-line-11-0"));
    f.t.simulate_scroll({450, 350}, {0, -3000});
    ASSERT_TRUE(f.t.simulate_click("refs-line-12-0"));
    ASSERT_EQ(f.count(5), 1u);
    EXPECT_EQ(std::get<event::OpenAtBlock>(f.events.back()), (event::OpenAtBlock{"src-12", 12}));
}

TEST(BackReferences, ReferencesTabNumbersFromAThousandAndOpensDeletedDocuments) {
    Block p = para("");
    model::TextStyle mention;
    mention.object = model::InlineObject{model::DocMention{"gone", ""}, ""};
    p.text.push_styled(std::string(model::OBJECT_CHAR), mention);
    EditorFixture f(doc_of({std::move(p)}));
    // The document list passed in is empty, so the mentioned "gone" is unknown to the directory.
    // It must still be listed and must still send its id when clicked.
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", {}, {}, false, cx); });
    ASSERT_EQ(f.ed().doc_directory.doc_mentions, std::vector<std::string>{"gone"});
    EXPECT_TRUE(f.t.bounds_of("refs-tab-refs"));
    // Rows of this tab are numbered from 1000, which keeps their element ids apart from those of
    // the other tab, where they start at 0.
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("refs-doc", 1000)));
    ASSERT_EQ(f.count(4), 1u);
    EXPECT_EQ(std::get<event::OpenDocument>(f.events.back()).id, "gone");
    ASSERT_TRUE(f.t.simulate_click("refs-hide"));
    EXPECT_EQ(f.count(6), 1u);
}

// ---- cover

TEST(Cover, PlacementCoversTheBoxAndClampsAtTheEdges) {
    struct Case {
        cover::CoverGeometry g;
        fw::Point position;
        cover::CoverPlacement want;
    };
    // A 100x100 image fills a 1000 wide box at 1000x1000, leaving 1000 - 270 = 730 over, so
    // centring puts its top at -365. A position of 0.1 adds a tenth of the drawn height: -365 +
    // 100 = -265. With 0.9 the sum would be 535 and is held at 0; with -0.9 it is held at -730.
    // The axis without overflow ignores its position.
    const Case cases[] = {
        // Taller image: y moves; position 0 centres it.
        {{true, 100, 100, 1000, 270}, {0, 0}, {0, -365, 1000, 1000, false, 730}},
        {{true, 100, 100, 1000, 270}, {0, 0.1f}, {0, -265, 1000, 1000, false, 730}},
        {{true, 100, 100, 1000, 270}, {0, 0.9f}, {0, 0, 1000, 1000, false, 730}},      // clamped at the top
        {{true, 100, 100, 1000, 270}, {0, -0.9f}, {0, -730, 1000, 1000, false, 730}},  // and the bottom
        // Wider image: x moves.
        {{true, 1000, 100, 500, 100}, {0.1f, 0.5f}, {-150, 0, 1000, 100, true, 500}},
        {{true, 1000, 100, 500, 100}, {0, 0}, {-250, 0, 1000, 100, true, 500}},
        // The box's own aspect ratio: nothing overflows, nothing moves.
        {{true, 1000, 270, 1000, 270}, {0.4f, 0.4f}, {0, 0, 1000, 270, false, 0}},
    };
    for (const Case& c : cases) {
        const auto got = cover::place(c.g, c.position);
        ASSERT_TRUE(got);
        EXPECT_NEAR(got->left, c.want.left, 0.01) << c.g.image_width << "x" << c.g.image_height;
        EXPECT_NEAR(got->top, c.want.top, 0.01) << c.g.image_width << "x" << c.g.image_height;
        EXPECT_EQ(got->wider, c.want.wider);
    }
    EXPECT_FALSE(cover::place({false, 0, 0, 1000, 270}, {0, 0})) << "unknown natural size";
    // The box is 27 % of the width, giving 270 for 1000. For 1600 that would be 432, which is held
    // at 400.
    EXPECT_EQ(cover::box_height(1000), 270);
    EXPECT_EQ(cover::box_height(1600), 400);
}

TEST(Cover, DragMovesTheShownPositionAndConfirmTakesOneUndoStepOnlyWhenItMoved) {
    Document d = doc_of({para("x")}, "T");
    d.cover = model::DocumentCover{"missing-cover.png", 0, 0};
    EditorFixture f(std::move(d));
    ASSERT_TRUE(f.t.bounds_of("doc-cover"));
    EXPECT_TRUE(f.t.bounds_of("cover-edit"));
    const auto history = f.core().history.size();
    // Enters repositioning and confirms at once, without a drag, to show that the confirm looks at
    // whether anything moved.
    f.update([](Editor& e, EditorContext& cx) { e.start_cover_reposition(cx); });
    ASSERT_TRUE(f.t.simulate_click("cover-confirm"));
    EXPECT_EQ(f.core().history.size(), history) << "confirm without a move stores nothing";
    EXPECT_FALSE(f.ed().cover_ui.edit.repositioning());

    // The file is missing, so the size comes from the test: a tall image.
    f.update([](Editor& e, EditorContext& cx) {
        e.start_cover_reposition(cx);
        // A 100x200 image is taller than the cover box, so there is overflow to drag along y. The
        // size is put in the cache because no file exists to read it from.
        e.cover_ui.size_cache = {{"missing-cover.png", fw::Size{100, 200}}};
        cx.notify();
    });
    const fw::Bounds box = *f.t.bounds_of("doc-cover");
    const fw::Point from = box.center();
    f.t.simulate_mouse_down(from);
    EXPECT_EQ(f.ed().cover_ui.edit.state, cover::CoverEdit::DRAGGING);
    // The left button is passed along with the move, marking it as part of a drag and not as plain
    // hovering.
    f.t.simulate_mouse_move({from.x, from.y + 50}, fw::MouseButton::Left);
    f.t.simulate_mouse_up({from.x, from.y + 50});
    // Letting go ends the drag but not the repositioning: the user can drag again, and the new
    // position stays in the edit state until it is confirmed.
    EXPECT_EQ(f.ed().cover_ui.edit.state, cover::CoverEdit::REPOSITIONING);
    EXPECT_TRUE(f.ed().cover_ui.edit.moved);
    EXPECT_GT(f.ed().cover_ui.edit.current.y, 0) << "dragging down shows more of the top";
    EXPECT_EQ(f.doc().cover->y, 0) << "nothing is stored before the confirm";
    ASSERT_TRUE(f.t.simulate_click("cover-confirm"));
    // The whole adjustment counts as one step, so the single cmd-z below brings the old position
    // back.
    EXPECT_EQ(f.core().history.size(), history + 1);
    EXPECT_GT(f.doc().cover->y, 0);
    f.keys("cmd-z");
    EXPECT_EQ(f.doc().cover->y, 0);
}

TEST(Cover, ReadingModeHasNoButtons) {
    Document d = doc_of({para("x")}, "T");
    d.cover = model::DocumentCover{"missing-cover.png", 0, 0};
    EditorFixture f(std::move(d));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // The cover's box is drawn although its file is missing, so the absent edit button is due to
    // reading mode and not to an absent cover.
    EXPECT_TRUE(f.t.bounds_of("doc-cover"));
    EXPECT_FALSE(f.t.bounds_of("cover-edit"));
}

// A cover image made here: a diagonal gradient.
std::filesystem::path make_cover_image() {
    // The file name is fixed and is used again by the sample page's viewer, which opens this same
    // picture by its path. Renaming it here means renaming it there.
    const auto path = std::filesystem::path(VELTO_TEST_OUTPUT) / "cover-source.png";
    fw::Scene scene;
    scene.size = {1600, 600};
    fw::Quad q;
    q.bounds = fw::Bounds{{0, 0}, {1600, 600}};
    q.background = fw::LinearGradient{120, fw::Hsla{0.58f, 0.6f, 0.55f, 1}, fw::Hsla{0.9f, 0.5f, 0.7f, 1}};
    scene.primitives.push_back({q});
    EXPECT_TRUE(fw::platform::qt::save_png(scene, path));
    return path;
}

// ---- image viewer

TEST(Lightbox, FadesInEasedAndOutLinearly) {
    lightbox::ViewerState v;
    const fw::Instant t0{};
    v.opened = t0;
    auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    // Opening lasts 200 ms and slows towards its end: at half time the hidden part is 0.5 cubed,
    // or 0.125. The animation counts as finished at exactly 200 ms.
    EXPECT_FLOAT_EQ(lightbox::hidden_fraction(v, at(0)), 1);
    EXPECT_FLOAT_EQ(lightbox::hidden_fraction(v, at(100)), 0.125f);
    EXPECT_FLOAT_EQ(lightbox::hidden_fraction(v, at(200)), 0);
    EXPECT_TRUE(lightbox::animating(v, at(199)));
    EXPECT_FALSE(lightbox::animating(v, at(200)));
    // Closing is linear, so 100 of 200 ms gives 0.5. Past the end the value stays at 1 and does
    // not run on.
    v.closing = at(1000);
    EXPECT_FLOAT_EQ(lightbox::hidden_fraction(v, at(1100)), 0.5f);
    EXPECT_FLOAT_EQ(lightbox::hidden_fraction(v, at(1300)), 1);

    // The controls fade along the same cubic curve in both directions: after 100 ms they are at 1
    // - 0.125 when appearing and at 0.125 when disappearing.
    v.controls_changed = at(0);
    v.controls_shown = true;
    EXPECT_FLOAT_EQ(lightbox::controls_opacity(v, at(100)), 0.875f);
    v.controls_shown = false;
    EXPECT_FLOAT_EQ(lightbox::controls_opacity(v, at(100)), 0.125f);
    EXPECT_FLOAT_EQ(lightbox::controls_opacity(v, at(300)), 0);
}

TEST(Lightbox, ToolbarCounterAndLimits) {
    struct Case {
        std::size_t images;
        std::size_t index;
        float zoom;
        lightbox::Toolbar want;
    };
    // The flags after the two texts say, in order, whether one can go back, go forward, zoom out
    // and zoom in. Zooming stops at 0.1 and at 5, going back stops at the first picture and going
    // forward at the last, and 0.756 is rounded to 76%.
    const Case cases[] = {
        {1, 0, 1, {"1/1", "100%", false, false, true, true, false}},
        {3, 1, 0.1f, {"2/3", "10%", true, true, false, true, false}},
        {3, 2, 5, {"3/3", "500%", true, false, true, false, false}},
        {3, 0, 0.756f, {"1/3", "76%", false, true, true, true, false}},
    };
    for (const Case& c : cases) {
        lightbox::ViewerState v;
        v.images.assign(c.images, 1);
        v.index = c.index;
        v.zoom = c.zoom;
        EXPECT_EQ(lightbox::toolbar(v), c.want) << c.want.counter << " " << c.zoom;
    }
    lightbox::ViewerState v;
    v.zoom = 4.5f;
    v.pan = {10, -20};
    // The step would go beyond 5 and is cut off there. The pan is scaled by the zoom actually
    // reached, 5 / 4.5, and not by the full step, so 10 becomes about 11.11 and the picture keeps
    // its place under the view.
    lightbox::zoom_by(v, lightbox::ZOOM_STEP);
    EXPECT_EQ(v.zoom, 5) << "kept at five times";
    EXPECT_NEAR(v.pan.x, 10 * 5 / 4.5f, 1e-4);
    // One quarter turn makes 200x100 into 100x200, and zoom 2 makes that 200x400. Its centre is
    // the viewport's, moved by the pan to (510, 400), so the box starts at (410, 200).
    EXPECT_EQ(lightbox::picture_box({200, 100}, 1, 2, {10, 0}, {1000, 800}), (fw::Bounds{{410, 200}, {200, 400}}))
        << "a quarter turn swaps the sides";
}

TEST(Lightbox, ButtonsActAndTheViewerClosesAfterItsFade) {
    const auto png = scratch() / "lightbox-400x300.png";
    write_png(png, 400, 300);
    Document d = doc_of({para("a"), image_block(png.string()), image_block(png.string())});
    EditorFixture f(std::move(d));
    f.update([&](Editor& e, EditorContext& cx) {
        lightbox::ViewerState& v = e.image.viewer;
        v.open = true;
        v.images = {f.id(1), f.id(2)};
        // Takes the time from the app's own clock, which the test moves by hand; the fades then
        // depend on advance_clock() and not on how fast the test runs.
        v.opened = cx.now();
        cx.notify();
    });
    // 300 ms is more than the 200 ms of the opening fade, so the viewer has fully appeared before
    // its buttons are used.
    f.t.advance_clock(std::chrono::milliseconds(300));
    ASSERT_TRUE(f.t.bounds_of("lightbox"));
    // Once the picture is in and fitted, at the largest zoom.
    f.update([&](Editor& e, EditorContext& cx) {
        e.image.viewer.zoom = 5;
        cx.notify();
    });
    f.t.run_until_idle();
    ASSERT_TRUE(f.t.simulate_click("lb-in"));
    EXPECT_EQ(f.ed().image.viewer.zoom, 5) << "zooming in stops at five times";
    ASSERT_TRUE(f.t.simulate_click("lb-out"));
    EXPECT_LT(f.ed().image.viewer.zoom, 5);
    ASSERT_TRUE(f.t.simulate_click("lb-prev"));
    EXPECT_EQ(f.ed().image.viewer.index, 0u) << "no image before the first";
    ASSERT_TRUE(f.t.simulate_click("lb-next"));
    EXPECT_EQ(f.ed().image.viewer.index, 1u);
    ASSERT_TRUE(f.t.simulate_click("lb-close"));
    // Closing only marks the start of the fade. The viewer stays open and drawn until the clock
    // has passed the end of it, which the 250 ms below make sure of.
    EXPECT_TRUE(f.ed().image.viewer.closing);
    EXPECT_TRUE(f.t.bounds_of("lightbox")) << "still fading out";
    f.t.advance_clock(std::chrono::milliseconds(250));
    EXPECT_FALSE(f.ed().image.viewer.open);
    EXPECT_FALSE(f.t.bounds_of("lightbox"));
}

// A selected parent's highlight runs over its child rows; the block menu
// turns it into the hover colour with larger corners.
TEST(EditorPage, SelectionContinuesOverChildRows) {
    Block parent = para("parent");
    parent.children = model::BlockList{para("a"), para("b")};
    EditorFixture f(doc_of({std::move(parent), para("after")}));
    struct Case {
        bool block_menu;
        theme::UiToken token;
        float radius;
    };
    for (const Case& c : {Case{false, theme::UiToken::block_selected, 6}, Case{true, theme::UiToken::block_hover, 8}}) {
        change(f, [&](Editor& e) {
            // Selects the parent alone. The children are not part of the selection themselves, so
            // a highlight on their rows can only be the parent's, carried on.
            e.core.block_selection = BlockSelection{f.id(0), f.id(0)};
            if (c.block_menu) e.overlay = popover::BlockMenu{};
            else e.overlay = popover::None{};
        });
        EXPECT_EQ(f.ed().block_selection_style(), std::make_pair(ui::fw_color(theme::token_color(c.token)), c.radius));
        const fw::Hsla want = ui::fw_color(theme::token_color(c.token));
        std::vector<fw::Corners<float>> rows;
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (const auto* col = std::get_if<fw::Hsla>(&q->background); col && *col == want)
                rows.push_back(q->corner_radii);
        // The selected parent may draw its own highlight first; the last two are the child rows'.
        ASSERT_GE(rows.size(), 2u) << "one highlight per child row";
        // Keeps the last two quads in paint order, the rows of a and b. Of these only b, which
        // ends the selected area, may have a rounded bottom.
        rows.erase(rows.begin(), rows.end() - 2);
        EXPECT_EQ(rows[0].bottom_left, 0);
        EXPECT_EQ(rows[1].bottom_left, c.radius);
    }
}

TEST(EditorPage, FileDropLineSitsOnTheTargetBlocksEdge) {
    EditorFixture f(doc_of({para("a"), Block::of_kind(BlockKind::Image{}), para("b")}));
    const BlockId image = f.id(1);
    EXPECT_FALSE(f.t.bounds_of("file-drop-line"));
    for (bool after : {false, true}) {
        change(f, [&](Editor& e) { e.image.drop_line = std::pair{image, after}; });
        // The bounds are read again for each side, after the frame that draws the line, so both
        // come from the same layout.
        const auto block = f.ed().block_bounds->at(image);
        const auto line = f.t.bounds_of("file-drop-line");
        ASSERT_TRUE(line);
        EXPECT_FLOAT_EQ(line->top(), after ? block.bottom() : block.top());
        EXPECT_FLOAT_EQ(line->size.width, block.size.width);
        EXPECT_FLOAT_EQ(line->size.height, 2);
    }
    change(f, [](Editor& e) { e.image.drop_line.reset(); });
    EXPECT_FALSE(f.t.bounds_of("file-drop-line"));
}

TEST(EditorPage, TypingHidesThePointerUntilItMoves) {
    EditorFixture f(doc_of({para("ab")}));
    f.caret(f.id(0), 1);
    EXPECT_FALSE(f.t.test_window()->cursor_hidden());
    f.type("x");
    EXPECT_TRUE(f.ed().typing);
    EXPECT_TRUE(f.t.test_window()->cursor_hidden());
    // The move must clear both the editor's typing flag and the window's hidden cursor. If only
    // the cursor came back, the next frame would hide it again, which the extra frame below
    // checks.
    f.t.simulate_mouse_move({300, 300});
    EXPECT_FALSE(f.ed().typing);
    EXPECT_FALSE(f.t.test_window()->cursor_hidden());
    change(f, [](Editor&) {});
    EXPECT_FALSE(f.t.test_window()->cursor_hidden()) << "a frame after the move keeps the pointer";
}

TEST(EditorPage, AHoveredLinkShowsThePointingHand) {
    Block linked = para("see the link here");
    // Bytes 8 to 12 of the sentence are the word "link".
    linked.text.set_link(8, 12, "http://example.com");
    EditorFixture f(doc_of({std::move(linked)}));
    const BlockId block = f.id(0);
    change(f, [](Editor&) {});
    // The rectangles come from the laid-out text, so the block has to be drawn before the link's
    // place on the screen can be asked for.
    const auto rects = f.ed().layout->at(block).rects_for_range(8, 12);
    ASSERT_FALSE(rects.empty());
    f.t.simulate_mouse_move(rects[0].center());
    change(f, [](Editor&) {});
    EXPECT_EQ(f.t.test_window()->cursor(), fw::CursorStyle::PointingHand);
    // Moves 30 to the left on the same line, off the link but still over the text area. The cursor
    // is read after another frame, as in the check before.
    f.t.simulate_mouse_move({rects[0].left() - 30, rects[0].center().y});
    change(f, [](Editor&) {});
    EXPECT_EQ(f.t.test_window()->cursor(), fw::CursorStyle::IBeam) << "the rest of the page keeps the text cursor";
}

TEST(EditorSample, PaintsThePageInLightAndDark) {
    Block h1 = of_kind(BlockKind::Heading{1, false}, "第一章 开始");
    Block h2 = of_kind(BlockKind::Heading{2, false}, "1.1 背景");
    Block coloured = para("一段带背景色的段落，下面有两个子段落。");
    coloured.background = model::ColorName("light-yellow");
    coloured.children = model::BlockList{para("子段落一"), para("子段落二")};
    Block h1b = of_kind(BlockKind::Heading{1, false}, "第二章 继续");
    Document d = doc_of({std::move(h1), para("第一段：编辑器的正文，有一些文字。"), std::move(h2),
                         para("Second paragraph, typed text."), std::move(coloured), std::move(h1b),
                         para("Third paragraph with a longer line of text that wraps when the page is narrow.")},
                        "示例文档");
    d.icon = "📘";
    d.cover = model::DocumentCover{make_cover_image().string(), 0, 0};
    EditorFixture f(std::move(d));
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    text::install_app_services(text::standard_services(f.t.app(), ts));
    // The ids match those that backlinks(2) makes. The second document has neither a title nor an
    // icon, so the pictures also show how such a row looks.
    std::vector<DocSummary> docs = {{"src-0", "会议记录", "📝", 1, 1}, {"src-1", "", std::nullopt, 1, 1}};
    f.update([&](Editor& e, EditorContext& cx) {
        e.refresh_doc_index("own", docs, backlinks(2), false, cx);
        e.catalogue_pinned = true;
        // Block 3 is the English paragraph, and bytes 0 to 6 select its word "Second", which puts
        // a text selection into the pictures.
        e.core.selection = {{f.id(3), 0}, {f.id(3), 6}};
    });
    // Draws the page in the given appearance and language, at its top or at its end, and saves it.
    // The settings are global and are not undone here, so each call has to pass all of them.
    auto shoot = [&](std::string name, bool dark, bool english, bool bottom) {
        theme::update_dark_mode(dark ? "dark" : "light");
        i18n::ENGLISH.store(english);
        f.update([&](Editor& e, EditorContext& cx) {
            // Empties the store of shaped texts, so each picture is drawn from texts laid out
            // under the current services and language and not from those of an earlier frame.
            e.text_store->entries.clear();
            if (bottom) e.page_list->scroll_to({e.page_list->item_count() - 1, 0});
            else e.page_list->scroll_to({0, 0});
            cx.notify();
        });
        f.t.window()->refresh();
        f.t.run_until_idle();
        const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / (name + ".png");
        auto saved = fw::platform::qt::save_png(f.t.scene(), out, ui::fw_color(theme::token_bg_body()));
        // A failed ASSERT leaves only this lambda; the test goes on with the next picture and is
        // still reported as failed.
        ASSERT_TRUE(saved) << saved.error();
    };
    shoot("editor-page-light", false, false, false);
    EXPECT_TRUE(f.t.bounds_of("doc-cover"));
    EXPECT_TRUE(f.t.bounds_of("catalogue-list"));
    shoot("editor-page-dark", true, false, false);
    shoot("editor-page-light-en", false, true, false);
    shoot("editor-refs-light", false, false, true);
    shoot("editor-refs-dark", true, true, true);
    EXPECT_TRUE(f.t.bounds_of("refs"));
    // The viewer over the page, showing the cover's picture.
    const auto picture = std::filesystem::path(VELTO_TEST_OUTPUT) / "cover-source.png";
    f.update([&](Editor& e, EditorContext& cx) {
        // Two pictures after the text, shown by the viewer.
        for (int i = 0; i < 2; ++i) e.core.document.blocks.push_back(image_block(picture.string()));
        // The pictures were appended at the end, so the last two blocks are the ones whose ids the
        // viewer needs.
        const std::size_t n = e.core.document.blocks.size();
        lightbox::ViewerState& v = e.image.viewer;
        v.open = true;
        v.images = {e.core.document.blocks[n - 2].id, e.core.document.blocks[n - 1].id};
        v.opened = cx.now();
        v.controls_changed = cx.now();
        v.zoom = 0.5f;
        cx.notify();
    });
    // Moves past the opening fade, so the saved picture shows the viewer fully visible and not
    // halfway through.
    f.t.advance_clock(std::chrono::milliseconds(300));
    shoot("editor-lightbox", false, false, false);
    EXPECT_TRUE(f.t.bounds_of("lb-pill"));
    // Appearance, language and text services are shared by the whole process and were all changed
    // above, so they are put back for later tests.
    theme::update_dark_mode("light");
    i18n::ENGLISH.store(true);
    text::install_app_services(text::testing::fake_services());
}

// The page draws the overlay layer's gutter handle beside the hovered block,
// and none in read mode.
TEST(EditorPage, TheHoveredBlockShowsTheGutterHandle) {
    EditorFixture f(long_doc(5));
    const fw::ElementId handle("handle", static_cast<std::int64_t>(f.id(2)));
    EXPECT_FALSE(f.t.bounds_of(handle));
    // Sets the hovered block directly, without a pointer, so the test covers the drawing of the
    // handle and not the tracking of the mouse.
    change(f, [&](Editor& e) { e.hovered_block = f.id(2); });
    ASSERT_TRUE(f.t.bounds_of(handle));
    const auto block = f.ed().block_bounds->find(f.id(2));
    ASSERT_NE(block, f.ed().block_bounds->end());
    EXPECT_LT(f.t.bounds_of(handle)->left(), block->second.left()) << "in the gutter, left of the block";
    // hovered_block is still set here, so it is the reading mode alone that takes the handle away.
    change(f, [](Editor& e) { e.read_mode = true; });
    EXPECT_FALSE(f.t.bounds_of(handle));
}

}  // namespace
}  // namespace velto::editor
