// The code block as the page draws it: its frame in both bases, line
// numbers, the header's controls and their presses, highlighting of short
// and very long texts, and the caption fields of code blocks and images.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/text/text.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using render::BlockRenderCtx;

// The base, appearance and pre.numbers for one test; the light craft look after.
struct CodeLook {
    // Builds the theme completely before it is installed, because the installed one is shared as
    // const. The globals set here stay in force until the destructor runs, so two looks should not
    // be alive in turn-crossing order.
    explicit CodeLook(bool feishu, bool dark = false, bool numbers = true) {
        auto t = theme::Theme::with_base(feishu ? 1 : 0);
        if (!numbers) {
            const auto row = theme::theme_key_index("pre.numbers");
            // A fatal assertion cannot be used in a constructor, as it returns a value-less return
            // from the function. The failure is therefore only recorded, and the next line keeps
            // an empty index from being used.
            EXPECT_TRUE(row);
            if (row) t.values[theme::theme_key_table()[*row].key] = false;
        }
        themes::FEISHU_BASE = feishu;
        theme::DARK_MODE = dark;
        themes::install_current_theme(std::make_shared<const theme::Theme>(std::move(t)));
    }
    // Runs on every way out of a test, including an early return from a failed ASSERT, so the next
    // test starts with the light craft look.
    ~CodeLook() {
        themes::FEISHU_BASE = false;
        theme::DARK_MODE = false;
        themes::install_current_theme(std::make_shared<const theme::Theme>(theme::Theme::with_base(0)));
    }
};

Block code_block(std::string_view text, std::string language = "Rust", bool wrap = false,
                 std::optional<std::string> caption = std::nullopt) {
    return of_kind(BlockKind::Code{wrap, std::move(language), std::move(caption)}, text);
}
Block image(std::optional<std::string> caption) {
    BlockKind::Image img;
    img.source = {"src", "a.png"};
    img.caption = std::move(caption);
    return Block::of_kind(BlockKind(std::move(img)));
}

fw::ElementId eid(std::string_view name, BlockId id) { return fw::ElementId(std::string(name), std::int64_t(id)); }

// The editor's blocks drawn in a window of their own, caption fields kept
// current as the page does.
struct Probe {
    // Shared with the fixture's own window, so edits made through the fixture are what this view
    // draws.
    fw::Entity<Editor> editor;
    // Stands in for the page's set of selected blocks. It is separate from the editor's own block
    // selection, so a test can draw the selected state without making a selection.
    std::unordered_set<BlockId, IdHash> selected;
    bool focused = false;

    // Works in two steps because creating or updating caption fields needs a mutable editor, while
    // drawing only reads it. The fields have to be current before the blocks are drawn from them.
    fw::AnyElement render(fw::Window& window, fw::Context<Probe>& cx) {
        (void)editor.update(cx.app(), [&](Editor& e, EditorContext& ecx) {
            for (const Block& b : e.core.document.blocks) render::caption_field(e, b, &window, ecx);
        });
        const Editor& ed = editor.read(cx.app());
        const render::CaretOrder order = ed.caret_order();
        const render::SelectionSpan span = render::SelectionSpan::of(ed.core.selection, order);
        render::RenderPass pass = render::editor_pass(ed, order, span, editor.downgrade());
        // The pass holds a pointer to the probe's own set, so the set must outlive the drawing
        // below.
        pass.selected_blocks = &selected;
        pass.editor_focused = focused;
        BlockRenderCtx ctx;
        ctx.width = 664;
        ctx.top_level = true;
        ctx.no_handles = true;
        return fw::into_any(fw::div()
                                .size_full()
                                .bg(ui::fw_color(theme::token_bg_body()))
                                .p(40)
                                .child(fw::div().w(ctx.width).child(
                                    render::render_child_blocks(pass, ed.core.document.blocks, ctx, window))));
    }
};

struct CodeFixture : EditorFixture {
    fw::Entity<Probe> probe;
    // The base fixture has to exist first, since the view is opened through its test context and
    // holds its editor.
    explicit CodeFixture(Document doc) : EditorFixture(std::move(doc)) {
        probe = t.open_view<Probe>({800, 700}, [&](fw::Window&, fw::Context<Probe>&) { return Probe{editor}; });
        t.run_until_idle();
    }
    // Gives tests write access to the view's plain fields. Such a write bypasses notification, so
    // redraw() has to follow before the change can be seen.
    Probe& pr() { return const_cast<Probe&>(probe.read(t.app())); }
    // Asks for a new frame and then runs until idle, so background work such as a highlighting job
    // is finished on return.
    void redraw() {
        (void)probe.update(t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
        t.run_until_idle();
    }
    // A block that was not drawn gives empty bounds instead of a failure here, so the test reading
    // them fails on its own comparison.
    fw::Bounds frame(BlockId id) { return t.bounds_of(eid("code", id)).value_or(fw::Bounds{}); }
    // The quad painted exactly over the frame.
    std::optional<fw::Quad> frame_quad(BlockId id) {
        // Several quads can share the frame's bounds, so the one with a top border is picked. It
        // carries both the border and the fill colour.
        const fw::Bounds b = frame(id);
        for (const fw::Quad* q : t.scene().all<fw::Quad>())
            if (q->bounds == b && q->border_widths.top > 0) return *q;
        return std::nullopt;
    }
    // Searches the whole scene and not one block, so it answers reliably only while a single block
    // on the page can show the icon.
    bool painted_icon(std::string_view name) {
        const std::string path = "editor-icons/" + std::string(name) + ".svg";
        for (const fw::SvgPrimitive* s : t.scene().all<fw::SvgPrimitive>())
            if (s->path == path) return true;
        return false;
    }
    void hover(BlockId id) {
        const fw::Bounds b = frame(id);
        // Aims at a point 200 px from the left edge at half height, over the code itself and away
        // from the frame's edges.
        t.simulate_mouse_move({b.left() + 200, b.top() + b.size.height / 2});
        t.run_until_idle();
    }
    void press(std::string_view name, BlockId id) {
        // ASSERT returns only from this helper. When the element is missing the failure is
        // recorded and the calling test goes on.
        ASSERT_TRUE(t.simulate_click(eid(name, id))) << name;
        t.run_until_idle();
    }
    std::string clipboard() {
        auto item = t.app().read_from_clipboard();
        // The marker keeps an absent text entry apart from a copied text that is empty.
        if (!item || !item->string_entry()) return "<empty>";
        return item->string_entry()->text;
    }
};

// Typing at the caret as the editor's input handler does.
void type_in_core(CodeFixture& f, std::string_view text) {
    // The core changes the text, and after_edit lets the editor react to it, for example by
    // unfolding the block. Both run within one update.
    f.update([&](Editor& e, EditorContext& cx) {
        e.core.insert_text(text);
        e.after_edit(cx);
    });
    f.redraw();
}

// The background is a variant. Anything but a plain colour gives a default colour, so a comparison
// with the expected fill still works.
fw::Hsla fill_of(const fw::Quad& q) {
    const auto* c = std::get_if<fw::Hsla>(&q.background);
    return c ? *c : fw::Hsla{};
}
fw::Hsla rgb(std::uint32_t c) { return ui::rgb_color(c); }
fw::Hsla token(theme::UiToken t) { return ui::fw_color(theme::token_color(t)); }

// ---- frame

TEST(CodeFrame, StatesBordersFillsAndTheGutterBand) {
    enum class State { Plain, Selected, Ring, Hover };
    struct Case {
        bool feishu;
        State state;
        bool numbers;
        // A function and not a colour, because the token colours depend on the theme. It must be
        // called after CodeLook has installed the theme of the row.
        fw::Hsla (*border)();
        bool filled;
        bool gutter;      // the craft band and the number column
        float caption_x;  // the caption box from the frame's left edge
    };
    // Craft moves the caption from 16 to 46 px when numbers are shown. Its ring drops the gutter
    // band and the usual fill but keeps the caption at 46. The Feishu base keeps 28 px in each
    // state listed.
    const Case cases[] = {
        {false, State::Plain, true, [] { return token(theme::UiToken::code_border); }, true, true, 46},
        {false, State::Plain, false, [] { return token(theme::UiToken::code_border); }, true, false, 16},
        {false, State::Selected, true, [] { return token(theme::UiToken::primary_500); }, true, true, 46},
        {false, State::Ring, true, [] { return token(theme::UiToken::code_hover_ring); }, false, false, 46},
        {false, State::Hover, true, [] { return rgb(0xC9CACB); }, true, true, 46},
        {true, State::Plain, true, [] { return rgb(0xDEE0E3); }, true, true, 28},
        {true, State::Selected, true, [] { return rgb(0x336DF4); }, true, true, 28},
        {true, State::Ring, true, [] { return rgb(0xC2D4FF); }, false, true, 28},
        {true, State::Hover, true, [] { return rgb(0x336DF4); }, true, true, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "feishu " << c.feishu << " state " << int(c.state) << " numbers " << c.numbers);
        // Declared before the fixture so that the first frame already uses this look. It is also
        // destroyed after the fixture, so nothing is drawn with a half-restored theme.
        CodeLook look(c.feishu, false, c.numbers);
        CodeFixture f(doc_of({para("above"), code_block("fn main() {}\nlet x = 1;")}));
        const BlockId id = f.id(1);
        if (c.state == State::Selected) f.pr().selected.insert(id);
        if (c.state == State::Ring) f.update([&](Editor& e, EditorContext&) { e.overlay = popover::BlockMenu{id}; });
        f.redraw();
        // Hovering comes after the redraw because the pointer position is worked out from the
        // bounds of the drawn frame.
        if (c.state == State::Hover) f.hover(id);

        const auto q = f.frame_quad(id);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->border_color, c.border());
        const fw::Hsla fill = c.feishu ? rgb(0xF5F6F7) : token(theme::UiToken::code_bg);
        // Compares two truths: the fill equals the normal one exactly when the row says so. In the
        // ring state it has to differ.
        EXPECT_EQ(fill_of(*q) == fill, c.filled);

        const fw::Bounds frame = f.frame(id);
        // The gutter band exists only in the craft base, so the gutter flag of a Feishu row has no
        // effect here.
        const bool craft_band = !c.feishu && c.gutter;
        // Fatal on a mismatch, because the width check below dereferences the same lookup.
        ASSERT_EQ(f.t.bounds_of(eid("code-gutter", id)).has_value(), craft_band);
        if (craft_band) {
            EXPECT_EQ(f.t.bounds_of(eid("code-gutter", id))->size.width, 36);
        }
        const bool number_column = c.feishu || c.numbers;
        ASSERT_EQ(f.t.bounds_of(eid("code-numbers", id)).has_value(), number_column);
        const auto caption = f.t.bounds_of(eid("code-caption", id));
        ASSERT_TRUE(caption);
        // The tolerance of just over 1 px leaves room for the frame's border between the two
        // edges.
        EXPECT_NEAR(caption->left() - frame.left(), c.caption_x + (c.feishu ? 0.f : 0.f), 1.01f);
        if (c.state == State::Ring) {
            bool ring = false;
            // The ring is a quad of its own around the frame. Asking for more than 1 px of extra
            // width keeps the frame's own border, which has the same colour, from being counted.
            for (const fw::Quad* r : f.t.scene().all<fw::Quad>())
                ring |= r->border_widths.left == 1 && r->bounds.size.width > frame.size.width + 1 &&
                        r->border_color == c.border();
            EXPECT_TRUE(ring);
        }
    }
}

TEST(CodeFrame, FoldedShowsOnlyTheHeaderOverItsSpacer) {
    // The expected heights are 38 + 2 = 40 px in the Feishu base and 36 + 2 = 38 px in craft,
    // however many lines the code has.
    for (bool feishu : {false, true}) {
        CodeLook look(feishu);
        CodeFixture f(doc_of({para("x"), code_block("a\nb\nc\nd")}));
        const BlockId id = f.id(1);
        // Folding is kept in a set of block ids on the editor and not in the document, so it is
        // switched on here without an edit.
        f.update([&](Editor& e, EditorContext&) { e.folded_code_blocks.insert(id); });
        f.redraw();
        // 1 px border on each side around the spacer.
        EXPECT_EQ(f.frame(id).size.height, (feishu ? 38.f : 36.f) + 2) << feishu;
        EXPECT_FALSE(f.t.bounds_of(eid("code-numbers", id)));
        EXPECT_FALSE(f.t.bounds_of(eid("code-gutter", id)));
    }
}

// ---- line numbers

TEST(CodeLines, RowsPerLogicalLine) {
    using Rows = std::vector<std::uint64_t>;
    struct Case {
        std::string_view text;
        bool wrap;
        std::optional<Rows> stored;
        Rows rows;
    };
    // The result has one entry per logical line, and a final newline opens one more, so "a\n"
    // gives two. Stored counts may be out of step with the text: missing ones count as 1, surplus
    // ones are cut, and 0 is raised to 1.
    const Case cases[] = {
        {"", false, std::nullopt, {1}},
        {"a\n", false, std::nullopt, {1, 1}},
        {"a\nb", true, std::nullopt, {1, 1}},          // wrapping, nothing laid out yet
        {"a\nb\nc", false, Rows{3, 2, 2}, {1, 1, 1}},  // counts only while wrapping
        {"a\nb\nc", true, Rows{3}, {3, 1, 1}},         // shorter than the lines
        {"a\nb", true, Rows{2, 4, 9, 9}, {2, 4}},      // longer: cut
        {"a\nb\nc", true, Rows{0, 2, 0}, {1, 2, 1}},   // 0 is one row
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::code_row_counts(c.text, c.wrap, c.stored ? &*c.stored : nullptr), c.rows) << c.text;
}

TEST(CodeLines, TheNumberColumnIsAsTallAsTheRows) {
    CodeLook look(false);
    // "one\ntwo\n" counts as three lines because of its last newline, so its column is 60 px tall.
    // The empty block still has one line and 20 px.
    CodeFixture f(doc_of({para("x"), code_block("one\ntwo\n"), code_block("")}));
    f.redraw();
    // craft default pre.line is 20
    EXPECT_EQ(f.t.bounds_of(eid("code-numbers", f.id(1)))->size.height, 3 * 20.f);
    EXPECT_EQ(f.t.bounds_of(eid("code-numbers", f.id(2)))->size.height, 20.f);
}

TEST(CodeLines, AWrappedLineKeepsItsRowsFromTheLastLayout) {
    CodeLook look(false);
    // 900 characters without a space cannot fit in the 664 px block, so the line has to break
    // inside the word.
    const std::string long_line(900, 'x');
    CodeFixture f(doc_of({para("x"), code_block(long_line + "\nshort", "Rust", true)}));
    f.redraw();
    const BlockId id = f.id(1);
    // These counts are written by the layout of the frame before, so they are read only after a
    // redraw.
    const auto& rows = f.ed().code_line_rows->at(id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(rows[0], 1u);
    // The wrapped line takes rows[0] rows and "short" takes one. With 11 rows for the first line,
    // for example, the column would be 12 * 20 = 240 px tall.
    EXPECT_EQ(f.t.bounds_of(eid("code-numbers", id))->size.height, float(rows[0] + 1) * 20.f);
}

// ---- header

TEST(CodeHeader, WhatShowsByHoverCaretAndFold) {
    struct Case {
        const char* name;
        bool hover;
        bool caret_in_block;
        bool folded;
        bool copy;       // the action group
        bool fold;       // the fold toggle
        bool wrap_icon;  // the wrap button exists and shows
        bool language_button;
    };
    // Hovering brings out the whole header. A caret in the block shows copy and wrap but not the
    // fold toggle. A folded block keeps its toggle at rest and loses wrap and language even when
    // hovered.
    const Case cases[] = {
        {"at rest", false, false, false, false, false, false, true},
        {"hovered", true, false, false, true, true, true, true},
        {"editing", false, true, false, true, false, true, true},
        {"folded", false, false, true, false, true, false, false},
        {"folded and hovered", true, false, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeLook look(false);
        CodeFixture f(doc_of({para("x"), code_block("let a = 1;")}));
        const BlockId id = f.id(1);
        // The caret counts as being in the block only while the editor has focus, which the probe
        // has to be told.
        f.pr().focused = true;
        f.caret(c.caret_in_block ? id : f.id(0), 0);
        if (c.folded) f.update([&](Editor& e, EditorContext&) { e.folded_code_blocks.insert(id); });
        f.redraw();
        // Otherwise the pointer goes to the bottom corner of the 800 by 700 window, clear of the
        // block, so that no hover is left to reveal the controls.
        if (c.hover) f.hover(id);
        else f.t.simulate_mouse_move({790, 690});
        f.t.run_until_idle();
        EXPECT_EQ(f.painted_icon("copy"), c.copy);
        EXPECT_EQ(f.painted_icon(c.folded ? "code-fold-right" : "code-fold-down"), c.fold);
        EXPECT_EQ(f.painted_icon("wrap-text"), c.wrap_icon);
        // The button's element is there whenever the block is unfolded, even at rest when its icon
        // is not painted. That is why the icon and the bounds are checked separately.
        EXPECT_EQ(f.t.bounds_of(eid("code-wrap", id)).has_value(), !c.folded);
        EXPECT_EQ(f.t.bounds_of(eid("code-lang", id)).has_value(), c.language_button);
    }
}

TEST(CodeHeader, WrapLabelFollowsTheFlagInBothLanguages) {
    struct Case {
        bool english;
        bool wrap;
        std::string_view label;
    };
    const Case cases[] = {{false, false, "自动换行"},
                          {false, true, "取消换行"},
                          {true, false, "Wrap lines"},
                          {true, true, "Unwrap lines"}};
    for (const Case& c : cases) {
        i18n::ENGLISH = c.english;
        // The Chinese text is itself the lookup key, so it comes back unchanged while English is
        // off.
        EXPECT_EQ(i18n::tr(c.wrap ? "取消换行" : "自动换行"), c.label);
    }
    i18n::ENGLISH = true;
}

// ---- actions

TEST(CodeActions, TwoWrapPressesAreTwoUndoSteps) {
    CodeFixture f(doc_of({para("x"), code_block("fn f() {}")}));
    const BlockId id = f.id(1);
    // Reads the document anew on each call, since every press or undo may replace the block's
    // contents.
    auto wrap = [&] { return model::get<BlockKind::Code>(f.doc().blocks[1].kind).wrap; };
    // Counted after setup, so only the two presses are measured against it.
    const std::size_t changed = f.count(0);
    f.press("code-wrap", id);
    EXPECT_TRUE(wrap());
    f.press("code-wrap", id);
    EXPECT_FALSE(wrap());
    EXPECT_EQ(f.count(0), changed + 2);
    // The first undo takes back the second press only and leaves wrapping on. Had both presses
    // been merged into one step, it would already be off.
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_TRUE(wrap());
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_FALSE(wrap());
}

TEST(CodeActions, WrapOnAVanishedBlockChangesNothing) {
    CodeFixture f(doc_of({para("x"), code_block("fn f() {}")}));
    const Document before = f.doc().clone();
    // The handler is called directly because a block that does not exist has no button to press.
    // The id is one that the two-block document does not use.
    f.update([](Editor& e, EditorContext& cx) { render::on_code_wrap_mouse_down(e, 999999, cx); });
    EXPECT_EQ(f.doc().blocks, before.blocks);
}

TEST(CodeActions, FoldingTakesTheCaretOutAndTypingUnfolds) {
    CodeFixture f(doc_of({para("x"), code_block("let a = 1;")}));
    const BlockId id = f.id(1);

    // Caret elsewhere: the selection stays.
    f.caret(f.id(0), 1);
    // The caret is in the paragraph, so folding has no reason to touch the selection.
    f.press("code-fold", id);
    EXPECT_TRUE(f.ed().folded_code_blocks.contains(id));
    EXPECT_FALSE(f.core().block_selection);
    f.press("code-fold", id);
    EXPECT_FALSE(f.ed().folded_code_blocks.contains(id));

    // Caret inside: a block selection, and unfolding does not bring the caret back.
    f.caret(id, 3);
    // Folding hides the text the caret stood in, so the selection changes to the block as a whole.
    f.press("code-fold", id);
    ASSERT_TRUE(f.core().block_selection);
    f.press("code-fold", id);
    EXPECT_TRUE(f.core().block_selection);

    // The caret moved back into a folded block: typing unfolds it.
    f.update([&](Editor& e, EditorContext&) {
        // The block is put in the set directly, not through the button, which would turn the caret
        // into a block selection. Clearing the selection leaves the caret to receive the typing.
        e.folded_code_blocks.insert(id);
        e.core.block_selection.reset();
    });
    f.caret(id, 0);
    type_in_core(f, "z");
    EXPECT_EQ(f.text(1), "zlet a = 1;");
    EXPECT_FALSE(f.ed().folded_code_blocks.contains(id));
}

TEST(CodeActions, CopyTakesTheTextAsItIsNow) {
    CodeFixture f(doc_of({para("x"), code_block("old")}));
    const BlockId id = f.id(1);
    f.press("code-copy", id);
    EXPECT_EQ(f.clipboard(), "old");
    f.caret(id, 3);
    // The caret stands at offset 3, the end of "old", so the typed text is appended. The second
    // copy then shows whether the button reads the current text or the text from when it was
    // drawn.
    type_in_core(f, " and new");
    f.press("code-copy", id);
    EXPECT_EQ(f.clipboard(), "old and new");
    EXPECT_EQ(f.text(1), "old and new") << "copying changes nothing";
}

TEST(CodeActions, CaptionPressClearsTheBlockSelectionAndThePopover) {
    CodeFixture f(doc_of({para("x"), code_block("a")}));
    const BlockId id = f.id(1);
    // Both the selection and the popover belong to the paragraph, so a press on the caption of
    // another block has to clear them.
    f.update([&](Editor& e, EditorContext&) {
        (void)e.core.select_block(f.id(0));
        e.overlay = popover::CalloutPalette{f.id(0)};
    });
    f.press("code-caption", id);
    EXPECT_FALSE(f.core().block_selection);
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::None>());
}

TEST(CodeActions, LanguagePressOpensTheLanguageMenu) {
    CodeFixture f(doc_of({para("x"), code_block("a")}));
    const BlockId id = f.id(1);
    f.press("code-lang", id);
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::CodeLanguage>());
    // The menu remembers the pressed block, which is how a chosen language can reach the right
    // one.
    EXPECT_EQ(f.ed().overlay.block(), id);
}

// ---- highlighting

TEST(CodeHighlight, OnlyTheExactPlainTextNameHasNoHighlighter) {
    // The three names differ in how they are cached. "plain text" gets an entry with no spans,
    // "Plain Text" gets no entry at all, and "Rust" gets coloured spans; the comparison is
    // therefore case-sensitive.
    CodeFixture f(doc_of({para("x"), code_block("let a = 1;", "plain text"), code_block("let a = 1;", "Plain Text"),
                          code_block("let a = 1;", "Rust")}));
    f.redraw();
    const auto& entries = f.ed().code_highlights->entries;
    ASSERT_TRUE(entries.contains(f.id(1)));
    EXPECT_TRUE(entries.at(f.id(1)).spans->empty()) << "no scanner for the name, so no colours";
    EXPECT_FALSE(entries.contains(f.id(2)));
    ASSERT_TRUE(entries.contains(f.id(3)));
    EXPECT_FALSE(entries.at(f.id(3)).spans->empty());
}

TEST(CodeHighlight, AKeystrokeHighlightsOnlyItsOwnBlock) {
    CodeFixture f(doc_of({para("x"), code_block("let a = 1;"), code_block("fn g() {}")}));
    f.redraw();
    // Looks the entry up on each call, because an edit may replace it and a kept reference would
    // show the old revision.
    const auto revision = [&](std::size_t i) { return f.ed().code_highlights->entries.at(f.id(i)).revision; };
    const auto first = revision(1);
    const auto second = revision(2);
    f.caret(f.id(1), 0);
    type_in_core(f, "x");
    f.redraw();
    EXPECT_GT(revision(1), first);
    // An equal revision shows that the second block's entry was reused and not computed again with
    // the same result.
    EXPECT_EQ(revision(2), second);
}

TEST(CodeHighlight, SpansFittedToAnEdit) {
    using highlight::HighlightSpan;
    // A default colour is enough here, since only the ranges are compared.
    const highlight::Hsla red{};
    //           0123456789
    const std::string old_text = "aa bb cc dd";
    // The spans cover "aa", "bb" and "dd". "cc" has none, so an edit next to it falls between two
    // spans.
    const std::vector<HighlightSpan> spans = {{0, 2, red, 0}, {3, 5, red, 0}, {9, 11, red, 0}};
    struct Case {
        std::string_view new_text;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    // A span before the edit stays, one after it moves by the change in length, and one touched by
    // it is dropped. Inserting "XX " adds 3, so 9 to 11 becomes 12 to 14; removing "bb " takes 3
    // away and gives 6 to 8.
    const Case cases[] = {
        {"aa bb cc dd", {{0, 2}, {3, 5}, {9, 11}}},      // unchanged
        {"aa bb XX cc dd", {{0, 2}, {3, 5}, {12, 14}}},  // inserted between: later spans shift
        {"aa bXb cc dd", {{0, 2}, {10, 12}}},            // typed inside a span: it goes
        {"aa cc dd", {{0, 2}, {6, 8}}},                  // a span deleted
        {"", {}},
        {"aa bb cc dd!", {{0, 2}, {3, 5}, {9, 11}}},  // appended
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& s : render::fit_spans(spans, old_text, c.new_text)) {
            got.push_back({s.start, s.end});
            // A span reaching past the new text would colour bytes that do not exist, so the end
            // is checked for each span as well.
            EXPECT_LE(s.end, c.new_text.size());
        }
        EXPECT_EQ(got, c.ranges) << c.new_text;
    }
}

TEST(CodeHighlight, SpanColoursReachTheirRunsInAnyOrder) {
    using highlight::HighlightSpan;
    const auto red = theme::hex_hsla(0xFF0000);
    const auto green = theme::hex_hsla(0x00FF00);
    struct Case {
        const char* name;
        std::vector<HighlightSpan> spans;
    };
    // The green spans carry 1 in their last field, which is what makes their run italic. In the
    // overlapping case green starts at 1, inside red, yet the run at 0 must stay red and the run
    // at 3 must be green.
    const Case cases[] = {
        {"in order", {{0, 2, red, 0}, {3, 5, green, 1}}},
        {"out of order", {{3, 5, green, 1}, {0, 2, red, 0}}},
        {"overlapping", {{0, 2, red, 0}, {1, 5, green, 1}, {3, 5, green, 1}}},
    };
    text::BlockTextStyle style;
    style.code_text = true;
    for (const Case& c : cases) {
        const auto runs = text::style_inline_runs(model::RichText::plain("aa bb cc"), style, std::nullopt, c.spans);
        // Adds up the run lengths to know where each run starts, as the runs carry no offsets.
        std::size_t at = 0;
        for (const auto& r : runs) {
            if (at == 0) {
                EXPECT_EQ(r.color, ui::fw_color(red)) << c.name;
            } else if (at == 3) {
                EXPECT_EQ(r.color, ui::fw_color(green)) << c.name;
                EXPECT_EQ(r.font.style, fw::FontStyle::italic) << c.name << ": a comment span";
            }
            at += r.len;
        }
        // "aa bb cc" has 8 bytes, so the runs together must cover the text without a gap or an
        // overlap, whatever order the spans came in.
        EXPECT_EQ(at, 8u) << c.name;
    }
}

// The index appears in the name and in the body, so no two lines are the same and their spans vary
// in width as the numbers grow.
std::string long_rust(std::size_t lines) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i)
        out += "fn item_" + std::to_string(i) + "(x: u32) -> u32 { let y = x + " + std::to_string(i) + "; y }\n";
    return out;
}

TEST(CodeHighlight, ALongBlockShowsShiftedColoursAtOnceAndExactOnesLater) {
    const std::string text = long_rust(1400);
    // The rest of the test depends on the background job, which is used only above this limit. A
    // raised limit would make it fail here and not further down.
    ASSERT_GT(text.size(), render::SYNC_HIGHLIGHT_LIMIT);
    CodeFixture f(doc_of({para("x"), code_block(text)}));
    const BlockId id = f.id(1);
    f.redraw();
    auto& cache = f.ed().code_highlights;
    // Computes the colours directly for the whole text, as the reference for what the job must
    // finally deliver.
    const auto exact = [&](const std::string& t) { return highlight::highlight_code("Rust", t); };
    ASSERT_EQ(*cache->entries.at(id).spans, exact(text)) << "the job's spans once idle";

    // Typed at the start; the frame built now asks for the spans at once.
    f.caret(id, 0);
    // Inserts text and asks for the spans without running the event loop in between, so no job can
    // finish and the stopgap spans become visible.
    auto type_now = [&](std::string_view t) {
        f.core().insert_text(t);
        return render::code_spans(cache, id, "Rust", f.text(1), f.t.app(), f.editor.downgrade());
    };
    const auto& fitted = type_now("// ");
    EXPECT_TRUE(fitted.fitted);
    ASSERT_FALSE(fitted.spans->empty());
    // "// " is 3 bytes long and goes in before the first span, so that span starts 3 later than in
    // the original text.
    EXPECT_EQ(fitted.spans->front().start, exact(text).front().start + 3) << "shifted by the insertion";
    // Recorded while a job is pending. The next keystroke must not start a second one for the same
    // block.
    const auto jobs = cache->jobs_started;
    (void)type_now("/");
    EXPECT_EQ(cache->jobs_started, jobs) << "one job per block in flight";
    // Runs until idle, which lets the pending work finish and catch up with the text typed since
    // it began.
    f.redraw();
    EXPECT_EQ(*cache->entries.at(id).spans, exact("/// " + text)) << "the newest text wins";
    EXPECT_FALSE(cache->entries.at(id).fitted);
}

TEST(CodeHighlight, AThemeSwitchRecolours) {
    CodeFixture f(doc_of({para("x"), code_block("fn main() { let x = 1; }")}));
    const BlockId id = f.id(1);
    f.redraw();
    // A copy and not a reference, because the switch of theme replaces the spans in the cache.
    const auto light = *f.ed().code_highlights->entries.at(id).spans;
    {
        // The inner scope ends the dark look before the fixture is destroyed and restores the
        // light one.
        CodeLook dark(false, true);
        f.redraw();
        const auto now = *f.ed().code_highlights->entries.at(id).spans;
        // The text is the same, so the number of spans must be too. This also allows the two front
        // spans to be compared.
        ASSERT_EQ(now.size(), light.size());
        EXPECT_NE(now.front().color, light.front().color);
        EXPECT_EQ(now, highlight::highlight_code("Rust", "fn main() { let x = 1; }"));
    }
}

// ---- captions

TEST(Captions, CollectedByKindInWalkOrder) {
    // An unnamed code block gets a translated label, so the language is fixed for the expected
    // Chinese text.
    i18n::ENGLISH = false;
    BlockList under;
    under.push_back(image("under a to-do"));
    Block todo = of_kind(BlockKind::Todo{false}, "t", std::move(under));
    Block folded_todo = todo.clone();
    // Cloned from the open to-do, so the two cases differ in nothing but the fold.
    folded_todo.folded = true;
    Block table = Block::of_kind(BlockKind::Table{});
    auto& tb = model::get<BlockKind::Table>(table.kind);
    tb.widths = {100, 100};
    for (int r = 0; r < 2; ++r) {
        std::vector<model::TableCell> row;
        for (int c = 0; c < 2; ++c) {
            model::TableCell cell;
            cell.blocks.push_back(image("r" + std::to_string(r) + "c" + std::to_string(c)));
            row.push_back(std::move(cell));
        }
        tb.rows.push_back(std::move(row));
    }
    // The table has a child besides its cells, so the expected order can show that the cells come
    // first.
    table.children.push_back(code_block("x", "Rust", false, "after"));

    struct Case {
        const char* name;
        Block row;
        std::vector<std::pair<bool, std::string>> entries;
    };
    // An unnamed code block falls back to a label, while an image without a description gives an
    // empty caption but is still listed. Children of an open to-do are drawn as rows of their own,
    // so they are collected only when it is folded.
    const Case cases[] = {
        {"unnamed code", code_block("a"), {{true, "代码块"}}},
        {"named code", code_block("a", "Rust", false, "main.rs"), {{true, "main.rs"}}},
        {"image without a description", image(std::nullopt), {{false, ""}}},
        {"paragraph", para("p"), {}},
        {"open to-do: its children are rows", todo.clone(), {}},
        {"folded to-do", folded_todo.clone(), {{false, "under a to-do"}}},
        {"table cells row by row, then children",
         table.clone(),
         {{false, "r0c0"}, {false, "r0c1"}, {false, "r1c0"}, {false, "r1c1"}, {true, "after"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<bool, std::string>> got;
        for (const auto& e : text::collect_captions(c.row)) got.push_back({e.is_code, e.caption});
        EXPECT_EQ(got, c.entries) << c.name;
    }
    i18n::ENGLISH = true;
}

TEST(Captions, FieldsFollowTheBlockUnlessFocusedAndGoWithIt) {
    CodeFixture f(doc_of({para("x"), code_block("a", "Rust", false, "one"), image("pic")}));
    const BlockId code = f.id(1);
    const BlockId img = f.id(2);
    // Looks the field up by id on each call; at() throws if the block has no field, so a missing
    // one cannot pass unnoticed.
    auto field = [&](BlockId id) -> const input::TextField& { return f.ed().caption_fields.at(id).read(f.t.app()); };
    ASSERT_EQ(field(code).text, "one");
    EXPECT_EQ(field(code).line_height, 30);
    EXPECT_EQ(field(img).text, "pic");
    EXPECT_EQ(field(img).align, 1);
    EXPECT_TRUE(field(img).wrap);

    auto rename = [&](std::string name) {
        f.update([&](Editor& e, EditorContext& cx) {
            // Changes the document and not the field, so the field can show the new name only if
            // the redraw brings it up to date.
            model::get<BlockKind::Code>(e.core.block_mut(code)->kind).caption = name;
            e.after_edit(cx);
        });
        f.redraw();
    };
    rename("two");
    EXPECT_EQ(field(code).text, "two");

    // A focused field keeping what the user typed is the page's rule, tested
    // with the page's caption fields.

    f.update([&](Editor& e, EditorContext& cx) {
        // Taken before the deletion, so that the state with the block still in place is the one
        // undo can return to.
        e.core.checkpoint(EditKind::Structural);
        (void)e.core.select_block(code);
        e.core.delete_block_selection();
        e.after_edit(cx);
    });
    ASSERT_EQ(f.doc().blocks.size(), 2u);
    // Fields, subscriptions and highlights are all keyed by block id, so each of them has to drop
    // the deleted block. The image's field must stay.
    EXPECT_FALSE(f.ed().caption_fields.contains(code));
    EXPECT_FALSE(f.ed().caption_subscriptions.contains(code));
    EXPECT_FALSE(f.ed().code_highlights->entries.contains(code));
    EXPECT_TRUE(f.ed().caption_fields.contains(img));
}

// ---- pictures

TEST(CodeSample, PaintsInBothBasesLightAndDark) {
    for (bool feishu : {false, true})
        for (bool dark : {false, true}) {
            CodeLook look(feishu, dark);
            // Language follows darkness, so four pictures show both bases, both appearances and
            // both languages without doubling the number.
            i18n::ENGLISH = dark;
            CodeFixture f(doc_of({code_block("fn main() {\n    let greeting = \"hello\";\n    println!(\"{}\", "
                                             "greeting); // say it\n}\n",
                                             "Rust", false, "main.rs"),
                                  code_block("let long = \"" + std::string(30, 'w') +
                                                 " a wrapped line that runs on past the right edge of the block and "
                                                 "wraps under itself\";\nlet next = 2;",
                                             "JavaScript", true),
                                  code_block("folded\nbody", "Python")}));
            // The fixture starts with a fake shaper. The pictures need real glyphs, so a real text
            // system is installed for this pass.
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            text::install_app_services(text::standard_services(f.t.app(), ts));
            f.update([&](Editor& e, EditorContext&) {
                e.folded_code_blocks.insert(f.id(2));
                // Cached layouts would keep the fake shaper's measurements, so they are dropped
                // once the real services are in place.
                e.text_store->entries.clear();
                // Shaped with the fake shaper so far.
                for (auto& [id, field] : e.caption_fields) field.read(f.t.app()).text_store->entries.clear();
            });
            f.pr().focused = true;
            f.caret(f.id(0), 3);
            // Drawn twice because the number column uses the row counts of the layout before. The
            // first frame measures the wrapped line with the real fonts, and the second places the
            // numbers by it.
            f.redraw();
            f.redraw();
            const auto name = std::string("code-") + (feishu ? "feishu" : "craft") + (dark ? "-dark" : "-light");
            const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / (name + ".png");
            std::filesystem::create_directories(out.parent_path());
            auto saved = f.t.save_png(out);
            ASSERT_TRUE(saved) << saved.error();
            // Puts the fake services back, since the next pass builds a new fixture that expects
            // them.
            text::install_app_services(text::testing::fake_services());
        }
    i18n::ENGLISH = true;
}

}  // namespace
}  // namespace velto::editor::testing
