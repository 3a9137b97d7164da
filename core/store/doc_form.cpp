#include "core/store/doc_form.hpp"

namespace velto::store::detail {

std::optional<TitleIcon> read_title_and_icon(std::string_view) {
    // The XML reader has not landed yet: trashed documents list untitled.
    return std::nullopt;
}

}  // namespace velto::store::detail
