/*
 * Gives sidebar tests a window with real widgets and a host they can inspect. Simulated input
 * reaches the rendered elements, whose handlers call Host; Host logs the request, changes Owner
 * inside with() and asks for a redraw, and Owner::render builds the next frame from that state.
 * SidebarTest drives this loop and runs the app until idle after each step, so a test can check
 * the log, the state or the drawn scene straight away. A test must call open() before it uses the
 * other helpers.
 */
#pragma once
// A stand-in owner for the sidebar, the move dialog and the document menu:
// it keeps their states and a row list, answers their hosts the way the
// workspace does in small, and logs every call it was asked to make.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/flags/flags.hpp"
#include "core/store/documents.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/docmenu/docmenu.hpp"
#include "src/input/text_field.hpp"
#include "src/text/element.hpp"
#include "src/text/text.hpp"
#include "src/sidebar/move_dialog.hpp"
#include "src/sidebar/sidebar.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/widgets.hpp"

namespace sidebar_test {

namespace sidebar = velto::sidebar;
namespace tree = velto::tree;
namespace docmenu = velto::docmenu;
namespace input = velto::input;
using velto::store::DocRow;

// Built once per process and shared by the tests, because it is installed in the framework and in
// the application's text services. The static pointer keeps it alive for the shaper made from it.
inline std::shared_ptr<fw::TextSystem> text_system() {
    static std::shared_ptr<fw::TextSystem> ts = [] {
        auto t = std::make_shared<fw::TextSystem>();
        fw::install_text_system(t);
        velto::text::TextServices sv;
        sv.shape = velto::text::system_shaper(*t);
        velto::text::install_app_services(std::move(sv));
        return t;
    }();
    return ts;
}

inline DocRow doc(std::string id, std::string title, std::optional<std::string> parent = std::nullopt,
                  bool pinned = false) {
    DocRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.parent = std::move(parent);
    r.pinned = pinned;
    return r;
}

// Owner needs just the name for its pointer, while the bodies in Host use Owner's members and so
// have to come after it.
class Host;

struct Owner {
    sidebar::State side;
    // Set while the move dialog is open; resetting it closes the dialog on the next frame.
    std::optional<tree::MoveDialog> move;
    docmenu::State menu;
    std::vector<DocRow> rows;
    sidebar::Page page = sidebar::Page::Document;
    std::optional<std::string> open_id;
    std::shared_ptr<Host> host;

    fw::AnyElement render(fw::Window& window, fw::Context<Owner>& cx);
};

// One object plays all three hosts. The overloads of update are told apart by the state type their
// function takes.
class Host : public sidebar::Host, public tree::MoveHost, public docmenu::Host {
public:
    // A weak handle, because Owner holds the host through a shared pointer and a strong one would
    // form a cycle. open() fills it and window_id once the view exists.
    fw::WeakEntity<Owner> owner;
    std::uint64_t window_id = 0;
    std::vector<std::string> log;

    // The one way Host changes Owner: it runs fn on the state, then calls notify so that the
    // change is drawn. The result of update is dropped, so a failed update goes unreported.
    template <class F>
    void with(fw::App& app, F fn) {
        (void)owner.update(app, [&](Owner& o, fw::Context<Owner>& cx) {
            fn(o);
            cx.notify();
        });
    }
    void update(fw::App& app, std::function<void(sidebar::State&)> fn) override {
        with(app, [&](Owner& o) { fn(o.side); });
    }
    void set_page(fw::App& app, sidebar::Page page) override {
        log.push_back("page " + std::to_string(int(page)));
        with(app, [&](Owner& o) { o.page = page; });
    }
    void open_document(fw::App& app, const std::string& id) override {
        log.push_back("open " + id);
        with(app, [&](Owner& o) { o.open_id = id; });
    }
    void create_document(fw::App&) override { log.push_back("create"); }
    void create_child_document(fw::App&, const std::string& parent) override { log.push_back("child " + parent); }
    void open_in_new_window(fw::App&, const std::string& id) override { log.push_back("window " + id); }
    void duplicate_document(fw::App&, const std::string& id) override { log.push_back("copy " + id); }
    void duplicate_selected(fw::App& app, std::vector<std::string> ids) override {
        log.push_back("copy-all " + join(ids));
        // Ends the batch selection, as confirm does after a move.
        with(app, [](Owner& o) { o.side.batch.reset(); });
    }
    void open_move_dialog(fw::App& app, std::vector<std::string> ids) override {
        log.push_back("move " + join(ids));
        // self_ is kept as a sidebar::Host, and the dialog needs the move side of the same object,
        // hence the cast.
        auto self = std::dynamic_pointer_cast<Host>(shared());
        with(app, [&](Owner& o) {
            // The row menu closes in the same update that opens the dialog, so no frame shows
            // both.
            o.side.row_menu.doc.reset();
            o.move = tree::make_move_dialog(ids, *app.window(window_id), app, self);
        });
    }
    void toggle_pin(fw::App& app, const std::string& id) override {
        log.push_back("pin " + id);
        // Changes the row itself, so the next frame shows the new pin state; toggle_favourite just
        // logs.
        with(app, [&](Owner& o) {
            for (auto& r : o.rows)
                if (r.id == id) r.pinned = !r.pinned;
        });
    }
    void toggle_favourite(fw::App&, const std::string& id) override { log.push_back("star " + id); }
    void open_export_dialog(fw::App&, const std::string& id) override { log.push_back("export " + id); }
    // Logs the request and leaves the rows alone. Two selected rows give "delete-all a,b", a
    // single row gives "delete a".
    void request_delete(fw::App&, std::vector<std::string> ids, bool batch) override {
        log.push_back(std::string(batch ? "delete-all " : "delete ") + join(ids));
    }
    void begin_rename(fw::App& app, fw::Window& window, const std::string& id) override {
        auto self = shared();
        // The qualified name calls the free function; without it the lookup would find this
        // method. Nothing is logged here, just later in rename_document.
        with(app, [&](Owner& o) { sidebar::begin_rename(o.side, o.rows, id, window, app, self); });
    }
    void rename_document(fw::App& app, const std::string& id, const std::string& title) override {
        log.push_back("rename " + id + " " + title);
        with(app, [&](Owner& o) {
            for (auto& r : o.rows)
                if (r.id == id) r.title = title;
        });
    }
    void take_focus_from(fw::App&, const fw::FocusHandle&) override {}
    // The width is cut to a whole number, so 239.6 is logged as "width 239".
    void save_width(fw::App&, float width) override { log.push_back("width " + std::to_string(int(width))); }

    // The move dialog.
    void update(fw::App& app, std::function<void(tree::MoveDialog&)> fn) override {
        // The dialog may already be closed when an update arrives; it is then skipped, though a
        // redraw is still asked for.
        with(app, [&](Owner& o) {
            if (o.move) fn(*o.move);
        });
    }
    void redraw(fw::App& app) override {
        // The empty function is enough, since with() calls notify by itself.
        with(app, [](Owner&) {});
    }
    void close(fw::App& app) override {
        log.push_back("close-move");
        with(app, [](Owner& o) { o.move.reset(); });
    }
    void confirm(fw::App& app, std::vector<std::string> ids, std::optional<std::string> parent) override {
        // No parent means the top level, logged as "moved a,b -> top". The rows keep their old
        // parents, so a test checks the move in the log and not in the tree.
        log.push_back("moved " + join(ids) + " -> " + parent.value_or("top"));
        with(app, [](Owner& o) {
            o.side.batch.reset();
            o.move.reset();
        });
    }

    // The document menu.
    void update(fw::App& app, std::function<void(docmenu::State&)> fn) override {
        with(app, [&](Owner& o) { fn(o.menu); });
    }
    void set_page_width(fw::App& app, const std::string& id, docmenu::PageWidth width) override {
        log.push_back("width-of " + id + " " + std::to_string(int(width)));
        with(app, [&](Owner& o) {
            for (auto& r : o.rows)
                if (r.id == id) r.width = width;
        });
    }
    void open_find(fw::App&) override { log.push_back("find"); }
    void show_document_info(fw::App&) override { log.push_back("info"); }
    void request_refs_visibility(fw::App&, bool hide) override { log.push_back(hide ? "refs hide" : "refs show"); }
    // The menu deletes one document, so this forwards with batch off and logs the same "delete "
    // line as the sidebar's row menu.
    void request_delete(fw::App& app, std::vector<std::string> ids) override { request_delete(app, ids, false); }
    void show_shortcuts(fw::App&) override { log.push_back("shortcuts"); }

    // Null until open() has set self_. The member is weak because a shared pointer to itself would
    // keep the host alive for good.
    std::shared_ptr<sidebar::Host> shared() { return self_.lock(); }
    std::weak_ptr<sidebar::Host> self_;

private:
    static std::string join(const std::vector<std::string>& ids) {
        std::string out;
        for (auto& id : ids) out += (out.empty() ? "" : ",") + id;
        return out;
    }
};

// Builds both frames anew from the current state each time, so a change made through with() needs
// no further syncing.
inline fw::AnyElement Owner::render(fw::Window& window, fw::Context<Owner>& cx) {
    sidebar::Frame frame;
    frame.rows = rows;
    frame.page = page;
    if (open_id) frame.open_id = *open_id;
    // The window's own fill, which the frame paints in the application.
    auto root = fw::div()
                    .flex_row()
                    .size_full()
                    .bg(velto::ui::rgb_color(0xFFFFFF))
                    .child(sidebar::render_sidebar(side, frame, host, window));
    if (auto dialog = tree::render_move_dialog(move, rows, host, window, cx.app())) root.child(std::move(*dialog));
    docmenu::Frame mf;
    mf.open_id = open_id;
    // The pointer refers into Owner's own rows and is used within this call. If the open document
    // is not among the rows, no row is set.
    for (auto& r : rows)
        if (open_id && r.id == *open_id) mf.row = &r;
    root.children(docmenu::render_doc_menu(menu, mf, host, window.viewport_size()));
    return fw::into_any(std::move(root));
}

class SidebarTest : public ::testing::Test {
protected:
    // The text system is installed before a view can be opened, since drawing needs it. Language
    // and theme are set to fixed values because they are process-wide: labels are in Chinese
    // unless a test switches, and colours are the light ones.
    void SetUp() override {
        text_system();
        english_ = velto::settings::ENGLISH.load();
        velto::settings::ENGLISH = false;
        velto::theme::DARK_MODE = false;
        ASSERT_TRUE(velto::shortcuts::register_actions(t.app().actions()));
        ASSERT_TRUE(input::bind_text_field_keys(t.app()));
    }
    void TearDown() override {
        velto::settings::ENGLISH = english_;
        velto::theme::DARK_MODE = false;
    }

    // self_ is set before the view exists, while owner and window_id can be filled just after it.
    // The final run draws the first frame, without which bounds() would find nothing.
    void open(std::vector<DocRow> rows, fw::Size size = {1000, 700}) {
        host = std::make_shared<Host>();
        host->self_ = host;
        owner = t.open_view<Owner>(size, [&](fw::Window&, fw::Context<Owner>&) {
            Owner o;
            o.rows = std::move(rows);
            o.host = host;
            return o;
        });
        host->owner = owner.downgrade();
        host->window_id = t.window()->id();
        t.run_until_idle();
    }
    // Writing through this reference does not ask for a redraw; use act() for a change that should
    // be seen on screen.
    Owner& state() { return const_cast<Owner&>(owner.read(t.app())); }
    template <class F>
    void act(F fn) {
        host->with(t.app(), fn);
        t.run_until_idle();
    }
    // A missing element fails the test but does not stop it; the caller goes on with default
    // bounds. Use drawn() where absence is a valid answer.
    fw::Bounds bounds(const fw::ElementId& id) {
        auto b = t.bounds_of(id);
        EXPECT_TRUE(b) << id.text() << " was not drawn";
        return b.value_or(fw::Bounds{});
    }
    bool drawn(const fw::ElementId& id) { return t.bounds_of(id).has_value(); }
    void press(const fw::ElementId& id, fw::MouseButton b = fw::MouseButton::Left, fw::Modifiers m = {}) {
        // The point is taken once, before the button goes down, so the release lands on the same
        // spot even if the press changes the layout.
        auto c = bounds(id).center();
        t.simulate_mouse_down(c, b, m);
        t.simulate_mouse_up(c, b, m);
        t.run_until_idle();
    }
    void press_at(fw::Point p, fw::MouseButton b = fw::MouseButton::Left) {
        t.simulate_mouse_down(p, b);
        t.simulate_mouse_up(p, b);
        t.run_until_idle();
    }
    void hover(const fw::ElementId& id) {
        t.simulate_mouse_move(bounds(id).center());
        t.run_until_idle();
    }
    void clear_log() { host->log.clear(); }
    std::vector<std::string> log() { return host->log; }

    // Whether `text` is painted at `size` px in one glyph run.
    bool shows(std::string_view text, float size = 13) {
        // Shapes the text the way the interface would and compares glyph ids, as the scene holds
        // glyphs and not characters. The length is in bytes, which matters for Chinese labels.
        fw::TextRun run;
        run.len = text.size();
        run.font.family = ".SystemUIFont";
        auto line = text_system()->shape_line(text, size, std::span(&run, 1));
        std::vector<std::uint32_t> want;
        for (auto& r : line.runs)
            for (auto& g : r.glyphs) want.push_back(g.id);
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>()) {
            // Sizes must be equal exactly, so pass the size the widget draws with when it is not
            // 13.
            if (g->font_size != size) continue;
            std::vector<std::uint32_t> have;
            for (auto& glyph : g->glyphs) have.push_back(glyph.id);
            // A run matches if it contains the ids side by side: 5 9 is found in 2 5 9 7. Text
            // split over two runs is not found.
            if (std::search(have.begin(), have.end(), want.begin(), want.end()) != have.end()) return true;
        }
        return false;
    }

    // Writes a picture of the window for a person to look at; nothing is compared, and just a
    // failed write fails the test.
    void save(const std::string& name) {
        std::filesystem::path out = std::filesystem::path(VELTO_TEST_OUTPUT) / "sidebar" / name;
        std::filesystem::create_directories(out.parent_path());
        auto saved = t.save_png(out);
        ASSERT_TRUE(saved) << saved.error();
    }

    // Declared first so that it is destroyed last, after the entity handle and the host that
    // belong to it.
    fw::TestApp t;
    fw::Entity<Owner> owner;
    std::shared_ptr<Host> host;
    // The language found in SetUp, put back in TearDown.
    bool english_ = true;
};

}  // namespace sidebar_test
