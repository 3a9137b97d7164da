#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

bool is_escapable(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Whether the byte at `at` follows a backslash that escapes it.
bool is_escaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

// First accepted closing run at an absolute position greater than `start`;
// an escaped delimiter closes nothing. Code spans take escapes literally.
std::size_t closing_run(std::string_view text, std::size_t start, std::string_view run, char delimiter) {
    std::size_t from = start;
    while (true) {
        std::size_t pos = text.find(run, from);
        if (pos == NONE) return NONE;
        bool after_ok = pos + run.size() >= text.size() || text[pos + run.size()] != delimiter;
        if (pos > start && text[pos - 1] != delimiter && after_ok && (delimiter == '`' || !is_escaped(text, pos)))
            return pos;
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

constexpr std::string_view AUTOLINK_TRAILING = ".,;:!?)]}*_~";

class InlineReader {
public:
    InlineReader(std::string_view text, std::size_t depth) : text_(text), depth_(depth) {}

    RichText read() {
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
            if (c == '$' && (!has_prev_ || utf8::is_space(prev_))) next = formula(i);
            else if (c == '*' || c == '_' || c == '~') next = emphasis(i);
            else if (c == '[') next = link(i);
            else if (c == '`') next = code_span(i);
            else if (c == '<') next = angle_autolink(i);
            else if ((c == 'h' || c == 'w') && (!has_prev_ || !detail::is_alnum(prev_))) next = autolink(i);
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
        return std::move(out_);
    }

private:
    std::size_t run_length(std::size_t at) const {
        std::size_t end = at;
        while (end < text_.size() && text_[end] == text_[at]) ++end;
        return end - at;
    }

    void flush(std::size_t upto) {
        if (upto > pending_) out_.push_styled(text_.substr(pending_, upto - pending_), TextStyle{});
        pending_ = upto;
    }

    RichText inside(std::string_view part) const {
        if (depth_ + 1 >= MAX_INLINE_NESTING) return RichText::plain(part);
        return InlineReader(part, depth_ + 1).read();
    }

    std::size_t formula(std::size_t at) {
        static constexpr std::string_view DELIMITERS[] = {"$$", "$"};
        for (std::size_t d = 0; d < 2; ++d) {
            std::string_view delim = DELIMITERS[d];
            if (text_.compare(at, delim.size(), delim) != 0) continue;
            std::size_t open_end = at + delim.size();
            if (open_end >= text_.size() || text_[open_end] == '$') continue;
            std::size_t close = dollar_[d].find(text_, open_end);
            if (close == NONE) continue;
            std::string_view content = text_.substr(open_end, close - open_end);
            if (utf8::trim_space(content).empty() || content.front() == ' ') continue;
            if (d == 1 && content.front() >= '0' && content.front() <= '9') continue;
            std::size_t end = close + delim.size();
            if (!white_at(text_, end)) continue;
            flush(at);
            TextStyle style;
            style.object = docxml::inline_object_xml(model::InlineFormula{std::string(content)});
            out_.push_styled(model::OBJECT_CHAR, style);
            return end;
        }
        return NONE;
    }

    // An emphasis closer inside an address in angle brackets closes nothing:
    // the address is taken whole first. Code spans are matched as written.
    std::size_t find_closing(std::size_t start, std::string_view run) {
        auto& memo = closings_[{run.front(), run.size()}];
        if (!memo.valid || start < memo.start || (memo.found != NONE && memo.found <= start)) {
            std::size_t found = closing_run(text_, start, run, run.front());
            while (found != NONE && run.front() != '`') {
                const auto* span = angle_span_around(found);
                if (!span) break;
                found = closing_run(text_, span->second, run, run.front());
            }
            memo.found = found;
            memo.start = start;
            memo.valid = true;
        }
        return memo.found;
    }

    // The addresses in angle brackets ("<https://...>"), each as the range of
    // its brackets, found once for the whole text. A scan ends at the next
    // "<" at the latest, so the scans never overlap.
    const std::vector<std::pair<std::size_t, std::size_t>>& angle_spans() {
        if (angle_ready_) return angle_spans_;
        angle_ready_ = true;
        for (std::size_t at = text_.find('<'); at != NONE; at = text_.find('<', at + 1)) {
            std::size_t i = at + 1;
            if (i >= text_.size() || (text_[i] != 'h' && text_[i] != 'w')) continue;
            std::string_view rest = text_.substr(i);
            if (!detail::starts_with_icase(rest, "www.") && !detail::starts_with_icase(rest, "https://") &&
                !detail::starts_with_icase(rest, "http://"))
                continue;
            while (i < text_.size() && !is_autolink_stop(decode_at(text_, i).c)) i += decode_at(text_, i).len;
            if (i >= text_.size() || text_[i] != '>' || !valid_address(at + 1, i)) continue;
            angle_spans_.emplace_back(at, i);
            at = i;
        }
        return angle_spans_;
    }

    // The span whose brackets enclose `pos`, if any.
    const std::pair<std::size_t, std::size_t>* angle_span_around(std::size_t pos) {
        const auto& spans = angle_spans();
        auto it = std::upper_bound(spans.begin(), spans.end(), std::pair{pos, NONE});
        if (it == spans.begin()) return nullptr;
        --it;
        return it->first < pos && pos < it->second ? &*it : nullptr;
    }

    // "<address>": the brackets stay as written, the address between them is
    // one link, characters that could close emphasis included.
    std::size_t angle_autolink(std::size_t at) {
        const auto& spans = angle_spans();
        auto it = std::lower_bound(spans.begin(), spans.end(), std::pair{at, std::size_t{0}});
        if (it == spans.end() || it->first != at) return NONE;
        flush(at + 1);
        push_address(at + 1, it->second);
        return it->second;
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
        RichText piece = inside(part);
        piece.update_style(0, piece.len(), [c, run](TextStyle& s) {
            if (c == '~') {
                (run == 1 ? s.underline : s.strikethrough) = true;
                return;
            }
            if (run != 1) s.bold = true;
            if (run != 2) s.italic = true;
        });
        flush(at);
        out_.append(piece);
        return end;
    }

    // Matching brackets by plain counting, worked out once for the whole text.
    std::size_t matching_bracket(std::size_t at) {
        if (!brackets_ready_) {
            brackets_ready_ = true;
            std::vector<std::size_t> open;
            for (std::size_t i = 0; i < text_.size(); ++i) {
                if ((text_[i] == '[' || text_[i] == ']') && is_escaped(text_, i)) continue;
                if (text_[i] == '[') {
                    open.push_back(i);
                } else if (text_[i] == ']' && !open.empty()) {
                    brackets_.emplace_back(open.back(), i);
                    open.pop_back();
                }
            }
            std::sort(brackets_.begin(), brackets_.end());
        }
        auto it = std::lower_bound(brackets_.begin(), brackets_.end(), std::pair{at, std::size_t{0}});
        return it != brackets_.end() && it->first == at ? it->second : NONE;
    }

    std::size_t link(std::size_t at) {
        std::size_t close = matching_bracket(at);
        if (close == NONE || close + 1 >= text_.size() || text_[close + 1] != '(') return NONE;
        std::size_t paren = paren_.find(text_, close + 2);
        if (paren == NONE) return NONE;
        std::string_view target = utf8::trim_space(text_.substr(close + 2, paren - close - 2));
        std::string_view address;
        if (target.starts_with('<')) {
            // "<...>" holds the whole address, blanks included, or the
            // construct is no link and stays as written.
            std::size_t end = target.find('>');
            if (end == std::string_view::npos) return NONE;
            address = target.substr(1, end - 1);
            if (address.find('<') != std::string_view::npos) return NONE;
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
        if (address.empty()) return NONE;
        bool www = address.size() > 3 && address.starts_with("www.");
        if (!is_link_address(address) && !www) return NONE;
        RichText piece = inside(text_.substr(at + 1, close - at - 1));
        if (piece.is_empty()) piece = RichText::plain(address);
        piece.set_link_str(0, piece.len(), address);
        flush(at);
        out_.append(piece);
        return paren + 1;
    }

    std::size_t code_span(std::size_t at) {
        std::size_t run = run_length(at);
        std::size_t open_end = at + run;
        std::size_t close = find_closing(open_end, text_.substr(at, run));
        if (close == NONE) return NONE;
        std::string_view content = text_.substr(open_end, close - open_end);
        if (content.size() >= 3 && content.front() == ' ' && content.back() == ' ')
            content = content.substr(1, content.size() - 2);
        flush(at);
        TextStyle style;
        style.code = true;
        out_.push_styled(content, style);
        return close + run;
    }

    std::size_t autolink(std::size_t at) {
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

    // Whether [at, end) holds a host with a dot past its scheme.
    bool valid_address(std::size_t at, std::size_t end) {
        std::size_t scheme = scheme_.find(text_, at);
        std::size_t host = scheme != NONE && scheme + 3 <= end ? scheme + 3 : at;
        return end > host && end - host > 3 && dot_.find(text_, host) < end;
    }

    void push_address(std::size_t at, std::size_t end) {
        std::string_view candidate = text_.substr(at, end - at);
        TextStyle style;
        style.link =
            detail::starts_with_icase(candidate, "www.") ? "https://" + std::string(candidate) : std::string(candidate);
        out_.push_styled(candidate, style);
        pending_ = end;
    }

    // Openers share the stop that ends them; remember the last one found.
    std::size_t candidate_end(std::size_t at) {
        if (stop_ != NONE && stop_from_ <= at && at < stop_) return stop_;
        std::size_t i = at;
        while (i < text_.size()) {
            auto d = decode_at(text_, i);
            if (is_autolink_stop(d.c)) break;
            i += d.len;
        }
        stop_from_ = at;
        stop_ = i;
        return i;
    }

    std::size_t stripped_end(std::size_t end, std::size_t at) {
        if (end != strip_from_) {
            strip_from_ = end;
            strip_to_ = end;
            while (strip_to_ > 0 && AUTOLINK_TRAILING.find(text_[strip_to_ - 1]) != NONE) --strip_to_;
        }
        return std::max(strip_to_, at);
    }

    struct ClosingMemo {
        std::size_t start = 0;
        std::size_t found = NONE;
        bool valid = false;
    };

    std::string_view text_;
    std::size_t depth_;
    RichText out_;
    std::size_t pending_ = 0;
    char32_t prev_ = 0;
    bool has_prev_ = false;
    ForwardFind dollar_[2] = {ForwardFind("$$"), ForwardFind("$")};
    ForwardFind paren_{")"};
    std::map<std::pair<char, std::size_t>, ClosingMemo> closings_;
    std::vector<std::pair<std::size_t, std::size_t>> brackets_;
    bool brackets_ready_ = false;
    std::vector<std::pair<std::size_t, std::size_t>> angle_spans_;
    bool angle_ready_ = false;
    std::size_t stop_from_ = 0;
    std::size_t stop_ = NONE;
    std::size_t strip_from_ = NONE;
    std::size_t strip_to_ = 0;
    ForwardFind scheme_{"://"};
    ForwardFind dot_{"."};
};

}  // namespace

std::optional<std::size_t> find_closing_delimiter(std::string_view after, std::string_view run, char delimiter) {
    if (run.empty()) return std::nullopt;
    std::size_t pos = closing_run(after, 0, run, delimiter);
    if (pos == NONE) return std::nullopt;
    return pos;
}

bool may_hold_inline_markup(std::string_view text) {
    // The bytes the reader acts on; "h" and "w" only where an address could start.
    static constexpr auto MARKS = [] {
        std::array<bool, 256> marks{};
        for (unsigned char c : std::string_view("\\$*_~[`")) marks[c] = true;
        return marks;
    }();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (MARKS[c]) return true;
        if (c == 'h' && detail::starts_with_icase(text.substr(i + 1), "ttp")) return true;
        if (c == 'w' && detail::starts_with_icase(text.substr(i + 1), "ww.")) return true;
    }
    return false;
}

RichText parse_inline_markdown(std::string_view text) {
    // Most lines hold no markup at all; they need no reader.
    if (!may_hold_inline_markup(text)) return RichText::plain(text);
    return InlineReader(text, 0).read();
}

}  // namespace velto::paste
