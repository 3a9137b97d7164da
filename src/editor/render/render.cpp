#include "src/editor/render/render.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/flags/flags.hpp"
#include "core/model/kind_facts.hpp"
#include "core/model/kind_fields.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/render/catalogue.hpp"

namespace velto::render {

namespace {

using model::BlockTag;

std::uint8_t heading_level(const Block& block) {
    const auto* heading = std::get_if<model::kinds::Heading>(&block.kind);
    return heading ? heading->level : 255;
}

bool is_heading(const Block& block) { return block.tag() == BlockTag::Heading; }

bool children_are_rows(const Block& block) { return model::holds_child_rows(block.tag()); }

std::size_t level_slot(std::uint8_t level) { return static_cast<std::size_t>(std::clamp<int>(level, 1, 9) - 1); }

// Gaps of consecutive visible siblings.
struct GapRun {
    bool any = false;
    float previous_after = 0;
    float next(std::pair<float, float> pair, const BlockRenderCtx& ctx) {
        float gap = 0;
        if (any && !ctx.compact) gap = std::fmax(ctx.before_gap_only ? 0.f : previous_after, pair.first);
        any = true;
        previous_after = pair.second;
        return gap;
    }
};

// ---- hashing

// Fields are written into one buffer and hashed once: a streaming state per
// block would cost more than the bytes.
class Bytes {
public:
    explicit Bytes(std::string& buffer) : buffer_(buffer) { buffer_.clear(); }
    template <class T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        buffer_.append(raw, sizeof(T));
    }
    void text(std::string_view s) {
        put<std::uint64_t>(s.size());
        buffer_.append(s);
    }
    void opt_text(const std::optional<std::string>& s) {
        put<std::uint8_t>(s ? 1 : 0);
        if (s) text(*s);
    }
    std::uint64_t digest(std::uint64_t seed) const {
        return XXH3_64bits_withSeed(buffer_.data(), buffer_.size(), seed);
    }

private:
    std::string& buffer_;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// A member as the row cache hashes it: a value with a member list through
// its fields(), so a member added to a kind is hashed without a word here.
template <class T>
void put_value(Bytes& b, const T& v) {
    if constexpr (requires { fields(v); }) {
        std::apply([&](const auto&... f) { (put_value(b, f), ...); }, fields(v));
    } else if constexpr (std::is_same_v<T, std::string>) {
        b.text(v);
    } else if constexpr (is_optional<T>) {
        b.put<std::uint8_t>(v ? 1 : 0);
        if (v) put_value(b, *v);
    } else if constexpr (std::is_same_v<T, model::BlockList>) {
        // A cell's blocks are rows of their own, hashed apart.
        b.put<std::uint64_t>(v.size());
    } else if constexpr (requires {
                             v.begin();
                             v.size();
                         }) {
        b.put<std::uint64_t>(v.size());
        for (const auto& e : v) put_value(b, e);
    } else {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a class member needs a fields() list");
        b.put(v);
    }
}

// A kind as the variant holds it, seen through the pointer of one held apart.
template <class T>
const T& held(const T& kind) {
    return kind;
}
template <class T>
const T& held(const model::Boxed<T>& kind) {
    static const T moved_from{};
    return kind ? *kind : moved_from;
}

void put_kind(Bytes& b, const model::BlockKind& kind) {
    b.put<std::uint8_t>(static_cast<std::uint8_t>(kind.tag()));
    std::visit([&](const auto& slot) { put_value(b, held(slot)); },
               static_cast<const model::BlockKind::variant&>(kind));
}

void put_runs(Bytes& b, const std::vector<model::StyleRun>& runs) {
    b.put<std::uint64_t>(runs.size());
    for (const auto& run : runs) {
        const auto& s = run.style;
        b.put(run.len);
        const std::uint8_t flags =
            static_cast<std::uint8_t>((s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0) |
                                      (s.strikethrough ? 8 : 0) | (s.code ? 16 : 0) | (s.object ? 32 : 0));
        b.put(flags);
        b.opt_text(s.link);
        b.opt_text(s.color);
        b.opt_text(s.background);
        if (s.object) b.text(s.object->xml);
    }
}

std::string& hash_buffer() {
    thread_local std::string buffer;
    return buffer;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t pair[2] = {a, b};
    return XXH3_64bits(pair, sizeof pair);
}

}  // namespace

// ---- gaps

GapMetrics GapMetrics::current() {
    // Every frame asks; the values change only with the theme, which bumps
    // the style generation when it is replaced or adapted.
    struct Memo {
        std::shared_ptr<const theme::Theme> theme;
        std::uint64_t generation = 0;
        bool feishu = false;
        GapMetrics metrics;
    };
    thread_local std::optional<Memo> memo;
    auto theme = themes::current_theme();
    const std::uint64_t generation = themes::STYLE_GENERATION.load(std::memory_order_relaxed);
    const bool feishu = themes::FEISHU_BASE.load(std::memory_order_relaxed);
    if (memo && memo->theme == theme && memo->generation == generation && memo->feishu == feishu) return memo->metrics;
    GapMetrics m;
    m.p_gap = theme->number("p.gap");
    for (int level = 1; level <= 9; ++level) {
        const theme::TextMetrics metrics = theme::heading_metrics(level);
        m.heading_top[level - 1] = metrics.margin_top;
        m.heading_bottom[level - 1] = metrics.margin_bottom;
    }
    m.feishu = feishu;
    memo = Memo{std::move(theme), generation, feishu, m};
    return m;
}

std::pair<float, float> block_gap_pair(const Block& block, const BlockRenderCtx& ctx, const GapMetrics& m) {
    if (ctx.compact) return {0, 0};
    std::pair<float, float> pair{m.p_gap, m.p_gap};
    switch (block.tag()) {
    case BlockTag::Heading: {
        const std::size_t slot = level_slot(heading_level(block));
        pair = {m.heading_top[slot], m.heading_bottom[slot]};
        break;
    }
    case BlockTag::Code:
    case BlockTag::Callout: pair = {16, 16}; break;
    case BlockTag::Table: pair = m.feishu ? std::pair{29.5f, 22.f} : std::pair{16.f, 16.f}; break;
    case BlockTag::Paragraph:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
    case BlockTag::Quote:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::Grid:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
    if (ctx.before_gap_only) pair.second = 0;
    return pair;
}

std::pair<float, float> block_gap_pair(const Block& block, const BlockRenderCtx& ctx) {
    return block_gap_pair(block, ctx, GapMetrics::current());
}

std::vector<BlockGap> block_gaps(const BlockList& siblings, const BlockRenderCtx& ctx, const GapMetrics& metrics) {
    std::vector<BlockGap> out;
    GapRun run;
    for_each_visible(siblings, [&](std::uint64_t index, const Block& block) {
        out.push_back({index, run.next(block_gap_pair(block, ctx, metrics), ctx)});
    });
    return out;
}

std::vector<BlockGap> block_gaps(const BlockList& siblings, const BlockRenderCtx& ctx) {
    return block_gaps(siblings, ctx, GapMetrics::current());
}

// ---- hash

namespace {

// A table's hash: its own part, then its cells' digests in row order, in one pass.
std::uint64_t with_cells(std::uint64_t own, std::span<const std::uint64_t> digests) {
    return digests.empty() ? own : XXH3_64bits_withSeed(digests.data(), digests.size_bytes(), own);
}

// The hash of a block without its table cells.
std::uint64_t own_hash(const Block& block) {
    std::uint64_t h = 0;
    {
        Bytes b(hash_buffer());
        b.put(block.id);
        b.put(block.folded);
        b.put(block.align);
        b.opt_text(block.background);
        put_kind(b, block.kind);
        put_runs(b, block.text.runs);
        b.put<std::uint64_t>(block.children.size());
        h = b.digest(XXH3_64bits(block.text.text.data(), block.text.text.size()));
    }
    // The buffer is free again before the children reuse it. Lists that no
    // edit reached give their digest from the model's memo, so typing in one
    // cell of a long table hashes that cell alone.
    if (!block.children.empty()) h = mix(h, block.children.digest(&block_hash));
    return h;
}

}  // namespace

std::uint64_t block_hash(const Block& block) {
    const std::uint64_t h = own_hash(block);
    const auto* table = model::get_if<model::Table>(&block.kind);
    if (!table) return h;
    std::vector<std::uint64_t> digests;
    for (const auto& row : table->rows)
        for (const auto& cell : row) digests.push_back(cell.blocks.digest(&block_hash));
    return with_cells(h, digests);
}

// ---- caret order

namespace {
std::size_t slot_of(BlockId id, std::size_t mask) { return static_cast<std::size_t>(editor::IdHash{}(id)) & mask; }
}  // namespace

void CaretOrder::reserve(std::size_t count) { order_.reserve(count); }

void CaretOrder::clear() {
    order_.clear();
    slots_.clear();
}

void CaretOrder::push(const editor::VisibleBlock& entry) { order_.push_back(entry); }

void CaretOrder::append(std::span<const editor::VisibleBlock> entries) {
    order_.insert(order_.end(), entries.begin(), entries.end());
}

void CaretOrder::overwrite(std::size_t at, std::span<const editor::VisibleBlock> entries) {
    bool moved = false;  // an id now at another index
    for (std::size_t i = 0; i < entries.size(); ++i) {
        moved = moved || order_[at + i].id != entries[i].id;
        order_[at + i] = entries[i];
    }
    if (moved) finish();
}

void CaretOrder::finish_like(const CaretOrder& earlier) {
    if (earlier.order_.size() == order_.size() && !earlier.slots_.empty() &&
        std::ranges::equal(order_, earlier.order_, {}, &editor::VisibleBlock::id, &editor::VisibleBlock::id)) {
        slots_ = earlier.slots_;
        return;
    }
    finish();
}

void CaretOrder::finish() {
    std::size_t capacity = 16;
    while (capacity * 3 < order_.size() * 5) capacity *= 2;  // at most 60 % full
    slots_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const BlockId id = order_[i].id;
        std::size_t s = slot_of(id, mask);
        while (slots_[s] != 0 && order_[slots_[s] - 1].id != id) s = (s + 1) & mask;
        // A block listed twice (a damaged tree) keeps its first place, as a scan would find it.
        if (slots_[s] == 0) slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<std::size_t> CaretOrder::index_of(BlockId id) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slot_of(id, mask);; s = (s + 1) & mask) {
        const std::uint32_t slot = slots_[s];
        if (slot == 0) return std::nullopt;
        if (order_[slot - 1].id == id) return slot - 1;
    }
}

SelectionSpan SelectionSpan::of(const editor::Selection& selection, const CaretOrder& order) {
    SelectionSpan span;
    span.selection = selection;
    span.first_pos = selection.anchor;
    span.last_pos = selection.head;
    if (selection.anchor.block == selection.head.block) return span;
    // An end whose block is not listed counts as the start, as the editing core orders them.
    const std::size_t a = order.index_of(selection.anchor.block).value_or(0);
    const std::size_t h = order.index_of(selection.head.block).value_or(0);
    if (h < a) std::swap(span.first_pos, span.last_pos);
    span.first = order.index_of(span.first_pos.block);
    span.last = order.index_of(span.last_pos.block);
    return span;
}

bool SelectionSpan::contains(BlockId id, const CaretOrder& order) const {
    if (selection.anchor.block == selection.head.block) return id == selection.anchor.block;
    if (!first || !last || *first == *last) return false;
    const auto k = order.index_of(id);
    return k && *first <= *k && *k <= *last;
}

std::optional<std::pair<std::size_t, std::size_t>> SelectionSpan::range_in(BlockId id, std::size_t text_len,
                                                                           const CaretOrder& order) const {
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) {
        if (id != anchor.block) return std::nullopt;
        return std::pair{std::min(anchor.offset, head.offset), std::max(anchor.offset, head.offset)};
    }
    const auto k = order.index_of(id);
    if (!first || !last || !k || *k < *first || *k > *last) return std::nullopt;
    const std::size_t start = *k == *first ? first_pos.offset : 0;
    const std::size_t end = *k == *last ? last_pos.offset : text_len;
    return std::pair{start, end};
}

// ---- the page walk

// One table as the walk saw it, cell by cell in row order (covered cells
// included). A cell whose list the next walk finds the same is taken from
// here; one holding a formula or a numbered heading is always walked, as
// those count from the blocks before them.
struct TableTrace {
    BlockId id = 0;
    const Block* block = nullptr;  // in the memo's list; none once handed on
    const model::Table* table = nullptr;
    bool visible = false;
    std::uint64_t own = 0;                      // `own_hash` of the block, when `digests` were taken
    std::vector<editor::VisibleBlock> entries;  // the cells' caret entries
    std::vector<std::uint32_t> starts;          // each cell's first entry, then the end
    std::vector<std::uint8_t> facts;            // each cell's CELL_* flags
    std::vector<std::uint64_t> digests;         // each cell's list digest; empty when not taken
    std::vector<std::uint32_t> counting;        // the cells with CELL_FORMULAS or CELL_NUMBERED, in order
    std::vector<std::uint32_t> captioned;       // the cells with CELL_CAPTIONS, in order
};

struct TableTraces {
    std::vector<TableTrace> list;
    std::vector<TableTrace> spare;  // traces of the walk before last: their storage is reused
};

namespace {

constexpr std::uint8_t CELL_FORMULAS = 1;
constexpr std::uint8_t CELL_NUMBERED = 2;
constexpr std::uint8_t CELL_CAPTIONS = 4;

bool same_shape(const model::Table& a, const model::Table& b) {
    return a.rows.size() == b.rows.size() &&
           std::ranges::equal(a.rows, b.rows, [](const auto& x, const auto& y) { return x.size() == y.size(); });
}

// Whether the fields `own_hash` reads agree, but for the cells' own fields
// and the sizes of their lists: tables of the same shape.
bool same_table_fields(const Block& a, const Block& b) {
    const auto& x = model::get<model::Table>(a.kind);
    const auto& y = model::get<model::Table>(b.kind);
    return a.id == b.id && a.folded == b.folded && a.align == b.align && a.background == b.background &&
           a.text == b.text && a.children == b.children && x.widths == y.widths && x.header_rows == y.header_rows &&
           x.header_column == y.header_column && same_shape(x, y);
}

// The fields of a cell that `own_hash` reads.
bool same_cell_fields(const model::TableCell& p, const model::TableCell& q) {
    return p.colspan == q.colspan && p.rowspan == q.rowspan && p.background == q.background && p.valign == q.valign;
}

// The cells of `now` in row order, with their index and the one at the same
// place in `before`, a table of the same shape. A row both tables share holds
// the same cells and is passed over.
template <class Visit>
void for_each_cell_of_new_rows(const model::Table& now, const model::Table* before, Visit&& visit) {
    std::size_t i = 0;
    for (std::size_t r = 0; r < now.rows.size(); ++r) {
        const model::TableRow& row = now.rows[r];
        if (before && row.shares(before->rows[r])) {
            i += row.size();
            continue;
        }
        for (std::size_t c = 0; c < row.size(); ++c, ++i) visit(i, row[c], before ? &before->rows[r][c] : nullptr);
    }
}

// The cells whose lists differ between two tables of the same shape, in order.
std::vector<std::uint32_t> changed_cells(const model::Table& now, const model::Table& before) {
    std::vector<std::uint32_t> changed;
    for_each_cell_of_new_rows(now, &before,
                              [&](std::size_t i, const model::TableCell& cell, const model::TableCell* old) {
                                  if (!(old->blocks == cell.blocks)) changed.push_back(static_cast<std::uint32_t>(i));
                              });
    return changed;
}

// The cell at index `i` of the row-order list, `row_starts` holding each
// row's first index and then the count.
const model::TableCell& cell_at(const model::Table& t, std::span<const std::size_t> row_starts, std::size_t i) {
    const auto r =
        static_cast<std::size_t>(std::upper_bound(row_starts.begin(), row_starts.end(), i) - row_starts.begin()) - 1;
    return t.rows[r][i - row_starts[r]];
}

std::uint64_t mix_number(std::uint64_t key, const std::string& number) {
    return XXH3_64bits_withSeed(number.data(), number.size(), key);
}

bool numbered_heading(const Block& b) {
    const auto* heading = std::get_if<model::kinds::Heading>(&b.kind);
    return heading && heading->auto_number;
}

struct Walker {
    const GapMetrics& metrics;
    std::uint64_t seed = 0;
    page::PageItems& items;
    std::vector<std::uint64_t>& base_keys;
    std::vector<std::uint32_t>& headings;
    CaretOrder* caret = nullptr;                 // none: items only
    math::EquationOffsets* equations = nullptr;  // none: items only
    std::uint32_t equation_count = 0;
    std::uint64_t formulas_seen = 0;
    std::uint64_t numbered_seen = 0;
    // What heading numbers depend on: the numbered headings' ids and levels
    // and the scopes they stand in.
    std::uint64_t numbering = 0;
    static constexpr std::uint64_t SCOPE_OPEN = 0x5C0FE0;
    static constexpr std::uint64_t SCOPE_CLOSE = 0x5C0FEC;
    std::vector<std::uint64_t> path;
    std::uint64_t captions_seen = 0;
    // The tables of the walk before, by id, and those of this one: with both,
    // an unchanged cell of a changed table is copied, not walked.
    const std::unordered_map<BlockId, TableTrace*>* earlier = nullptr;
    TableTraces* traces = nullptr;
    std::vector<std::uint64_t> digests;  // the cells' digests of the table just hashed
    std::uint64_t own = 0;               // and its own part
    BlockId digests_of = 0;
    // The cells whose lists differ from those of `changed_from`, the trace
    // the hash took its digests from, in order.
    std::vector<std::uint32_t> changed;
    const TableTrace* changed_from = nullptr;

    static constexpr BlockRenderCtx ROWS{.top_level = true};

    const TableTrace* trace_before(const Block& b, const model::Table& t) const {
        if (!earlier) return nullptr;
        auto it = earlier->find(b.id);
        if (it == earlier->end() || !it->second->table || !same_shape(*it->second->table, t)) return nullptr;
        return it->second;
    }

    // `block_hash`, with the digests of a table's unchanged cells from the walk before.
    std::uint64_t hash(const Block& block) {
        const auto* t = model::get_if<model::Table>(&block.kind);
        if (!t || !traces) return block_hash(block);
        const TableTrace* before = trace_before(block, *t);
        if (before && before->digests.empty()) before = nullptr;
        std::size_t cells = 0;
        for (const auto& row : t->rows) cells += row.size();
        // The same shape: as many cells as before, whose digests stand until a list differs.
        if (before) digests.assign(before->digests.begin(), before->digests.end());
        else digests.resize(cells);
        digests_of = block.id;
        changed.clear();
        changed_from = before;
        bool same = before != nullptr;  // every cell's own fields and list size as before
        for_each_cell_of_new_rows(*t, before ? before->table : nullptr,
                                  [&](std::size_t i, const model::TableCell& cell, const model::TableCell* old) {
                                      if (old) same = same && same_cell_fields(*old, cell);
                                      if (old && old->blocks == cell.blocks) return;
                                      changed.push_back(static_cast<std::uint32_t>(i));
                                      same = same && old && old->blocks.size() == cell.blocks.size();
                                      digests[i] = cell.blocks.digest(&block_hash);
                                  });
        own = same && same_table_fields(*before->block, block) ? before->own : own_hash(block);
        return with_cells(own, digests);
    }

    void emit(const Block& block, float gap) {
        struct KeyInput {
            std::uint64_t seed;
            std::uint64_t hash;
            std::uint32_t gap;
            std::uint32_t depth;
        };
        const KeyInput input{seed, hash(block), std::bit_cast<std::uint32_t>(gap),
                             static_cast<std::uint32_t>(path.size())};
        if (is_heading(block)) headings.push_back(static_cast<std::uint32_t>(items.items.size()));
        items.items.push_back(page::BlockItem{static_cast<std::uint32_t>(items.paths.size()),
                                              static_cast<std::uint32_t>(path.size()), gap, block.id});
        items.paths.insert(items.paths.end(), path.begin(), path.end());
        base_keys.push_back(XXH3_64bits(&input, sizeof input));
    }

    void caret_entry(const Block& block, std::optional<BlockId> table) {
        if (!caret) return;
        switch (block.tag()) {
        case BlockTag::Quote:
        case BlockTag::Callout:
        case BlockTag::Grid:
        case BlockTag::Column:
        case BlockTag::Table: return;
        case BlockTag::Paragraph:
        case BlockTag::Heading:
        case BlockTag::Bulleted:
        case BlockTag::Numbered:
        case BlockTag::Todo:
        case BlockTag::Code:
        case BlockTag::Divider:
        case BlockTag::Image:
        case BlockTag::SubPageList:
        case BlockTag::Countdown:
        case BlockTag::File:
        case BlockTag::Raw: caret->push(editor::VisibleBlock{table, block.id, block.is_text()});
        }
    }

    // One sibling under the fold rule; gives whether it shows.
    static bool step(RunState& state, const Block& b, bool hidden) {
        bool visible = !hidden;
        if (visible && state.folding) {
            if (!is_heading(b) || heading_level(b) > state.fold_level) visible = false;
            else state.folding = false;
        }
        if (visible && is_heading(b) && b.folded) {
            state.folding = true;
            state.fold_level = heading_level(b);
        }
        return visible;
    }

    // `hidden`: the list lies under a fold (its blocks still count equations).
    // `rows`: its visible blocks are page items, the first with `first_offset` more gap.
    void list(const BlockList& blocks, bool hidden, std::optional<BlockId> table, bool rows, float first_offset) {
        RunState state;
        std::uint64_t index = 0;
        for (const Block& b : blocks) {
            const bool visible = step(state, b, hidden);
            sibling(state, b, index++, visible, table, rows && visible, first_offset);
        }
    }

    void sibling(RunState& state, const Block& b, std::uint64_t index, bool visible, std::optional<BlockId> table,
                 bool row, float first_offset) {
        if (row) {
            GapRun gaps{state.any, state.previous_after};
            float gap = gaps.next(block_gap_pair(b, ROWS, metrics), ROWS);
            if (!state.any) gap += first_offset;
            state.any = true;
            state.previous_after = gaps.previous_after;
            path.push_back(index);
            emit(b, gap);
        }
        block(b, visible, table, row);
        if (row) path.pop_back();
    }

    void block(const Block& b, bool visible, std::optional<BlockId> table, bool rows) {
        if (equations) {
            math::record_equation_offsets(b, equation_count, *equations);
            if (model::has_object_char(b.text.text)) ++formulas_seen;
        }
        if (numbered_heading(b)) {
            ++numbered_seen;
            numbering = mix(mix(numbering, b.id), heading_level(b));
        }
        if (visible) caret_entry(b, table);
        const BlockTag tag = b.tag();
        if (tag == BlockTag::Code || tag == BlockTag::Image) ++captions_seen;
        bool children_hidden = true;
        if (b.is_text()) children_hidden = !visible || b.folded;
        else if (tag == BlockTag::Quote || tag == BlockTag::Callout || tag == BlockTag::Grid || tag == BlockTag::Column)
            children_hidden = !visible;
        const bool child_rows = rows && visible && !b.folded && children_are_rows(b);
        // Children that are not rows belong to their parent's item and need
        // no walk for items; the caret order and the equations still do.
        // Callouts, columns and table cells number their headings apart.
        const bool scope = tag == BlockTag::Callout || tag == BlockTag::Column;
        if (!b.children.empty() && (child_rows || caret || equations)) {
            if (scope) numbering = mix(numbering, SCOPE_OPEN);
            list(b.children, children_hidden, table, child_rows, 8);
            if (scope) numbering = mix(numbering, SCOPE_CLOSE);
        }
        if (const auto* t = model::get_if<model::Table>(&b.kind); t && (caret || equations)) {
            if (traces && caret && equations) {
                traced_table(b, *t, visible);
            } else {
                for (const auto& row : t->rows)
                    for (const auto& cell : row) cell_list(cell.blocks, !visible, b.id);
            }
        }
    }

    // A table cell numbers its headings apart: its headings go into
    // `numbering` inside scope marks. A cell without a numbered heading adds
    // nothing, so one taken from a trace needs no walk for it either.
    void cell_list(const BlockList& cell, bool hidden, BlockId table) {
        const std::uint64_t outer = numbering, numbered = numbered_seen;
        numbering = mix(numbering, SCOPE_OPEN);
        list(cell, hidden, table, false, 0);
        numbering = numbered_seen != numbered ? mix(numbering, SCOPE_CLOSE) : outer;
    }

    // The walk of a table's cells, noting what each gave.
    void traced_table(const Block& b, const model::Table& t, bool visible) {
        const TableTrace* before = trace_before(b, t);
        if (before && before->visible != visible) before = nullptr;
        TableTrace trace;
        if (!traces->spare.empty()) {
            trace = std::move(traces->spare.back());
            traces->spare.pop_back();
            trace.entries.clear();
            trace.starts.clear();
            trace.facts.clear();
            trace.counting.clear();
            trace.captioned.clear();
        }
        trace.id = b.id;
        trace.block = &b;
        trace.table = &t;
        trace.visible = visible;
        std::vector<std::size_t> row_starts{0};
        for (const auto& row : t.rows) row_starts.push_back(row_starts.back() + row.size());
        const std::size_t cells = row_starts.back();
        // The cells to walk, in order; the others are taken from the trace.
        // A cell holding a formula or a numbered heading counts from the
        // blocks before it and is always walked.
        std::vector<std::uint32_t> walked;
        if (!before) {
            walked.resize(cells);
            for (std::size_t i = 0; i < cells; ++i) walked[i] = static_cast<std::uint32_t>(i);
        } else {
            // The hash has just compared every cell's list, or this compares them.
            const bool hashed = digests_of == b.id && changed_from == before;
            std::vector<std::uint32_t> compared;
            if (!hashed) compared = changed_cells(t, *before->table);
            std::ranges::set_union(hashed ? changed : compared, before->counting, std::back_inserter(walked));
        }
        // Takes the unchanged cells [from, end) from the trace in one go.
        auto take_run = [&](std::size_t from, std::size_t end) {
            if (from >= end) return;
            const std::uint32_t first = before->starts[from], last = before->starts[end];
            const auto entries = std::span(before->entries).subspan(first, last - first);
            caret->append(entries);
            const auto shift = static_cast<std::uint32_t>(trace.entries.size()) - first;
            trace.entries.insert(trace.entries.end(), entries.begin(), entries.end());
            const std::size_t at = trace.starts.size();
            trace.starts.resize(at + (end - from));
            std::transform(before->starts.begin() + std::ptrdiff_t(from), before->starts.begin() + std::ptrdiff_t(end),
                           trace.starts.begin() + std::ptrdiff_t(at), [shift](std::uint32_t s) { return s + shift; });
            trace.facts.insert(trace.facts.end(), before->facts.begin() + std::ptrdiff_t(from),
                               before->facts.begin() + std::ptrdiff_t(end));
            const auto lo = std::ranges::lower_bound(before->captioned, from);
            const auto hi = std::lower_bound(lo, before->captioned.end(), end);
            captions_seen += static_cast<std::uint64_t>(hi - lo);
            trace.captioned.insert(trace.captioned.end(), lo, hi);
        };
        std::size_t next = 0;  // the first cell not yet taken or walked
        for (const std::uint32_t i : walked) {
            take_run(next, i);
            trace.starts.push_back(static_cast<std::uint32_t>(trace.entries.size()));
            const std::size_t first = caret->size();
            const std::uint64_t formulas = formulas_seen, numbered = numbered_seen, captions = captions_seen;
            cell_list(cell_at(t, row_starts, i).blocks, !visible, b.id);
            trace.entries.insert(trace.entries.end(), caret->order().begin() + first, caret->order().end());
            const auto facts = static_cast<std::uint8_t>((formulas_seen != formulas ? CELL_FORMULAS : 0) |
                                                         (numbered_seen != numbered ? CELL_NUMBERED : 0) |
                                                         (captions_seen != captions ? CELL_CAPTIONS : 0));
            trace.facts.push_back(facts);
            if (facts & (CELL_FORMULAS | CELL_NUMBERED)) trace.counting.push_back(i);
            if (facts & CELL_CAPTIONS) trace.captioned.push_back(i);
            next = i + 1;
        }
        if (before) take_run(next, cells);
        trace.starts.push_back(static_cast<std::uint32_t>(trace.entries.size()));
        trace.digests.clear();
        if (digests_of == b.id) {
            std::swap(trace.digests, digests);
            trace.own = own;
        }
        digests_of = 0;
        changed_from = nullptr;
        traces->list.push_back(std::move(trace));
    }
};

// The block and its subtree in the order of `model::walk_blocks`.
void count_equations(const Block& b, std::uint32_t& count, math::EquationOffsets& offsets) {
    auto visit = [&](const Block& x) { math::record_equation_offsets(x, count, offsets); };
    visit(b);
    model::walk_blocks(b.children, visit);
    if (const auto* t = model::get_if<model::Table>(&b.kind))
        for (const auto& row : t->rows)
            for (const auto& cell : row) model::walk_blocks(cell.blocks, visit);
}

// Item `i`, a heading, takes the number it shows into its key.
void mix_heading_number(PageWalk& walk, std::uint32_t i) {
    const auto* item = walk.items.block_item(i);
    if (!item) return;
    if (auto it = walk.heading_numbers.find(item->block); it != walk.heading_numbers.end())
        walk.items.keys[i] = mix_number(walk.items.keys[i], it->second);
}

void mix_heading_numbers(PageWalk& walk, const std::vector<std::uint64_t>& base_keys,
                         const std::vector<std::uint32_t>& headings) {
    auto& keys = walk.items.keys;
    keys.resize(walk.items.items.size());
    std::copy(base_keys.begin(), base_keys.end(), keys.begin() + 1);
    for (std::uint32_t i : headings) mix_heading_number(walk, i);
}

// Walks the top-level block `b`, the `index`th, from `state` and notes where
// its entries start and what its subtree holds. `base` counts the entries
// that stand before those `w` fills.
PageWalkMemo::Top walk_top(Walker& w, RunState& state, const Block& b, std::size_t index,
                           const PageWalkMemo::Top& base) {
    PageWalkMemo::Top top;
    top.item = base.item + static_cast<std::uint32_t>(w.items.items.size());
    top.path = base.path + static_cast<std::uint32_t>(w.items.paths.size());
    top.caret = base.caret + static_cast<std::uint32_t>(w.caret->size());
    top.heading = base.heading + static_cast<std::uint32_t>(w.headings.size());
    top.table = base.table + static_cast<std::uint32_t>(w.traces->list.size());
    top.entry = state;
    const std::uint64_t formulas_before = w.formulas_seen, numbered_before = w.numbered_seen,
                        captions_before = w.captions_seen;
    w.numbering = 0;
    const bool visible = Walker::step(state, b, false);
    w.sibling(state, b, index, visible, std::nullopt, visible, 0);
    top.formulas = w.formulas_seen != formulas_before;
    top.numbered = w.numbered_seen != numbered_before;
    top.captions = w.captions_seen != captions_before;
    top.numbering = w.numbering;
    return top;
}

// Writes the walk of the changed top-level blocks [first, last) over the
// memo's when it keeps the shape of the one before: as many items, path
// steps, caret entries and headings, the same run state after them, the
// same numbered headings in the same scopes (so every heading number
// stands), and neither a table nor an inline object before or after, as
// those keep traces of their own or count from the blocks before them.
// Gives false, the memo untouched, otherwise.
bool rewrite_in_place(const PageWalkInput& input, const BlockList& blocks, std::size_t first, std::size_t last,
                      PageWalkMemo& memo) {
    using Top = PageWalkMemo::Top;
    const Top t0 = memo.tops[first], t1 = memo.tops[last];
    if (t1.table != t0.table) return false;
    std::uint64_t old_numbering = 0;
    for (std::size_t k = first; k < last; ++k) {
        if (memo.tops[k].formulas) return false;
        if (memo.tops[k].numbered) old_numbering = mix(old_numbering, memo.tops[k].numbering);
    }
    page::PageItems items;
    std::vector<std::uint64_t> base_keys;
    std::vector<std::uint32_t> headings;
    CaretOrder caret;
    math::EquationOffsets equations;
    TableTraces traces;
    Walker w{input.metrics, input.seed, items, base_keys, headings};
    w.caret = &caret;
    w.equations = &equations;
    w.traces = &traces;
    std::vector<Top> tops;
    tops.reserve(last - first);
    std::uint64_t new_numbering = 0;
    RunState state = t0.entry;
    auto it = blocks.begin() + static_cast<std::ptrdiff_t>(first);
    for (std::size_t j = first; j < last; ++j, ++it) {
        tops.push_back(walk_top(w, state, *it, j, t0));
        const Top& top = tops.back();
        if (top.formulas || !traces.list.empty()) return false;
        if (top.numbered) new_numbering = mix(new_numbering, top.numbering);
    }
    if (!(state == t1.entry) || new_numbering != old_numbering || items.items.size() != t1.item - t0.item ||
        items.paths.size() != t1.path - t0.path || caret.size() != t1.caret - t0.caret ||
        headings.size() != t1.heading - t0.heading)
        return false;

    PageWalk& walk = memo.walk;
    for (std::size_t i = 0; i < items.items.size(); ++i) {
        page::BlockItem item = std::get<page::BlockItem>(items.items[i]);
        item.path_start += t0.path;
        walk.items.items[t0.item + i] = item;
    }
    std::ranges::copy(items.paths, walk.items.paths.begin() + t0.path);
    std::ranges::copy(base_keys, memo.base_keys.begin() + (t0.item - 1));
    for (std::size_t h = 0; h < headings.size(); ++h) memo.headings[t0.heading + h] = t0.item + headings[h];
    walk.caret.overwrite(t0.caret, caret.order());
    std::ranges::copy(tops, memo.tops.begin() + static_cast<std::ptrdiff_t>(first));
    std::copy(base_keys.begin(), base_keys.end(), walk.items.keys.begin() + t0.item);
    for (std::uint32_t h = t0.heading; h < t1.heading; ++h) mix_heading_number(walk, memo.headings[h]);
    walk.items.keys.front() = input.header_key;
    walk.items.keys.back() = input.tail_key;
    memo.blocks = blocks;
    memo.rewritten = PageWalkMemo::Rewrite{t0.item, t1.item, t0.path, t1.path};
    return true;
}

}  // namespace

const PageWalk& walk_page(const PageWalkInput& input, PageWalkMemo& memo) {
    static const BlockList no_blocks;
    const BlockList& blocks = input.blocks ? *input.blocks : no_blocks;
    const bool reuse = memo.valid && memo.metrics == input.metrics && memo.seed == input.seed &&
                       memo.tops.size() == memo.blocks.size() + 1;
    const auto [prefix, suffix] =
        reuse ? BlockList::shared_ends(memo.blocks, blocks) : std::pair<std::size_t, std::size_t>{0, 0};
    if (reuse && blocks.size() == memo.blocks.size() && prefix + suffix <= blocks.size() &&
        rewrite_in_place(input, blocks, prefix, blocks.size() - suffix, memo))
        return memo.walk;

    PageWalkMemo next;
    if (memo.spare) {
        // Storage of the walk before last: cleared, its capacity kept.
        PageWalkMemo::Spare& spare = *memo.spare;
        next.walk.items = std::move(spare.walk.items);
        next.walk.items.clear();
        next.walk.caret = std::move(spare.walk.caret);
        next.walk.caret.clear();
        next.walk.equations = std::move(spare.walk.equations);
        next.walk.equations.clear();
        next.tops = std::move(spare.tops);
        next.tops.clear();
        next.base_keys = std::move(spare.base_keys);
        next.base_keys.clear();
        next.headings = std::move(spare.headings);
        next.headings.clear();
        next.spare = std::move(memo.spare);
    }
    next.metrics = input.metrics;
    next.seed = input.seed;
    next.valid = true;
    PageWalk& out = next.walk;
    // At least one entry per top-level block, so a first walk does not grow them step by step.
    const std::size_t expected = std::max(memo.walk.items.size(), blocks.size()) + 16;
    out.items.items.reserve(expected);
    out.items.keys.reserve(expected);
    out.items.paths.reserve(std::max(memo.walk.items.paths.size(), blocks.size()) + 16);
    next.base_keys.reserve(expected);
    out.caret.reserve(std::max(memo.walk.caret.size(), blocks.size()) + 16);
    next.tops.reserve(blocks.size() + 1);
    out.items.items.push_back(page::HeaderItem{});
    out.caret.push(editor::VisibleBlock{std::nullopt, 0, true});

    Walker w{input.metrics, input.seed, out.items, next.base_keys, next.headings};
    w.caret = &out.caret;
    w.equations = &out.equations;
    next.tables = std::make_shared<TableTraces>();
    if (memo.tables) std::swap(next.tables->spare, memo.tables->spare);
    w.traces = next.tables.get();
    std::unordered_map<BlockId, TableTrace*> earlier;
    if (reuse && memo.tables) {
        for (TableTrace& t : memo.tables->list) earlier.emplace(t.id, &t);
        w.earlier = &earlier;
    }

    const PageWalk& old = memo.walk;

    // Copies what the old walk made for its top-level blocks [k0, k1), now at j0 onward.
    auto copy_old = [&](std::size_t k0, std::size_t k1, std::size_t j0) {
        const auto& t0 = memo.tops[k0];
        const auto& t1 = memo.tops[k1];
        const std::int64_t shift_index = static_cast<std::int64_t>(j0) - static_cast<std::int64_t>(k0);
        const std::int64_t shift_item =
            static_cast<std::int64_t>(out.items.items.size()) - static_cast<std::int64_t>(t0.item);
        const std::int64_t shift_path =
            static_cast<std::int64_t>(out.items.paths.size()) - static_cast<std::int64_t>(t0.path);
        const std::int64_t shift_caret =
            static_cast<std::int64_t>(out.caret.size()) - static_cast<std::int64_t>(t0.caret);
        const std::int64_t shift_heading =
            static_cast<std::int64_t>(next.headings.size()) - static_cast<std::int64_t>(t0.heading);
        const std::int64_t shift_table =
            static_cast<std::int64_t>(next.tables->list.size()) - static_cast<std::int64_t>(t0.table);
        for (std::size_t k = k0; k < k1; ++k) {
            PageWalkMemo::Top top = memo.tops[k];
            top.item = static_cast<std::uint32_t>(top.item + shift_item);
            top.path = static_cast<std::uint32_t>(top.path + shift_path);
            top.caret = static_cast<std::uint32_t>(top.caret + shift_caret);
            top.heading = static_cast<std::uint32_t>(top.heading + shift_heading);
            top.table = static_cast<std::uint32_t>(top.table + shift_table);
            next.tops.push_back(top);
        }
        // The blocks are the same ones, so are their tables: the traces move on.
        if (memo.tables)
            for (std::uint32_t t = t0.table; t < t1.table; ++t) {
                next.tables->list.push_back(std::move(memo.tables->list[t]));
                memo.tables->list[t].block = nullptr;
                memo.tables->list[t].table = nullptr;
            }
        out.items.paths.insert(out.items.paths.end(), old.items.paths.begin() + t0.path,
                               old.items.paths.begin() + t1.path);
        for (std::uint32_t i = t0.item; i < t1.item; ++i) {
            page::BlockItem item = std::get<page::BlockItem>(old.items.items[i]);
            item.path_start = static_cast<std::uint32_t>(item.path_start + shift_path);
            if (shift_index != 0)
                out.items.paths[item.path_start] = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(out.items.paths[item.path_start]) + shift_index);
            out.items.items.push_back(item);
        }
        next.base_keys.insert(next.base_keys.end(), memo.base_keys.begin() + (t0.item - 1),
                              memo.base_keys.begin() + (t1.item - 1));
        for (std::uint32_t h = t0.heading; h < t1.heading; ++h)
            next.headings.push_back(static_cast<std::uint32_t>(memo.headings[h] + shift_item));
        out.caret.append(std::span(old.caret.order()).subspan(t0.caret, t1.caret - t0.caret));
    };

    bool numbers_changed = !reuse;
    std::uint64_t new_numbering = 0;
    RunState state;
    std::size_t j = 0;
    const std::size_t n = blocks.size();
    auto it = blocks.begin();
    while (j < n) {
        // Unchanged blocks whose walk would start from the same state give what they gave before.
        std::optional<std::size_t> k;
        if (j < prefix) k = j;
        else if (j >= n - suffix) k = j - n + memo.blocks.size();
        if (k && memo.tops[*k].entry == state) {
            const std::size_t k1 = j < prefix ? prefix : memo.blocks.size();
            const std::size_t count = k1 - *k;
            copy_old(*k, k1, j);
            // Equation offsets of the copied blocks: only a text with an object
            // character can have one.
            auto cit = it;
            for (std::size_t c = 0; c < count; ++c, ++cit)
                if (memo.tops[*k + c].formulas) count_equations(*cit, w.equation_count, out.equations);
            state = memo.tops[k1].entry;
            j += count;
            it += static_cast<std::ptrdiff_t>(count);
            continue;
        }
        const PageWalkMemo::Top top = walk_top(w, state, *it, j, {});
        if (top.numbered && j >= prefix && j < n - suffix) new_numbering = mix(new_numbering, top.numbering);
        next.tops.push_back(top);
        ++j;
        ++it;
    }
    PageWalkMemo::Top end;
    end.item = static_cast<std::uint32_t>(out.items.items.size());
    end.path = static_cast<std::uint32_t>(out.items.paths.size());
    end.caret = static_cast<std::uint32_t>(out.caret.size());
    end.heading = static_cast<std::uint32_t>(next.headings.size());
    end.table = static_cast<std::uint32_t>(next.tables->list.size());
    end.entry = state;
    next.tops.push_back(end);
    if (reuse) {
        // The numbers stand while the changed blocks hold the same numbered
        // headings in the same scopes as the blocks they replaced (typing in
        // a heading changes no number).
        std::uint64_t old_numbering = 0;
        for (std::size_t k = prefix; k + suffix < memo.blocks.size(); ++k)
            if (memo.tops[k].numbered) old_numbering = mix(old_numbering, memo.tops[k].numbering);
        numbers_changed = old_numbering != new_numbering;
    }

    out.items.items.push_back(page::TailItem{});
    out.caret.finish_like(old.caret);
    if (numbers_changed) out.heading_numbers = model::heading_numbers(blocks);
    else out.heading_numbers = std::move(memo.walk.heading_numbers);
    mix_heading_numbers(out, next.base_keys, next.headings);
    out.items.keys.front() = input.header_key;
    out.items.keys.back() = input.tail_key;
    next.blocks = blocks;
    if (memo.tables) {
        // The traces left behind lend their storage to the next walk's.
        for (TableTrace& t : memo.tables->list)
            if (t.block) {
                t.block = nullptr;
                t.table = nullptr;
                next.tables->spare.push_back(std::move(t));
            }
        memo.tables.reset();
    }
    std::swap(memo, next);
    // `next` now holds the walk before: its storage serves the walk after this one.
    if (!memo.spare) memo.spare = std::make_unique<PageWalkMemo::Spare>();
    memo.spare->walk = std::move(next.walk);
    memo.spare->tops = std::move(next.tops);
    memo.spare->base_keys = std::move(next.base_keys);
    memo.spare->headings = std::move(next.headings);
    return memo.walk;
}

PageWalk walk_page(const PageWalkInput& input) {
    PageWalkMemo memo;
    walk_page(input, memo);
    return std::move(memo.walk);
}

bool walked_without_captions(const PageWalkMemo& memo, std::size_t index, const Block& block) {
    return memo.valid && index < memo.blocks.size() && memo.tops.size() == memo.blocks.size() + 1 &&
           &std::as_const(memo.blocks)[index] == &block && !memo.tops[index].captions;
}

std::span<const std::uint64_t> walked_cell_digests(const PageWalkMemo& memo, const model::Table& table) {
    if (!memo.valid || !memo.tables) return {};
    // The walk holds the blocks it saw, so a table at the same address is
    // the one it walked, unchanged.
    for (const TableTrace& trace : memo.tables->list)
        if (trace.table == &table) return trace.digests;
    return {};
}

std::vector<std::uint64_t> item_path(const editor::BlockPath& path) {
    std::vector<std::uint64_t> out;
    out.reserve(path.size());
    for (const editor::PathStep& step : path) {
        const auto* child = std::get_if<editor::ChildStep>(&step);
        if (!child) break;
        out.push_back(child->index);
    }
    return out;
}

std::optional<std::size_t> item_of_block(const editor::EditorCore& core, const page::PageItems& items, BlockId id) {
    if (id == 0) return items.size() > 0 ? std::optional<std::size_t>(0) : std::nullopt;
    return catalogue::enclosing_entry_index(items, core.document.blocks, id);
}

bool is_last_at_depth(const page::PageItems& items, std::size_t index, std::size_t depth) {
    const page::BlockItem* here = items.block_item(index);
    const page::BlockItem* next = items.block_item(index + 1);
    if (!here || !next || next->depth < depth + 1 || here->depth < depth + 1) return true;
    const auto a = items.path(*here);
    const auto b = items.path(*next);
    return !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(depth + 1), b.begin());
}

}  // namespace velto::render
