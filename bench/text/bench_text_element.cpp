// Frames of text elements on the test platform with the real shaper:
// 40 paragraphs with marks and chips (unchanged, one edited), and a
// 5,000-line code text with 40 lines in view (scroll, typing, first frame).
#include <benchmark/benchmark.h>

#include "core/highlight/highlight.hpp"
#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/text/element.hpp"

namespace {

using namespace velto;

// The first call makes the system and installs it; later calls only hand back the same pointer, so
// every fixture in this program shares one set of fonts and one install.
std::shared_ptr<fw::TextSystem> text_system() {
    static auto ts = [] {
        auto t = std::make_shared<fw::TextSystem>();
        fw::install_text_system(t);
        return t;
    }();
    return ts;
}

// Text and runs grow together: each piece appends its bytes and one run of the same byte length,
// so the run lengths sum to text.size(). Code that edits the text later has to keep that sum.
model::RichText paragraph(int n) {
    model::RichText r;
    auto add = [&](std::string t, model::TextStyle s = {}) {
        r.runs.push_back({s, t.size()});
        r.text += t;
    };
    // A chip takes up one OBJECT_CHAR in the text and carries its value in the style of that
    // character's own run, so it is added through the same path as words.
    auto object = [&](model::InlineValue v) {
        model::TextStyle s;
        s.object = model::InlineObject{std::move(v), ""};
        add(std::string(model::OBJECT_CHAR), s);
    };
    model::TextStyle bold, link, code;
    bold.bold = true;
    link.link = "https://example.com";
    code.code = true;
    add("Paragraph " + std::to_string(n) + " opens with plain words, then ");
    add("some bold text", bold);
    add(" and a ");
    add("link to elsewhere", link);
    add(", a button ");
    model::InlineButton b;
    b.label = "Open";
    object(b);
    add(" beside ");
    add("inline_code()", code);
    add(" and a mention ");
    object(model::DocMention{"doc-1", ""});
    add(" 以及一些中文文字，让这一段足够长，可以换到第二行去。");
    return r;
}

// The layout map and text store live on the page and are handed to the elements again on every
// render, so what is kept in them outlasts a frame. Replacing both pointers, as BM_CodeFirstFrame
// does, makes the next frame start with nothing kept.
struct Page {
    std::vector<model::RichText> texts;
    text::SharedLayoutMap layouts = std::make_shared<text::LayoutMap>();
    text::SharedTextStore store = std::make_shared<text::TextStore>();
    std::optional<text::Highlighter> highlighter;
    bool code = false;
    float scroll = 0;
    std::uint64_t caret = 0;

    fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
        // Scrolling is a negative top margin on the whole column; the clipping box around it hides
        // what is moved out.
        auto column = fw::div().flex().flex_col().w(720).mt(-scroll);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            text::BlockTextElement e;
            // Ids start at 1 and follow the index. The benchmarks never reorder the texts, so a
            // block keeps its id from frame to frame.
            e.block_id = i + 1;
            e.text = texts[i];
            e.layouts = layouts;
            e.store = store;
            e.style.code_text = code;
            e.style.wrap = !code;
            e.highlighter = highlighter;
            // Only the first block gets a caret, so moving it leaves the input of the other blocks
            // as it was.
            if (i == 0) {
                e.caret = caret;
                e.caret_visible = true;
            }
            column.child(std::move(e));
        }
        return fw::into_any(fw::div().size_full().overflow_hidden().child(std::move(column)));
    }
};

// The app is declared before the page because the page's initialiser opens the window on it. The
// text services go in once the window is open, and redraw() then draws with them before a timed
// loop begins.
struct Bench {
    fw::TestApp app;
    fw::Entity<Page> page;
    explicit Bench(Page p)
        : page(app.open_view<Page>({800, 880}, [&](fw::Window&, fw::Context<Page>&) { return std::move(p); })) {
        text::install_app_services(text::standard_services(app.app(), text_system()));
        redraw();
    }
    void redraw() {
        app.window()->refresh();
        app.window()->draw();
    }
    template <class F>
    void edit(F&& fn) {
        // The change and the frame it causes both happen inside this call, so a timed loop around
        // it measures the two together.
        page.update(app.app(), [&](Page& p, fw::Context<Page>&) { fn(p); });
        app.window()->draw();
    }
};

Page paragraphs() {
    Page p;
    for (int i = 0; i < 40; ++i) p.texts.push_back(paragraph(i));
    return p;
}

Page code_page() {
    Page p;
    // 5,000 lines of 40 bytes: 200,000 characters.
    std::string code;
    for (int i = 0; i < 5000; ++i) {
        std::string line = "let value_" + std::to_string(i) + " = f(" + std::to_string(i) + ", \"s\");";
        // The longest line, from 1000 on, is 30 bytes, so this pads and never cuts. With "// n"
        // added each line has 40 bytes before its newline.
        line.resize(36, ' ');
        code += line + "// n\n";
    }
    code.pop_back();
    p.texts.push_back(model::RichText::plain(code));
    p.code = true;
    p.highlighter = text::Highlighter{
        "rust", [](std::string_view s) { return std::optional(highlight::highlight_code("rust", s)); }};
    return p;
}

void BM_UnchangedFrame40Paragraphs(benchmark::State& state) {
    Bench b(paragraphs());
    for (auto _ : state) {
        // The caret flips between 0 and 1 in the first paragraph; no text changes.
        b.edit([](Page& p) { p.caret = p.caret == 0 ? 1 : 0; });
        benchmark::DoNotOptimize(b.app.window()->scene().primitives.size());
    }
}
BENCHMARK(BM_UnchangedFrame40Paragraphs)->Unit(benchmark::kMillisecond);

void BM_OneEditedOf40Paragraphs(benchmark::State& state) {
    Bench b(paragraphs());
    int n = 0;
    for (auto _ : state) {
        // A letter typed, then taken out again, so the paragraph keeps its size.
        b.edit([&](Page& p) {
            // "Paragraph " is 10 bytes, so the letter lands just before the number, inside the
            // first run. That run's length moves by the same one byte, which keeps the runs in
            // step with the text.
            auto& t = p.texts[20];
            if (n++ % 2 == 0) {
                t.text.insert(10, "x");
                t.runs[0].len += 1;
            } else {
                t.text.erase(10, 1);
                t.runs[0].len -= 1;
            }
        });
        benchmark::DoNotOptimize(b.app.window()->scene().primitives.size());
    }
}
BENCHMARK(BM_OneEditedOf40Paragraphs)->Unit(benchmark::kMillisecond);

void BM_CodeScrollFrame(benchmark::State& state) {
    Bench b(code_page());
    float y = 0;
    for (auto _ : state) {
        // The step of 37 goes on until y passes 90,000, at 90,021, then starts again from the top.
        // At 22 a line the text is 110,000 high, so the view never reaches its end.
        y = y > 90000 ? 0 : y + 37;
        b.edit([&](Page& p) { p.scroll = y; });
        benchmark::DoNotOptimize(b.app.window()->scene().primitives.size());
    }
}
BENCHMARK(BM_CodeScrollFrame)->Unit(benchmark::kMillisecond);

void BM_CodeTypedCharacter(benchmark::State& state) {
    Bench b(code_page());
    b.edit([](Page& p) { p.scroll = 2500 * 22; });
    // The offset is looked up once and stays right, because each letter goes in at that very place
    // and pushes only later text along. The letters pile up in front of the name, so the text
    // grows by one byte per iteration.
    const std::size_t at = b.page.read(b.app.app()).texts[0].text.find("value_2520");
    for (auto _ : state) {
        b.edit([&](Page& p) {
            auto& t = p.texts[0];
            t.text.insert(at, "a");
            t.runs[0].len += 1;
        });
        benchmark::DoNotOptimize(b.app.window()->scene().primitives.size());
    }
}
BENCHMARK(BM_CodeTypedCharacter)->Unit(benchmark::kMillisecond);

void BM_CodeFirstFrame(benchmark::State& state) {
    Bench b(code_page());
    for (auto _ : state) {
        b.edit([](Page& p) {
            p.store = std::make_shared<text::TextStore>();
            p.layouts = std::make_shared<text::LayoutMap>();
        });
        benchmark::DoNotOptimize(b.app.window()->scene().primitives.size());
    }
}
BENCHMARK(BM_CodeFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
