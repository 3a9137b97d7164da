// A plain page until the full render lands: the title and each block's text
// through the block text element, the toast, and the key listeners of the
// handlers built so far.

#include "src/editor/blocks/block.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

using Handler = void (*)(Editor&, EditorContext&);

// Builds the editor's element tree for one frame and connects keys and pointer to the editor. The
// table below pairs action names with handlers; each render turns the rows whose names resolve
// into listeners on the root. A handler changes the core or the caret, and the movement handlers
// finish with after_edit. The drawing side reads the same core: the title goes through
// text_element as block 0, the other blocks through a render pass that also refills gutter_blocks
// for the pointer code.
struct ActionRow {
    std::string_view action;
    // When true, the listener declines the action unless the editor has the focus. Save alone sets
    // it false, so it is emitted without a focus test.
    bool focus_guard;
    // A plain function pointer, so a handler can capture nothing: the template instances and the
    // captureless lambdas both convert to it, and a row stays cheap to copy into its listener.
    Handler run;
};

// The level is a template argument because a Handler has no room for one: turn_heading<3> is a
// function of its own that passes Heading{3, false}.
template <std::uint8_t Level>
void turn_heading(Editor& ed, EditorContext& cx) {
    ed.turn_into(BlockKind::Heading{Level, false}, true, cx);
}

// Arrow keys: an open menu takes Up and Down first; a block selection moves
// as blocks; otherwise the caret moves over the last frame's layout.
template <bool Down, bool Extend>
void vertical(Editor& ed, EditorContext& cx) {
    // Extend is tested first, so a selecting arrow never reaches the menu. When the menu takes the
    // key, the return skips after_edit as well, since no caret moved.
    if (!Extend && ed.menu_key(Down ? MenuKey::Down : MenuKey::Up, cx)) return;
    if (ed.core.block_selection) {
        ed.core.move_block_selection(Down, Extend);
        cx.notify();
    } else {
        ed.move_caret_vertical(Down, Extend, cx);
    }
    ed.after_edit(cx);
}

// Word and Extend matter only on the caret path. A block selection without Extend gets just the
// direction, so WordRight acts there as MoveRight does; with Extend the call goes to
// move_caret_horizontal even while blocks are selected.
template <bool Right, bool Word, bool Extend>
void horizontal(Editor& ed, EditorContext& cx) {
    // Sideways movement drops goal_x, as a press that places the caret does; vertical() leaves it
    // alone.
    ed.goal_x.reset();
    if (ed.core.block_selection && !Extend) {
        ed.core.block_selection_arrow(Right);
        cx.notify();
    } else {
        ed.move_caret_horizontal(Right, Word, Extend, cx);
    }
    ed.after_edit(cx);
}

// The result of the move is discarded, so after_edit runs whatever it was.
template <bool End, bool Extend>
void line_boundary(Editor& ed, EditorContext& cx) {
    (void)ed.visual_line_boundary(End, Extend, cx);
    ed.after_edit(cx);
}

// The flags follow the template parameters: horizontal<true, false, true> is right, not by word,
// extending, which makes it SelectRight. The order of the rows is the order in which render adds
// their listeners.
const ActionRow ACTION_ROWS[] = {
    {"editor::MoveLeft", true, horizontal<false, false, false>},
    {"editor::MoveRight", true, horizontal<true, false, false>},
    {"editor::SelectLeft", true, horizontal<false, false, true>},
    {"editor::SelectRight", true, horizontal<true, false, true>},
    {"editor::WordLeft", true, horizontal<false, true, false>},
    {"editor::WordRight", true, horizontal<true, true, false>},
    {"editor::SelectWordLeft", true, horizontal<false, true, true>},
    {"editor::SelectWordRight", true, horizontal<true, true, true>},
    {"editor::MoveUp", true, vertical<false, false>},
    {"editor::MoveDown", true, vertical<true, false>},
    {"editor::SelectUp", true, vertical<false, true>},
    {"editor::SelectDown", true, vertical<true, true>},
    {"editor::LineStart", true, line_boundary<false, false>},
    {"editor::LineEnd", true, line_boundary<true, false>},
    {"editor::SelectLineStart", true, line_boundary<false, true>},
    {"editor::SelectLineEnd", true, line_boundary<true, true>},
    {"editor::Enter", true, [](Editor& e, EditorContext& cx) { e.enter(cx); }},
    {"editor::Backspace", true, [](Editor& e, EditorContext& cx) { e.backspace(cx); }},
    {"editor::Delete", true, [](Editor& e, EditorContext& cx) { e.delete_forward(cx); }},
    {"editor::DeleteWordForward", true, [](Editor& e, EditorContext& cx) { e.delete_word_forward(cx); }},
    {"editor::Tab", true, [](Editor& e, EditorContext& cx) { e.indent(cx); }},
    {"editor::ShiftTab", true, [](Editor& e, EditorContext& cx) { e.outdent(cx); }},
    {"editor::Escape", true, [](Editor& e, EditorContext& cx) { e.escape(cx); }},
    {"editor::DocEnd", true, [](Editor& e, EditorContext& cx) { e.move_caret_to_end(cx); }},
    {"editor::ToggleTodo", true, [](Editor& e, EditorContext& cx) { e.toggle_todo(cx); }},
    {"editor::InsertReminder", true, [](Editor& e, EditorContext& cx) { e.insert_reminder(cx); }},
    {"editor::ApplyLastColor", true, [](Editor& e, EditorContext& cx) { e.apply_last_colors(cx); }},
    {"editor::AlignLeft", true, [](Editor& e, EditorContext& cx) { e.align_left(cx); }},
    {"editor::AlignCenter", true, [](Editor& e, EditorContext& cx) { e.align_center(cx); }},
    {"editor::AlignRight", true, [](Editor& e, EditorContext& cx) { e.align_right(cx); }},
    {"editor::Bold", true, [](Editor& e, EditorContext& cx) { e.toggle_mark(0, cx); }},
    {"editor::Italic", true, [](Editor& e, EditorContext& cx) { e.toggle_mark(1, cx); }},
    {"editor::Underline", true, [](Editor& e, EditorContext& cx) { e.toggle_mark(2, cx); }},
    {"editor::Strike", true, [](Editor& e, EditorContext& cx) { e.toggle_mark(3, cx); }},
    {"editor::InlineCode", true, [](Editor& e, EditorContext& cx) { e.toggle_mark(4, cx); }},
    {"editor::TurnCode", true, [](Editor& e, EditorContext& cx) { e.turn_into_code(cx); }},
    {"editor::TurnText", true, [](Editor& e, EditorContext& cx) { e.turn_into(BlockKind::Paragraph{}, true, cx); }},
    {"editor::TurnH1", true, turn_heading<1>},
    {"editor::TurnH2", true, turn_heading<2>},
    {"editor::TurnH3", true, turn_heading<3>},
    {"editor::TurnH4", true, turn_heading<4>},
    {"editor::TurnH5", true, turn_heading<5>},
    {"editor::TurnH6", true, turn_heading<6>},
    {"editor::TurnH7", true, turn_heading<7>},
    {"editor::TurnH8", true, turn_heading<8>},
    {"editor::TurnH9", true, turn_heading<9>},
    {"editor::TurnBullet", true, [](Editor& e, EditorContext& cx) { e.turn_into(BlockKind::Bulleted{}, true, cx); }},
    {"editor::TurnOrdered", true, [](Editor& e, EditorContext& cx) { e.turn_into(BlockKind::Numbered{}, true, cx); }},
    {"editor::TurnTodo", true, [](Editor& e, EditorContext& cx) { e.turn_into(BlockKind::Todo{}, true, cx); }},
    {"editor::TurnQuote", true, [](Editor& e, EditorContext& cx) { e.turn_into(BlockKind::Quote{}, true, cx); }},
    {"editor::MoveBlockUp", true, [](Editor& e, EditorContext& cx) { e.move_blocks(false, cx); }},
    {"editor::MoveBlockDown", true, [](Editor& e, EditorContext& cx) { e.move_blocks(true, cx); }},
    {"editor::Undo", true, [](Editor& e, EditorContext& cx) { e.undo(cx); }},
    {"editor::Redo", true, [](Editor& e, EditorContext& cx) { e.redo(cx); }},
    {"editor::Save", false, [](Editor&, EditorContext& cx) { cx.emit(EditorEvent{event::SaveRequested{}}); }},
};

// `order` is the list of visible blocks, against which selection_range_in finds the part of the
// selection that falls in this block. The caller computes it.
text::BlockTextElement text_element(const Editor& ed, BlockId id, const RichText& text,
                                    const std::vector<VisibleBlock>& order) {
    text::BlockTextElement e;
    e.block_id = id;
    e.text = text;
    e.layouts = ed.layout;
    e.store = ed.text_store;
    // Built from the block id, so a block keeps its element id from frame to frame even when its
    // position on the page changes.
    e.id = fw::ElementId("editor-text", static_cast<std::int64_t>(id));
    // Only the block that holds the selection's head gets a caret, and none does while whole
    // blocks are selected.
    if (ed.core.selection.head.block == id && !ed.core.block_selection) {
        e.caret = ed.core.selection.head.offset;
        e.caret_visible = ed.caret_visible;
    }
    // An empty range is dropped: 5 to 5 sets no selection, 5 to 8 sets three bytes.
    if (auto range = ed.core.selection_range_in(id, order); range && range->first < range->second)
        e.selection = text::ByteRange{range->first, range->second};
    if (ed.marked_range && ed.marked_range->block == id)
        e.marked = text::ByteRange{ed.marked_range->start, ed.marked_range->end};
    return e;
}

}  // namespace

fw::AnyElement Editor::render(fw::Window& window, EditorContext& cx) {
    auto root = fw::div()
                    .id("editor")
                    .key_context(read_mode ? "EditorRO" : "Editor")
                    .track_focus(focus_handle)
                    .relative()
                    .flex()
                    .flex_col()
                    .size_full();

    // The action listeners hold the editor weakly, so the element tree does not keep it alive.
    auto weak = cx.weak_self();
    auto& actions = root.ia().keys->actions;
    for (const ActionRow& row : ACTION_ROWS) {
        auto id = cx.app().actions().id_of(row.action);
        // A name with no registered action gets no listener; the other rows still work.
        if (!id) continue;
        // Row and id are captured by value because the listener outlives this loop. Each listener
        // may be offered another row's action, so it compares ids and returns false on a mismatch.
        actions.push_back([weak, row, want = *id](fw::ActionId got, fw::Window& w, fw::App& app) {
            if (got != want) return false;
            bool taken = false;
            (void)weak.update(app, [&](Editor& ed, EditorContext& ecx) {
                // An unfocused editor leaves the key to the field that has the focus.
                if (row.focus_guard && !ed.focused(w)) return;
                // Set before the handler runs, so an action counts as taken once the focus test
                // passes, even if the handler changes nothing. If the closure never runs, it stays
                // false.
                taken = true;
                row.run(ed, ecx);
            });
            return taken;
        });
    }
    // Exactly one of the two is installed: read mode gets the key capture and no input handler.
    // The choice is made per render, so a change of read_mode shows in the tree only after the
    // next one.
    if (read_mode) {
        root.capture_key_down(cx.listener([](Editor& ed, const fw::KeyDownEvent& e, fw::Window& w, EditorContext& ecx) {
            if (ed.focused(w)) ed.refuse_key_in_read_mode(e, ecx);
        }));
    } else {
        root.input_handler(make_input_handler(weak, cx.app()));
    }

    const auto order = core.visible_blocks();
    // The press lands on the page; moves and the release are followed over the
    // whole editor, so a drag that leaves the page keeps selecting.
    root.on_mouse_move(cx.listener([](Editor& ed, const fw::MouseMoveEvent& e, fw::Window& w, EditorContext& ecx) {
        ed.on_mouse_move(e, w, ecx);
    }));
    // on_mouse_up returns early when no press is in progress, so a release whose press began
    // elsewhere leaves the selection alone.
    root.on_mouse_up(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseUpEvent& e, fw::Window&,
                                                           EditorContext& ecx) { ed.on_mouse_up(e.position, ecx); }));
    auto page = fw::div().id("editor-page").flex().flex_col().gap(4).w_full().max_w(760).p_x(48).p_y(40);
    page.on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent& e, fw::Window& w,
                                                             EditorContext& ecx) { ed.on_mouse_down(e, w, ecx); }));
    // Block id 0 stands for the title, so a selection head in block 0 puts the caret here.
    text::BlockTextElement title = text_element(*this, 0, core.document.title, order);
    title.style.font_size = 30;
    title.style.line_height = 40;
    title.style.font_weight = 700;
    title.placeholder = "未命名文档";
    page.child(fw::into_any(std::move(title)));
    const render::CaretOrder caret = caret_order();
    const render::SelectionSpan span = render::SelectionSpan::of(core.selection, caret);
    render::RenderPass pass = render::editor_pass(*this, caret, span, cx.weak_self());
    pass.editor_focused = focused(window);
    // The blocks drawn with a gutter, which the pointer's hover picks from.
    gutter_blocks.clear();
    // The pass writes through this pointer into the member, which is why it is emptied first: ids
    // from the previous render would otherwise remain for the hover to pick.
    pass.rendered_ids = &gutter_blocks;
    render::BlockRenderCtx ctx;
    // The column's 760 less its padding of 48 on both sides: 760 - 96 = 664. Change it together
    // with max_w and p_x above.
    ctx.width = 664;
    ctx.top_level = true;
    page.child(render::render_child_blocks(pass, core.document.blocks, ctx, window));
    root.child(std::move(page));

    // Both the toast and its message must be present before they are dereferenced, and ui::toast
    // can still give nothing to draw. The toast joins the root after the page, so the column's
    // width and padding do not apply to it.
    if (image.toast && image.toast->message)
        if (auto toast = ui::toast(image.toast->shown_at, static_cast<std::uint8_t>(image.toast->level),
                                   *image.toast->message, window))
            root.child(std::move(*toast));
    return fw::into_any(std::move(root));
}

}  // namespace velto::editor
