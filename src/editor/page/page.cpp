/*
 * Does the page's arithmetic: horizontal layout, the keys that tell which list items changed, the
 * scrolling that brings a target into view and the choice of the current heading. Item keys go
 * through diff_item_keys to a KeyDiff, and a scroll request through the cached layouts to a
 * ScrollPlan; separate apply functions then carry these out on the list. A target not yet in the
 * cache takes further rounds, the plan handing back a rearmed request. State lives with the
 * caller, apart from one remembered viewport width per thread.
 */
#include "src/editor/page/page.hpp"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace velto::page {

std::optional<float> page_target_width(std::uint8_t width_mode, float theme_width) {
    if (width_mode == 2) return std::nullopt;
    if (width_mode == 1) return WIDE_PAGE_WIDTH;
    return theme_width;
}

// Yields kind 1 for a docked catalogue, 2 when it is not pinned and 3 when it is pinned but the
// page is too narrow. Only kind 1 recomputes catalogue_width; the others hand back the previous
// one.
PageLayout page_layout(float w, std::uint8_t width_mode, bool pinned, float theme_width,
                       float previous_catalogue_width) {
    const std::optional<float> target = page_target_width(width_mode, theme_width);
    PageLayout out;
    out.catalogue_width = previous_catalogue_width;
    auto centred = [&](std::uint32_t kind) {
        float side = PAGE_SIDE_MIN;
        if (target) side = std::max(PAGE_SIDE_MIN, (w - *target) / 2);
        out.kind = kind;
        out.left_padding = out.right_padding = side;
        out.content_width = w - 2 * side;
    };
    if (!pinned) {
        centred(2);
        return out;
    }
    if (w < DOCK_MIN_WIDTH) {
        centred(3);
        return out;
    }
    const float dock_side = CATALOGUE_DOCK + PAGE_SIDE_MIN;  // 302.5
    float left = dock_side, right = PAGE_SIDE_MIN;
    if (target) {
        if (w - PAGE_SIDE_MIN >= 822.5f) {
            // At least dock_side stays free whatever the target, at the cost of the content's
            // width. If equal halves are too thin for the dock, the content is centred in the room
            // right of it instead: a free of 400 gives 200, short of 302.5.
            const float free = w - std::min(*target, w - dock_side);
            left = right = free / 2;
            if (left < dock_side) {
                right = std::max((free - CATALOGUE_DOCK) / 2, PAGE_SIDE_MIN);
                left = right + CATALOGUE_DOCK;
            }
        } else {
            // Here the content stays at 586 - PAGE_SIDE_MIN and the catalogue takes the loss, one
            // pixel for each pixel of w.
            left = w - 586;
            right = PAGE_SIDE_MIN;
        }
    }
    out.kind = 1;
    out.left_padding = left;
    out.right_padding = right;
    out.catalogue_width = left - PAGE_SIDE_MIN;
    out.content_width = w - left - right;
    return out;
}

// A zero or negative width yields the last positive one seen on this thread, or 0 before there has
// been one.
float effective_viewport_width(float width) {
    thread_local float last_positive = 0;
    if (width > 0) {
        last_positive = width;
        return width;
    }
    return last_positive;
}

// ---- items

std::optional<std::size_t> enclosing_item(const PageItems& items, std::span<const std::uint64_t> path) {
    // Block items sit between the header (first) and the tail (last), in pre-order.
    const std::size_t first = 1;
    const std::size_t last = items.size() >= 2 ? items.size() - 1 : first;
    if (last <= first) return std::nullopt;
    auto path_of = [&](std::size_t i) {
        const BlockItem* item = items.block_item(i);
        return item ? items.path(*item) : std::span<const std::uint64_t>{};
    };
    // Tries the path itself, then ever shorter ancestors: {2, 0, 1}, then {2, 0}, then {2}. Each
    // try is a binary search, so the block items' paths must be in lexicographic order. An empty
    // path finds nothing.
    for (std::size_t len = path.size(); len > 0; --len) {
        const auto prefix = path.first(len);
        std::size_t lo = first, hi = last;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const auto p = path_of(mid);
            if (std::lexicographical_compare(p.begin(), p.end(), prefix.begin(), prefix.end())) lo = mid + 1;
            else hi = mid;
        }
        if (lo < last && std::ranges::equal(path_of(lo), prefix)) return lo;
    }
    return std::nullopt;
}

namespace {

// The diff when the first `p` and the last `s` keys are known to match.
KeyDiff diff_from(std::span<const std::uint64_t> old_keys, std::span<const std::uint64_t> new_keys,
                  fw::ListState::ScrollTop top, std::size_t p, std::size_t s) {
    KeyDiff out;
    const std::size_t n_old = old_keys.size(), n_new = new_keys.size();
    while (p < n_old && p < n_new && old_keys[p] == new_keys[p]) ++p;
    if (p == n_old && p == n_new) return out;
    // The prefix may have grown into the suffix the caller vouched for, so s is cut to what is
    // left; otherwise the splice's end could fall before its start.
    s = std::min({s, n_old - p, n_new - p});
    while (s < n_old - p && s < n_new - p && old_keys[n_old - 1 - s] == new_keys[n_new - 1 - s]) ++s;
    const std::size_t inserted = n_new - s - p;
    // Old {1, 2, 3, 4} against new {1, 5, 3, 4} has p = 1 and s = 2, giving the splice {1, 2, 1}.
    out.splice = ItemSplice{p, n_old - s, inserted};
    // Only a top item inside the replaced range gets a new position. With the splice {3, 8, 2} a
    // top item of 5 becomes 4, the last inserted one, and keeps its offset.
    if (top.item >= p && top.item < n_old - s) {
        if (inserted == 0) out.scroll_to = fw::ListState::ScrollTop{p, 0};
        else out.scroll_to = fw::ListState::ScrollTop{std::min(n_new - s - 1, top.item), top.offset};
    }
    return out;
}

}  // namespace

KeyDiff diff_item_keys(std::span<const std::uint64_t> old_keys, std::span<const std::uint64_t> new_keys,
                       fw::ListState::ScrollTop top) {
    return diff_from(old_keys, new_keys, top, 0, 0);
}

KeyDiff diff_item_keys(std::span<const std::uint64_t> old_keys, std::span<const std::uint64_t> new_keys,
                       fw::ListState::ScrollTop top, ItemSplice changed) {
    // A range that does not fit the lists says nothing: the whole diff then.
    const std::size_t n_old = old_keys.size(), n_new = new_keys.size();
    // The tests run in this order so that no unsigned subtraction wraps; the last one demands
    // equally long tails.
    if (changed.start > changed.end || changed.end > n_old || changed.start > n_new ||
        changed.count > n_new - changed.start || n_old - changed.end != n_new - changed.start - changed.count)
        return diff_from(old_keys, new_keys, top, 0, 0);
    return diff_from(old_keys, new_keys, top, changed.start, n_old - changed.end);
}

void apply_key_diff(fw::ListState& list, const KeyDiff& diff) {
    if (!diff.splice) return;
    // The splice comes first because scroll_to names an item by its index in the new list.
    list.splice(diff.splice->start, diff.splice->end, diff.splice->count);
    if (diff.scroll_to) list.scroll_to(*diff.scroll_to);
}

std::vector<std::size_t> apply_transient_keys(PageItems& items, std::span<const TransientKey> pairs,
                                              const PathOf& path_of) {
    std::vector<std::size_t> changed;
    for (const TransientKey& pair : pairs) {
        auto path = path_of(pair.block);
        if (!path) continue;
        if (auto item = enclosing_item(items, *path)) {
            // XOR makes the order of the pairs irrelevant, and applying the same pairs a second
            // time restores the keys. An item that encloses several of the blocks is listed once
            // for each.
            items.keys[*item] ^= pair.key;
            changed.push_back(*item);
        }
    }
    return changed;
}

std::uint64_t header_key(const HeaderKeyInput& in) {
    KeyHasher h;
    h.u64(in.style_generation).u64(in.image_version);
    // The paddings count only when there is a target width, so in mode 2 a change of them leaves
    // the key alone.
    if (auto target = page_target_width(in.width_mode, in.theme_width); target && in.layout) {
        h.u64(in.width_mode).f32(in.layout->right_padding).f32(in.layout->left_padding).f32(*target);
    }
    h.u64(in.sub_pages.size());
    for (const SubPageKey& page : in.sub_pages) {
        h.text(page.id).text(page.title).flag(page.icon.has_value());
        if (page.icon) h.text(*page.icon);
    }
    h.u64(in.doc_index_version).flag(in.has_icon).u64(in.title_bytes);
    if (in.has_cover) h.f32(cover_height(in.viewport_height));
    return h.finish();
}

std::uint64_t render_key(std::uint64_t header_key, std::uint64_t change_counter, std::uint64_t tail_key,
                         std::span<const TransientKey> transient, std::uint64_t walk_seed) {
    KeyHasher h;
    h.u64(header_key).u64(change_counter).u64(tail_key).u64(walk_seed);
    for (const TransientKey& pair : transient) h.u64(pair.block).u64(pair.key);
    return h.finish();
}

// ---- caches

void LayoutCache::clear() {
    layout->clear();
    block_bounds->clear();
    cells->clear();
    images->clear();
}

// The logical line of each visual line, in order, gives the visual lines per
// logical line.
LineSnapshot line_snapshot(const text::LayoutMap& layouts) {
    LineSnapshot out;
    out.blocks = layouts.size();
    for (const auto& [id, layout] : layouts) {
        // Starting from the id ties a wrapping to its block, and adding the hashes frees the
        // result from the map's iteration order. Lines numbered 0, 0, 1 chain differently from 0,
        // 1, 1, so a rewrap shows even when the number of visual lines stays the same.
        std::uint64_t h = XXH3_64bits(&id, sizeof id);
        for (const text::VisualLine& v : layout.visual_lines) {
            const std::uint64_t pair[2] = {h, v.line};
            h = XXH3_64bits(pair, sizeof pair);
        }
        out.sum += h;
    }
    return out;
}

bool lines_differ(const LineSnapshot& before, const text::LayoutMap& layouts) {
    return before != line_snapshot(layouts);
}

// ---- scrolling

float pending_scroll_delta(std::uint8_t kind, ScrollExtent t, float vy, float vh) {
    switch (kind) {
    case PendingScroll::POSITION:
        // Only a line outside the band is moved, and then its top goes to mid-height: with vy = 0
        // and vh = 800 a line at 100 gives 100 - 400 = -300. A positive result moves the content
        // up.
        if (t.y < vy + 250 || t.y + t.h > vy + vh - 40) return t.y - (vy + vh * 0.5f);
        return 0;
    case PendingScroll::BLOCK: return t.y - vy - 24;
    default: {
        // The layout's sums drift by hundredths of a pixel from frame to
        // frame; a caret that close to its band is in view, or every key
        // would scroll the page by that much and repaint all of it.
        constexpr float SLACK = 0.5f;
        if (t.y < vy + 40 - SLACK) return t.y - (vy + 40);
        if (t.y < vy + 40 || t.y + t.h <= vy + vh - 40 + SLACK) return 0;
        // The smaller distance wins, so a target taller than the band shows its top: for vy = 0,
        // vh = 800, y = 100 and h = 900 it is min(60, 240) = 60.
        return std::min(t.y - vy - 40, (t.y + t.h) - (vy + vh - 40));
    }
    }
}

std::optional<ScrollExtent> pending_scroll_extent(const PendingScroll& request, const LayoutCache& cache,
                                                  const CaretTarget& caret) {
    auto text_extent = [&](BlockId block, std::uint64_t offset) -> std::optional<ScrollExtent> {
        auto it = cache.layout->find(block);
        if (it == cache.layout->end()) return std::nullopt;
        return ScrollExtent{it->second.position_for_index(offset).y, it->second.line_height};
    };
    auto rect_extent = [](const BoundsMap& map, BlockId block) -> std::optional<ScrollExtent> {
        auto it = map.find(block);
        if (it == map.end()) return std::nullopt;
        return ScrollExtent{it->second.top(), it->second.size.height};
    };
    switch (request.kind) {
    case PendingScroll::POSITION: return text_extent(request.block, request.offset);
    case PendingScroll::BLOCK: return rect_extent(*cache.block_bounds, request.block);
    default:
        // A selection's last block goes ahead of the caret, which is not tried instead when that
        // block is not cached.
        if (caret.selection_last) return rect_extent(*cache.block_bounds, *caret.selection_last);
        if (auto e = text_extent(caret.head_block, caret.head_offset)) return e;
        if (auto e = rect_extent(*cache.images, caret.head_block)) return e;
        // A caret on a block without text (a file card) is as far as its block.
        return rect_extent(*cache.block_bounds, caret.head_block);
    }
}

// An extent in the cache settles the request with one exact move. Otherwise the plan jumps to the
// item, so that it can be laid out and measured, and hands back the request with attempts raised
// by one. At MAX_ATTEMPTS, or when item_of finds no item, the request is dropped.
ScrollPlan plan_pending_scroll(const PendingScroll& request, const LayoutCache& cache, const CaretTarget& caret,
                               fw::Bounds viewport, const ItemOf& item_of) {
    ScrollPlan plan;
    if (auto extent = pending_scroll_extent(request, cache, caret)) {
        plan.scroll_by = pending_scroll_delta(request.kind, *extent, viewport.top(), viewport.size.height);
        plan.request_frame = plan.scroll_by != 0;
        return plan;
    }
    if (request.attempts >= PendingScroll::MAX_ATTEMPTS) return plan;
    BlockId block = request.block;
    if (request.kind == PendingScroll::CARET) block = caret.selection_last.value_or(caret.head_block);
    const std::optional<std::size_t> item = block == 0 ? std::optional<std::size_t>(0) : item_of(block);
    if (!item) return plan;
    plan.scroll_to = *item;
    plan.rearm = request;
    ++plan.rearm->attempts;
    plan.request_frame = true;
    return plan;
}

void apply_scroll_plan(fw::ListState& list, const ScrollPlan& plan) {
    if (plan.scroll_to) list.scroll_to({*plan.scroll_to, 0});
    if (plan.scroll_by != 0) scroll_content_up(list, plan.scroll_by);
}

// Empty means y is outside both bands; 0 is a real answer, given on the first call inside a band,
// when there is no earlier instant to measure from.
std::optional<float> auto_scroll_step(float y, float vy, float vh, std::optional<Clock::time_point>& instant,
                                      Clock::time_point now) {
    float speed = 0;
    if (y < vy + AUTO_SCROLL_BAND) speed = -AUTO_SCROLL_SPEED;
    else if (y > vy + vh - AUTO_SCROLL_BAND) speed = AUTO_SCROLL_SPEED;
    if (speed == 0) {
        instant.reset();
        return std::nullopt;
    }
    float dt = 0;
    // The cap keeps a long gap between calls from turning into one large jump.
    if (instant) dt = std::clamp(std::chrono::duration<float>(now - *instant).count(), 0.f, AUTO_SCROLL_MAX_STEP);
    instant = now;
    return speed * dt;
}

// ---- current heading

bool update_active_heading(std::span<const HeadingEntry> outline, HeadingState& state, const HeadingInputs& in) {
    const std::optional<BlockId> before = state.active;
    // spy_last is left alone here, so a scroll or caret move made meanwhile still counts once
    // headings return.
    if (outline.empty()) {
        state.active.reset();
        return before != state.active;
    }
    const bool scroll_changed = state.spy_last.item != in.top.item || state.spy_last.offset != in.top.offset;
    const bool caret_moved = state.spy_last.caret != in.caret;
    state.spy_last = SpyLast{in.top.item, in.top.offset, in.caret};

    auto has_entry = [&](BlockId id) {
        return std::ranges::any_of(outline, [&](const HeadingEntry& e) { return e.block == id; });
    };
    auto scroll_rule = [&] {
        state.active.reset();
        // Walks from the end, so the last heading that qualifies wins. One in an item above the
        // top item needs no bounds, and block 0 qualifies without any test of position.
        for (std::size_t k = outline.size(); k-- > 0;) {
            const HeadingEntry& e = outline[k];
            bool take = e.block == 0 || e.item < in.top.item;
            if (!take && in.block_bounds) {
                auto it = in.block_bounds->find(e.block);
                take = it != in.block_bounds->end() && it->second.top() - in.list_top <= HEADING_SPY_LINE;
            }
            if (take) {
                state.active = e.block;
                return;
            }
        }
    };
    auto caret_rule = [&] {
        std::size_t r = 0;
        if (in.caret != 0 && in.item_of) r = in.item_of(in.caret).value_or(0);
        state.active.reset();
        // With headings at items 1, 4 and 9 and the caret in item 6, the heading at 4 is taken;
        // this needs the outline in item order.
        for (std::size_t k = outline.size(); k-- > 0;) {
            if (outline[k].item <= r) {
                state.active = outline[k].block;
                return;
            }
        }
    };

    // A pending heading holds active still until its scroll is done; a caret move ends the wait at
    // once.
    if (state.pending && has_entry(*state.pending)) {
        if (!caret_moved) {
            if (!in.scroll_pending) state.pending.reset();
            return before != state.active;
        }
        state.pending.reset();
        if (scroll_changed) scroll_rule();
        else caret_rule();
        return before != state.active;
    }
    state.pending.reset();
    // When both moved, the scroll decides. When neither did, active is recomputed only if it is
    // unset or its heading has left the outline.
    if (caret_moved && !scroll_changed) caret_rule();
    else if (scroll_changed) scroll_rule();
    else if (!(state.active && has_entry(*state.active))) scroll_rule();
    return before != state.active;
}

}  // namespace velto::page

namespace velto::view {

std::optional<std::size_t> nearest_span(std::span<const Span> spans, float x) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        float d = 0;
        if (x < s.start) d = s.start - x;
        else if (x > s.start + s.length) d = x - (s.start + s.length);
        // The strict comparison leaves a tie to the earlier span: between {0, 10} and {20, 10}, x
        // = 15 is 5 from each and yields index 0.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace velto::view
