/*
 * Routes editor actions and pointer events to the Editor. A constant table pairs action names with
 * plain functions, and a row's index is the shared key: the name list, the id list and run_action
 * depend on the same order. An action id reaches one listener on the root, which finds its row,
 * and run_action checks takes_actions before the handler touches the editor. Many handlers deal
 * with open menus or crop mode first, then change the core state and finish with after_edit.
 * Pointer, file-drop and read-mode listeners skip the table and call Editor methods directly.
 */
#include "src/editor/listeners.hpp"

#include <array>
#include <utility>

#include "src/editor/page/page.hpp"

namespace velto::editor::listeners {

namespace {

using Handler = void (*)(Editor&, EditorContext&);

// A plain function pointer carries no state, which lets the table be constexpr. Variants such as
// left and right are separate template instances.
struct ActionRow {
    std::string_view action;
    Handler run;
};

// Open menus close and the key goes on to its own work.
void close_menus(Editor& ed, EditorContext& cx) { (void)ed.menu_key(MenuKey::CloseNotify, cx); }

// The level is fixed at compile time; the table uses 1 to 9.
template <std::uint8_t Level>
void turn_heading(Editor& ed, EditorContext& cx) {
    ed.turn_into(BlockKind::Heading{Level, false}, true, cx);
}

// Three outcomes in order: an open menu takes the key, a block selection handles the arrow, or the
// caret moves.
template <bool Right>
void move_horizontal(Editor& ed, EditorContext& cx) {
    // A true result means the menu used the key, so neither the caret nor after_edit follows.
    if (ed.menu_key(MenuKey::Close, cx)) return;
    if (ed.core.block_selection) {
        ed.core.block_selection_arrow(Right);
        cx.notify();
    } else {
        // Sideways moves clear goal_x, while move_vertical leaves it alone, so a run of up and
        // down steps can keep using one value.
        ed.goal_x.reset();
        ed.move_caret_horizontal(Right, false, false, cx);
    }
    ed.after_edit(cx);
}

template <bool Down>
void move_vertical(Editor& ed, EditorContext& cx) {
    // Unlike the sideways version, this passes the direction on, so an open menu can move its own
    // highlight.
    if (ed.menu_key(Down ? MenuKey::Down : MenuKey::Up, cx)) return;
    if (ed.core.block_selection) {
        ed.core.move_block_selection(Down, false);
        cx.notify();
    } else {
        ed.move_caret_vertical(Down, false, cx);
    }
    ed.after_edit(cx);
}

// With a block selection nothing is extended sideways, but the menus still close and after_edit
// still runs.
template <bool Right>
void select_horizontal(Editor& ed, EditorContext& cx) {
    close_menus(ed, cx);
    if (!ed.core.block_selection) {
        ed.goal_x.reset();
        ed.move_caret_horizontal(Right, false, true, cx);
    }
    ed.after_edit(cx);
}

template <bool Down>
void select_vertical(Editor& ed, EditorContext& cx) {
    close_menus(ed, cx);
    if (ed.core.block_selection) {
        // The second argument is what differs from move_vertical: true extends the selection,
        // false moves it.
        ed.core.move_block_selection(Down, true);
        cx.notify();
    } else {
        ed.move_caret_vertical(Down, true, cx);
    }
    ed.after_edit(cx);
}

// Word steps mean nothing to a block selection.
template <bool Right, bool Extend>
void word(Editor& ed, EditorContext& cx) {
    // Returns before close_menus, so with blocks selected the key has no effect at all, not even
    // on an open menu.
    if (ed.core.block_selection) return;
    close_menus(ed, cx);
    ed.goal_x.reset();
    // The flags after the direction are by word and extend: plain arrows pass false, false,
    // select_horizontal passes false, true, and this passes true with its own Extend.
    ed.move_caret_horizontal(Right, true, Extend, cx);
    ed.after_edit(cx);
}

// Goes to the edge of the visual line, so in a wrapped paragraph the caret stays on the row it is
// on.
template <bool End, bool Extend>
void line_boundary(Editor& ed, EditorContext& cx) {
    if (ed.core.block_selection) return;
    close_menus(ed, cx);
    ed.goal_x.reset();
    (void)ed.visual_line_boundary(End, Extend, cx);
    ed.after_edit(cx);
}

// Puts the caret at the start of block 0, the title. Block and cell selections are cleared as
// well, because other handlers test them before the text selection and would act on the old one.
void doc_start(Editor& ed, EditorContext& cx) {
    close_menus(ed, cx);
    ed.core.block_selection.reset();
    ed.goal_x.reset();
    ed.core.cell_selection.reset();
    ed.core.selection = Selection::caret({0, 0});
    // These three belong to the old caret position. Clearing the checkpoint also makes the next
    // edit an undo step of its own.
    ed.core.pending_marks.reset();
    ed.core.last_checkpoint.reset();
    ed.marked_range.reset();
    ed.after_edit(cx);
}

template <bool End>
void select_to_doc_edge(Editor& ed, EditorContext& cx) {
    close_menus(ed, cx);
    ed.core.select_blocks_to_edge(End);
    ed.after_edit(cx);
}

// The crop has to be committed before select_all changes the selection it relates to.
void select_all(Editor& ed, EditorContext& cx) {
    // The crop is applied where it stands; the selection grows from where it was.
    if (ed.image.crop_on()) ed.commit_image_crop(false, cx);
    ed.slash_menu.open = false;
    ed.core.select_all();
    ed.toolbar_hidden = false;
    ed.after_edit(cx);
}

// Crop mode takes the key alone: it ends and nothing is deleted.
template <bool ToBlockStart>
void delete_back(Editor& ed, EditorContext& cx) {
    if (ed.image.crop_on()) {
        ed.image.crop_mode = CropMode::Off;
        cx.notify();
        return;
    }
    // A block selection wins over both variants; the template argument matters only when there is
    // none.
    if (ed.core.block_selection) ed.core.delete_block_selection();
    else if (ToBlockStart) ed.core.delete_to_block_start();
    else ed.core.delete_word_back();
    ed.after_edit(cx);
}

// A line break is an undo step of its own; the title has no lines.
void soft_break(Editor& ed, EditorContext& cx) {
    if (ed.core.block_selection || ed.core.selection.head.block == 0) return;
    // Reset on both sides of the insert: the first cuts the break off from the typing before it,
    // the second from the typing after it. Typing, a break and more typing thus undo in three
    // steps.
    ed.core.last_checkpoint.reset();
    ed.core.insert_text("\n");
    ed.core.last_checkpoint.reset();
    ed.after_edit(cx);
}

// Crop mode is dropped without being applied, and unlike in delete_back the key then goes on to
// its own work.
template <bool Redo>
void history(Editor& ed, EditorContext& cx) {
    if (ed.image.crop_on()) {
        ed.image.crop_mode = CropMode::Off;
        cx.notify();
    }
    ed.slash_menu.open = false;
    // The marked range refers to the text as it was and may no longer fit once undo or redo has
    // replaced it.
    ed.marked_range.reset();
    if (Redo) ed.core.redo();
    else ed.core.undo();
    ed.after_edit(cx);
}

void copy(Editor& ed, EditorContext& cx) { (void)ed.copy_selection(cx); }

// Nothing is removed unless the copy reports success, so a failed copy cannot lose content.
void cut(Editor& ed, EditorContext& cx) {
    if (!ed.copy_selection(cx)) return;
    // The order matters: cells are tested first, then blocks, and plain text is the fallback.
    // Selected cells are cleared, not taken out of the table.
    if (ed.core.cell_selection) ed.core.clear_selected_cells();
    else if (ed.core.block_selection) ed.core.delete_block_selection();
    else ed.core.delete_selected_text();
    ed.after_edit(cx);
}

template <bool Plain>
void paste(Editor& ed, EditorContext& cx) {
    ed.paste(Plain, cx);
}

// The next edit starts an undo step of its own; saving is the workspace's.
void save(Editor& ed, EditorContext& cx) {
    ed.core.last_checkpoint.reset();
    cx.emit(EditorEvent{event::SaveRequested{}});
}

// A divider or a table (3 x 3) goes in as the insert menu puts it.
template <menus::SlashKind Kind>
void insert_block(Editor& ed, EditorContext& cx) {
    // Dropped first so that the item is applied from the text selection rather than with blocks
    // still selected.
    ed.core.block_selection.reset();
    ed.apply_slash_item(Kind, 0, std::nullopt, model::ButtonAction::OpenLink, cx);
}

// Adapts an Editor method to the Handler signature. The method is a template argument, so no
// capture is needed and the result is still a plain function pointer.
template <void (Editor::*Fn)(EditorContext&)>
void call(Editor& ed, EditorContext& cx) {
    (ed.*Fn)(cx);
}
// The number is passed to toggle_mark as it is, so the table's 0 to 4 must keep to the order of
// marks used there.
template <std::size_t Mark>
void mark(Editor& ed, EditorContext& cx) {
    ed.toggle_mark(Mark, cx);
}
template <bool Down>
void move_blocks(Editor& ed, EditorContext& cx) {
    ed.move_blocks(Down, cx);
}
// Works for kinds that can be built with no arguments; headings need a level and go through
// turn_heading.
template <class Kind>
void turn(Editor& ed, EditorContext& cx) {
    ed.turn_into(Kind{}, true, cx);
}

// In registration order.
constexpr ActionRow ACTION_ROWS[] = {
    {"editor::MoveLeft", move_horizontal<false>},
    {"editor::MoveRight", move_horizontal<true>},
    {"editor::MoveUp", move_vertical<false>},
    {"editor::MoveDown", move_vertical<true>},
    {"editor::SelectLeft", select_horizontal<false>},
    {"editor::SelectRight", select_horizontal<true>},
    {"editor::SelectUp", select_vertical<false>},
    {"editor::SelectDown", select_vertical<true>},
    {"editor::WordLeft", word<false, false>},
    {"editor::WordRight", word<true, false>},
    {"editor::SelectWordLeft", word<false, true>},
    {"editor::SelectWordRight", word<true, true>},
    {"editor::LineStart", line_boundary<false, false>},
    {"editor::LineEnd", line_boundary<true, false>},
    {"editor::SelectLineStart", line_boundary<false, true>},
    {"editor::SelectLineEnd", line_boundary<true, true>},
    {"editor::DocStart", doc_start},
    {"editor::DocEnd", call<&Editor::move_caret_to_end>},
    {"editor::SelectToDocStart", select_to_doc_edge<false>},
    {"editor::SelectToDocEnd", select_to_doc_edge<true>},
    {"editor::Backspace", call<&Editor::backspace>},
    {"editor::Delete", call<&Editor::delete_forward>},
    {"editor::DeleteWordBack", delete_back<false>},
    {"editor::DeleteWordForward", call<&Editor::delete_word_forward>},
    {"editor::DeleteToLineStart", delete_back<true>},
    {"editor::Enter", call<&Editor::enter>},
    {"editor::SoftBreak", soft_break},
    {"editor::ToggleTodo", call<&Editor::toggle_todo>},
    {"editor::Tab", call<&Editor::indent>},
    {"editor::ShiftTab", call<&Editor::outdent>},
    {"editor::Escape", call<&Editor::escape>},
    {"editor::SelectAll", select_all},
    {"editor::Copy", copy},
    {"editor::Cut", cut},
    {"editor::Paste", paste<false>},
    {"editor::PastePlain", paste<true>},
    {"editor::Undo", history<false>},
    {"editor::Redo", history<true>},
    {"editor::Save", save},
    {"editor::Bold", mark<0>},
    {"editor::Italic", mark<1>},
    {"editor::Underline", mark<2>},
    {"editor::Strike", mark<3>},
    {"editor::InlineCode", mark<4>},
    {"editor::Link", call<&Editor::edit_link_at_selection>},
    {"editor::ApplyLastColor", call<&Editor::apply_last_colors>},
    {"editor::InsertReminder", call<&Editor::insert_reminder>},
    {"editor::TurnText", turn<BlockKind::Paragraph>},
    {"editor::TurnH1", turn_heading<1>},
    {"editor::TurnH2", turn_heading<2>},
    {"editor::TurnH3", turn_heading<3>},
    {"editor::TurnH4", turn_heading<4>},
    {"editor::TurnH5", turn_heading<5>},
    {"editor::TurnH6", turn_heading<6>},
    {"editor::TurnH7", turn_heading<7>},
    {"editor::TurnH8", turn_heading<8>},
    {"editor::TurnH9", turn_heading<9>},
    {"editor::TurnOrdered", turn<BlockKind::Numbered>},
    {"editor::TurnBullet", turn<BlockKind::Bulleted>},
    {"editor::TurnTodo", turn<BlockKind::Todo>},
    {"editor::TurnCode", call<&Editor::turn_into_code>},
    {"editor::TurnQuote", turn<BlockKind::Quote>},
    {"editor::InsertDivider", insert_block<menus::SlashKind::Divider>},
    {"editor::InsertTable", insert_block<menus::SlashKind::Table>},
    {"editor::AlignLeft", call<&Editor::align_left>},
    {"editor::AlignCenter", call<&Editor::align_center>},
    {"editor::AlignRight", call<&Editor::align_right>},
    {"editor::MoveBlockUp", move_blocks<false>},
    {"editor::MoveBlockDown", move_blocks<true>},
};
// Makes a change in the number of rows a deliberate one. The header's comment names the same
// number, and adding a row in the middle shifts the index of the rows after it.
static_assert(std::size(ACTION_ROWS) == 69);

// Built from the rows at compile time, so names and handlers cannot drift apart.
constexpr auto ACTION_NAMES = [] {
    std::array<std::string_view, std::size(ACTION_ROWS)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = ACTION_ROWS[i].action;
    return names;
}();

}  // namespace

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const std::string_view> action_names() { return ACTION_NAMES; }

bool takes_actions(const Editor& ed, const fw::Window& window) {
    if (ed.countdown.open()) return false;
    return ed.focused(window);
}

// An index past the table gives false. So does an update that does not run the callback, since
// only the callback sets taken.
bool run_action(std::size_t index, fw::Window& window, fw::App& app, const fw::WeakEntity<Editor>& editor) {
    if (index >= std::size(ACTION_ROWS)) return false;
    bool taken = false;
    (void)editor.update(app, [&](Editor& ed, EditorContext& cx) {
        if (!takes_actions(ed, window)) return;
        // Set before the handler runs, so an action counts as taken even when its handler returns
        // early, as soft_break does in the title.
        taken = true;
        ACTION_ROWS[index].run(ed, cx);
    });
    return taken;
}

namespace {

// The id of every row's action (none where it is not registered), looked up
// once per registry rather than by name at every frame.
std::shared_ptr<const std::vector<std::optional<fw::ActionId>>> action_row_ids(const fw::ActionRegistry& registry) {
    struct Table {
        std::uint64_t serial = 0;
        std::size_t size = 0;
        std::shared_ptr<const std::vector<std::optional<fw::ActionId>>> ids;
    };
    // One cached list per thread. A different serial or size means the registry is not the one the
    // list was made from, and the list is rebuilt.
    thread_local Table table;
    if (!table.ids || table.serial != registry.serial() || table.size != registry.size()) {
        std::vector<std::optional<fw::ActionId>> ids;
        ids.reserve(std::size(ACTION_ROWS));
        // Unregistered actions keep an empty slot, so position i here still means row i of the
        // table.
        for (const ActionRow& row : ACTION_ROWS) ids.push_back(registry.id_of(row.action));
        // Replaces the pointer instead of changing the old vector; listeners that captured the
        // earlier list go on reading it unchanged.
        table = {registry.serial(), registry.size(),
                 std::make_shared<const std::vector<std::optional<fw::ActionId>>>(std::move(ids))};
    }
    return table.ids;
}

}  // namespace

void add_root_listeners(fw::Div& root, bool read_mode, EditorContext& cx) {
    // The action listener outlives this call, so it holds a weak handle and does not keep the
    // editor alive.
    auto weak = cx.weak_self();
    // One listener answers for every row, in row order.
    root.ia().keys->actions.push_back(
        [weak, ids = action_row_ids(cx.app().actions())](fw::ActionId got, fw::Window& w, fw::App& app) {
            // An empty slot never equals an id, so unregistered rows are passed over. If
            // run_action refuses, the loop goes on and the listener ends with false, which leaves
            // the action to others.
            for (std::size_t i = 0; i < ids->size(); ++i)
                if ((*ids)[i] == got && run_action(i, w, app, weak)) return true;
            return false;
        });
    // Read mode: the keys no binding of "EditorRO" took end here.
    if (read_mode)
        root.on_key_down(cx.listener([](Editor& ed, const fw::KeyDownEvent& e, fw::Window& w, EditorContext& ecx) {
            // Without focus the key is left alone, as it may be meant for another element.
            if (ed.focused(w)) ed.refuse_key_in_read_mode(e, ecx);
        }));
    root.on_mouse_move(cx.listener([](Editor& ed, const fw::MouseMoveEvent& e, fw::Window& w, EditorContext& ecx) {
        ed.on_root_mouse_move(e, w, ecx);
    }));
    root.on_mouse_up(fw::MouseButton::Left,
                     cx.listener([](Editor& ed, const fw::MouseUpEvent& e, fw::Window&, EditorContext& ecx) {
                         ed.on_root_mouse_up(e.position, ecx);
                     }));
}

void add_page_listeners(fw::Div& page, EditorContext& cx) {
    page.on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent& e, fw::Window& w,
                                                             EditorContext& ecx) { ed.on_mouse_down(e, w, ecx); }));
    auto weak = cx.weak_self();
    // This callback gets the app rather than an editor context, so it goes through the weak handle
    // to reach the editor.
    page.on_drop([weak](const std::vector<std::filesystem::path>& paths, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](Editor& ed, EditorContext& ecx) { ed.drop_files(paths, ecx); });
    });
}

void drag_files_over(Editor& ed, const fw::FileDropEvent& e, fw::Bounds page, EditorContext& cx) {
    // The drop itself takes the target.
    if (e.phase == fw::FileDropEvent::Phase::Submit) return;
    // Holds the block and whether the line goes after it. It starts empty, so leaving the window,
    // being outside the page and finding no usable edge all clear the line.
    std::optional<std::pair<BlockId, bool>> target;
    if (e.phase != fw::FileDropEvent::Phase::Exited && page::contains_inclusive(page, e.position))
        if (auto t = ed.block_drop_target(e.position, {}); t && t->side != drag::DropSide::None)
            target = std::pair{t->target, t->side == drag::DropSide::After};
    // Drag moves can repeat with the same target; returning here avoids a redraw for each of them.
    if (target == ed.image.drop_line) return;
    ed.image.drop_line = target;
    cx.notify();
}

// Works from the state the button displayed, not from the stored field, so the two may differ
// beforehand. Shown pinned, a click stores false and emits false.
void toggle_catalogue_pin(Editor& ed, bool shown_pinned, EditorContext& cx) {
    ed.catalogue_pinned = !shown_pinned;
    cx.emit(EditorEvent{event::CatalogueShown{!shown_pinned}});
    cx.notify();
}

}  // namespace velto::editor::listeners
