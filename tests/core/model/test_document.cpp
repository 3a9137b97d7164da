/*
 * Builds small block trees by hand, runs a model function over them and compares the outcome with
 * values worked out in advance. Ids come from a shared counter, so the tests compare them with
 * each other and not with fixed numbers. Copying a block keeps its ids, which lets a test edit a
 * copy and still have it match the first block, while clone_with_fresh_ids breaks that match. The
 * tests that walk a tree also put content inside children and table cells, as a walk that stopped
 * at the top level would miss it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <variant>

#include "core/model/kind_facts.hpp"
#include "core/model/model.hpp"

using namespace velto::model;

namespace {

InlineObject mention(std::string doc, std::string label) {
    // Both strings are used twice, so they are copied into the DocMention; moving them there could
    // leave the xml to be built from emptied strings.
    return InlineObject{DocMention{doc, label}, "<mention doc=\"" + doc + "\">" + label + "</mention>"};
}

TextStyle with_object(InlineObject obj) {
    TextStyle s;
    s.object = std::move(obj);
    return s;
}

// Makes a rows by cols table with one width per column. Each cell comes from TableCell::create,
// which gives it a first block, and the tests rely on that when they write to blocks[0].
Block table_block(std::size_t rows, std::size_t cols) {
    Table table;
    table.widths.assign(cols, 100.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        auto& row = table.rows.emplace_back();
        for (std::size_t c = 0; c < cols; ++c) row.push_back(TableCell::create());
    }
    return Block::of_kind(std::move(table));
}

}  // namespace

TEST(Document, NewHasOneEmptyParagraphWithAFreshId) {
    // An id taken just before the document is created serves as a lower bound, so the check holds
    // whatever other tests have used up.
    BlockId before = next_block_id();
    Document doc = Document::create();
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(doc.blocks[0].tag(), BlockTag::Paragraph);
    EXPECT_TRUE(doc.blocks[0].text.is_empty());
    EXPECT_GT(doc.blocks[0].id, before);
    EXPECT_TRUE(doc.title.runs.empty());
    EXPECT_FALSE(doc.icon);
    EXPECT_FALSE(doc.cover);
    EXPECT_NE(next_block_id(), 0u);
}

TEST(Document, CloneKeepsIdsFreshIdsReachEveryCell) {
    Block table = table_block(2, 2);
    table.folded = true;
    // Text in the last cell makes the comparisons depend on content deep in the grid, not only on
    // its shape.
    velto::model::get<Table>(table.kind).rows[1][1].blocks[0].text = RichText::plain("x");
    EXPECT_EQ(table.clone(), table);

    Block fresh = table.clone_with_fresh_ids();
    // Folding, text and spans are all carried over, so the two blocks differ by their ids alone:
    // ids take part in block equality.
    EXPECT_NE(fresh, table);
    EXPECT_NE(fresh.id, table.id);
    EXPECT_TRUE(fresh.folded);
    const auto& old_rows = velto::model::get<Table>(table.kind).rows;
    const auto& new_rows = velto::model::get<Table>(fresh.kind).rows;
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t c = 0; c < 2; ++c) {
            // Cell blocks live in the table's payload and not in children, so the renewal of ids
            // has to go into the grid as well.
            EXPECT_NE(new_rows[r][c].blocks[0].id, old_rows[r][c].blocks[0].id);
            EXPECT_EQ(new_rows[r][c].blocks[0].text, old_rows[r][c].blocks[0].text);
            EXPECT_EQ(new_rows[r][c].colspan, old_rows[r][c].colspan);
        }
    }
}

TEST(Document, EqualityComparesPayloadsAndNaN) {
    Block a = Block::of_kind(BlockKind::Column{0.5f});
    Block b = a;
    EXPECT_EQ(a, b);
    // A Column sits directly in the variant, so std::get reaches it. The kinds that are held apart
    // are read through velto::model::get.
    std::get<kinds::Column>(b.kind).width_ratio = 0.25f;
    EXPECT_NE(a, b);
    Block c = a;
    // c starts as a copy of a and so has the same id; only the kind can make them unequal.
    c.kind = BlockKind::Heading{2, false};
    EXPECT_NE(a, c);
    Block nan = Block::of_kind(BlockKind::Column{std::numeric_limits<float>::quiet_NaN()});
    // A NaN never equals anything, not even in a copy of its block.
    EXPECT_FALSE(nan == nan.clone());
}

// The kinds that carry strings or a grid are held apart, so a plain
// paragraph stays small; a copy of a block still holds a copy of its kind.
TEST(Document, RareKindsAreHeldApartAndCopiedWhole) {
    // Checked at compile time: a new field that takes Block past 128 bytes stops the build.
    static_assert(sizeof(Block) <= 128);
    struct Case {
        const char* name;
        BlockKind kind;
        // A plain function pointer, so the lambdas below can't capture. Each one edits a field
        // inside the payload, which would show through in the original if a copy shared its
        // storage.
        void (*change)(BlockKind&);
    };
    const Case cases[] = {
        {"code", BlockKind::Code{false, "cpp", "caption"},
         [](BlockKind& k) { velto::model::get<kinds::Code>(k).language = "rust"; }},
        {"callout", BlockKind::Callout{"!", "red", {}, {}},
         [](BlockKind& k) { velto::model::get<kinds::Callout>(k).border = "blue"; }},
        {"image", ImageBlock{{"src", "a.png"}, 10.0f, {}, {}, {}},
         [](BlockKind& k) { velto::model::get<ImageBlock>(k).caption = "c"; }},
        {"table", table_block(1, 2).kind, [](BlockKind& k) { velto::model::get<Table>(k).rows[0][1].colspan = 2; }},
        {"countdown", new_countdown(), [](BlockKind& k) { velto::model::get<CountdownBlock>(k).days = 3; }},
        {"file", FileCard{{"path", "a.txt"}, "a.txt", 0},
         [](BlockKind& k) { velto::model::get<FileCard>(k).view_type = 1; }},
        {"raw", kinds::Raw{"x", "<x/>"}, [](BlockKind& k) { velto::model::get<kinds::Raw>(k).xml = "<y/>"; }},
    };
    for (const Case& c : cases) {
        const Block original = Block::of_kind(c.kind);
        Block copy = original;
        EXPECT_EQ(copy, original) << c.name;
        c.change(copy.kind);
        EXPECT_NE(copy, original) << c.name;
        // Compares kinds and not blocks, because the newly built block has an id of its own. If
        // the copy had written into storage shared with the original, the original would now
        // differ from c.kind; if all three shared it, the unequal check just above would have
        // failed.
        EXPECT_EQ(Block::of_kind(c.kind).kind, original.kind) << c.name << ": the original is untouched";
        EXPECT_EQ(copy.tag(), original.tag()) << c.name;
        EXPECT_FALSE(velto::model::holds_alternative<kinds::Raw>(Block::paragraph("p").kind));
    }
    Block shaded = Block::paragraph("p");
    // The background colour needs the same independence: resetting it in the copy must leave the
    // first block yellow.
    shaded.background = "yellow";
    Block plain = shaded;
    plain.background.reset();
    EXPECT_EQ(shaded.background, std::optional<ColorName>("yellow"));
    EXPECT_NE(plain, shaded);
}

TEST(Document, PlainTextJoinsBlocksInWalkOrder) {
    Document doc = Document::create();
    // The title is not part of the plain text, and the one empty paragraph adds no line either, so
    // the result is empty.
    doc.title = RichText::plain("only the title");
    EXPECT_EQ(doc.plain_text(), "");

    doc.blocks.clear();
    doc.blocks.push_back(Block::paragraph("one"));
    Block objects = Block::paragraph("");
    // The block's text holds OBJECT_CHAR and is therefore not empty, though the mention
    // contributes no visible text. That is why it still gets a line, unlike the empty paragraph
    // after it.
    objects.text.push_styled(OBJECT_CHAR, with_object(mention("d1", "Doc")));
    doc.blocks.push_back(objects);
    doc.blocks.push_back(Block::paragraph(""));
    Block parent = Block::paragraph("parent");
    parent.children.push_back(Block::paragraph("child"));
    doc.blocks.push_back(parent);
    Block table = table_block(1, 2);
    // Only the second cell gets text. The first one is skipped like any empty block, so "cell"
    // follows "child" after a single line feed.
    velto::model::get<Table>(table.kind).rows[0][1].blocks[0].text = RichText::plain("cell");
    doc.blocks.push_back(table);
    // The object-only block adds a line feed and nothing else; empty ones add nothing.
    EXPECT_EQ(doc.plain_text(), "one\n\nparent\nchild\ncell");
}

TEST(Document, MentionsAndSegments) {
    Document doc;
    Block twice = Block::paragraph("");
    twice.text.push_styled("a", {});
    twice.text.push_styled(OBJECT_CHAR, with_object(mention("d1", "B")));
    twice.text.push_styled("\nc", {});
    twice.text.push_styled(OBJECT_CHAR, with_object(mention("d1", "B")));
    doc.blocks.push_back(Block::paragraph("no mention"));
    doc.blocks.push_back(twice);
    // Same content under new ids, so the two blocks count as separate places that mention the
    // document.
    doc.blocks.push_back(twice.clone_with_fresh_ids());

    auto refs = doc.mentions();
    // Entries are made per block and not per mention: four mentions in two blocks give two
    // entries, and the first block gives none.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].ordinal, 1u);
    EXPECT_EQ(refs[1].ordinal, 2u);
    // The whole text of the block is cut at its mentions. A mention turns into its label with the
    // document id beside it, plain text has no id, and the line feed in "\nc" becomes a space.
    std::vector<TextSegment> expected{{"a", std::nullopt}, {"B", "d1"}, {" c", std::nullopt}, {"B", "d1"}};
    EXPECT_EQ(refs[0].segments, expected);
}

TEST(Document, RemindersAssetsAndSize) {
    Document doc;
    Block block = Block::paragraph("");
    Reminder r{1000, 900, true, false};
    InlineObject reminder{r, "<reminder/>"};
    block.text.push_styled(OBJECT_CHAR, with_object(reminder));
    // The "x" keeps the two equal reminders in separate runs; side by side they would merge, since
    // objects with the same xml share a run.
    block.text.push_styled("x", {});
    block.text.push_styled(OBJECT_CHAR, with_object(reminder));
    InlineObject file{FileCard{{"path", "/a.pdf"}, "a.pdf", 0}, "<file/>"};
    block.text.push_styled(OBJECT_CHAR, with_object(file));
    doc.blocks.push_back(block);
    ImageBlock image;
    image.source = {"src", "assets/i.png"};
    doc.blocks.push_back(Block::of_kind(image));
    // This source is a token and not a path, so it must be missing from the collected asset paths.
    doc.blocks.push_back(Block::of_kind(FileCard{{"token", "tok"}, "t", 0}));
    doc.blocks.push_back(Block::of_kind(kinds::Raw{"odd", "<odd/>"}));

    EXPECT_EQ(doc.reminders(), (std::vector<Reminder>{r, r}));

    std::vector<std::string> paths;
    walk_blocks(doc.blocks, [&](const Block& b) { collect_asset_paths(b, paths); });
    // The order follows the walk: the file card inside the first paragraph comes before the image
    // block.
    EXPECT_EQ(paths, (std::vector<std::string>{"/a.pdf", "assets/i.png"}));

    std::uint64_t total = 0;
    walk_blocks(doc.blocks, [&](const Block& b) { estimate_size(b, total); });
    // estimate_size adds to the running total, so one variable can gather a whole walk. Each of
    // the four blocks costs 232; the paragraph adds its text length and 200 for each run, and the
    // raw block adds the 6 characters of "<odd/>". The image and the file card add nothing more.
    EXPECT_EQ(total, (232 + block.text.len() + 200 * block.text.runs.size()) + 232 + 232 + 232 + 6);
}

TEST(Document, DisplayTitle) {
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        {"", "未命名文档"},    {" \t \n", "未命名文档"}, {"\u3000笔记\u3000", "笔记"},
        {"  Notes ", "Notes"}, {"a b", "a b"},
    };
    // Trimming takes off U+3000, the ideographic space, as well as ASCII white space, but only at
    // the ends: "a b" keeps its inner space. A title with nothing left after trimming shows the
    // fallback text.
    for (const auto& c : cases) EXPECT_EQ(display_title(c.title), c.shown) << c.title;
}

TEST(Document, CarryViewStateKeepsFoldsAndTheSnapshotsIcon) {
    Document current;
    current.icon = "🌟";
    Block heading = Block::of_kind(BlockKind::Heading{1, false});
    heading.folded = true;
    Block child = Block::paragraph("child");
    child.folded = true;
    heading.children.push_back(child);
    current.blocks.push_back(heading);

    Document restored;
    // The copy keeps the ids of the heading and its child, and blocks are matched by id. The
    // different text below shows that content plays no part in the match.
    Block old = heading;
    old.folded = false;
    old.children[0].folded = false;
    old.text = RichText::plain("older text");
    restored.blocks.push_back(old);
    restored.blocks.push_back(Block::paragraph("gone"));
    // This paragraph has no counterpart in current, so its own fold state has to survive.
    restored.blocks.back().folded = true;

    restored.icon = "🐶";
    Document::carry_view_state(current, restored);
    EXPECT_EQ(restored.icon, "🐶");
    EXPECT_TRUE(restored.blocks[0].folded);
    EXPECT_TRUE(restored.blocks[0].children[0].folded);
    EXPECT_EQ(restored.blocks[0].text.text, "older text");
    EXPECT_TRUE(restored.blocks[1].folded);

    // The icon belongs to the restored side in each case: a current document without one does not
    // clear it, and further down a current icon does not fill an empty one.
    Document no_icon;
    Document::carry_view_state(no_icon, restored);
    EXPECT_EQ(restored.icon, "🐶");
    restored.icon.reset();
    Document::carry_view_state(current, restored);
    EXPECT_FALSE(restored.icon);
}

TEST(Document, ButtonAndCountdownDefaults) {
    struct Case {
        ButtonAction action;
        const char* label;
    } cases[] = {{ButtonAction::OpenLink, "打开超链接"},
                 {ButtonAction::DuplicatePage, "创建副本"},
                 {ButtonAction::FollowPage, "关注文档更新"}};
    for (const auto& c : cases) {
        // Only the label and the action depend on the argument; the colour and the empty target
        // are the same for the three actions.
        InlineButton b = button_object(c.action);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.color, "light-blue");
        EXPECT_TRUE(b.target.empty());
        EXPECT_EQ(b.action, c.action);
    }
    CountdownBlock cd = new_countdown();
    EXPECT_TRUE(cd.notify);
    EXPECT_EQ(cd.color, "#FF8800");
    EXPECT_EQ(cd.duration, 0);
    EXPECT_EQ(cd.timing, 0);
}

TEST(Document, TidyBlocks) {
    auto column = [](float ratio, bool filled) {
        Block col = Block::of_kind(BlockKind::Column{ratio});
        if (filled) col.children.push_back(Block::paragraph("x"));
        return col;
    };
    BlockList blocks;
    Block grid = Block::of_kind(BlockKind::Grid{});
    // The empty middle column is removed and the other two are scaled to fill the width again: 0.5
    // and 0.2 are divided by their sum 0.7, giving about 0.714 and 0.286.
    grid.children = {column(0.5f, true), column(0.3f, false), column(0.2f, true)};
    blocks.push_back(grid);
    blocks.push_back(Block::of_kind(BlockKind::Callout{}));
    blocks.push_back(Block::paragraph(""));
    Block single = Block::of_kind(BlockKind::Grid{});
    // Only one filled column is left here, so the grid has no purpose and its paragraph moves up
    // into the list.
    single.children = {column(0.5f, true), column(0.5f, false)};
    blocks.push_back(single);
    Block table = table_block(1, 2);
    // A reference into the local table, so these edits must come before push_back copies the table
    // into the list.
    auto& cells = velto::model::get<Table>(table.kind).rows[0];
    cells[0].blocks.clear();
    cells[1] = TableCell::covered();
    cells[0].colspan = 2;
    blocks.push_back(table);

    tidy_blocks(blocks);
    // Five blocks go in and four come out: the empty callout is dropped, and the second grid is
    // replaced by its single paragraph.
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_EQ(blocks[0].children.size(), 2u);
    EXPECT_FLOAT_EQ(std::get<kinds::Column>(blocks[0].children[0].kind).width_ratio, 0.5f / 0.7f);
    EXPECT_FLOAT_EQ(std::get<kinds::Column>(blocks[0].children[1].kind).width_ratio, 0.2f / 0.7f);
    EXPECT_EQ(blocks[1].tag(), BlockTag::Paragraph);  // the empty callout went, the paragraph stays
    EXPECT_EQ(blocks[2].text.text, "x");              // the one-column grid dissolved
    const auto& tidy_cells = velto::model::get<Table>(blocks[3].kind).rows[0];
    // The spanning cell was emptied and gets a block back, while the cell it covers must stay
    // without any.
    EXPECT_EQ(tidy_cells[0].blocks.size(), 1u);
    EXPECT_TRUE(tidy_cells[1].blocks.empty());
}

// A kind's own answer about its text agrees with the table of kind facts,
// and children go in rows only under kinds whose text the caret edits.
TEST(Document, EveryKindAgreesWithItsFacts) {
    // The fold over the index sequence runs the checks once per alternative of the variant, so a
    // kind added later is covered without a change here.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [] {
                const BlockKind kind(std::in_place_index<I>);
                EXPECT_EQ(kind.is_text(), is_text_kind(kind.tag())) << I;
                // The rule goes one way only: a text kind may still refuse child rows.
                if (holds_child_rows(kind.tag())) {
                    EXPECT_TRUE(is_text_kind(kind.tag())) << I;
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::variant_size_v<BlockKind::variant>>{});
}
