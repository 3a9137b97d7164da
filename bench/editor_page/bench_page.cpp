/*
 * Times three pieces of page work directly on an editor core, with no window or frame: rebuilding
 * the item list after an edit, moving the caret through laid-out text, and planning a scroll to
 * the caret. The rebuild keeps a walk memo, a key list and a list state that must advance
 * together, since each key diff is taken against the keys of the walk before. The other two share
 * a prepared page, where the caret order from the walk and the layouts in the cache are joined by
 * block id. Text is measured with a fake shaper, so real shaping is not part of the setup.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/model/big_document.hpp"
#include "core/editor/editor.hpp"
#include "src/editor/caret/caret.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/render/render.hpp"
#include "tests/src/text/fake_shaper.hpp"

using namespace velto;
using velto::bench::big_document;

namespace {

// The middle top-level block, where a user would be typing.
model::BlockId middle_block(const editor::EditorCore& core) {
    return std::as_const(core.document.blocks)[core.document.blocks.size() / 2].id;
}

// One keystroke's share of a frame: the typed character, the heading numbers,
// the walk (items, keys, caret order, equation offsets) and the key diff,
// over only the items the walk rewrote when it wrote over the one before.
void BM_RebuildItemsAfterEdit(benchmark::State& state) {
    editor::EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    const bool with_memo = state.range(1) != 0;
    const model::BlockId id = middle_block(core);
    render::PageWalkMemo memo;
    // Holds a pointer to the blocks, not a copy, so the same input sees every edit made below. The
    // other values stay fixed, which leaves the edited text as the only change between walks.
    const render::PageWalkInput input{&core.document.blocks, render::GapMetrics::current(), 1, 2, 3};
    // This untimed walk fills the memo, so the first timed one already has a walk to write over.
    // The keys are copied out because the next walk may overwrite them.
    std::vector<std::uint64_t> keys = render::walk_page(input, memo).items.keys;
    // The undo history keeps a copy of the document, as it does while typing.
    model::Document snapshot = core.document;
    fw::ListState list(keys.size());
    bool typed = false;
    for (auto _ : state) {
        snapshot = core.document;
        // A character typed, then deleted again, so the text keeps its length.
        if (typed) core.text_block_mut(id)->splice(0, 1, {});
        else core.text_block_mut(id)->insert_styled(0, "x", {});
        typed = !typed;
        if (with_memo) {
            const render::PageWalk& walk = render::walk_page(input, memo);
            if (const auto& r = memo.rewritten) {
                // The rewritten range keeps its item count: items 40 to 42 give {40, 42, 2}, two
                // items replaced by two.
                const page::ItemSplice known{r->item, r->item_end, r->item_end - r->item};
                page::apply_key_diff(list,
                                     page::diff_item_keys(keys, walk.items.keys, list.logical_scroll_top(), known));
                // Only after the diff, which needs the old keys. Keys outside the range did not
                // change, so copying the range alone brings the list up to date.
                std::copy(walk.items.keys.begin() + r->item, walk.items.keys.begin() + r->item_end,
                          keys.begin() + r->item);
            } else {
                // Nothing was rewritten in place, so the number of items may differ too: all keys
                // are compared and then replaced.
                page::apply_key_diff(list, page::diff_item_keys(keys, walk.items.keys, list.logical_scroll_top()));
                keys = walk.items.keys;
            }
        } else {
            const render::PageWalk walk = render::walk_page(input);
            page::apply_key_diff(list, page::diff_item_keys(keys, walk.items.keys, list.logical_scroll_top()));
            keys = walk.items.keys;
        }
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["items"] = static_cast<double>(keys.size());
    // Tells only of the last walk that used the memo; in the runs without it, that is the setup
    // walk.
    state.counters["in_place"] = memo.rewritten ? 1 : 0;
}
BENCHMARK(BM_RebuildItemsAfterEdit)
    ->Args({1'000, 1})
    ->Args({10'000, 1})
    ->Args({10'000, 0})
    ->Args({20'000, 1})
    ->Unit(benchmark::kMicrosecond);

// What one drawn page holds: forty blocks around the middle laid out as
// wrapped paragraphs, stacked from y 0.
struct DrawnPage {
    editor::EditorCore core;
    render::PageWalk walk;
    page::LayoutCache cache;
    float bottom = 0;

    explicit DrawnPage(std::size_t count) : core(big_document(count)) {
        walk = render::walk_page({&core.document.blocks, render::GapMetrics::current(), 1, 2, 3});
        // The middle of the caret order, not of the block list. Entries without text are skipped
        // but still count towards the forty.
        const std::size_t first = walk.caret.size() / 2;
        auto services = text::testing::fake_services();
        for (std::size_t k = first; k < first + 40 && k < walk.caret.size(); ++k) {
            const auto& entry = walk.caret[k];
            const model::RichText* text = core.text_block(entry.id);
            if (!text) continue;
            text::MeasureInput in;
            in.text = std::make_shared<const std::string>(text->text);
            in.runs = text::style_inline_runs(*text, {});
            // An empty slot that measuring fills and prepare_layout then reads, so the measuring
            // must come first.
            in.cache = std::make_shared<std::optional<text::MeasuredText>>();
            const fw::Size size =
                text::measure_block_text(in, 600.f, fw::layout::AvailableSpace::definite(600), services);
            auto laid = text::prepare_layout(**in.cache, fw::bounds(66, bottom, 600, size.height), 0, false, false, 16);
            (*cache.block_bounds)[entry.id] = laid.layout.bounds;
            (*cache.layout)[entry.id] = std::move(laid.layout);
            // Heights of 48 and 24 put the tops at 0 and 61 and leave bottom at 98, so the last
            // gap is included.
            bottom += size.height + 13;
        }
    }
    caret::CaretView view() const { return {core, walk.caret, cache}; }
};

void BM_HitTestAndVerticalMove(benchmark::State& state) {
    DrawnPage page(static_cast<std::size_t>(state.range(0)));
    const fw::Point point{200, page.bottom / 2};
    for (auto _ : state) {
        auto pos = caret::hit_test(page.view(), point);
        // Puts the caret back on the same spot each time; otherwise the moves would add up and
        // walk it off the laid-out blocks.
        caret::collapse_caret(page.core, *pos, false);
        auto move = caret::move_vertical(page.view(), std::nullopt, true, false, false);
        auto goal = caret::apply_move(page.core, move, std::nullopt);
        benchmark::DoNotOptimize(goal);
    }
}
BENCHMARK(BM_HitTestAndVerticalMove)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_ApplyPendingScrollCaretInView(benchmark::State& state) {
    DrawnPage page(static_cast<std::size_t>(state.range(0)));
    const auto pos = caret::hit_test(page.view(), {200, page.bottom / 2});
    const page::CaretTarget caret{pos->block, pos->offset, {}};
    // As tall as the whole stack, so the caret found by the hit test is already in view.
    const fw::Bounds viewport = fw::bounds(0, 0, 800, page.bottom);
    // Built once outside the loop, so that wrapping the lambda is not timed. It refers to the
    // page, which must outlive it.
    const page::ItemOf item_of = [&](model::BlockId id) {
        return render::item_of_block(page.core, page.walk.items, id);
    };
    for (auto _ : state) {
        auto plan = page::plan_pending_scroll({}, page.cache, caret, viewport, item_of);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ApplyPendingScrollCaretInView)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
