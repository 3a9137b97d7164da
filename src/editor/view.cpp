/*
 * Builds an editor around a document and keeps the caret, menus, find results and popovers in step
 * with the editing core. Events from a popover's text field come in through a handler that looks
 * the popover up again in `overlay`, acts on it, and then either closes it and returns the
 * keyboard focus to the page or asks for a redraw. Handlers that change the document call
 * after_edit, which reports the change and then closes typed menus that no longer match the text.
 * State copied from another editor takes a separate path, load_core_state, which reports nothing.
 */
#include "src/editor/view.hpp"
#include "src/editor/button.hpp"

#include <chrono>
#include <cstdlib>

#include "core/store/files.hpp"
#include "core/time/time.hpp"
#include "core/utf8/char_boundary.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/editor/emoji_picker/emoji_picker.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/image_viewer/image_viewer.hpp"
#include "src/editor/overlays/edit_popovers.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/ui/widgets.hpp"

namespace velto::links {
bool contains_scheme_separator(std::string_view text) { return text.find("://") != std::string_view::npos; }
}  // namespace velto::links

namespace velto::editor {

using input::TextField;
using input::TextFieldEvent;

namespace {

// One tick flips the caret, so a full on-and-off cycle takes a second.
constexpr fw::Duration BLINK_PERIOD = std::chrono::milliseconds(500);
// The toast fades over its last 0.3 s of 3 s; this redraw starts the fade
// even when nothing else draws the editor.
constexpr fw::Duration TOAST_REDRAW = std::chrono::seconds(2) + std::chrono::nanoseconds(700'000'000);

fw::Entity<TextField> make_field(EditorContext& cx, std::string_view placeholder) {
    return cx.app().make<TextField>([&](fw::Context<TextField>&) { return TextField::create(placeholder); });
}

}  // namespace

std::uint8_t slash_row_group(std::size_t row) {
    return row < menus::SLASH_ITEM_COUNT ? menus::SLASH_ITEMS[row].group : 3;
}

// Works in local time and converts back at the end. With now_ms = 2,700,000 and an offset of 3600
// s, local is 6,300,000 (01:45), which rounds down to 5,400,000 (01:30). Taking off the offset and
// adding a day gives 88,200,000, which is 01:30 local time on the next day.
std::int64_t reminder_time_for(std::int64_t now_ms, std::int64_t offset_secs) {
    constexpr std::int64_t DAY = 86'400'000;
    constexpr std::int64_t HALF_HOUR = 1'800'000;
    const std::int64_t offset = offset_secs * 1000;
    const std::int64_t local = now_ms + offset;
    // Floor division, so moments before 1970 land on their own day too.
    std::int64_t midnight = local / DAY * DAY;
    // Integer division truncates toward zero: local = -1 first gives midnight 0, which lies after
    // it, so a day comes off. An exact multiple such as -86,400,000 is not greater than itself and
    // stays.
    if (midnight > local) midnight -= DAY;
    const std::int64_t time_of_day = local - midnight;
    return midnight + (time_of_day - time_of_day % HALF_HOUR) - offset + DAY;
}

// The fields must exist before subscribe_fields runs, since it subscribes to them. Callbacks
// receive the Editor as an argument and must not capture `ed`, a local that is returned from here.
Editor Editor::create(Document document, std::uint8_t page_width_mode, fw::Window& window, EditorContext& cx) {
    Editor ed{EditorCore(std::move(document))};
    ed.find_field = make_field(cx, "在文档内查找");
    ed.replace_field = make_field(cx, "请输入文字");
    ed.subscribe_fields(cx);
    ed.image.library_root = store::library_root();
    ed.page_width_mode = page_width_mode;
    ed.window_id = window.id();
    // Undo steps that fall off the history may hold the last copy of a large
    // document: they are freed on a worker, never during a frame.
    ed.core.retire_history = [app = &cx.app()](std::vector<std::shared_ptr<const HistoryEntry>> entries) {
        // The app is held by plain pointer, so it has to outlive the core that keeps this
        // callback.
        app->background(
               [entries = std::move(entries)]() mutable {
                   // Dropping the references here is what moves the work: an entry whose last
                   // owner is this vector is destroyed on the worker, while one shared elsewhere
                   // only loses a reference.
                   entries.clear();
                   return true;
               },
               [](bool, fw::App&) {})
            .detach();
    };
    ed.start_countdowns(cx);
    ed.start_reminders(cx);
    ed.restart_cursor_blink(cx);
    return ed;
}

void Editor::subscribe_fields(EditorContext& cx) {
    using FieldEntity = fw::Entity<TextField>;
    // `fn` is captured by value because the subscription outlives this function.
    auto on = [&](const FieldEntity& field, auto fn) {
        subscriptions.push_back(cx.subscribe(field, [fn](Editor& ed, const FieldEntity&, const TextFieldEvent& e,
                                                         EditorContext& ecx) { fn(ed, e, ecx); }));
    };
    on(find_field, [](Editor& ed, TextFieldEvent e, EditorContext& cx) { ed.on_find_field_event(e, cx); });
    on(replace_field, [](Editor& ed, TextFieldEvent e, EditorContext& cx) {
        if (e == TextFieldEvent::Cancel) ed.close_find(cx);
        cx.notify();
    });
}

// The handler is a plain function pointer and cannot carry a block or offset, so such values have
// to be read from the open popover, as on_formula_field_event does.
overlays::OwnedField Editor::popover_field(std::string_view placeholder, FieldHandler on_event, EditorContext& cx) {
    overlays::OwnedField field{make_field(cx, placeholder), {}};
    field.events =
        cx.subscribe(field.entity, [on_event](Editor& ed, const fw::Entity<TextField>&, const TextFieldEvent& e,
                                              EditorContext& ecx) { on_event(ed, e, ecx); });
    return field;
}

void Editor::on_number_field_event(TextFieldEvent e, EditorContext& cx) {
    const auto* menu = overlay.as<popover::Numbering>();
    // A late event, after the menu closed or left its editing state, is dropped without a redraw.
    if (!menu || !menu->editing) return;
    if (e == TextFieldEvent::Submit) {
        confirm_list_start(cx);
    } else if (e == TextFieldEvent::Cancel) {
        // This replaces the popover that `menu` points into, so `menu` must not be read
        // afterwards.
        close_popover();
        focus_self(cx);
    }
    cx.notify();
}

void Editor::on_link_field_event(bool url_field, TextFieldEvent e, EditorContext& cx) {
    switch (e) {
    case TextFieldEvent::Submit: (void)confirm_link_panel(cx); break;
    case TextFieldEvent::Cancel:
        // Only the link panel is closed here; another popover that has taken its place stays open.
        if (overlay.is<popover::LinkPanel>()) close_popover();
        focus_self(cx);
        restart_cursor_blink(cx);
        break;
    case TextFieldEvent::Tab:
    case TextFieldEvent::ShiftTab:
        // A panel with only the address has no second field to move to. With two fields, Tab and
        // Shift+Tab both lead to the other one.
        if (const auto* panel = overlay.as<popover::LinkPanel>(); panel && !panel->url_only) {
            const auto& other = url_field ? panel->text.entity : panel->url.entity;
            (void)other.update(cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) {
                f.update_select_all(fcx);
                if (auto* w = cx.app().window(window_id)) f.focus_handle.focus(*w);
            });
        }
        break;
    default: break;
    }
    cx.notify();
}

void Editor::on_formula_field_event(TextFieldEvent e, EditorContext& cx) {
    const auto* open = overlay.as<popover::Formula>();
    if (!open) return;
    // Copied out because `leave` closes the popover, and `open` points into it.
    const BlockId block = open->block;
    const std::size_t offset = open->offset;
    auto leave = [&](std::size_t caret) {
        close_popover();
        // Cell and block selections are cleared so that the caret set below is the only selection
        // left.
        core.cell_selection.reset();
        core.block_selection.reset();
        core.selection = Selection::caret({block, caret});
        focus_self(cx);
        restart_cursor_blink(cx);
        cx.notify();
    };
    switch (e) {
    case TextFieldEvent::Changed: {
        // Typing goes into the document at once, so Cancel only leaves the field and does not take
        // the formula back. For a formula at offset 5, Cancel and RightAtEnd put the caret at 8,
        // LeftAtStart at 5.
        std::string latex = open->latex.entity.read(cx.app()).text;
        core.update_math(block, offset, latex);
        after_edit(cx);
        break;
    }
    // U+FFFC, the formula's character, is three bytes long.
    case TextFieldEvent::Cancel:
    case TextFieldEvent::RightAtEnd: leave(offset + 3); break;
    case TextFieldEvent::LeftAtStart: leave(offset); break;
    default: break;
    }
}

void Editor::on_language_field_event(TextFieldEvent e, EditorContext& cx) {
    auto* menu = overlay.as<popover::CodeLanguage>();
    if (!menu) return;
    // Filtered again for every event, because `row` is an index into the list for the current
    // search text.
    const auto languages = menus::filter_code_languages(menu->search.entity.read(cx.app()).text);
    switch (e) {
    case TextFieldEvent::Changed:
        // The old row may point at a different language, or past the end, once the search text
        // changes.
        menu->row = 0;
        menu->list.handle->set_offset({0, 0});
        break;
    case TextFieldEvent::Submit:
        // With no matching language, Submit leaves the menu open.
        if (menu->row < languages.size()) {
            set_code_language(menu->block, languages[menu->row], cx);
            return;
        }
        break;
    case TextFieldEvent::Cancel:
        close_popover();
        focus_self(cx);
        break;
    case TextFieldEvent::Up:
    case TextFieldEvent::Down:
        if (!languages.empty()) {
            const std::uint64_t n = languages.size();
            const std::uint64_t row = std::min<std::uint64_t>(menu->row, n - 1);
            // Wraps at both ends; n is added before subtracting because the numbers are unsigned.
            // With n = 5, Up from row 0 gives (0 + 5 - 1) % 5 = 4, and Down from row 4 gives 0.
            menu->row = e == TextFieldEvent::Up ? (row + n - 1) % n : (row + 1) % n;
            menu->list.handle->scroll_to_item(menu->row);
        }
        break;
    default: break;
    }
    cx.notify();
}

void Editor::focus_self(EditorContext& cx) {
    // Does nothing when the window can no longer be found.
    if (auto* w = cx.app().window(window_id)) focus_handle.focus(*w);
}

void Editor::hide_link_card(EditorContext& cx) {
    // The timer and its pending change are dropped even when no card is visible, or a card could
    // still appear after the edit.
    link_hover.task.cancel();
    link_hover.pending.reset();
    if (!link_hover.card_shown) return;
    link_hover.card_shown = false;
    link_hover.shown.reset();
    link_hover.hover = {};
    link_hover.more_open = false;
    link_hover.menu_task.cancel();
    cx.notify();
}

// Also works when only the selection moved: the steps under `core.changed` are then skipped, while
// the menus, blink and redraw still follow.
void Editor::after_edit(EditorContext& cx) {
    core.reveal_selection();
    if (core.changed) {
        // Cleared before the event goes out, so that one change is reported once.
        core.changed = false;
        hide_link_card(cx);
        cx.emit(EditorEvent{event::Changed{}});
        if (find.open()) run_find(false, cx);
        render::prune_code_block_state(*this);
    }
    // A folded code block opens when the selection's head is in it, so the caret does not sit in
    // hidden text.
    if (!core.block_selection) folded_code_blocks.erase(core.selection.head.block);
    keep_menus_in_step();
    text_changed = true;
    restart_cursor_blink(cx);
    cx.notify();
}

overlays::InsertList* Editor::insert_list() {
    if (slash_menu.open) return &slash_menu.list;
    if (auto* insert = overlay.as<popover::InsertMenu>()) return &insert->list;
    // The dereference relies on in_insert_submenu() being true only while the overlay is a
    // BlockMenu.
    if (overlay.in_insert_submenu()) return &overlay.as<popover::BlockMenu>()->insert_list;
    return nullptr;
}

void Editor::keep_menus_in_step() {
    const Selection& sel = core.selection;
    // Checks that the text block still exists, holds a bare caret at or after the query's start,
    // and that the stored offsets are in order and within the text.
    auto caret_in = [&](const auto& m) {
        const RichText* text = core.text_block(m.block);
        return text && sel.is_collapsed() && sel.head.block == m.block && !core.block_selection &&
               sel.head.offset >= m.query_start && sel.head.offset <= text->len() && m.trigger <= m.query_start;
    };
    // Call only after caret_in succeeded: it rules out a null text and a `trigger` past the end,
    // for which substr would throw.
    auto trigger_text = [&](const auto& m) {
        const RichText* text = core.text_block(m.block);
        return std::string_view(text->text).substr(m.trigger, m.query_start - m.trigger);
    };

    if (slash_menu.open) {
        bool keep = caret_in(slash_menu);
        if (keep) {
            auto t = trigger_text(slash_menu);
            keep = t == SLASH_TRIGGERS[0] || t == SLASH_TRIGGERS[1];
        }
        if (keep) {
            const std::string q = slash_query();
            // Two spaces at the end of the query dismiss the menu; a single one does not.
            keep = !q.ends_with("  ") && !velto::links::contains_scheme_separator(q);
        }
        if (keep) {
            const std::size_t rows = slash_menu_items().size();
            // Fewer rows may match now: highlight 5 with 3 rows becomes 2, and with no rows it
            // becomes 0.
            slash_menu.highlighted = std::min<std::uint64_t>(slash_menu.highlighted, rows ? rows - 1 : 0);
        } else {
            slash_menu.open = false;
        }
    }

    if (mention_menu.open) {
        bool keep = caret_in(mention_menu);
        if (keep) {
            auto t = trigger_text(mention_menu);
            keep = t == "@" || t == "\uFF20";
        }
        if (keep) {
            std::string_view text = core.text_block(mention_menu.block)->text;
            std::string_view raw;
            // Offsets that would split a character leave `raw` empty, which passes the newline and
            // length checks below.
            if (utf8::on_char_boundary(text, mention_menu.query_start) && utf8::on_char_boundary(text, sel.head.offset))
                raw = text.substr(mention_menu.query_start, sel.head.offset - mention_menu.query_start);
            keep = raw.find('\n') == std::string_view::npos && input::count_chars(raw) <= MENTION_QUERY_MAX_CHARS;
            // A trailing space may belong to a title with several words, so the menu stays only
            // while some document still matches.
            if (keep && raw.ends_with(' ')) keep = !filter_mention_candidates().empty();
        }
        if (keep) {
            const std::size_t n = filter_mention_candidates().size();
            mention_menu.highlighted = std::min<std::uint64_t>(mention_menu.highlighted, n ? n - 1 : 0);
        } else {
            mention_menu.open = false;
        }
    }
}

void Editor::restart_cursor_blink(EditorContext& cx) {
    caret_visible = true;
    // Behind a dialog the caret is hidden, so nothing needs to tick.
    if (covered || std::getenv("KZV_NOBLINK") != nullptr) {
        // The caret stays marked visible here, so turning blinking off gives a steady caret. The
        // environment variable counts as set even when its value is empty.
        blink_task.reset();
        return;
    }
    blink_task = cx.every(BLINK_PERIOD, [](Editor& ed, EditorContext& ecx) {
        // An unfocused editor keeps its phase.
        auto* w = ecx.app().window(ed.window_id);
        if (!w || !ed.focused(*w)) return;
        ed.caret_visible = !ed.caret_visible;
        ecx.notify();
    });
}

void Editor::set_covered(bool on, EditorContext& cx) {
    // Repeating the same state must not restart the blink or ask for another redraw.
    if (covered == on) return;
    covered = on;
    restart_cursor_blink(cx);
    cx.notify();
}

void Editor::load_core_state(const EditorCore& other, EditorContext& cx) {
    // Both values are saved first because the clone below overwrites the whole core.
    const Selection mine = core.selection;
    const std::uint64_t counter = core.change_counter;
    core = other.clone();
    core.selection = mine;
    core.block_selection.reset();
    core.cell_selection.reset();
    core.pending_marks.reset();
    // Counts on from this editor's own number. The other's could equal one already seen here: if
    // both stand at 12, taking 12 over would look like no change, while 13 does not.
    core.change_counter = counter + 1;
    // The kept selection may name blocks or offsets that the new document lacks.
    core.validate_selection();
    core.last_checkpoint.reset();
    // The other window reported this change already.
    core.changed = false;
    marked_range.reset();
    // The popover goes, and with it the field that had the keys: they come
    // back to the page, or the next ones would go to a field no longer drawn.
    auto* w = cx.app().window(window_id);
    // Must be worked out before the popover closes. The focus lies inside the editor but not on
    // the editor itself, which means a field within it has the keys.
    const bool popover_had_keys = w && !overlay.is_none() && !focused(*w) && focus_handle.contains_focused(*w);
    close_popover();
    if (popover_had_keys) focus_self(cx);
    slash_menu.open = false;
    outline_valid = false;
    // In read mode the snapshot has to match the document just taken, not the one it replaced.
    if (read_mode) read_snapshot = core.document.clone();
    if (find.open()) run_find(false, cx);
    cx.notify();
}

void Editor::show_toast(ToastLevel level, std::string_view message, EditorContext& cx) {
    // The message is copied, so the caller's text need not outlive the call. A new toast replaces
    // the one before it, and its timer too.
    image.toast = EditorToast{level, std::make_shared<const std::string>(message), cx.now()};
    image.toast_task = cx.after(TOAST_REDRAW, [](Editor&, EditorContext& ecx) { ecx.notify(); });
    cx.notify();
    // Sent after the toast is stored, since the event itself is given no message here.
    cx.emit(EditorEvent{event::EditorNotice{}});
}

}  // namespace velto::editor
