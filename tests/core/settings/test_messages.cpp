/*
 * Checks how the program's Chinese message texts become what the user sees. A message goes through
 * translate_message, which fits it to a template, carries its values over and gives English or the
 * same text back, depending on the process-wide flag settings::ENGLISH. The other tests cover the
 * shown form of document titles, the hand-over of a local path to an opener, and messages built by
 * store::io_error. Tests that depend on the language hold an EnglishFlag, so the flag has its old
 * value again when they end.
 */
#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/settings/settings.hpp"
#include "core/store/files.hpp"

using namespace velto;

namespace {

// Sets the language for one scope. The initializer of `saved` runs before the constructor body, so
// the old value is read before it is replaced. It must be a named variable: a temporary would
// restore the flag at the end of its own statement.
struct EnglishFlag {
    bool saved = settings::ENGLISH.load();
    explicit EnglishFlag(bool on) { settings::ENGLISH.store(on); }
    ~EnglishFlag() { settings::ENGLISH.store(saved); }
};

}  // namespace

// Compares whole strings, so a change to the wording or punctuation of a template must be made in
// its row here as well.
TEST(TranslateMessage, EveryStoreTemplate) {
    EnglishFlag english(true);
    struct Case {
        const char* chinese;
        const char* english;
    };
    // Each row pairs a message holding sample values with its full English text. Values such as
    // `index.json.corrupt-17` or `abc` must come through unchanged, and the full-width colons and
    // brackets of a template become ASCII ones. A value in Chinese that is no message itself, such
    // as 权限不够, stays Chinese.
    const Case cases[] = {
        {"无法读取文档索引：权限不够", "Could not read document index: 权限不够"},
        {"无法读取回收站索引：Is a directory", "Could not read Trash index: Is a directory"},
        {"文档索引已损坏，已从备份恢复（原文件保留为 index.json.corrupt-17）",
         "Document index was damaged and restored from backup (original retained as index.json.corrupt-17)."},
        {"回收站索引已损坏，已从备份恢复（原文件保留为 index.json.corrupt-17）",
         "Trash index was damaged and restored from backup (original retained as index.json.corrupt-17)."},
        {"文档索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 x）",
         "Document index was damaged with no usable backup. Some pins and document hierarchy were reset (original retained as x)."},
        {"回收站索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 x）",
         "Trash index was damaged with no usable backup. Some metadata was reset (original retained as x)."},
        {"格式标记文件已损坏，已重新创建（原文件保留为 format.json.corrupt-17）",
         "The library's format marker was damaged and was created again (original retained as "
         "format.json.corrupt-17)."},
        {"回收站已存在同名文档，未覆盖：abc",
         "A document with this ID already exists in Trash and was not overwritten: abc"},
        {"文档库已存在同名文档，未覆盖：abc",
         "A document with this ID already exists in Documents and was not overwritten: abc"},
        {"文档已移入回收站，文档索引清理失败：disk full",
         "Document moved to Trash, but the document index could not be cleaned up: disk full"},
        {"回收站目录读取不完整：eio", "Could not fully read the Trash directory: eio"},
        {"无法清理过期回收站文档 abc：busy", "Could not remove expired Trash document abc: busy"},
        {"回收站索引保存失败：eio", "Could not save Trash index: eio"},
        {"恢复文档 abc 失败，已恢复的文档保留在文档库",
         "Could not restore document abc. Documents already restored remain in Documents."},
        {"文档已恢复，回收站索引清理失败：eio", "Document restored, but the Trash index could not be cleaned up: eio"},
        {"恢复文档 abc 失败，已恢复的文档保留在文档库：Permission denied",
         "Could not restore document abc. Documents already restored remain in Documents: Permission denied"},
        {"设置文件无法读取，未覆盖：/lib/settings.json",
         "The settings file could not be read and was not overwritten: /lib/settings.json"},
        {"无法锁定文档库（这是一个文件夹），操作未执行：/lib",
         "Could not lock the library (it is a folder). Nothing was changed: /lib"},
        {"2 个文档文件无法读取，已跳过且未做改动：a.xml, b.xml",
         "2 document files could not be read. They were skipped and left unchanged: a.xml, b.xml"},
        {"无法读取文档目录（路径中有一项不是文件夹）：/lib/docs",
         "Could not read the documents folder (part of the path is not a folder): /lib/docs"},
        {"文档文件为空：/lib/docs/a.xml", "The document file is empty: /lib/docs/a.xml"},
        // A value that is a message of its own is translated too.
        {"无法打开文档库：无法创建文档库（已有同名的文件或文件夹）：/lib/docs",
         "Could not open the library: Could not create the library folder (a file or folder of that name exists): "
         "/lib/docs"},
        {"无法读取文档索引：无法读取（这是一个文件夹）：/lib/index.json",
         "Could not read document index: Could not read (it is a folder): /lib/index.json"},
        // The first value ends at the first full-width colon, the last takes the rest.
        {"无法清理过期回收站文档 名：字：无法删除：忙", "Could not remove expired Trash document 名: 字：无法删除：忙"},
        // Empty values still match.
        {"无法读取文档索引：", "Could not read document index: "},
        // No row: passed on unchanged.
        {"文档索引已损坏，已从备份恢复（原文件保留为 x", "文档索引已损坏，已从备份恢复（原文件保留为 x"},
        // A fixed UI text goes through the general translation.
        {"文档不存在", "Document not found"},
        {"", ""},
    };
    // Every row fails on the same source line, so the Chinese text is printed to tell which one it
    // was.
    for (const auto& c : cases) EXPECT_EQ(settings::translate_message(c.chinese), c.english) << c.chinese;
}

// With the flag off even texts that have an English form come back untouched: one with a value at
// its end, a fixed text, and one with a value in the middle.
TEST(TranslateMessage, ChineseInterfaceLeavesEverythingAsItIs) {
    EnglishFlag english(false);
    for (const char* text : {"无法读取文档索引：x", "未命名文档", "恢复文档 a 失败，已恢复的文档保留在文档库"}) {
        EXPECT_EQ(settings::translate_message(text), text);
    }
}

TEST(DisplayTitle, TrimsUnicodeSpaceAndNamesBlankTitles) {
    struct Case {
        const char* title;
        bool english;
        const char* shown;
    };
    // Trimming covers the ideographic, no-break and em space as well as ASCII blanks, but only at
    // the ends: `x y` keeps its inner space. A title with nothing left gets a name in the current
    // language. The byte \xFF is not valid UTF-8; it is kept, and the space after it is still
    // removed.
    const Case cases[] = {
        {"  计划 A \t", true, "计划 A"}, {"\u3000标题\u3000", false, "标题"}, {"", true, "Untitled"},
        {"   ", false, "未命名文档"},    {"\u3000", true, "Untitled"},        {"\n\u00a0 x y \u2003", true, "x y"},
        {"bad \xFF ", true, "bad \xFF"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each row runs in its own language and the flag is restored
        // before the next row.
        EnglishFlag english(c.english);
        EXPECT_EQ(settings::display_title(c.title), c.shown) << c.title;
    }
}

// KZV_SCRIPT picks the route. Unset, the path goes to the installed opener; set, even to an empty
// value, a line on standard error takes the opener's place.
TEST(OpenLocalFile, GoesToTheInstalledOpenerWithThePathAsItIs) {
    ::unsetenv("KZV_SCRIPT");
    std::vector<std::filesystem::path> opened;
    settings::set_local_file_opener([&](const std::filesystem::path& p) { opened.push_back(p); });
    // The characters #, ? and %20 have a meaning in a URL, so a path that was parsed or escaped as
    // one would arrive changed.
    settings::open_local_file("/lib/themes/a #1?%20.css");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::filesystem::path("/lib/themes/a #1?%20.css"));

    ::setenv("KZV_SCRIPT", "", 1);
    testing::internal::CaptureStderr();
    settings::open_local_file("/lib/x.css");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "devtools: open /lib/x.css\n");
    // Still the one entry from the first call: the opener was not called a second time.
    EXPECT_EQ(opened.size(), 1u);
    ::unsetenv("KZV_SCRIPT");
    // The lambda holds a reference to the local `opened`, so it is replaced before that vector
    // goes away.
    settings::set_local_file_opener({});
}

// A failed file operation names its cause before the path in both
// languages, so a status line cut after a few words still says it.
TEST(TranslateMessage, FileErrorsPutTheirCauseFirst) {
    struct Case {
        const char* what;
        int code;
        const char* chinese;
        const char* english;
    } cases[] = {
        {"无法写入", ENOSPC, "无法写入（磁盘空间不足）：/lib/docs/a.xml.tmp",
         "Could not write (no space left on the disk): /lib/docs/a.xml.tmp"},
        {"无法创建", EACCES, "无法创建（没有权限）：/lib/docs/a.xml.tmp",
         "Could not create (permission denied): /lib/docs/a.xml.tmp"},
        {"无法替换", EROFS, "无法替换（磁盘为只读）：/lib/docs/a.xml.tmp",
         "Could not replace (the disk is read-only): /lib/docs/a.xml.tmp"},
        {"无法读取", ENOTDIR, "无法读取（路径中有一项不是文件夹）：/lib/docs/a.xml.tmp",
         "Could not read (part of the path is not a folder): /lib/docs/a.xml.tmp"},
        {"无法创建文档库", ENOENT, "无法创建文档库（文件或文件夹不存在）：/lib/docs/a.xml.tmp",
         "Could not create the library folder (no such file or folder): /lib/docs/a.xml.tmp"},
    };
    for (const auto& c : cases) {
        // io_error puts the cause in full-width brackets between the action and the path: 无法写入
        // with ENOSPC gives 无法写入（磁盘空间不足）：/lib/docs/a.xml.tmp. It runs before either flag is set,
        // since the message is built in Chinese and translated only later.
        const std::string text = store::io_error(c.what, "/lib/docs/a.xml.tmp", c.code).message;
        EXPECT_EQ(text, c.chinese);
        {
            // The inner block ends this flag before the English one is made, so the two never
            // overlap and each restores the value it found.
            EnglishFlag english(false);
            EXPECT_EQ(settings::translate_message(text), c.chinese);
        }
        EnglishFlag english(true);
        EXPECT_EQ(settings::translate_message(text), c.english);
    }
}
