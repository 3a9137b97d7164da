/*
 * Checks Markdown export together with its assets: to_markdown turns local paths into links and
 * lists the files to copy, then write_export writes the note and copies them. The fixture gives
 * each test a fresh folder with a library inside, which VELTO_MD_HOME names while the test runs.
 * Files outside that library may be linked but are not copied.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/files.hpp"
#include "core/docxml/docxml.hpp"
#include "core/markdown/markdown.hpp"
#include "core/store/files.hpp"

using namespace velto;
namespace fs = std::filesystem;

namespace {

using test_files::put;
using test_files::slurp;

class AssetExport : public ::testing::Test {
protected:
    // Clearing the folder first keeps files from an earlier run out of the exists checks. The
    // variable must be set before run is called, because relative paths such as assets/f.pdf are
    // looked up in the library.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::path(VELTO_TEST_OUTPUT) / "markdown" / info->name();
        fs::remove_all(base);
        library = base / "library";
        fs::create_directories(library);
        ::setenv("VELTO_MD_HOME", library.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed before another test
    // can see it.
    void TearDown() override { ::unsetenv("VELTO_MD_HOME"); }

    markdown::MarkdownExport run(std::string_view xml, std::optional<std::string> folder = "doc.assets") {
        auto doc = docxml::parse_document(xml);
        EXPECT_TRUE(doc) << doc.error();
        markdown::MarkdownOptions options;
        options.assets_folder = std::move(folder);
        return markdown::to_markdown(*doc, options);
    }

    fs::path base, library;
};

TEST_F(AssetExport, CollidingNamesGetNumbersAndRepeatsShareOne) {
    put(library / "assets/one/a.png", "1");
    put(library / "assets/two/a.png", "2");
    put(library / "assets/f.pdf", "pdf");
    auto out =
        run("<img path=\"assets/one/a.png\" caption=\"c_1\"/>"
            "<img path=\"" +
            (library / "assets/two/a.png").string() +
            "\"/>"
            "<img path=\"file://" +
            (library / "assets/one/a.png").string() +
            "\"/>"
            "<figure view-type=\"Card\"><source path=\"assets/f.pdf\" name=\"my file.pdf\"/></figure>"
            "<img src=\"https://x.org/a b.png\"/>");
    EXPECT_EQ(out.text,
              "![c\\_1](doc.assets/a.png)\n\n![](doc.assets/a-2.png)\n\n![](doc.assets/a.png)\n\n"
              "[my file.pdf](doc.assets/f.pdf)\n\n![](https://x.org/a%20b.png)\n");
    ASSERT_EQ(out.assets.size(), 3u);
    EXPECT_EQ(out.assets[0].name, "doc.assets/a.png");
    EXPECT_EQ(out.assets[1].name, "doc.assets/a-2.png");
    EXPECT_EQ(out.assets[2].name, "doc.assets/f.pdf");
}

TEST_F(AssetExport, NamesWithoutExtensionOrStem) {
    put(library / "assets/README", "r");
    put(library / "assets/x/README", "r2");
    auto out = run("<img path=\"assets/README\"/><img path=\"assets/x/README\"/>", "n.assets");
    ASSERT_EQ(out.assets.size(), 2u);
    EXPECT_EQ(out.assets[0].name, "n.assets/README");
    EXPECT_EQ(out.assets[1].name, "n.assets/README-2");
}

TEST_F(AssetExport, FilesOutsideTheLibraryAreLinkedButNotListed) {
    put(base / "outside/secret.png", "s");
    const std::string outside = (base / "outside/secret.png").string();
    // The second path starts in the library, but its .. steps lead to outside/secret.png; where a
    // path resolves decides, not how it begins.
    auto out = run("<img path=\"" + outside + "\"/><img path=\"assets/../../outside/secret.png\"/>");
    EXPECT_EQ(out.text, "![](" + outside + ")\n\n![](assets/../../outside/secret.png)\n");
    EXPECT_TRUE(out.assets.empty());
}

TEST_F(AssetExport, WithoutFolderImagesAreLeftOutAndFilesAreNames) {
    put(library / "assets/a.png", "1");
    auto out = run(
        "<p>x</p><img path=\"assets/a.png\"/><figure view-type=\"Card\"><source path=\"assets/a.png\" name=\"a.png\"/></figure>",
        std::nullopt);
    EXPECT_EQ(out.text, "x\n\na.png\n");
    EXPECT_TRUE(out.assets.empty());
}

TEST_F(AssetExport, WriteExportCopiesLibraryFilesOnly) {
    put(library / "assets/a.png", "image bytes");
    put(base / "outside/b.png", "private");
    const fs::path file = base / "out/My note.md";
    fs::create_directories(file.parent_path());
    put(file, "old text that is longer than the new one");
    put(base / "out/doc.assets/a.png", "stale");

    // One asset for each outcome: a.png replaces the stale copy, b.png is counted as outside, the
    // missing file fails, and ../escape.png fails because it would land in base, above the note's
    // folder. The export as a whole still succeeds.
    markdown::MarkdownExport exported{"# x\n",
                                      {{library / "assets/a.png", "doc.assets/a.png"},
                                       {base / "outside/b.png", "doc.assets/b.png"},
                                       {library / "assets/missing.png", "doc.assets/missing.png"},
                                       {library / "assets/a.png", "../escape.png"}}};
    auto report = markdown::write_export(file, exported, library);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(slurp(file), "# x\n");
    EXPECT_EQ(slurp(base / "out/doc.assets/a.png"), "image bytes");
    EXPECT_FALSE(fs::exists(base / "out/doc.assets/b.png"));
    EXPECT_FALSE(fs::exists(base / "escape.png"));
    EXPECT_EQ(report->outside, 1u);
    EXPECT_EQ(report->failed, 2u);
}

// Unlike a failed asset, a note that cannot be written fails the whole export.
TEST_F(AssetExport, WriteExportFailsWhenTheTextCannotBeWritten) {
    auto report = markdown::write_export(base / "no/such/folder/x.md", {"x\n", {}}, library);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "导出失败，请重试");
}

// Only the last extension comes off, so x.tar.md gives x.tar.assets. A path without a file name,
// or a name that is not valid UTF-8, falls back to doc.assets.
TEST(AssetsFolderName, FromTheChosenFile) {
    EXPECT_EQ(markdown::assets_folder_name("/home/u/Plan A.md"), "Plan A.assets");
    EXPECT_EQ(markdown::assets_folder_name("/home/u/x.tar.md"), "x.tar.assets");
    EXPECT_EQ(markdown::assets_folder_name("/home/u/"), "doc.assets");
    EXPECT_EQ(markdown::assets_folder_name(std::string("/home/u/\xff\xfe.md")), "doc.assets");
}

}  // namespace
