/*
 * Keeps undo and redo as two stacks of whole-document snapshots. checkpoint has to run before an
 * edit, since it saves the document and selection as they stand, unless the edit merges into the
 * previous step. Undo and redo pop an entry from one stack and pass it to restore, which puts it
 * in place and pushes the replaced state on the other. Entries enter the undo stack through
 * push_history, which enforces the count and size limits and hands what it drops to retire.
 */
#include "core/editor/editor.hpp"

#include <utility>

namespace velto::editor {

std::uint64_t snapshot_size(const Document& doc) { return doc.title.text.size() + model::estimated_size(doc.blocks); }

void EditorCore::checkpoint(EditKind kind) {
    ++change_counter;
    const auto now = clock();
    const BlockId head = selection.head.block;
    // Merging skips the snapshot, so one undo takes back the whole run. The window counts from the
    // last checkpoint, merged or not, so edits with short gaps stay one step however long the run
    // lasts; Formula edits merge whatever the gap.
    bool merge = false;
    if (last_checkpoint && kind != EditKind::Structural && kind == last_checkpoint->kind &&
        head == last_checkpoint->head) {
        // A clock that went backwards counts as no time at all.
        auto elapsed =
            now > last_checkpoint->at ? now - last_checkpoint->at : std::chrono::steady_clock::duration::zero();
        merge = kind == EditKind::Formula || elapsed < MERGE_WINDOW;
    }
    if (!merge) {
        // Measured on the copy: sharing every chunk with it, the document's
        // chunks keep their sums for the next snapshot.
        HistoryEntry entry{document, selection, 0};
        entry.size = snapshot_size(entry.document);
        push_history(std::move(entry));
    }
    last_checkpoint = LastCheckpoint{now, kind, head};
    if (!redo_stack.empty()) retire(std::exchange(redo_stack, {}));
    changed = true;
}

void EditorCore::push_history(HistoryEntry entry) {
    history.push_back(std::make_shared<const HistoryEntry>(std::move(entry)));
    std::uint64_t total = 0;
    for (const auto& item : history) total += item->size;
    std::vector<std::shared_ptr<const HistoryEntry>> dropped;
    // The entry cap is absolute, but the byte cap stops dropping at HISTORY_MIN_ENTRIES, so that
    // many snapshots stay even when they exceed it.
    while (history.size() > HISTORY_MAX_ENTRIES ||
           (total > HISTORY_MAX_BYTES && history.size() > HISTORY_MIN_ENTRIES)) {
        total -= history.front()->size;
        dropped.push_back(std::move(history.front()));
        history.pop_front();
    }
    if (!dropped.empty()) retire(std::move(dropped));
}

void EditorCore::retire(std::vector<std::shared_ptr<const HistoryEntry>> entries) {
    if (retire_history) retire_history(std::move(entries));
}

namespace {

// Puts a copy of the snapshot's document in place and returns the one it replaced.
Document swap_in(Document& current, const Document& snapshot) {
    Document restored = snapshot;
    Document::carry_view_state(current, restored);
    std::swap(current, restored);
    return restored;
}

}  // namespace

void EditorCore::restore(const HistoryEntry& entry, bool into_redo) {
    ++change_counter;
    Document replaced = swap_in(document, entry.document);
    std::uint64_t size = snapshot_size(replaced);
    HistoryEntry made{std::move(replaced), selection, size};
    if (into_redo) {
        redo_stack.push_back(std::make_shared<const HistoryEntry>(std::move(made)));
    } else {
        push_history(std::move(made));
    }
    selection = entry.selection;
    block_selection.reset();
    cell_selection.reset();
    // Without this the next edit could merge into a step that was just undone or redone.
    last_checkpoint.reset();
    changed = true;
    validate_selection();
}

bool EditorCore::undo() {
    if (history.empty()) return false;
    // The local pointer keeps the entry alive after the pop, while restore still reads from it.
    std::shared_ptr<const HistoryEntry> entry = std::move(history.back());
    history.pop_back();
    restore(*entry, true);
    return true;
}

bool EditorCore::redo() {
    if (redo_stack.empty()) return false;
    std::shared_ptr<const HistoryEntry> entry = std::move(redo_stack.back());
    redo_stack.pop_back();
    restore(*entry, false);
    return true;
}

}  // namespace velto::editor
