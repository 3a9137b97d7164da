#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/flags/flags.hpp"
#include "core/settings/settings.hpp"
#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/handle.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/workspace/workspace.hpp"

namespace workspace_test {

namespace fs = std::filesystem;
namespace app = velto::app;
namespace store = velto::store;
namespace model = velto::model;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary library with its own App; windows are Workspaces over it, each
// opening its documents in the page editor as the program does.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velto-ws-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        // The preferences load once per process and set the language flag;
        // apply Chinese ones first so the lazy load cannot turn it back.
        velto::settings::Preferences prefs;
        prefs.english = false;
        velto::settings::preferences_apply(prefs);
        ASSERT_TRUE(velto::shortcuts::register_actions(t.app().actions()));
    }
    void TearDown() override {
        velto::settings::preferences_apply(velto::settings::Preferences{});
        fs::remove_all(root);
    }

    // Opens the library (after the documents a test writes first).
    void open_library() {
        auto s = store::open_library_at(root);
        ASSERT_TRUE(s) << s.error();
        t.app().set_global(velto::shared_store::SharedStore(std::move(*s)));
    }

    // A document written straight to the library, as another program would
    // leave it; `modified` orders the rows.
    std::string add_document(const std::string& title, const std::string& body, std::uint64_t modified) {
        auto s = store::open_library_at(root);
        EXPECT_TRUE(s);
        model::Document doc = model::Document::create();
        doc.title = model::RichText::plain(title);
        if (!doc.blocks.empty()) doc.blocks.front().text = model::RichText::plain(body);
        auto id = store::create_document_with(*s, doc);
        EXPECT_TRUE(id);
        s->index[*id].modified = modified;
        EXPECT_TRUE(store::save_index(*s));
        return *id;
    }

    // A document under `parent`, written straight to the index.
    std::string add_child(const std::string& title, const std::string& parent, std::uint64_t modified) {
        auto id = add_document(title, "", modified);
        auto s = store::open_library_at(root);
        s->index[id].parent = parent;
        EXPECT_TRUE(store::save_index(*s));
        return id;
    }

    fw::Entity<app::Workspace> open_window(app::Workspace::Options options = {}) {
        return open_sized({1000, 700}, std::move(options));
    }

    fw::Entity<app::Workspace> open_sized(fw::Size size, app::Workspace::Options options = {}) {
        auto ws = t.open_view<app::Workspace>(
            size, [&](fw::Window& w, fw::Context<app::Workspace>& cx) { return app::Workspace(options, w, cx); });
        t.run_until_idle();
        return ws;
    }

    const app::Workspace& read(const fw::Entity<app::Workspace>& ws) { return ws.read(t.app()); }

    // Types at the end of the title of the window's editor, as the text input does.
    static void type_in_title(const app::EditorHandle& handle, fw::App& app, std::string_view text) {
        auto editor = velto::editor::editor_of(handle);
        ASSERT_TRUE(editor);
        (void)editor->update(app, [&](velto::editor::Editor& ed, velto::editor::EditorContext& cx) {
            ed.core.selection = velto::editor::Selection::caret({0, ed.core.document.title.len()});
            ed.replace_text_in_range(std::nullopt, text, cx);
        });
    }
    void type(const fw::Entity<app::Workspace>& ws, std::string_view text) {
        type_in_title(*read(ws).editor(), t.app(), text);
    }

public:
    // The page editor of the window's open document.
    const velto::editor::Editor& page_editor(const fw::Entity<app::Workspace>& ws) {
        auto editor = velto::editor::editor_of(*read(ws).editor());
        EXPECT_TRUE(editor);
        return editor->read(t.app());
    }

protected:
    std::string editor_title(const fw::Entity<app::Workspace>& ws) {
        return read(ws).editor()->document(t.app()).title.text;
    }

    fs::path doc_file(const std::string& id) { return root / "docs" / (id + ".xml"); }
    std::string disk_title(const std::string& id) {
        auto s = store::open_library_at(root);
        auto doc = store::read_document(*s, id);
        return doc ? doc->title.text : std::string("<unreadable>");
    }
    // Another program rewrites the file: the next save is refused.
    void change_on_disk(const std::string& id, const std::string& title) {
        auto s = store::open_library_at(root);
        auto doc = store::read_document(*s, id);
        ASSERT_TRUE(doc);
        doc->title = model::RichText::plain(title);
        ASSERT_TRUE(store::save_document(*s, id, *doc));
    }

    template <class F>
    void act(const fw::Entity<app::Workspace>& ws, F fn) {
        (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(w, cx); });
        t.run_until_idle();
    }

    fw::TestApp t;
    fs::path root;
};

}  // namespace workspace_test
