// The editor's listeners and its surface against a drawn editor: actions
// behind their gate, the image viewer's keys and pointer, the page's
// release chain, the bar buttons and what the surface does each frame.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/editor/listeners.hpp"
#include "src/text/element.hpp"
#include "src/editor/surface.hpp"
#include "src/workspace/workspace.hpp"
#include "tests/src/editor/image/image_fixture.hpp"

namespace velto::editor {
namespace {

using testing::doc_of;
using testing::EditorFixture;
using testing::of_kind;
using testing::para;
using testing::image_block;
using testing::scratch;
using testing::write_png;

// NaN compares unequal even to itself, so a plain comparison of two such boxes would report a
// change each time. The geometry tests below use it to check that such values neither move
// anything nor cause endless drawing.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Gives a point inside the drawn text at a byte offset, for the pointer tests. The block must have
// been laid out already; if it was not, the expectation fails and the origin comes back, so the
// end iterator is not dereferenced.
fw::Point in_text(EditorFixture& f, BlockId id, std::size_t offset) {
    auto it = f.ed().layout->find(id);
    EXPECT_NE(it, f.ed().layout->end()) << "block " << id << " was drawn";
    if (it == f.ed().layout->end()) return {};
    const fw::Point p = it->second.position_for_index(offset);
    // The position is the corner where the character begins, so a small step right and down puts
    // the pointer within the character's line instead of on its edge.
    return {p.x + 1, p.y + 4};
}

// Runs an action by name, without a key binding, and tells whether the editor took it. The name's
// place in action_names() is the index run_action expects, so the two have to keep the same order.
bool run(EditorFixture& f, std::string_view action) {
    const auto names = listeners::action_names();
    const auto at = std::ranges::find(names, action);
    EXPECT_NE(at, names.end()) << action;
    const bool taken = listeners::run_action(static_cast<std::size_t>(at - names.begin()), *f.t.window(), f.t.app(),
                                             f.editor.downgrade());
    f.t.run_until_idle();
    return taken;
}

// ---- actions

TEST(EditorActions, RefusedEverywhereWhileTheGateIsShut) {
    EditorFixture f(doc_of({para("one two"), para("three")}, "Title"));
    struct Case {
        const char* situation;
        std::function<void(EditorFixture&)> shut;
    } cases[] = {
        {"countdown dialog open",
         [](EditorFixture& g) {
             g.update([](Editor& e, EditorContext&) { e.countdown.dialog = countdown::DIALOG_OPEN; });
         }},
        {"focus in the find field",
         [](EditorFixture& g) {
             g.update([&](Editor& e, EditorContext& cx) {
                 (void)e.find_field.update(cx.app(), [&](input::TextField& t, fw::Context<input::TextField>&) {
                     // This moves the focus out of the page while the editor itself stays as it
                     // was, so the focus alone shuts the gate.
                     t.focus_handle.focus(*g.t.window());
                 });
             });
         }},
    };
    // Pins the size of the action table, so this number has to change along with any action added
    // or removed.
    EXPECT_EQ(listeners::action_names().size(), 69u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The gate is opened again before each case. Otherwise the dialog left open by the first
        // case would still refuse everything in the second, and the find field would not be tested
        // at all.
        f.update([](Editor& e, EditorContext&) { e.countdown.dialog = countdown::DIALOG_CLOSED; });
        f.focus();
        // A real selection gives copy, cut, delete and the formatting actions something to work
        // on, so an action that slipped through would leave a trace.
        f.select({f.id(0), 1}, {f.id(0), 5});
        c.shut(f);
        // A copy is needed here, because the document read through the fixture would change along
        // with the editor.
        const Document before = f.doc().clone();
        f.events.clear();
        for (std::string_view action : listeners::action_names()) {
            SCOPED_TRACE(action);
            EXPECT_FALSE(run(f, action)) << "the action goes on to the next handler";
        }
        EXPECT_EQ(f.doc().blocks, before.blocks);
        EXPECT_EQ(f.doc().title.text, "Title");
        EXPECT_EQ(f.core().selection, (Selection{{f.id(0), 1}, {f.id(0), 5}}));
        EXPECT_TRUE(f.events.empty());
        EXPECT_FALSE(f.services().clipboard) << "nothing was copied";
    }
}

TEST(EditorActions, EachInItsSituation) {
    struct Case {
        const char* name;
        std::function<void(EditorFixture&)> setup;
        const char* keys;
        std::function<void(EditorFixture&)> check;
    };
    // All rows start from the blocks "one two", "" and "three" under the title "Title". The keys
    // go through the bindings, so a row tests the chord as well as its action.
    const Case cases[] = {
        {"MoveLeft with the slash menu open closes it and keeps the caret",
         [](EditorFixture& f) {
             f.caret(f.id(1), 0);
             f.type("/");
         },
         "left",
         [](EditorFixture& f) {
             EXPECT_FALSE(f.ed().slash_menu.open);
             // Offset 1 is behind the slash: the key was spent on closing the menu. With the
             // mention menu in the next row the caret does move, to 0.
             EXPECT_EQ(f.core().selection.head, (TextPos{f.id(1), 1}));
         }},
        {"MoveLeft with the mention menu open moves the caret",
         [](EditorFixture& f) {
             f.caret(f.id(1), 0);
             f.type("@");
             ASSERT_TRUE(f.ed().mention_menu.open);
         },
         "left",
         [](EditorFixture& f) {
             EXPECT_EQ(f.core().selection.head, (TextPos{f.id(1), 0}));
         }},
        {"SelectWordLeft with a block selection does nothing",
         [](EditorFixture& f) {
             f.update([&](Editor& e, EditorContext&) { (void)e.core.select_block(f.id(1)); });
             f.events.clear();
         },
         "ctrl-shift-left",
         [](EditorFixture& f) {
             ASSERT_TRUE(f.core().block_selection);
             EXPECT_EQ(f.core().selected_blocks(), std::vector<BlockId>{f.id(1)});
         }},
        {"SelectLeft with a block selection keeps it",
         [](EditorFixture& f) { f.update([&](Editor& e, EditorContext&) { (void)e.core.select_block(f.id(1)); }); },
         "shift-left", [](EditorFixture& f) { EXPECT_EQ(f.core().selected_blocks(), std::vector<BlockId>{f.id(1)}); }},
        {"DocStart lands in the title", [](EditorFixture& f) { f.caret(f.id(2), 3); }, "ctrl-home",
         [](EditorFixture& f) {
             // Id 0 is the title, so the start of the document lies above the first block.
             EXPECT_EQ(f.core().selection, Selection::caret({0, 0}));
         }},
        {"SoftBreak is refused in the title", [](EditorFixture& f) { f.caret(0, 2); }, "shift-enter",
         [](EditorFixture& f) {
             EXPECT_EQ(f.doc().title.text, "Title");
             EXPECT_EQ(f.count(0), 0u);
         }},
        {"SoftBreak is an undo step of its own",
         [](EditorFixture& f) {
             f.caret(f.id(2), 5);
             f.type("x");
         },
         "shift-enter ctrl-z",
         [](EditorFixture& f) { EXPECT_EQ(f.text(2), "threex") << "the undo takes the line break alone"; }},
        {"Save starts a new undo step",
         [](EditorFixture& f) {
             f.caret(f.id(2), 5);
             f.type("a");
             // Without the save between them, "a" and "b" could count as one run of typing. The
             // undo after it takes back "b" alone.
             f.keys("ctrl-s");
             ASSERT_EQ(f.count(1), 1u);
             f.type("b");
         },
         "ctrl-z", [](EditorFixture& f) { EXPECT_EQ(f.text(2), "threea"); }},
        {"Undo in crop mode leaves it unapplied, then undoes",
         [](EditorFixture& f) {
             f.caret(f.id(2), 5);
             f.type("a");
             // Sets crop mode directly, without an image, since only the way the action leaves the
             // mode matters here.
             f.update([](Editor& e, EditorContext&) { e.image.crop_mode = CropMode::Idle; });
         },
         "ctrl-z",
         [](EditorFixture& f) {
             EXPECT_FALSE(f.ed().image.crop_on());
             // A single press does both things: crop mode ends and the typed "a" is taken back.
             EXPECT_EQ(f.text(2), "three");
         }},
        {"SelectAll in crop mode applies the crop and selects from where the caret was",
         [](EditorFixture& f) {
             f.caret(f.id(2), 2);
             f.update([](Editor& e, EditorContext&) { e.image.crop_mode = CropMode::Idle; });
         },
         "ctrl-a",
         [](EditorFixture& f) {
             EXPECT_FALSE(f.ed().image.crop_on());
             // The caret was in "three", so the selection covers that block's five bytes and not
             // the whole document.
             EXPECT_EQ(f.core().selection, (Selection{{f.id(2), 0}, {f.id(2), 5}}));
         }},
        {"DeleteWordBack in crop mode only leaves it",
         [](EditorFixture& f) {
             // Offset 7 is the end of "one two", where the key would normally take "two" away.
             f.caret(f.id(0), 7);
             f.update([](Editor& e, EditorContext&) { e.image.crop_mode = CropMode::Idle; });
         },
         "ctrl-backspace",
         [](EditorFixture& f) {
             EXPECT_FALSE(f.ed().image.crop_on());
             EXPECT_EQ(f.text(0), "one two");
         }},
        {"TurnH2 toggles back to a paragraph",
         [](EditorFixture& f) {
             f.caret(f.id(2), 1);
             f.keys("ctrl-alt-2");
             // Checks that the first press really made a heading, since the block started as a
             // paragraph and the final check would also pass if neither press did anything.
             ASSERT_TRUE(std::holds_alternative<BlockKind::Heading>(f.doc().blocks[2].kind));
         },
         "ctrl-alt-2",
         [](EditorFixture& f) { EXPECT_TRUE(std::holds_alternative<BlockKind::Paragraph>(f.doc().blocks[2].kind)); }},
        {"InsertDivider clears the block selection and puts a divider in",
         [](EditorFixture& f) { f.update([&](Editor& e, EditorContext&) { (void)e.core.select_block(f.id(1)); }); },
         "ctrl-alt-s",
         [](EditorFixture& f) {
             EXPECT_FALSE(f.core().block_selection);
             std::size_t dividers = 0;
             // The comparison adds 0 or 1, so this counts the dividers wherever the action put
             // them.
             for (const Block& b : f.doc().blocks) dividers += std::holds_alternative<BlockKind::Divider>(b.kind);
             EXPECT_EQ(dividers, 1u);
         }},
        {"InsertTable puts a three by three table in", [](EditorFixture& f) { f.caret(f.id(1), 0); }, "ctrl-alt-a",
         [](EditorFixture& f) {
             const BlockKind::Table* table = nullptr;
             for (const Block& b : f.doc().blocks)
                 if (auto* t = model::get_if<BlockKind::Table>(&b.kind)) table = t;
             ASSERT_TRUE(table);
             EXPECT_EQ(table->row_count(), 3u);
             EXPECT_EQ(table->column_count(), 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new editor, so menus, crop mode and undo steps do not carry over from
        // one to the next.
        EditorFixture f(doc_of({para("one two"), para(""), para("three")}, "Title"));
        c.setup(f);
        // An ASSERT inside a setup lambda returns from that lambda only, so the loop has to look
        // for the failure itself before it sends keys to a half prepared editor.
        if (::testing::Test::HasFatalFailure()) continue;
        // The string may hold several chords separated by spaces, as in "shift-enter ctrl-z",
        // which are pressed in turn.
        f.keys(c.keys);
        c.check(f);
    }
}

TEST(EditorActions, CutWithNothingSelectedDeletesNothing) {
    EditorFixture f(doc_of({para("keep")}));
    // A caret is an empty selection, so cut must not fall back to taking the character, the word
    // or the block.
    f.caret(f.id(0), 2);
    f.events.clear();
    f.keys("ctrl-x");
    EXPECT_EQ(f.text(0), "keep");
    EXPECT_TRUE(f.events.empty());
}

TEST(EditorActions, ReadModeKeysReachTheSameListeners) {
    EditorFixture f(doc_of({para("text"), para("more")}, "T"));
    f.caret(f.id(0), 1);
    // Read mode is turned on after the caret is placed; selecting, saving and moving to the start
    // must still work from there.
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    f.keys("shift-right");
    EXPECT_EQ(f.core().selection, (Selection{{f.id(0), 1}, {f.id(0), 2}}));
    f.keys("ctrl-s");
    EXPECT_EQ(f.count(1), 1u);
    f.keys("ctrl-home");
    EXPECT_EQ(f.core().selection, Selection::caret({0, 0}));
    // Typed text and composition find no handler in read mode.
    f.caret(f.id(1), 0);
    f.type("x");
    f.t.simulate_preedit("ni");
    f.t.run_until_idle();
    f.t.simulate_commit("你");
    f.t.run_until_idle();
    EXPECT_EQ(f.text(1), "more");
    EXPECT_FALSE(f.ed().marked_range);
    // Counts over the whole test, so the selection, save and movement keys did not report a change
    // either.
    EXPECT_EQ(f.count(0), 0u);
}

// ---- the image viewer (its arithmetic is tested with the viewer)

// A 400 x 300 picture on disk for the viewer to show.
inline std::string viewer_png() {
    const auto path = scratch() / "viewer-400x300.png";
    // The file is written once and then reused, so the viewer tests do not encode it again for
    // each fixture.
    if (!std::filesystem::exists(path)) write_png(path, 400, 300);
    return path.string();
}

// An editor whose image viewer is already open on the two pictures, blocks 1 and 2. The viewer's
// state is set directly rather than through a click, so the tests depend on neither the page's
// layout nor the way the viewer is opened.
struct Viewer : EditorFixture {
    Viewer() : EditorFixture(doc_of({para("a"), image_block(viewer_png()), image_block(viewer_png())})) {
        EXPECT_TRUE(app::bind_lightbox_keys(t.app()));
        update([&](Editor& e, EditorContext& cx) {
            lightbox::ViewerState& v = e.image.viewer;
            v.open = true;
            v.images = {id(1), id(2)};
            // The opening time comes from the app's clock, which is moved 300 ms on below, so each
            // test meets a viewer that has been open for a while.
            v.opened = cx.now();
            // Focus is asked for twice: here along with the opening, and again once a frame has
            // drawn the viewer. Without the second request the key tests could send their keys
            // elsewhere.
            v.focus.focus(*t.window());
            cx.notify();
        });
        t.advance_clock(std::chrono::milliseconds(300));
        t.run_until_idle();
        // Drawn now, the viewer can hold the focus.
        update([&](Editor& e, EditorContext&) { e.image.viewer.focus.focus(*t.window()); });
    }
    lightbox::ViewerState& v() { return ed().image.viewer; }
    // Changes the viewer's state and notifies, so that the next frame is drawn from the new values
    // before input arrives.
    void set(std::function<void(lightbox::ViewerState&)> fn) {
        update([&](Editor& e, EditorContext& cx) {
            fn(e.image.viewer);
            cx.notify();
        });
    }
};

TEST(ImageViewerInput, StepsStopAtTheEnds) {
    Viewer f;
    f.keys("left");
    EXPECT_EQ(f.v().index, 0u);
    // The turn is there to show that stepping to the next picture resets it, so that a rotation
    // belongs to one viewing of one picture.
    f.set([](lightbox::ViewerState& v) { v.rotation = 1; });
    f.keys("right");
    EXPECT_EQ(f.v().index, 1u);
    EXPECT_EQ(f.v().rotation, 0);
    f.keys("right");
    EXPECT_EQ(f.v().index, 1u) << "no wrap-around";
}

TEST(ImageViewerInput, AShortDragClosesAndALongerOnePans) {
    // The two distances lie on either side of the limit between a click and a drag: 5 still counts
    // as a click, which closes the viewer.
    for (float distance : {5.f, 40.f}) {
        SCOPED_TRACE(distance);
        Viewer f;
        // A picture that fits has nowhere to pan to, so it is enlarged first until it overflows
        // the window.
        f.set([](lightbox::ViewerState& v) { v.zoom = 5; });
        const fw::Point from{450, 350};
        const fw::Point to{from.x + distance, from.y};
        f.t.simulate_mouse_down(from);
        f.t.simulate_mouse_move(to, fw::MouseButton::Left);
        f.t.simulate_mouse_up(to);
        f.t.run_until_idle();
        if (distance <= 5) {
            EXPECT_TRUE(f.v().closing);
        } else {
            EXPECT_FALSE(f.v().closing);
            EXPECT_NE(f.v().pan.x, 0.f) << "the overflowing picture moved";
        }
    }
}

TEST(ImageViewerInput, WheelZoomsByItsModifiers) {
    struct Case {
        fw::Modifiers mods;
        float factor;
    };
    fw::Modifiers ctrl;
    ctrl.control = true;
    fw::Modifiers super;
    super.platform = true;
    for (const Case& c : {Case{ctrl, 2.5f}, Case{super, 1.375f}}) {
        Viewer f;
        // Starting from 1 makes the resulting zoom equal to the factor itself: one line of the
        // wheel gives 2.5 with control and 1.375 with the platform key.
        f.set([](lightbox::ViewerState& v) { v.zoom = 1; });
        f.t.simulate_scroll({450, 350}, {0, 1}, fw::ScrollDelta::Unit::Lines, c.mods);
        f.t.run_until_idle();
        EXPECT_FLOAT_EQ(f.v().zoom, c.factor);
    }
}

// ---- page listeners

TEST(EditorPageListeners, FindButtonsStepThroughTheMatches) {
    EditorFixture f(doc_of({para("cat"), para("dog cat")}));
    f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
    // Writes the matches, the mode and the current index straight into the find state, so that the
    // buttons are tested from known positions whatever a search would have found.
    auto with = [&](std::vector<FindHit> hits, FindMode mode, std::uint64_t current) {
        f.update([&](Editor& e, EditorContext& cx) {
            cx.notify();
            e.find.mode = mode;
            e.find.matches = hits;
            e.find.current = current;
        });
    };
    // The hits are byte ranges of "cat": 0 to 3 in the first block and 4 to 7 behind "dog " in the
    // second.
    const FindHit first{f.id(0), 0, 3};
    const FindHit second{f.id(1), 4, 7};
    struct Case {
        std::vector<FindHit> hits;
        FindMode mode;
        bool next;
        // In mode Open no match is current yet, so either button only makes match 0 current. In
        // OpenCurrent the button steps and wraps: back from 0 of two matches gives 1, while a lone
        // match stays at 0.
        std::uint64_t expect;
    } cases[] = {
        {{first}, FindMode::OpenCurrent, true, 0},          {{first}, FindMode::OpenCurrent, false, 0},
        {{first, second}, FindMode::Open, true, 0},         {{first, second}, FindMode::Open, false, 0},
        {{first, second}, FindMode::OpenCurrent, false, 1},
    };
    for (const Case& c : cases) {
        with(c.hits, c.mode, 0);
        ASSERT_TRUE(f.t.simulate_click(c.next ? "find-next" : "find-prev"));
        f.t.run_until_idle();
        EXPECT_EQ(f.ed().find.mode, FindMode::OpenCurrent);
        EXPECT_EQ(f.ed().find.current, c.expect);
    }
}

TEST(EditorPageListeners, TheReleaseChainEndsEveryGesture) {
    Block image = Block::of_kind(BlockKind::Image{});
    EditorFixture f(doc_of({para("text"), std::move(image)}));
    const fw::Point inside = in_text(f, f.id(0), 2);
    // A resize that changed the size reports one document change on release, while one that was
    // only pressed ends without any.
    struct Case {
        ResizeState resize;
        std::size_t changed;
    } cases[] = {{ResizeState::Changed, 1}, {ResizeState::Pressed, 0}};
    for (const Case& c : cases) {
        // All gestures are put under way at once, which a user could not do, to show that one
        // release passes through the whole chain and no handler stops it for the next.
        f.update([&](Editor& e, EditorContext&) {
            e.image.resize.block = f.id(1);
            e.image.resize.state = c.resize;
            e.image.crop_mode = CropMode::Move;
            e.cover_ui.edit.state = cover::CoverEdit::DRAGGING;
            e.pressing = true;
        });
        f.events.clear();
        f.t.simulate_mouse_up(inside);
        f.t.run_until_idle();
        EXPECT_EQ(f.count(0), c.changed);
        EXPECT_EQ(f.ed().image.resize.state, ResizeState::None);
        EXPECT_NE(f.ed().image.crop_mode, CropMode::Move);
        // The release ends the drag but not the repositioning, so the cover can be dragged again.
        EXPECT_EQ(f.ed().cover_ui.edit.state, cover::CoverEdit::REPOSITIONING);
        EXPECT_FALSE(f.ed().pressing);
    }
}

TEST(EditorPageListeners, FilesDraggedOutsideThePageHaveNoTarget) {
    EditorFixture f(doc_of({para("one"), para("two")}));
    fw::FileDropEvent e;
    e.paths = {"/tmp/a.txt"};
    e.position = in_text(f, f.id(1), 1);
    f.t.simulate_input(e);
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().image.drop_line);
    // Negative coordinates lie outside the page. The same drag goes on, so the line has to be
    // taken away by this move and not by a drop.
    e.position = {-40, -40};
    f.t.simulate_input(e);
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().image.drop_line);
}

TEST(EditorPageListeners, PaintsTheFileDropLineLightAndDark) {
    for (bool dark : {false, true}) {
        // The theme flag is global, so it is set before the fixture draws its first frame and put
        // back after the loop for the tests that follow.
        theme::DARK_MODE = dark;
        EditorFixture f(
            doc_of({para("第一段：拖入文件。"), para("Second paragraph, the drop goes below it."), para("第三段")},
                   "拖放示例"));
        // The fixture starts with fake text services; the saved picture needs real glyphs, so the
        // standard services replace them for this test.
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        text::install_app_services(text::standard_services(f.t.app(), ts));
        f.update([](Editor& e, EditorContext& cx) {
            // Entries made under the fake services carry their measurements, so they are thrown
            // away for the text to be laid out again with the real font system.
            e.text_store->entries.clear();
            cx.notify();
        });
        fw::FileDropEvent e;
        e.paths = {"/tmp/report.pdf"};
        e.position = in_text(f, f.id(1), 3);
        f.t.simulate_input(e);
        f.t.window()->refresh();
        f.t.run_until_idle();
        EXPECT_TRUE(f.t.bounds_of("file-drop-line"));
        const auto out =
            std::filesystem::path(VELTO_TEST_OUTPUT) / (dark ? "editor-file-drop-dark.png" : "editor-file-drop.png");
        std::filesystem::create_directories(out.parent_path());
        auto saved = f.t.save_png(out);
        ASSERT_TRUE(saved) << saved.error();
        // The fake services are put back for the fixture of the next round and for later tests,
        // since the installed services are global.
        text::install_app_services(text::testing::fake_services());
    }
    theme::DARK_MODE = false;
}

TEST(EditorPageListeners, ThePinToggledTwiceReportsBothValues) {
    EditorFixture f(doc_of({of_kind(BlockKind::Heading{1, false}, "Head"), para("x")}));
    // The starting value is read rather than assumed, so the test holds whichever way the pin is
    // set by default.
    const bool start = f.ed().catalogue_pinned;
    for (int i = 0; i < 2; ++i) {
        // The button's id carries the current state, so the name to click has to be looked up
        // again after each toggle.
        const bool shown = f.ed().catalogue_pinned;
        ASSERT_TRUE(f.t.simulate_click(shown ? "cat-pin-true" : "cat-pin-false"));
        f.t.run_until_idle();
    }
    ASSERT_EQ(f.count(3), 2u);
    std::vector<bool> values;
    for (const auto& e : f.events)
        if (const auto* shown = std::get_if<event::CatalogueShown>(&e)) values.push_back(shown->shown);
    EXPECT_EQ(values, (std::vector<bool>{!start, start}));
    EXPECT_EQ(f.ed().catalogue_pinned, start);
}

// ---- the surface

TEST(EditorSurface, TypingHidesThePointerUntilItMoves) {
    EditorFixture f(doc_of({para("abc")}));
    f.caret(f.id(0), 3);
    f.type("d");
    EXPECT_TRUE(f.ed().typing);
    EXPECT_TRUE(f.t.test_window()->cursor_hidden());
    // The frame count is taken after the typing has settled, so any increase comes from the
    // pointer's move.
    const auto frames = f.t.window()->frames_drawn();
    f.t.simulate_mouse_move({20, 20});
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().typing);
    EXPECT_FALSE(f.t.test_window()->cursor_hidden());
    EXPECT_GT(f.t.window()->frames_drawn(), frames) << "drawn again without the mark";
}

TEST(EditorSurface, ASelectionDragGoesOnOutsideTheWindow) {
    EditorFixture f(doc_of({para("abcdefgh"), para("ijklmnop")}));
    const fw::Point start = in_text(f, f.id(0), 2);
    f.t.simulate_mouse_down(start);
    f.t.run_until_idle();
    // Keeps the x of a character in the second block but goes far below the page, so the only
    // thing that changes is that the pointer leaves the window.
    const fw::Point below{in_text(f, f.id(1), 4).x, 900};
    f.t.simulate_mouse_move(in_text(f, f.id(1), 4), fw::MouseButton::Left);
    f.t.simulate_mouse_move(below, fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().pressing);
    EXPECT_EQ(f.core().selection.anchor, (TextPos{f.id(0), 2}));
    // Only the block is checked, because the offset the head takes for a point below the text
    // depends on the layout.
    EXPECT_EQ(f.core().selection.head.block, f.id(1));
    // The release outside is seen too.
    f.t.simulate_mouse_up(below);
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().pressing);
}

TEST(EditorSurface, AMissedDividerReleaseIsCommittedAtTheNextMove) {
    BlockList columns;
    for (int i = 0; i < 2; ++i) {
        Block col = Block::of_kind(BlockKind::Column{0.5f});
        col.children.push_back(para("col"));
        columns.push_back(std::move(col));
    }
    EditorFixture f(doc_of({Block::of_kind(BlockKind::Grid{}).with_children(std::move(columns)), para("after")}));
    // The drag is started on the editor itself at x 200, so the test needs no hit on the thin
    // divider.
    f.update([&](Editor& e, EditorContext& cx) { e.start_column_drag(f.id(0), 0, 200, cx); });
    ASSERT_TRUE(f.ed().column_ui.divider_drag);
    f.t.simulate_mouse_move({260, 40}, fw::MouseButton::Left);
    f.t.run_until_idle();
    // This move carries no pressed button, which tells the surface that the release took place
    // where it could not be seen. The drag has to end here, or the divider would go on following a
    // free pointer.
    f.t.simulate_mouse_move({260, -30});
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().column_ui.divider_drag);
}

TEST(EditorSurface, CoverDragsStayFiniteAndReachTheirEnds) {
    struct Case {
        // In the first two rows a 2000 by 1000 picture drawn 1000 wide is 500 high, 200 more than
        // the 300 high box. Starting from the middle at -100, it can move 100 either way, which is
        // 0.2 of its height, so a travel of 1000 stops there.
        cover::CoverGeometry g;
        float travel;
        // Empty means that no move comes out at all: with a side of zero or a size that is not a
        // number, there is no fraction to work out.
        std::optional<float> y;
    } cases[] = {
        {{true, 2000, 1000, 1000, 300}, -1000, -0.2f},   {{true, 2000, 1000, 1000, 300}, 1000, 0.2f},
        {{true, 2000, 0, 1000, 300}, 10, std::nullopt},  {{true, 0, 1000, 1000, 300}, 10, std::nullopt},
        {{true, 2000, 1000, 1000, 0}, 10, std::nullopt}, {{true, NaN, 1000, 1000, 300}, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        cover::CoverEdit edit;
        edit.state = cover::CoverEdit::DRAGGING;
        edit.press = {500, 100};
        edit.offset_at_press = -100;
        const auto moved = cover::drag_to(c.g, edit, {500, 100 + c.travel});
        // The presence is asserted before the value is read, so a missing move fails the test
        // instead of dereferencing an empty optional.
        ASSERT_EQ(moved.has_value(), c.y.has_value());
        if (c.y) {
            EXPECT_FLOAT_EQ(moved->y, *c.y);
        }
    }
    // A press point that is not a number moves nothing.
    cover::CoverEdit edit;
    edit.state = cover::CoverEdit::DRAGGING;
    edit.press = {500, NaN};
    EXPECT_FALSE(cover::drag_to({true, 2000, 1000, 1000, 300}, edit, {500, 50}));
}

TEST(EditorSurface, PopoversDrawAgainOnlyWhenTheirAnchorMoved) {
    const overlays::OverlayAnchor anchor{overlays::AnchorKind::Block, 0, 7, 0};
    const fw::Bounds nan_box{{NaN, 10}, {NaN, 20}};
    // Pairs the anchor's box as it was when the popover was drawn with its box now. Either may be
    // missing, and a box that came or went counts as moved.
    struct Case {
        const char* name;
        std::optional<fw::Bounds> recorded;
        std::optional<fw::Bounds> now;
        bool stale;
    } cases[] = {
        {"unchanged", fw::Bounds{{1, 2}, {3, 4}}, fw::Bounds{{1, 2}, {3, 4}}, false},
        {"moved", fw::Bounds{{1, 2}, {3, 4}}, fw::Bounds{{1, 9}, {3, 4}}, true},
        {"appeared", std::nullopt, fw::Bounds{{1, 2}, {3, 4}}, true},
        {"gone", fw::Bounds{{1, 2}, {3, 4}}, std::nullopt, true},
        {"absent both times", std::nullopt, std::nullopt, false},
        {"not a number both times", nan_box, nan_box, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlays::BlockBoundsMap blocks;
        // The key 7 is the block named in the anchor above. When there is no box the map stays
        // empty, as for a block that is no longer drawn.
        if (c.now) blocks[7] = *c.now;
        overlays::AnchorMaps maps;
        maps.block_bounds = &blocks;
        render::SurfaceFrame frame;
        frame.origin = fw::Point{0, 0};
        frame.viewport = {900, 700};
        // The middle value tells whether a box was recorded, which keeps "none" apart from a real
        // box that is all zeros.
        frame.anchors = {{anchor, c.recorded ? 1u : 0u, c.recorded.value_or(fw::Bounds{})}};
        EXPECT_EQ(render::popovers_stale(frame, {0, 0}, {900, 700}, maps), c.stale);
        // A changed origin is enough by itself, even in the rows where the anchor's own box is
        // unchanged.
        EXPECT_TRUE(render::popovers_stale(frame, {0, 1}, {900, 700}, maps)) << "the origin moved";
    }
}

// Every frame's own checks settle: a page with wrapped text, a list, code
// and a hovered callout, whose bar hangs from an anchor, draws no frame of
// its own once idle.
TEST(EditorSurface, ASettledPageAsksForNoFrame) {
    std::string wrapped(400, 'w');
    // Puts a space at 7, 15, 23 and so on, which leaves words of seven letters, so the long
    // paragraph can wrap over several lines.
    for (std::size_t i = 7; i < wrapped.size(); i += 8) wrapped[i] = ' ';
    EditorFixture f(doc_of({para(wrapped), of_kind(BlockKind::Bulleted{}, "item"), testing::code("int x = 1;"),
                            of_kind(BlockKind::Callout{}, "note"), para("end")}));
    ASSERT_TRUE(f.ed().block_bounds->contains(f.id(3)));
    const fw::Bounds callout = f.ed().block_bounds->at(f.id(3));
    // Hovering the callout brings up its bar, so the page is tested with an anchored popover on it
    // and not just with plain text.
    f.t.simulate_mouse_move({callout.left() + 20, callout.top() + 10});
    f.t.run_until_idle();
    EXPECT_TRUE(f.t.bounds_of("callout-bar"));
    const auto frames = f.t.window()->frames_drawn();
    // The page was already idle, so this second run draws only if some check of the last frame
    // keeps asking for another one.
    f.t.run_until_idle();
    EXPECT_EQ(f.t.window()->frames_drawn(), frames);
    EXPECT_FALSE(f.t.app().has_due_work());
}

TEST(EditorSurface, ANotANumberAnchorLeavesTheAppIdle) {
    EditorFixture f(doc_of({para("abc")}));
    const fw::Bounds nan_box{{NaN, 10}, {NaN, 20}};
    // Paints the surface once by hand, with a single anchor whose recorded box the caller chooses.
    // The current box of block 999 is always the one with NaN, so the argument decides whether the
    // anchor seems to have moved.
    auto paint_with = [&](fw::Bounds recorded) {
        render::SurfaceFrame frame;
        (void)f.editor.update(f.t.app(), [&](Editor& e, EditorContext& cx) {
            (*e.block_bounds)[999] = nan_box;
            // The id 999 belongs to no block of the document; its box is put into the map before
            // the frame is taken from the editor.
            frame = render::surface_frame(e, page::line_snapshot(*e.layout), cx);
        });
        // Replaces whatever anchors the editor had, so nothing else on the page can ask for a
        // frame.
        frame.anchors = {{{overlays::AnchorKind::Block, 0, 999, 0}, 1, recorded}};
        const fw::Bounds bounds{frame.origin.value_or(fw::Point{}), frame.viewport};
        render::SurfacePrepaint state;
        render::surface_paint(frame, bounds, state, *f.t.window(), f.t.app());
    };
    paint_with(nan_box);
    // Asked before run_until_idle, which would carry out the due work and hide that there had been
    // any.
    EXPECT_FALSE(f.t.app().has_due_work()) << "no frame is asked for";
    const auto frames = f.t.window()->frames_drawn();
    f.t.run_until_idle();
    EXPECT_EQ(f.t.window()->frames_drawn(), frames);
    // An anchor that moved gets its popover drawn again, one frame later.
    paint_with(fw::Bounds{{1, 10}, {2, 20}});
    f.t.run_until_idle();
    EXPECT_GT(f.t.window()->frames_drawn(), frames);
}

}  // namespace
}  // namespace velto::editor
