/*
 * Checks how docxml reads XML text into a node tree, writes trees back as text, and formats and
 * reads numbers. The tree tests look at the result of parse_xml_tree for success before they touch
 * nodes or error(), then compare nodes by value or through text_content, child_elements and
 * element_to_xml. The number tests compare exact strings, and one feeds the output of
 * format_number back through parse_float_list. COMPACT is a flag shared by the whole process, so a
 * test that turns it on has to turn it off again before it ends.
 */
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"

using namespace velto;
using docxml::XmlAttribute;
using docxml::XmlElement;
using docxml::XmlNode;
using docxml::XmlText;
using ::testing::HasSubstr;

namespace {

// The node must hold an element, because the reference is made from the pointer whatever the check
// reports.
const XmlElement& element(const XmlNode& node) {
    const auto* e = node.as_element();
    EXPECT_NE(e, nullptr);
    return *e;
}

TEST(XmlTree, FragmentWithSeveralTopLevelNodes) {
    // A fragment needs no single root. The line feed between the two elements counts as a text
    // node of its own, which makes five nodes.
    auto tree = docxml::parse_xml_tree("lead <a x=\"1\">in</a>\n<b/>tail");
    ASSERT_TRUE(tree) << tree.error();
    ASSERT_EQ(tree->size(), 5u);
    EXPECT_EQ(*(*tree)[0].as_text(), XmlText{"lead "});
    EXPECT_EQ(element((*tree)[1]), (XmlElement{"a", {{"x", "1"}}, {XmlText{"in"}}}));
    EXPECT_EQ(*(*tree)[2].as_text(), XmlText{"\n"});
    EXPECT_EQ(element((*tree)[3]), (XmlElement{"b", {}, {}}));
    EXPECT_EQ(*(*tree)[4].as_text(), XmlText{"tail"});
}

// Control characters XML forbids (U+0001 here) are read as U+FFFD; U+007F is allowed.
TEST(XmlTree, KeepsWhiteSpaceLineEndsAndAllowedControlCharactersExactly) {
    // The XML standard has a reader turn CR LF into a line feed and a tab in an attribute into a
    // space. Here both must survive, in the attribute as well as in the text.
    auto tree = docxml::parse_xml_tree("<p v=\"  a\tb\r\n c \" w='x\"y'>\r\n  text\x01\x7f \r\n</p>");
    ASSERT_TRUE(tree) << tree.error();
    const auto& p = element((*tree)[0]);
    EXPECT_EQ(p.attributes, (std::vector<XmlAttribute>{{"v", "  a\tb\r\n c "}, {"w", "x\"y"}}));
    ASSERT_EQ(p.children.size(), 1u);
    EXPECT_EQ(p.children[0].as_text()->text, "\r\n  text\xEF\xBF\xBD\x7f \r\n");
}

TEST(XmlTree, DecodesEntitiesButNotCdata) {
    auto tree = docxml::parse_xml_tree(
        "<p t=\"&lt;&amp;&quot;&apos;&#10;&#xA0;\">&lt;&gt;&amp;&apos;&quot;&#160;&#x1F600;<![CDATA[&amp; <b>]]></p>");
    ASSERT_TRUE(tree) << tree.error();
    const auto& p = element((*tree)[0]);
    EXPECT_EQ(*p.attribute("t"), "<&\"'\n\xC2\xA0");
    // The CDATA section stays a text node of its own instead of joining the text before it, and
    // its "&amp;" is kept as five characters.
    ASSERT_EQ(p.children.size(), 2u);
    EXPECT_EQ(p.children[0].as_text()->text, "<>&'\"\xC2\xA0\xF0\x9F\x98\x80");
    EXPECT_EQ(p.children[1].as_text()->text, "&amp; <b>");
}

TEST(XmlTree, SkipsCommentsDeclarationsInstructionsAndDoctype) {
    // The entity value holds a ">" inside quotes, so skipping the DOCTYPE must not stop at the
    // first ">" it meets.
    auto tree = docxml::parse_xml_tree(
        "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ENTITY x \"a>b\">]><!-- <p>not</p> --><p>a<?pi x?>b</p>");
    ASSERT_TRUE(tree) << tree.error();
    ASSERT_EQ(tree->size(), 1u);
    const auto& p = element((*tree)[0]);
    EXPECT_EQ(docxml::text_content(p.children), "ab");
}

TEST(XmlTree, Errors) {
    struct Case {
        const char* input;
        const char* message;
    };
    // Messages are matched as parts of the error, so a row can leave out the position. D800 is a
    // surrogate, and 1114112 is hexadecimal 110000, one past the last code point. In "a &amp b;"
    // the next ";" comes after the "b", so the name read is "amp b", which is undefined, rather
    // than a missing ";".
    const Case cases[] = {
        {"<p>one<p>two</p>", "unclosed element <p>"},
        {"<p>a</p></p>", "unbalanced xml"},
        {"</p>", "unbalanced xml"},
        {"<a>x</b>", "mismatched end tag </b>, expected </a>"},
        {"<p>a&nbsp;b</p>", "undefined entity \"&nbsp;\""},
        {"<p>a & b</p>", "\"&\" without \";\""},
        {"<p>a &amp b;</p>", "undefined entity"},
        {"<p x=\"&\">", "\"&\" without \";\""},
        {"<p>&#0;</p>", "invalid character reference"},
        {"<p>&#xD800;</p>", "invalid character reference"},
        {"<p>&#1114112;</p>", "invalid character reference"},
        {"<p a=\"1\" a=\"2\"/>", "duplicate attribute \"a\" in <p>"},
        {"<p a=1/>", "unquoted value of attribute \"a\" in <p>"},
        {"<p a/>", "attribute \"a\" without a value in <p>"},
        {"<p a=\"1/>", "unclosed tag <p"},
        {"<p", "unclosed tag <p"},
        {"a < b", "malformed markup"},
        {"<", "malformed markup"},
        {"<!-- open", "unclosed comment"},
        {"<![CDATA[ open", "unclosed CDATA section"},
        {"<!foo>", "malformed markup"},
        {"<p></ p>", "malformed end tag"},
        {"<p/ >", "malformed tag <p>"},
    };
    for (const auto& c : cases) {
        auto tree = docxml::parse_xml_tree(c.input);
        ASSERT_FALSE(tree) << c.input;
        EXPECT_THAT(tree.error(), HasSubstr(c.message)) << c.input;
    }
    // The two texts that callers see verbatim carry no position.
    EXPECT_EQ(docxml::parse_xml_tree("<p><b>x</b>").error(), "unclosed element <p>");
    EXPECT_EQ(docxml::parse_xml_tree("x</q>").error(), "unbalanced xml");
    // Two line feeds come before the end tag that does not match, so the position is where that
    // tag starts, not where the open element does.
    EXPECT_THAT(docxml::parse_xml_tree("<p>\n  <a>\n</b>").error(), HasSubstr("at line 3, column 1"));
}

TEST(XmlTree, NestingDepthIsBounded) {
    auto nested = [](std::size_t depth) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i) s += "<a>";
        for (std::size_t i = 0; i < depth; ++i) s += "</a>";
        return s;
    };
    // The limit itself is accepted and one level more is refused. The expected text names 512, so
    // it has to change together with MAX_DEPTH.
    EXPECT_TRUE(docxml::parse_xml_tree(nested(docxml::MAX_DEPTH)));
    auto deep = docxml::parse_xml_tree(nested(docxml::MAX_DEPTH + 1));
    ASSERT_FALSE(deep);
    EXPECT_THAT(deep.error(), HasSubstr("nested deeper than 512 levels"));
    // A hostile file of a million open tags is an error, not a stack overflow.
    std::string hostile;
    for (int i = 0; i < 1'000'000; ++i) hostile += "<b>";
    EXPECT_FALSE(docxml::parse_xml_tree(hostile));
}

TEST(XmlTree, DamagedUtf8BecomesReplacementCharacters) {
    // C3 and E2 82 begin longer sequences, and what follows them is the closing quote and the "<"
    // of the end tag. The repair must not swallow those, or the markup itself would break.
    auto tree = docxml::parse_xml_tree("<p a=\"\xC3\">x\xFFy\xE2\x82</p>");
    ASSERT_TRUE(tree) << tree.error();
    const auto& p = element((*tree)[0]);
    EXPECT_EQ(*p.attribute("a"), "\xEF\xBF\xBD");
    // A truncated sequence is one damaged character.
    EXPECT_EQ(p.children[0].as_text()->text, "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(XmlTree, ElementToXmlEscapesAndKeepsAttributeOrder) {
    // Reading accepts several spellings and writing gives one: single quotes become double ones,
    // so the quote inside the value turns into an entity, and CDATA comes back as escaped text.
    auto tree = docxml::parse_xml_tree("<x z=\"1\" a='q\"&amp;&lt;' m=\"\"><y/>a&gt;b\n<![CDATA[<c>]]><e>'</e></x>");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(docxml::element_to_xml(element((*tree)[0])),
              "<x z=\"1\" a=\"q&quot;&amp;&lt;\" m=\"\"><y/>a&gt;b\n&lt;c&gt;<e>'</e></x>");
    // A failed EXPECT does not leave the test, so the reset below is still reached. Without it,
    // later tests in the process would get compact text.
    docxml::COMPACT = true;
    EXPECT_EQ(docxml::element_to_xml(element((*tree)[0])),
              "<x z=\"1\" a=\"q&quot;&amp;&lt;\" m=\"\"><y/>a&gt;b&#10;&lt;c&gt;<e>'</e></x>");
    docxml::COMPACT = false;
}

TEST(XmlTree, TextContentAndChildElements) {
    auto tree = docxml::parse_xml_tree(" <a>x<br/>y<b>z<br>w</br></b></a> <c/> ");
    ASSERT_TRUE(tree) << tree.error();
    // A br gives a line feed, and the "w" inside the second one is dropped. The two spaces at the
    // end are the text before and after the c element.
    EXPECT_EQ(docxml::text_content(*tree), " x\nyz\n  ");
    auto elements = docxml::child_elements(*tree);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->tag, "a");
    EXPECT_EQ(elements[1]->tag, "c");
    auto blank = docxml::parse_xml_tree(" \n\t ");
    EXPECT_TRUE(docxml::child_elements(*blank).empty());
}

TEST(Escaping, CompactFlagOnlyChangesLineFeeds) {
    EXPECT_EQ(docxml::escape_xml("a<b>&\"'\n\r"), "a&lt;b&gt;&amp;\"'\n\r");
    // The input already looks like an entity, and its "&" is still escaped, so that reading it
    // back gives the same characters.
    EXPECT_EQ(docxml::escape_attribute("a\"&quot;"), "a&quot;&amp;quot;");
    docxml::COMPACT = true;
    EXPECT_EQ(docxml::escape_xml("a\nb"), "a&#10;b");
    EXPECT_EQ(docxml::escape_attribute("\"\n"), "&quot;&#10;");
    docxml::COMPACT = false;
    EXPECT_EQ(docxml::escape_xml("a\nb"), "a\nb");
}

TEST(Numbers, FormatNumber) {
    const float inf = std::numeric_limits<float>::infinity();
    // Three decimals are kept and trailing zeros dropped, so 12.34567 gives 12.346 and 0.9999
    // gives 1. A value that rounds to zero loses its sign. Huge values and infinities are held to
    // the range of a signed 64-bit integer, and NaN becomes 0. 8388607.5 is the largest float that
    // still has a fraction.
    const std::pair<float, const char*> cases[] = {
        {690.0f, "690"},
        {1.0f / 3.0f, "0.333"},
        {12.34567f, "12.346"},
        {12.5f, "12.5"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {-0.0001f, "0"},
        {0.0005f, "0.001"},
        {-2.5f, "-2.5"},
        {0.9999f, "1"},
        {1e-7f, "0"},
        {1e30f, "9223372036854775807"},
        {-1e30f, "-9223372036854775808"},
        {std::nanf(""), "0"},
        {inf, "9223372036854775807"},
        {-inf, "-9223372036854775808"},
        {8388607.5f, "8388607.5"},
    };
    for (auto [value, want] : cases) EXPECT_EQ(docxml::format_number(value), want) << value;
}

TEST(Numbers, FormatNumberNeverWritesAnExponentAndIsStable) {
    // Whatever it writes reads back as a value it writes the same way.
    for (float v = 1e-6f; v < 1e9f; v *= 1.37f) {
        for (float s : {v, -v}) {
            std::string text = docxml::format_number(s);
            EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
            auto back = docxml::parse_float_list(text, ',');
            ASSERT_EQ(back.size(), 1u) << text;
            // Texts are compared, not floats, because three decimals lose the input: 0.000001 is
            // written "0", reads back as 0 and is written "0" again.
            EXPECT_EQ(docxml::format_number(back[0]), text) << s;
        }
    }
}

TEST(Numbers, FloatLists) {
    // Lists keep four decimals where format_number keeps three, so 0.00005 rounds up to 0.0001 and
    // 0.99995 to 1.
    const float crop[] = {0.33333334f, 1.0f, 0.00005f, 0.99995f, 0.25f, -0.0f};
    EXPECT_THAT(docxml::format_float_list(crop), ::testing::ElementsAre("0.3333", "1", "0.0001", "1", "0.25", "0"));
    // Empty items and items that are no number are left out rather than read as 0, so the result
    // can be shorter than the list.
    EXPECT_THAT(docxml::parse_float_list(" 0.1, x ,0.9,,", ','), ::testing::ElementsAre(0.1f, 0.9f));
    // U+3000 and the no-break space around the 3 are trimmed like blanks. The literal is split
    // before the "3" because the hexadecimal escape would otherwise take it as another digit.
    EXPECT_THAT(docxml::parse_float_list("+1,-2.5e1,.5,1.,\xE3\x80\x80"
                                         "3\xC2\xA0",
                                         ','),
                ::testing::ElementsAre(1.0f, -25.0f, 0.5f, 1.0f, 3.0f));
    // An item counts if the whole of it is a number: "1e" and "1 2" are not cut down to their
    // readable start. Hexadecimal and "nan(1)", which strtof would take, are refused as well.
    EXPECT_TRUE(docxml::parse_float_list("0x10,1e,--1,+-1,nan(1),1 2", ',').empty());
    auto words = docxml::parse_float_list("inf,-Infinity,NaN,1e99,1e-99", ',');
    // Five results show that items out of range are kept: 1e99 becomes infinity and 1e-99 becomes
    // 0.
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(words[1], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(words[2]));
    EXPECT_EQ(words[3], std::numeric_limits<float>::infinity());
    EXPECT_EQ(words[4], 0.0f);
    EXPECT_TRUE(docxml::parse_float_list("", ',').empty());
}

}  // namespace
