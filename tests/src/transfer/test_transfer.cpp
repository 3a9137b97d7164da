/*
 * Exercises the import and export of documents against real files: percent decoding, the choice of
 * importer by extension, image paths, Markdown and XML input, and Markdown output with or without
 * its assets. The Transfer fixture gives a test its own folder with a library inside, and points
 * VELTO_MD_HOME at that library before the test body runs. Tests then write input files, call the
 * transfer functions and compare the resulting model, the outcome value or the files left on disk.
 * Expected messages are Chinese unless a test switches i18n::ENGLISH itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/files.hpp"
#include "core/docxml/docxml.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/transfer/transfer.hpp"

using namespace velto;
namespace fs = std::filesystem;

namespace {

using test_files::put;
using test_files::slurp;

model::Block image_of(std::string source) {
    model::ImageBlock image;
    image.source = {"src", std::move(source)};
    return model::Block::of_kind(std::move(image));
}

// The reference points into `block`, so the block must outlive it, and its kind must be an
// ImageBlock.
const std::string& source_of(const model::Block& block) {
    return model::get<model::ImageBlock>(block.kind).source.value;
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so tests of this fixture do not see each
        // other's files.
        base = fs::path(VELTO_TEST_OUTPUT) / "transfer" / info->name();
        // Leftovers of an earlier run must go first: an old notes.assets folder would upset the
        // count of copied files and the check that none exists.
        fs::remove_all(base);
        library = base / "library";
        fs::create_directories(library / "assets");
        ::setenv("VELTO_MD_HOME", library.c_str(), 1);
        // `exchange` selects Chinese and keeps the previous setting, which TearDown stores back
        // for whatever test runs next in this process.
        english = i18n::ENGLISH.exchange(false);
    }
    void TearDown() override {
        ::unsetenv("VELTO_MD_HOME");
        i18n::ENGLISH.store(english);
    }

    // Reads a Markdown file that is expected to load. `doc.error()` is evaluated just when the
    // check fails. A failure yields an empty document and the test goes on, so callers check the
    // block count before they index.
    model::Document read(const fs::path& path) {
        auto doc = transfer::read_markdown_document(path, library / "assets");
        EXPECT_TRUE(doc) << doc.error();
        return doc ? *doc : model::Document{};
    }

    fs::path base, library;
    bool english = false;
};

}  // namespace

// An escape needs two hex digits, in either case; an incomplete or malformed one stays as written.
// Several escapes may form one character: %E4%B8%AD gives the three UTF-8 bytes of 中.
TEST(PercentDecode, Cases) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"img/a%20b.png", "img/a b.png"},
        {"%zz", "%zz"},
        {"x%4", "x%4"},
        {"%4", "%4"},
        {"%E4%B8%AD", "中"},
        {"%e4%b8%ad.png", "中.png"},
        // A lone byte that is not UTF-8 leaves the whole text as it was.
        {"a%20%FF", "a%20%FF"},
        {"100%", "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(transfer::percent_decode(c.in), c.out) << c.in;
}

// The extension decides, whatever its case. "/x/.md" is unsupported because std::filesystem takes
// a leading dot as part of the name, which leaves no extension. The last row has a byte that is
// not UTF-8, which must end as Unsupported too.
TEST(ImportKind, ByExtensionWithoutCase) {
    struct Case {
        const char* path;
        transfer::ImportKind kind;
    } cases[] = {
        {"/x/Notes.MD", transfer::ImportKind::Markdown},   {"/x/a.Markdown", transfer::ImportKind::Markdown},
        {"/x/a.mark", transfer::ImportKind::Markdown},     {"/x/a.txt", transfer::ImportKind::Markdown},
        {"/x/a.XML", transfer::ImportKind::Xml},           {"/x/a.docx", transfer::ImportKind::Unsupported},
        {"/x/README", transfer::ImportKind::Unsupported},  {"/x/.md", transfer::ImportKind::Unsupported},
        {"/x/a.m\xff", transfer::ImportKind::Unsupported},
    };
    for (const auto& c : cases) EXPECT_EQ(transfer::import_kind(c.path), c.kind) << c.path;
}

// Each of the three separators becomes one underscore, so the stem cannot name a subfolder. A
// title of blanks counts as untitled and takes the same text as an empty title does on display.
TEST(ExportFileStem, SeparatorsAndUntitled) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("a/b:c\\d");
    EXPECT_EQ(transfer::export_file_stem(doc), "a_b_c_d");
    doc.title = model::RichText::plain("  ");
    EXPECT_EQ(transfer::export_file_stem(doc), settings::display_title(""));
}

// Relative sources are decoded and joined to the folder, and a file URL becomes a plain path. Web
// and data sources stay untouched, so the %20 of the web address survives. The quote and the table
// check that the walk goes into child blocks and table cells, not just the top level.
TEST_F(Transfer, ImageSourcesResolveAgainstTheFileFolder) {
    std::vector<model::Block> blocks;
    blocks.push_back(image_of("img/a%20b.png"));
    blocks.push_back(image_of("file:///tmp/x.png"));
    blocks.push_back(image_of("https://example.com/a%20b.png"));
    blocks.push_back(image_of("data:image/png;base64,AAAA"));
    blocks.push_back(image_of("/abs/y.png"));
    model::Block quote = model::Block::of_kind(model::kinds::Quote{});
    quote.children.push_back(image_of("nested.png"));
    blocks.push_back(quote);
    model::Table table;
    table.rows.resize(1);
    table.rows[0].resize(1);
    table.rows[0][0].blocks.push_back(image_of("cell.png"));
    blocks.push_back(model::Block::of_kind(std::move(table)));
    model::BlockList list(std::move(blocks));

    transfer::resolve_image_sources(list, "/docs");
    const auto& out = std::as_const(list);
    EXPECT_EQ(source_of(out[0]), "/docs/img/a b.png");
    EXPECT_EQ(source_of(out[1]), "/tmp/x.png");
    EXPECT_EQ(source_of(out[2]), "https://example.com/a%20b.png");
    EXPECT_EQ(source_of(out[3]), "data:image/png;base64,AAAA");
    EXPECT_EQ(source_of(out[4]), "/abs/y.png");
    EXPECT_EQ(source_of(out[5].children[0]), "/docs/nested.png");
    EXPECT_EQ(source_of(model::get<model::Table>(out[6].kind).rows[0][0].blocks[0]), "/docs/cell.png");
}

// The file name gives the title. A leading heading with the same text is dropped, since the title
// would repeat it; a different heading stays as the first block.
TEST_F(Transfer, MarkdownFileTitleAndLeadingHeading) {
    put(base / "Meeting.md", "# Meeting\n\nfirst line\n");
    model::Document same = read(base / "Meeting.md");
    EXPECT_EQ(same.title.text, "Meeting");
    ASSERT_EQ(same.blocks.size(), 1u);
    EXPECT_EQ(std::as_const(same.blocks)[0].text.text, "first line");
    EXPECT_FALSE(same.icon);
    EXPECT_FALSE(same.cover);

    // The stem " Meeting " is trimmed to "Meeting". It differs from "Agenda", so heading and
    // paragraph make two blocks.
    put(base / " Meeting .md", "# Agenda\n\nx\n");
    model::Document other = read(base / " Meeting .md");
    EXPECT_EQ(other.title.text, "Meeting");
    ASSERT_EQ(other.blocks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<model::kinds::Heading>(std::as_const(other.blocks)[0].kind));
}

TEST_F(Transfer, ByteOrderMarksAndBadBytes) {
    // Both byte order marks are removed, and the rest is blank. The document still gets one empty
    // paragraph rather than no blocks.
    put(base / "empty.txt", "\xEF\xBB\xBF\xEF\xBB\xBF  \n\n");
    model::Document empty = read(base / "empty.txt");
    ASSERT_EQ(empty.blocks.size(), 1u);
    EXPECT_EQ(std::as_const(empty.blocks)[0].text.text, "");
    EXPECT_TRUE(std::holds_alternative<model::kinds::Paragraph>(std::as_const(empty.blocks)[0].kind));

    // The invalid byte becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because
    // "\xffb" would be read as a single hex escape.
    put(base / "bad.md",
        "a\xff"
        "b\n");
    model::Document bad = read(base / "bad.md");
    EXPECT_EQ(std::as_const(bad.blocks)[0].text.text,
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(Transfer, ImportFilesThatFail) {
    const fs::path assets = library / "assets";
    put(base / "a.docx", "x");
    EXPECT_EQ(transfer::read_import_file(base / "a.docx", assets).error(), "文件格式不支持");
    EXPECT_FALSE(transfer::read_import_file(base / "missing.md", assets));
    put(base / "broken.xml", "<not a document");
    EXPECT_FALSE(transfer::read_import_file(base / "broken.xml", assets));
    // Too large to read: refused from its size alone.
    {
        std::ofstream big(base / "big.md", std::ios::binary);
        // Seeking to the limit and writing one byte makes a file of MAX_IMPORT_BYTES + 1, the
        // smallest size over the limit, without writing the bytes before it. The inner scope
        // closes the stream, so the size is on disk before the import looks at it.
        big.seekp(static_cast<std::streamoff>(transfer::MAX_IMPORT_BYTES));
        big.put('x');
    }
    EXPECT_FALSE(transfer::read_import_file(base / "big.md", assets));

    // The counterpart to the failures: XML from write_document is accepted and keeps its title.
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("Kept");
    put(base / "good.xml", docxml::write_document(doc));
    auto good = transfer::read_import_file(base / "good.xml", assets);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->title.text, "Kept");
}

TEST_F(Transfer, ExportTextOnlyAndAllContent) {
    // Both images are called a.png. A copy that used the bare name would overwrite the first with
    // the second, and the count of 2 below would fail.
    put(library / "assets/one/a.png", "first");
    put(library / "assets/two/a.png", "second");
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("Notes");
    doc.blocks.push_back(image_of((library / "assets/one/a.png").string()));
    doc.blocks.push_back(image_of((library / "assets/two/a.png").string()));

    const fs::path text_only = base / "out/notes.md";
    put(text_only, "an older and longer file that is replaced");
    // The outcome holds whether the file was written and how many assets failed. Text only copies
    // nothing, so {true, 0} comes with no notice and no assets folder.
    auto outcome = transfer::write_export({transfer::ExportScope::TextOnly, doc, {}}, text_only);
    EXPECT_EQ(outcome, (transfer::ExportOutcome{true, 0}));
    EXPECT_FALSE(transfer::export_notice(outcome));
    EXPECT_FALSE(fs::exists(base / "out/notes.assets"));
    EXPECT_EQ(slurp(text_only).find("older"), std::string::npos);

    // No extension: the Markdown goes to the name itself, assets beside it.
    const fs::path bare = base / "out/notes";
    outcome = transfer::write_export({transfer::ExportScope::AllContent, doc, {}}, bare);
    EXPECT_EQ(outcome, (transfer::ExportOutcome{true, 0}));
    std::size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(base / "out/notes.assets")) copied += entry.is_regular_file();
    EXPECT_EQ(copied, 2u);
    // Links are relative to the Markdown file, so file and folder can be moved together.
    EXPECT_NE(slurp(bare).find("(notes.assets/"), std::string::npos);
}

TEST_F(Transfer, ExportFailuresAndTheirNotices) {
    put(library / "assets/a.png", "x");
    model::Document doc = model::Document::create();
    doc.blocks.push_back(image_of((library / "assets/a.png").string()));
    // This file is never created, so one of two copies fails. The Markdown is still written, which
    // gives {true, 1}.
    doc.blocks.push_back(image_of((library / "assets/missing.png").string()));
    auto partial = transfer::write_export({transfer::ExportScope::AllContent, doc, {}}, base / "p.md");
    EXPECT_EQ(partial, (transfer::ExportOutcome{true, 1}));
    EXPECT_EQ(transfer::export_notice(partial), "已导出，但有 1 个图片或附件未能复制");
    // The notice follows the language at the time of the call, so one outcome can be worded both
    // ways.
    i18n::ENGLISH.store(true);
    EXPECT_EQ(transfer::export_notice(partial), "Exported, but 1 images or attachments could not be copied");
    i18n::ENGLISH.store(false);

    // A write that fails leaves the existing file whole.
    const fs::path kept = base / "kept.md";
    put(kept, "old");
    // A folder that is not empty takes the temporary name beside the target, so the new text
    // cannot be put there, and "old" must survive.
    fs::create_directories(base / "kept.md.tmp/blocker");
    auto failed = transfer::write_export({transfer::ExportScope::TextOnly, doc, {}}, kept);
    EXPECT_FALSE(failed.written);
    EXPECT_EQ(transfer::export_notice(failed), "导出失败，请重试");
    EXPECT_EQ(slurp(kept), "old");
}
