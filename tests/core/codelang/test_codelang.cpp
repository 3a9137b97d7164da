/*
 * Checks the table of code languages and the four lookups over it. The canonical lookup falls back
 * to Plain Text, the display and id lookups hand unknown names such as Zig back unchanged, and the
 * exact lookup reports no match. Pairs of input and expected result drive the first three.
 */
#include "core/codelang/codelang.hpp"

#include <set>

#include <gtest/gtest.h>

using namespace velto;

namespace {

TEST(CodeLanguages, TableShape) {
    EXPECT_EQ(model::CODE_LANGUAGES.size(), 71u);
    EXPECT_EQ(model::CODE_LANGUAGES.front().display, "Plain Text");
    EXPECT_EQ(model::CODE_LANGUAGES.back().id, "yaml");
    // insert reports false for a repeat, so a duplicate id fails and is printed.
    std::set<std::string_view> ids;
    for (const auto& row : model::CODE_LANGUAGES) EXPECT_TRUE(ids.insert(row.id).second) << row.id;
}

TEST(CodeLanguages, Canonical) {
    // Matching ignores case and takes partial input: jvs has its letters in order inside
    // JavaScript, while qqq fits nothing.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Shell", "Bash"},
        {"SHELL", "Bash"},
        {"py", "Python"},
        {"PYTHON", "Python"},
        {"c", "C"},
        {"h", "C"},
        {"ts", "TypeScript"},
        {"math", "LaTeX"},
        {"ja", "Java"},
        {"jvs", "JavaScript"},
        {"as", "Assembly language"},
        {"x", "XML"},
        {"", "Plain Text"},
        {"qqq", "Plain Text"},
        {"c++", "C++"},
        {"Objective-C", "Objective-C"},
        {"\xE2\x84\xAAotlin", "Kotlin"},  // Kelvin sign lower-cases to k
    };
    for (auto [in, want] : cases) EXPECT_EQ(model::canonical_code_language(in), want) << in;
}

TEST(CodeLanguages, Display) {
    // Blank input gives Plain Text, yet nothing is trimmed: the leading space keeps " py" from
    // matching.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"shell", "Shell"}, {"JS", "JavaScript"}, {"  ", "Plain Text"},        {"", "Plain Text"},
        {"Zig", "Zig"},     {" py", " py"},       {"plaintext", "Plain Text"}, {"cpp", "C++"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(model::code_language_display(in), want) << in;
}

TEST(CodeLanguages, Id) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Plain Text", "plaintext"},
        {"Visual Basic", "vb"},
        {"python", "python"},
        {"Zig", "Zig"},
        {"", ""},
        {"C#", "csharp"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(model::code_language_id(in), want) << in;
}

TEST(CodeLanguages, FindIsExactOnly) {
    // Aliases still resolve here, but a mere prefix such as jav does not.
    EXPECT_EQ(model::find_code_language("yml"), "YAML");
    EXPECT_EQ(model::find_code_language("java"), "Java");
    EXPECT_FALSE(model::find_code_language("jav").has_value());
    EXPECT_FALSE(model::find_code_language("\xFF").has_value());
}

}  // namespace
