#pragma once

#include <string>
#include <string_view>

#include "core/docxml/docxml.hpp"

namespace velto::fuzz {

// Empty when the input is fine: rejected, or accepted and written in a form
// that reads back and writes again to the same text. Otherwise what went wrong.
inline std::string check_docxml_roundtrip(std::string_view input) {
    auto doc = docxml::parse_document(input);
    if (!doc) return {};
    std::string first = docxml::write_document(*doc);
    auto again = docxml::parse_document(first);
    if (!again) return "the written text does not read back: " + again.error() + "\n" + first;
    std::string second = docxml::write_document(*again);
    if (second != first) return "writing the re-read document gives other text:\n" + first + "\n----\n" + second;
    return {};
}

}  // namespace velto::fuzz
