// The sidebar over a library of 10,000 documents, a tenth of them nested:
// the first frame, expanding a parent, a scroll step of the document list,
// and one keystroke in the move dialog's search, each to its drawn frame;
// and the list's items alone, as the memo saves them.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/sidebar/move_dialog.hpp"
#include "src/sidebar/sidebar.hpp"
#include "src/text/element.hpp"
#include "src/text/text.hpp"

namespace {

using namespace velto;
using store::DocRow;

// The view under test: it holds the sidebar's state, the rows and, when set, a move dialog, and
// render() builds its elements from them. The benchmarks change these fields directly and then
// draw. open() must fill both host pointers, since render() hands them on.
struct Owner {
    sidebar::State side;
    std::optional<tree::MoveDialog> move;
    std::vector<DocRow> rows;
    std::shared_ptr<sidebar::Host> side_host;
    std::shared_ptr<tree::MoveHost> move_host;
    fw::AnyElement render(fw::Window& window, fw::Context<Owner>& cx) {
        sidebar::Frame frame;
        frame.rows = rows;
        auto root = fw::div().flex_row().size_full().child(sidebar::render_sidebar(side, frame, side_host, window));
        // The dialog is added only when one comes back, so the sidebar benchmarks, which leave
        // `move` empty, can share this view with the dialog benchmark.
        if (auto d = tree::render_move_dialog(move, rows, move_host, window, cx.app())) root.child(std::move(*d));
        return fw::into_any(std::move(root));
    }
};

// Answers nothing: the benchmark drives the state itself.
struct Quiet final : sidebar::Host, tree::MoveHost {
    void update(fw::App&, std::function<void(sidebar::State&)>) override {}
    void set_page(fw::App&, sidebar::Page) override {}
    void open_document(fw::App&, const std::string&) override {}
    void create_document(fw::App&) override {}
    void create_child_document(fw::App&, const std::string&) override {}
    void open_in_new_window(fw::App&, const std::string&) override {}
    void duplicate_document(fw::App&, const std::string&) override {}
    void duplicate_selected(fw::App&, std::vector<std::string>) override {}
    void open_move_dialog(fw::App&, std::vector<std::string>) override {}
    void toggle_pin(fw::App&, const std::string&) override {}
    void toggle_favourite(fw::App&, const std::string&) override {}
    void open_export_dialog(fw::App&, const std::string&) override {}
    void request_delete(fw::App&, std::vector<std::string>, bool) override {}
    void begin_rename(fw::App&, fw::Window&, const std::string&) override {}
    void rename_document(fw::App&, const std::string&, const std::string&) override {}
    void take_focus_from(fw::App&, const fw::FocusHandle&) override {}
    void save_width(fw::App&, float) override {}
    // Both bases declare an update(); the parameter type of the callback keeps the two overrides
    // apart in this one class.
    void update(fw::App&, std::function<void(tree::MoveDialog&)>) override {}
    void redraw(fw::App&) override {}
    void close(fw::App&) override {}
    void confirm(fw::App&, std::vector<std::string>, std::optional<std::string>) override {}
};

// 10,000 rows: every tenth is the child of the row before it.
std::vector<DocRow> library() {
    std::vector<DocRow> rows;
    rows.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        DocRow r;
        // The index appears in hexadecimal in both the first and last group, so ids are unique and
        // the same on every run: row 10 starts with 0000000a and ends with 00000000000a.
        r.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
        r.title = fmt::format("第 {} 篇笔记 Weekly notes {}", i, i);
        r.created = std::uint64_t(1'700'000'000 + i);
        // Row 9 gets row 8 as its parent, row 19 gets row 18, and so on, 1,000 children in all.
        // The first child comes at i = 9, so rows.back() always has a row to return. Pinned rows
        // are multiples of 500 and so are neither parents nor children.
        if (i % 10 == 9) r.parent = rows.back().id;
        if (i % 500 == 0) r.pinned = true;
        rows.push_back(std::move(r));
    }
    return rows;
}

// The static initialiser runs once per process however many benchmarks call this. It also holds on
// to the text system, from which the shaper is made.
void install_text() {
    static auto system = [] {
        auto s = std::make_shared<fw::TextSystem>();
        fw::install_text_system(s);
        text::TextServices sv;
        sv.shape = text::system_shaper(*s);
        text::install_app_services(std::move(sv));
        return s;
    }();
    (void)system;
}

// One Quiet object serves as both hosts. The rows are copied into the view, so the caller may pass
// a temporary.
fw::Entity<Owner> open(fw::TestApp& t, const std::vector<DocRow>& rows) {
    auto host = std::make_shared<Quiet>();
    return t.open_view<Owner>({1200, 800}, [&](fw::Window&, fw::Context<Owner>&) {
        Owner o;
        o.rows = rows;
        o.side_host = host;
        o.move_host = host;
        return o;
    });
}

// The app is created inside the loop, so its construction and the copying of the rows in open()
// count along with the frame. The rows themselves are generated once, outside the timing.
void BM_SidebarFirstFrame(benchmark::State& state) {
    install_text();
    auto rows = library();
    for (auto _ : state) {
        fw::TestApp t;
        auto owner = open(t, rows);  // opening draws the first frame
        benchmark::DoNotOptimize(t.window()->scene().primitives.size());
        state.PauseTiming();
        owner = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SidebarFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SidebarExpandParent(benchmark::State& state) {
    install_text();
    fw::TestApp t;
    auto owner = open(t, library());
    fw::Window* w = t.window();
    // Row 8 is a parent, as row 9 is its child.
    std::string parent = owner.read(t.app()).rows[8].id;
    for (auto _ : state) {
        (void)owner.update(t.app(), [&](Owner& o, fw::Context<Owner>&) {
            // erase() returns 0 when the id was not in the set, so the first iteration expands the
            // parent, the next collapses it, and so on. The reported time is an average over both.
            if (!o.side.expanded.erase(parent)) o.side.expanded.insert(parent);
        });
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
}
BENCHMARK(BM_SidebarExpandParent)->Unit(benchmark::kMillisecond);

void BM_SidebarScrollFrame(benchmark::State& state) {
    install_text();
    fw::TestApp t;
    auto owner = open(t, library());
    fw::Window* w = t.window();
    auto list = owner.read(t.app()).side.list;
    // Steps 1 to 199 move down 19,900 px in all, and step 200 moves up by 20,000, enough to undo
    // them. The frames therefore keep covering the same stretch of the list.
    int step = 0;
    for (auto _ : state) {
        // Down 100 px at a time, back to the top now and then.
        list->scroll_by(++step % 200 == 0 ? 20'000.f : -100.f);
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
}
BENCHMARK(BM_SidebarScrollFrame)->Unit(benchmark::kMillisecond);

void BM_MoveDialogKeystroke(benchmark::State& state) {
    install_text();
    fw::TestApp t;
    (void)shortcuts::register_actions(t.app().actions());
    auto rows = library();
    auto owner = open(t, rows);
    fw::Window* w = t.window();
    (void)owner.update(t.app(), [&](Owner& o, fw::Context<Owner>& cx) {
        o.move = tree::make_move_dialog({o.rows[3].id}, *w, cx.app(), o.move_host);
    });
    // The dialog's first frame is drawn before the loop, so the timing covers only redraws after a
    // change of text.
    w->draw();
    auto field = owner.read(t.app()).move->search;
    // Alternating the texts makes every iteration a real change. Of the generated titles, 1,111
    // contain "notes 1" and 111 contain "notes 12", so long and short results take turns. The
    // pre-increment makes "notes 12" the first one set.
    const char* texts[] = {"notes 1", "notes 12"};
    int i = 0;
    for (auto _ : state) {
        (void)field.update(
            t.app(), [&](input::TextField& f, fw::Context<input::TextField>& cx) { f.set_text(cx, texts[++i % 2]); });
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
}
BENCHMARK(BM_MoveDialogKeystroke)->Unit(benchmark::kMillisecond);

// The items alone: the tree and its visible rows, without drawing.
void BM_SidebarItems(benchmark::State& state) {
    // The rows and the set with one expanded parent are built before the loop, so only
    // list_items() is timed.
    auto rows = library();
    sidebar::IdSet expanded{rows[8].id};
    for (auto _ : state) benchmark::DoNotOptimize(sidebar::list_items(rows, expanded, {false, false}).size());
}
BENCHMARK(BM_SidebarItems)->Unit(benchmark::kMillisecond);

}  // namespace
