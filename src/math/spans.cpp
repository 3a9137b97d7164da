// The engine's HTML read with our XML tokenizer into the span tree.

#include "core/docxml/docxml.hpp"
#include "src/math/detail.hpp"
#include "src/math/math.hpp"

namespace velto::math {

namespace {

using detail::trim;

// The names are copied into strings because the tokenizer's tree they come from is gone once
// parse_span_tree returns.
std::vector<std::string> split_classes(std::string_view value) {
    std::vector<std::string> out;
    for (auto c : detail::split_spaces(value)) out.emplace_back(c);
    return out;
}

// Turns "height:1em; top:-2em" into the pairs height/1em and top/-2em. Duplicates are kept in
// order, which the lookup in declaration() relies on.
std::vector<std::pair<std::string, std::string>> split_declarations(std::string_view value) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    // i may equal the size after a trailing semicolon; that last pass sees an empty piece, finds
    // no colon and adds nothing. Without a semicolon left, i moves past the size and the loop
    // ends.
    while (i <= value.size()) {
        std::size_t semi = value.find(';', i);
        if (semi == std::string_view::npos) semi = value.size();
        std::string_view piece = value.substr(i, semi - i);
        // Only the first colon splits, so later ones stay in the value. A piece without a colon is
        // dropped.
        std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos)
            out.emplace_back(std::string(trim(piece.substr(0, colon))), std::string(trim(piece.substr(colon + 1))));
        i = semi + 1;
    }
    return out;
}

// Copies an element and, by recursion, its whole subtree. class and style go into their own lists,
// so attribute() does not find them.
SpanElement convert(const docxml::XmlElement& e) {
    SpanElement out;
    out.name = e.tag;
    for (const auto& a : e.attributes) {
        if (a.name == "class") out.classes = split_classes(a.value);
        else if (a.name == "style") out.declarations = split_declarations(a.value);
        else out.attributes.emplace_back(a.name, a.value);
    }
    out.children.reserve(e.children.size());
    for (const auto& child : e.children) {
        if (const auto* t = child.as_text()) out.children.emplace_back(SpanText{t->text});
        else out.children.emplace_back(convert(*child.as_element()));
    }
    return out;
}

}  // namespace

bool SpanElement::has_class(std::string_view c) const {
    // Compares whole names, so looking for "tag" does not match a longer class that contains it.
    for (const auto& k : classes)
        if (k == c) return true;
    return false;
}

const std::string* SpanElement::declaration(std::string_view property) const {
    // Searching backwards finds the last occurrence first. The returned pointer refers into this
    // element and is valid only while its list is unchanged.
    for (auto it = declarations.rbegin(); it != declarations.rend(); ++it)
        if (it->first == property) return &it->second;
    return nullptr;
}

const std::string* SpanElement::attribute(std::string_view n) const {
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (it->first == n) return &it->second;
    return nullptr;
}

std::expected<SpanElement, std::string> parse_span_tree(std::string_view html) {
    auto nodes = docxml::parse_xml_tree(html);
    // The tokenizer's error is passed on as it is, and no partial tree is returned.
    if (!nodes) return std::unexpected(nodes.error());
    SpanElement root;
    root.name = "#root";
    for (const auto& node : *nodes) {
        if (const auto* t = node.as_text()) root.children.emplace_back(SpanText{t->text});
        else root.children.emplace_back(convert(*node.as_element()));
    }
    return root;
}

// Searches depth first in document order and returns the first match, without looking inside it
// for another. The result points into the given tree, so the caller must keep that tree alive
// while using it.
const SpanElement* find_formula_root(const SpanElement& node) {
    if (node.has_class("katex-html")) return &node;
    for (const auto& child : node.children)
        if (const auto* e = child.as_element())
            if (const auto* found = find_formula_root(*e)) return found;
    return nullptr;
}

}  // namespace velto::math
