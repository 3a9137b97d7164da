/*
 * Keeps a document unchanged while it is only being read, and handles the events of a block's
 * caption field. Entering read mode stores a clone of the document; keys that would edit it are
 * answered with a notice, and a change that still gets through can be reversed by putting the
 * clone back. Caption events take a separate path: typed text is written into the code or image
 * block, while the other handled keys move focus from the field into the document.
 */
#include "src/editor/view.hpp"

namespace velto::editor {

using input::TextFieldEvent;

void Editor::set_read_mode(bool read, EditorContext& cx) {
    // Repeated calls must stop here: a second `true` would replace the snapshot with whatever the
    // document holds by then.
    if (read_mode == read) return;
    read_mode = read;
    if (read) read_snapshot = core.document.clone();
    else read_snapshot.reset();
    core.pending_marks.reset();
    close_popover();
    slash_menu.open = false;
    marked_range.reset();
    hovered_block.reset();
    image.hovered_image.reset();
    hide_link_card(cx);
    if (read) {
        core.block_selection.reset();
        core.cell_selection.reset();
    }
    cx.notify();
}

// With a command modifier, a few letters bring up the notice and the key still propagates; keys
// that would type or edit are stopped. A plain E does not type: it asks, through an event, to
// leave read mode.
void Editor::refuse_key_in_read_mode(const fw::KeyDownEvent& event, EditorContext& cx) {
    const fw::Keystroke& k = event.keystroke;
    // "cmd" is Ctrl on this platform and the Super key is the platform key;
    // both count as the command modifier here.
    if (k.control || k.platform) {
        if (k.key.size() == 1 && std::string_view("bikuvxz").find(k.key[0]) != std::string_view::npos)
            show_toast(ToastLevel::Info, READ_MODE_NOTICE, cx);
        return;
    }
    if (k.function) return;
    if (k.key == "e" && !k.shift && !k.alt) {
        cx.stop_propagation();
        cx.emit(EditorEvent{event::ReadingMode{false}});
        return;
    }
    const bool editing_key = k.key == "tab" || k.key == "enter" || k.key == "delete" || k.key == "backspace";
    if (!k.key_char.empty() || editing_key) {
        cx.stop_propagation();
        show_toast(ToastLevel::Info, READ_MODE_NOTICE, cx);
    }
}

bool Editor::revert_read_mode_changes(EditorContext& cx) {
    if (!read_mode || !read_snapshot) return false;
    const Document& now = core.document;
    const Document& was = *read_snapshot;
    // The sizes are compared in this chain, so the loop below runs only for lists of equal length
    // and `was.blocks[i]` stays in range.
    bool same = now.title.text == was.title.text && model::StyleRun::slice_eq(now.title.runs, was.title.runs) &&
                now.icon == was.icon && now.cover == was.cover && now.blocks.size() == was.blocks.size();
    for (std::size_t i = 0; same && i < now.blocks.size(); ++i) same = now.blocks[i] == was.blocks[i];
    if (same) return false;
    // A fresh clone goes in, so the snapshot stays whole for the next call.
    core.replace_document(was.clone());
    show_toast(ToastLevel::Info, READ_MODE_NOTICE, cx);
    cx.notify();
    return true;
}

void Editor::on_caption_field_event(BlockId block, TextFieldEvent e, EditorContext& cx) {
    const bool code = core.is_code_block(block);
    auto caret_to = [&](TextPos pos) {
        focus_self(cx);
        core.block_selection.reset();
        core.cell_selection.reset();
        core.selection = Selection::caret(pos);
        after_edit(cx);
    };
    auto code_start = [&] { caret_to({block, 0}); };
    auto select_it = [&] {
        focus_self(cx);
        (void)core.select_block(block);
        after_edit(cx);
    };
    auto after_block = [&] {
        const BlockId made = core.insert_paragraph_after(block);
        caret_to({made, 0});
    };

    switch (e) {
    case TextFieldEvent::Changed: {
        auto it = caption_fields.find(block);
        if (it == caption_fields.end()) return;
        const std::string text = it->second.read(cx.app()).text;
        // Taken before the block is changed, so that undo can return to the old caption.
        core.checkpoint(EditKind::Typing);
        if (Block* b = core.block_mut(block)) {
            if (auto* c = model::get_if<BlockKind::Code>(&b->kind)) c->caption = text;
            else if (auto* image_block = model::get_if<BlockKind::Image>(&b->kind)) image_block->caption = text;
        }
        // Reported here: the after-edit hook does not run for captions.
        core.changed = false;
        cx.emit(EditorEvent{event::Changed{}});
        cx.notify();
        return;
    }
    // Enter in a code caption goes to the start of the code; in another block's caption it adds a
    // paragraph after the block and puts the caret there.
    case TextFieldEvent::Submit: code ? code_start() : after_block(); return;
    case TextFieldEvent::Cancel: code ? code_start() : select_it(); return;
    case TextFieldEvent::Up:
    case TextFieldEvent::BackspaceEmpty: select_it(); return;
    case TextFieldEvent::Down:
        if (code) code_start();
        return;
    default: return;
    }
}

}  // namespace velto::editor
