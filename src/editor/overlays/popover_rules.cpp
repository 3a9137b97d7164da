/*
 * Holds the language search and the side and position choices for three popovers, plus the match
 * range for mention titles. Search and highlight both compare case-folded text, but return display
 * names or byte offsets for the unfolded text. The placement functions first measure in window
 * coordinates whether the popover fits below, then convert the chosen point to the layer.
 */
#include "src/editor/overlays/popover_rules.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/codelang/codelang.hpp"
#include "core/utf8/char_boundary.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/overlays/menus.hpp"

namespace velto::menus {

namespace {

// Each display name folded once; the menu searches on every keystroke.
const std::array<std::string, model::CODE_LANGUAGES.size()>& folded_language_names() {
    // Built on the first search that has text and kept for the rest of the run; index i matches
    // index i of CODE_LANGUAGES, which the filter relies on.
    static const auto names = [] {
        std::array<std::string, model::CODE_LANGUAGES.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = utf8::fold_case(model::CODE_LANGUAGES[i].display);
        return out;
    }();
    return names;
}

}  // namespace

std::vector<std::string_view> filter_code_languages(std::string_view query) {
    const std::string q = utf8::fold_case(utf8::trim_space(query));
    std::vector<std::string_view> out;
    out.reserve(model::CODE_LANGUAGES.size());
    if (q.empty()) {
        for (const auto& lang : model::CODE_LANGUAGES) out.push_back(lang.display);
        return out;
    }
    const auto& names = folded_language_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].starts_with(q)) out.push_back(model::CODE_LANGUAGES[i].display);
    // The second pass skips prefix matches, so a name that matches both ways is listed once, in
    // the first group.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].starts_with(q) && names[i].find(q) != std::string::npos)
            out.push_back(model::CODE_LANGUAGES[i].display);
    return out;
}

}  // namespace velto::menus

namespace velto::overlays {

float code_language_menu_height(std::size_t rows) {
    const float n = static_cast<float>(std::max<std::size_t>(rows, 1));
    // No rows count as one: 36 + 54 = 90. The cap is reached at 8 rows, so 8 or more give 288 + 54
    // = 342.
    return std::min(CODE_LANGUAGE_ROW_HEIGHT * n, CODE_LANGUAGE_LIST_MAX_HEIGHT) + 54;
}

Placement code_language_menu(fw::Bounds block, std::size_t rows, float window_height, fw::Point origin) {
    const float height = code_language_menu_height(rows);
    const float left = block.right() - 267;
    const float top = block.top() + 34;
    const float up_top = block.top() + 4 - height;
    // With the block's top at 600, 8 rows and a window 800 high, 634 + 342 passes 792 while the
    // upward top is 604 - 342 = 262, so it opens upwards. If neither side fits, it stays below.
    if (top + height > window_height - 8 && up_top >= 8)
        return {to_layer({left, block.top() + 4}, origin), fw::Corner::BottomLeft};
    return {to_layer({left, top}, origin), fw::Corner::TopLeft};
}

Placement formula_editor(fw::Bounds formula, float height, float window_height, fw::Point origin) {
    // Both tests must hold, so a formula with too little room on either side keeps its editor
    // below.
    if (formula.bottom() + 4 + height > window_height - 8 && formula.top() - 4 - height >= 8)
        return above_anchor(formula, 4, origin);
    return below_anchor(formula, 4, origin);
}

Placement mention_list(fw::Bounds trigger, float content_bottom, fw::Point origin) {
    if (content_bottom - trigger.bottom() < MENTION_MIN_ROOM_BELOW) return above_anchor(trigger, 0, origin);
    return below_anchor(trigger, 0, origin);
}

std::optional<std::pair<std::size_t, std::size_t>> title_highlight(std::string_view title,
                                                                   std::string_view query_lower) {
    if (query_lower.empty()) return std::nullopt;
    const std::string folded = utf8::fold_case(title);
    const std::size_t p = folded.find(query_lower);
    if (p == std::string::npos) return std::nullopt;
    const std::size_t end = p + query_lower.size();
    // The offsets come from the folded text, so they are checked against the original before use.
    // In "My Notes" the query "no" gives bytes 3 to 5.
    if (!utf8::on_char_boundary(title, p) || !utf8::on_char_boundary(title, end)) return std::nullopt;
    return std::pair{p, end};
}

}  // namespace velto::overlays
