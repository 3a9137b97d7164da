#pragma once
// The languages code blocks know. Documents store the display name; the XML
// form stores the id; users type aliases, ids or names in any letter case.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto::model {

struct CodeLanguage {
    std::string_view display;
    std::string_view id;
    std::span<const std::string_view> aliases;
};

// Row order decides every tie.
extern const std::array<CodeLanguage, 71> CODE_LANGUAGES;

inline constexpr std::string_view PLAIN_TEXT_LANGUAGE = "Plain Text";

// The display name of the first row the text names exactly (display name in
// any letter case, id or alias), or none.
std::optional<std::string_view> find_code_language(std::string_view language);

// A stored or pasted language as a display name; unknown names stay as they are.
std::string code_language_display(std::string_view language);

// A typed language as one of the table's display names (exact, prefix, then
// subsequence match; "shell" selects Bash).
std::string canonical_code_language(std::string_view language);

// The id written to the XML form; an unknown display name is written unchanged.
std::string code_language_id(std::string_view display);

}  // namespace velto::model
