#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// The fuzzer's corpus, run with the fuzzer's own check: no crash, no hang,
// and every accepted input reads back after writing.
TEST(RoundTrip, FuzzCorpus) {
    const fs::path dir = fs::path(VELTO_FIXTURES) / ".." / "fuzz" / "docxml" / "corpus";
    auto inputs = files_in(dir);
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) EXPECT_EQ(fuzz::check_docxml_roundtrip(slurp(path)), "") << path.filename();
}

}  // namespace
