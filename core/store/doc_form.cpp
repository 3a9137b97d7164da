/*
 * Thin calls into docxml; reading just the title and icon still parses the whole text, then moves
 * both out of a document that is about to be dropped.
 */
#include "core/store/doc_form.hpp"

#include "core/docxml/docxml.hpp"

namespace velto::store::detail {

std::expected<model::Document, std::string> parse_xml(std::string_view xml) { return docxml::parse_document(xml); }

std::string write_xml(const model::Document& document) { return docxml::write_document(document); }

std::optional<TitleIcon> read_title_and_icon(std::string_view xml) {
    auto doc = parse_xml(xml);
    if (!doc) return std::nullopt;
    return TitleIcon{std::move(doc->title.text), std::move(doc->icon)};
}

}  // namespace velto::store::detail
