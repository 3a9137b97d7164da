#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "core/paste_markdown/paste_markdown.hpp"

namespace velto::paste::testing {

// The blocks' XML form on one line: what a saved document would hold.
inline std::string xml_of(const std::vector<model::Block>& blocks) {
    docxml::COMPACT = true;
    std::string out;
    docxml::write_blocks(model::BlockList(blocks), out, 0);
    docxml::COMPACT = false;
    std::erase(out, '\n');
    return out;
}

inline std::string xml_of(const model::RichText& text) {
    std::string out;
    docxml::write_runs(text, out);
    return out;
}

}  // namespace velto::paste::testing
