#pragma once

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paste_html/paste_html.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste::detail {

using utf8::ascii_lower;

inline bool is_element(const HtmlNode* node) {
    return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

inline bool is_text_node(const HtmlNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// Gumbo builds ill-formed UTF-8 from some numeric character references
// ("&#11111111111" gives a lone byte), so every text it hands out is
// repaired before it reaches a block.
inline std::string parser_text(const HtmlNode* node) {
    return utf8::repair(node->v.text.text ? std::string_view(node->v.text.text) : std::string_view{});
}

inline const GumboVector* children_of(const HtmlNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (is_element(node)) return &node->v.element.children;
    return nullptr;
}

// Pushes the node's children onto a walk's stack so that the first child is
// popped first: pre-order without recursion.
inline void push_children(std::vector<const HtmlNode*>& stack, const HtmlNode* node) {
    if (const GumboVector* children = children_of(node))
        for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<const HtmlNode*>(children->data[i]));
}

inline std::vector<const HtmlNode*> child_nodes(const HtmlNode* node) {
    std::vector<const HtmlNode*> out;
    if (const GumboVector* children = children_of(node)) {
        out.reserve(children->length);
        for (unsigned i = 0; i < children->length; ++i) out.push_back(static_cast<const HtmlNode*>(children->data[i]));
    }
    return out;
}

inline std::vector<std::string_view> class_tokens(std::string_view classes) {
    std::vector<std::string_view> out;
    std::string_view rest = classes;
    auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && space(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !space(rest[i])) ++i;
        if (i > start) out.push_back(rest.substr(start, i - start));
    }
    return out;
}

// Elements pasted as nothing, content included.
bool is_dropped_name(std::string_view name);

// 0-15 for an ASCII hex digit, else -1.
int hex_digit(char c);
// A finite decimal number between Unicode white space, with an optional
// leading "+".
std::optional<float> read_float(std::string_view text);

}  // namespace velto::paste::detail
