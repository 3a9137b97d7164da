// The overlay layer on a page: the ordered-number menu opened from a list
// marker, the gutter handle and its menus, and the pass's anchors, drawn on
// the stand-in page.

#include "tests/src/editor/overlays/overlay_page.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;
using namespace velto::overlays::testing;

// Without a start the item carries on the count of the item before it; with one it begins the
// count there. Children nest one level deeper, which changes how their numbers are written.
Block numbered(std::string_view text, std::optional<std::uint32_t> start = std::nullopt, BlockList children = {}) {
    return of_kind(BlockKind::Numbered{start}, text, std::move(children));
}

// ---- the ordered-number menu

TEST(NumberMenu, OpensSixteenBelowThePressAndStaysWhileThePageScrolls) {
    // The second item is used, so the menu is tied to a block that is not the first on the page.
    LayerFixture f(doc_of({numbered("one"), numbered("two"), para("after")}));
    const BlockId item = f.id(1);
    const auto marker = f.bounds({"marker", static_cast<std::int64_t>(item)});
    ASSERT_TRUE(marker);
    f.press_marker(item);
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    EXPECT_TRUE(f.ed().toolbar_hidden);
    const auto menu = f.bounds("ordered-number-menu");
    ASSERT_TRUE(menu);
    // The marker is pressed at its centre, so the menu's top left corner is expected at that x and
    // 16 px below that y.
    EXPECT_EQ(menu->origin, (fw::Point{marker->center().x, marker->center().y + 16}));
    // The width with the three actions showing. It grows to 240 when the number field takes their
    // place.
    EXPECT_EQ(menu->size.width, 184);

    // Scrolling moves the marker but not the menu, because the menu was given a window position
    // when it opened and does not follow its block.
    f.set_page([](OverlayPage& p) { p.scroll = 25; });
    EXPECT_NE(f.bounds({"marker", static_cast<std::int64_t>(item)})->origin, marker->origin) << "the page moved";
    EXPECT_EQ(f.bounds("ordered-number-menu"), menu) << "the menu did not";
    EXPECT_TRUE(f.pg().anchors.empty()) << "its point is in the payload: no anchor is looked up";
}

TEST(NumberMenu, ThePressesThatOpenOrCloseIt) {
    LayerFixture f(doc_of({numbered("one"), para("after")}));
    f.press_marker(f.id(0));
    ASSERT_TRUE(f.bounds("ordered-number-menu"));
    // A press inside the panel but off its rows stays in the panel.
    const auto menu = *f.bounds("ordered-number-menu");
    // 3 px in from the corner is inside the panel's edge and above its first row, so the press
    // hits the panel but no action.
    f.t.simulate_mouse_down({menu.left() + 3, menu.top() + 3});
    f.t.simulate_mouse_up({menu.left() + 3, menu.top() + 3});
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    // A press on the page closes it.
    f.t.simulate_mouse_down({800, 500});
    f.t.simulate_mouse_up({800, 500});
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_FALSE(f.bounds("ordered-number-menu"));
    // Read mode opens nothing and draws nothing.
    f.edit([&](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // The menu was already closed by the press on the page, so an overlay that is still none here
    // means that the marker press itself did nothing.
    f.press_marker(f.id(0));
    EXPECT_TRUE(f.ed().overlay.is_none());
}

TEST(NumberMenu, FirstItemOfTheOnlyListChangesItsNumberInOneUndoStep) {
    LayerFixture f(doc_of({numbered("one"), numbered("two")}));
    const BlockId first = f.id(0);
    f.press_marker(first);
    // Fails only if the click landed and also closed the menu. A disabled row may either refuse
    // the click or take it without effect, and the line after it checks that the menu is still
    // open.
    EXPECT_FALSE(f.t.simulate_click(f.action(0)) && f.ed().overlay.is_none()) << "no previous list";
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    EXPECT_FALSE(f.t.simulate_click(f.action(1)) && f.ed().overlay.is_none()) << "it already shows 1";
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    // Still without a start of its own, so neither disabled row has written a number into the
    // block.
    EXPECT_EQ(f.core().document.blocks[0].kind, BlockKind(BlockKind::Numbered{}));

    // The third row does not act at once: it swaps the rows for a field and keeps the popover open
    // with `editing` set.
    ASSERT_TRUE(f.t.simulate_click(f.action(2)));
    ASSERT_TRUE(std::get<popover::Numbering>(f.ed().overlay).editing);
    EXPECT_EQ(f.number_field().text, "1");
    EXPECT_EQ(f.number_field().start, 0u);
    EXPECT_EQ(f.number_field().end, 1u) << "the number is selected";
    EXPECT_TRUE(f.number_field().focus_handle.is_focused(*f.t.window()));
    EXPECT_EQ(f.bounds("ordered-number-menu")->size.width, 240);

    // The 1 is selected, so typing replaces it and gives 12 rather than 112 or 121. The second
    // item has no start of its own and follows with 13.
    f.t.simulate_text("12");
    f.t.simulate_keystrokes("enter");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_TRUE(f.ed().focused(*f.t.window())) << "the keyboard goes back to the editor";
    EXPECT_EQ(f.core().list_number(first)->number, 12u);
    EXPECT_EQ(f.core().list_number(f.id(1))->number, 13u);
    // A single undo has to bring back 1; if confirming made more than one step, the list would
    // stop at some state in between.
    f.edit([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.core().list_number(first)->number, 1u) << "one undo step";
}

TEST(NumberMenu, ContinuingAndRestartingTheCount) {
    struct Case {
        const char* what;
        std::int64_t row;
        std::uint32_t shown;
    };
    // `a` and `b` count 1 and 2, so continuing turns the 7 of `c` into 3, while starting a new
    // list turns it into 1.
    const Case cases[] = {{"continue the list above", 0, 3}, {"start a new list", 1, 1}};
    // The page is built again for each case, so both start from the untouched 7.
    for (const auto& c : cases) {
        // Two lists split by a paragraph; the second starts at 7.
        LayerFixture f(doc_of({numbered("a"), numbered("b"), para("gap"), numbered("c", 7u)}));
        const BlockId item = f.id(3);
        f.press_marker(item);
        ASSERT_TRUE(f.t.simulate_click(f.action(c.row))) << c.what;
        EXPECT_TRUE(f.ed().overlay.is_none()) << c.what;
        EXPECT_EQ(f.core().list_number(item)->number, c.shown) << c.what;
    }
}

// A typed 0 parses, so the button is enabled and confirming closes the
// menu; the core keeps the list as it was. Letters do not parse and stay.
TEST(NumberMenu, ATypedZeroConfirmsAndKeepsTheList) {
    LayerFixture f(doc_of({numbered("one", 4u)}));
    f.press_marker(f.id(0));
    ASSERT_TRUE(f.t.simulate_click(f.action(2)));
    ASSERT_EQ(f.number_field().text, "4");
    const auto enabled_fill = ui::rgb_color(0x1456F0);
    // The field opens with its number selected, so the x replaces the 4 and nothing is left that
    // parses.
    f.t.simulate_text("x");
    EXPECT_NE(f.fill_of("ordered-number-confirm"), enabled_fill) << "the button is disabled";
    f.t.simulate_keystrokes("enter");
    f.t.run_until_idle();
    // std::get throws if the menu has closed, so this checks both that the popover is still there
    // and that its field is still showing.
    EXPECT_TRUE(std::get<popover::Numbering>(f.ed().overlay).editing) << "the menu stays open";
    EXPECT_EQ(f.number_field().text, "x") << "with the text as typed";

    // Removes the x first, or the field would hold `x0`, which does not parse either.
    f.t.simulate_keystrokes("backspace");
    f.t.simulate_text("0");
    EXPECT_EQ(f.fill_of("ordered-number-confirm"), enabled_fill);
    f.t.simulate_keystrokes("enter");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    // The menu closes as after any accepted number, but the list still starts at 4: the check on
    // the value sits in the core and not in the field.
    EXPECT_EQ(f.core().list_number(f.id(0))->number, 4u);
}

TEST(NumberMenu, AHugeNumberAtRomanDepthConfirmsAsShown) {
    // Depth 2 writes Roman numerals, and decimal above 99,999.
    LayerFixture f(doc_of({numbered("a", std::nullopt, {numbered("b", std::nullopt, {numbered("c", 100000u)})})}));
    // Depth counts from 0 at the top level, so `c`, the child of a child, is at 2.
    const BlockId deep = f.core().document.blocks[0].children[0].children[0].id;
    f.press_marker(deep);
    ASSERT_EQ(std::get<popover::Numbering>(f.ed().overlay).depth, 2u);
    ASSERT_TRUE(f.t.simulate_click(f.action(2)));
    // The field shows plain digits even where the marker could be Roman, so what it offers can be
    // confirmed unchanged. Enter is pressed without typing, and the number must survive the round
    // trip.
    EXPECT_EQ(f.number_field().text, "100000");
    EXPECT_EQ(f.fill_of("ordered-number-confirm"), ui::rgb_color(0x1456F0));
    f.t.simulate_keystrokes("enter");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_EQ(f.core().list_number(deep)->number, 100000u);
}

TEST(NumberMenu, AnItemThatStopsBeingNumberedDrawsNothingButStaysOpen) {
    LayerFixture f(doc_of({numbered("one"), para("p")}));
    f.press_marker(f.id(0));
    // Goes straight to the core and leaves the popover alone, so the menu is still open on a block
    // that has no number to offer.
    f.edit([&](Editor& e, EditorContext&) { e.core.turn_block_into(f.id(0), BlockKind::Paragraph{}); });
    EXPECT_FALSE(f.bounds("ordered-number-menu"));
    // Drawing nothing is the layer's answer to a block of the wrong kind; it does not change the
    // editor's state while it draws.
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
}

// ---- the pass

TEST(OverlayPass, ReadModeGivesAnEmptyLayer) {
    LayerFixture f(doc_of({numbered("one")}));
    f.press_marker(f.id(0));
    ASSERT_TRUE(f.bounds("ordered-number-menu"));
    // A start value other than 0, so that the 0 expected below can only come from the call.
    std::size_t drawn = 99;
    // Sets the flag itself instead of calling set_read_mode, so the menu's tag is still there when
    // the layer is asked to draw.
    f.edit([&](Editor& e, EditorContext&) { e.read_mode = true; });
    (void)f.page.read(f.t.app()).editor.update(f.t.app(), [&](Editor& e, EditorContext& cx) {
        e.slash_menu.open = true;
        // Calls the pass directly to count its elements. Looking only for the menu on the page
        // would miss another element that should not be there.
        drawn = overlays::render_overlays(e, *f.t.window(), cx).size();
    });
    EXPECT_EQ(drawn, 0u) << "even with a tag set and a trigger active";
    EXPECT_FALSE(f.bounds("ordered-number-menu"));
}

TEST(OverlayPass, APopoverOfAScrolledOutBlockWaitsForTheBlock) {
    std::vector<Block> blocks;
    // Thirty rows make the page long enough to scroll row 2 out of it.
    for (int i = 0; i < 30; ++i) blocks.push_back(para("row " + std::to_string(i)));
    LayerFixture f(doc_of(std::move(blocks)));
    const BlockId target = f.id(2);
    // The tag is set by hand, without a handle or a press, since only the pass and its anchors
    // matter here.
    f.edit([&](Editor& e, EditorContext&) { e.overlay = popover::BlockMenu{target}; });
    ASSERT_TRUE(f.bounds("block-menu"));
    ASSERT_EQ(f.pg().anchors.size(), 2u) << "the block and the caret at its start";
    EXPECT_EQ(f.pg().anchors[0].found, 1u);
    EXPECT_EQ(f.pg().anchors[1].found, 0u) << "no laid-out text here, and still recorded";

    f.set_page([](OverlayPage& p) { p.scroll = 400; });
    EXPECT_FALSE(f.bounds("block-menu")) << "not drawn while its block is not";
    EXPECT_EQ(f.ed().overlay, popover::BlockMenu{target}) << "but still open";
    // The anchors are looked up again in the new frame and recorded even when nothing is found.
    // That repeated lookup is what brings the menu back when the page is scrolled up.
    ASSERT_EQ(f.pg().anchors.size(), 2u);
    EXPECT_EQ(f.pg().anchors[0].found, 0u);

    f.set_page([](OverlayPage& p) { p.scroll = 0; });
    EXPECT_TRUE(f.bounds("block-menu")) << "back with its block";
}

TEST(OverlayPass, APopoverAtTheRightEdgeEndsEightBeforeIt) {
    LayerFixture f(doc_of({numbered("one")}));
    f.edit([&](Editor& e, EditorContext& cx) {
        // Opened 20 px before the window's right edge, the 184 px menu would stick out by 164. It
        // is moved left by 172, which leaves the margin of 8.
        overlays::open_list_number_menu(e, f.id(0), {OVERLAY_WINDOW.width - 20, 100}, 0, cx);
    });
    const auto menu = f.bounds("ordered-number-menu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->right(), OVERLAY_WINDOW.width - 8);
    EXPECT_EQ(menu->top(), 116) << "only shifted sideways";
}

TEST(OverlayPass, TheCoverPopoverHangsUnderItsButton) {
    LayerFixture f(doc_of({para("text")}));
    f.set_page([](OverlayPage& p) { p.cover_probe = true; });
    EXPECT_FALSE(f.bounds("cover-probe")) << "no button laid out";
    // The button spans 500 to 590 across and 100 to 128 down, so a popover 4 px below it starts at
    // 132.
    f.edit([](Editor& e, EditorContext&) { *e.cover_anchor = fw::bounds(500, 100, 90, 28); });
    EXPECT_EQ(f.bounds("cover-probe")->origin, (fw::Point{500, 132})) << "left edges line up, 4 below";
    // Only the document changes, and the button's rectangle stays as it was, so the move from left
    // to right alignment comes from the cover alone.
    f.edit([](Editor& e, EditorContext&) { e.core.document.cover = model::DocumentCover{}; });
    const auto b = f.bounds("cover-probe");
    EXPECT_EQ(b->right(), 590) << "over a cover the right edges line up";
    EXPECT_EQ(b->top(), 132);
    EXPECT_EQ(f.shadow_of("cover-probe", 6)->a, 0.10f) << "the raised panel's shadow";
}

// ---- the gutter handle

TEST(BlockHandle, ASecondGripPressClosesTheBlockMenu) {
    LayerFixture f(doc_of({para("text"), para("more")}));
    const BlockId block = f.id(0);
    // The page draws handles for the blocks listed here, whatever the pointer is over, so the test
    // needs no hover first.
    f.set_page([&](OverlayPage& p) { p.handles = {block}; });
    const fw::ElementId handle{"handle", static_cast<std::int64_t>(block)};
    const auto rect = f.bounds(handle);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->size, (fw::Size{42, 26}));
    // The handle is 42 wide and starts 48 left of the row, which leaves a gap of 6 between them.
    EXPECT_EQ(rect->origin, (fw::Point{ROW_LEFT - 48, ROW_TOP - 1}));

    ASSERT_TRUE(f.t.simulate_click(handle));
    EXPECT_EQ(f.ed().overlay, popover::BlockMenu{block});
    ASSERT_TRUE(f.core().block_selection);
    EXPECT_EQ(f.core().selected_blocks(), std::vector<BlockId>{block});
    EXPECT_EQ(f.fill_of(handle), ui::rgb_color(0xEFF0F1)) << "the handle shows its menu is open";

    // The second click must end with the menu closed. Closing it on the press and opening it again
    // on the click would leave BlockMenu set. The block selection made by the first click goes
    // with it.
    ASSERT_TRUE(f.t.simulate_click(handle));
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_FALSE(f.core().block_selection);
}

TEST(BlockHandle, ThePlusButtonPutsTheCaretAtTheStartOfTheEmptyParagraph) {
    LayerFixture f(doc_of({para("text"), para("")}));
    const BlockId empty = f.id(1);
    // Starts with the caret in the other block and the slash menu open, so that the click has both
    // to change.
    f.edit([&](Editor& e, EditorContext&) {
        e.core.selection = Selection::caret({f.id(0), 3});
        e.slash_menu.open = true;
    });
    f.set_page([&](OverlayPage& p) { p.handles = {empty}; });
    const fw::ElementId handle{"handle", static_cast<std::int64_t>(empty)};
    // The narrow plus variant, drawn for an empty paragraph. A block with content gets the 42 px
    // one.
    EXPECT_EQ(f.bounds(handle)->size.width, 28);
    ASSERT_TRUE(f.t.simulate_click(handle));
    EXPECT_EQ(f.core().selection, Selection::caret({empty, 0}));
    EXPECT_EQ(f.ed().overlay, popover::InsertMenu{empty});
    EXPECT_FALSE(f.ed().slash_menu.open);
    EXPECT_TRUE(f.ed().focused(*f.t.window()));

    // The click has put the caret in the empty paragraph, so the text goes there and the same
    // handle has to change its variant on the next draw.
    f.edit([&](Editor& e, EditorContext&) { e.core.insert_text("x"); });
    EXPECT_EQ(f.bounds(handle)->size.width, 42) << "no longer empty: the kind variant";
}

TEST(BlockHandle, WhichBlockShowsIt) {
    LayerFixture f(doc_of({para("a"), para("b")}));
    const BlockId a = f.id(0);
    const BlockId b = f.id(1);
    struct Case {
        const char* what;
        std::function<void(Editor&)> state;
        bool a_shows;
        bool b_shows;
    };
    // The rows pair states that compete. The target of a block or insert menu wins over the
    // hovered block, another popover leaves the hover alone, and an open slash menu hides the
    // handle even of a block menu's target.
    const Case cases[] = {
        {"hovered", [&](Editor& e) { e.hovered_block = a; }, true, false},
        {"hovered but its top scrolled out",
         [&](Editor& e) {
             e.hovered_block = a;
             e.hovered_block_out_of_view = true;
         },
         false, false},
        {"the block menu keeps its target's handle",
         [&](Editor& e) {
             e.hovered_block = a;
             e.overlay = popover::BlockMenu{b};
         },
         false, true},
        {"so does the insert menu", [&](Editor& e) { e.overlay = popover::InsertMenu{a}; }, true, false},
        {"another popover leaves the hover",
         [&](Editor& e) {
             e.hovered_block = b;
             e.overlay = popover::Formula{a, 0};
         },
         false, true},
        {"read mode",
         [&](Editor& e) {
             e.hovered_block = a;
             e.read_mode = true;
         },
         false, false},
        {"selecting with the pointer",
         [&](Editor& e) {
             e.hovered_block = a;
             e.pressing = true;
         },
         false, false},
        {"slash menu open",
         [&](Editor& e) {
             e.overlay = popover::BlockMenu{a};
             e.slash_menu.open = true;
         },
         false, false},
    };
    for (const auto& c : cases) {
        // Each field that a case may set is reset first, so nothing carries over from the case
        // before.
        f.edit([&](Editor& e, EditorContext&) {
            e.hovered_block.reset();
            e.hovered_block_out_of_view = false;
            e.overlay = popover::None{};
            e.read_mode = false;
            e.pressing = false;
            e.slash_menu.open = false;
            c.state(e);
        });
        // Asks the rule itself for both blocks, without drawing, so a handle that shows on the
        // wrong block is caught as well as a missing one.
        EXPECT_EQ(overlays::shows_block_handle(f.ed(), a), c.a_shows) << c.what;
        EXPECT_EQ(overlays::shows_block_handle(f.ed(), b), c.b_shows) << c.what;
    }
}

TEST(BlockHandle, TheGripStartsABlockDragAndThePlusDoesNot) {
    LayerFixture f(doc_of({para("text"), para("")}));
    f.set_page([&](OverlayPage& p) { p.handles = {f.id(0), f.id(1)}; });
    // The drag is armed while the button is held; what it would carry shows it.
    const auto press = [&](std::size_t i) {
        const auto b = f.t.bounds_of({"handle", static_cast<std::int64_t>(f.id(i))});
        EXPECT_TRUE(b);
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns one, so
        // the check is an EXPECT followed by a plain return.
        if (!b) return std::vector<BlockId>{};
        f.t.simulate_mouse_down(b->center());
        f.t.run_until_idle();
        // Copied between press and release, because the drag is armed only while the button is
        // down.
        auto carried = f.ed().drag_ui.block.active() ? f.ed().drag_ui.block.ids : std::vector<BlockId>{};
        f.t.simulate_mouse_up(b->center());
        f.t.run_until_idle();
        return carried;
    };
    EXPECT_TRUE(press(1).empty()) << "the plus starts no drag";
    EXPECT_EQ(press(0), std::vector<BlockId>{f.id(0)});
}

// ---- the look

TEST(OverlayLook, PanelsFollowTheDarkAppearanceUnlessTheThreadOptsOut) {
    LayerFixture f(doc_of({numbered("one")}));
    f.press_marker(f.id(0));
    struct Case {
        const char* what;
        bool dark;
        bool no_adaptation;
        fw::Hsla fill;
        float shadow_alpha;
    };
    // The third row is dark with adaptation off: the panel keeps its plain white and the light
    // shadow, so the opt-out has to cover both colours.
    const Case cases[] = {
        {"light", false, false, ui::rgb_color(0xFFFFFF), 0.10f},
        {"dark", true, false, ui::DARK_SURFACE, 0.30f},
        {"dark, adaptation off", true, true, fw::rgb(0xFFFFFF), 0.10f},
    };
    for (const auto& c : cases) {
        theme::update_dark_mode(c.dark ? "dark" : "light");
        theme::no_adaptation = c.no_adaptation;
        // The theme is changed outside the editor, so these two empty updates are there to have
        // the editor and the page drawn with it.
        f.edit([](Editor&, EditorContext&) {});
        f.set_page([](OverlayPage&) {});
        EXPECT_EQ(f.fill_of("ordered-number-menu"), c.fill) << c.what;
        const auto shadow = f.shadow_of("ordered-number-menu", 4);
        ASSERT_TRUE(shadow) << c.what;
        EXPECT_FLOAT_EQ(shadow->a, c.shadow_alpha) << c.what;
        // Reset inside the loop, so the opt-out does not reach the next case or a later test.
        theme::no_adaptation = false;
    }
    theme::update_dark_mode("light");
}

TEST(OverlayLook, RowsAndHandlesShowTheirHoverAndCursor) {
    LayerFixture f(doc_of({para("text"), para(""), numbered("one")}));
    f.set_page([&](OverlayPage& p) {
        p.handles = {f.id(0), f.id(1)};
        p.sample_rows = true;
    });
    f.press_marker(f.id(2));
    struct Case {
        const char* what;
        fw::ElementId id;
        std::optional<fw::Hsla> hover_fill;
        fw::CursorStyle cursor;
    };
    // The first number action is disabled because no list stands above the item. It must get no
    // fill at all under the pointer and keep the arrow, while its enabled neighbour gets both.
    const Case cases[] = {
        {"menu row", {"sample-row", 1}, editor_ui::shadow_ink(0.08f), fw::CursorStyle::PointingHand},
        {"enabled number action", f.action(2), editor_ui::shadow_ink(0.08f), fw::CursorStyle::PointingHand},
        {"disabled number action", f.action(0), std::nullopt, fw::CursorStyle::Arrow},
        {"kind handle",
         {"handle", static_cast<std::int64_t>(f.id(0))},
         ui::rgb_color(0xEFF0F1),
         fw::CursorStyle::OpenHand},
        {"plus handle",
         {"handle", static_cast<std::int64_t>(f.id(1))},
         ui::rgb_color(0xEFF0F1),
         fw::CursorStyle::PointingHand},
    };
    for (const auto& c : cases) {
        auto b = f.bounds(c.id);
        ASSERT_TRUE(b) << c.what;
        // The fill and the cursor are read while the pointer rests on the element, since both
        // depend on the hover.
        f.t.simulate_mouse_move(b->center());
        f.t.run_until_idle();
        EXPECT_EQ(f.fill_of(c.id), c.hover_fill) << c.what;
        EXPECT_EQ(f.t.test_window()->cursor(), c.cursor) << c.what;
    }
}

TEST(OverlayLook, ScreensOfTheHandlesAndTheMenu) {
    struct Look {
        const char* name;
        bool dark;
        bool english;
    };
    const bool english_before = i18n::ENGLISH.load();
    for (const Look look : {Look{"light-zh", false, false}, Look{"dark-zh", true, false}, Look{"light-en", false, true},
                            Look{"dark-en", true, true}}) {
        theme::update_dark_mode(look.dark ? "dark" : "light");
        i18n::ENGLISH.store(look.english);
        // The heading and the empty paragraph give the two handle variants, and the two numbered
        // items let the menu open on one that has a list item before it.
        LayerFixture f(
            doc_of({of_kind(BlockKind::Heading{2, false}, "Heading"), para(""), numbered("one"), numbered("two")}));
        f.set_page([&](OverlayPage& p) {
            p.handles = {f.id(0), f.id(1)};
            p.sample_rows = true;
        });
        f.press_marker(f.id(3));
        // Rests on the first sample row so that the picture also shows a row's hover fill.
        f.t.simulate_mouse_move(f.bounds({"sample-row", 0})->center());
        f.save(std::string("handles-and-number-menu-") + look.name);
        // The same page then gives the second picture, with the number field in place of the rows.
        ASSERT_TRUE(f.t.simulate_click(f.action(2)));
        f.save(std::string("number-field-") + look.name);
    }
    i18n::ENGLISH.store(english_before);
    theme::update_dark_mode("light");
}

}  // namespace
