#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "tests/core/docxml/zone.hpp"
#include "tests/fuzz/docxml/roundtrip_check.hpp"

using namespace velto;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> files_in(const fs::path& dir, std::string_view skip_suffix = {}) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (!skip_suffix.empty() && name.ends_with(skip_suffix)) continue;
        out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each fixture reads and writes back as its canonical text: the file itself,
// or "<name>.expected.xml" when the fixture is written loosely.
TEST(RoundTrip, Fixtures) {
    const fs::path dir = fs::path(VELTO_FIXTURES) / "docxml" / "roundtrip";
    auto fixtures = files_in(dir, ".expected.xml");
    ASSERT_GE(fixtures.size(), 6u);
    for (const auto& path : fixtures) {
        SCOPED_TRACE(path.filename().string());
        const std::string input = slurp(path);
        fs::path expected_path = path;
        expected_path.replace_extension(".expected.xml");
        const std::string expected = fs::exists(expected_path) ? slurp(expected_path) : input;
        auto doc = docxml::parse_document(input);
        ASSERT_TRUE(doc) << doc.error();
        const std::string written = docxml::write_document(*doc);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(fuzz::check_docxml_roundtrip(input), "");
    }
}

TEST(RoundTrip, FixturesKeepWhatTheyHold) {
    const fs::path dir = fs::path(VELTO_FIXTURES) / "docxml" / "roundtrip";
    auto doc = docxml::parse_document(slurp(dir / "worked_example.xml"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title.text, "Plan");
    ASSERT_EQ(doc->blocks.size(), 5u);
    EXPECT_EQ(doc->blocks[2].children[0].text.text, "Nested");
    EXPECT_EQ(doc->blocks[3].text.runs[1].style.link, "notes.md");
    EXPECT_TRUE(doc->blocks[3].text.runs[1].style.bold);
}

// Inputs whose first save used to read back as another document, or wrote
// bytes no XML reader takes: the written form must be a fixed point.
TEST(RoundTrip, AcceptedInputsWriteAFixedPoint) {
    const char* inputs[] = {
        "<p><em>a<p>x</p>b</em></p>",
        "<p><b><i>a<p>x</p>b</i>c</b></p>",
        "<em>a<p>x</p>b</em>",
        "<doc>t<b>a<ul><li>x</li></ul>b</b></doc>",
        "<p><a href='u'>a<h2>x</h2></a></p>",
        "<li><span text-color='red'>a<checkbox>x</checkbox></span></li>",
        "<p><b>a<img src='i.png'/>b</b></p>",
        "<p><code>a<pre><code>x</code></pre></code></p>",
        "<p>a\x01"
        "b&#2;c</p>",
        "<p>a\x08"
        "b</p>",
        "<p>&#xFFFE;&#xFFFF;\xEF\xBF\xBF</p>",
        "<title>t\x1F</title><p><latex>\x0B</latex></p>",
        "<p>a\rb</p>",
        "<pre><code>a\x07\r\nb</code></pre>",
        "<x a='\x01'>\x02</x>",
        "<ul><li></li><title></title></ul>",
        "<ul><li>a<ul><li>b</li><title>t</title></ul></li></ul>",
        "<title>doc</title><ul><li>x</li><title>second title text</title></ul><p>after</p>",
        "<p>a</p><title>one</title><title>two</title>",
        // A later title that holds blocks.
        "<title></title><title><hr/></title>",
        "<title>t</title><title>a<p>b</p><b>c<hr/></b></title>",
        // Inline elements between a list's items.
        "<li><ul><b/></ul></li>",
        // In a cell, text that ends in a blank before a child block.
        "<table><tr><td><li><p></p>z </li></td></tr></table>",
        "<table><tr><td><p><p>x</p>z\t</p></td></tr></table>",
        "<table><tr><td><checkbox><b>z </b><p>x</p>y </checkbox></td></tr></table>",
    };
    for (std::string_view input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(fuzz::check_docxml_roundtrip(std::string(input)), "");
    }
    const std::string with_nul("<p>a\0b</p>", 11);
    EXPECT_EQ(fuzz::check_docxml_roundtrip(with_nul), "");
}

// The first title names the document; one that stands elsewhere (a later
// one, one inside a list or a quote) is a paragraph of its text on every read.
TEST(RoundTrip, OnlyTheFirstTitleNamesTheDocument) {
    struct Case {
        std::string_view input;
        std::string_view title;
        std::vector<std::string_view> texts;
    };
    const Case cases[] = {
        {"<title>doc</title><ul><li>x</li><title>second title text</title></ul><p>after</p>",
         "doc",
         {"x", "second title text", "after"}},
        {"<title>a</title><title>b</title>", "a", {"b"}},
        {"<ul><li>a<ul><li>b</li><title>t</title></ul></li></ul>", "", {"a"}},
        {"<blockquote><title>q</title></blockquote>", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto doc = docxml::parse_document(c.input);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->title.text, c.title);
        std::vector<std::string_view> texts;
        for (const auto& block : doc->blocks) texts.push_back(block.text.text);
        EXPECT_EQ(texts, c.texts);
        auto again = docxml::parse_document(docxml::write_document(*doc));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->title.text, c.title);
    }
}

TEST(RoundTrip, BlocksInsideMarksCloseTheMark) {
    auto doc = docxml::parse_document("<p><em>a<p>x</p>b</em></p>");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->blocks.size(), 1u);
    const auto& block = doc->blocks[0];
    EXPECT_EQ(block.text.text, "ab");
    ASSERT_TRUE(block.text.runs.size() == 1 && block.text.runs[0].style.italic);
    ASSERT_EQ(block.children.size(), 1u);
    EXPECT_EQ(block.children[0].text.text, "x");
    EXPECT_FALSE(block.children[0].text.runs[0].style.italic);
}

TEST(RoundTrip, ForbiddenCharactersReadAndWriteAsReplacements) {
    auto doc = docxml::parse_document(
        "<p>a\x01"
        "b&#2;c</p>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->blocks[0].text.text,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c");
    model::Document pasted = model::Document::create();
    pasted.blocks[0].text = model::RichText::from_string(std::string("n\0ul", 4));
    EXPECT_NE(docxml::write_document(pasted).find("n\xEF\xBF\xBDu"), std::string::npos);
}

// The fuzzer's corpus, run with the fuzzer's own check: no crash, no hang,
// and every accepted input reads back after writing.
TEST(RoundTrip, FuzzCorpus) {
    const fs::path dir = fs::path(VELTO_FIXTURES) / "fuzz" / "docxml";
    auto inputs = files_in(dir);
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) EXPECT_EQ(fuzz::check_docxml_roundtrip(slurp(path)), "") << path.filename();
}

}  // namespace
