#pragma once

#include <string>
#include <string_view>

#include "core/docxml/docxml.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::fuzz {

// Empty when the input is fine: rejected, or accepted and written as valid
// UTF-8 without a character XML forbids, in a form that reads back and writes
// again to the same text. Otherwise what went wrong.
inline std::string check_docxml_roundtrip(std::string_view input) {
    auto doc = docxml::parse_document(input);
    if (!doc) return {};
    std::string first = docxml::write_document(*doc);
    if (!utf8::is_valid(first)) return "the written text is not valid UTF-8:\n" + first;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const auto c = static_cast<unsigned char>(first[i]);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool nonchar = first.compare(i, 3, "\xEF\xBF\xBE") == 0 || first.compare(i, 3, "\xEF\xBF\xBF") == 0;
        if (control || nonchar) return "the written text holds a character XML forbids at byte " + std::to_string(i);
    }
    auto again = docxml::parse_document(first);
    if (!again) return "the written text does not read back: " + again.error() + "\n" + first;
    std::string second = docxml::write_document(*again);
    if (second != first) return "writing the re-read document gives other text:\n" + first + "\n----\n" + second;
    return {};
}

}  // namespace velto::fuzz
