#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/editor.hpp"
#include "tests/core/editor/fixtures.hpp"

namespace velto::editor::testing {
namespace {

std::vector<std::string> texts(const BlockList& blocks) {
  std::vector<std::string> out;
  for (const Block& b : blocks) out.push_back(b.text.text);
  return out;
}

TEST(PasteFragment, ParagraphsSplitTheCaretBlock) {
  Editing ed(doc_of({para("xy")}));
  const BlockId id = ed.top()[0].id;
  ed.caret(id, 1);
  ed.core.paste_fragment({para("A"), para("B")});
  EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"xA", "By"}));
  EXPECT_EQ(ed.head(), (TextPos{ed.top()[1].id, 1}));
  ASSERT_TRUE(ed.core.undo());
  EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"xy"}));
}

TEST(PasteFragment, EmptyParagraphGivesWayAndTailKeepsTheKind) {
  Editing ed(doc_of({para()}));
  ed.caret(ed.top()[0].id, 0);
  ed.core.paste_fragment({heading(1, false, "H"), para("p")});
  ASSERT_EQ(ed.top().size(), 2u);
  EXPECT_EQ(ed.top()[0].tag(), BlockTag::Heading);

  Block numbered = of(BlockKind::Numbered{5}, "abcd");
  Editing list(doc_of({numbered}));
  list.caret(list.top()[0].id, 2);
  list.core.paste_fragment({of(BlockKind::Code{}, "c")});
  ASSERT_EQ(list.top().size(), 3u);
  EXPECT_EQ(list.top()[1].tag(), BlockTag::Code);
  EXPECT_EQ(list.top()[2].text.text, "cd");
  EXPECT_EQ(std::get<BlockKind::Numbered>(list.top()[2].kind).start, std::nullopt);
}

TEST(PasteFragment, TablesAreRefusedInACellWithANotice) {
  Editing ed(doc_of({table(1, 1)}));
  const BlockId cell = table_of(ed.top()[0]).rows[0][0].blocks[0].id;
  ed.caret(cell, 0);
  ed.core.paste_fragment({table(1, 1), para("kept"), para("too")});
  EXPECT_EQ(ed.core.notice, std::optional<std::string>("当前位置不支持粘贴表格"));
  const auto& blocks = table_of(ed.top()[0]).rows[0][0].blocks;
  EXPECT_EQ(texts(blocks), (std::vector<std::string>{"kept", "too"}));
}

TEST(PasteFragment, TitleAndCodeBlockTakeText) {
  Editing ed(doc_of({of(BlockKind::Code{}, "")}, "T"));
  ed.caret(0, 1);
  ed.core.paste_fragment({para("a\nb"), para("second")});
  EXPECT_EQ(ed.core.document.title.text, "Ta b");
  EXPECT_EQ(ed.top()[0].text.text, "second");
  const BlockId code = ed.top()[1].id;
  ed.caret(code, 0);
  ed.core.paste_fragment({with(of(BlockKind::Bulleted{}, "a"), {of(BlockKind::Bulleted{}, "b")})});
  EXPECT_EQ(ed.text(code), "a\n  b");
}

TEST(PasteText, LinesAndMarkdownByWhereTheyLand) {
  struct Case {
    std::string before;
    std::string pasted;
    std::vector<std::string> texts;
    BlockTag first;
  };
  const std::vector<Case> cases = {
      {"x", "a\r\nb\rc", {"xa", "b", "c"}, BlockTag::Paragraph},
      {"x", "# h", {"x# h"}, BlockTag::Paragraph},
      {"", "# h", {"h"}, BlockTag::Heading},
  };
  for (const auto& c : cases) {
    Editing ed(doc_of({para(c.before)}));
    ed.caret(ed.top()[0].id, c.before.size());
    ed.core.paste_text(c.pasted);
    EXPECT_EQ(texts(ed.top()), c.texts) << c.pasted;
    EXPECT_EQ(ed.top()[0].tag(), c.first) << c.pasted;
  }
}

TEST(PasteText, UndoRemovesOnlyThePastedText) {
  Editing ed(doc_of({para()}));
  const BlockId id = ed.top()[0].id;
  ed.caret(id, 0);
  ed.core.insert_text("ab");
  ed.core.insert_plain_text("cd");
  ASSERT_TRUE(ed.core.undo());
  EXPECT_EQ(ed.text(id), "ab");
}

}  // namespace
}  // namespace velto::editor::testing
