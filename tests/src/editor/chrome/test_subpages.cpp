// The sub-page list block: the open document's children, opened by a press.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/src/editor/chrome/chrome_helpers.hpp"

namespace velto::editor {
namespace {

using namespace testing;

// No children are stored in the block itself. The list comes from Editor::set_subpages, so the
// same block can be tested with and without children.
Block subpage_block() { return Block::of_kind(BlockKind::SubPageList{}); }

// The id joins the block's id and the child's id, so one child listed by two blocks gives two
// separate rows to look up.
fw::ElementId row_id(BlockId block, std::string_view doc) {
    return fw::ElementId(fmt::format("subpage-{}-{}", block, doc));
}
fw::ElementId frame_id(BlockId block) { return fw::ElementId("subpage-frame", static_cast<std::int64_t>(block)); }

// The two children cover opposite cases: c1 has a title and no icon, while c2 has an icon and a
// title made of spaces only.
const std::vector<SubPage> CHILDREN = {{"c1", "Plans", std::nullopt}, {"c2", "   ", "🌱"}};

// The list is taken by value and moved into the editor, so a caller can pass the shared CHILDREN
// and still compare against it afterwards.
void give_children(EditorFixture& f, std::vector<SubPage> list) {
    f.update([&](Editor& e, EditorContext& cx) { e.set_subpages(std::move(list), cx); });
}

TEST(SubPages, WithoutChildrenTheFrameHoldsTheEmptyNoteInBothLanguages) {
    for (bool english : {false, true}) {
        // The language is a process-wide switch, so it is set before the fixture draws anything,
        // and the test puts it back to true after the loop.
        i18n::ENGLISH.store(english);
        EditorFixture f(doc_of({subpage_block()}, "Parent"));
        const auto note = f.t.bounds_of(fw::ElementId("subpage-empty", static_cast<std::int64_t>(f.id(0))));
        ASSERT_TRUE(note) << english;
        EXPECT_EQ(note->size.height, 240);
        const auto frame = f.t.bounds_of(frame_id(f.id(0)));
        ASSERT_TRUE(frame);
        // The note sits inside the frame's 1 px border and 4 px padding.
        EXPECT_FLOAT_EQ(frame->size.height, 240 + 2 * 5);
    }
    i18n::ENGLISH.store(true);
}

TEST(SubPages, TwoBlocksListTheSameChildrenUnderDistinctIds) {
    EditorFixture f(doc_of({subpage_block(), para("between"), subpage_block()}));
    give_children(f, CHILDREN);
    // Once there are children the note must be gone, not merely covered by the rows.
    EXPECT_FALSE(f.t.bounds_of(fw::ElementId("subpage-empty", static_cast<std::int64_t>(f.id(0)))));
    for (const SubPage& child : CHILDREN) {
        const auto a = f.t.bounds_of(row_id(f.id(0), child.id));
        const auto b = f.t.bounds_of(row_id(f.id(2), child.id));
        ASSERT_TRUE(a && b) << child.id;
        // The blocks sit at positions 0 and 2 with a paragraph between them, so the row of the
        // first block has to start higher than its twin in the second.
        EXPECT_LT(a->top(), b->top());
        EXPECT_EQ(a->size, b->size);
        // The minimum height is checked for c2 as well, whose blank title must not make the row
        // collapse.
        EXPECT_GE(a->size.height, 36);
    }
}

TEST(SubPages, AChildWithoutAnIconShowsTheDocIconAndOneWithAnIconShowsIt) {
    EditorFixture f(doc_of({subpage_block()}));
    give_children(f, CHILDREN);
    const auto plain = f.t.bounds_of(row_id(f.id(0), "c1"));
    const auto with_icon = f.t.bounds_of(row_id(f.id(0), "c2"));
    ASSERT_TRUE(plain && with_icon);
    // Counts the document icons painted inside one row, so the icon of a neighbouring row cannot
    // affect the result.
    auto doc_icons = [&](fw::Bounds row) {
        std::size_t n = 0;
        for (const auto& s : svgs_in(f.t.scene(), row)) n += s.path == "editor-icons/doc.svg";
        return n;
    };
    EXPECT_EQ(doc_icons(*plain), 1u);
    EXPECT_EQ(doc_icons(*with_icon), 0u);
}

TEST(SubPages, TheFrameShowsTheMenuRingOrTheSelectionBorder) {
    EditorFixture f(doc_of({para("above"), subpage_block(), para("below")}));
    const BlockId block = f.id(1);
    // The frame is measured once, before any state changes. The later checks compare with these
    // bounds, so they also require that neither the ring nor the selection moves the frame.
    const fw::Bounds frame = *f.t.bounds_of(frame_id(block));
    // The search area is the frame grown by 4 px because the ring lies outside the frame. Measured
    // from inside the 1 px border, 3 px outwards ends 3 - 1 = 2 px beyond the frame's edge.
    auto ring_count = [&] {
        std::size_t n = 0;
        for (const auto& q : quads_in(f.t.scene(), grown(frame, 4)))
            // Insets of -3 px from the inside of the frame's 1 px border.
            n += near_bounds(q.bounds, grown(frame, 2)) && q.border_widths.top == 2;
        return n;
    };
    // Takes the first quad that matches the frame's bounds and has a 1 px top border, which keeps
    // out the ring with its 2 px border. Without a match it returns a default colour.
    auto frame_border = [&] {
        for (const auto& q : quads_in(f.t.scene(), frame))
            if (near_bounds(q.bounds, frame) && q.border_widths.top == 1) return q.border_color;
        return fw::Hsla{};
    };
    EXPECT_EQ(ring_count(), 0u);
    EXPECT_EQ(frame_border(), ui::fw_color(theme::token_color(theme::UiToken::button_border)));

    f.update([&](Editor& e, EditorContext& cx) {
        e.overlay = popover::BlockMenu{block};
        cx.notify();
    });
    EXPECT_EQ(ring_count(), 1u) << "the ring stands outside the frame";

    EXPECT_EQ(frame_border(), ui::fw_color(theme::token_color(theme::UiToken::code_hover_ring)));

    f.update([&](Editor& e, EditorContext& cx) {
        e.close_popover();
        // The selection runs from the paragraph above to the one below, so the sub-page block is
        // covered as the middle of a range and not as one of its ends.
        e.core.block_selection = editor::BlockSelection{f.id(0), f.id(2)};
        cx.notify();
    });
    EXPECT_EQ(ring_count(), 0u);
    EXPECT_EQ(frame_border(), ui::fw_color(theme::token_color(theme::UiToken::primary)));
}

TEST(SubPages, APrimaryPressOpensTheChildAndTheSecondaryButtonDoesNothing) {
    EditorFixture f(doc_of({subpage_block()}));
    give_children(f, CHILDREN);
    // The press is aimed at the second child, so opening the first one by mistake would show in
    // the id checked below.
    const fw::Point at = f.t.bounds_of(row_id(f.id(0), "c2"))->center();
    f.t.simulate_mouse_down(at, fw::MouseButton::Right);
    f.t.simulate_mouse_up(at, fw::MouseButton::Right);
    f.t.run_until_idle();
    EXPECT_EQ(f.count(4), 0u);
    // Recorded after the right-button press and compared after the primary one, to show that
    // opening a child leaves the caret where it was.
    const Selection before = f.core().selection;
    f.t.simulate_mouse_down(at);
    f.t.simulate_mouse_up(at);
    f.t.run_until_idle();
    ASSERT_EQ(f.count(4), 1u);
    for (const auto& e : f.events)
        if (const auto* open = std::get_if<event::OpenDocument>(&e)) {
            EXPECT_EQ(open->id, "c2");
        }
    EXPECT_EQ(f.core().selection, before) << "the press does not reach the page";
}

TEST(SubPages, Pictures) {
    EditorFixture f(doc_of({subpage_block(), para(""), subpage_block()}, "项目笔记"));
    f.update([](Editor& e, EditorContext&) { e.core.document.icon = "📁"; });
    f.caret(f.id(1), 0);
    RealFonts fonts(f);
    // The empty pictures are taken first because the same fixture is given its children further
    // down.
    for (bool dark : {false, true})
        for (bool english : {false, true}) {
            theme::update_dark_mode(dark ? "dark" : "light");
            i18n::ENGLISH.store(english);
            shoot(f, fmt::format("subpages-empty-{}-{}", dark ? "dark" : "light", english ? "en" : "zh"));
        }
    give_children(
        f,
        {{"c1", "会议纪要", std::nullopt},
         {"c2", "   ", "🌱"},
         {"c3",
          "一个很长的子页面标题，用来看两行之后是否被截断，以及图标是否仍然停在这一行的顶部，再多写一些文字让它超过两行的宽度限制，这样就能看到省略的效果，还要再长一点才会被截断在第二行的末尾处",
          "📌"}});
    for (bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        // The loop above ends with English switched on, so the language is set again here; the
        // titles of this set are Chinese.
        i18n::ENGLISH.store(false);
        shoot(f, fmt::format("subpages-{}", dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace velto::editor
