#pragma once
// Link addresses: whether a text is one, how a typed one is completed before
// it is stored or opened, the link range under a text position, and percent
// encoding for query addresses. The patterns are compiled once per process.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace velto::link {

// Longer texts are never addresses; the patterns never see them.
inline constexpr std::size_t MAX_ADDRESS_BYTES = 8 * 1024;
// Shown when an address cannot be confirmed or opened.
inline constexpr std::string_view INVALID_LINK_MESSAGE = "超链接不合法，请重新输入";

// Pattern fragments, joined into the six expressions below.
inline constexpr std::string_view SCHEMES = "(?:https?|s?ftp|ftps|nfs|vscode|svn|git)";
inline constexpr std::string_view PERCENT = "%[0-9a-f]{2}";
inline constexpr std::string_view PORT = "(?::[0-9]{2,5})?";

enum class Pattern : std::uint8_t { EmailStart, EmailFull, UrlFull, UrlFind, VcsUrl, SchemeStart };
// The expression's source as handed to the engine.
std::string pattern_source(Pattern pattern);
// Whether the pattern matches somewhere in the text; a text over
// MAX_ADDRESS_BYTES, or one that exhausts the match limit, does not match.
bool matches(Pattern pattern, std::string_view text);

bool is_valid_url(std::string_view text);
// Whether the address takes the "mailto:" prefix.
bool looks_like_email(std::string_view text);
// The address to store or open: unchanged with a known scheme, else with
// "mailto:" or "http://" in front.
std::string normalize_url(std::string_view text);

struct LinkRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string url;
    bool operator==(const LinkRange&) const = default;
};
// The run of byte-equal link addresses holding `offset` (start <= offset < end).
std::optional<LinkRange> link_range_at(const model::RichText& text, std::size_t offset);

// Letters, digits and !'()*-._~ stay; every other byte becomes %XX.
std::string percent_encode(std::string_view text);

// The one gate for opening an address (links, the card, inline buttons):
// trimmed, an address with its own scheme when that is http(s) or mailto,
// else a text the link rules accept, completed by normalize_url. None for
// other schemes, bare words, white space or control bytes inside.
std::optional<std::string> openable_url(std::string_view text);

}  // namespace velto::link
