/*
 * Drives the editor's copy and paste through a clipboard slot that the tests read and fill
 * directly. A copy leaves plain text for other programs and, as metadata, a JSON string holding
 * the document's XML, from which blocks can be rebuilt. The paste tests put text, metadata, HTML
 * or images in the slot, place the caret or a selection, paste, and then compare the blocks.
 * Between them they show which form wins and what a damaged, oversized or empty clipboard falls
 * back to.
 */
#include <nlohmann/json.hpp>

#include "core/docxml/docxml.hpp"
#include "core/i18n/i18n.hpp"
#include "core/paste_html/paste_html.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

// The editor's own copy and paste, not the recording host's.
struct ClipFixture : EditorFixture {
    explicit ClipFixture(Document doc) : EditorFixture(std::move(doc)) {}
    // Returns a reference to the slot, so a test can assign an item before a paste and read the
    // one left by a copy.
    std::optional<fw::ClipboardItem>& clipboard() { return services().clipboard; }
    // The result of copy_selection is carried out of the update closure through a local variable;
    // false means that there was nothing to copy.
    bool copy() {
        bool ok = false;
        update([&](Editor& e, EditorContext& cx) { ok = e.copy_selection(cx); });
        return ok;
    }
    void paste(bool plain = false) {
        update([&](Editor& e, EditorContext& cx) { e.paste(plain, cx); });
    }
    // Lists the top-level blocks only. Text inside table cells or child blocks does not appear,
    // and neither does the title.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& b : doc().blocks) out.push_back(b.text.text);
        return out;
    }
};

// Undoes the two layers of the metadata, first the JSON string and then the XML inside it. Missing
// metadata or unreadable XML gives nullopt, but malformed JSON or a JSON value other than a string
// throws, so this is for items the editor has written.
std::optional<Document> metadata_doc(const fw::ClipboardItem& item) {
    auto meta = item.metadata();
    if (!meta) return std::nullopt;
    auto xml = nlohmann::json::parse(*meta).get<std::string>();
    auto doc = docxml::parse_document(xml);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

TEST(Copy, CaretCopiesNothingAndATextSelectionItsCharacters) {
    ClipFixture f(doc_of({para("hello world")}));
    // Filled beforehand so that the failed copy can be seen to leave the old content in place.
    f.clipboard() = fw::ClipboardItem::from_text("before");
    f.caret(f.id(0), 3);
    EXPECT_FALSE(f.copy());
    EXPECT_EQ(f.clipboard()->text(), "before");

    // Offsets 6 to 11 of "hello world" are the five letters of "world"; the end offset is
    // exclusive.
    f.select({f.id(0), 6}, {f.id(0), 11});
    ASSERT_TRUE(f.copy());
    EXPECT_EQ(f.clipboard()->text(), "world");
    const auto doc = metadata_doc(*f.clipboard());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->title.is_empty());
    ASSERT_EQ(doc->blocks.size(), 1u);
    EXPECT_EQ(doc->blocks[0].text.text, "world");
}

TEST(Copy, CellSelectionGivesATableAndTheCellTexts) {
    model::Table table;
    // The widths give the table its two columns, matching the two cells pushed into each row
    // below.
    table.widths.assign(2, 100.0f);
    for (const char* row : {"ab", "cd"}) {
        auto& r = table.rows.emplace_back();
        for (int c = 0; c < 2; ++c) {
            auto cell = model::TableCell::create();
            cell.blocks[0].text = RichText::plain(std::string(1, row[c]));
            r.push_back(std::move(cell));
        }
    }
    ClipFixture f(doc_of({Block::of_kind(std::move(table)), para("")}));
    // The range covers rows 0 to 1 of column 0. With the rows "ab" and "cd" that picks "a" and
    // "c", which the plain text puts on separate lines.
    f.update([&](Editor& e, EditorContext&) { e.core.cell_selection = CellSelection{f.id(0), 0, 0, 1, 0}; });
    ASSERT_TRUE(f.copy());
    EXPECT_EQ(f.clipboard()->text(), "a\nc");
    const auto doc = metadata_doc(*f.clipboard());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->blocks.size(), 1u);
    // The metadata keeps the selected cells as a table, although the plain text has only their
    // lines.
    EXPECT_EQ(doc->blocks[0].tag(), model::BlockTag::Table);
}

TEST(Paste, CopiedBlocksRoundTripAndLandAfterABlockSelection) {
    ClipFixture f(doc_of({bold_para("one"), para("two"), para("three")}));
    // The first two blocks are both the source of the copy and the place of the paste, since the
    // selection is still there when paste runs.
    f.update([&](Editor& e, EditorContext&) { e.core.block_selection = BlockSelection{f.id(0), f.id(1)}; });
    ASSERT_TRUE(f.copy());
    f.paste();
    // The selected blocks stay; the copy goes in at the end of the last one.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"one", "twoone", "two", "three"}));
    // The first copied block joins the text of "two", giving "twoone". Offsets 3 to 6 are the
    // joined "one", which must keep its bold.
    EXPECT_TRUE(f.doc().blocks[1].text.range_all(3, 6, [](const model::TextStyle& s) { return s.bold; }));
    EXPECT_FALSE(f.core().block_selection);
}

TEST(Paste, FragmentBeforeTextEvenInCodeAndPlainPasteTakesOnlyText) {
    ClipFixture f(doc_of({para("ab"), code("x")}));
    f.select({f.id(0), 0}, {f.id(0), 2});
    ASSERT_TRUE(f.copy());
    f.caret(f.id(1), 1);
    // The clipboard also holds a document fragment from the copy. A plain paste leaves it aside
    // and puts "ab" behind the "x" without adding a block.
    f.paste(true);
    EXPECT_EQ(f.text(1), "xab");
    EXPECT_EQ(f.doc().blocks.size(), 2u);
}

TEST(Paste, DamagedOrOversizedMetadataFallsBackToTheText) {
    // The payload alone is as long as the limit, and dump adds two quotes, so the metadata is 2
    // bytes over. It is valid JSON, so only its size can rule it out.
    const std::string huge = nlohmann::json(std::string(CLIPBOARD_METADATA_MAX_BYTES, 'x')).dump();
    // Each entry fails at another stage: JSON that is not a string, a JSON string with broken XML,
    // text that is not JSON, and metadata over the size limit.
    for (const std::string& meta :
         {std::string("{\"not\":\"a string\"}"), std::string("\"<unclosed\""), std::string("not json"), huge}) {
        ClipFixture f(doc_of({para("")}));
        f.clipboard() = fw::ClipboardItem::from_text("plain", meta);
        f.caret(f.id(0), 0);
        f.paste();
        // Only the first 30 characters go into the failure message, as the oversized entry would
        // flood the output.
        EXPECT_EQ(f.text(0), "plain") << meta.substr(0, 30);
    }
}

TEST(Paste, EmptyClipboardDoesNothing) {
    ClipFixture f(doc_of({para("ab")}));
    // Counted before the paste so that an empty clipboard is shown to send no event, besides
    // leaving the text alone.
    const auto events = f.events.size();
    f.paste();
    EXPECT_EQ(f.text(0), "ab");
    EXPECT_EQ(f.events.size(), events);
}

TEST(Paste, HtmlOfOnePlainParagraphIsPastedAsText) {
    struct Case {
        std::string html, text;
        std::vector<std::string> want;
    };
    // The leading space in " hello" tells the two sources apart, since it exists only in the plain
    // text. A link whose target equals its text counts as plain too. A heading followed by a
    // paragraph has structure, so there the HTML wins and gives two blocks.
    const Case cases[] = {
        // The text itself goes in, not the paragraph made of the HTML.
        {"<p>hello</p>", " hello", {" hello"}},
        {"<p><a href=\"http://a.com\">http://a.com</a></p>", "http://a.com", {"http://a.com"}},
        {"<h1>Title</h1><p>x</p>", "Title x", {"Title", "x"}},
    };
    for (const auto& c : cases) {
        ClipFixture f(doc_of({para("")}));
        f.clipboard() = fw::ClipboardItem::from_html(c.text, c.html);
        f.caret(f.id(0), 0);
        f.paste();
        EXPECT_EQ(f.texts(), c.want) << c.html;
    }
    // Another link target than the text keeps the blocks, with the link.
    ClipFixture f(doc_of({para("")}));
    f.clipboard() = fw::ClipboardItem::from_html("click", "<p><a href=\"http://a.com\">click</a></p>");
    f.caret(f.id(0), 0);
    f.paste();
    EXPECT_EQ(f.doc().blocks[0].text.style_at(1).link, std::optional<std::string>("http://a.com"));
}

TEST(Paste, HtmlOverTheCapGivesWayToTheTextWithANotice) {
    // Both limits are equal, so HTML built from the general paste limit is sure to exceed the HTML
    // limit too.
    static_assert(paste::MAX_PASTE_HTML_BYTES == paste::MAX_PASTE_BYTES);
    ClipFixture f(doc_of({para("keep"), para("")}));
    // The heading tags add 4 + 5 = 9 bytes to a body that already fills the limit. The plain text
    // beside it is short and carries bold markup, which shows below that it was really parsed.
    f.clipboard() =
        fw::ClipboardItem::from_html("x\n**y**", "<h1>" + std::string(paste::MAX_PASTE_BYTES, 'a') + "</h1>");
    f.caret(f.id(1), 0);
    f.paste();
    // The HTML is left unread; its plain text, under the cap, is read as usual.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"keep", "x", "y"}));
    EXPECT_TRUE(f.doc().blocks[2].text.style_at(1).bold);
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, i18n::tr(paste::HTML_TOO_LARGE));
}

TEST(Paste, SystemHtmlPastesAHeadingAndABoldRun) {
    ClipFixture f(doc_of({para("")}));
    f.clipboard() = fw::ClipboardItem::from_html("Head\nsome bold", "<h2>Head</h2><p>some <b>bold</b></p>");
    f.caret(f.id(0), 0);
    f.paste();
    ASSERT_GE(f.doc().blocks.size(), 2u);
    EXPECT_EQ(f.doc().blocks[0].tag(), model::BlockTag::Heading);
    EXPECT_EQ(f.text(0), "Head");
    EXPECT_EQ(f.text(1), "some bold");
    // In "some bold" the bold run starts at offset 5, so offset 6 lies inside it.
    EXPECT_TRUE(f.doc().blocks[1].text.style_at(6).bold);
    // In the title HTML is not used.
    ClipFixture t(doc_of({para("")}));
    t.clipboard() = fw::ClipboardItem::from_html("Head", "<h2>Head</h2>");
    // Block id 0 addresses the title and not a block of the page, as the check on the title's text
    // shows.
    t.caret(0, 0);
    t.paste();
    EXPECT_EQ(t.doc().title.text, "Head");
}

// The bytes are static, but each call returns a vector of its own that the clipboard image can
// own.
std::vector<std::uint8_t> tiny_png() {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
        0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return {std::begin(png), std::end(png)};
}

// The item starts with an empty string entry, so a normal paste has to get past it to find the
// image, while a plain paste stops at the empty text.
TEST(Paste, AnImageEntryInsertsAnImageWithTheCaretAfterIt) {
    ClipFixture f(doc_of({para("text")}));
    f.clipboard() = fw::ClipboardItem{
        {fw::ClipboardString{"", std::nullopt}, fw::ClipboardImage{fw::ImageFormat::Png, tiny_png()}}};
    f.caret(f.id(0), 4);
    f.paste(true);
    EXPECT_EQ(f.doc().blocks.size(), 1u) << "a plain paste of an empty text inserts nothing";
    f.paste();
    // One paste adds two blocks: the image and a text block after it, which gives the caret a
    // place to stand.
    ASSERT_EQ(f.doc().blocks.size(), 3u);
    EXPECT_EQ(f.doc().blocks[1].tag(), model::BlockTag::Image);
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(2), 0}));

    // Bytes the intake refuses show its message and insert nothing.
    f.clipboard() = fw::ClipboardItem{{fw::ClipboardImage{fw::ImageFormat::Png, {1, 2, 3}}}};
    f.paste();
    // The count is still 3 from the paste before, so the refused bytes have added neither an image
    // nor an empty block.
    EXPECT_EQ(f.doc().blocks.size(), 3u);
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(f.ed().image.toast->level, ToastLevel::Error);
}

}  // namespace
