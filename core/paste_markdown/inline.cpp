#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/docxml/detail.hpp"
#include "core/docxml/docxml.hpp"
#include "core/paste/paste.hpp"
#include "core/paste_markdown/detail.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste {

namespace {

using utf8::decode_at;
using utf8::decode_before;
using model::RichText;
using model::TextStyle;

constexpr std::size_t NONE = std::string_view::npos;

// Searches that move only forward through one text reuse their last answer,
// so hostile input (thousands of openers without a closer) stays linear.
class ForwardFind {
public:
    explicit ForwardFind(std::string_view needle) : needle_(needle) {}
    std::size_t find(std::string_view text, std::size_t from) {
        if (!valid_ || from < from_ || (found_ != NONE && found_ < from)) {
            found_ = text.find(needle_, from);
            from_ = from;
            valid_ = true;
        }
        return found_;
    }

private:
    std::string_view needle_;
    std::size_t from_ = 0;
    std::size_t found_ = NONE;
    bool valid_ = false;
};

using detail::is_escapable;

// Whether the byte at `at` follows a backslash that escapes it.
bool is_escaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

// First accepted closing run at an absolute position greater than `start`;
// an escaped delimiter closes nothing. Code spans take escapes literally.
std::size_t closing_run(std::string_view text, std::size_t start, std::string_view run, char delimiter) {
    const bool escapes = delimiter != '`';
    std::size_t from = start;
    while (true) {
        std::size_t pos = text.find(run, from);
        if (pos == NONE) return NONE;
        // An escaped delimiter is text: the run starts after it.
        if (escapes && is_escaped(text, pos)) {
            from = pos + 1;
            continue;
        }
        bool before_ok = text[pos - 1] != delimiter || (escapes && is_escaped(text, pos - 1));
        bool after_ok = pos + run.size() >= text.size() || text[pos + run.size()] != delimiter;
        if (pos > start && before_ok && after_ok) return pos;
        from = pos + 1;
        while (from < text.size() && text[from] == delimiter) ++from;
    }
}

bool white_at(std::string_view text, std::size_t at) {
    return at >= text.size() || utf8::is_space(decode_at(text, at).c);
}

bool starts_white(std::string_view text) { return !text.empty() && utf8::is_space(decode_at(text, 0).c); }
bool ends_white(std::string_view text) { return !text.empty() && utf8::is_space(decode_before(text, text.size()).c); }

bool is_autolink_stop(char32_t c) {
    return c >= 0x80 || utf8::is_space(c) || c == '<' || c == '>' || c == '"' || c == '\'' || c == '`';
}

// Where an address without brackets may start ("http", "www.").
bool address_starts_at(std::string_view text, std::size_t i) {
    return (text[i] == 'h' && detail::starts_with_icase(text.substr(i + 1), "ttp")) ||
           (text[i] == 'w' && detail::starts_with_icase(text.substr(i + 1), "ww."));
}

constexpr std::string_view AUTOLINK_TRAILING = ".,;:!?)]}*_~";

using Span = std::pair<std::size_t, std::size_t>;

// The formula whose first dollar is at `at`: where it ends, and its source.
// Single dollars need no letter or digit on either side, so that prices and
// words stay text; double dollars may touch them. `dollars` finds the closing
// "$$" and "$", each searching only forward.
struct FormulaExtent {
    std::size_t end;
    std::string_view content;
};
std::optional<FormulaExtent> formula_at(std::string_view text, std::size_t at, bool after_word,
                                        ForwardFind (&dollars)[2]) {
    static constexpr std::string_view DELIMITERS[] = {"$$", "$"};
    for (std::size_t d = 0; d < (after_word ? 1 : 2); ++d) {
        std::string_view delim = DELIMITERS[d];
        if (text.compare(at, delim.size(), delim) != 0) continue;
        std::size_t open_end = at + delim.size();
        if (open_end >= text.size() || text[open_end] == '$') continue;
        std::size_t close = dollars[d].find(text, open_end);
        if (close == NONE) continue;
        std::string_view content = text.substr(open_end, close - open_end);
        if (utf8::trim_space(content).empty() || content.front() == ' ') continue;
        if (d == 1 && content.front() >= '0' && content.front() <= '9') continue;
        std::size_t end = close + delim.size();
        if (d == 1 && end < text.size() && detail::is_alnum(decode_at(text, end).c)) continue;
        return FormulaExtent{end, content};
    }
    return std::nullopt;
}

// "&#" and 1 to 7 digits, or "&#x" and 1 to 6 hexadecimal digits, then ";"
// at the start of `text`: the character of that number and the reference's
// length. Zero, a surrogate and a number past Unicode read as U+FFFD, and a
// carriage return as a line feed, as the lines' own are read.
struct Reference {
    char32_t c;
    std::size_t length;
};
std::optional<Reference> numeric_reference(std::string_view text) {
    if (!text.starts_with("&#")) return std::nullopt;
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    const std::size_t first = hex ? 3 : 2, most = hex ? 6 : 7;
    char32_t value = 0;
    std::size_t i = first;
    for (; i < text.size() && i - first < most; ++i) {
        const char d = text[i];
        char32_t digit;
        if (d >= '0' && d <= '9') digit = static_cast<char32_t>(d - '0');
        else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f') digit = static_cast<char32_t>((d | 0x20) - 'a' + 10);
        else break;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (i == first || i >= text.size() || text[i] != ';') return std::nullopt;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    if (value == '\r') value = '\n';
    return Reference{value, i + 1};
}

// The address a link's target gives, when it is one the reader links: the
// first word of the target, or the whole of it between angle brackets.
std::optional<std::string_view> link_address_of(std::string_view target) {
    target = utf8::trim_space(target);
    std::string_view address;
    if (target.starts_with('<')) {
        // "<...>" holds the whole address, blanks included, or the
        // construct is no link and stays as written.
        std::size_t end = target.find('>');
        if (end == std::string_view::npos) return std::nullopt;
        address = target.substr(1, end - 1);
        if (address.find('<') != std::string_view::npos) return std::nullopt;
    } else {
        std::size_t word_end = 0;
        while (word_end < target.size()) {
            auto d = decode_at(target, word_end);
            if (utf8::is_space(d.c)) break;
            word_end += d.len;
        }
        address = target.substr(0, word_end);
        while (!address.empty() && address.back() == '>') address.remove_suffix(1);
    }
    if (address.empty()) return std::nullopt;
    bool www = address.size() > 3 && address.starts_with("www.");
    if (!is_link_address(address) && !www) return std::nullopt;
    return address;
}

// What a line's readers look up in the whole line, found once for all of
// them: a nested reader reads a part of the line, and finding these again in
// each part would cost the line's length once per level of nesting. Both
// are the same found in a part as in the whole: a bracket's partner depends
// only on the text after it, and an address in angle brackets holds no "<".
class LineLookups {
public:
    LineLookups(std::string_view line, bool references, bool tabs_as_blanks)
        : references(references), tabs_as_blanks(tabs_as_blanks), line_(line) {}

    // Whether numeric character references are read, as the import reads them.
    const bool references;
    // Whether a run of tabs in text reads as one blank, as in an imported
    // paragraph; code and formulas keep theirs.
    const bool tabs_as_blanks;

    // Matching brackets by plain counting, as positions in the line. What
    // the reader takes whole where it meets it holds no bracket of a link: a
    // code span, an address in angle brackets, a formula, and the target of
    // a link, so `[`]`](x)` pairs the "[" right before the code span.
    const std::vector<Span>& brackets() {
        if (brackets_ready_) return brackets_;
        brackets_ready_ = true;
        std::vector<std::size_t> open;
        ForwardFind dollars[2] = {ForwardFind("$$"), ForwardFind("$")};
        ForwardFind paren(")");
        const std::vector<Span>& angles = angle_spans();
        auto angle = angles.begin();
        for (std::size_t i = 0; i < line_.size(); ++i) {
            const char c = line_[i];
            if (c == '\\' && i + 1 < line_.size() && is_escapable(line_[i + 1])) {
                ++i;
            } else if (c == '`') {
                std::size_t run = 1;
                while (i + run < line_.size() && line_[i + run] == '`') ++run;
                const std::size_t close = backtick_run_after(i + run, run);
                i = (close == NONE ? i : close) + run - 1;
            } else if (c == '<') {
                while (angle != angles.end() && angle->first < i) ++angle;
                if (angle != angles.end() && angle->first == i) i = angle->second;
            } else if (c == '$') {
                const bool after_word = i > 0 && detail::is_alnum(decode_before(line_, i).c);
                if (const auto formula = formula_at(line_, i, after_word, dollars)) i = formula->end - 1;
            } else if (c == '[') {
                open.push_back(i);
            } else if (c == ']' && !open.empty()) {
                brackets_.emplace_back(open.back(), i);
                open.pop_back();
                if (i + 1 >= line_.size() || line_[i + 1] != '(') continue;
                const std::size_t end = paren.find(line_, i + 2);
                if (end == NONE || !link_address_of(line_.substr(i + 2, end - i - 2))) continue;
                linked_.emplace_back(brackets_.back().first, end);
                targets_.emplace_back(i + 1, end);
                i = end;
            }
        }
        std::sort(brackets_.begin(), brackets_.end());
        return brackets_;
    }

    // The addresses in angle brackets ("<https://...>"), each as the range
    // of its brackets. A scan ends at the next "<" at the latest, so the
    // scans never overlap.
    const std::vector<Span>& angle_spans() {
        if (angle_ready_) return angle_spans_;
        angle_ready_ = true;
        for (std::size_t at = line_.find('<'); at != NONE; at = line_.find('<', at + 1)) {
            std::size_t i = at + 1;
            if (i >= line_.size() || (line_[i] != 'h' && line_[i] != 'w')) continue;
            std::string_view rest = line_.substr(i);
            if (!detail::starts_with_icase(rest, "www.") && !detail::starts_with_icase(rest, "https://") &&
                !detail::starts_with_icase(rest, "http://"))
                continue;
            while (i < line_.size() && !is_autolink_stop(decode_at(line_, i).c)) i += decode_at(line_, i).len;
            if (i >= line_.size() || line_[i] != '>' || !has_host(at + 1, i)) continue;
            angle_spans_.emplace_back(at, i);
            at = i;
        }
        return angle_spans_;
    }

    // The links the reader takes, each as the range from its "[" to the ")"
    // of its target; one inside another's text is left out. An emphasis
    // closer inside one closes nothing outside it.
    const std::vector<Span>& link_spans() {
        if (links_ready_) return links_;
        links_ready_ = true;
        brackets();
        std::vector<Span> found = linked_;
        std::sort(found.begin(), found.end());
        for (const Span& span : found)
            if (links_.empty() || span.first > links_.back().second) links_.push_back(span);
        return links_;
    }

    // The formulas the reader takes, each as the range of its dollars; a
    // dollar that is escaped or inside a code span or a link opens none. An
    // emphasis closer inside one closes nothing outside it.
    const std::vector<Span>& formula_spans() {
        if (formulas_ready_) return formulas_;
        formulas_ready_ = true;
        ForwardFind dollars[2] = {ForwardFind("$$"), ForwardFind("$")};
        std::size_t code_end = 0;  // of the last code span passed
        Span run = code_run_from(0);
        for (std::size_t at = line_.find('$'); at != NONE; at = line_.find('$', at + 1)) {
            while (run.first < at) {
                const auto [close, close_end] = code_span_of(run);
                if (close == NONE) {
                    run = code_run_from(run.first + run.second);
                    continue;
                }
                code_end = close_end;
                run = code_run_from(code_end);
            }
            if (at < code_end || is_escaped(line_, at) || inside(target_spans(), at)) continue;
            const bool after_word = at > 0 && detail::is_alnum(decode_before(line_, at).c);
            const auto formula = formula_at(line_, at, after_word, dollars);
            if (!formula) continue;
            // One in a link's text ends there, before the target.
            if (inside(link_spans(), at)) {
                auto target = std::upper_bound(targets_.begin(), targets_.end(), Span{at, NONE});
                if (target != targets_.end() && target->first < formula->end) continue;
            }
            formulas_.emplace_back(at, formula->end - 1);
            at = formula->end - 1;
            run = code_run_from(formula->end);
        }
        return formulas_;
    }

    // Whether `at` lies inside one of the sorted, disjoint `spans`.
    static bool inside(const std::vector<Span>& spans, std::size_t at) {
        auto it = std::upper_bound(spans.begin(), spans.end(), Span{at, NONE});
        return it != spans.begin() && std::prev(it)->first < at && at < std::prev(it)->second;
    }

    // Where the code span that the run of backticks `run` opens closes: the
    // start of its closing run and the end of it; NONE for none. An escaped
    // first backtick is text, and the rest of the run opens the span.
    Span code_span_of(Span run) {
        auto [at, length] = run;
        if (is_escaped(line_, at)) {
            ++at;
            if (--length == 0) return {NONE, NONE};
        }
        const std::size_t close = backtick_run_after(at + length, length);
        return close == NONE ? Span{NONE, NONE} : Span{close, close + length};
    }

    // Whether [at, end) holds a host with a dot past its scheme.
    bool has_host(std::size_t at, std::size_t end) {
        std::size_t scheme = scheme_.find(line_, at);
        std::size_t host = scheme != NONE && scheme + 3 <= end ? scheme + 3 : at;
        return end > host && end - host > 3 && dot_.find(line_, host) < end;
    }

    // Where the first run of backticks at or after `from` starts, and its
    // length; NONE when there is none.
    Span backtick_run_from(std::size_t from) {
        backtick_run_after(0, 0);  // the runs
        auto it = std::lower_bound(runs_.begin(), runs_.end(), Span{from, 0});
        return it == runs_.end() ? Span{NONE, 0} : *it;
    }

    // The same for a run that may open a code span: no run in a link's
    // target opens one, as the link is taken whole before it.
    Span code_run_from(std::size_t from) {
        const std::vector<Span>& targets = target_spans();
        Span run = backtick_run_from(from);
        while (run.first != NONE) {
            auto target = std::upper_bound(targets.begin(), targets.end(), Span{run.first, NONE});
            if (target == targets.begin() || std::prev(target)->second < run.first) break;
            run = backtick_run_from(std::prev(target)->second);
        }
        return run;
    }

    // The targets of the links, each from its "(" to its ")", in the line's order.
    const std::vector<Span>& target_spans() {
        brackets();
        return targets_;
    }

    // Where the first run of exactly `length` backticks after `after` starts:
    // the closer of a code span. Found by a search, each length of an
    // unclosed run would cost a pass over the rest of the line.
    std::size_t backtick_run_after(std::size_t after, std::size_t length) {
        if (!ticks_ready_) {
            ticks_ready_ = true;
            for (std::size_t at = line_.find('`'); at != NONE; at = line_.find('`', at)) {
                std::size_t end = at;
                while (end < line_.size() && line_[end] == '`') ++end;
                ticks_.emplace_back(end - at, at);
                at = end;
            }
            for (const Span& tick : ticks_) runs_.emplace_back(tick.second, tick.first);
            std::sort(ticks_.begin(), ticks_.end());
        }
        auto it = std::upper_bound(ticks_.begin(), ticks_.end(), Span{length, after});
        return it != ticks_.end() && it->first == length ? it->second : NONE;
    }

private:
    std::string_view line_;
    std::vector<Span> ticks_;  // (length, start) of every run of backticks
    bool ticks_ready_ = false;
    std::vector<Span> brackets_;
    std::vector<Span> linked_;   // the pairs that a target follows, to the ")" that ends it
    std::vector<Span> targets_;  // their targets
    bool brackets_ready_ = false;
    std::vector<Span> angle_spans_;
    bool angle_ready_ = false;
    std::vector<Span> runs_;  // (start, length) of every run of backticks, in the line's order
    std::vector<Span> links_;
    bool links_ready_ = false;
    std::vector<Span> formulas_;
    bool formulas_ready_ = false;
    ForwardFind scheme_{"://"};
    ForwardFind dot_{"."};
};

// Reads one part of a line (the whole line, or the inside of an emphasis or
// a link) into `out`, every run taking the part's `base` style on top of its
// own: the inside is written where it lands instead of being built apart,
// restyled and copied over. A link's address overrides every address inside
// it, so a base that carries one keeps it.
class InlineReader {
public:
    InlineReader(LineLookups& lookups, std::string_view line, std::size_t from, std::size_t to, std::size_t depth,
                 const TextStyle& base, RichText& out)
        : lookups_(lookups),
          line_(line),
          text_(line.substr(from, to - from)),
          offset_(from),
          depth_(depth),
          base_(base),
          out_(out) {}

    void read() {
        std::size_t i = 0;
        while (i < text_.size()) {
            char c = text_[i];
            if (c == '\\' && i + 1 < text_.size() && is_escapable(text_[i + 1])) {
                // A backslash makes the punctuation after it plain text: it
                // is dropped and the character kept, as the export writes it.
                flush(i);
                pending_ = i + 1;
                prev_ = static_cast<unsigned char>(text_[i + 1]);
                has_prev_ = true;
                i += 2;
                continue;
            }
            std::size_t next = NONE;
            if (c == '$') next = formula(i, has_prev_ && detail::is_alnum(prev_));
            else if (c == '*' || c == '_' || c == '~') next = emphasis(i);
            else if (c == '[') next = link(i);
            else if (c == '`') next = code_span(i);
            else if (c == '<' && (next = angle_autolink(i)) == NONE) next = html_mark(i);
            else if ((c == 'h' || c == 'w') && (!has_prev_ || !detail::is_alnum(prev_))) next = autolink(i);
            else if (c == '&' && lookups_.references) next = char_reference(i);
            if (next != NONE) {
                prev_ = decode_before(text_, next).c;
                has_prev_ = true;
                i = next;
                pending_ = i;
                continue;
            }
            // Plain: a failed delimiter run stays literal as a whole.
            std::size_t step = decode_at(text_, i).len;
            if (c == '*' || c == '_' || c == '~' || c == '`') step = run_length(i);
            prev_ = decode_before(text_, i + step).c;
            has_prev_ = true;
            i += step;
        }
        flush(text_.size());
    }

private:
    std::size_t run_length(std::size_t at) const {
        std::size_t end = at;
        while (end < text_.size() && text_[end] == text_[at]) ++end;
        return end - at;
    }

    void flush(std::size_t upto) {
        if (upto > pending_) push_text(text_.substr(pending_, upto - pending_), base_);
        pending_ = upto;
    }

    void push_text(std::string_view text, const TextStyle& style) {
        if (lookups_.tabs_as_blanks && text.find('\t') != NONE) out_.push_styled(utf8::tabs_to_spaces(text), style);
        else out_.push_styled(text, style);
    }

    // The part [from, to) of this reader's text, each run in `style`.
    void inside(std::size_t from, std::size_t to, const TextStyle& style) {
        if (depth_ + 1 >= MAX_INLINE_NESTING) {
            push_text(text_.substr(from, to - from), style);
            return;
        }
        InlineReader(lookups_, line_, offset_ + from, offset_ + to, depth_ + 1, style, out_).read();
    }

    // A numeric character reference, read as its character.
    std::size_t char_reference(std::size_t at) {
        const auto reference = numeric_reference(text_.substr(at));
        if (!reference) return NONE;
        flush(at);
        std::string character;
        docxml::append_utf8(character, reference->c);
        out_.push_styled(character, base_);
        pending_ = at + reference->length;
        return pending_;
    }

    std::size_t formula(std::size_t at, bool after_word) {
        const auto formula = formula_at(text_, at, after_word, dollar_);
        if (!formula) return NONE;
        flush(at);
        TextStyle style = base_;
        style.object = docxml::inline_object_xml(model::InlineFormula{std::string(formula->content)});
        out_.push_styled(model::OBJECT_CHAR, style);
        return formula->end;
    }

    struct ClosingMemo {
        std::size_t start = 0;
        std::size_t found = NONE;
        bool valid = false;
    };

    // An emphasis closer inside an address in angle brackets, a code span, a
    // formula or a link closes nothing: those are taken whole first.
    std::size_t find_closing(std::size_t start, std::string_view run) {
        return memo_find(closings_[{run.front(), run.size()}], start,
                         [&](std::size_t from) { return closing_run(text_, from, run, run.front()); });
    }

    // The same for the closing tag of a mark written as HTML; an escaped
    // "<" begins none.
    std::size_t find_closing_tag(std::size_t t, std::size_t start) {
        return memo_find(tag_closings_[t], start, [&](std::size_t from) {
            std::size_t found = closing_tags_[t].find(text_, from);
            while (found != NONE && is_escaped(text_, found)) found = closing_tags_[t].find(text_, found + 1);
            return found;
        });
    }

    // The first candidate `find` gives from `start` on that lies in no
    // construct taken whole, remembered for the next search from a later
    // start before it.
    template <typename Find>
    std::size_t memo_find(ClosingMemo& memo, std::size_t start, Find find) {
        if (!memo.valid || start < memo.start || (memo.found != NONE && memo.found <= start)) {
            std::size_t found = find(start);
            while (found != NONE) {
                auto span = span_around(lookups_.angle_spans(), found);
                if (!span) span = span_around(lookups_.formula_spans(), found);
                if (!span) span = span_around(lookups_.link_spans(), found);
                const std::size_t resume = span ? span->second : code_span_around(start, found);
                if (resume == NONE) break;
                found = find(resume);
            }
            memo.found = found;
            memo.start = start;
            memo.valid = true;
        }
        return memo.found;
    }

    // The span among `spans` (angle brackets or a code span) around `pos`, if any.
    // Spans are kept as positions in the line; those of this part lie wholly in it.
    std::optional<Span> span_around(const std::vector<Span>& spans, std::size_t pos) {
        const std::size_t at = offset_ + pos;
        auto it = std::upper_bound(spans.begin(), spans.end(), Span{at, NONE});
        if (it == spans.begin()) return std::nullopt;
        --it;
        if (!(it->first < at && at < it->second) || !in_part(*it)) return std::nullopt;
        return Span{it->first - offset_, it->second - offset_};
    }

    // Where the code span that the reading from `from` finds around `pos`
    // ends (its last backtick), NONE when `pos` is in none: runs of
    // backticks pair up in the order they come, as the reader takes them.
    std::size_t code_span_around(std::size_t from, std::size_t pos) {
        const std::size_t end = offset_ + text_.size();
        for (Span run = lookups_.code_run_from(offset_ + from); run.first < offset_ + pos;) {
            const auto [at, length] = run;
            const auto [close, close_end] = lookups_.code_span_of(run);
            if (close == NONE || close_end > end) {
                run = lookups_.code_run_from(at + length);
                continue;
            }
            if (offset_ + pos < close) return close_end - 1 - offset_;
            run = lookups_.code_run_from(close_end);
        }
        return NONE;
    }

    bool in_part(const Span& span) const { return span.first >= offset_ && span.second < offset_ + text_.size(); }

    // "<address>": the brackets stay as written, the address between them is
    // one link, characters that could close emphasis included.
    std::size_t angle_autolink(std::size_t at) {
        const auto& spans = lookups_.angle_spans();
        auto it = std::lower_bound(spans.begin(), spans.end(), Span{offset_ + at, std::size_t{0}});
        if (it == spans.end() || it->first != offset_ + at || !in_part(*it)) return NONE;
        const std::size_t end = it->second - offset_;
        flush(at + 1);
        push_address(at + 1, end);
        return end;
    }

    // The marks the export writes as HTML: "<br>" a line break, "<u>",
    // "<b>" and "<em>" around their text up to the closing tag.
    std::size_t html_mark(std::size_t at) {
        std::string_view rest = text_.substr(at);
        for (std::string_view br : {"<br>", "<br/>", "<br />"}) {
            if (!rest.starts_with(br)) continue;
            flush(at);
            out_.push_styled("\n", base_);
            return at + br.size();
        }
        struct Tag {
            std::string_view open, close;
            bool TextStyle::*mark;
        };
        static constexpr Tag TAGS[] = {{"<u>", "</u>", &TextStyle::underline},
                                       {"<b>", "</b>", &TextStyle::bold},
                                       {"<em>", "</em>", &TextStyle::italic}};
        for (std::size_t t = 0; t < std::size(TAGS); ++t) {
            const Tag& tag = TAGS[t];
            if (!rest.starts_with(tag.open)) continue;
            std::size_t close = find_closing_tag(t, at + tag.open.size());
            if (close == NONE || close == at + tag.open.size()) return NONE;
            TextStyle style = base_;
            style.*tag.mark = true;
            flush(at);
            inside(at + tag.open.size(), close, style);
            return close + tag.close.size();
        }
        return NONE;
    }

    std::size_t emphasis(std::size_t at) {
        char c = text_[at];
        std::size_t run = run_length(at);
        if (run > 3 || (c == '~' && run == 3)) return NONE;
        bool flanked = c != '*' && !(c == '~' && run == 2);
        if (flanked && has_prev_ && !utf8::is_space(prev_)) return NONE;
        std::size_t open_end = at + run;
        std::size_t close = find_closing(open_end, text_.substr(at, run));
        if (close == NONE) return NONE;
        std::size_t end = close + run;
        if (flanked && !white_at(text_, end)) return NONE;
        std::string_view part = text_.substr(open_end, close - open_end);
        if (starts_white(part) || ends_white(part)) return NONE;
        TextStyle style = base_;
        if (c == '~') {
            (run == 1 ? style.underline : style.strikethrough) = true;
        } else {
            if (run != 1) style.bold = true;
            if (run != 2) style.italic = true;
        }
        flush(at);
        inside(open_end, close, style);
        return end;
    }

    std::size_t matching_bracket(std::size_t at) {
        const auto& brackets = lookups_.brackets();
        auto it = std::lower_bound(brackets.begin(), brackets.end(), Span{offset_ + at, std::size_t{0}});
        if (it == brackets.end() || it->first != offset_ + at || !in_part(*it)) return NONE;
        return it->second - offset_;
    }

    std::size_t link(std::size_t at) {
        std::size_t close = matching_bracket(at);
        if (close == NONE || close + 1 >= text_.size() || text_[close + 1] != '(') return NONE;
        std::size_t paren = paren_.find(text_, close + 2);
        if (paren == NONE) return NONE;
        const auto found = link_address_of(text_.substr(close + 2, paren - close - 2));
        if (!found) return NONE;
        const std::string_view address = *found;
        TextStyle style = base_;
        if (!style.link) style.link = std::string(address);
        flush(at);
        const std::size_t before = out_.len();
        inside(at + 1, close, style);
        if (out_.len() == before) out_.push_styled(address, style);
        return paren + 1;
    }

    // A run of backticks never crosses the end of a part, which a delimiter
    // of another kind closes.
    std::size_t code_span(std::size_t at) {
        std::size_t run = run_length(at);
        std::size_t open_end = at + run;
        std::size_t close = lookups_.backtick_run_after(offset_ + open_end, run);
        if (close == NONE || close + run > offset_ + text_.size()) return NONE;
        close -= offset_;
        std::string_view content = text_.substr(open_end, close - open_end);
        if (content.size() >= 3 && content.front() == ' ' && content.back() == ' ')
            content = content.substr(1, content.size() - 2);
        flush(at);
        TextStyle style = base_;
        style.code = true;
        out_.push_styled(content, style);
        return close + run;
    }

    std::size_t autolink(std::size_t at) {
        // A link holds no other link, and in its text an address is read as
        // any other text: its stars and underscores are marks as anywhere.
        if (base_.link) return NONE;
        std::string_view rest = text_.substr(at);
        bool www = detail::starts_with_icase(rest, "www.");
        if (!www && !detail::starts_with_icase(rest, "https://") && !detail::starts_with_icase(rest, "http://"))
            return NONE;
        std::size_t end = stripped_end(candidate_end(at), at);
        if (!valid_address(at, end)) return NONE;
        flush(at);
        push_address(at, end);
        return end;
    }

    // The search runs in the line; within [at, end) it finds what it would in the part.
    bool valid_address(std::size_t at, std::size_t end) { return lookups_.has_host(offset_ + at, offset_ + end); }

    // An address as it reads: backslash escapes inside it are honoured, so
    // the export's escaped link text comes back as written.
    void push_address(std::size_t at, std::size_t end) {
        std::string_view candidate = text_.substr(at, end - at);
        std::string unescaped;
        if (candidate.find('\\') != NONE) candidate = unescaped = detail::unescaped(candidate);
        TextStyle style = base_;
        if (!style.link)
            style.link = detail::starts_with_icase(candidate, "www.") ? "https://" + std::string(candidate)
                                                                      : std::string(candidate);
        out_.push_styled(candidate, style);
        pending_ = end;
    }

    // Openers share the stop that ends them; remember the last one found.
    // An escaped stop ends the address before its backslash.
    std::size_t candidate_end(std::size_t at) {
        if (stop_ != NONE && stop_from_ <= at && at < stop_) return stop_;
        std::size_t i = at;
        while (i < text_.size()) {
            if (text_[i] == '\\' && i + 1 < text_.size() && is_escapable(text_[i + 1])) {
                if (is_autolink_stop(static_cast<unsigned char>(text_[i + 1]))) break;
                i += 2;
                continue;
            }
            // A reference to a character that ends an address ends it too.
            if (text_[i] == '&' && lookups_.references) {
                const auto reference = numeric_reference(text_.substr(i));
                if (reference && is_autolink_stop(reference->c)) break;
            }
            auto d = decode_at(text_, i);
            if (is_autolink_stop(d.c)) break;
            i += d.len;
        }
        stop_from_ = at;
        stop_ = i;
        return i;
    }

    // Trailing punctuation is no part of the address, escaped or not.
    std::size_t stripped_end(std::size_t end, std::size_t at) {
        if (end != strip_from_) {
            strip_from_ = end;
            strip_to_ = end;
            while (strip_to_ > 0 && AUTOLINK_TRAILING.find(text_[strip_to_ - 1]) != NONE) {
                --strip_to_;
                if (strip_to_ > 0 && text_[strip_to_ - 1] == '\\' && is_escaped(text_, strip_to_)) --strip_to_;
            }
        }
        return std::max(strip_to_, at);
    }

    LineLookups& lookups_;
    std::string_view line_;
    std::string_view text_;
    std::size_t offset_;  // of text_ in line_
    std::size_t depth_;
    const TextStyle& base_;
    RichText& out_;
    std::size_t pending_ = 0;
    char32_t prev_ = 0;
    bool has_prev_ = false;
    ForwardFind dollar_[2] = {ForwardFind("$$"), ForwardFind("$")};
    ForwardFind paren_{")"};
    ForwardFind closing_tags_[3] = {ForwardFind("</u>"), ForwardFind("</b>"), ForwardFind("</em>")};
    std::map<std::pair<char, std::size_t>, ClosingMemo> closings_;
    ClosingMemo tag_closings_[3];
    std::size_t stop_from_ = 0;
    std::size_t stop_ = NONE;
    std::size_t strip_from_ = NONE;
    std::size_t strip_to_ = 0;
};

}  // namespace

bool may_hold_inline_markup(std::string_view text) {
    // The bytes the reader acts on; "h" and "w" only where an address could start.
    static constexpr auto MARKS = [] {
        std::array<bool, 256> marks{};
        for (unsigned char c : std::string_view("\\$*_~[`<")) marks[c] = true;
        return marks;
    }();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (MARKS[c] || address_starts_at(text, i)) return true;
    }
    return false;
}

namespace {

// At most this many runs come out of the text: every run but one starts at
// a construct or right behind one, and every construct owns its opening
// byte, emphasis, code and formulas their closing byte as well.
std::size_t most_runs(std::string_view text) {
    std::size_t paired = 0, single = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '*':
        case '_':
        case '~':
        case '`':
        case '$': ++paired; break;
        case '[':
        case '&':
        case '<': ++single; break;
        default: single += address_starts_at(text, i);
        }
    }
    return 2 * (paired / 2 + single) + 1;
}

// Lines from this length have their runs reserved for the most they can
// hold: a line of a million marks would otherwise move all its runs every
// time they double. The room is mapped and touched only as the
// runs fill it.
constexpr std::size_t LONG_LINE_BYTES = std::size_t{64} << 10;

}  // namespace

namespace {

RichText read_inline(std::string_view text, bool references, bool tabs_as_blanks = false) {
    // Most lines hold no markup at all; they need no reader.
    if (!may_hold_inline_markup(text) && !(references && text.find("&#") != NONE)) {
        if (tabs_as_blanks && text.find('\t') != NONE) return RichText::plain(utf8::tabs_to_spaces(text));
        return RichText::plain(text);
    }
    RichText out;
    if (text.size() >= LONG_LINE_BYTES) out.runs.reserve(most_runs(text));
    LineLookups lookups(text, references, tabs_as_blanks);
    InlineReader(lookups, text, 0, text.size(), 0, TextStyle{}, out).read();
    return out;
}

}  // namespace

RichText parse_inline_markdown(std::string_view text) { return read_inline(text, false); }

RichText parse_imported_inline(std::string_view text) { return read_inline(text, true); }

RichText parse_imported_paragraph(std::string_view text) { return read_inline(text, true, true); }

}  // namespace velto::paste
