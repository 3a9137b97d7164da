#pragma once
// The search dialog's result rows: the match test over a document's title
// and plain text, the snippet around the first match, its fitting into two
// lines, and the pieces the dialog puts into each hit row. The query is the
// search field's text trimmed and lower-cased (normalize_query).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/text.hpp"
#include "core/store/documents.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::search {

using ByteRange = ui::ByteRange;

// Full Unicode lower-casing of `text`, and whether it kept the byte length:
// only then do offsets into it stand for offsets into `text`. Made once per
// row off the UI thread, so a keystroke lower-cases nothing.
struct LoweredText {
    std::string lower;
    bool same_length = true;
    bool operator==(const LoweredText&) const = default;
};
LoweredText lower_text(std::string_view text);

// The field's text as every function here takes it: trimmed, lower-cased.
std::string normalize_query(std::string_view field_text);

// The first match of `query` in `text`, as a byte range of `text`. A text
// whose lower-cased form has another length is searched as written (case
// sensitive); a match that does not fall on character boundaries is none.
std::optional<ByteRange> find_match(std::string_view text, std::string_view query);
std::optional<ByteRange> find_match(std::string_view text, const LoweredText& lowered, std::string_view query);

// The pieces of find_match, for a search that remembers where a query
// occurred: the text it reads (the lower-cased one when it kept the length),
// the first byte match of `query` in it at or after `from` (npos: none), and
// the match that first occurrence makes of `query_size` bytes (none when it
// does not fall on the text's characters).
std::string_view searched_text(std::string_view text, const LoweredText& lowered);
std::size_t first_occurrence(std::string_view hay, std::string_view query, std::size_t from);
std::optional<ByteRange> match_at(std::string_view text, const LoweredText& lowered, std::size_t at,
                                  std::size_t query_size);

struct MatchSnippet {
    std::string text;
    // Every match inside `text`, increasing, not overlapping.
    std::vector<ByteRange> ranges;
    bool operator==(const MatchSnippet&) const = default;
};

// At most 16 characters of the match's line before it (behind "…" when
// more are cut), then the following non-blank lines joined by three no-break
// spaces, up to 160 characters of text.
std::optional<MatchSnippet> match_snippet(std::string_view text, std::string_view query);
std::optional<MatchSnippet> match_snippet(std::string_view text, const LoweredText& lowered, std::string_view query);

// The snippet cut to the longest prefix that, followed by "…", takes fewer
// than three lines by `line_count`; ranges that the cut would shorten are
// dropped. A snippet of at most two lines is returned unchanged. `near`, the
// byte where the snippet's third line begins, is where the search for the
// cut starts, so a measure is asked a few times rather than once per halving.
MatchSnippet fit_two_lines(MatchSnippet snippet, const std::function<std::size_t(std::string_view)>& line_count,
                           std::optional<std::size_t> near = std::nullopt);

// Lines that `text` takes at 12 px in `style`'s font when wrapped at `width`;
// 1 when it cannot be shaped.
std::size_t wrapped_line_count(std::string_view text, const fw::TextStyle& style, float width, fw::Window& window);
// The byte where the third of those lines begins; none when there are fewer.
std::optional<std::size_t> third_line_start(std::string_view text, const fw::TextStyle& style, float width);

// The snippet's style: the window's text in ".SystemUIFont" at 12 px, grey.
fw::TextStyle snippet_style(const fw::Window& window);

// A title as one line shows it: settings::display_title of at most its first
// 256 characters, so a damaged file's huge title is never shaped whole.
inline constexpr std::size_t SHOWN_TITLE_CHARS = 256;
std::string shown_title(std::string_view raw_title);

// The result body: highlighted title, the snippet fitted into two lines of
// `text_width`, and the owner and time line.
fw::AnyElement render_result_row(const store::DocRow& row, std::string_view query, std::optional<MatchSnippet> snippet,
                                 float text_width, fw::Window& window);
// One item of the owner and time line; an icon name adds a 12 px icon.
fw::Div meta_item(std::optional<std::string_view> icon, std::string text);
// 24 x 24 with a 10 px right margin: the row's emoji, else the grey "doc" icon.
fw::Div doc_icon(const store::DocRow& row);
fw::Div default_doc_icon();
// 24 x 24 square button; the caller attaches the click.
fw::Div icon_button(fw::ElementId id, std::string_view icon, float icon_size, fw::Hsla icon_color);

}  // namespace velto::search
