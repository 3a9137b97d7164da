#include "src/editor/render/render.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"

namespace velto::render {

namespace {

using model::BlockTag;

std::uint8_t heading_level(const Block& block) {
    const auto* heading = std::get_if<model::kinds::Heading>(&block.kind);
    return heading ? heading->level : 255;
}

bool is_heading(const Block& block) { return block.tag() == BlockTag::Heading; }

// Kinds 0 to 4 draw their children as rows of their own on the page.
bool children_are_rows(const Block& block) { return static_cast<int>(block.tag()) <= 4; }

std::size_t level_slot(std::uint8_t level) { return static_cast<std::size_t>(std::clamp<int>(level, 1, 9) - 1); }

// Walks the siblings with the fold rule, calling visit(index, block) for each visible one.
template <class Visit>
void for_each_visible(const BlockList& siblings, Visit&& visit) {
    bool folding = false;
    std::uint8_t fold_level = 0;
    std::uint64_t index = 0;
    for (const Block& block : siblings) {
        const std::uint64_t i = index++;
        if (folding) {
            if (!is_heading(block) || heading_level(block) > fold_level) continue;
            folding = false;
        }
        if (is_heading(block) && block.folded) {
            folding = true;
            fold_level = heading_level(block);
        }
        visit(i, block);
    }
}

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
    template <class T>
    void opt(const std::optional<T>& v) {
        put<std::uint8_t>(v ? 1 : 0);
        if (v) put(*v);
    }
    std::uint64_t digest(std::uint64_t seed) const {
        return XXH3_64bits_withSeed(buffer_.data(), buffer_.size(), seed);
    }

private:
    std::string& buffer_;
};

void put_source(Bytes& b, const model::MediaSource& s) {
    b.text(s.kind);
    b.text(s.value);
}

void put_kind(Bytes& b, const model::BlockKind& kind) {
    b.put<std::uint8_t>(static_cast<std::uint8_t>(kind.tag()));
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::kinds::Heading>) {
                b.put(k.level);
                b.put(k.auto_number);
            } else if constexpr (std::is_same_v<K, model::kinds::Numbered>) {
                b.opt(k.start);
            } else if constexpr (std::is_same_v<K, model::kinds::Todo>) {
                b.put(k.done);
            } else if constexpr (std::is_same_v<K, model::kinds::Code>) {
                b.put(k.wrap);
                b.text(k.language);
                b.opt_text(k.caption);
            } else if constexpr (std::is_same_v<K, model::kinds::Callout>) {
                b.text(k.emoji);
                b.opt_text(k.background);
                b.opt_text(k.border);
                b.opt_text(k.text_color);
            } else if constexpr (std::is_same_v<K, model::kinds::Column>) {
                b.put(k.width_ratio);
            } else if constexpr (std::is_same_v<K, model::kinds::Raw>) {
                b.text(k.tag);
                b.text(k.xml);
            } else if constexpr (std::is_same_v<K, model::ImageBlock>) {
                put_source(b, k.source);
                b.opt(k.width);
                b.opt(k.height);
                b.opt_text(k.caption);
                b.put<std::uint8_t>(k.crop ? 1 : 0);
                if (k.crop) {
                    b.put(k.crop->left);
                    b.put(k.crop->top);
                    b.put(k.crop->right);
                    b.put(k.crop->bottom);
                }
            } else if constexpr (std::is_same_v<K, model::CountdownBlock>) {
                b.put(k.duration);
                b.put(k.start_time);
                b.put(k.notify);
                b.text(k.color);
                b.put(k.timing);
                b.put(k.days);
                b.put(k.hours);
                b.put(k.minutes);
                b.put(k.seconds);
                b.text(k.date);
                b.text(k.time);
            } else if constexpr (std::is_same_v<K, model::FileCard>) {
                put_source(b, k.source);
                b.text(k.name);
                b.put(k.view_type);
            } else if constexpr (std::is_same_v<K, model::Table>) {
                b.put<std::uint64_t>(k.widths.size());
                for (float w : k.widths) b.put(w);
                b.put(k.header_rows);
                b.put(k.header_column);
                b.put<std::uint64_t>(k.rows.size());
                for (const auto& row : k.rows) {
                    b.put<std::uint64_t>(row.size());
                    for (const auto& cell : row) {
                        b.put(cell.colspan);
                        b.put(cell.rowspan);
                        b.opt_text(cell.background);
                        b.opt_text(cell.valign);
                        b.put<std::uint64_t>(cell.blocks.size());
                    }
                }
            }
        },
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
    GapMetrics m;
    const auto theme = themes::current_theme();
    m.p_gap = theme->number("p.gap");
    for (int level = 1; level <= 9; ++level) {
        const theme::TextMetrics metrics = theme::heading_metrics(level);
        m.heading_top[level - 1] = metrics.margin_top;
        m.heading_bottom[level - 1] = metrics.margin_bottom;
    }
    m.feishu = themes::FEISHU_BASE.load(std::memory_order_relaxed);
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
    default: break;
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

std::uint64_t block_hash(const Block& block) {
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
    // The buffer is free again before the children reuse it.
    for (const Block& child : block.children) h = mix(h, block_hash(child));
    if (const auto* table = std::get_if<model::Table>(&block.kind))
        for (const auto& row : table->rows)
            for (const auto& cell : row)
                for (const Block& inner : cell.blocks) h = mix(h, block_hash(inner));
    return h;
}

// ---- caret order

namespace {
std::size_t slot_of(BlockId id, std::size_t mask) { return static_cast<std::size_t>(editor::IdHash{}(id)) & mask; }
}  // namespace

void CaretOrder::clear() {
    order_.clear();
    slots_.clear();
}

void CaretOrder::push(const editor::VisibleBlock& entry) { order_.push_back(entry); }

void CaretOrder::finish() {
    std::size_t capacity = 16;
    while (capacity < order_.size() * 2) capacity *= 2;
    slots_.assign(capacity, {0, 0});
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const BlockId id = order_[i].id;
        std::size_t s = slot_of(id, mask);
        while (slots_[s].second != 0 && slots_[s].first != id) s = (s + 1) & mask;
        // A block listed twice (a damaged tree) keeps its first place, as a scan would find it.
        if (slots_[s].second == 0) slots_[s] = {id, static_cast<std::uint32_t>(i + 1)};
    }
}

std::optional<std::size_t> CaretOrder::index_of(BlockId id) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slot_of(id, mask);; s = (s + 1) & mask) {
        const auto& slot = slots_[s];
        if (slot.second == 0) return std::nullopt;
        if (slot.first == id) return slot.second - 1;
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

namespace {

struct Walker {
    const HeadingNumbers& numbers;
    const GapMetrics& metrics;
    std::uint64_t seed = 0;
    page::PageItems& items;
    CaretOrder* caret = nullptr;                 // none: items only
    math::EquationOffsets* equations = nullptr;  // none: items only
    std::uint32_t equation_count = 0;
    std::vector<std::uint64_t> path;

    // Subtree hashes of the current top-level block's items: read from the
    // memo when the block is unchanged, else computed and recorded.
    const std::uint64_t* reuse = nullptr;
    std::size_t reuse_left = 0;
    std::vector<std::uint64_t>* record = nullptr;

    static constexpr BlockRenderCtx ROWS{.top_level = true};

    std::uint64_t subtree_hash(const Block& block) {
        std::uint64_t h = 0;
        if (reuse_left > 0) {
            --reuse_left;
            h = *reuse++;
        } else {
            h = block_hash(block);
        }
        if (record) record->push_back(h);
        return h;
    }

    void emit(const Block& block, float gap) {
        struct KeyInput {
            std::uint64_t seed;
            std::uint64_t hash;
            std::uint32_t gap;
            std::uint32_t depth;
        };
        const KeyInput input{seed, subtree_hash(block), std::bit_cast<std::uint32_t>(gap),
                             static_cast<std::uint32_t>(path.size())};
        std::uint64_t key = XXH3_64bits(&input, sizeof input);
        if (is_heading(block)) {
            if (auto it = numbers.find(block.id); it != numbers.end())
                key = XXH3_64bits_withSeed(it->second.data(), it->second.size(), key);
        }
        items.items.push_back(page::BlockItem{static_cast<std::uint32_t>(items.paths.size()),
                                              static_cast<std::uint32_t>(path.size()), gap, block.id});
        items.paths.insert(items.paths.end(), path.begin(), path.end());
        items.keys.push_back(key);
    }

    void caret_entry(const Block& block, std::optional<BlockId> table) {
        if (!caret) return;
        switch (block.tag()) {
        case BlockTag::Quote:
        case BlockTag::Callout:
        case BlockTag::Grid:
        case BlockTag::Column:
        case BlockTag::Table: return;
        default: caret->push(editor::VisibleBlock{table, block.id, block.is_text()});
        }
    }

    // `hidden`: the list lies under a fold (its blocks still count equations).
    // `rows`: its visible blocks are page items, the first with `first_offset` more gap.
    void list(const BlockList& blocks, bool hidden, std::optional<BlockId> table, bool rows, float first_offset,
              bool top = false, const PageWalkMemo* memo = nullptr, PageWalkMemo* next = nullptr);

    void block(const Block& b, bool visible, std::optional<BlockId> table, bool rows) {
        if (equations) math::record_equation_offsets(b, equation_count, *equations);
        if (visible) caret_entry(b, table);
        const BlockTag tag = b.tag();
        bool children_hidden = true;
        if (b.is_text()) children_hidden = !visible || b.folded;
        else if (tag == BlockTag::Quote || tag == BlockTag::Callout || tag == BlockTag::Grid || tag == BlockTag::Column)
            children_hidden = !visible;
        const bool child_rows = rows && visible && !b.folded && children_are_rows(b);
        // Children that are not rows belong to their parent's item and need
        // no walk for items; the caret order and the equations still do.
        if (!b.children.empty() && (child_rows || caret || equations))
            list(b.children, children_hidden, table, child_rows, 8);
        if (const auto* t = std::get_if<model::Table>(&b.kind); t && (caret || equations)) {
            for (const auto& row : t->rows)
                for (const auto& cell : row) list(cell.blocks, !visible, b.id, false, 0);
        }
    }
};

void Walker::list(const BlockList& blocks, bool hidden, std::optional<BlockId> table, bool rows, float first_offset,
                  bool top, const PageWalkMemo* memo, PageWalkMemo* next) {
    // Top-level blocks the previous walk saw at the same address: the common
    // prefix and suffix of the two lists.
    std::size_t prefix = 0, suffix = 0;
    if (top && memo) {
        const BlockList& old = memo->blocks;
        const std::size_t n = std::min(old.size(), blocks.size());
        auto o = old.begin();
        auto b = blocks.begin();
        while (prefix < n && &*o == &*b) {
            ++prefix;
            ++o;
            ++b;
        }
        // Stepping the same iterators keeps their chunk cached.
        auto oe = old.end();
        auto be = blocks.end();
        while (suffix < n - prefix) {
            --oe;
            --be;
            if (&*oe != &*be) break;
            ++suffix;
        }
    }
    auto old_index = [&](std::size_t j) -> std::optional<std::size_t> {
        if (j < prefix) return j;
        if (j >= blocks.size() - suffix) return j - blocks.size() + memo->blocks.size();
        return std::nullopt;
    };

    bool folding = false;
    std::uint8_t fold_level = 0;
    GapRun gaps;
    bool first_row = true;
    std::size_t index = 0;
    for (const Block& b : blocks) {
        const std::size_t i = index++;
        bool visible = !hidden;
        if (visible && folding) {
            if (!is_heading(b) || heading_level(b) > fold_level) visible = false;
            else folding = false;
        }
        if (visible && is_heading(b) && b.folded) {
            folding = true;
            fold_level = heading_level(b);
        }
        const bool row = rows && visible;
        if (top && next) {
            next->start.push_back(static_cast<std::uint32_t>(next->hashes.size()));
            next->known.push_back(row);
            reuse = nullptr;
            reuse_left = 0;
            record = row ? &next->hashes : nullptr;
            if (row && memo) {
                if (auto k = old_index(i); k && memo->known[*k]) {
                    reuse = memo->hashes.data() + memo->start[*k];
                    reuse_left = memo->start[*k + 1] - memo->start[*k];
                }
            }
        }
        if (row) {
            float gap = gaps.next(block_gap_pair(b, ROWS, metrics), ROWS);
            if (first_row) gap += first_offset;
            first_row = false;
            path.push_back(i);
            emit(b, gap);
        }
        block(b, visible, table, row);
        if (row) path.pop_back();
    }
    if (top && next) next->start.push_back(static_cast<std::uint32_t>(next->hashes.size()));
}

}  // namespace

void walk_page(const PageWalkInput& input, PageWalk& out, PageWalkMemo* memo) {
    static const HeadingNumbers no_numbers;
    static const BlockList no_blocks;
    const BlockList& blocks = input.blocks ? *input.blocks : no_blocks;
    out.items.clear();
    out.caret.clear();
    out.equations.clear();
    out.items.items.push_back(page::HeaderItem{});
    out.items.keys.push_back(input.header_key);
    out.caret.push(editor::VisibleBlock{std::nullopt, 0, true});

    Walker walker{input.heading_numbers ? *input.heading_numbers : no_numbers, input.metrics, input.seed, out.items};
    walker.caret = &out.caret;
    walker.equations = &out.equations;
    if (memo) {
        // A memo that no longer lines up with its own list (never expected) is dropped.
        if (memo->start.size() != memo->blocks.size() + 1 || memo->known.size() != memo->blocks.size()) *memo = {};
        PageWalkMemo next;
        next.start.reserve(blocks.size() + 1);
        next.known.reserve(blocks.size());
        next.hashes.reserve(memo->hashes.size() + 16);
        walker.list(blocks, false, std::nullopt, true, 0, true, memo->start.empty() ? nullptr : memo, &next);
        next.blocks = blocks;
        *memo = std::move(next);
    } else {
        walker.list(blocks, false, std::nullopt, true, 0);
    }
    out.caret.finish();
    out.items.items.push_back(page::TailItem{});
    out.items.keys.push_back(input.tail_key);
}

void page_items(const BlockList& blocks, const HeadingNumbers& heading_numbers, const GapMetrics& metrics,
                std::uint64_t seed, page::PageItems& items) {
    Walker walker{heading_numbers, metrics, seed, items};
    walker.list(blocks, false, std::nullopt, true, 0);
}

}  // namespace velto::render
