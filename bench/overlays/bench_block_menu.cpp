// The block menu and the callout bar are built inside keystroke and scroll
// frames: the open menu with its colour submenu must stay far below a frame,
// and the callout bar's check for the hovered block next to nothing.

#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "bench/overlays/opened_editor.hpp"
#include "src/editor/overlays/block_menu.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// A long note with a paragraph and a callout in the middle.
struct Targets {
    model::Document doc;
    BlockId paragraph = 0;
    BlockId callout = 0;
};

Targets targets_in(std::size_t blocks) {
    Targets t{bench::big_document(blocks)};
    const auto mid = static_cast<std::ptrdiff_t>(t.doc.blocks.size() / 2);
    model::Block p = model::Block::paragraph("A paragraph with some words in it");
    t.paragraph = p.id;
    model::Block c = model::Block::of_kind(model::BlockKind::Callout{"💡", "light-orange", "orange", std::nullopt});
    c.children.push_back(model::Block::paragraph("Inside the callout"));
    t.callout = c.id;
    t.doc.blocks.insert(t.doc.blocks.begin() + mid, std::move(p));
    t.doc.blocks.insert(t.doc.blocks.begin() + mid + 1, std::move(c));
    return t;
}

// That note opened, every block laid out.
struct Opened : bench::OverlayEditor {
    BlockId paragraph = 0;
    BlockId callout = 0;

    explicit Opened(std::size_t blocks) : Opened(targets_in(blocks)) {}
    explicit Opened(Targets t) : OverlayEditor(std::move(t.doc)), paragraph(t.paragraph), callout(t.callout) {
        edit([&](Editor& e, EditorContext&) {
            float y = 0;
            for (const auto& v : e.core.visible_blocks()) {
                (*e.block_bounds)[v.id] = fw::bounds(200, y, 700, 24);
                y += 30;
            }
            // On screen, as the blocks the pointer and the menu are on.
            (*e.block_bounds)[paragraph] = fw::bounds(200, 300, 700, 24);
            (*e.block_bounds)[callout] = fw::bounds(200, 340, 700, 60);
        });
    }
};

void BM_BlockMenuWithColourSubmenu(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) {
        (void)e.core.select_block(o.paragraph);
        e.overlay = popover::BlockMenu{o.paragraph, 1};
    });
    o.run(state);
}
BENCHMARK(BM_BlockMenuWithColourSubmenu)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Nothing open, the pointer on a callout: the check finds it and builds the bar.
void BM_CalloutBarHovered(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) { e.hovered_block = o.callout; });
    o.run(state);
}
BENCHMARK(BM_CalloutBarHovered)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Nothing open, the pointer on a paragraph: the whole pass, the bar's check included.
void BM_OverlayPassHoveringAParagraph(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) { e.hovered_block = o.paragraph; });
    o.run(state);
}
BENCHMARK(BM_OverlayPassHoveringAParagraph)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
