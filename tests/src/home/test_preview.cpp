/*
 * Checks how a document is turned into the small copy shown as its preview on the home page. Most
 * tests build blocks in memory, pass them through copy_of to preview_blocks and compare the result
 * with the source. One budget, lowered as blocks are copied, limits the whole copy, with further
 * limits on depth, text length and table size. The copies get new ids, so equation offsets are
 * handed over from the source's ids to theirs. Image sizes need real files, which a fixture keeps
 * in a temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/docxml/docxml.hpp"
#include "core/time/time.hpp"
#include "src/home/home.hpp"

using namespace velto;
using namespace velto::home;
using model::Block;
using model::BlockList;

namespace {

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

BlockList paragraphs(std::size_t n) {
    BlockList out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Block::paragraph("p"));
    return out;
}

// What one copy leaves behind: the blocks, the equation offsets under the new ids, and the budget
// still unspent. The budget starts full and preview_blocks lowers it in place, so a test can read
// the rest afterwards.
struct Copy {
    BlockList blocks;
    EquationOffsets offsets;
    std::uint32_t budget = PREVIEW_BUDGET;
};

Copy copy_of(const BlockList& blocks, bool english = false, const EquationOffsets& stored = {}) {
    Copy c;
    c.blocks = preview_blocks(blocks, c.budget, 0, stored, c.offsets, english);
    return c;
}

// Puts one inline object between two pieces of plain text. The object itself lives in the style of
// a run that covers a single OBJECT_CHAR; the text holds only that placeholder.
Block with_object(model::InlineValue value, std::string before = "a", std::string after = "b") {
    Block b = Block::paragraph("");
    b.text.push_styled(before, {});
    model::TextStyle style;
    style.object = docxml::inline_object_xml(std::move(value));
    b.text.push_styled(model::OBJECT_CHAR, style);
    b.text.push_styled(after, {});
    return b;
}

TEST(PreviewBlocks, BudgetSpentInDocumentOrder) {
    EXPECT_EQ(copy_of(paragraphs(100)).blocks.size(), 64u);

    // A table holding 70 blocks: the table takes one unit, its cells the next 63.
    model::Table table;
    // Five rows of two cells with seven paragraphs each make the 70 blocks. After the table's own
    // unit, 63 are left, enough for nine full cells, and the three paragraphs behind the table get
    // nothing, so the copy has one block at the top.
    table.widths = {100, 100};
    for (int r = 0; r < 5; ++r) {
        std::vector<model::TableCell> row(2);
        for (auto& cell : row) cell.blocks = paragraphs(7);
        table.rows.push_back(std::move(row));
    }
    BlockList doc{Block::of_kind(table)};
    for (auto& b : paragraphs(3)) doc.push_back(b);
    auto c = copy_of(doc);
    ASSERT_EQ(c.blocks.size(), 1u);
    std::size_t cells = 0;
    for (const auto& row : model::get<model::Table>(c.blocks[0].kind).rows)
        for (const auto& cell : row) cells += cell.blocks.size();
    EXPECT_EQ(cells, 63u);
    EXPECT_EQ(c.budget, 0u);
}

TEST(PreviewBlocks, DepthTextAndFolding) {
    // Ten levels: depth 0 to 9.
    Block deepest = Block::paragraph("9");
    // Built from the inside out, with each text naming its depth, so the text found at the end of
    // the walk tells where the copy stopped.
    for (int d = 8; d >= 0; --d) {
        Block parent = Block::paragraph(std::to_string(d));
        parent.children.push_back(deepest);
        deepest = parent;
    }
    // Only the outermost block is folded. Its copy must be open and still have its child, or the
    // preview would show one line.
    deepest.folded = true;
    auto c = copy_of(BlockList{deepest});
    const Block* at = &c.blocks[0];
    EXPECT_FALSE(at->folded);
    // Eight steps down reach depth 8, the last level kept; the block with text 9 is gone.
    for (int d = 1; d <= 8; ++d) {
        ASSERT_EQ(at->children.size(), 1u) << d;
        at = &at->children[0];
    }
    EXPECT_EQ(at->text.text, "8");
    EXPECT_TRUE(at->children.empty());

    struct Case {
        std::string text;
        std::string want;
    };
    // The limit counts characters, not bytes: 600 of 字 are 1800 bytes in UTF-8 and all stay, while
    // the 601st goes.
    const Case cases[] = {
        {repeat("字", 601), repeat("字", 600)},
        {repeat("a", 600), repeat("a", 600)},
        {"", ""},
    };
    for (const auto& k : cases) {
        auto t = copy_of(BlockList{Block::paragraph(k.text)});
        EXPECT_EQ(t.blocks[0].text.text, k.want);
    }
}

// Every numbered copy carries its number outright. An item without a start continues the run, so 5
// is followed by 6, and the paragraph x ends the run, so the last item is 1 again.
TEST(PreviewBlocks, NumberingAndFreshIds) {
    auto numbered = [](std::optional<std::uint32_t> start) { return Block::of_kind(model::kinds::Numbered{start}); };
    BlockList doc{numbered({}), numbered({}), numbered(5), numbered({}), Block::paragraph("x"), numbered({})};
    auto c = copy_of(doc);
    std::vector<std::optional<std::uint32_t>> starts;
    for (const auto& b : c.blocks)
        if (auto* n = std::get_if<model::kinds::Numbered>(&b.kind)) starts.push_back(n->start);
    EXPECT_EQ(starts, (std::vector<std::optional<std::uint32_t>>{1, 2, 5, 6, 1}));
    for (std::size_t i = 0; i < doc.size(); ++i) EXPECT_NE(c.blocks[i].id, doc[i].id);
}

TEST(PreviewBlocks, TablesAreCutToSixBySix) {
    model::Table table;
    table.widths.assign(8, 80);
    for (int r = 0; r < 8; ++r) table.rows.emplace_back(8, model::TableCell{});
    // Spans are shortened to what is left of the cut table: from column 4 only 6 - 4 = 2 columns
    // remain, and from row 3 only 6 - 3 = 3 rows. The covered cell beside the first span stays
    // covered, with a colspan of 0.
    table.rows[0][4].colspan = 4;
    table.rows[3][1].rowspan = 5;
    table.rows[0][5] = model::TableCell::covered();
    table.header_rows = 1;
    auto c = copy_of(BlockList{Block::of_kind(table)});
    const auto& t = model::get<model::Table>(c.blocks[0].kind);
    EXPECT_EQ(t.widths.size(), 6u);
    ASSERT_EQ(t.rows.size(), 6u);
    for (const auto& row : t.rows) EXPECT_EQ(row.size(), 6u);
    EXPECT_EQ(t.rows[0][4].colspan, 2u);
    EXPECT_EQ(t.rows[3][1].rowspan, 3u);
    EXPECT_EQ(t.rows[0][5].colspan, 0u);
    EXPECT_EQ(t.header_rows, 1u);
}

class PreviewImages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("velto-preview-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(PreviewImages, SizesFromTheFileHeader) {
    // Thirteen bytes with no picture data, so the size can only come from the header. The length
    // is passed along because the zero bytes would otherwise end the string early.
    const auto gif = dir / "pic.gif";
    // 600 x 400, little-endian in the logical screen descriptor.
    std::ofstream(gif, std::ios::binary) << std::string("GIF89a\x58\x02\x90\x01\0\0\0", 13);
    const auto fifo = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string source;
        std::optional<float> w, h;
        float want_w, want_h;
    };
    // One stored side gives the other by the file's ratio: 300 * 400 / 600 = 200. Two stored sides
    // are kept even when they do not fit that ratio. Where no size can be had, 690 by 460 is used.
    // A width of 0.25 would give a height of about 0.17, and both are raised to 1.
    const Case cases[] = {
        {"stored width only", gif.string(), 300, {}, 300, 200},
        {"stored height only", gif.string(), {}, 100, 150, 100},
        {"nothing stored", gif.string(), {}, {}, 600, 400},
        {"both stored", gif.string(), 10, 20, 10, 20},
        {"remote", "https://example.com/a.png", {}, {}, 690, 460},
        {"missing file", (dir / "none.png").string(), {}, {}, 690, 460},
        // Never opened for reading, so never waits for a writer.
        {"a FIFO", fifo.string(), {}, {}, 690, 460},
        {"tiny stored width", gif.string(), 0.25f, {}, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        model::ImageBlock img;
        img.source = {"src", k.source};
        img.width = k.w;
        img.height = k.h;
        auto c = copy_of(BlockList{Block::of_kind(img)});
        const auto& out = model::get<model::ImageBlock>(c.blocks[0].kind);
        // A side left unset turns into -1, which no case wants, so it fails the comparison.
        EXPECT_FLOAT_EQ(out.width.value_or(-1), k.want_w);
        EXPECT_FLOAT_EQ(out.height.value_or(-1), k.want_h);
    }
}

std::size_t object_runs(const model::RichText& t) {
    return static_cast<std::size_t>(std::count_if(t.runs.begin(), t.runs.end(),
                                                  [](const model::StyleRun& r) { return r.style.object.has_value(); }));
}

TEST(PreviewBlocks, InlineObjectsBecomeText) {
    // Made from local time and turned into milliseconds, so the expected texts hold in whatever
    // time zone the test runs.
    const std::int64_t at = time::local_to_unix(2025, 3, 9, 14, 5) * 1000;
    model::Reminder timed{at, at, true, false};
    model::Reminder all_day{at, at, true, true};
    struct Case {
        std::string name;
        model::InlineValue value;
        bool english;
        std::string text;
        bool bold = false;
        bool link = false;
    };
    // A label takes the place of the one placeholder between a and b. Buttons come out bold,
    // mentions and files as links, an empty mention label as Untitled, and a label of 200
    // characters is cut to 160.
    const Case cases[] = {
        {"reminder, English", timed, true, "a2025-03-09 14:05b"},
        {"reminder, Chinese", timed, false, "a2025年3月9日 14:05b"},
        {"all-day, English", all_day, true, "a2025-03-09b"},
        {"all-day, Chinese", all_day, false, "a2025年3月9日b"},
        {"button", model::InlineButton{"Go", "x"}, false, "aGob", true},
        {"mention without label", model::DocMention{"id", ""}, true, "aUntitledb", false, true},
        {"file", model::FileCard{{"path", "/f.pdf"}, "f.pdf"}, false, "af.pdfb", false, true},
        {"other element", model::InlineElement{"widget"}, false, "awidgetb"},
        {"long label", model::InlineButton{repeat("x", 200), "x"}, false, "a" + repeat("x", 160) + "b", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = copy_of(BlockList{with_object(k.value)}, k.english);
        const auto& text = c.blocks[0].text;
        EXPECT_EQ(text.text, k.text);
        // Offset 2 lies within the label in each case: a takes offset 0, and even the shortest
        // label, Go, covers 1 and 2.
        const auto style = text.style_at(2);
        EXPECT_EQ(object_runs(text), 0u);
        EXPECT_EQ(style.bold, k.bold);
        EXPECT_EQ(style.link.has_value(), k.link);
    }

    // A formula keeps its object; a stray U+FFFC without one is dropped.
    auto f = copy_of(BlockList{with_object(model::InlineFormula{"x^2"})});
    EXPECT_EQ(f.blocks[0].text.text, "a" + std::string(model::OBJECT_CHAR) + "b");
    EXPECT_EQ(object_runs(f.blocks[0].text), 1u);
    auto stray =
        copy_of(BlockList{Block::paragraph("a\xEF\xBF\xBC"
                                           "b")});
    EXPECT_EQ(stray.blocks[0].text.text, "ab");
}

// Offsets are stored by block id, and the copies have other ids, so the map made from the source
// would find nothing for them. preview_blocks therefore fills a second map. The block plain has no
// formula and so no entry in either.
TEST(PreviewBlocks, EquationOffsetsFollowTheCopies) {
    BlockList doc{with_object(model::InlineFormula{"\\begin{equation}x\\end{equation}"}), Block::paragraph("plain"),
                  with_object(model::InlineFormula{"y"})};
    // Taken from the whole source before copying; the third block gets 1 because the equation in
    // the first comes before it.
    const auto stored = equation_offsets(doc);
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(doc[0].id), 0u);
    EXPECT_EQ(stored.at(doc[2].id), 1u);
    auto c = copy_of(doc, false, stored);
    EXPECT_EQ(c.offsets.at(c.blocks[0].id), 0u);
    EXPECT_EQ(c.offsets.at(c.blocks[2].id), 1u);
    EXPECT_FALSE(c.offsets.contains(c.blocks[1].id));
}

// A budget of 2 pays for a and b in the first list; c is left out and the second list stays empty.
// The child old is replaced, not added to.
TEST(FillSubpageLists, SharesTheBudget) {
    std::vector<DocRow> rows(3);
    rows[0].id = "a";
    rows[0].title = "Plans";
    rows[0].icon = "📘";
    rows[1].id = "b";
    rows[2].id = "c";
    // These pointers lead into rows, which must not grow or go away while they are in use.
    std::vector<const DocRow*> subdocs{&rows[0], &rows[1], &rows[2]};
    BlockList copy{Block::of_kind(model::kinds::SubPageList{}), Block::of_kind(model::kinds::SubPageList{})};
    copy[0].children.push_back(Block::paragraph("old"));
    std::uint32_t budget = 2;
    fill_subpage_lists(copy, subdocs, budget, true);
    ASSERT_EQ(copy[0].children.size(), 2u);
    EXPECT_EQ(copy[0].children[0].text.text, "📘 Plans");
    EXPECT_EQ(copy[0].children[1].text.text, "Untitled");
    EXPECT_TRUE(copy[1].children.empty());
    EXPECT_EQ(budget, 0u);

    const auto entries = doc_rows(subdocs);
    EXPECT_EQ(entries, (std::vector<SubpageEntry>{{"a", "Plans", "📘"}, {"b", "", {}}, {"c", "", {}}}));
}

}  // namespace
