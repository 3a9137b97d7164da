/*
 * Holds the default chords as written for "cmd-" keyboards and binds them in this platform's form.
 * The editor rows are stamped with a context and returned in batches, while the global rows carry
 * none. bind_localized resolves each action, rewrites its chord and adds the whole table to the
 * keymap in one call. These bindings must be in place before load_shortcuts runs, because it takes
 * the keymap's contents as the defaults.
 */
#include <array>

#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::shortcuts {

namespace {

// The context is absent because with_context supplies it, which lets one table serve two contexts.
struct Row {
    std::string_view chord;
    std::string_view action;
};

// Bound for both the editable and the read-only editor, so rows that change the document belong in
// kEditorOnly. Some rows fall away or merge when rewritten: "ctrl-a" is dropped, which frees that
// chord for SelectAll from "cmd-a", and "cmd-left" becomes "home", which already has a row for the
// same action.
constexpr Row kBothContexts[] = {
    {"left", "editor::MoveLeft"},
    {"right", "editor::MoveRight"},
    {"up", "editor::MoveUp"},
    {"down", "editor::MoveDown"},
    {"ctrl-b", "editor::MoveLeft"},
    {"ctrl-f", "editor::MoveRight"},
    {"ctrl-p", "editor::MoveUp"},
    {"ctrl-n", "editor::MoveDown"},
    {"shift-left", "editor::SelectLeft"},
    {"shift-right", "editor::SelectRight"},
    {"shift-up", "editor::SelectUp"},
    {"shift-down", "editor::SelectDown"},
    {"alt-left", "editor::WordLeft"},
    {"alt-right", "editor::WordRight"},
    {"alt-shift-left", "editor::SelectWordLeft"},
    {"alt-shift-right", "editor::SelectWordRight"},
    {"cmd-left", "editor::LineStart"},
    {"cmd-right", "editor::LineEnd"},
    {"home", "editor::LineStart"},
    {"end", "editor::LineEnd"},
    {"ctrl-a", "editor::LineStart"},
    {"ctrl-e", "editor::LineEnd"},
    {"cmd-shift-left", "editor::SelectLineStart"},
    {"cmd-shift-right", "editor::SelectLineEnd"},
    {"shift-home", "editor::SelectLineStart"},
    {"shift-end", "editor::SelectLineEnd"},
    {"cmd-up", "editor::DocStart"},
    {"cmd-down", "editor::DocEnd"},
    {"cmd-shift-up", "editor::SelectToDocStart"},
    {"cmd-shift-down", "editor::SelectToDocEnd"},
    {"escape", "editor::Escape"},
    {"cmd-a", "editor::SelectAll"},
    {"cmd-c", "editor::Copy"},
    {"cmd-s", "editor::Save"},
};

// Shift with 7, 8 and "." types "&", "*" and ">" on a US layout, so the TurnOrdered, TurnBullet
// and TurnQuote rows come in pairs that cover both spellings of the press. "ctrl-shift-up" does
// not meet "cmd-shift-up" from the table above, since that one is rewritten to "ctrl-shift-home".
constexpr Row kEditorOnly[] = {
    {"backspace", "editor::Backspace"},
    {"shift-backspace", "editor::Backspace"},
    {"ctrl-backspace", "editor::Backspace"},
    {"ctrl-h", "editor::Backspace"},
    {"delete", "editor::Delete"},
    {"ctrl-d", "editor::Delete"},
    {"alt-backspace", "editor::DeleteWordBack"},
    {"alt-delete", "editor::DeleteWordForward"},
    {"cmd-backspace", "editor::DeleteToLineStart"},
    {"enter", "editor::Enter"},
    {"shift-enter", "editor::SoftBreak"},
    {"cmd-enter", "editor::ToggleTodo"},
    {"tab", "editor::Tab"},
    {"shift-tab", "editor::ShiftTab"},
    {"cmd-x", "editor::Cut"},
    {"cmd-v", "editor::Paste"},
    {"cmd-shift-v", "editor::PastePlain"},
    {"cmd-z", "editor::Undo"},
    {"cmd-shift-z", "editor::Redo"},
    {"cmd-y", "editor::Redo"},
    {"cmd-b", "editor::Bold"},
    {"cmd-i", "editor::Italic"},
    {"cmd-u", "editor::Underline"},
    {"cmd-shift-x", "editor::Strike"},
    {"cmd-ctrl-c", "editor::InlineCode"},
    {"cmd-k", "editor::Link"},
    {"cmd-alt-h", "editor::ApplyLastColor"},
    {"cmd-alt-w", "editor::InsertReminder"},
    {"cmd-alt-0", "editor::TurnText"},
    {"cmd-alt-1", "editor::TurnH1"},
    {"cmd-alt-2", "editor::TurnH2"},
    {"cmd-alt-3", "editor::TurnH3"},
    {"cmd-alt-4", "editor::TurnH4"},
    {"cmd-alt-5", "editor::TurnH5"},
    {"cmd-alt-6", "editor::TurnH6"},
    {"cmd-alt-7", "editor::TurnH7"},
    {"cmd-alt-8", "editor::TurnH8"},
    {"cmd-alt-9", "editor::TurnH9"},
    {"cmd-shift-7", "editor::TurnOrdered"},
    {"cmd-&", "editor::TurnOrdered"},
    {"cmd-shift-8", "editor::TurnBullet"},
    {"cmd-*", "editor::TurnBullet"},
    {"cmd-alt-t", "editor::TurnTodo"},
    {"cmd-alt-c", "editor::TurnCode"},
    {"cmd-shift-.", "editor::TurnQuote"},
    {"cmd->", "editor::TurnQuote"},
    {"cmd-alt-s", "editor::InsertDivider"},
    {"cmd-alt-a", "editor::InsertTable"},
    {"cmd-shift-l", "editor::AlignLeft"},
    {"cmd-shift-e", "editor::AlignCenter"},
    {"cmd-shift-r", "editor::AlignRight"},
    {"ctrl-shift-up", "editor::MoveBlockUp"},
    {"ctrl-shift-down", "editor::MoveBlockDown"},
};

// Second chords for actions that already have one above; "cmd-insert" is bound as "ctrl-insert".
// They join the editable context only, so the read-only editor copies through its "cmd-c" row.
constexpr Row kEditorClipboardKeys[] = {
    {"shift-delete", "editor::Cut"},
    {"cmd-insert", "editor::Copy"},
    {"shift-insert", "editor::Paste"},
};

// Rows without "cmd-" keep their text when localized, while "cmd-alt-n" is bound as "ctrl-alt-n".
constexpr std::array<ChordSpec, 4> kGlobal = {{
    {"ctrl-alt-e", "workspace::EditMode", std::nullopt},
    {"ctrl-alt-v", "workspace::ReadMode", std::nullopt},
    {"cmd-/", "workspace::ToggleShortcuts", std::nullopt},
    {"cmd-alt-n", "workspace::NewDoc", std::nullopt},
}};

// N is deduced from the table, so adding a row needs no count changed. The results hold views of
// the rows and of `context`, whose text must outlive them.
template <std::size_t N>
std::vector<ChordSpec> with_context(const Row (&rows)[N], std::string_view context) {
    std::vector<ChordSpec> out;
    out.reserve(N);
    for (const auto& r : rows) out.push_back({r.chord, r.action, context});
    return out;
}

}  // namespace

std::vector<std::vector<ChordSpec>> editor_binding_batches() {
    // Order matters to whoever reads the keymap in sequence: default_keys_text shows the first
    // chord found for an action, so editor::Copy is represented by its "cmd-c" row and not by the
    // later "cmd-insert".
    return {with_context(kBothContexts, key_context::EDITOR),
            with_context(kBothContexts, key_context::EDITOR_READ_ONLY), with_context(kEditorOnly, key_context::EDITOR),
            with_context(kEditorClipboardKeys, key_context::EDITOR)};
}

// The span points at static storage and stays valid for the whole run.
std::span<const ChordSpec> global_binding_specs() { return kGlobal; }

std::expected<void, std::string> bind_localized(fw::Keymap& keymap, const fw::ActionRegistry& registry,
                                                std::span<const ChordSpec> table) {
    // Bindings are collected here and added only after the last row, so an error leaves the keymap
    // without any part of this table.
    std::vector<fw::KeyBinding> batch;
    for (const auto& spec : table) {
        // Resolved before the chord is looked at, so an unknown action fails even on a row whose
        // chord would be dropped.
        auto id = registry.id_of(spec.action);
        if (!id) return std::unexpected("unknown action \"" + std::string(spec.action) + "\"");
        auto text = localize_sequence_text(spec.action, spec.chord);
        // Covers both a chord left out on this platform and one whose rewritten text does not
        // parse.
        if (!text) continue;
        std::optional<std::string> context;
        // The table holds views, while the binding is given a string of its own.
        if (spec.context) context = std::string(*spec.context);
        auto binding = fw::KeyBinding::make(*text, *id, std::move(context));
        if (!binding) return std::unexpected(binding.error());
        batch.push_back(std::move(*binding));
    }
    keymap.add(std::move(batch));
    return {};
}

std::expected<void, std::string> default_editor_bindings(fw::Keymap& keymap, const fw::ActionRegistry& registry) {
    // Stops at the first failing batch; batches added before it stay in the keymap.
    for (const auto& batch : editor_binding_batches())
        if (auto r = bind_localized(keymap, registry, batch); !r) return r;
    return {};
}

std::expected<void, std::string> global_bindings(fw::Keymap& keymap, const fw::ActionRegistry& registry) {
    return bind_localized(keymap, registry, global_binding_specs());
}

}  // namespace velto::shortcuts
