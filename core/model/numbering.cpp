/*
 * Builds the labels of automatically numbered headings and the markers of list items.
 * heading_numbers takes scopes from a stack, lets collect_numbered_headings gather each scope's
 * headings in document order and push nested scopes, then counts by relative level. list_marker
 * works apart from this and picks a style from the nesting depth.
 */
#include "core/model/model.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace velto::model {

void collect_numbered_headings(const BlockList& blocks, std::vector<NumberedHeading>& headings,
                               std::vector<const BlockList*>& scopes) {
    for (const Block& block : blocks) {
        switch (block.tag()) {
        case BlockTag::Callout:
        // The continue skips the recursion below, so headings in here are counted from 1 in a
        // scope of their own.
        case BlockTag::Column: scopes.push_back(&block.children); continue;
        case BlockTag::Table:
            for (const auto& row : model::get<Table>(block.kind).rows)
                for (const auto& cell : row) scopes.push_back(&cell.blocks);
            break;
        case BlockTag::Heading: {
            const auto& heading = std::get<kinds::Heading>(block.kind);
            if (heading.auto_number) headings.push_back(NumberedHeading{block.id, heading.level});
            break;
        }
        case BlockTag::Paragraph:
        case BlockTag::Bulleted:
        case BlockTag::Numbered:
        case BlockTag::Todo:
        case BlockTag::Code:
        case BlockTag::Quote:
        case BlockTag::Divider:
        case BlockTag::Image:
        case BlockTag::Grid:
        case BlockTag::SubPageList:
        case BlockTag::Countdown:
        case BlockTag::File:
        case BlockTag::Raw: break;
        }
        collect_numbered_headings(block.children, headings, scopes);
    }
}

// Labels are keyed by block id, so the order in which scopes leave the stack does not affect them.
std::unordered_map<BlockId, std::string> heading_numbers(const BlockList& blocks) {
    std::unordered_map<BlockId, std::string> labels;
    std::vector<const BlockList*> scopes{&blocks};
    std::vector<NumberedHeading> headings;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint32_t> counters;
    while (!scopes.empty()) {
        const BlockList* scope = scopes.back();
        scopes.pop_back();
        headings.clear();
        collect_numbered_headings(*scope, headings, scopes);
        if (headings.empty()) continue;
        levels.clear();
        for (const auto& h : headings) levels.push_back(h.level);
        // Depth is the rank of a level among those present in the scope: levels 2 and 4 alone
        // become depths 0 and 1.
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        counters.clear();
        for (const auto& h : headings) {
            auto depth =
                static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), h.level) - levels.begin());
            // Returning to a known depth drops the deeper counters; going deeper starts each new
            // one at 1. Levels 1, 3, 2 give "1.", "1.1.1", "1.2".
            if (depth < counters.size()) {
                counters.resize(depth + 1);
                ++counters[depth];
            } else {
                counters.resize(depth + 1, 1);
            }
            labels[h.id] = depth == 0 ? fmt::format("{}.", counters[0]) : fmt::format("{}", fmt::join(counters, "."));
        }
    }
    return labels;
}

namespace {

// Counts in base 26 without a zero digit, hence the minus 1 in both steps: 26 gives z, 27 gives
// aa. Digits come out last first; 0 gives an empty string.
std::string letters(std::uint32_t number) {
    std::string out;
    while (number != 0) {
        out.push_back(static_cast<char>('a' + (number - 1) % 26));
        number = (number - 1) / 26;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Greedy subtraction, which needs the table to run from large values to small.
std::string roman(std::uint32_t number) {
    std::string out;
    for (const RomanNumeral& row : ROMAN_NUMERALS) {
        while (number >= row.value) {
            out.append(row.digits);
            number -= row.value;
        }
    }
    return out;
}

}  // namespace

std::string list_marker(std::uint32_t number, std::uint64_t depth) {
    // The style repeats every three levels, so depth 3 is decimal again.
    switch (depth % 3) {
    case 0: return fmt::format("{}.", number);
    case 1: return fmt::format("{}.", letters(number));
    default:
        // Roman text grows by one letter per thousand; a huge explicit start
        // would make a marker of megabytes, so such numbers stay decimal.
        if (number > ROMAN_LIMIT) return fmt::format("{}.", number);
        return fmt::format("{}.", roman(number));
    }
}

}  // namespace velto::model
