// Saves that fail in a library damaged under the running window: what stays
// on screen, what the user can do about it, and what is on disk.
#include <fmt/format.h>

#include "core/theme/theme.hpp"
#include "src/text/element.hpp"
#include "src/workspace/startup.hpp"
#include "workspace_fixture.hpp"

namespace workspace_test {
namespace {

using Kind = app::SaveProblem::Kind;

class SaveProblemTest : public WorkspaceTest {
protected:
    // Texts shape as the program's do, so the pictures show them.
    void SetUp() override {
        WorkspaceTest::SetUp();
        velto::main::install_text_and_assets();
        velto::text::install_app_services(velto::text::standard_services(t.app(), fw::installed_text_system()));
    }
    void autosave() {
        t.advance_clock(500ms);
        t.run_until_idle();
    }
    void press(const char* button) {
        ASSERT_TRUE(t.simulate_click(fw::ElementId(button))) << button << " is drawn";
        t.run_until_idle();
    }
    void shot(const std::string& name) {
        fs::create_directories(fs::path(VELTO_TEST_OUTPUT) / "workspace");
        auto png = t.save_png(fs::path(VELTO_TEST_OUTPUT) / "workspace" / (name + ".png"));
        EXPECT_TRUE(png) << (png ? "" : png.error());
    }
};

// Each damage fails the save; the failure stays in the top bar and under it
// while the user types on, until a save of the document goes through.
TEST_F(SaveProblemTest, AFailedSaveStaysOnScreenUntilASaveSucceeds) {
    struct Case {
        const char* name;
        // Damages the library under the open document `id`.
        void (*damage)(const fs::path& root, const std::string& id);
        Kind kind;
        const char* status_start;
        // Whether the typed text is in the document file all the same.
        bool text_on_disk;
        // Undoes the damage before the retry; none when nothing can.
        void (*repair)(const fs::path& root, const std::string& id);
    } cases[] = {
        {"the temporary's place is taken by a folder",
         [](const fs::path& root, const std::string& id) {
             fs::create_directories((root / "docs" / (id + ".xml")).string() + ".tmp/x");
         },
         Kind::NotSaved, "保存失败：", false,
         [](const fs::path& root, const std::string& id) {
             fs::remove_all((root / "docs" / (id + ".xml")).string() + ".tmp");
         }},
        {"the documents folder was removed",
         [](const fs::path& root, const std::string&) { fs::remove_all(root / "docs"); }, Kind::NotSaved, "保存失败：",
         false, nullptr},
        {"another instance moved it to the trash",
         [](const fs::path& root, const std::string& id) {
             auto other = store::open_library_at(root);
             ASSERT_TRUE(other);
             auto moved = store::move_plan_to_trash(*other, {{id, std::nullopt}});
             ASSERT_EQ(moved.moved, std::vector<std::string>{id});
         },
         Kind::Trashed, "保存失败：文档已被移入回收站", false, nullptr},
        {"index.json cannot be read",
         [](const fs::path& root, const std::string&) {
             fs::remove(root / "index.json");
             fs::create_directories(root / "index.json" / "x");
         },
         Kind::IndexNotSaved, "已保存到磁盘，但文档索引未能更新：", true,
         [](const fs::path& root, const std::string&) { fs::remove_all(root / "index.json"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        auto id = add_document("T", "", 1000);
        open_library();
        auto ws = open_window({.document_id = id});
        c.damage(root, id);
        type(ws, "z");
        autosave();
        // The index is written once a burst of saves has ended.
        t.advance_clock(2s);
        t.run_until_idle();
        ASSERT_TRUE(read(ws).save_problem);
        EXPECT_EQ(read(ws).save_problem->kind, c.kind);
        ASSERT_TRUE(read(ws).save_error);
        EXPECT_TRUE(read(ws).save_error->starts_with(c.status_start)) << *read(ws).save_error;
        EXPECT_EQ(read(ws).unsaved, !c.text_on_disk) << "only a text on disk is saved";
        EXPECT_EQ(read_file(doc_file(id)).find("Tz") != std::string::npos, c.text_on_disk);
        shot(std::string("save-problem-") + std::to_string(static_cast<int>(c.kind)));

        // Typing on, before and after the next attempt, does not hide it.
        for (auto wait : {100ms, 500ms}) {
            type(ws, "y");
            t.advance_clock(wait);
            t.run_until_idle();
            EXPECT_TRUE(read(ws).save_error) << "after " << wait.count() << " ms";
            EXPECT_TRUE(t.bounds_of("save-error")) << "the top bar still says it";
            EXPECT_TRUE(t.bounds_of("save-problem")) << "the notice stays under the top bar";
            EXPECT_TRUE(t.bounds_of("save-problem-export")) << "a copy can always be exported";
        }
        EXPECT_EQ(editor_title(ws), "Tzyy");
        EXPECT_FALSE(read(ws).pending_confirm) << "autosave raises no dialog";

        if (c.repair) c.repair(root, id);
        press("save-problem-again");
        const bool saved = c.repair || c.kind == Kind::Trashed;
        EXPECT_EQ(read(ws).save_problem.has_value(), !saved);
        if (saved) {
            EXPECT_FALSE(read(ws).save_error);
            EXPECT_FALSE(read(ws).unsaved);
            EXPECT_FALSE(t.bounds_of("save-problem"));
            EXPECT_EQ(disk_title(id), "Tzyy") << "the document is back in the library with the text";
        } else {
            EXPECT_TRUE(read(ws).unsaved) << "a file removed by someone else is not written back";
        }
        t.window()->remove_window();
        t.run_until_idle();
    }
}

// A document trashed elsewhere: the way back is restoring it, also from the
// dialog that a save-first operation raises; retrying could never succeed.
TEST_F(SaveProblemTest, ADocumentTrashedElsewhereIsRestoredInsteadOfRetried) {
    auto other = add_document("Other", "", 1000);
    auto id = add_document("T", "", 2000);
    open_library();
    auto ws = open_window({.document_id = id});
    {
        auto s = store::open_library_at(root);
        ASSERT_TRUE(s);
        ASSERT_EQ(store::move_plan_to_trash(*s, {{id, std::nullopt}}).moved.size(), 1u);
    }
    type(ws, "!");
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(other, cx); });
    ASSERT_TRUE(read(ws).pending_confirm);
    ASSERT_TRUE(read(ws).save_problem);
    EXPECT_EQ(read(ws).save_problem->kind, Kind::Trashed);
    press("confirm-ok");
    EXPECT_FALSE(read(ws).pending_confirm);
    EXPECT_EQ(disk_title(id), "T!") << "restored, then written";
    EXPECT_FALSE(fs::exists(root / "trash" / (id + ".xml")));
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_EQ(*read(ws).open_id(), other) << "what waited for the save ran";
}

// A save whose index write fails has put the text in its file: leaving the
// window asks nothing, and the text is there.
TEST_F(SaveProblemTest, AnIndexThatCannotBeWrittenDoesNotHoldUpClosing) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    fs::remove(root / "index.json");
    fs::create_directories(root / "index.json" / "x");
    type(ws, "q");
    act(ws, [&](app::Workspace& w, auto& cx) { w.close_window(cx); });
    EXPECT_TRUE(t.app().windows().empty()) << "no save-failure dialog held the window";
    EXPECT_EQ(disk_title(id), "Tq");
}

// A damaged format marker is set aside and the window says so, in the
// interface's language, with the name of the kept file.
TEST_F(SaveProblemTest, ADamagedFormatMarkerIsToldAtStart) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        fs::remove_all(root);
        fs::create_directories(root);
        velto::settings::ENGLISH = english;
        add_document("T", "", 1000);
        std::ofstream(root / "format.json", std::ios::trunc) << "{\n  \"form";
        open_library();
        auto ws = open_window();
        ASSERT_TRUE(read(ws).notice);
        EXPECT_TRUE(
            read(ws).notice->starts_with(english ? "The library's format marker was damaged and was created "
                                                   "again (original retained as format.json.corrupt-"
                                                 : "格式标记文件已损坏，已重新创建（原文件保留为 format.json.corrupt-"))
            << *read(ws).notice;
        std::size_t kept = 0;
        for (const auto& e : fs::directory_iterator(root))
            kept += e.path().filename().string().starts_with("format.json.corrupt-");
        EXPECT_EQ(kept, 1u);
        t.window()->remove_window();
        t.run_until_idle();
    }
    velto::settings::ENGLISH = false;
}

// A library marked by a newer version is told at start and its documents
// are never rewritten in this version's form: typing keeps the text in the
// window and the failure on screen.
TEST_F(SaveProblemTest, ALibraryOfANewerVersionIsNotWrittenOver) {
    auto id = add_document("T", "", 1000);
    std::ofstream(root / "format.json", std::ios::trunc) << "{\"format\": 2, \"later\": true}";
    const std::string before = read_file(doc_file(id));
    const std::string index_before = read_file(root / "index.json");
    open_library();
    auto ws = open_window({.document_id = id});
    const std::string newer = "这个文档库由更新版本的 velto.md 创建，部分内容可能无法正确显示，请升级后再编辑";
    // Nothing that changes the library writes it in this version's form:
    // neither opening a document nor pinning, renaming or trashing it.
    auto other = store::open_library_at(root);
    ASSERT_TRUE(other);
    auto pinned = store::set_pinned(*other, id, true);
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error(), newer);
    auto renamed = store::rename_document(*other, id, "U");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), newer);
    EXPECT_TRUE(store::move_plan_to_trash(*other, {{id, std::nullopt}}).moved.empty());
    EXPECT_FALSE(store::mark_opened(*other, id));
    EXPECT_EQ(read_file(root / "index.json"), index_before) << "byte for byte";
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, newer);
    type(ws, "z");
    autosave();
    EXPECT_EQ(read_file(doc_file(id)), before) << "byte for byte";
    ASSERT_TRUE(read(ws).save_problem);
    EXPECT_EQ(read(ws).save_problem->detail, newer);
    EXPECT_TRUE(read(ws).unsaved);
    EXPECT_EQ(editor_title(ws), "Tz");
    EXPECT_EQ(read_file(root / "format.json"), "{\"format\": 2, \"later\": true}");
    EXPECT_EQ(read_file(root / "index.json"), index_before);
}

// The notice as the user sees it, in both languages and appearances.
TEST_F(SaveProblemTest, TheNoticeIsDrawnInEveryLookAndLanguage) {
    auto id = add_document("周报", "本周完成了三件事。", 1000);
    open_library();
    for (bool english : {false, true}) {
        for (bool dark : {false, true}) {
            velto::settings::ENGLISH = english;
            (void)velto::theme::update_dark_mode(dark ? "dark" : "light");
            auto ws = open_window({.document_id = id});
            fs::create_directories(doc_file(id).string() + ".tmp/x");
            type(ws, "z");
            autosave();
            ASSERT_TRUE(read(ws).save_error);
            // In the interface's language, the cause before the path.
            EXPECT_TRUE(read(ws).save_error->starts_with(english
                                                             ? "Could not save: Could not create (it is a folder): /"
                                                             : "保存失败：无法创建（这是一个文件夹）：/"))
                << *read(ws).save_error;
            auto box = t.bounds_of("save-problem");
            ASSERT_TRUE(box);
            auto again = t.bounds_of("save-problem-again");
            ASSERT_TRUE(again);
            EXPECT_GT(again->origin.x, box->origin.x + box->size.width / 2) << "the buttons end the notice";
            shot(fmt::format("save-problem-{}-{}", english ? "en" : "zh", dark ? "dark" : "light"));
            fs::remove_all(doc_file(id).string() + ".tmp");
            act(ws, [&](app::Workspace& w, auto&) {
                w.unsaved = false;
                w.save_problem.reset();
                w.save_error.reset();
            });
            t.window()->remove_window();
            t.run_until_idle();
        }
    }
    velto::settings::ENGLISH = false;
    (void)velto::theme::update_dark_mode("light");
}

}  // namespace
}  // namespace workspace_test
