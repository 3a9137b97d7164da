#pragma once
// Code highlighting by language. The scanners produce ranges tagged with the
// theme key of their colour; turning keys into colours happens in one place
// (span_color) so the scanners stay independent of the theme.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/theme/theme.hpp"

namespace velto::highlight {

using theme::Hsla;

enum class SyntaxKind : std::uint8_t {
    Keyword = 1,
    Literal = 2,
    String = 3,
    Number = 4,
    Function = 5,
    Type = 6,
    Declared = 7,
    Tag = 8,
};

// The theme keys of the spans that no SyntaxKind names.
inline constexpr std::string_view COMMENT_KEY = "syntax.comment";
inline constexpr std::string_view ATTR_KEY = "syntax.attr";

// The theme key that colours a kind ("syntax.function" for declared names).
std::string_view kind_key(SyntaxKind kind);

// One coloured range before colours are looked up: byte offsets into the code
// text (end exclusive, always greater than start) and the theme key.
struct SyntaxSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string_view key;
    bool comment = false;

    bool operator==(const SyntaxSpan&) const = default;
};

// The five word lists of one set; any may be empty.
struct WordSet {
    std::span<const std::string_view> keywords;
    std::span<const std::string_view> literals;
    std::span<const std::string_view> types;
    std::span<const std::string_view> builtins;
    std::span<const std::string_view> declarations;
};

extern const WordSet C_LIKE_RULES;
extern const WordSet SCRIPT_RULES;
extern const WordSet RUST_RULES;
extern const WordSet GO_RULES;
extern const WordSet PYTHON_RULES;
extern const WordSet SHELL_RULES;
extern const WordSet SQL_RULES;
extern const WordSet RUBY_RULES;
extern const WordSet LUA_RULES;
extern const WordSet CONFIG_RULES;
extern const WordSet GENERIC_RULES;

struct LanguageRules {
    std::string_view line_comment;  // one or two characters
    bool block_comments = false;    // "/*" ... "*/"
    std::string_view quotes;        // tried in this order
    std::string_view sigils;        // characters that introduce variables
    const WordSet* words = nullptr;
    bool case_insensitive = false;
    bool python_extras = false;      // triple quotes, string prefixes
    bool rust_extras = false;        // macro calls, character literals
    bool capitalised_types = false;  // a capitalised word is a type
};

struct Language {
    std::string_view name;
    LanguageRules rules;
};

// The languages of the rule-driven scanner, by exact name.
std::span<const Language> languages();

// The rules of a language name (exact, case-sensitive), or null.
const LanguageRules* language_rules(std::string_view name);

// The byte offset just after the string literal whose opening quote is at p.
std::uint64_t scan_string_literal(std::string_view code, std::uint64_t p, char quote);

// Appends a span of the kind when start < end.
void push_kind_span(std::vector<SyntaxSpan>& list, std::uint64_t start, std::uint64_t end, SyntaxKind kind);

std::vector<SyntaxSpan> highlight_diff(std::string_view code);

// The spans of a code text in the language: increasing, never overlapping.
// Unknown names (matched exactly, so "html" or "Plain Text") give none.
std::vector<SyntaxSpan> highlight_syntax(std::string_view language, std::string_view code);

// The current theme's colour of a syntax key, already adapted; 0x8D9096 when
// the theme gives none (a key set to "none").
Hsla span_color(std::string_view key);

struct HighlightSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    Hsla color;
    std::uint8_t comment = 0;

    bool operator==(const HighlightSpan&) const = default;
};

// highlight_syntax with every colour looked up in the current theme now;
// nothing is cached, so a theme or appearance change shows on the next call.
std::vector<HighlightSpan> highlight_code(std::string_view language, std::string_view code);

}  // namespace velto::highlight
