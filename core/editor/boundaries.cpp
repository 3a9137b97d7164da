/*
 * Finds grapheme and word boundaries in UTF-8 text with ICU and gives them as byte offsets. The
 * public functions first snap the given offset to a character boundary. The grapheme functions
 * then look only at the text after or before it, while the word functions cut the whole text into
 * segments on each call and pick from those. The ICU iterators are kept per thread, attached to
 * the text for one call and detached before it returns. If ICU cannot be used, graphemes fall back
 * to single characters and the text counts as one word.
 */
#include "core/editor/boundaries.hpp"

#include <unicode/rbbi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace velto::editor {

namespace {

using model::snap_to_char;

// Owns a UText over the caller's bytes, which are not copied and must outlive it. text is null if
// opening failed, and callers test for that. Copying is barred because two handles would close the
// same UText.
struct UTextHandle {
    UText* text = nullptr;
    explicit UTextHandle(std::string_view bytes) {
        UErrorCode status = U_ZERO_ERROR;
        text = utext_openUTF8(nullptr, bytes.data(), static_cast<int64_t>(bytes.size()), &status);
        if (U_FAILURE(status)) text = nullptr;
    }
    ~UTextHandle() {
        if (text) utext_close(text);
    }
    UTextHandle(const UTextHandle&) = delete;
    UTextHandle& operator=(const UTextHandle&) = delete;
};

struct BreakCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// An iterator carries its position and text, so threads cannot share one. A failed open is
// remembered as null and not tried again on that thread.
UBreakIterator* grapheme_iterator() {
    thread_local std::unique_ptr<UBreakIterator, BreakCloser> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakCloser>(U_FAILURE(status) ? nullptr : made);
    }();
    return it.get();
}

// ICU's root word rules with an empty dictionary set and the Kana/Kanji run
// rule taken out, so that Han text breaks per ideograph instead of by a word list.
std::unique_ptr<icu::RuleBasedBreakIterator> compile_word_rules() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> base(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // A failed creation gives null, which the cast passes on, so the one test below covers both
    // cases.
    auto* rule_based = dynamic_cast<icu::RuleBasedBreakIterator*>(base.get());
    if (U_FAILURE(status) || !rule_based) return nullptr;
    std::string rules;
    rule_based->getRules().toUTF8String(rules);

    // The rule compiler refuses an empty set; a rule source without the
    // $dictionary variable gets the empty dictionary set all the same.
    if (auto at = rules.find("$dictionary="); at != std::string::npos) {
        auto end = rules.find(';', at);
        // The added one takes the semicolon along; left behind, it would stand as an empty
        // statement in the rules.
        if (end != std::string::npos) rules.erase(at, end - at + 1);
    }
    // The same rule in two spellings, with and without spaces. If neither is found, the rules stay
    // as they are.
    for (const std::string run : {"$KanaKanji$KanaKanji{400};", "$KanaKanji $KanaKanji {400};"}) {
        if (auto at = rules.find(run); at != std::string::npos) rules.erase(at, run.size());
    }
    UParseError parse{};
    status = U_ZERO_ERROR;
    auto compiled = std::make_unique<icu::RuleBasedBreakIterator>(icu::UnicodeString::fromUTF8(rules), parse, status);
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

// Compiling the rules is slow, so it happens once per process and each thread clones the result.
// If it failed, the null is passed on and word_segments uses its fallback.
icu::BreakIterator* word_iterator() {
    static const std::unique_ptr<icu::RuleBasedBreakIterator> prototype = compile_word_rules();
    thread_local std::unique_ptr<icu::BreakIterator> it(prototype ? prototype->clone() : nullptr);
    return it.get();
}

// A half-open byte range: end is the first byte after the segment.
struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The segments follow each other without gaps from 0 to the end of the text, with spaces and
// punctuation as segments too. "ab cd" gives 0-2, 2-3 and 3-5. The UText is opened over UTF-8, so
// ICU's positions are already byte offsets.
std::vector<Segment> word_segments(std::string_view text) {
    std::vector<Segment> out;
    if (text.empty()) return out;
    icu::BreakIterator* it = word_iterator();
    UTextHandle ut(text);
    UErrorCode status = U_ZERO_ERROR;
    if (it && ut.text) it->setText(ut.text, status);
    if (!it || !ut.text || U_FAILURE(status)) {
        // Without ICU data the whole text is one segment rather than nothing.
        out.push_back({0, text.size()});
        return out;
    }
    std::int32_t prev = it->first();
    for (std::int32_t next = it->next(); next != icu::BreakIterator::DONE; next = it->next()) {
        out.push_back({static_cast<std::size_t>(prev), static_cast<std::size_t>(next)});
        prev = next;
    }
    // The iterator was handed a UText over a buffer that is about to go.
    it->setText(icu::UnicodeString());
    return out;
}

// Tests whole code points, so white space beyond ASCII counts as well. U8_NEXT sets c below zero
// for malformed bytes, and these make the segment non-blank.
bool is_blank(std::string_view text, Segment seg) {
    std::size_t i = seg.start;
    while (i < seg.end) {
        UChar32 c = 0;
        std::int32_t at = static_cast<std::int32_t>(i);
        U8_NEXT(text.data(), at, static_cast<std::int32_t>(seg.end), c);
        i = static_cast<std::size_t>(at);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
    }
    return true;
}

}  // namespace

// The slice starts at offset, so what precedes it does not influence the result. For "e" followed
// by the two-byte combining accent U+0301, offset 0 gives 3.
std::size_t next_grapheme(std::string_view text, std::size_t offset) {
    offset = snap_to_char(text, offset);
    if (offset >= text.size()) return text.size();
    std::string_view rest = text.substr(offset);
    UBreakIterator* it = grapheme_iterator();
    UTextHandle ut(rest);
    UErrorCode status = U_ZERO_ERROR;
    if (it && ut.text) ubrk_setUText(it, ut.text, &status);
    if (!it || !ut.text || U_FAILURE(status)) {
        // Steps over one code point by skipping continuation bytes, so a combining mark becomes a
        // stop of its own.
        std::size_t next = offset + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        return next;
    }
    ubrk_first(it);
    std::int32_t end = ubrk_next(it);
    // The iterator lives as long as the thread, but the UText and its buffer do not, so it must
    // let go of them here.
    ubrk_setText(it, nullptr, 0, &status);
    if (end == UBRK_DONE || end <= 0) return text.size();
    return offset + static_cast<std::size_t>(end);
}

// Cuts the text at offset and takes the last boundary before that end. With "e" and the accent
// U+0301, offset 3 gives 0.
std::size_t prev_grapheme(std::string_view text, std::size_t offset) {
    offset = snap_to_char(text, offset);
    if (offset == 0) return 0;
    std::string_view head = text.substr(0, offset);
    UBreakIterator* it = grapheme_iterator();
    UTextHandle ut(head);
    UErrorCode status = U_ZERO_ERROR;
    if (it && ut.text) ubrk_setUText(it, ut.text, &status);
    if (!it || !ut.text || U_FAILURE(status)) return snap_to_char(text, offset - 1);
    ubrk_last(it);
    std::int32_t start = ubrk_previous(it);
    ubrk_setText(it, nullptr, 0, &status);
    if (start == UBRK_DONE || start < 0) return 0;
    return static_cast<std::size_t>(start);
}

// The segment may be a space or punctuation: in "ab cd" offset 2 gives 2-3. At the end of the text
// no segment contains the offset, and the range is empty.
std::pair<std::size_t, std::size_t> word_range_at(std::string_view text, std::size_t offset) {
    offset = snap_to_char(text, offset);
    for (const Segment& seg : word_segments(text))
        if (seg.start <= offset && offset < seg.end) return {seg.start, seg.end};
    return {offset, offset};
}

std::size_t next_word_end(std::string_view text, std::size_t offset) {
    offset = snap_to_char(text, offset);
    for (const Segment& seg : word_segments(text)) {
        // A segment that ends at offset is passed over, so the result moves on: in "ab cd" offset
        // 2 gives 5. With only blanks ahead, the result is the text size.
        if (seg.end <= offset || is_blank(text, seg)) continue;
        return seg.end;
    }
    return text.size();
}

std::size_t prev_word_start(std::string_view text, std::size_t offset) {
    offset = snap_to_char(text, offset);
    std::size_t found = 0;
    for (const Segment& seg : word_segments(text)) {
        if (seg.start >= offset) break;
        // Keeps the latest non-blank start before offset. In "ab cd" offset 4 gives 3, and offset
        // 3 gives 0, as the word starting there no longer counts.
        if (!is_blank(text, seg)) found = seg.start;
    }
    return found;
}

}  // namespace velto::editor
