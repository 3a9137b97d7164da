#include "tests/src/workspace/workspace_fixture.hpp"

#include <algorithm>

#include "core/store/store.hpp"

using namespace workspace_test;
namespace settings = velto::settings;

namespace {

// The stand-in editor, counting how often the window asked it to refresh.
class CountingEditor final : public app::EditorHandle {
public:
    CountingEditor(std::shared_ptr<app::EditorHandle> inner, std::shared_ptr<int> count)
        : inner_(std::move(inner)), count_(std::move(count)) {}
    fw::EntityId entity_id() const override { return inner_->entity_id(); }
    fw::AnyView view() const override { return inner_->view(); }
    fw::Subscription subscribe(fw::App& app,
                               std::function<void(const velto::editor::EditorEvent&, fw::App&)> handler) override {
        return inner_->subscribe(app, std::move(handler));
    }
    const model::Document& document(const fw::App& app) const override { return inner_->document(app); }
    velto::editor::EditorCore clone_core(const fw::App& app) const override { return inner_->clone_core(app); }
    void load_core_state(fw::App& app, const velto::editor::EditorCore& core) override {
        inner_->load_core_state(app, core);
    }
    bool read_mode(const fw::App& app) const override { return inner_->read_mode(app); }
    void set_read_mode(fw::App& app, bool on) override { inner_->set_read_mode(app, on); }
    bool revert_read_mode_changes(fw::App& app) override { return inner_->revert_read_mode_changes(app); }
    void set_subpages(fw::App& app, std::vector<app::DocEntry> pages) override { inner_->set_subpages(app, pages); }
    void refresh_doc_index(fw::App& app, std::vector<app::DocEntry> docs, std::vector<app::BackReference> refs,
                           bool hidden) override {
        inner_->refresh_doc_index(app, std::move(docs), std::move(refs), hidden);
    }
    void set_modified_time(fw::App& app, std::uint64_t secs) override { inner_->set_modified_time(app, secs); }
    void reveal_block(fw::App& app, model::BlockId id) override { inner_->reveal_block(app, id); }
    bool take_notice(fw::App& app) override { return inner_->take_notice(app); }
    void focus(fw::Window& window, fw::App& app) override { inner_->focus(window, app); }
    void refresh_after_preferences(fw::App&) override { ++*count_; }
    void open_find(fw::Window& window, fw::App& app, bool replace) override { inner_->open_find(window, app, replace); }
    void set_page_width(fw::App& app, velto::store::PageWidth width) override { inner_->set_page_width(app, width); }
    void set_title(fw::App& app, std::string_view title) override { inner_->set_title(app, title); }

private:
    std::shared_ptr<app::EditorHandle> inner_;
    std::shared_ptr<int> count_;
};

// The page's operations on real workspaces: one window's change reaches the
// others through their own updates, and a failure stays in its window.
class SettingsOnWorkspaces : public WorkspaceTest {
protected:
    void with_host(const fw::Entity<app::Workspace>& ws, const std::function<void(settings::Host&)>& fn) {
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(*w.settings_host(cx)); });
    }
    bool has_menu(std::string_view title) {
        const auto& menus = t.app().menus();
        return std::ranges::any_of(menus, [&](const fw::Menu& m) { return m.title == title; });
    }
};

TEST_F(SettingsOnWorkspaces, EnglishIsSavedAndRebuildsTheMenus) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    app::install_app_menus(t.app());
    ASSERT_TRUE(has_menu("文件"));
    with_host(first, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    EXPECT_TRUE(velto::settings::ENGLISH.load());
    EXPECT_TRUE(has_menu("File"));
    EXPECT_FALSE(read(first).notice);
    EXPECT_FALSE(read(second).notice);
    EXPECT_NE(read_file(root / "preferences.json").find("\"english\": true"), std::string::npos);
}

TEST_F(SettingsOnWorkspaces, EnglishRefreshesTheEditorOfEveryWindowOnce) {
    const std::string a = add_document("一", "正文", 2), b = add_document("二", "正文", 1);
    open_library();
    std::vector<std::shared_ptr<int>> counts;
    t.app().set_global(app::EditorFactoryGlobal{[&](app::EditorInit init, fw::Window&, fw::App& app) {
        counts.push_back(std::make_shared<int>(0));
        return std::make_shared<CountingEditor>(app::make_plain_editor(std::move(init), app), counts.back());
    }});
    auto first = open_window({.document_id = a});
    auto second = open_window({.document_id = b});
    ASSERT_EQ(counts.size(), 2u);
    with_host(first, [](settings::Host& h) { settings::set_language(h, 1); });
    EXPECT_EQ(*counts[0], 1);
    EXPECT_EQ(*counts[1], 1);
    // Neither the language nor the theme nor the look changes: no refresh.
    with_host(second, [](settings::Host& h) { settings::toggle_remote_images(h); });
    EXPECT_EQ(*counts[0] + *counts[1], 2);
}

TEST_F(SettingsOnWorkspaces, AFailedSaveIsNoticedOnlyInTheWindowThatAsked) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    fs::create_directories(root / "preferences.json");
    with_host(second, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    ASSERT_TRUE(read(second).notice);
    EXPECT_TRUE(read(second).notice->starts_with("设置保存失败: "));
    EXPECT_EQ(read(second).notice_kind, app::NoticeKind::Error);
    EXPECT_FALSE(read(first).notice);
    EXPECT_FALSE(velto::settings::ENGLISH.load());
}

TEST_F(SettingsOnWorkspaces, SectionsAndPagesGoThroughTheWorkspace) {
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.open_settings_section(settings::SettingsSection::About, cx);
    });
    EXPECT_EQ(read(ws).page, app::PageKind::Settings);
    EXPECT_EQ(read(ws).settings_page.section, settings::SettingsSection::About);
    with_host(ws, [](settings::Host& h) { h.set_page(settings::PAGE_TRASH); });
    EXPECT_EQ(read(ws).page, app::PageKind::Trash);
}

TEST_F(SettingsOnWorkspaces, PreferenceWritesTakeTheirTurnWithTheLibrarysOtherWriters) {
    // The folder's lock is one per process: a write beside a store job that
    // holds it would end the program, so writes queue on the library's worker.
    open_library();
    auto ws = open_window();
    auto& shared = *velto::shared_store::shared(t.app());
    std::vector<bool> seen;
    auto look = [&] {
        shared.run(
            t.app(),
            [this](velto::store::Store& s, velto::store::ParsedFiles&) {
                auto guard = velto::store::lock_library(s);
                return fs::exists(root / "preferences.json");
            },
            [&](bool exists, fw::App&) { seen.push_back(exists); });
    };
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        look();
        settings::toggle_remote_images(*w.settings_host(cx));
        look();
    });
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(velto::settings::preferences_get().remote_images);
}

TEST_F(SettingsOnWorkspaces, TheSystemAppearanceCountsOnlyWhileThePreferenceFollowsIt) {
    open_library();
    auto ws = open_window();
    struct Case {
        std::string_view appearance;
        bool system_dark;
        bool dark;
    };
    const Case cases[] = {{"", true, true}, {"", false, false}, {"light", true, false}, {"dark", false, true}};
    for (const Case& c : cases) {
        velto::settings::Preferences prefs;
        prefs.english = false;
        prefs.appearance = std::string(c.appearance);
        velto::settings::preferences_apply(prefs);
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.system_appearance_changed(c.system_dark, cx);
        });
        EXPECT_EQ(velto::theme::DARK_MODE.load(), c.dark) << "'" << c.appearance << "' " << c.system_dark;
    }
    velto::theme::set_system_dark(false);
    (void)velto::theme::update_dark_mode("");
}

}  // namespace
