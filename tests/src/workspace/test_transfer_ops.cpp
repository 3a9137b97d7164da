/*
 * Drives document import and export through a workspace window, with test services standing in for
 * the system's file dialogs. Each test lays out input files below the fixture's root, opens the
 * library and then a window, and runs the transfer code inside act. Results are read back from the
 * window's rows, its open document and its notice, and from the files on disk. Import and export
 * that ask for a path finish only after the test answers the prompt and lets the app run until
 * idle.
 */
#include "core/docxml/docxml.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "src/workspace/transfer_ops.hpp"
#include "tests/core/media/helpers.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

class TransferOps : public WorkspaceTest {
protected:
    fw::TestServices& services() { return t.platform().services(); }
    void put(const fs::path& path, std::string_view bytes) {
        // The parent folders must exist first, since an ofstream creates the file but no folders.
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the import that follows reads the whole file. Binary mode keeps the bytes exact for
        // pictures and size limits.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::size_t row_count(const fw::Entity<app::Workspace>& ws) { return read(ws).rows.size(); }
    // Returns the first row with this title, or null. The pointer leads into the window's own
    // rows, so look it up again after anything that may change them.
    const store::DocRow* row_titled(const fw::Entity<app::Workspace>& ws, std::string_view title) {
        for (const auto& row : read(ws).rows)
            if (row.title == title) return &row;
        return nullptr;
    }
};

TEST_F(TransferOps, ImportMarkdownAndXmlOpensTheLastOne) {
    add_document("Existing", "", 1000);
    open_library();
    auto ws = open_window();
    // The upper-case extension checks that the file type is matched without regard to case, as the
    // prompt lists only lower-case ones.
    put(root / "in/Plan.MD", "# Plan\n\nsteps\n");
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("From XML");
    put(root / "in/x.xml", velto::docxml::write_document(doc));

    act(ws, [](app::Workspace& w, auto& cx) { velto::transfer::start_import(w, cx); });
    ASSERT_TRUE(services().has_path_prompt());
    const auto* options = services().path_prompt();
    EXPECT_TRUE(options->multiple);
    EXPECT_FALSE(options->directories);
    EXPECT_EQ(options->extensions, (std::vector<std::string>{"md", "markdown", "mark", "txt", "xml"}));
    // The XML file comes last in the answer, which is why it must be the open document afterwards.
    // One existing row and two imports make the three rows expected below.
    ASSERT_TRUE(services().answer_path_prompt(std::vector<fs::path>{root / "in/Plan.MD", root / "in/x.xml"}));
    t.run_until_idle();

    EXPECT_EQ(row_count(ws), 3u);
    const auto* plan = row_titled(ws, "Plan");
    const auto* xml = row_titled(ws, "From XML");
    ASSERT_TRUE(plan && xml);
    // An imported document goes to the top level and not below the one that was open.
    EXPECT_FALSE(plan->parent);
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_EQ(*read(ws).open_id(), xml->id);
    EXPECT_FALSE(read(ws).notice);
}

TEST_F(TransferOps, FailedFilesGiveOneNoticeAndTheRestImport) {
    open_library();
    auto ws = open_window();
    // The count is taken after the window opened, because a window on an empty library adds a
    // document of its own.
    const std::size_t before = row_count(ws);
    put(root / "in/good.txt", "hello\n");
    put(root / "in/a.docx", "x");
    put(root / "in/NOEXT", "x");
    put(root / "in/broken.xml", "<doc");
    act(ws, [&](app::Workspace& w, auto& cx) {
        // Only good.txt can be imported: the others have an unsupported extension, no extension,
        // XML cut off in a tag, or no file at all. It stands second, so failures both before and
        // after it must not stop the run.
        w.import_documents({root / "in/a.docx", root / "in/good.txt", root / "in/NOEXT", root / "in/broken.xml",
                            root / "in/missing.md"},
                           cx);
    });
    EXPECT_EQ(row_count(ws), before + 1);
    // Plain text has no heading to take a title from, so the file name without its extension
    // becomes the title.
    ASSERT_TRUE(row_titled(ws, "good"));
    EXPECT_EQ(*read(ws).open_id(), row_titled(ws, "good")->id);
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, "导入失败，请检查文件格式");

    // Nothing importable: the open document stays, the notice shows again.
    const std::string open = *read(ws).open_id();
    act(ws, [&](app::Workspace& w, auto& cx) { w.import_documents({root / "in/a.docx"}, cx); });
    EXPECT_EQ(*read(ws).open_id(), open);
    EXPECT_EQ(row_count(ws), before + 1);
}

// Pictures an import cannot store (a file where the pictures folder goes)
// are named with the reason; the document comes in with the rest.
TEST_F(TransferOps, PicturesThatCannotBeStoredAreNamedAndTheRestImports) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        velto::settings::ENGLISH = english;
        // Each language starts from an empty root; otherwise the first round's note and blocking
        // file would still be there.
        fs::remove_all(root);
        fs::create_directories(root);
        open_library();
        auto ws = open_window();
        const std::string png = velto::media_test::png_bytes(4, 4);
        put(root / "in/pics/a.png", png);
        put(root / "in/pics/b.png", png);
        put(root / "in/note.md", "![](pics/a.png)\n\nkept text\n\n![](pics/b.png)\n");
        // A regular file under the name of the pictures folder makes creating that folder fail for
        // both pictures, while the markdown itself stays readable.
        put(root / "assets", "a file, not a folder");
        act(ws, [&](app::Workspace& w, auto& cx) { w.import_documents({root / "in/note.md"}, cx); });
        const auto* note = row_titled(ws, "note");
        ASSERT_TRUE(note);
        EXPECT_NE(note->plain_text.find("kept text"), std::string::npos);
        ASSERT_TRUE(read(ws).notice);
        const std::string folder = (root / "assets").string();
        // The cause is built once and appears after each picture's name, so the notice repeats it
        // for a.png and b.png.
        const std::string cause = english
                                      ? fmt::format("Could not create (part of the path is not a folder): {}", folder)
                                      : fmt::format("无法创建（路径中有一项不是文件夹）：{}", folder);
        EXPECT_EQ(*read(ws).notice,
                  english ? fmt::format("2 pictures could not be imported: a.png ({0}); b.png ({0})", cause)
                          : fmt::format("2 张图片未能导入：a.png（{0}）；b.png（{0}）", cause));
        // The import must not replace or remove the file that is in its way.
        EXPECT_EQ(read_file(root / "assets"), "a file, not a folder");
        // The window goes before the next round wipes the root below it.
        t.window()->remove_window();
        t.run_until_idle();
    }
    // The language is a global setting, so it is put back for the tests that run after this one.
    velto::settings::ENGLISH = false;
}

TEST_F(TransferOps, MarkdownOverThePasteCapIsLeftOutWithItsNotice) {
    const std::string id = add_document("Existing", "body text", 1000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), id);
    const std::size_t before = row_count(ws);
    const std::string xml_before = read_file(doc_file(id));
    // The heading line adds 6 bytes to a body that already has the greatest allowed length, so the
    // file is over the cap by 6.
    put(root / "in/big.md", "# big\n" + std::string(velto::paste::MAX_PASTE_BYTES, 'a'));
    act(ws, [&](app::Workspace& w, auto& cx) { w.import_documents({root / "in/big.md"}, cx); });
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, velto::paste::MARKDOWN_IMPORT_TOO_LARGE);
    EXPECT_EQ(row_count(ws), before);
    EXPECT_EQ(*read(ws).open_id(), id);
    // The open document is checked in the editor and in its file, because an import that went
    // wrong could have touched either.
    EXPECT_EQ(read(ws).editor()->document(t.app()).plain_text(), "body text");
    EXPECT_EQ(read_file(doc_file(id)), xml_before);

    // Beside a file that fails for another reason the notice is the general
    // one, and the good file still imports.
    put(root / "in/a.docx", "x");
    put(root / "in/small.md", "# small\n");
    act(ws, [&](app::Workspace& w, auto& cx) {
        // The oversized file, the wrong type and the good file go in together: two failures for
        // different reasons and one new row.
        w.import_documents({root / "in/big.md", root / "in/a.docx", root / "in/small.md"}, cx);
    });
    EXPECT_EQ(*read(ws).notice, "导入失败，请检查文件格式");
    EXPECT_EQ(row_count(ws), before + 1);
    EXPECT_TRUE(row_titled(ws, "small"));
}

TEST_F(TransferOps, ImportWaitsForAFailedSave) {
    auto id = add_document("T", "", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), id);
    // Changing the file behind the window's back makes the next save be refused. The edit after it
    // leaves something unsaved, so the import has to wait for an answer.
    change_on_disk(id, "Disk");
    type(ws, "!");
    put(root / "in/n.md", "x\n");
    act(ws, [&](app::Workspace& w, auto& cx) { w.import_documents({root / "in/n.md"}, cx); });
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_FALSE(row_titled(ws, "n"));
    // Discarding drops the edit and then runs the import that was held back, with no second
    // request from the test.
    ASSERT_TRUE(t.simulate_click(fw::ElementId("confirm-discard")));
    t.run_until_idle();
    ASSERT_TRUE(row_titled(ws, "n"));
    EXPECT_EQ(*read(ws).open_id(), row_titled(ws, "n")->id);
}

TEST_F(TransferOps, ExportAsksWhereAndWrites) {
    // The slash cannot stand in a file name, so the suggested name below has an underscore in its
    // place.
    auto id = add_document("Road/map", "body text", 2000);
    open_library();
    auto ws = open_window();
    const char* home = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string old_home = home ? home : "";
    ::setenv("HOME", root.c_str(), 1);
    act(ws, [&](app::Workspace& w, auto& cx) { velto::transfer::open_export_dialog(w, id, cx); });
    // Opening the dialog only records which document is meant; start_export uses that request and
    // clears it.
    EXPECT_EQ(read(ws).export_request, id);
    act(ws, [](app::Workspace& w, auto& cx) { velto::transfer::start_export(w, cx); });
    EXPECT_FALSE(read(ws).export_request);
    ASSERT_TRUE(services().has_new_path_prompt());
    EXPECT_EQ(services().new_path_prompt()->suggested_name, "Road_map.md");
    EXPECT_EQ(services().new_path_prompt()->directory, root / "Downloads");
    // HOME can go back now, as the prompt already holds its starting folder. A variable that was
    // unset before is removed, not set to an empty string.
    if (home) ::setenv("HOME", old_home.c_str(), 1);
    else ::unsetenv("HOME");
    const fs::path chosen = root / "out.md";
    ASSERT_TRUE(services().answer_new_path_prompt(std::optional<fs::path>(chosen)));
    t.run_until_idle();
    EXPECT_NE(read_file(chosen).find("body text"), std::string::npos);
    EXPECT_FALSE(read(ws).notice);

    // A cancelled dialog writes nothing and says nothing.
    act(ws, [&](app::Workspace& w, auto& cx) { velto::transfer::open_export_dialog(w, id, cx); });
    act(ws, [](app::Workspace& w, auto& cx) { velto::transfer::start_export(w, cx); });
    // An empty optional is the answer of a user who cancelled.
    ASSERT_TRUE(services().answer_new_path_prompt(std::optional<fs::path>()));
    t.run_until_idle();
    EXPECT_FALSE(read(ws).notice);
}

}  // namespace
}  // namespace workspace_test
