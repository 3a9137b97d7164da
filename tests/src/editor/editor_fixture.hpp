/*
 * Runs a real editor on a simulated platform so tests can act on it and inspect its state. The
 * constructor prepares the library folder, text services, actions and key bindings, and only then
 * opens the window whose root view comes from the editor factory. Helpers either change the editor
 * inside an update or simulate input, and they drain pending work before returning, so the next
 * assertion sees settled state. Emitted events are copied into a list for counting.
 */
#pragma once
// An editor opened alone in a test window with the default key bindings and
// the fake shaper, made by the program's own factory as the workspace opens it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/platform/test/test_app.hpp"
#include "framework/platform/test/test_platform.hpp"
#include "src/editor/handle.hpp"
#include "src/editor/view.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::editor::testing {

// emoji.json and the other library files go to a folder of this process.
inline const std::filesystem::path& test_library() {
    struct Folder {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("velto-editor-test-" + std::to_string(::getpid()));
        Folder() {
            // A folder left by an earlier process of the same id starts empty.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            // Throws on failure, unlike the tolerant removal above, so no test goes on without its
            // folder.
            std::filesystem::create_directories(dir);
            ::setenv("VELTO_MD_HOME", dir.c_str(), 1);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    // Built on the first call and removed at normal process exit. The first call also sets the
    // environment variable, so fixtures call this function before making an editor.
    static const Folder folder;
    return folder.dir;
}

inline Block para(std::string_view text) { return Block::paragraph(text); }
inline Block of_kind(BlockKind kind, std::string_view text, BlockList children = {}) {
    Block b = Block::of_kind(std::move(kind));
    b.text = RichText::plain(text);
    b.children = std::move(children);
    return b;
}
inline Block bold_para(std::string_view text) {
    Block b = Block::paragraph("");
    model::TextStyle bold;
    bold.bold = true;
    b.text.push_styled(text, bold);
    return b;
}
inline Block code(std::string_view text) { return of_kind(BlockKind::Code{false, "Plain Text", std::nullopt}, text); }
inline Document doc_of(std::vector<Block> blocks, std::string_view title = "") {
    Document d = Document::create();
    d.title = RichText::plain(title);
    // Drops whatever blocks a new document starts with, so index i is the i-th block passed in.
    d.blocks.clear();
    for (auto& b : blocks) d.blocks.push_back(std::move(b));
    return d;
}

// Members are destroyed in reverse order: the subscription goes before the event list its handler
// fills, and the app goes last. The handler captures this, so a fixture must not be copied or
// moved.
struct EditorFixture {
    fw::TestApp t;
    std::shared_ptr<app::EditorHandle> handle;
    fw::Entity<Editor> editor;
    std::vector<EditorEvent> events;
    fw::Subscription subscription;

    // The editor the program's own factory makes, as the workspace opens it.
    // `before_open` sets the clock or the text services the editor's fields
    // are made with.
    explicit EditorFixture(Document doc, std::function<void(fw::TestApp&)> before_open = {}) {
        (void)test_library();
        // Installed before the hook runs, so the hook can replace these services.
        text::install_app_services(text::testing::fake_services());
        if (before_open) before_open(t);
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        EXPECT_TRUE(input::bind_text_field_keys(t.app()));
        EXPECT_TRUE(shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions()));
        (void)t.open_window({900, 700}, [&](fw::Window& w, fw::App& app) {
            app::EditorInit init;
            init.document = std::move(doc);
            handle = make_editor_handle(std::move(init), w, app);
            return handle->view();
        });
        editor = *editor_of(*handle);
        // Filtering on typeid(EditorEvent) is what makes the cast of the untyped pointer valid.
        subscription = t.app().add_event_handler(editor.id(), typeid(EditorEvent), [this](fw::App&, const void* e) {
            events.push_back(*static_cast<const EditorEvent*>(e));
        });
        focus();
    }

    void focus() {
        ed().focus_handle.focus(*t.window());
        t.run_until_idle();
    }
    // Writing through this reference bypasses editor.update; use update() for changes.
    Editor& ed() { return const_cast<Editor&>(editor.read(t.app())); }
    fw::TestServices& services() { return t.platform().services(); }
    EditorCore& core() { return ed().core; }
    const Document& doc() { return core().document; }
    BlockId id(std::size_t i) { return doc().blocks[i].id; }
    std::string text(std::size_t i) { return doc().blocks[i].text.text; }

    // Does not call cx.notify(), so fn has to when its change needs a repaint.
    template <class F>
    void update(F&& fn) {
        (void)editor.update(t.app(), [&](Editor& e, EditorContext& cx) { fn(e, cx); });
        t.run_until_idle();
    }
    void caret(BlockId block, std::size_t offset) {
        update([&](Editor& e, EditorContext&) { e.core.selection = Selection::caret({block, offset}); });
    }
    void select(TextPos anchor, TextPos head) {
        update([&](Editor& e, EditorContext&) { e.core.selection = {anchor, head}; });
    }
    void type(std::string text) {
        t.simulate_text(std::move(text));
        t.run_until_idle();
    }
    // A failed ASSERT leaves only this helper, not the calling test, and skips the drain.
    void keys(std::string_view sequence) {
        ASSERT_TRUE(t.simulate_keystrokes(sequence)) << sequence;
        t.run_until_idle();
    }
    std::size_t count(std::uint8_t tag) const {
        std::size_t n = 0;
        for (const auto& e : events)
            if (editor::tag(e) == tag) ++n;
        return n;
    }
};

}  // namespace velto::editor::testing
