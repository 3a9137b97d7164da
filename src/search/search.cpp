/*
 * Turns a document's title or text and a normalized query into byte ranges, an excerpt with marked
 * matches, and the drawn result row. Text is lower-cased, searched as bytes, and a match is
 * accepted only if it can be expressed as offsets into the text as written. The excerpt built
 * around the first match is searched again for its own ranges, then cut to two wrapped lines just
 * before drawing. Queries must already have passed through normalize_query, because the matching
 * functions lower-case the text but not the query. Fitted excerpts are shared between rows and
 * redraws through a small static list that belongs to the UI thread.
 */
#include "src/search/search.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/i18n/relative_time.hpp"
#include "core/i18n/text.hpp"
#include "core/settings/settings.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/label/label.hpp"
#include "src/ui/highlight_text.hpp"
#include "src/ui/text_runs.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::search {

namespace {

constexpr std::size_t LEAD_CHARS = 16;
constexpr std::size_t SNIPPET_CHARS = 160;
constexpr std::string_view ELLIPSIS = "…";
constexpr std::string_view JOINER = "\u00A0\u00A0\u00A0";
constexpr std::uint32_t GREY = 0x737477;
constexpr std::uint32_t MATCH_COLOR = 0x105592;

// A UTF-8 continuation byte has the form 10xxxxxx, so any other byte starts a character. Both ends
// of the text count as boundaries: in the two bytes of "é", offsets 0 and 2 pass and 1 does not.
bool is_boundary(std::string_view text, std::size_t at) {
    return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

using i18n::english;

}  // namespace

LoweredText lower_text(std::string_view text) {
    std::string out = utf8::fold_case(text);
    // Compared before `out` is moved from. The lengths differ when, for example, the three-byte
    // Kelvin sign becomes the one-byte "k"; every offset after it would then be shifted.
    const bool same = out.size() == text.size();
    return {std::move(out), same};
}

std::string normalize_query(std::string_view field_text) { return lower_text(utf8::trim_space(field_text)).lower; }

// The view points into `lowered` or into `text`, so whichever is chosen must outlive it. Offsets
// found in either one can be used on `text`.
std::string_view searched_text(std::string_view text, const LoweredText& lowered) {
    return lowered.same_length ? std::string_view(lowered.lower) : text;
}

std::size_t first_occurrence(std::string_view hay, std::string_view query, std::size_t from) {
    // Keeps hay.size() - from below from wrapping around. A `from` equal to the size passes and
    // searches zero bytes.
    if (from > hay.size()) return std::string_view::npos;
    // memmem: most texts searched hold no match, and it turns them away fastest.
    const void* found = ::memmem(hay.data() + from, hay.size() - from, query.data(), query.size());
    // Measured from the start of `hay`, not from `from`, so a caller can continue a search without
    // adding the offset back.
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - hay.data()) : std::string_view::npos;
}

std::optional<ByteRange> match_at(std::string_view text, const LoweredText& lowered, std::size_t at,
                                  std::size_t query_size) {
    if (at == std::string_view::npos || query_size == 0) return std::nullopt;
    const std::size_t end = at + query_size;
    // The query was found in the text's own bytes here, so the offsets already belong to `text`.
    if (!lowered.same_length) return ByteRange{at, end};
    // Equal total length does not prove that each character kept its width, so a match in the
    // lower-cased copy may start or end inside a character of `text`. Cutting there would split
    // it.
    if (!is_boundary(text, at) || !is_boundary(text, end)) return std::nullopt;
    return ByteRange{at, end};
}

std::optional<ByteRange> find_match(std::string_view text, const LoweredText& lowered, std::string_view query) {
    if (query.empty()) return std::nullopt;
    return match_at(text, lowered, first_occurrence(searched_text(text, lowered), query, 0), query.size());
}

std::optional<ByteRange> find_match(std::string_view text, std::string_view query) {
    if (query.empty()) return std::nullopt;
    return find_match(text, lower_text(text), query);
}

std::optional<MatchSnippet> match_snippet(std::string_view text, const LoweredText& lowered, std::string_view query) {
    const auto m = find_match(text, lowered, query);
    if (!m) return std::nullopt;
    // A match at 0 has no earlier line break, and 0 - 1 would wrap to npos and make rfind search
    // the whole text. For "ab\ncd" with the match at 3, the break is found at 2 and the line
    // starts at 3.
    const auto nl = m->first == 0 ? std::string_view::npos : text.rfind('\n', m->first - 1);
    const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;

    // At most 16 characters of the line before the match; more are cut behind "…".
    std::size_t start = m->first;
    // Steps back by whole characters and stops at the line start. With 20 characters before the
    // match, 16 are kept and `start` stays beyond line_start, which is what adds the "…" below.
    for (std::size_t i = 0; i < LEAD_CHARS && start > line_start; ++i) start -= utf8::decode_before(text, start).len;
    MatchSnippet out;
    if (start > line_start) out.text = ELLIPSIS;

    std::size_t taken = 0;
    std::string_view rest = text.substr(start);
    // `taken` counts only characters copied from the text, so the leading "…" and the joiners come
    // on top of the 160.
    while (taken < SNIPPET_CHARS) {
        const auto cut = rest.find('\n');
        std::string_view line = rest.substr(0, cut);
        if (cut != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = utf8::trim_end(line);
        if (!utf8::trim_space(line).empty()) {
            // A blank line adds neither text nor joiner. When only "…" has been written, the first
            // piece follows it directly.
            if (!out.text.empty() && out.text != ELLIPSIS) out.text += JOINER;
            for (std::size_t i = 0; i < line.size() && taken < SNIPPET_CHARS; ++taken) {
                const std::size_t len = utf8::decode_at(line, i).len;
                out.text.append(line.substr(i, len));
                i += len;
            }
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }

    // Ranges found in the full text cannot be reused, since trimming and joining lines moved the
    // bytes. The excerpt is therefore searched afresh, which also marks further matches. A match
    // cut off by the character limit gets no range.
    std::string_view snippet = out.text;
    for (std::size_t p = 0; p <= snippet.size();) {
        const auto r = find_match(snippet.substr(p), query);
        if (!r) break;
        out.ranges.push_back({p + r->first, p + r->second});
        // Continuing at the end of the match keeps ranges increasing and apart: "aa" in "aaaa"
        // gives 0-2 and 2-4. The query is not empty here, so each step advances.
        p += r->second;
    }
    return out;
}

std::optional<MatchSnippet> match_snippet(std::string_view text, std::string_view query) {
    if (query.empty()) return std::nullopt;
    return match_snippet(text, lower_text(text), query);
}

// Searches for the cut by number of characters, relying on a longer prefix never taking fewer
// lines than a shorter one.
MatchSnippet fit_two_lines(MatchSnippet snippet, const std::function<std::size_t(std::string_view)>& line_count,
                           std::optional<std::size_t> near) {
    if (line_count(snippet.text) < 3) return snippet;
    // Byte offset of each character, so that candidate(n) is the first n characters plus "…" and
    // never splits one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < snippet.text.size(); i += utf8::decode_at(snippet.text, i).len) starts.push_back(i);
    auto candidate = [&](std::size_t n) { return snippet.text.substr(0, starts[n]) + std::string(ELLIPSIS); };
    auto fits = [&](std::size_t n) { return line_count(candidate(n)) < 3; };
    // The cut lies between lo (fits, or none) and hi (does not, or the whole).
    std::size_t lo = 0;
    // One past the last index, so it must never reach fits(). It needs no test, as the whole text
    // was just measured as too long; the loops below only try values under `hi`.
    std::size_t hi = starts.size();
    if (near) {
        // One character before the third line leaves room for "…"; steps that
        // double from there bound the cut, then halving finds it.
        const auto at =
            static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), *near) - starts.begin());
        // With one-byte characters and `near` at 20, the guess is 19. A guess of 0 skips the
        // stepping and leaves everything to the halving.
        const std::size_t guess = std::min(at, starts.size()) > 0 ? std::min(at, starts.size()) - 1 : 0;
        if (guess > 0 && fits(guess)) {
            lo = guess;
            // From a guess of 19 that fits, 20 and then 22 are tried. If 22 is too long, the cut
            // lies between 20 and 22 and the halving only has to test 21.
            for (std::size_t step = 1; lo + step < hi; step *= 2) {
                if (!fits(lo + step)) {
                    hi = lo + step;
                    break;
                }
                lo += step;
            }
        } else if (guess > 0) {
            hi = guess;
            // The same steps downwards: if 19 and 18 are too long and 16 fits, only 17 is left to
            // test. If no step fits, `lo` stays 0.
            for (std::size_t step = 1; step < hi; step *= 2) {
                if (fits(hi - step)) {
                    lo = hi - step;
                    break;
                }
                hi -= step;
            }
        }
    }
    // Ends when `lo` and `hi` are neighbours, so `lo` is the longest prefix that fits. If none was
    // found to fit, it is 0 and the result is "…" alone.
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid;
    }
    // Bytes kept from the original, without the "…". A range ending exactly here survives.
    const std::size_t keep = starts.empty() ? 0 : starts[lo];
    MatchSnippet out{candidate(lo), {}};
    for (const auto& r : snippet.ranges)
        if (r.second <= keep) out.ranges.push_back(r);
    return out;
}

// The cut comes first, so display_title also works on a bounded string.
std::string shown_title(std::string_view raw_title) {
    return settings::display_title(strings::take_chars(raw_title, SHOWN_TITLE_CHARS));
}

// The font, size, line height and colour must agree with what render_result_row sets on the
// snippet's element, or the lines measured would not be the lines drawn.
fw::TextStyle snippet_style(const fw::Window& window) {
    fw::TextStyle style = window.text_style();
    style.font_family = ".SystemUIFont";
    style.font_size = 12;
    style.line_height_px = 20;
    style.color = ui::rgb_color(GREY);
    return style;
}

namespace {

std::vector<fw::WrappedLine> snippet_lines(std::string_view text, const fw::TextStyle& style, float width) {
    auto ts = fw::installed_text_system();
    if (!ts) return {};
    const auto base = fw::run_for_style(style, text.size());
    // Shaped without match ranges, since only the line breaks matter here.
    const auto runs = ui::highlight_segments(base, text, {}, style.color);
    return ts->shape_text(text, 12, runs, width);
}

}  // namespace

std::size_t wrapped_line_count(std::string_view text, const fw::TextStyle& style, float width, fw::Window&) {
    const auto lines = snippet_lines(text, style, width);
    // With one line reported, fit_two_lines returns the snippet uncut when nothing could be
    // shaped.
    if (lines.empty()) return 1;
    std::size_t count = 0;
    for (const auto& l : lines) count += l.visual_line_count();
    return count;
}

std::optional<std::size_t> third_line_start(std::string_view text, const fw::TextStyle& style, float width) {
    std::size_t line_start = 0;
    std::size_t visual = 0;
    for (const auto& l : snippet_lines(text, style, width)) {
        if (visual + l.visual_line_count() > 2) return line_start + (visual < 2 ? l.visual_line_start(2 - visual) : 0);
        visual += l.visual_line_count();
        // The extra byte is the line break, which the shaped line's length leaves out.
        line_start += l.unwrapped.len + 1;
    }
    return std::nullopt;
}

namespace {

// Snippets fitted lately, with what they were fitted to: a key in the search
// field changes the query of every row shown, and the one taken back (or
// typed again) shows the same snippets, so each is shaped only the first time.
struct FittedSnippet {
    // A quick filter only: fit_snippet compares the full key afterwards, so equal hashes of
    // different snippets do no harm.
    std::uint64_t hash = 0;
    MatchSnippet snippet;
    fw::TextStyle style;
    float width = 0;
    // Compared as an address and not read through, so that a fit made with another text system is
    // not reused.
    const fw::TextSystem* text_system = nullptr;
    MatchSnippet fitted;
};
constexpr std::size_t KEPT_FITS = 96;

std::uint64_t snippet_hash(const MatchSnippet& snippet, float width) {
    // The shift binds tighter than the exclusive or, so the width's bits land in the upper half of
    // the hash.
    std::uint64_t h = std::hash<std::string>{}(snippet.text) ^ std::uint64_t{std::bit_cast<std::uint32_t>(width)} << 32;
    for (const auto& [from, to] : snippet.ranges) h = (h ^ (from << 20 ^ to)) * 0xBF58476D1CE4E5B9ull;
    return h;
}

// The snippet fitted into two lines of `width` in `style`, shaped the first time only.
MatchSnippet fit_snippet(MatchSnippet snippet, const fw::TextStyle& style, float width, fw::Window& window) {
    // The UI thread's alone, as every row the dialog draws.
    static std::vector<FittedSnippet> kept;
    // Stays 0 while the list grows, so the first entry overwritten is the first one added, and the
    // rest follow in turn.
    static std::size_t next = 0;
    const fw::TextSystem* ts = fw::installed_text_system().get();
    const std::uint64_t hash = snippet_hash(snippet, width);
    for (const auto& k : kept)
        if (k.hash == hash && k.width == width && k.text_system == ts && k.snippet == snippet && k.style == style)
            return k.fitted;
    // Keeps a copy of the unfitted snippet as the key; this must happen before `snippet` is moved
    // from below.
    FittedSnippet made{hash, snippet, style, width, ts, {}};
    const auto third = third_line_start(snippet.text, style, width);
    // No third line means the snippet already fits and is stored as it is.
    made.fitted = third ? fit_two_lines(
                              std::move(snippet),
                              [&](std::string_view t) { return wrapped_line_count(t, style, width, window); }, third)
                        : std::move(snippet);
    // The oldest gives way once the list is full.
    FittedSnippet& slot = kept.size() < KEPT_FITS ? kept.emplace_back() : kept[next++ % KEPT_FITS];
    slot = std::move(made);
    return slot.fitted;
}

}  // namespace

fw::Div meta_item(std::optional<std::string_view> icon, std::string text) {
    auto item = fw::div().flex_row().flex_none().items_center();
    // The chain's result is dropped because `child` changes `item` in place; the same pattern is
    // used throughout the row.
    if (icon) std::move(item).child(ui::icon(*icon, 12, ui::rgb_color(GREY))).child(fw::div().w(4).flex_none());
    return std::move(item).child(ui::HighlightText(std::move(text)));
}

fw::Div default_doc_icon() {
    return fw::div().size(24).flex_none().mr(10).flex_row().items_center().justify_center().child(
        ui::icon("doc", 18, ui::rgb_color(GREY)));
}

// Both kinds of icon use the same box and margin, so titles line up whichever one a row has.
fw::Div doc_icon(const store::DocRow& row) {
    if (!row.icon) return default_doc_icon();
    return fw::div().size(24).flex_none().mr(10).flex_row().items_center().justify_center().text_size(20).child(
        std::string(*row.icon));
}

fw::Div icon_button(fw::ElementId id, std::string_view icon, float icon_size, fw::Hsla icon_color) {
    return ui::hover_tint(fw::div()
                              .id(std::move(id))
                              .size(24)
                              .flex_none()
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .cursor_pointer()
                              .rounded(6)
                              .child(ui::icon(icon, icon_size, icon_color)));
}

fw::AnyElement render_result_row(const store::DocRow& row, std::string_view query, std::optional<MatchSnippet> snippet,
                                 float text_width, fw::Window& window) {
    const fw::Hsla match = ui::rgb_color(MATCH_COLOR);
    const std::string title = shown_title(row.title);
    std::optional<ui::TextHighlight> title_mark;
    // Searched in the shortened title rather than row.title, because the range must index the
    // string being drawn. A match beyond the shown characters leaves the title unmarked.
    if (auto m = find_match(title, query)) title_mark = ui::TextHighlight{m->first, m->second, match};

    // A zero basis and minimum width let the column become narrower than its content; otherwise a
    // long title would widen the row instead of being truncated.
    auto body = fw::div().flex_col().flex_grow().flex_shrink().flex_basis(0).min_w(0).overflow_hidden().child(
        fw::div()
            .text_size(13)
            .line_height(20)
            .font_weight(600)
            .text_color(ui::rgb_color(ui::TEXT_COLOR))
            .whitespace_nowrap()
            .truncate()
            .overflow_hidden()
            .child(ui::HighlightText(title, title_mark)));

    if (snippet) {
        const fw::TextStyle style = snippet_style(window);
        MatchSnippet fitted = fit_snippet(std::move(*snippet), style, text_width, window);
        // The runs are built from the fitted text's length and ranges, so this must come before
        // that text is moved into the element.
        auto runs =
            ui::highlight_segments(fw::run_for_style(style, fitted.text.size()), fitted.text, fitted.ranges, match);
        std::move(body).child(fw::div()
                                  .font_family(".SystemUIFont")
                                  .text_size(12)
                                  .line_height(20)
                                  .text_color(style.color)
                                  .child(fw::styled_text(std::move(fitted.text), std::move(runs))));
    }

    const bool en = english();
    std::vector<fw::Div> items;
    items.push_back(meta_item(std::nullopt, en ? "Owner: me" : "所有者：我"));
    // A zero time leaves the item out, so the line holds two or three items.
    if (row.opened != 0) {
        const auto when = ui::relative_time_text(row.opened);
        items.push_back(meta_item("eye", en ? fmt::format("Opened {}", when) : fmt::format("你在 {}打开过", when)));
    }
    const auto modified = ui::relative_time_text(row.modified);
    items.push_back(
        meta_item("pen-line", en ? fmt::format("Modified {}", modified) : fmt::format("我在 {}修改过", modified)));

    auto line = fw::div()
                    .mt(2)
                    .h(20)
                    .flex_row()
                    .items_center()
                    .overflow_hidden()
                    .whitespace_nowrap()
                    .text_size(12)
                    .line_height(20)
                    .text_color(ui::rgb_color(GREY));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) std::move(line).child(fw::div().flex_none().child(" · "));
        // Only the last item gives way, cut with "…".
        if (i + 1 == items.size()) std::move(items[i]).flex_shrink().min_w(0).overflow_hidden().truncate();
        std::move(line).child(std::move(items[i]));
    }
    return fw::into_any(std::move(body).child(std::move(line)));
}

}  // namespace velto::search
