/*
 * Turns converted blocks into a plain text outline, so that a test can state a whole block tree as
 * one string. outline_of converts the HTML and passes the blocks to outline, which walks them with
 * outline_into; kind_label names each one. Only child blocks are walked, so a table shows as
 * "table" without its cells.
 */
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/paste_html/paste_html.hpp"

namespace velto::paste::testing {

inline std::string kind_label(const model::Block& block) {
    using model::BlockTag;
    switch (block.tag()) {
    case BlockTag::Paragraph: return "p";
    case BlockTag::Heading: return fmt::format("h{}", std::get<model::kinds::Heading>(block.kind).level);
    case BlockTag::Bulleted: return "ul";
    case BlockTag::Numbered: {
        // A list item without a start number prints as "ol", which keeps it apart from one that
        // stores a number, such as "ol3".
        const auto& start = std::get<model::kinds::Numbered>(block.kind).start;
        return start ? fmt::format("ol{}", *start) : "ol";
    }
    case BlockTag::Todo: return std::get<model::kinds::Todo>(block.kind).done ? "done" : "todo";
    case BlockTag::Code: return fmt::format("code({})", model::get<model::kinds::Code>(block.kind).language);
    case BlockTag::Quote: return "quote";
    case BlockTag::Callout: return "callout";
    case BlockTag::Divider: return "hr";
    case BlockTag::Image: return fmt::format("img({})", model::get<model::ImageBlock>(block.kind).source.value);
    case BlockTag::Table: return "table";
    default: return "other";
    }
}

// One line per block, "kind|text", children indented by two blanks; line
// breaks inside a text are shown as "\n".
inline void outline_into(const model::BlockList& blocks, std::size_t depth, std::string& out) {
    for (const model::Block& block : blocks) {
        std::string text = block.text.text;
        std::string shown;
        // A raw line break would look like the start of another block.
        for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        out += std::string(depth * 2, ' ') + kind_label(block) + "|" + shown + "\n";
        outline_into(block.children, depth + 1, out);
    }
}

inline std::string outline(const std::vector<model::Block>& blocks) {
    std::string out;
    // Children are held in a BlockList, so the top level is put into one too and the same
    // recursion serves both.
    outline_into(model::BlockList(blocks), 0, out);
    return out;
}

inline std::string outline_of(std::string_view html) { return outline(html_to_blocks(html)); }

struct Case {
    const char* html;
    const char* outline;
};

class OutlineCases : public ::testing::TestWithParam<Case> {};

}  // namespace velto::paste::testing
