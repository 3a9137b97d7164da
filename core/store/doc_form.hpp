#pragma once
// The library's one way into the XML form of a document, kept here so the
// store's own logic does not depend on how documents are parsed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace velto::store::detail {

std::expected<model::Document, std::string> parse_xml(std::string_view xml);
std::string write_xml(const model::Document& document);

struct TitleIcon {
    std::string title;
    std::optional<std::string> icon;
};

// The stored title and icon of a document text, or nothing when the text
// is not a document.
std::optional<TitleIcon> read_title_and_icon(std::string_view xml);

}  // namespace velto::store::detail
