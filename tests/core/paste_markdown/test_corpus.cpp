/*
 * Checks that blocks read from Markdown survive being saved and loaded. The .md fixtures and some
 * generated texts are read both as import and as paste, wrapped in a document, written as XML,
 * parsed and written again, and the two writings must be equal. A second test pins down the first
 * blocks of one fixture, so that a stable but wrong reading is noticed as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "tests/core/paste_markdown/helpers.hpp"

using namespace velto;

namespace {

// Opened as binary so that CR LF line ends arrive unchanged on each platform. A file that cannot
// be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Sample {
    std::string name;
    std::string text;
};

// Hostile shapes that real files rarely have.
std::vector<Sample> generated_samples() {
    std::vector<Sample> samples;
    std::string lists;
    for (int i = 0; i < 600; ++i) lists += std::string(i, ' ') + (i % 3 ? "- " : i % 2 ? "1. " : "- [ ] ") + "x\n";
    samples.push_back({"deep lists", lists});
    std::string quoted_lists;
    for (int i = 0; i < 400; ++i) quoted_lists += "> " + std::string(i * 2, ' ') + "* q\n";
    samples.push_back({"deep lists in a quote", quoted_lists});
    samples.push_back({"delimiter soup", std::string(3000, '*') + "x" + std::string(2999, '_') + "`$[~"});
    std::string brackets;
    for (int i = 0; i < 400; ++i) brackets += "[**a** ~b~ $c$ ";
    // The 400 openers come first and the closers follow, so the links nest and the address ending
    // in 0 belongs to the innermost.
    for (int i = 0; i < 400; ++i) brackets += "](https://e.com/" + std::to_string(i) + ")";
    samples.push_back({"nested links", brackets});
    // The object character also stands here as typed text on both sides of a real formula.
    samples.push_back(
        {"controls", std::string("a\x01\x02\x1f b\x7f\n\t\v\f\n") + "\xEF\xBF\xBC object char $x$\xEF\xBF\xBC"});
    samples.push_back({"lone carriage returns", "a\rb\r\r\rc\r"});
    samples.push_back({"table edge", "|\n|-|\n|\n| \\| |\n|:-:|\n"});
    samples.push_back({"fence only", "```"});
    return samples;
}

std::vector<Sample> corpus() {
    std::vector<Sample> samples;
    std::filesystem::path dir = std::filesystem::path(VELTO_FIXTURES) / "markdown";
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".md")
            samples.push_back({entry.path().filename().string(), read_file(entry.path())});
    // Keeps the test from passing on the generated samples alone when the fixtures are missing
    // from the folder.
    EXPECT_GE(samples.size(), 6u);
    for (auto& sample : generated_samples()) samples.push_back(std::move(sample));
    return samples;
}

std::string written(const std::vector<model::Block>& blocks) {
    model::Document document = model::Document::create();
    document.title = model::RichText::plain("导入");
    document.blocks = model::BlockList(blocks);
    return docxml::write_document(document);
}

TEST(MarkdownCorpus, ImportSurvivesSaveAndLoad) {
    for (const auto& sample : corpus()) {
        for (bool import : {true, false}) {
            SCOPED_TRACE(sample.name + (import ? " (import)" : " (paste)"));
            paste::MarkdownContext context;
            context.import = import;
            auto blocks = paste::markdown_to_blocks(sample.text, context);
            // Text of nothing but blanks and line feeds may give no blocks; any other sample must
            // give at least one, so content cannot vanish unnoticed.
            if (sample.text.find_first_not_of(" \n") != std::string::npos) {
                EXPECT_FALSE(blocks.empty());
            }
            std::string saved = written(blocks);
            auto first = docxml::parse_document(saved);
            // Must stop here on failure, since the result is dereferenced next.
            ASSERT_TRUE(first.has_value()) << first.error();
            std::string resaved = docxml::write_document(*first);
            auto second = docxml::parse_document(resaved);
            ASSERT_TRUE(second.has_value()) << second.error();
            EXPECT_EQ(docxml::write_document(*second), resaved);
            EXPECT_EQ(first->plain_text(), second->plain_text());
            // The strictest check: the very first writing already has its final form, so loading a
            // saved import and saving it again changes nothing.
            EXPECT_EQ(resaved, saved);
        }
    }
}

TEST(MarkdownCorpus, RealFileKeepsItsStructure) {
    auto text = read_file(std::filesystem::path(VELTO_FIXTURES) / "markdown" / "tricky.md");
    paste::MarkdownContext context;
    context.import = true;
    auto blocks = paste::markdown_to_blocks(text, context);
    std::vector<model::BlockTag> tags;
    for (const auto& block : blocks) tags.push_back(block.tag());
    using T = model::BlockTag;
    const std::vector<T> expected_start = {T::Heading, T::Todo,      T::Quote,     T::Table, T::Code,
                                           T::Code,    T::Paragraph, T::Paragraph, T::Image, T::Image};
    // Guards the iterator range in the next check. Since just the start is compared, the fixture
    // may grow at its end.
    ASSERT_GE(tags.size(), expected_start.size());
    EXPECT_EQ(std::vector<T>(tags.begin(), tags.begin() + expected_start.size()), expected_start);
    EXPECT_EQ(paste::testing::xml_of({blocks[1]}),
              "<checkbox done=\"true\">done <em>and</em> <b>bold</b><ol><li>child <code>code</code>"
              "<checkbox done=\"false\">deeper <del>gone</del></checkbox></li></ol><p>back in item</p></checkbox>");
}

}  // namespace
