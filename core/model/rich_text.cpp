/*
 * Edits styled text held as one string plus a list of runs, where each run gives a style and a
 * length in bytes. Runs follow the text in order, so methods find a run's place by summing lengths
 * from the start. Content edits are composed from slice and append, which build through
 * push_styled; style edits go through update_style. Both paths drop empty runs and join equal
 * neighbours. Editing offsets are moved back to the start of a UTF-8 character before any cut.
 */
#include "core/model/model.hpp"

#include <algorithm>

namespace velto::model {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Built field by field: typed text never carries an object, so none is copied.
TextStyle without_object(const TextStyle& style) {
    // A field added to TextStyle must be copied here too, or typed text will lose it.
    TextStyle out;
    out.link = style.link;
    out.color = style.color;
    out.background = style.background;
    out.bold = style.bold;
    out.italic = style.italic;
    out.underline = style.underline;
    out.strikethrough = style.strikethrough;
    out.code = style.code;
    return out;
}

// The style for text typed at the edge of a run: link and code end there instead of growing with
// the typing.
TextStyle stripped(const TextStyle& style) {
    TextStyle out = without_object(style);
    out.link.reset();
    out.code = false;
    return out;
}

}  // namespace

// Decides whether neighbouring runs are joined. A field missing here would let two different runs
// merge, and the second one's value would be lost.
bool StyleRun::same_style(const TextStyle& a, const TextStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.code == b.code && a.link == b.link && a.color == b.color &&
           a.background == b.background && a.object == b.object;
}

// Compares run by run, so the same look cut into different runs counts as unequal.
bool StyleRun::slice_eq(const std::vector<StyleRun>& a, const std::vector<StyleRun>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].len != b[i].len || !same_style(a[i].style, b[i].style)) return false;
    }
    return true;
}

RichText RichText::plain(std::string_view text) { return from_string(std::string(text)); }

RichText RichText::from_string(std::string text) {
    RichText out;
    // The length must be read before the string is moved below. Empty text gets no run at all.
    if (!text.empty()) out.runs.push_back(StyleRun{TextStyle{}, text.size()});
    out.text = std::move(text);
    return out;
}

// Moves an offset back to the start of its character: in a two-byte character at 0, offset 1
// becomes 0. Offsets past the end become the text size.
std::size_t snap_to_char(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    // A valid text needs at most three steps back; the bound keeps damaged text safe.
    for (int step = 0; step < 3 && offset > 0 && is_continuation(static_cast<unsigned char>(text[offset])); ++step)
        --offset;
    return offset;
}

std::size_t RichText::snap(std::size_t offset) const { return snap_to_char(text, offset); }

std::pair<std::size_t, std::size_t> RichText::clamp_range(std::size_t start, std::size_t end) const {
    end = snap(end);
    start = snap(start);
    // A reversed range collapses to its end, so (5, 2) becomes the empty range (2, 2).
    if (start > end) start = end;
    return {start, end};
}

// Grows text and runs together, which keeps the run lengths equal to the text size. Joining with
// the last run here spares the callers any merging at seams.
void RichText::push_styled(std::string_view piece, const TextStyle& style) {
    if (piece.empty()) return;
    text.append(piece);
    if (!runs.empty() && StyleRun::same_style(runs.back().style, style)) {
        runs.back().len += piece.size();
    } else {
        runs.push_back(StyleRun{style, piece.size()});
    }
}

void RichText::append(const RichText& other) {
    std::size_t at = 0;
    for (const StyleRun& run : other.runs) {
        push_styled(piece_of(other.text, at, run.len), run.style);
        at += run.len;
    }
}

// Copies the half-open byte range. With runs of 3 and 4 bytes, slice(2, 5) takes [2, 3) from the
// first and [3, 5) from the second, giving runs of 1 and 2.
RichText RichText::slice(std::size_t start, std::size_t end) const {
    auto [s, e] = clamp_range(start, end);
    RichText out;
    std::size_t a = 0;
    for (const StyleRun& run : runs) {
        std::size_t b = a + run.len;
        // An empty range inside a run passes this test with lo equal to hi, and push_styled then
        // ignores the empty piece.
        if (b > s && a < e) {
            std::size_t lo = std::max(a, s);
            std::size_t hi = std::min(b, e);
            out.push_styled(piece_of(text, lo, hi - lo), run.style);
        }
        if (b >= e) break;
        a = b;
    }
    return out;
}

// Replaces a range: an empty range makes it a pure insertion, empty inserted text a pure deletion.
// This object is overwritten last, after both outer slices and the inserted text have been read.
void RichText::splice(std::size_t start, std::size_t end, const RichText& inserted) {
    auto [s, e] = clamp_range(start, end);
    RichText out = slice(0, s);
    out.append(inserted);
    out.append(slice(e, text.size()));
    *this = std::move(out);
}

void RichText::insert_styled(std::size_t offset, std::string_view piece, const TextStyle& style) {
    RichText one;
    one.push_styled(piece, style);
    splice(offset, offset, one);
}

RichText RichText::split_off(std::size_t offset) {
    offset = snap(offset);
    // The tail has to be taken before this object is cut down to its head.
    RichText tail = slice(offset, text.size());
    *this = slice(0, offset);
    return tail;
}

// Gives the style that text typed at offset should take. Strictly inside a run, link and code are
// kept; at a boundary the run on the left decides, without them. With a bold link over bytes 0 to
// 2, offset 1 keeps the link and offset 2 is only bold.
TextStyle RichText::style_at(std::size_t offset) const {
    if (runs.empty()) return {};
    if (offset == 0) return stripped(runs.front().style);
    std::size_t a = 0;
    for (const StyleRun& run : runs) {
        std::size_t b = a + run.len;
        if (a < offset && offset < b) return without_object(run.style);
        if (b == offset) return stripped(run.style);
        a = b;
    }
    return stripped(runs.back().style);
}

void RichText::update_style(std::size_t start, std::size_t end, const StyleChange& change) {
    start = snap(start);
    end = snap(end);
    if (start >= end) return;
    std::uint64_t covered = 0;
    bool exact = true;
    for (const StyleRun& run : runs) {
        // Comparing with the remaining bytes, not with a sum, keeps an oversized length from
        // overflowing the total.
        exact = exact && run.len <= text.size() - covered;
        if (!exact) break;
        covered += run.len;
    }
    if (exact && covered == text.size()) {
        restyle(start, end, change);
        return;
    }
    // Runs that miss or overrun the text: rebuilt from the pieces they cover.
    RichText out;
    out.text.reserve(text.size());
    std::size_t a = 0;
    std::string_view all(text);
    for (const StyleRun& run : runs) {
        std::size_t b = a + run.len;
        // Splits run [a, b) into before, inside and after. For run [4, 9) and range [6, 12), lo is
        // 6 and hi is 9; a run outside the range gets lo equal to hi and stays unchanged.
        std::size_t lo = std::clamp(start, a, b);
        std::size_t hi = std::max(lo, std::min(end, b));
        out.push_styled(piece_of(all, a, lo - a), run.style);
        if (hi > lo) {
            // The change works on a copy because the piece after the range still needs the old
            // style.
            TextStyle changed = run.style;
            change(changed);
            out.push_styled(piece_of(all, lo, hi - lo), changed);
        }
        out.push_styled(piece_of(all, hi, b - hi), run.style);
        a = b;
    }
    *this = std::move(out);
}

// The rebuild above for runs that cover the text exactly, done in place: the
// text stays, the runs are cut at the ends, changed, and merged as push_styled
// merges them, so the result is the same without a copy of either.
void RichText::restyle(std::size_t start, std::size_t end, const StyleChange& change) {
    // Splits the run that contains offset and does nothing on a boundary. Runs of 3 and 4 cut at 5
    // become 3, 2 and 2. It returns right after the insert, which shifts the runs behind it.
    auto cut_at = [&](std::size_t offset) {
        std::size_t a = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t b = a + runs[i].len;
            if (offset <= a) return;
            if (offset < b) {
                StyleRun tail{runs[i].style, b - offset};
                runs[i].len = offset - a;
                runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
                return;
            }
            a = b;
        }
    };
    cut_at(start);
    cut_at(end);
    std::size_t a = 0;
    for (StyleRun& run : runs) {
        // After both cuts no run crosses an end of the range, so each one is changed whole or not
        // at all.
        if (run.len > 0 && start <= a && a + run.len <= end) change(run.style);
        a += run.len;
    }
    // Compacts in place: the first kept runs are finished, nonempty and differ from their
    // neighbours. The index i never falls behind kept, so no unread run is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].len == 0) continue;
        if (kept > 0 && StyleRun::same_style(runs[kept - 1].style, runs[i].style)) {
            runs[kept - 1].len += runs[i].len;
            continue;
        }
        if (kept != i) runs[kept] = std::move(runs[i]);
        ++kept;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

void RichText::set_inline_object(std::size_t start, std::size_t end, const InlineObject& object) {
    update_style(start, end, [&](TextStyle& s) { s.object = object; });
}

// Calls the setter on every run in the range, so a mixed range ends up uniform.
void RichText::set_mark(std::size_t start, std::size_t end, MarkSetter setter, bool on) {
    update_style(start, end, [&](TextStyle& s) { setter(s, on); });
}

void RichText::apply_mark(std::size_t start, std::size_t end, MarkSetter setter) { set_mark(start, end, setter, true); }

void RichText::clear_mark(std::size_t start, std::size_t end, MarkSetter setter) {
    set_mark(start, end, setter, false);
}

void RichText::set_typed_link(std::size_t start, std::size_t end, const std::string& link) {
    set_link_str(start, end, link);
}

void RichText::set_link_str(std::size_t start, std::size_t end, std::string_view link) {
    update_style(start, end, [&](TextStyle& s) { s.link = std::string(link); });
}

void RichText::set_link(std::size_t start, std::size_t end, const std::string& link) { set_link_str(start, end, link); }

void RichText::remove_link(std::size_t start, std::size_t end) {
    update_style(start, end, [](TextStyle& s) { s.link.reset(); });
}

// Both colours change in one pass over the runs. Keep leaves a slot as it is, while Clear removes
// its colour.
void RichText::set_colors(std::size_t start, std::size_t end, const ColorChange& color, const ColorChange& background) {
    auto apply = [](const ColorChange& change, Boxed<ColorName>& slot) {
        switch (change.op) {
        case ColorChange::Keep: break;
        case ColorChange::Clear: slot.reset(); break;
        case ColorChange::Set: slot = change.name; break;
        }
    };
    update_style(start, end, [&](TextStyle& s) {
        apply(color, s.color);
        apply(background, s.background);
    });
}

bool RichText::range_all(std::size_t start, std::size_t end, const std::function<bool(const TextStyle&)>& pred) const {
    // An empty range, such as a bare cursor, is judged by the style that typing there would get.
    if (start >= end) return pred(style_at(start));
    std::size_t a = 0;
    for (const StyleRun& run : runs) {
        std::size_t b = a + run.len;
        if (a < end && start < b && !pred(run.style)) return false;
        a = b;
    }
    // Also reached when no run overlaps the range, so such a range counts as matching.
    return true;
}

// Replaces formula markers with their LaTeX source and drops the markers of other objects. A
// marker between "a" and "b" with the formula x^2 gives "ax^2b".
std::string RichText::plain_text() const {
    if (!has_object_char(text)) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t a = 0;
    std::string_view all(text);
    for (const StyleRun& run : runs) {
        std::string_view piece = piece_of(all, a, run.len);
        a += run.len;
        const InlineFormula* formula =
            run.style.object ? std::get_if<InlineFormula>(&run.style.object->value) : nullptr;
        if (formula) {
            // Equal formulas side by side share one run, so the source is written once for each
            // marker in it.
            for (std::size_t i = 0; i + OBJECT_CHAR.size() <= piece.size(); i += OBJECT_CHAR.size())
                out += formula->latex;
            continue;
        }
        for (std::size_t pos = 0; pos < piece.size();) {
            std::size_t hit = piece.find(OBJECT_CHAR, pos);
            if (hit == std::string_view::npos) {
                out.append(piece.substr(pos));
                break;
            }
            out.append(piece.substr(pos, hit - pos));
            pos = hit + OBJECT_CHAR.size();
        }
    }
    return out;
}

// Tries the change on copies and reports whether it would alter nothing. An empty list gives true.
bool runs_unchanged_by(const std::vector<StyleRun>& runs, const StyleChange& change) {
    for (const StyleRun& run : runs) {
        TextStyle copy = run.style;
        change(copy);
        if (!StyleRun::same_style(copy, run.style)) return false;
    }
    return true;
}

bool has_object_char(std::string_view text) { return text.find(OBJECT_CHAR) != std::string_view::npos; }

}  // namespace velto::model
