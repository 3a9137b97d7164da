#include <algorithm>

#include "core/i18n/text.hpp"
#include "core/theme/theme.hpp"
#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {

using detail::CJK_FAMILY;
using detail::EMOJI_FAMILY;
using detail::QUOTE_FAMILY;
using detail::to_fw;
using detail::UI_FAMILY;
using detail::with_opacity;

// Single and double curly quotes, opening and closing; low quotes such as U+201E do not count.
bool is_curly_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D; }

namespace {

// A relaxed load orders no other memory, so nothing but the flag's own value may be concluded from
// it.
bool feishu() { return themes::FEISHU_BASE.load(std::memory_order_relaxed); }

// Cut points are few per run; insertion sort beats a general sort there.
void sort_cuts(std::vector<std::uint64_t>& cuts) {
    if (cuts.size() <= 20) {
        for (std::size_t i = 1; i < cuts.size(); ++i)
            for (std::size_t j = i; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    } else if (!std::is_sorted(cuts.begin(), cuts.end())) {
        // Highlight spans come in order: a code text's many cuts mostly do too.
        std::sort(cuts.begin(), cuts.end());
    }
    // Repeats are common, as spans outside a run clamp to its ends; dropping them leaves strictly
    // rising cuts and so no empty pieces.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
}

// Colour of a run's text by its own marks: link, colour name, code or bold
// colour of the theme, the style's colour; struck-through text fades.
fw::Hsla base_color(const model::TextStyle& run, const BlockTextStyle& style, const theme::Theme& th, bool fs) {
    // A link returns here, so neither a colour name nor strikethrough changes its colour.
    if (run.link) return to_fw(theme::token_color(theme::UiToken::link));
    std::optional<theme::Hsla> themed;
    // Theme colours for code and bold apply only outside code texts and with the feishu flag off;
    // code wins when a run is both.
    if (!fs && !style.code_text) {
        if (run.code) themed = th.color("code.color");
        else if (run.bold) themed = th.color("strong.color");
    }
    fw::Hsla c = style.color;
    std::optional<theme::Hsla> named;
    if (run.color) named = theme::text_color(*run.color);
    // A named colour beats the theme's, which beats the style's. A name that text_color does not
    // know leaves named empty and falls through. Only the named colour is faded for a dimmed style
    // here.
    if (named) c = style.dimmed ? with_opacity(to_fw(*named), 0.7f) : to_fw(*named);
    else if (themed) c = to_fw(*themed);
    if (run.strikethrough && !fs) {
        // Scales the alpha the colour already has: 1.0 gives 0.65 and 0.5 gives 0.325.
        float f = std::clamp(c.a * 0.65f, 0.f, 1.f);
        c = with_opacity(c, f);
    }
    return c;
}

// Which family a piece outside code gets: quotes or cjk when all its characters are of that kind,
// mixed for the rest.
enum class PieceClass { mixed, quotes, cjk };

PieceClass classify(std::string_view text, std::size_t a, std::size_t b) {
    bool quotes = true, cjk = true;
    for (std::size_t i = a; i < b;) {
        auto ch = detail::char_at(text, i);
        quotes = quotes && is_curly_quote(ch.c);
        cjk = cjk && ui::is_cjk_punctuation(ch.c);
        // Moves at least one byte even if char_at reports no progress, so odd bytes cannot stall
        // the loop.
        i = ch.end > i ? ch.end : i + 1;
    }
    // An empty piece would leave both flags true, so it is ruled out before they are read.
    if (a >= b) return PieceClass::mixed;
    // Quotes are tested first, so a character that counts as both kinds gets the quote family.
    return quotes ? PieceClass::quotes : (cjk ? PieceClass::cjk : PieceClass::mixed);
}

bool spans_in_order(std::span<const highlight::HighlightSpan> spans) {
    // Spans that touch, such as [0,4) and [4,6), are in order; an overlap is not. No spans or a
    // single one pass.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].end) return false;
    return true;
}

// The first span holding [a, b): found by halving when the spans are in
// order and do not overlap, else by looking at each.
const highlight::HighlightSpan* covering_span(std::span<const highlight::HighlightSpan> spans, bool ordered,
                                              std::uint64_t a, std::uint64_t b) {
    if (ordered) {
        // Finds the first span starting after a; the one before it is the sole candidate. With
        // spans [0,4) and [6,9), piece [6,8) steps back to [6,9) and is held, while [4,6) steps
        // back to [0,4), whose end is too small, and gets null.
        auto it = std::upper_bound(spans.begin(), spans.end(), a,
                                   [](std::uint64_t x, const highlight::HighlightSpan& s) { return x < s.start; });
        if (it == spans.begin()) return nullptr;
        --it;
        return it->start <= a && b <= it->end ? &*it : nullptr;
    }
    for (const auto& s : spans)
        if (s.start <= a && b <= s.end) return &s;
    return nullptr;
}

}  // namespace

// The colour before highlight spans and background adaptation, which style_inline_runs applies per
// piece.
fw::Hsla run_text_color(const model::TextStyle& run, const BlockTextStyle& style) {
    auto th = themes::current_theme();
    return base_color(run, style, *th, feishu());
}

// Walks the style runs along the text: a0 and b0 bound the current one, cuts divides it, and each
// piece becomes one TextRun. The pieces lie end to end, so their lengths add up to the text's
// size; restyle_edit and shaping_input find runs by summing them.
std::vector<fw::TextRun> style_inline_runs(const model::RichText& rich, const BlockTextStyle& style,
                                           std::optional<ByteRange> marked,
                                           std::span<const highlight::HighlightSpan> spans) {
    const std::string_view text = rich.text;
    // Theme and flag are read once before the loop, so the runs it styles agree with each other
    // even if the setting changes meanwhile.
    const auto th = themes::current_theme();
    const bool fs = feishu();
    const float strong_weight = fs ? 700.f : th->number("strong.weight");
    const bool theme_underline = !fs && th->flag("a.underline");
    const std::optional<theme::Hsla> underline_color = theme_underline ? th->color("a.underline-color") : std::nullopt;
    const std::string pre_font(th->font("pre.font"));
    std::string plain_family =
        style.font_family ? *style.font_family : std::string(style.page_font ? th->font("page.font") : UI_FAMILY);

    // The highlighter's spans come in order; a long code text has thousands.
    const bool ordered = spans_in_order(spans);
    std::vector<fw::TextRun> out;
    out.reserve(rich.runs.size());
    std::vector<std::uint64_t> cuts;
    std::uint64_t a0 = 0;
    for (const auto& sr : rich.runs) {
        const model::TextStyle& rs = sr.style;
        // Runs that reach past the text (a damaged file) are cut at its end.
        const std::uint64_t b0 = std::min<std::uint64_t>(a0 + sr.len, text.size());
        // Zero-length runs, and runs starting where the text has already ended, yield nothing.
        if (b0 <= a0) {
            a0 = b0;
            continue;
        }
        // Pulls edges outside this run to its ends, where they vanish as duplicates. For a run
        // [10,20), a span [5,12) leaves the cuts 10, 12 and 20.
        auto clamp = [&](std::uint64_t x) { return std::clamp(x, a0, b0); };
        cuts.clear();
        cuts.push_back(a0);
        for (const auto& s : spans) {
            cuts.push_back(clamp(s.start));
            cuts.push_back(clamp(s.end));
        }
        for (std::uint64_t i = a0; i < b0;) {
            // ASCII holds no CJK punctuation and no curly quote.
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            auto ch = detail::char_at(text, i);
            const std::uint64_t end = std::max<std::uint64_t>(ch.end, i + 1);
            if (ui::is_cjk_punctuation(ch.c) || is_curly_quote(ch.c)) {
                // Cutting on both sides makes the character a piece of its own, so classify never
                // finds it among letters. For a, a three-byte curly quote and b, the cuts are 0,
                // 1, 4 and 5, and outside code only the middle piece gets QUOTE_FAMILY.
                cuts.push_back(i);
                cuts.push_back(std::min<std::uint64_t>(end, b0));
            }
            i = end;
        }
        cuts.push_back(b0);
        if (marked) {
            cuts.push_back(clamp(marked->first));
            cuts.push_back(clamp(marked->second));
        }
        sort_cuts(cuts);

        const fw::Hsla run_color = base_color(rs, style, *th, fs);
        std::optional<fw::Hsla> background;
        if (rs.background) {
            // The theme's own highlight palette comes first; the built-in colours serve only when
            // it has no entry.
            std::optional<theme::Hsla> bg = th->palette_color("highlight", *rs.background);
            if (!bg) bg = fs ? theme::accent_color(*rs.background) : theme::highlight_color(*rs.background);
            if (bg) background = style.dimmed ? with_opacity(to_fw(*bg), 0.7f) : to_fw(*bg);
        }
        const bool code = style.code_text || rs.code;
        float weight = style.font_weight;
        // Order matters: inline code drops to 400, then bold overrides that, so bold code is
        // strong. A code text keeps the style's weight unless bold.
        if (rs.code && !style.code_text) weight = 400;
        if (rs.bold) weight = strong_weight;

        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const std::uint64_t a = cuts[k], b = cuts[k + 1];
            if (a >= b) continue;
            fw::TextRun run;
            run.len = b - a;
            fw::Hsla color = run_color;
            bool span_italic = false;
            // Span edges are cuts, so a piece lies wholly inside a span or outside it, and testing
            // for full cover is enough. The span's colour replaces the run's, even a link's.
            if (const highlight::HighlightSpan* s = covering_span(spans, ordered, a, b)) {
                color = to_fw(s->color);
                span_italic = s->comment != 0;
            }
            // Marked edges are cuts too, so a piece is either all marked or not at all.
            const bool composing = marked && marked->first <= a && b <= marked->second;
            // The theme's link underline gives way to the run's own underline and to the marked
            // range, which both draw in the piece's text colour.
            if (rs.link && !rs.underline && !composing && theme_underline)
                run.underline = fw::UnderlineStyle{1, underline_color ? to_fw(*underline_color) : color, false};
            else if (composing || rs.underline) run.underline = fw::UnderlineStyle{1, color, false};
            else if (style.underline_links && rs.link) run.underline = fw::UnderlineStyle{1, color, false};

            if (code) {
                run.font.family = pre_font;
            } else {
                switch (classify(text, a, b)) {
                case PieceClass::quotes: run.font.family = QUOTE_FAMILY; break;
                case PieceClass::cjk: run.font.family = CJK_FAMILY; break;
                case PieceClass::mixed: run.font.family = plain_family; break;
                }
            }
            run.font.fallbacks = {std::string(CJK_FAMILY), std::string(EMOJI_FAMILY)};
            run.font.weight = weight;
            // Italic from the run or the span wins over the style's; the stored number is capped
            // at 2 before the cast.
            run.font.style = (rs.italic || span_italic)
                                 ? fw::FontStyle::italic
                                 : static_cast<fw::FontStyle>(std::min<std::uint8_t>(style.font_style, 2));
            if (background) {
                run.background_color = *background;
                // Comes after the span colour is chosen, so highlighted code is adapted to the
                // background as well.
                color = to_fw(theme::adapt_background(detail::to_theme(color)));
            }
            run.color = color;
            out.push_back(std::move(run));
        }
        a0 = b0;
    }
    // Runs that stop short of the text leave the rest in the plain style.
    if (a0 < text.size()) {
        // The remainder gets one run covering all of it, so the recursive call has no remainder of
        // its own and goes no deeper. A text with no runs at all is styled entirely here.
        model::RichText rest;
        rest.text = std::string(text.substr(a0));
        rest.runs.push_back({model::TextStyle{}, rest.text.size()});
        // Marked range and spans are moved to the remainder's own offsets: with a0 at 10, [8,15)
        // becomes [0,5). Whatever ends at or before a0 is dropped.
        std::optional<ByteRange> shifted;
        if (marked && marked->second > a0)
            shifted = ByteRange{marked->first > a0 ? marked->first - a0 : 0, marked->second - a0};
        std::vector<highlight::HighlightSpan> moved;
        for (auto s : spans)
            if (s.end > a0) {
                s.start = s.start > a0 ? s.start - a0 : 0;
                s.end -= a0;
                moved.push_back(s);
            }
        auto tail = style_inline_runs(rest, style, shifted, moved);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

namespace {

// A text whose runs shaping_input makes from its bytes and spans alone.
bool one_plain_run(const model::RichText& t) {
    return !t.text.empty() && t.runs.size() == 1 && !t.runs[0].style.object && t.runs[0].len == t.text.size();
}

// Replaces runs [from, to) by `with`, moving the runs after them once.
void replace_runs(std::vector<fw::TextRun>& runs, std::size_t from, std::size_t to, std::vector<fw::TextRun>&& with) {
    // Overwrites the slots both sides share, then erases the surplus or inserts the missing ones.
    // Replacing one run by three assigns one and inserts two.
    const std::size_t gone = to - from, common = std::min(gone, with.size());
    std::move(with.begin(), with.begin() + std::ptrdiff_t(common), runs.begin() + std::ptrdiff_t(from));
    if (gone > with.size()) runs.erase(runs.begin() + std::ptrdiff_t(from + common), runs.begin() + std::ptrdiff_t(to));
    else
        runs.insert(runs.begin() + std::ptrdiff_t(to), std::make_move_iterator(with.begin() + std::ptrdiff_t(common)),
                    std::make_move_iterator(with.end()));
}

}  // namespace

// Expects old_text and old_spans to be what input was shaped from, under the same style and theme:
// runs outside the restyled lines are kept as they are. Every nullopt return comes before the
// first change to input, so the caller can still shape from scratch.
std::optional<RestyledLines> restyle_edit(ShapingInput& input, const model::RichText& old_text,
                                          std::span<const highlight::HighlightSpan> old_spans,
                                          const ShapingRequest& request) {
    if (!request.text || request.marked || request.live_button) return std::nullopt;
    const model::RichText& now = *request.text;
    if (!one_plain_run(old_text) || !one_plain_run(now) || !(old_text.runs[0].style == now.runs[0].style))
        return std::nullopt;
    if (!input.entries.empty() || input.shaped != old_text.text) return std::nullopt;
    std::span<const highlight::HighlightSpan> spans;
    if (request.spans) spans = *request.spans;
    if (!spans_in_order(old_spans) || !spans_in_order(spans)) return std::nullopt;

    // The changed bytes: old [prefix, old_tail) became new [prefix, new_tail).
    const std::string_view a = old_text.text, b = now.text;
    const std::size_t limit = std::min(a.size(), b.size());
    const std::size_t prefix =
        std::size_t(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(limit), b.begin()).first - a.begin());
    // The suffix may not reach into the prefix. From aa to aaa the prefix is 2, so the suffix
    // stays 0 and the change is old [2,2) to new [2,3).
    std::size_t suffix = 0;
    while (suffix < limit - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    const std::uint64_t old_tail = a.size() - suffix, new_tail = b.size() - suffix;
    // These two carry an old span's edges into the new text. An edge inside the changed bytes has
    // no exact place, so a start goes to prefix and an end to new_tail, which widens the stretch.
    auto start_in_new = [&](std::uint64_t x) -> std::uint64_t {
        x = std::min<std::uint64_t>(x, a.size());
        return x <= prefix ? x : x >= old_tail ? x - old_tail + new_tail : prefix;
    };
    auto end_in_new = [&](std::uint64_t x) -> std::uint64_t {
        x = std::min<std::uint64_t>(x, a.size());
        return x <= prefix ? x : x >= old_tail ? x - old_tail + new_tail : new_tail;
    };

    // Spans equal from the front, and equal but shifted from the back; the
    // others widen the restyled stretch.
    std::size_t front = 0;
    while (front < old_spans.size() && front < spans.size() && old_spans[front].end <= prefix &&
           old_spans[front] == spans[front])
        ++front;
    std::size_t back = 0;
    // Taking front off both limits keeps a span from being matched from both ends.
    while (back < old_spans.size() - front && back < spans.size() - front) {
        highlight::HighlightSpan o = old_spans[old_spans.size() - 1 - back];
        if (o.end > a.size()) break;
        // Spans after the change are compared at their shifted place and spans before it as they
        // stand; one that overlaps the change ends the match.
        if (o.start >= old_tail) {
            o.start = o.start - old_tail + new_tail;
            o.end = o.end - old_tail + new_tail;
        } else if (o.end > prefix) {
            break;
        }
        if (!(o == spans[spans.size() - 1 - back])) break;
        ++back;
    }
    const bool text_changed = a.size() != b.size() || prefix != a.size();
    // With the text unchanged, lo and hi start crossed at opposite ends, so only differing spans
    // set the stretch. Old spans count as well as new ones, since a removed span's colour must be
    // cleared.
    std::uint64_t lo = text_changed ? prefix : b.size(), hi = text_changed ? new_tail : 0;
    for (std::size_t i = front; i + back < old_spans.size(); ++i) {
        lo = std::min(lo, start_in_new(old_spans[i].start));
        hi = std::max(hi, end_in_new(old_spans[i].end));
    }
    for (std::size_t i = front; i + back < spans.size(); ++i) {
        lo = std::min<std::uint64_t>(lo, std::min<std::uint64_t>(spans[i].start, b.size()));
        hi = std::max<std::uint64_t>(hi, std::min<std::uint64_t>(spans[i].end, b.size()));
    }
    if (lo > hi) lo = hi = 0;  // nothing changed: restyle the first line alone
    // Whole lines: from a line's start to the "\n" that ends the last one.
    lo = lo == 0 ? 0 : b.rfind('\n', lo - 1) + 1;
    // With no newline before lo, rfind gives npos, and adding 1 wraps to 0. Whole lines also keep
    // a change inside a multi-byte character from splitting it. Example: ab\ncd becoming ab\ncXd
    // has prefix 4, old_tail 4 and new_tail 5; lo falls back to 3 and hi runs on to 6, the end.
    hi = std::min<std::uint64_t>(b.find('\n', hi), b.size());
    // A stretch over half the new text is refused: of 100 bytes, 50 go on and 51 return nullopt.
    if (hi < lo || (hi - lo) * 2 > b.size()) return std::nullopt;
    // Undoes the edit's change in length; in the example above 6 becomes 5. lo needs no shift, as
    // the bytes before it are the same in both texts.
    const std::uint64_t old_hi = hi - new_tail + old_tail;

    // The restyled lines, styled on their own.
    model::RichText mid;
    mid.text = std::string(b.substr(lo, hi - lo));
    mid.runs.push_back({now.runs[0].style, mid.text.size()});
    std::vector<highlight::HighlightSpan> clipped;
    for (const auto& s : spans) {
        if (s.end <= lo || s.start >= hi) continue;
        auto c = s;
        // Spans are cut to the stretch and counted from lo, because mid starts at offset 0.
        c.start = std::max<std::uint64_t>(s.start, lo) - lo;
        c.end = std::min<std::uint64_t>(s.end, hi) - lo;
        if (c.end > c.start) clipped.push_back(c);
    }
    std::vector<fw::TextRun> with = style_inline_runs(mid, request.style, std::nullopt, clipped);

    // Old runs over [lo, old_hi): cut the ones that cross its edges.
    auto& runs = input.runs;
    std::size_t i = 0;
    std::uint64_t at = 0;
    while (i < runs.size() && at + runs[i].len <= lo) at += runs[i++].len;
    // Bytes of run i that lie before lo and must stay; 0 when a run starts exactly there.
    const std::uint64_t head_cut = lo - at;
    std::size_t j = i;
    std::uint64_t at_j = at;
    while (j < runs.size() && at_j + runs[j].len <= old_hi) at_j += runs[j++].len;
    std::size_t to = j;
    if (j < runs.size() && old_hi > at_j) {
        // Copied before run i is shortened below. When one old run spans the whole stretch, i
        // equals j and the copy must still have the full length.
        fw::TextRun rest = runs[j];
        rest.len = at_j + runs[j].len - old_hi;
        with.push_back(std::move(rest));
        to = j + 1;
    }
    std::size_t from = i;
    if (head_cut > 0 && i < runs.size()) {
        runs[i].len = head_cut;
        from = i + 1;
    }
    // Neighbours of one style join, so repeated edits do not splinter the runs.
    if (from > 0 && !with.empty() && detail::same_style(runs[from - 1], with.front())) {
        runs[from - 1].len += with.front().len;
        with.erase(with.begin());
    }
    if (to < runs.size() && !with.empty() && detail::same_style(with.back(), runs[to])) {
        runs[to].len += with.back().len;
        with.pop_back();
    }
    // Runs and shaped text are replaced over the same old range, which keeps their lengths equal.
    replace_runs(runs, from, std::max(from, to), std::move(with));
    input.shaped.replace(lo, old_hi - lo, mid.text);

    RestyledLines out;
    out.start = lo;
    out.old_end = old_hi;
    out.new_end = hi;
    // Newlines before lo count the untouched lines ahead. The count from hi includes the newline
    // ending the last restyled line, so it gives the lines that follow.
    out.head_lines = std::size_t(std::count(b.begin(), b.begin() + std::ptrdiff_t(lo), '\n'));
    out.tail_lines = std::size_t(std::count(b.begin() + std::ptrdiff_t(hi), b.end(), '\n'));
    return out;
}

ShapingInput shaping_input(const ShapingRequest& request) {
    ShapingInput out;
    static const model::RichText empty;
    const model::RichText& text = request.text ? *request.text : empty;
    if (text.text.empty()) {
        // Empty text without a placeholder gives an empty input: no runs, no entries.
        if (!request.placeholder) return out;
        BlockTextStyle style = request.style;
        style.color = request.placeholder_color ? *request.placeholder_color
                                                : to_fw(theme::token_color(theme::UiToken::block_placeholder));
        model::RichText ph;
        ph.text = *request.placeholder;
        ph.runs.push_back({model::TextStyle{}, ph.text.size()});
        // Neither the marked range nor the spans are passed, as their offsets belong to the real
        // text.
        out.runs = style_inline_runs(ph, style);
        out.shaped = ph.text;
        return out;
    }
    std::span<const highlight::HighlightSpan> spans;
    if (request.spans) spans = *request.spans;
    out.runs = style_inline_runs(text, request.style, request.marked, spans);

    std::uint64_t start = 0;
    for (const auto& sr : text.runs) {
        const std::uint64_t end = std::min<std::uint64_t>(start + sr.len, text.text.size());
        if (sr.style.object) {
            // Each character of an object run becomes an entry of its own: two three-byte
            // characters at offset 0 give entries at 0 and 3.
            for (std::uint64_t i = start; i < end;) {
                InlineObjectEntry entry{i, *sr.style.object, false};
                // The live button replaces the stored values only where its offset meets an entry
                // that holds a button; other entries stay as stored, with live false.
                if (request.live_button && request.live_button->offset == i)
                    if (auto* b = std::get_if<model::InlineButton>(&entry.object.value)) {
                        b->label = request.live_button->label;
                        b->target = request.live_button->link;
                        b->color = request.live_button->color;
                        b->action = request.live_button->action;
                        entry.live = true;
                    }
                out.entries.push_back(std::move(entry));
                auto ch = detail::char_at(text.text, i);
                i = std::max<std::uint64_t>(ch.end, i + 1);
            }
        }
        start = end;
        if (start >= text.text.size()) break;
    }

    out.shaped = text.text;
    for (const auto& e : out.entries) {
        // Only a three-byte character can take the stand-in without moving
        // any offset; anything else (a damaged run) keeps its bytes.
        auto ch = detail::char_at(out.shaped, e.offset);
        if (ch.end == e.offset + 3) out.shaped.replace(e.offset, 3, "\xE2\x80\x93");
    }
    if (!out.entries.empty()) {
        // Entries were added in text order, so one index moving forward serves all the runs.
        std::uint64_t run_start = 0;
        std::size_t next = 0;
        for (auto& run : out.runs) {
            const std::uint64_t run_end = run_start + run.len;
            while (next < out.entries.size() && out.entries[next].offset < run_start) ++next;
            if (next < out.entries.size() && out.entries[next].offset < run_end) {
                // The object's characters turn invisible but keep their length, so later offsets
                // hold. Pieces never cross from one style run into another, so ordinary text
                // beside an object stays visible.
                run.color = fw::Hsla{0, 0, 0, 0};
                run.background_color.reset();
                run.underline.reset();
            }
            run_start = run_end;
        }
    }
    return out;
}

}  // namespace velto::text
