#include <functional>
#include <map>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/store/documents.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;

namespace {

model::Document damaged_titled(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

// Three documents, alpha pinned after the others were saved (so the index
// backup differs from the index), and two trashed ones (so the trash index
// has a backup too).
void build_library(const fs::path& root) {
    store::Store s = open_at(root);
    for (std::string_view id : {"alpha", "beta", "gamma", "delta", "epsilon"})
        ASSERT_TRUE(store::save_document_locked(s, id, damaged_titled(fmt::format("{} 标题", id))).has_value());
    ASSERT_TRUE(store::set_pinned(s, "alpha", true).has_value());
    ASSERT_TRUE(store_test::move_to_trash(s, "delta").has_value());
    ASSERT_TRUE(store_test::move_to_trash(s, "epsilon").has_value());
}

// Keeps about the first half, cut before a "<" or a quote so the rest is
// still UTF-8 and only the structure is broken; never all of it (an empty
// file is another damage).
void cut_short(const fs::path& file) {
    std::string bytes = read_file(file);
    std::size_t at = bytes.find_last_of("<\"", bytes.size() / 2);
    if (at == 0 || at == std::string::npos) at = bytes.find_first_of("<\"", 1);
    write_file(file, bytes.substr(0, at));
}

std::map<fs::path, std::string> files_under(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = read_file(entry.path());
    return files;
}

const std::map<std::string, std::string> ALL_THREE = {
    {"alpha", "alpha 标题"}, {"beta", "beta 标题"}, {"gamma", "gamma 标题"}};

struct DamageCase {
    std::string_view name;
    std::function<void(const fs::path& root)> damage;
    // The start of each warning of the open, in order.
    std::vector<std::string_view> warnings;
    // Id to listed title.
    std::map<std::string, std::string> listed;
    // Index rows that stay although their document is not listed.
    std::vector<std::string> kept_rows;
    std::size_t trashed;
};

}  // namespace

TEST(DamagedLibrary, OpeningRecoversAndLosesNoReadableDocument) {
    const auto all = ALL_THREE;
    const DamageCase cases[] = {
        {"index cut short, backup good",
         [](const fs::path& root) { cut_short(root / "index.json"); },
         {"文档索引已损坏，已从备份恢复（原文件保留为 index.json.corrupt-"},
         all,
         {},
         2},
        {"index empty, as after a power cut without a flush",
         [](const fs::path& root) { write_file(root / "index.json", ""); },
         {"文档索引已损坏，已从备份恢复"},
         all,
         {},
         2},
        {"index and backup both cut short",
         [](const fs::path& root) {
             cut_short(root / "index.json");
             cut_short(root / "index.json.bak");
         },
         {"文档索引已损坏且没有可用备份"},
         all,
         {},
         2},
        {"a document that is not XML",
         [](const fs::path& root) { write_file(root / "docs" / "beta.xml", "not xml at all"); },
         {},
         {{"alpha", "alpha 标题"}, {"beta", ""}, {"gamma", "gamma 标题"}},
         {},
         2},
        {"a document cut short",
         [](const fs::path& root) { cut_short(root / "docs" / "gamma.xml"); },
         {},
         {{"alpha", "alpha 标题"}, {"beta", "beta 标题"}},
         {"gamma"},
         2},
        {"a document that is not UTF-8",
         [](const fs::path& root) { write_file(root / "docs" / "beta.xml", "<title>caf\xE9</title>"); },
         {},
         {{"alpha", "alpha 标题"}, {"gamma", "gamma 标题"}},
         {"beta"},
         2},
        {"an index row whose file is gone",
         [](const fs::path& root) { fs::remove(root / "docs" / "gamma.xml"); },
         {},
         {{"alpha", "alpha 标题"}, {"beta", "beta 标题"}},
         {"gamma"},
         2},
        {"a half-written temporary beside its document",
         [](const fs::path& root) {
             write_file(root / "docs" / "alpha.xml.tmp", read_file(root / "docs" / "beta.xml").substr(0, 40));
         },
         {},
         all,
         {},
         2},
        {"a temporary without its document",
         [](const fs::path& root) { write_file(root / "docs" / "orphan.xml.tmp", "<title>半</title"); },
         {},
         all,
         {},
         2},
        {"a half-written index temporary",
         [](const fs::path& root) { write_file(root / "index.json.tmp", "{\n  \"alpha\": {"); },
         {},
         all,
         {},
         2},
        {"trash index cut short, backup good",
         [](const fs::path& root) { cut_short(root / "trash" / "index.json"); },
         {"回收站索引已损坏，已从备份恢复"},
         all,
         {},
         1},
        {"format marker cut short",
         [](const fs::path& root) { write_file(root / "format.json", "{\n  \"form"); },
         {"格式标记文件已损坏，已重新创建（原文件保留为 format.json.corrupt-"},
         all,
         {},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(build_library(dir.path));
        c.damage(dir.path);
        const auto docs_before = files_under(dir.path / "docs");

        auto opened = store::open_library_at(dir.path);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        store::Store s = std::move(*opened);
        ASSERT_EQ(s.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(s.warnings[i].starts_with(c.warnings[i])) << s.warnings[i];
        EXPECT_EQ(s.trash.size(), c.trashed);

        std::map<std::string, std::string> listed;
        for (const auto& row : store::load_library(s)) listed[row.id] = row.title;
        EXPECT_EQ(listed, c.listed);
        for (const auto& [id, title] : listed) EXPECT_TRUE(s.index.contains(id)) << id;
        for (const auto& id : c.kept_rows) EXPECT_TRUE(open_at(dir.path).index.contains(id)) << id;
        // Neither the open nor the listing rewrote or removed a document.
        EXPECT_EQ(files_under(dir.path / "docs"), docs_before);

        // The library heals with the next save: the next open is clean.
        ASSERT_TRUE(store::open_document(s, "alpha", false).has_value());
        ASSERT_TRUE(store::save_document_locked(s, "alpha", damaged_titled("alpha 新标题")).has_value());
        EXPECT_FALSE(fs::exists(dir.path / "docs" / "alpha.xml.tmp"));
        store::Store again = open_at(dir.path);
        EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
        EXPECT_EQ(store::load_library(again).size(), c.listed.size());
    }
}

// A document file the listing cannot read or parse is skipped, the rest is listed, and
// the first listing of a start names it once; the file stays as it was and
// cannot be opened as an empty document (whose first save would replace it).
TEST(DamagedLibrary, FilesThatCannotBeReadAreNamedOnceAndLeftAlone) {
    struct Case {
        std::string_view name;
        std::function<void(const fs::path& file)> damage;
    };
    const Case cases[] = {
        {"binary", [](const fs::path& f) { write_file(f, std::string("\x89PNG\r\n\x1a\n\0\xff\xfe", 11)); }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"a dangling link", [](const fs::path& f) { fs::create_symlink("gone.xml", f); }},
        {"0 bytes", [](const fs::path& f) { write_file(f, ""); }},
        {"UTF-8 cut off inside its XML", [](const fs::path& f) { write_file(f, "<title>beta 标题</title><p>未写完"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(build_library(dir.path));
        fs::remove(dir.path / "docs" / "beta.xml");
        c.damage(dir.path / "docs" / "beta.xml");
        store::Store s = open_at(dir.path);
        std::map<std::string, std::string> listed;
        for (const auto& row : store::load_library(s)) listed[row.id] = row.title;
        EXPECT_EQ(listed, (std::map<std::string, std::string>{{"alpha", "alpha 标题"}, {"gamma", "gamma 标题"}}));
        EXPECT_EQ(s.take_warnings(), std::vector<std::string>{"1 个文档文件无法读取，已跳过且未做改动：beta.xml"});
        EXPECT_EQ(store::load_library(s).size(), 2u);
        EXPECT_TRUE(s.take_warnings().empty()) << "once per start";
        EXPECT_FALSE(store::open_document(s, "beta", false).has_value());
        EXPECT_TRUE(s.index.contains("beta"));
    }

    // Several at once: the count and the first names, in name order.
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(build_library(dir.path));
    for (std::string_view name : {"e.xml", "b.xml", "d.xml", "a.xml", "c.xml"})
        write_file(dir.path / "docs" / name, "");
    store::Store s = open_at(dir.path);
    EXPECT_EQ(store::load_library(s).size(), 3u);
    EXPECT_EQ(s.take_warnings(),
              std::vector<std::string>{"5 个文档文件无法读取，已跳过且未做改动：a.xml, b.xml, c.xml …"});
    for (std::string_view name : {"a.xml", "e.xml"}) EXPECT_EQ(read_file(dir.path / "docs" / name), "");
}

// A "docs" that cannot be listed (here a file put in its place while the
// library is open) gives an empty listing that says why.
TEST(DamagedLibrary, ADocsFolderThatCannotBeListedIsNamed) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(build_library(dir.path));
    store::Store s = open_at(dir.path);
    fs::rename(dir.path / "docs", dir.path / "docs.away");
    write_file(dir.path / "docs", "x");
    EXPECT_TRUE(store::load_library(s).empty());
    const auto warnings = s.take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "无法读取文档目录（路径中有一项不是文件夹）：" + (dir.path / "docs").string());
}

// A library that cannot be opened at all says why in the open's error.
TEST(DamagedLibrary, ADocsFileOrAFormatFolderStopsTheOpen) {
    for (std::string_view spoiled : {"docs", "format.json"}) {
        SCOPED_TRACE(spoiled);
        TempDir dir;
        if (spoiled == "docs") write_file(dir.path / "docs", "x");
        else fs::create_directories(dir.path / "format.json" / "inside");
        auto opened = store::open_library_at(dir.path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_NE(opened.error().find((dir.path / spoiled).string()), std::string::npos) << opened.error();
        EXPECT_FALSE(fs::exists(dir.path / "format.json.tmp")) << "no write was tried";
    }
}

// A damaged marker is kept for whoever looks into it, and a new one takes
// its place: the next open has nothing to say.
TEST(DamagedLibrary, ADamagedFormatMarkerIsKeptBesideANewOne) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(build_library(dir.path));
    write_file(dir.path / "format.json", "{\n  \"form");
    store::Store s = open_at(dir.path);
    ASSERT_EQ(s.warnings.size(), 1u);
    const std::string prefix = "格式标记文件已损坏，已重新创建（原文件保留为 format.json.corrupt-";
    ASSERT_TRUE(s.warnings[0].starts_with(prefix)) << s.warnings[0];
    const std::string kept = s.warnings[0].substr(prefix.size(), s.warnings[0].size() - prefix.size() - 3);
    EXPECT_EQ(read_file(dir.path / ("format.json.corrupt-" + kept)), "{\n  \"form");
    EXPECT_TRUE(store::parse_format_marker(read_file(dir.path / "format.json")).has_value());
    EXPECT_TRUE(open_at(dir.path).warnings.empty());
}
