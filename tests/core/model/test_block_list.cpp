#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

BlockList three() {
    BlockList list;
    for (const char* t : {"a", "b", "c"}) list.push_back(Block::paragraph(t));
    list[1].children.push_back(Block::paragraph("b1"));
    return list;
}

std::string texts(const BlockList& list) {
    std::string out;
    for (const Block& b : list) out += b.text.text;
    return out;
}

}  // namespace

TEST(BlockList, CopiesShareUntilChanged) {
    BlockList original = three();
    BlockList copy = original;
    const BlockList& ro = copy;
    EXPECT_EQ(&ro[0], &std::as_const(original)[0]);

    copy[1].children[0].text = RichText::plain("changed");
    EXPECT_EQ(std::as_const(original)[1].children[0].text.text, "b1");
    EXPECT_EQ(ro[1].children[0].text.text, "changed");
    // Only the changed path was copied.
    EXPECT_EQ(&ro[0], &std::as_const(original)[0]);
    EXPECT_NE(&ro[1], &std::as_const(original)[1]);
    EXPECT_NE(copy, original);

    BlockList again = original;
    EXPECT_EQ(again, original);
}

TEST(BlockList, EditingThroughIteratorsAndAlgorithms) {
    BlockList original = three();
    BlockList list = original;
    for (Block& b : list) b.folded = true;
    EXPECT_FALSE(std::as_const(original)[0].folded);

    list.insert(list.begin() + 1, Block::paragraph("x"));
    list.erase(list.begin());
    EXPECT_EQ(texts(list), "xbc");
    list.insert(list.end(), {Block::paragraph("y"), Block::paragraph("z")});
    EXPECT_EQ(texts(list), "xbcyz");
    list.erase(list.begin() + 1, list.begin() + 3);
    EXPECT_EQ(texts(list), "xyz");
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(texts(list), "zyx");
    auto it = std::find_if(list.cbegin(), list.cend(), [](const Block& b) { return b.text.text == "y"; });
    EXPECT_EQ(it - list.cbegin(), 1);
    EXPECT_EQ(erase_if(list, [](const Block& b) { return b.text.text != "y"; }), 2u);
    EXPECT_EQ(texts(list), "y");
    list.insert_list(list.cbegin(), original);
    EXPECT_EQ(texts(list), "abcy");
    EXPECT_EQ(&std::as_const(list)[0], &std::as_const(original)[0]);
    list.emplace_back(Block::paragraph("e"));
    EXPECT_EQ(list.back().text.text, "e");
    list.pop_back();
    EXPECT_EQ(list.to_vector().size(), 4u);
    EXPECT_EQ(texts(original), "abc");
}

TEST(BlockList, DocumentCopyIsIndependent) {
    Document doc = Document::create();
    doc.blocks.push_back(Block::paragraph("second"));
    Document snapshot = doc.clone();
    Block& block = doc.blocks[1];
    block.text.insert_styled(0, "the ", {});
    EXPECT_EQ(std::as_const(snapshot.blocks)[1].text.text, "second");
    EXPECT_EQ(std::as_const(doc.blocks)[1].text.text, "the second");
    EXPECT_EQ(std::as_const(doc.blocks)[1].id, std::as_const(snapshot.blocks)[1].id);
}
