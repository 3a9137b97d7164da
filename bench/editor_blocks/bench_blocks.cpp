// One screen of mixed blocks built and drawn again with warm text caches:
// the share of a keystroke's frame that the block renderers cost.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"
#include "src/editor/blocks/block.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// Sets the text and children over whatever of_kind made; the text carries no styles.
model::Block block_of(model::BlockKind kind, std::string text, model::BlockList children = {}) {
    model::Block b = model::Block::of_kind(std::move(kind));
    b.text = model::RichText::plain(text);
    b.children = std::move(children);
    return b;
}

// 40 blocks as a screen shows them: text, headings, lists, to-dos, a quote,
// a callout and dividers.
model::Document screen_document() {
    model::Document doc = model::Document::create();
    // Cleared so that only the blocks made below count towards the 40.
    doc.blocks.clear();
    // Each round adds exactly one top-level block, so i runs from 0 to 39, four times through the
    // ten cases. Paragraphs inside quotes and callouts are not counted.
    for (int i = 0; doc.blocks.size() < 40; ++i) {
        const std::string text = fmt::format("Line {} of the page, 第{}行的正文，with some words to wrap.", i, i);
        switch (i % 10) {
        // i = 0, 10, 20 and 30 give levels 1, 2, 3 and 1.
        case 0: doc.blocks.push_back(block_of(model::BlockKind::Heading{std::uint8_t(1 + i % 3), false}, text)); break;
        case 1:
        case 2: doc.blocks.push_back(model::Block::paragraph(text)); break;
        case 3: doc.blocks.push_back(block_of(model::BlockKind::Bulleted{}, text)); break;
        case 4: doc.blocks.push_back(block_of(model::BlockKind::Numbered{}, text)); break;
        // Done for i = 5 and 25, open for i = 15 and 35.
        case 5: doc.blocks.push_back(block_of(model::BlockKind::Todo{i % 20 == 5}, text)); break;
        // The quote's own text is empty; the line goes in a child paragraph, so nested rendering
        // is exercised too. The callout below is built the same way.
        case 6: {
            model::BlockList kids;
            kids.push_back(model::Block::paragraph(text));
            doc.blocks.push_back(block_of(model::BlockKind::Quote{}, "", std::move(kids)));
            break;
        }
        case 7: {
            model::BlockList kids;
            kids.push_back(model::Block::paragraph(text));
            doc.blocks.push_back(block_of(model::BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "",
                                          std::move(kids)));
            break;
        }
        case 8: doc.blocks.push_back(block_of(model::BlockKind::Divider{}, "")); break;
        default: doc.blocks.push_back(block_of(model::BlockKind::Todo{}, text)); break;
        }
    }
    return doc;
}

// The page's run drawn under one pass, as the main render draws its rows.
struct Screen {
    fw::Entity<Editor> editor;
    std::vector<model::BlockId> rendered;
    fw::AnyElement render(fw::Window& window, fw::Context<Screen>& cx) {
        const Editor& ed = editor.read(cx.app());
        const render::CaretOrder order = ed.caret_order();
        const render::SelectionSpan span = render::SelectionSpan::of(ed.core.selection, order);
        render::RenderPass pass = render::editor_pass(ed, order, span, editor.downgrade());
        // Emptied on every frame, since the pass is handed this same vector and it must hold the
        // ids of the last frame alone.
        rendered.clear();
        pass.rendered_ids = &rendered;
        // Set by hand, because this view draws the editor's blocks in a window that is not the
        // editor's own.
        pass.editor_focused = true;
        render::BlockRenderCtx ctx;
        ctx.width = 664;
        ctx.top_level = true;
        return fw::into_any(
            fw::div().w(664).child(render::render_child_blocks(pass, ed.core.document.blocks, ctx, window)));
    }
};

// Opens an editor for its state and a second window that draws its blocks, then times redrawing
// that second window. Nothing in the document changes between iterations.
void BM_ScreenOfMixedBlocks(benchmark::State& state) {
    fw::TestApp app;
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    text::install_app_services(text::standard_services(app.app(), ts));
    model::Document doc = screen_document();
    // The editor's own window stays empty, so only the screen below is drawn.
    model::Document empty = model::Document::create();
    auto editor = app.open_view<Editor>(
        {10, 10}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(empty), 0, w, cx); });
    (void)editor.update(app.app(), [&](Editor& e, EditorContext&) {
        // The document goes in before the selection, because the caret needs the id of a block in
        // the new document. Block 1 is the first plain paragraph, and offset 3 falls within the
        // ASCII word \"Line\", so it is on a character boundary.
        e.core.replace_document(std::move(doc));
        e.core.selection = Selection::caret({e.core.document.blocks[1].id, 3});
    });
    auto screen = app.open_view<Screen>({760, 2400}, [&](fw::Window&, fw::Context<Screen>&) { return Screen{editor}; });
    // Draws the first frame outside the timing, which fills the text caches.
    app.run_until_idle();
    // The count so far, taken after that first frame, so that the counter below shows only
    // measuring done during the loop.
    const std::uint64_t measured = editor.read(app.app()).text_store->measures;
    for (auto _ : state) {
        (void)screen.update(app.app(), [](Screen&, fw::Context<Screen>& cx) { cx.notify(); });
        // The notify only asks for a redraw; running until idle is what carries it out, so it
        // belongs to the timed work.
        app.run_until_idle();
    }
    state.counters["blocks"] = double(screen.read(app.app()).rendered.size());
    // Warm caches: no text is measured again while nothing changes.
    state.counters["measures"] = benchmark::Counter(double(editor.read(app.app()).text_store->measures - measured),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScreenOfMixedBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
