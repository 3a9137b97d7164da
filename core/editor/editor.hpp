#pragma once
// The document being edited without any UI: block paths, the caret order,
// selections, every editing operation and the undo history.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/model.hpp"

namespace velto::editor {

using model::Block;
using model::BlockId;
using model::BlockKind;
using model::BlockList;
using model::BlockTag;
using model::CellRect;
using model::Document;
using model::RichText;
using model::Table;
using model::TextStyle;

// Numbering and marker texts live with the model; the editor names them too.
using model::collect_numbered_headings;
using model::collect_text_block_ids;
using model::heading_numbers;
using model::list_marker;
using model::tidy_blocks;

// ---- Block paths

struct ChildStep {
    std::uint64_t index = 0;
    bool operator==(const ChildStep&) const = default;
};

// Into a table block: row, cell position in that row (covered cells count), block in the cell.
struct CellStep {
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
    std::uint64_t index = 0;
    bool operator==(const CellStep&) const = default;
};

struct PathStep : std::variant<ChildStep, CellStep> {
    using Child = ChildStep;
    using Cell = CellStep;
    using variant::variant;
    using variant::operator=;
    std::uint8_t tag() const { return static_cast<std::uint8_t>(index()); }
    std::uint64_t block_index() const;
};

// Never empty: the first step is a Child step into the top-level list.
using BlockPath = std::vector<PathStep>;

struct IdHash {
    std::size_t operator()(BlockId id) const noexcept { return static_cast<std::size_t>(id * 0x9E3779B97F4A7C15ull); }
};

using PathMap = std::unordered_map<BlockId, BlockPath, IdHash>;

std::optional<BlockPath> find_path(const BlockList& blocks, BlockId id);
const Block* block_at_path(const BlockList& blocks, const BlockPath& path);
Block* block_at_path(BlockList& blocks, const BlockPath& path);
std::optional<BlockPath> parent_path(const BlockPath& path);
// The list that holds the block and its index there; the index is not checked against the length.
std::optional<std::pair<const BlockList*, std::uint64_t>> siblings_at_path(const BlockList& blocks,
                                                                           const BlockPath& path);
std::optional<std::pair<BlockList*, std::uint64_t>> siblings_at_path(BlockList& blocks, const BlockPath& path);
inline std::optional<std::pair<BlockList*, std::uint64_t>> siblings_at_path_mut(BlockList& blocks,
                                                                                const BlockPath& path) {
    return siblings_at_path(blocks, path);
}
PathMap build_path_map(const BlockList& blocks);
// True when the block lies in a table cell at any depth.
bool path_has_cell_step(const BlockPath& path);
bool path_starts_with(const BlockPath& path, const BlockPath& prefix);

// The id-to-path cache of an editing state. Entries may be stale: every hit is
// checked against the document, and misses rebuild the map with a patience
// that doubles while rebuilds do not pay off. A rebuild walks only the
// top-level blocks in chunks changed since the last one; a path found by a
// search is kept.
struct PathCache {
    static constexpr std::uint32_t MAX_THRESHOLD = 65'536;
    static constexpr std::uint32_t EAGER_HITS = 64;

    PathMap map;
    std::uint32_t misses = 0;
    std::uint32_t rebuild_threshold = 1;
    std::uint32_t hits = UINT32_MAX;
    // The top-level list as of the last rebuild, sharing its chunks.
    BlockList seen;
    // Entries after the last walk of the whole tree: a map that has grown far
    // past it holds mostly removed blocks and is walked afresh.
    std::size_t walked = 0;
};

// ---- Caret order and tree walks

struct VisibleBlock {
    std::optional<BlockId> table;  // the innermost table whose cell holds the block
    BlockId id = 0;
    bool is_text = false;
    bool operator==(const VisibleBlock&) const = default;
};

// A reference to a callable for a walk: it allocates nothing and must not
// outlive the call it is passed to.
template <class Sig>
class FunctionRef;
template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
        FunctionRef(F&& f)  // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

// Each entry of the caret order with its block (none for the title); false stops the walk.
using VisibleVisitor = FunctionRef<bool(const VisibleBlock&, const Block*)>;
// A selected part of a text block: bytes [start, end) of `block`'s text.
using TextRangeVisitor = FunctionRef<void(const Block& block, std::size_t start, std::size_t end)>;

struct VisibleAround {
    std::optional<VisibleBlock> prev;
    std::optional<VisibleBlock> self;
    std::optional<VisibleBlock> next;
    bool operator==(const VisibleAround&) const = default;
};

void collect_block_ids(const BlockList& blocks, bool respect_folding, std::vector<BlockId>& out);
void unfold_to(BlockList& blocks, BlockId target, bool& changed);
std::optional<BlockId> first_leaf_block(const BlockList& blocks);

// ---- Selection

struct TextPos {
    BlockId block = 0;  // 0 is the title
    std::size_t offset = 0;
    bool operator==(const TextPos&) const = default;
};

struct Selection {
    TextPos anchor;
    TextPos head;
    bool operator==(const Selection&) const = default;
    bool is_collapsed() const { return anchor == head; }
    static Selection caret(TextPos pos) { return {pos, pos}; }
};

struct BlockSelection {
    BlockId first = 0;
    BlockId last = 0;
    bool operator==(const BlockSelection&) const = default;
};

struct CellSelection {
    static constexpr std::uint8_t CELLS = 0;
    static constexpr std::uint8_t ROWS = 1;
    static constexpr std::uint8_t COLUMNS = 2;

    BlockId table = 0;
    std::uint64_t anchor_row = 0;
    std::uint64_t anchor_col = 0;
    std::uint64_t head_row = 0;
    std::uint64_t head_col = 0;
    std::uint8_t mode = CELLS;
    bool operator==(const CellSelection&) const = default;
};

struct OrderedSelection {
    BlockId start_block = 0;
    std::size_t start_offset = 0;
    BlockId end_block = 0;
    std::size_t end_offset = 0;
    bool operator==(const OrderedSelection&) const = default;
};

struct CellOf {
    BlockId table = 0;
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
    bool operator==(const CellOf&) const = default;
};

// A scope that select-all widens to: a table cell, a callout or table block, the document.
struct SelectScope {
    enum Kind : std::uint8_t { Cell, Block, Document };
    Kind kind = Document;
    BlockId id = 0;  // the table for a Cell, the block for a Block
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
    bool operator==(const SelectScope&) const = default;
};

// Where dropped or inserted blocks go relative to a target block.
enum class DropPlace : std::uint8_t { Before = 0, After = 1, Inside = 2 };

// The number a numbered item shows, and the one that would continue the
// nearest earlier numbered sibling.
struct ListNumber {
    std::uint32_t number = 0;
    std::optional<std::uint32_t> continuation;
    bool operator==(const ListNumber&) const = default;
};

struct ColumnAdded {
    bool added = false;
    BlockId paragraph = 0;
    bool operator==(const ColumnAdded&) const = default;
};

// ---- Marks on the selection

// Reads and writes one mark flag of a style.
struct MarkAccessor {
    bool (*get)(const TextStyle&) = nullptr;
    model::MarkSetter set = nullptr;
};

// A non-empty byte range of one block's text.
struct BlockRange {
    BlockId block = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const BlockRange&) const = default;
};

// ---- Undo history

enum class EditKind : std::uint8_t { Typing = 0, Deletion = 1, Formula = 2, Structural = 3 };

struct HistoryEntry {
    Document document;
    Selection selection;
    std::uint64_t size = 0;
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct LastCheckpoint {
    std::chrono::steady_clock::time_point at;
    EditKind kind = EditKind::Structural;
    BlockId head = 0;
    bool operator==(const LastCheckpoint&) const = default;
};

inline constexpr std::size_t HISTORY_MAX_ENTRIES = 500;
inline constexpr std::size_t HISTORY_MIN_ENTRIES = 20;
inline constexpr std::uint64_t HISTORY_MAX_BYTES = 268'435'456;
inline constexpr std::chrono::nanoseconds MERGE_WINDOW{700'000'000};

// Estimated bytes of a snapshot: the title's text and every block of the tree.
std::uint64_t snapshot_size(const Document& doc);

// ---- Typing shortcuts

struct InlineMarker {
    std::string_view marker;
    std::size_t len = 0;
    model::MarkSetter set = nullptr;
    bool word_boundary = false;
};

extern const std::array<InlineMarker, 9> INLINE_MARKERS;
extern const std::array<std::string_view, 2> MATH_MARKERS;
// Cut off the end of a typed address before it is tested; 38 bytes.
inline constexpr std::string_view AUTOLINK_TRAILING =
    ".,;:!?)]}'\"\u3002\uFF0C\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u3011\u3001";

// Whole UTF-8 characters around a byte offset; NONE at the text's ends.
namespace shortcut_text {
inline constexpr char32_t NONE = 0xFFFFFFFF;
char32_t char_before(std::string_view s, std::size_t at);
char32_t char_after(std::string_view s, std::size_t at);
// The Unicode White_Space property.
bool is_white(char32_t c);
}  // namespace shortcut_text

// The plain-text lines of a fragment, two spaces of indent per nesting level.
void plain_lines(const BlockList& blocks, std::size_t level, std::vector<std::string>& out);

// The editing state of one open document.
struct EditorCore {
    Document document;
    Selection selection;
    std::optional<BlockSelection> block_selection;
    std::optional<CellSelection> cell_selection;
    std::optional<TextStyle> pending_marks;
    std::deque<std::shared_ptr<const HistoryEntry>> history;
    std::vector<std::shared_ptr<const HistoryEntry>> redo_stack;
    std::optional<LastCheckpoint> last_checkpoint;
    std::uint64_t change_counter = 0;
    // Lookups are logically reads, so the cache may change under a const state.
    mutable PathCache path_cache;
    std::optional<std::string> notice;
    bool changed = false;
    // Takes the undo steps that fall off the history and a redo stack that an
    // edit clears. Unset, they are freed at once; the editor view frees them in
    // a background job, since a step can hold the last copy of a large
    // document and freeing it would hold up a frame.
    std::function<void(std::vector<std::shared_ptr<const HistoryEntry>>)> retire_history;
    // The clock of the undo merge rule; tests step it.
    Clock clock = [] { return std::chrono::steady_clock::now(); };

    explicit EditorCore(Document doc);
    // The copies share every undo snapshot.
    EditorCore clone() const { return *this; }
    void replace_document(Document doc);

    // Paths and blocks. An id that names no block gives none.
    std::optional<BlockPath> block_path(BlockId id) const;
    const Block* block(BlockId id) const;
    Block* block_mut(BlockId id);
    const RichText* text_block(BlockId id) const;
    RichText* text_block_mut(BlockId id);
    const BlockKind* block_kind(BlockId id) const;
    bool is_code_block(BlockId id) const;
    std::size_t text_len(BlockId id) const;
    const Block* parent_block(BlockId id) const;
    std::optional<CellOf> table_cell_of(BlockId id) const;
    std::optional<BlockId> table_of_path(const BlockPath& path) const;

    // The caret's document order, the title first.
    std::vector<VisibleBlock> visible_blocks() const;
    // The same order walked with each entry's block at hand, so nothing is
    // looked up by id; false when the visitor stopped it.
    bool walk_visible(VisibleVisitor visit) const;
    // One block's entry in that order and its two neighbours, read from the
    // top-level blocks near it, so a keystroke's neighbour lookup does not
    // grow with the document. `self` is empty for a block outside the order.
    VisibleAround visible_around(BlockId id) const;
    bool is_hidden(BlockId id) const;

    // Selection.
    void validate_selection();
    OrderedSelection ordered_selection() const;
    std::optional<std::pair<std::size_t, std::size_t>> selection_range_in(BlockId id,
                                                                          const std::vector<VisibleBlock>& order) const;
    bool block_in_selection(BlockId id, const std::vector<VisibleBlock>& order) const;
    std::string selected_text() const;
    std::vector<BlockId> selected_blocks() const;
    std::vector<BlockId> target_blocks() const;
    std::optional<std::pair<CellRect, BlockId>> cell_selection_rect() const;
    const Block* select_block(BlockId id);
    void select_all();
    void move_block_selection(bool down, bool extend);
    void select_caret_block(bool down);
    void select_blocks_to_edge(bool to_end);
    void reveal_selection();
    bool reveal_block(BlockId id);

    // Typing and deleting (core_text.cpp).
    void insert_text(std::string_view text);
    void replace_text(BlockId id, std::size_t start, std::size_t end, std::string_view text);
    // Removes the selected range without a checkpoint of its own and collapses the caret there.
    TextPos delete_selection();
    void delete_selected_text();
    void backspace();
    void delete_forward();
    void delete_word_back();
    void delete_to_block_start();
    void delete_block_selection();
    TextPos delete_block(BlockId id);
    void join_with_previous(BlockId id);
    std::optional<BlockId> outer_table_of(BlockId id, bool within, std::optional<BlockId> container) const;
    void caret_to_first_inside(BlockId id);
    void tidy_document();

    // Enter and moves between table cells (core_text.cpp).
    void enter();
    void enter_on_block_selection();
    bool tab_to_cell(bool forward);
    BlockId folded_section_end(BlockId id) const;

    // Block primitives: no checkpoint, no tidying, no selection change (core_blocks.cpp).
    void insert_block_after(BlockId id, Block block);
    // The blocks in order after the block (at the document's start for the
    // title), found once: a large paste lands in time that grows with its size.
    void insert_blocks_after(BlockId id, std::vector<Block> blocks);
    void insert_block_before(BlockId id, Block block);
    std::optional<Block> take_block(BlockId id);
    void remove_block_keep_children(BlockId id);
    BlockId text_block_after(BlockId id);

    // Inserting and moving blocks.
    BlockId insert_block(Block block);
    std::optional<BlockId> insert_blocks(std::vector<Block> blocks);
    void insert_blocks_at(std::vector<Block> blocks, BlockId target, DropPlace place);
    BlockId insert_paragraph_after(BlockId id);
    void child_trailing_paragraph(BlockId id);
    // An empty paragraph at the end of the document, appended when missing.
    BlockId trailing_paragraph();
    void move_block(BlockId source, BlockId target, bool after);
    bool drop_blocks(const std::vector<BlockId>& ids, BlockId target, DropPlace place);

    // Nesting and kinds.
    bool can_indent(BlockId id) const;
    bool can_outdent(BlockId id) const;
    void indent_selected();
    void outdent_selected();
    void outdent_block(BlockId id);
    void turn_blocks_into(std::vector<BlockId> ids, BlockKind kind);
    void turn_block_into(BlockId id, BlockKind kind);
    void wrap_in_container(const std::vector<BlockId>& ids, const BlockKind& kind);
    void toggle_turn_into(std::vector<BlockId> ids, BlockKind kind);
    void lift_out_of_container(BlockId id);
    void unwrap_blocks(const std::vector<BlockId>& ids);

    // Block attributes (core_attrs.cpp).
    void set_blocks_align(const std::vector<BlockId>& ids, model::Alignment align);
    void set_blocks_background(const std::vector<BlockId>& ids, const std::optional<model::ColorName>& color);
    void toggle_done(BlockId id);
    void toggle_fold(BlockId id);
    bool is_foldable(BlockId id) const;
    std::optional<ListNumber> list_number(BlockId id) const;
    void set_list_start(BlockId id, std::uint32_t start, bool continue_previous);
    void card_to_inline(BlockId id);
    std::optional<BlockId> inline_to_card(BlockId id, std::size_t offset, std::uint8_t view_type);
    void set_card_view(BlockId id, std::uint8_t view_type);
    void block_selection_arrow(bool right);

    // Column layouts.
    ColumnAdded insert_grid_column(BlockId grid, std::uint64_t index);
    std::vector<float> column_ratios(BlockId grid) const;
    void set_column_ratios(BlockId grid, const std::vector<float>& ratios);

    // Marks and colours on a text selection (core_marks.cpp).
    // The selected bytes of each text block in caret order, the title and
    // code left out (they keep plain text), empty parts skipped.
    std::vector<BlockRange> mark_ranges() const;
    // The same parts handed out in one walk that ends at the selection's last
    // end. False when an end is outside the caret order: the selection then
    // marks nothing, and parts already handed out do not count.
    bool walk_mark_ranges(TextRangeVisitor visit) const;
    void toggle_mark(const MarkAccessor& mark);
    void set_selection_colors(const model::ColorChange& color, const model::ColorChange& background);

    // Inline objects at the caret (core_inline.cpp). Insertions give the object's position.
    std::optional<TextPos> insert_inline_object(model::InlineValue value);
    std::optional<TextPos> insert_math(std::string_view latex);
    std::optional<TextPos> insert_button(const model::InlineButton& button);
    std::optional<TextPos> insert_mention(std::string_view doc_id, std::string_view label);
    std::optional<TextPos> insert_reminder(const model::Reminder& reminder);
    void replace_inline_object(BlockId id, std::size_t offset, model::InlineValue value);
    void update_button(BlockId id, std::size_t offset, const model::InlineButton& button);
    void update_reminder(BlockId id, std::size_t offset, const model::Reminder& reminder);
    void update_math(BlockId id, std::size_t offset, std::string_view latex);
    std::optional<std::string> math_at(BlockId id, std::size_t offset) const;
    std::optional<model::InlineButton> button_at(BlockId id, std::size_t offset) const;
    std::optional<model::Reminder> reminder_at(BlockId id, std::size_t offset) const;
    std::optional<model::DocMention> mention_at(BlockId id, std::size_t offset) const;
    std::optional<model::FileCard> file_object_at(BlockId id, std::size_t offset) const;

    // Tables as grids (table_ops.cpp).
    const Table* table(BlockId id) const;
    Table* table_mut(BlockId id);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> selected_cells() const;
    std::optional<CellOf> selected_merged_cell() const;
    const model::TableCell* first_selected_cell() const;
    std::vector<BlockId> selected_cell_blocks() const;
    std::vector<BlockId> selected_cell_block_ids() const;
    void select_cells(const CellSelection& cells);
    bool caret_into_cell(BlockId table_id, std::uint64_t row, std::uint64_t col);
    void merge_selected_cells();
    void split_selected_cell();
    void insert_row_or_column(BlockId table_id, bool column, std::uint64_t index);
    void delete_selected_rows_or_columns();
    bool move_selected_rows_or_columns(std::uint64_t gap);
    void clear_selected_cells();
    void set_cells_background(const std::optional<model::ColorName>& color);
    void set_cells_valign(const std::optional<std::string>& valign);
    bool set_column_width(BlockId table_id, std::uint64_t col, float width);
    void distribute_columns(BlockId table_id);
    void toggle_header_row(BlockId table_id);
    void toggle_header_column(BlockId table_id);
    std::vector<Block> copy_selected_cells() const;
    void remove_block(BlockId id);

    // Typing shortcuts and autolink, run by the view after typed text (core_shortcuts.cpp,
    // core_autolink.cpp). Each returns true when it fired as one undo step.
    bool apply_inline_shortcut();
    bool block_shortcut(bool on_enter);
    bool block_shortcut_on_space();
    bool block_shortcut_on_enter();
    bool divider_shortcut();
    bool autolink_on_type();

    // What Copy takes (core_copy.cpp): the selected blocks, the selected cells as
    // one new table, or the blocks a text selection touches cut to it; copied
    // blocks keep their ids.
    std::vector<Block> selection_fragment() const;

    // Pasting (core_paste.cpp). Pasted blocks always get fresh ids.
    void paste_fragment(std::vector<Block> fragment);
    void paste_text(std::string_view text);
    void insert_plain_text(std::string_view text);
    void caret_to_block_end(BlockId id);

    // Undo history.
    void checkpoint(EditKind kind);
    void push_history(HistoryEntry entry);
    void retire(std::vector<std::shared_ptr<const HistoryEntry>> entries);
    bool undo();
    bool redo();

private:
    std::optional<std::pair<BlockId, std::size_t>> shortcut_caret() const;
    // Swaps in a snapshot; the replaced state goes to the redo stack or the ring.
    void restore(const HistoryEntry& entry, bool into_redo);
    std::vector<SelectScope> select_scopes(const BlockPath& path) const;
    std::vector<BlockId> scope_blocks(const SelectScope& scope) const;
    std::vector<BlockId> outermost(const std::vector<BlockId>& ids, const PathMap& paths) const;
};

}  // namespace velto::editor
