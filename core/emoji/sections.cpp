/*
 * Builds the emoji picker's sections, stacked from top to bottom. A query gives a single section
 * of search results; without one, the recent emoji come first and the table's groups follow. Each
 * group starts at the bottom of the section before it, so the last bottom is the total height.
 */
#include "core/emoji/emoji.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::emoji {

std::vector<EmojiSection> picker_sections(std::string_view query, std::vector<const EmojiEntry*> recent) {
    std::vector<EmojiSection> out;
    if (!query.empty()) {
        EmojiSection results;
        results.picked = search_emoji(query);
        results.header_height = SEARCH_HEADER_HEIGHT;
        out.push_back(std::move(results));
        return out;
    }
    const EmojiTable& table = *EMOJI_TABLE;
    out.reserve(1 + GROUP_COUNT);
    EmojiSection first;
    if (recent.size() > RECENT_LIMIT) recent.resize(RECENT_LIMIT);
    first.picked = std::move(recent);
    first.title = std::string(i18n::tr("最近"));
    out.push_back(std::move(first));
    for (std::size_t g = 0; g < GROUP_COUNT; ++g) {
        const auto [begin, end] = table.group_ranges[g];
        EmojiSection group;
        // The range is half-open: 5 to 8 views three entries of the table, without copying them.
        group.slice = std::span<const EmojiEntry>(table.entries).subspan(begin, end - begin);
        group.title = std::string(GROUP_TITLES[g]);
        group.top = out.back().bottom();
        out.push_back(std::move(group));
    }
    return out;
}

std::vector<EmojiSection> picker_sections(std::string_view query) {
    // Peeking leaves the stored counts as they are.
    return picker_sections(query, query.empty() ? peek_recent_emoji() : std::vector<const EmojiEntry*>{});
}

float sections_height(const std::vector<EmojiSection>& sections) {
    return sections.empty() ? 0.f : sections.back().bottom();
}

}  // namespace velto::emoji
