#pragma once
// A paragraph of plain text followed by a linked run.

#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace velto::editor::testing {

inline model::Block linked_para(std::string_view before, std::string_view linked, std::string_view url) {
    model::Block b = model::Block::paragraph(before);
    model::TextStyle s;
    s.link = std::string(url);
    b.text.push_styled(linked, s);
    return b;
}

}  // namespace velto::editor::testing
