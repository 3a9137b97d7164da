/*
 * Checks the helpers behind the home grid's cards by calling them directly: column and card sizes,
 * gaps and text metrics of preview blocks, code lines and their coloured runs, countdowns,
 * fingerprints and the preview read from a document file. Most tests walk a table of cases and
 * name the failing one in the trace or message. Rows reach the fingerprint in two steps: a
 * ChildIndex groups them by parent, then child_rows picks one parent's group. The tests share no
 * state beyond the small builders below, and only the last one touches the disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/docxml/docxml.hpp"
#include "core/store/store.hpp"
#include "src/home/grid.hpp"

using namespace velto;
using namespace velto::home;
using model::Block;
using model::BlockKind;

namespace {

Block of(BlockKind kind) { return Block::of_kind(std::move(kind)); }
Block heading(std::uint8_t level) { return of(model::kinds::Heading{level, false}); }

// Sets just the identity, parent, title and icon. The other fields keep their defaults, so two
// rows built here can differ in these four alone, which the fingerprint cases rely on.
DocRow child(std::string id, std::string parent, std::string title, std::optional<std::string> icon = {}) {
    DocRow r;
    r.id = std::move(id);
    r.parent = std::move(parent);
    r.title = std::move(title);
    r.icon = std::move(icon);
    return r;
}

}  // namespace

TEST(GridGeometry, ColumnsFollowTheContentWidth) {
    struct Case {
        float window;
        bool sidebar;
        float sidebar_width;
        std::size_t rows;
        std::size_t columns;
        float card_width;
        std::size_t items;
    };
    // Cards stand 16 apart, so 600 with three columns leaves 600 - 32 = 568 to share. The count
    // stops at four: 880 would fit floor(896 / 176) = 5, yet four are expected. The last value is
    // the number of grid rows, rounded up: 7 cards in 3 columns need 3, and no cards need 0.
    const Case cases[] = {
        // J = W - S - 48.
        {648, false, 0, 7, 3, 568.f / 3, 3},            // J = 600: a = 2, so floor(616 / 176) = 3
        {928, false, 0, 8, 4, (880.f - 48) / 4, 2},     // J = 880: a = 4
        {188, false, 0, 1, 1, 140, 1},                  // J = 140: floor(156 / 176) = 0, raised to 1
        {1328, true, 280, 9, 4, (1000.f - 48) / 4, 3},  // sidebar kept at its stored 280
        {900, true, 100, 2, 3, (612.f - 32) / 3, 1},    // a stored width below 240 is raised to 240
        {20, false, 0, 0, 1, 1, 0},                     // J is at least 1
        {NAN, false, 0, 3, 1, 1, 3},                    // a width that is no number counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const auto g = grid_geometry(c.window, c.sidebar, c.sidebar_width, c.rows);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_NEAR(g.card_width, c.card_width, 0.01);
        EXPECT_NEAR(g.card_height, c.card_width * 66 / 59, 0.01);
        EXPECT_EQ(g.items, c.items);
    }
    // The first case again with plain decimals, so the expected size does not rest on the
    // expressions used in the table: 568 / 3 = 189.33, and 189.33 * 66 / 59 = 211.8.
    const auto g = grid_geometry(648, false, 0, 7);
    EXPECT_NEAR(g.card_width, 189.33, 0.01);
    EXPECT_NEAR(g.card_height, 211.8, 0.05);
}

TEST(CardPreviewGaps, LargerOfAfterAndBefore) {
    const Block para = Block::paragraph("p");
    const Block bullet = of(model::kinds::Bulleted{});
    const Block code = of(model::kinds::Code{});
    const Block quote = of(model::kinds::Quote{});
    const Block h3 = heading(3);
    // Heading margins are read from the theme, so the expected gaps follow a change of the theme;
    // the other gaps are fixed numbers.
    const auto m3 = theme::heading_metrics(3);
    struct Case {
        const char* name;
        // Null for the first block of its container.
        const Block* previous;
        const Block* block;
        bool in_cell;
        float gap;
    };
    // Margins do not add up: a paragraph's 11 below and a code block's 16 above give 16, not 27. A
    // first heading keeps its top margin outside a cell, while a first code block inside a cell
    // gets 0. In a cell a heading's top margin is capped at 8 and then held to at least 6.
    const Case cases[] = {
        {"paragraph, heading", &para, &h3, false, std::max(11.f, m3.margin_top)},
        {"heading, paragraph", &h3, &para, false, m3.margin_bottom},
        {"first heading", nullptr, &h3, false, m3.margin_top},
        {"bullets", &bullet, &bullet, false, 5},
        {"paragraph, code", &para, &code, false, 16},
        {"quote, paragraph", &quote, &para, false, 14},
        {"first paragraph", nullptr, &para, false, 0},
        {"cell: first code", nullptr, &code, true, 0},
        {"cell: paragraph, code", &para, &code, true, 8},
        {"cell: paragraph, paragraph", &para, &para, true, 6},
        {"cell: heading", &para, &h3, true, std::max(6.f, std::min(m3.margin_top, 8.f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(block_gap(c.previous, *c.block, c.in_cell), c.gap);
    }
    // As the card places them, at 0.28.
    EXPECT_NEAR(block_gap(&bullet, bullet, false) * PREVIEW_SCALE, 1.4, 1e-5);
    // block_gap returns unscaled units and the caller applies the scale: 16 * 0.28 = 4.48.
    EXPECT_NEAR(block_gap(&para, code, false) * PREVIEW_SCALE, 4.48, 1e-5);
    EXPECT_NEAR(block_gap(&quote, para, false) * PREVIEW_SCALE, 3.92, 1e-5);
}

TEST(CardPreviewMetrics, KindsAndCells) {
    const auto code = block_text_metrics(of(model::kinds::Code{}));
    EXPECT_EQ(code, (theme::TextMetrics{13, 20, 16, 16}));
    EXPECT_EQ(block_text_metrics(heading(2)), theme::heading_metrics(2));
    const auto para = block_text_metrics(Block::paragraph("x"));
    EXPECT_GT(para.size, 0);
    // The same 11 that the gap table expects below a paragraph.
    EXPECT_EQ(para.margin_bottom, 11);
}

TEST(CardPreviewCode, LinesAndHighlightCuts) {
    struct LineCase {
        const char* code;
        std::vector<std::string_view> lines;
    };
    // The count is always one more than the number of line breaks, so a trailing break yields an
    // empty last line and empty code still yields one line.
    const LineCase line_cases[] = {
        {"a\nb\nc\n", {"a", "b", "c", ""}},
        {"", {""}},
        {"one", {"one"}},
        {"\n\n", {"", "", ""}},
    };
    for (const auto& c : line_cases) EXPECT_EQ(code_lines(c.code), c.lines) << c.code;

    const fw::Hsla red{0, 1, 0.5f, 1}, blue{0.6f, 1, 0.5f, 1};
    // Code "let x = 1\nfoo": a keyword span across the first line's start, a
    // comment span crossing the line break.
    const std::vector<CodeSpan> spans{{0, 3, red, false}, {8, 12, blue, true}, {0, 12, red, false}};
    // The line covers bytes 0 to 9, with the break at 9 left out. Span edges inside it cut it into
    // 0..3, 3..8 and 8..9, so the lengths add up to 9. The piece 8..9 lies in both the second and
    // the third span and takes the colour of the second, which is listed earlier.
    const auto first = code_line_runs(0, 9, spans);
    ASSERT_EQ(first.size(), 3u);  // cut at 3 and 8
    EXPECT_EQ(first[0].len, 3u);
    EXPECT_EQ(first[0].color, red);
    EXPECT_EQ(first[1].len, 5u);  // 3..8 lies whole only in the last span
    EXPECT_EQ(first[1].color, red);
    EXPECT_EQ(first[2].len, 1u);
    EXPECT_EQ(first[2].color, blue);
    // "foo" starts at 10, after the break. The comment span ends at 12, which leaves two bytes
    // inside it and one outside; the lengths are relative to the line, not to the code.
    const auto second = code_line_runs(10, 13, spans);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].len, 2u);
    EXPECT_EQ(second[0].color, blue);
    EXPECT_EQ(second[0].font.style, fw::FontStyle::italic);
    EXPECT_EQ(second[1].len, 1u);
    EXPECT_EQ(second[1].font.family, "Consolas");
    EXPECT_NE(second[1].color, blue);  // outside every span
}

TEST(CardPreviewCountdown, TimeLeftAndColour) {
    const std::int64_t start = 1'700'000'000'000;
    struct Case {
        double duration;
        std::int64_t start_ms;
        std::int64_t now_ms;
        CountdownLeft left;
    };
    // Durations are in seconds, clock values in milliseconds. With 1 ms gone, 100 s becomes 99 s,
    // shown as 1 minute 39. Days are not wrapped, and an elapsed countdown stays at zero instead
    // of going below. 1e300 must be clamped to the largest 64-bit value before conversion, because
    // converting an out-of-range double to an integer is undefined.
    const Case cases[] = {
        {86400 + 3600 + 60 + 1, start, start, {1, 1, 1, 1}},
        {120 * 86400.0, start, start, {120, 0, 0, 0}},
        {100, start, start + 1, {0, 0, 1, 39}},  // a started second counts as elapsed
        {100, 0, start, {0, 0, 0, 0}},           // never started
        {10, start, start + 60'000, {0, 0, 0, 0}},
        {NAN, start, start, {0, 0, 0, 0}},
        {1e300, start, start, {UINT64_MAX / 86400, (UINT64_MAX / 3600) % 24, (UINT64_MAX / 60) % 60, UINT64_MAX % 60}},
    };
    for (const auto& c : cases) {
        model::CountdownBlock cd;
        cd.duration = c.duration;
        cd.start_time = c.start_ms;
        EXPECT_EQ(countdown_left(cd, c.now_ms), c.left) << c.duration;
    }
    struct Colour {
        const char* text;
        std::uint32_t rgb;
    };
    // Leading hash signs are dropped, a plus sign is accepted and the case of the digits does not
    // matter. Text that gives no usable number falls back to 0x3A85F7; nine hex digits starting
    // with 1 need more than 32 bits, so they fall back too.
    const Colour colours[] = {
        {"#FF8800", 0xFF8800}, {"##ff8800", 0xFF8800}, {"+00ff00", 0x00FF00},
        {"orange", 0x3A85F7},  {"", 0x3A85F7},         {"#123456789", 0x3A85F7},
    };
    for (const auto& c : colours) EXPECT_EQ(countdown_rgb(c.text), c.rgb) << c.text;
}

TEST(CardFingerprint, ChangesWithEachInputAndNothingElse) {
    const std::vector<DocRow> rows{child("c1", "p", "One", "📘"), child("c2", "p", "Two")};
    const ChildIndex index(rows);
    const auto base = card_fingerprint(true, 100, child_rows(index, "p"));

    struct Case {
        const char* name;
        bool feishu;
        std::uint64_t modified;
        std::vector<DocRow> rows;
        bool changes;
    };
    // Differs from the base rows only in a child's text and a child's modification time, neither
    // of which may alter the fingerprint, although the card's own modification time must.
    auto body = rows;
    body[0].plain_text = "edited body";
    body[1].modified = 999;
    // In the case where a title moves, the titles joined together read "OneTwo" both before and
    // after, so the fingerprint has to keep the boundary between children. The order case rules
    // out combining children in a way that ignores their sequence.
    const Case cases[] = {
        {"feishu flag", false, 100, rows, true},
        {"modified", true, 101, rows, true},
        {"child title", true, 100, {child("c1", "p", "Uno", "📘"), child("c2", "p", "Two")}, true},
        {"child icon", true, 100, {child("c1", "p", "One", "📗"), child("c2", "p", "Two")}, true},
        {"icon removed", true, 100, {child("c1", "p", "One"), child("c2", "p", "Two")}, true},
        {"child order", true, 100, {child("c2", "p", "Two"), child("c1", "p", "One", "📘")}, true},
        {"child removed", true, 100, {child("c1", "p", "One", "📘")}, true},
        {"title moves between children", true, 100, {child("c1", "p", "OneT", "📘"), child("c2", "p", "wo")}, true},
        {"another parent's child", true, 100, {rows[0], rows[1], child("c3", "q", "Three")}, false},
        {"child body and times", true, 100, body, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildIndex other(c.rows);
        EXPECT_EQ(card_fingerprint(c.feishu, c.modified, child_rows(other, "p")) != base, c.changes);
    }
}

TEST(ChildIndex, GroupsByParentInRowOrder) {
    // The last row is left at its defaults and must land in neither group.
    const std::vector<DocRow> rows{child("a", "p", "A"), child("b", "q", "B"), child("c", "p", "C"), DocRow{}};
    const ChildIndex index(rows);
    const auto p = child_rows(index, "p");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->id, "a");
    EXPECT_EQ(p[1]->id, "c");
    EXPECT_EQ(child_rows(index, "q").size(), 1u);
    EXPECT_TRUE(child_rows(index, "nobody").empty());
}

TEST(BuildCardPreview, ReadableUnreadableAndNotAFile) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("velto-card-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("T");
    doc.blocks[0].text = model::RichText::plain("hello");
    doc.cover = model::DocumentCover{"/covers/x.png", 0, 0};
    {
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on file before the preview reads them.
        std::ofstream(dir / "good.xml") << docxml::write_document(doc);
        std::ofstream(dir / "broken.xml") << "<title>never closed";
        // The byte E9 is an accented e in Latin-1, but in UTF-8 it must be followed by two
        // continuation bytes, so the text is not valid UTF-8.
        std::ofstream(dir / "latin1.xml") << "<title>caf\xE9</title>";
    }
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // preview that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    const std::vector<DocRow> kids{child("k", "good", "Kid")};

    const auto good = build_card_preview(dir / "good.xml", kids, false);
    ASSERT_EQ(good.blocks.size(), 1u);
    EXPECT_EQ(good.blocks[0].text.text, "hello");
    EXPECT_EQ(good.cover_path, "/covers/x.png");
    // Bad markup, bad encoding, a path that is no regular file and an absent file all end in the
    // same empty preview, even though children are passed in.
    for (const char* name : {"broken.xml", "latin1.xml", "fifo.xml", "missing.xml"}) {
        SCOPED_TRACE(name);
        const auto p = build_card_preview(dir / name, kids, false);
        EXPECT_TRUE(p.blocks.empty());
        EXPECT_FALSE(p.cover_path);
    }
    std::filesystem::remove_all(dir);
}
