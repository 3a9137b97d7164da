/*
 * Runs whole HTML pages and generated extreme markup through the paste conversion and checks the
 * result at document level. One test sends every sample through paste, write and parse, then
 * writes and parses again, and expects the two parsed documents to agree. The other two read a
 * single fixture each and look for known words in the document's plain text. Fixtures come from
 * the html folder under VELTO_FIXTURES.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "core/paste_html/paste_html.hpp"

using namespace velto;

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a missing fixture
// shows up only as a failed text expectation in the caller.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Sample {
    std::string name;
    std::string html;
};

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The start of a sample's name matters: the stability test looks for "core" only in names
// beginning with "deep" or "lists", so a new sample needs such a prefix to have its text checked.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELTO_FIXTURES) / "html"))
        if (entry.path().extension() == ".html")
            out.push_back({entry.path().filename().string(), read_file(entry.path())});
    const int deep = 5000;
    out.push_back({"deep divs", repeat("<div>", deep) + "core" + repeat("</div>", deep)});
    out.push_back({"deep spans", repeat("<span><b>", deep) + "core" + repeat("</b></span>", deep)});
    out.push_back({"deep quotes", repeat("<blockquote>q", deep) + "core"});
    out.push_back({"deep lists", repeat("<ul><li>i", deep) + "core"});
    out.push_back({"deep direct lists", repeat("<ul>", deep) + "<li>core</li>"});
    out.push_back({"deep callouts", repeat("<div class='callout-block'>c", 600) + "core"});
    out.push_back({"tables in cells", repeat("<table><tr><td>t", 600) + "core"});
    out.push_back({"lists in cells", "<table><tr><td>" + repeat("<ol><li>n", 600) + "core</td></tr></table>"});
    // The first row asks for 2000 * 64 = 128000 columns, while the five rows after it hold one
    // cell each and are left open.
    out.push_back({"wide table", "<table><tr>" + repeat("<td colspan=64>w", 2000) + "</tr>" + repeat("<tr><td>r", 5)});
    out.push_back({"span soup", repeat("<td colspan=64 rowspan=9999>x", 200)});
    return out;
}

TEST(Corpus, PasteWriteReadIsStable) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        model::Document document = model::Document::create();
        document.blocks = model::BlockList(paste::html_to_blocks(sample.html));
        std::string written = docxml::write_document(document);
        auto first = docxml::parse_document(written);
        ASSERT_TRUE(first.has_value()) << first.error();
        auto second = docxml::parse_document(docxml::write_document(*first));
        ASSERT_TRUE(second.has_value()) << second.error();
        // The comparison starts from the first parse, not from the pasted blocks, so a change made
        // by the first round trip passes as long as the second repeats it.
        EXPECT_EQ(docxml::write_document(*first), docxml::write_document(*second));
        EXPECT_EQ(first->plain_text(), second->plain_text());
        if (sample.name.starts_with("deep") || sample.name.starts_with("lists")) {
            EXPECT_NE(first->plain_text().find("core"), std::string::npos);
        }
    }
}

TEST(Corpus, RealPagesGiveTheirText) {
    auto blocks = paste::html_to_blocks(
        read_file(std::filesystem::path(VELTO_FIXTURES) / "html" / "base-passwd-users-and-groups.html"));
    model::Document document = model::Document::create();
    // Copied, not moved, because the block count is checked below.
    document.blocks = model::BlockList(blocks);
    EXPECT_NE(document.plain_text().find("root"), std::string::npos);
    EXPECT_GT(blocks.size(), 20u);
}

// Forty formatting elements left open with attributes of their own: the
// pass takes most of their tags out, and no word goes with them.
TEST(Corpus, FormattingSoupKeepsEveryWord) {
    auto blocks =
        paste::html_to_blocks(read_file(std::filesystem::path(VELTO_FIXTURES) / "html" / "formatting-soup.html"));
    model::Document document = model::Document::create();
    document.blocks = model::BlockList(std::move(blocks));
    const std::string text = document.plain_text();
    std::size_t at = 0;
    for (int i = 0; i < 40; ++i)
        for (const std::string& word : {"word" + std::to_string(i), "u" + std::to_string(i), "s" + std::to_string(i)}) {
            // Each search starts where the previous word was found, so the words must also appear
            // in order.
            at = text.find(word, at);
            ASSERT_NE(at, std::string::npos) << word;
        }
    EXPECT_NE(text.find("twice"), std::string::npos);
}

}  // namespace
