/*
 * Shapes UTF-8 text into positioned glyphs, caches the result, and wraps, clamps and truncates it
 * for labels. layout_label splits the text into lines through shape_text; each goes through
 * shape_line to Impl::shape_cached, which reuses a cached line or has Impl::shape pick fonts and
 * run HarfBuzz, then adds colours to a copy. Glyphs, decorations and wrap boundaries all refer to
 * byte offsets in their own line, so a line whose text changes must be shaped again. Where both
 * locks are needed, the cache mutex is taken before the font database's.
 */
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "framework/text/fonts.hpp"
#include "framework/text/text.hpp"

namespace fw {

namespace {

using text_detail::FontDb;

// A run reduced to what changes glyphs: its byte range and its font chain.
struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t chain = 0;
};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Moves i forward to the next character start, or to the end of the text. For a two-byte character
// at 0, snap(1) gives 2, so an offset inside a character takes in the whole of it.
std::size_t snap(std::string_view text, std::size_t i) {
    while (i < text.size() && continuation(static_cast<unsigned char>(text[i]))) ++i;
    return std::min(i, text.size());
}

// Reading past the end gives a space and ill-formed bytes give U+FFFD, so callers need no error
// path. ICU works with 32-bit offsets here, which limits the text to what an int32_t can count.
char32_t decode_at(std::string_view text, std::size_t i) {
    if (i >= text.size()) return U' ';
    UChar32 c = 0;
    auto n = static_cast<std::int32_t>(text.size());
    auto pos = static_cast<std::int32_t>(i);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), pos, n, c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// The character that ends at byte i (a space at the start).
char32_t decode_before(std::string_view text, std::size_t i) {
    if (i == 0 || i > text.size()) return U' ';
    std::size_t j = i - 1;
    while (j > 0 && continuation(static_cast<unsigned char>(text[j]))) --j;
    return decode_at(text, j);
}

// One piece of a line: its length and font chain. The key's bytes are
// hashed as they lie, so it must have no padding, whose bytes are whatever
// the allocator left there.
struct RunKey {
    std::uint64_t len = 0;
    std::uint64_t chain = 0;
    bool operator==(const RunKey&) const = default;
};
static_assert(std::has_unique_object_representations_v<RunKey>);

// The whole key is kept beside the hash, so two lines with colliding hashes are told apart by
// comparison. Colours are not part of it: recolouring text still hits the cache.
struct CacheKey {
    std::string text;
    std::uint32_t size_bits = 0;
    std::vector<RunKey> runs;
    bool operator==(const CacheKey&) const = default;
};

// Sizes are compared by their exact bits, so 0.0 and -0.0 make separate entries.
std::uint32_t float_bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

constexpr std::size_t MAX_LINES_PER_GENERATION = 20000;

struct TextSystem::Impl {
    std::mutex mutex;  // the caches; taken before the font database's
    struct Entry {
        CacheKey key;
        ShapedLine line;  // without decorations
    };
    // Two generations: new and reused lines go into current, and finish_frame turns current into
    // previous. Entries are shared and const, so moving one forward copies no glyphs.
    std::unordered_map<std::uint64_t, std::shared_ptr<const Entry>> current, previous;
    // The iterator and the buffer below are scratch state reused for each line, so they too may be
    // used only while the mutex is held.
    std::unique_ptr<icu::BreakIterator> graphemes;
    hb_buffer_t* buffer = nullptr;

    Impl() {
        UErrorCode status = U_ZERO_ERROR;
        graphemes.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Without an iterator, shape falls back to treating each character as its own cluster.
        if (U_FAILURE(status)) graphemes.reset();
        buffer = hb_buffer_create();
    }
    ~Impl() { hb_buffer_destroy(buffer); }

    // Neighbouring runs with the same font chain merge, so a change of colour alone neither breaks
    // a ligature nor changes the cache key: "ab" in red and "cd" in blue with one font give the
    // single piece [0, 4). The result has at least one piece, even for empty text or no runs.
    std::vector<Piece> pieces(std::string_view text, std::span<const TextRun> runs, FontDb& db) {
        std::vector<Piece> out;
        std::size_t at = 0;
        for (const auto& r : runs) {
            if (at >= text.size() && !out.empty()) break;
            std::size_t end = snap(text, std::min(text.size(), at + r.len));
            std::uint32_t chain = db.chain_for(r.font);
            // An empty run is kept only as the first piece, where it supplies the font that gives
            // an empty line its height.
            if (!out.empty() && out.back().chain == chain) out.back().end = end;
            else if (end > at || out.empty()) out.push_back({at, end, chain});
            at = end;
        }
        if (out.empty()) out.push_back({0, text.size(), db.chain_for(runs.empty() ? Font{} : runs.back().font)});
        // Runs may stop short of the text; the last piece is stretched so that the pieces cover
        // every byte.
        out.back().end = text.size();
        return out;
    }

    // Works in three steps: split the text into grapheme clusters, join neighbouring clusters that
    // can be shaped together into segments, then shape each segment and lay its glyphs after the
    // previous one. The caller must hold both locks.
    ShapedLine shape(std::string_view text, float font_size, const std::vector<Piece>& pieces, FontDb& db) {
        ShapedLine line;
        line.font_size = font_size;
        line.len = text.size();
        // Only each chain's primary font counts towards the height, so a character drawn from a
        // fallback font does not make its line taller.
        for (const auto& p : pieces) {
            auto m = db.metrics(db.primary(p.chain), font_size);
            line.ascent = std::max(line.ascent, m.ascent);
            line.descent = std::max(line.descent, m.descent);
        }
        if (text.empty()) return line;

        struct Segment {
            std::size_t start, end;
            FontId font;
            std::uint32_t chain;
            UScriptCode script;
        };
        std::vector<Segment> segments;
        std::vector<std::size_t> breaks;
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        utext_openUTF8(&ut, text.data(), static_cast<std::int64_t>(text.size()), &status);
        // Boundaries include both 0 and the text's end, so each neighbouring pair encloses one
        // cluster. An "e", a two-byte combining accent and an "x" give 0, 3, 4, which keeps the
        // accent in the same font as its letter.
        if (graphemes && U_SUCCESS(status)) {
            graphemes->setText(&ut, status);
            for (auto b = graphemes->first(); b != icu::BreakIterator::DONE; b = graphemes->next())
                breaks.push_back(static_cast<std::size_t>(b));
        }
        utext_close(&ut);
        if (breaks.empty() || breaks.back() != text.size()) {
            // Without a break iterator every character stands alone.
            breaks.clear();
            for (std::size_t i = 0; i < text.size(); i = snap(text, i + 1)) breaks.push_back(i);
            breaks.push_back(text.size());
        }

        // Clusters are visited in order, so p only moves forward. A cluster belongs to the piece
        // holding its first byte, even if that piece ends inside it.
        std::size_t p = 0;
        std::u32string cps;
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            std::size_t cs = breaks[k], ce = breaks[k + 1];
            while (p + 1 < pieces.size() && pieces[p].end <= cs) ++p;
            cps.clear();
            for (std::size_t i = cs; i < ce; i = snap(text, i + 1)) cps.push_back(decode_at(text, i));
            FontId font = db.pick(pieces[p].chain, cps);
            // The first character with a script of its own decides for the cluster; digits,
            // punctuation and spaces stay common.
            UScriptCode script = USCRIPT_COMMON;
            for (char32_t c : cps) {
                UErrorCode e = U_ZERO_ERROR;
                auto s = uscript_getScript(static_cast<UChar32>(c), &e);
                if (s != USCRIPT_COMMON && s != USCRIPT_INHERITED) {
                    script = s;
                    break;
                }
            }
            if (!segments.empty()) {
                auto& last = segments.back();
                // Common clusters join either neighbour, so a bracket does not cut a word off. A
                // segment that starts out common takes the first real script that joins it, and a
                // different one after that starts a new segment.
                bool same_script = script == USCRIPT_COMMON || last.script == USCRIPT_COMMON || script == last.script;
                // The chain is compared as well as the font because the OpenType features come
                // from the chain.
                if (last.font == font && last.chain == pieces[p].chain && same_script) {
                    last.end = ce;
                    if (last.script == USCRIPT_COMMON) last.script = script;
                    continue;
                }
            }
            segments.push_back({cs, ce, font, pieces[p].chain, script});
        }

        // Control characters (tab, carriage return, NUL) have no glyph in most
        // fonts; shaped as spaces they stay blank instead of drawing boxes. Same
        // byte length, so clusters still index the caller's text.
        std::string blanked;
        std::string_view shaped = text;
        if (std::ranges::any_of(text, [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; })) {
            blanked.assign(text);
            for (char& ch : blanked)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
            shaped = blanked;
        }

        // The pen runs on across segments, so glyph positions are measured from the start of the
        // line.
        float pen = 0;
        for (const auto& seg : segments) {
            const auto& inst = db.instance(seg.font);
            hb_buffer_clear_contents(buffer);
            // HarfBuzz gets the whole line with the segment marked inside it. It can then see the
            // neighbouring characters as context, and the clusters it returns are byte offsets in
            // the line, not in the segment.
            hb_buffer_add_utf8(buffer, shaped.data(), static_cast<int>(shaped.size()), static_cast<unsigned>(seg.start),
                               static_cast<int>(seg.end - seg.start));
            // Left to right throughout: positions then grow with byte indices,
            // which caret and wrap arithmetic rely on.
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            // This fills in only what is still unset, script and language here, so the direction
            // has to be set before it.
            hb_buffer_guess_segment_properties(buffer);
            const auto& features = db.chain(seg.chain).features;
            hb_shape(inst.face->hb_font, buffer, features.data(), static_cast<unsigned>(features.size()));
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
            // Glyph values come in font units: at size 16 with 1000 units per em, an advance of
            // 500 moves the pen by 8. The y offset is negated because HarfBuzz counts upwards and
            // line positions count downwards.
            float scale = font_size / inst.info.units_per_em;
            // Segments split only by script or chain share a font, so their glyphs go into one
            // run.
            if (line.runs.empty() || line.runs.back().font_id != seg.font) line.runs.push_back({seg.font, {}});
            auto& glyphs = line.runs.back().glyphs;
            for (unsigned i = 0; i < n; ++i) {
                glyphs.push_back(
                    {info[i].codepoint,
                     {pen + static_cast<float>(pos[i].x_offset) * scale, -static_cast<float>(pos[i].y_offset) * scale},
                     info[i].cluster,
                     inst.info.color});
                pen += static_cast<float>(pos[i].x_advance) * scale;
            }
        }
        line.width = pen;
        return line;
    }

    // Both locks are held from the chain lookup to the copy, since shaping reads the font database
    // and uses the shared iterator and buffer.
    ShapedLine shape_cached(std::string_view text, float font_size, std::span<const TextRun> runs) {
        auto& db = FontDb::get();
        std::lock_guard lock(mutex);
        std::lock_guard db_lock(db.mutex);
        auto ps = pieces(text, runs, db);

        std::vector<RunKey> key_runs;
        key_runs.reserve(ps.size());
        for (const auto& p : ps) key_runs.push_back({p.end - p.start, p.chain});
        const std::uint32_t size_bits = float_bits(font_size);
        // The size seeds the hash of the runs, and that seeds the hash of the text, so one number
        // depends on all three.
        std::uint64_t seed = XXH3_64bits_withSeed(key_runs.data(), key_runs.size() * sizeof key_runs[0], size_bits);
        const std::uint64_t hash = XXH3_64bits_withSeed(text.data(), text.size(), seed);
        auto matches = [&](const Entry& e) {
            return e.key.size_bits == size_bits && e.key.text == text && e.key.runs == key_runs;
        };

        std::shared_ptr<const Entry> hit;
        if (auto it = current.find(hash); it != current.end() && matches(*it->second)) {
            hit = it->second;
        } else if (auto pit = previous.find(hash); pit != previous.end() && matches(*pit->second)) {
            hit = pit->second;
            // Carried into the current generation, so a line in steady use survives the next
            // rotation without being shaped again.
            current[hash] = hit;
        } else {
            // A frame loop that never ends its frames must not grow the cache
            // without bound: rotate generations by size as well.
            if (current.size() >= MAX_LINES_PER_GENERATION) {
                previous = std::move(current);
                current.clear();
            }
            // key_runs is moved from here, so matches, which refers to it, must not be called
            // after this point.
            auto entry = std::make_shared<Entry>(
                Entry{CacheKey{std::string(text), size_bits, std::move(key_runs)}, shape(text, font_size, ps, db)});
            // If another line with the same hash was stored here, it is replaced.
            current[hash] = entry;
            hit = entry;
        }

        // Decorations go on a copy, and the shared entry stays free of colours. Run ends are
        // snapped the same way as in pieces, so colours and fonts change at the same characters.
        ShapedLine line = hit->line;
        std::size_t at = 0;
        for (const auto& r : runs) {
            if (at >= text.size()) break;
            std::size_t end = snap(text, std::min(text.size(), at + r.len));
            if (end > at)
                line.decorations.push_back({end - at, r.color, r.background_color, r.underline, r.strikethrough});
            at = end;
        }
        if (at < text.size()) {
            TextRun fill = runs.empty() ? TextRun{} : runs.back();
            // A short cover is extended: for 10 bytes with runs of 4 and 3, the second decoration
            // grows to 6. When no run covered anything, the last run's style, or the default one,
            // takes the whole text.
            if (!line.decorations.empty() && !runs.empty()) line.decorations.back().len += text.size() - at;
            else
                line.decorations.push_back(
                    {text.size() - at, fill.color, fill.background_color, fill.underline, fill.strikethrough});
        }
        return line;
    }
};

// Both ends of each range count, so U+3042 and U+FF21 qualify; nothing above U+FFEF does.
bool is_cjk_char(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFFEF);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Gives the x of the first glyph at or after index, which relies on indices growing along the
// line. An index inside a ligature gives the next glyph's x: if one glyph covers bytes 0 to 2,
// index 1 gives the x of the glyph at 3. Past the last glyph it is the line's width.
float ShapedLine::x_for_index(std::size_t index) const {
    for (const auto& run : runs)
        for (const auto& g : run.glyphs)
            if (g.index >= index) return g.position.x;
    return width;
}

// Row n starts at boundary n - 1, as row 0 has none. An n past the last boundary gives 0, so
// callers must stay below the row count.
std::size_t WrappedLine::visual_line_start(std::size_t n) const {
    if (n == 0 || n > wrap_boundaries.size()) return 0;
    const auto& b = wrap_boundaries[n - 1];
    // A boundary that names no glyph (an edited line) ends the text there.
    if (b.run_ix >= unwrapped.runs.size() || b.glyph_ix >= unwrapped.runs[b.run_ix].glyphs.size()) return unwrapped.len;
    return unwrapped.runs[b.run_ix].glyphs[b.glyph_ix].index;
}

namespace {

struct Flat {
    std::size_t run, glyph, index;
    float x;
};

// Puts the glyphs of all runs in one sequence, so wrapping can look across run borders, and keeps
// the run and glyph numbers that a WrapBoundary needs.
std::vector<Flat> flatten(const ShapedLine& line) {
    std::vector<Flat> flat;
    for (std::size_t r = 0; r < line.runs.size(); ++r)
        for (std::size_t g = 0; g < line.runs[r].glyphs.size(); ++g)
            flat.push_back({r, g, line.runs[r].glyphs[g].index, line.runs[r].glyphs[g].position.x});
    return flat;
}

// Whether a line may break before glyph i: never inside a cluster or before
// white space; after white space; next to CJK unless a kinsoku mark forbids it.
bool chance_before(std::string_view text, const std::vector<Flat>& flat, std::size_t i) {
    if (i == 0 || flat[i].index == flat[i - 1].index) return false;
    char32_t c = decode_at(text, flat[i].index);
    if (is_white_space(c)) return false;
    // c would open the next row and p would close this one. In "a b" the chance falls before "b",
    // which leaves the space at the end of the first row.
    char32_t p = decode_before(text, flat[i].index);
    return is_white_space(p) ||
           ((is_cjk_char(c) || is_cjk_char(p)) && LINE_START_FORBIDDEN.find(c) == std::u32string_view::npos &&
            LINE_END_FORBIDDEN.find(p) == std::u32string_view::npos);
}

}  // namespace

// Greedy wrapping: d is the first glyph of the current row and pending the latest chance to break
// in it. With "aa bb", glyphs 10 wide and a width of 35, the first "b" ends at 40, so the row
// breaks before it, and the second row starts at glyph 3 and is 20 wide.
std::vector<WrapBoundary> wrap_label_line(std::string_view text, const ShapedLine& line, float wrap_width) {
    auto flat = flatten(line);
    std::vector<WrapBoundary> out;
    std::size_t d = 0;
    std::optional<std::size_t> pending;
    auto cluster_start = [&](std::size_t i) {
        while (i > d && flat[i].index == flat[i - 1].index) --i;
        return i;
    };
    for (std::size_t i = 0; i < flat.size(); ++i) {
        char32_t c = decode_at(text, flat[i].index);
        if (i > d && chance_before(text, flat, i)) pending = i;
        // White space does not force a break, so spaces may hang past the edge. The first glyph of
        // a row is not tested either, so each row keeps at least one glyph and the loop moves on
        // even at width 0.
        if (i > d && !is_white_space(c)) {
            float right = i + 1 < flat.size() ? flat[i + 1].x : line.width;
            if (right - flat[d].x > wrap_width) {
                // A word with no chance to break in it is split before the glyph that overflows,
                // moved back to the start of its cluster. If that cluster already opens the row,
                // it stays and overflows.
                std::size_t b = pending && *pending > d ? *pending : cluster_start(i);
                if (b > d) {
                    out.push_back({flat[b].run, flat[b].glyph});
                    d = b;
                    pending.reset();
                }
            }
        }
    }
    return out;
}

// Measures the pieces between break chances and leaves out the spaces at their ends: "aa bbb" with
// glyphs 10 wide has pieces of 20 and 30, so the result is 30.
float min_label_width(std::string_view text, const ShapedLine& line) {
    auto flat = flatten(line);
    float widest = 0;
    std::size_t from = 0;
    float ink_end = 0;  // right edge of the last non-space glyph of the piece
    for (std::size_t i = 0; i < flat.size(); ++i) {
        if (chance_before(text, flat, i)) {
            widest = std::max(widest, ink_end - flat[from].x);
            from = i;
            // Starts with no ink, so a piece of nothing but spaces measures 0.
            ink_end = flat[i].x;
        }
        if (!is_white_space(decode_at(text, flat[i].index))) ink_end = i + 1 < flat.size() ? flat[i + 1].x : line.width;
    }
    if (!flat.empty()) widest = std::max(widest, ink_end - flat[from].x);
    return widest;
}

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

std::expected<void, std::string> TextSystem::add_fonts(std::span<const std::span<const std::byte>> fonts) {
    auto& db = FontDb::get();
    std::lock_guard lock(impl_->mutex);
    std::lock_guard db_lock(db.mutex);
    // Chains resolved before may now pick the new faces; forget the old lines.
    impl_->current.clear();
    impl_->previous.clear();
    return db.add_fonts(fonts);
}

std::vector<std::string> TextSystem::all_font_names() {
    auto& db = FontDb::get();
    std::lock_guard db_lock(db.mutex);
    return db.all_font_names();
}

FontId TextSystem::font_id(const Font& font) {
    auto& db = FontDb::get();
    // The caches are not touched here, so the font database's lock is enough.
    std::lock_guard db_lock(db.mutex);
    return db.primary(db.chain_for(font));
}

LineMetrics TextSystem::metrics(FontId id, float font_size) {
    auto& db = FontDb::get();
    std::lock_guard db_lock(db.mutex);
    // An id without an instance gives default metrics instead of indexing out of range.
    if (!db.has_instance(id)) return {};
    return db.metrics(id, font_size);
}

ShapedLine TextSystem::shape_line(std::string_view text, float font_size, std::span<const TextRun> runs) {
    // Sizes beyond any screen are clamped so positions stay finite and small.
    if (!std::isfinite(font_size) || font_size < 0) font_size = 0;
    font_size = std::min(font_size, 10000.0f);
    return impl_->shape_cached(text, font_size, runs);
}

namespace {

// The runs over bytes [from, to) of the text they cover.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t from, std::size_t to) {
    std::vector<TextRun> out;
    std::size_t at = 0;
    for (const auto& r : runs) {
        std::size_t s = at, e = at + r.len;
        at = e;
        if (e <= from) continue;
        if (s >= to) break;
        TextRun piece = r;
        piece.len = std::min(e, to) - std::max(s, from);
        if (piece.len > 0) out.push_back(std::move(piece));
    }
    // A range wholly past the runs takes the last run's style. A range only partly covered is left
    // short, and shape_cached extends it.
    if (out.empty() && !runs.empty() && to > from) {
        out.push_back(runs.back());
        out.back().len = to - from;
    }
    return out;
}

}  // namespace

// Each newline ends a line and belongs to none, so "a\n" gives "a" and an empty line. line_clamp
// counts visual rows over all lines together.
std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                                std::optional<float> wrap_width,
                                                std::optional<std::size_t> line_clamp) {
    std::vector<WrappedLine> out;
    std::size_t visual = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        auto line_text = text.substr(start, end - start);
        auto line_runs = slice_runs(runs, start, end);
        // An empty line overlaps no run. A zero-length copy of the first run gives it a font, and
        // with it an ascent and descent.
        if (line_runs.empty() && !runs.empty()) {
            line_runs.push_back(runs.front());
            line_runs.back().len = 0;
        }
        WrappedLine wl{shape_line(line_text, font_size, line_runs), {}, wrap_width};
        if (wrap_width) wl.wrap_boundaries = wrap_label_line(line_text, wl.unwrapped, *wrap_width);
        if (line_clamp && visual + wl.visual_line_count() > *line_clamp) {
            // Rows still allowed: with a clamp of 3 and 2 rows used, a line of 4 rows keeps 1. It
            // is 0 only for a clamp of 0, as the loop ends once the clamp is reached.
            std::size_t keep = *line_clamp - visual;
            if (keep == 0) break;
            auto cut = wl.visual_line_start(keep);
            auto prefix = line_text.substr(0, cut);
            auto prefix_runs = slice_runs(line_runs, 0, cut);
            // Shaped again from the shorter text so that width, glyphs and decorations all stop at
            // the cut. The rows kept need one boundary fewer than their number.
            wl.unwrapped = shape_line(prefix, font_size, prefix_runs);
            wl.wrap_boundaries.resize(keep - 1);
            out.push_back(std::move(wl));
            break;
        }
        visual += wl.visual_line_count();
        out.push_back(std::move(wl));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
        if (line_clamp && visual >= *line_clamp) break;
    }
    return out;
}

// The text is not split at newlines; one inside it is shaped as a space and adds to the width.
float TextSystem::measure(std::string_view text, float font_size, const Font& font) {
    TextRun run;
    run.len = text.size();
    run.font = font;
    return shape_line(text, font_size, std::span(&run, 1)).width;
}

namespace {

// Bytes of `text` that fit before an ellipsis `e` wide within `max_width`
// (whole characters; 0 when not even the first one fits).
std::size_t cut_point(const ShapedLine& line, std::string_view text, float max_width, float e) {
    std::size_t cut = 0;
    for (std::size_t k = 0; k < text.size();) {
        std::size_t next = snap(text, k + 1);
        if (line.x_for_index(next) + e > max_width) break;
        cut = next;
        k = next;
    }
    return cut;
}

// Follows the last run, so the ellipsis looks like the text it comes after.
TextRun ellipsis_run(std::span<const TextRun> runs, std::size_t len) {
    TextRun r = runs.empty() ? TextRun{} : runs.back();
    r.len = len;
    return r;
}

struct Joined {
    std::string text;
    std::vector<TextRun> runs;
};

// The first `keep` bytes of text followed by the ellipsis in the last run's style.
Joined join_ellipsis(std::string_view text, std::span<const TextRun> runs, std::size_t keep, std::string_view ellipsis,
                     const TextRun& style) {
    // With keep at 0 there are no text runs and the ellipsis stands alone.
    Joined j{std::string(text.substr(0, keep)), slice_runs(runs, 0, keep)};
    j.text += ellipsis;
    TextRun r = style;
    r.len = ellipsis.size();
    j.runs.push_back(std::move(r));
    return j;
}

}  // namespace

// Lays out the lines, puts an ellipsis on those that were cut or overflow, then measures what is
// left. Only the height uses line_height; shaping does not depend on it.
LabelLayout TextSystem::layout_label(std::string_view text, float font_size, float line_height,
                                     std::span<const TextRun> runs, const LabelOptions& options) {
    LabelLayout out;
    out.line_height = line_height;
    // Without wrapping the width still matters, but only as the limit for truncation.
    std::optional<float> wrap = options.wrap && options.width ? options.width : std::nullopt;
    out.lines = shape_text(text, font_size, runs, wrap, options.line_clamp);

    // Byte offset of each line in text, counting one byte for each newline. shown is the end of
    // the last line kept: "ab\ncd" clamped to one row gives 2 of 5 bytes, which marks it as
    // clamped.
    std::vector<std::size_t> starts;
    std::size_t shown = 0;
    for (std::size_t i = 0, at = 0; i < out.lines.size(); ++i) {
        starts.push_back(at);
        shown = at + out.lines[i].unwrapped.len;
        at = shown + 1;
    }
    const bool clamped = shown < text.size();
    // A truncated line no longer matches the caller's text, so the text its indices refer to is
    // kept for the measuring below.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < out.lines.size(); ++i)
        texts.emplace_back(text.substr(starts[i], out.lines[i].unwrapped.len));

    if (options.truncate && options.width) {
        const std::string& ellipsis = *options.truncate;
        for (std::size_t i = 0; i < out.lines.size(); ++i) {
            auto& l = out.lines[i];
            bool last = i + 1 == out.lines.size();
            // Half a unit of slack keeps rounding from cutting text that just fits: at width 100,
            // 100.4 stays whole and 100.6 is truncated.
            bool overflow = !wrap && l.unwrapped.width > *options.width + 0.5f;
            if (!(last && clamped) && !overflow) continue;
            std::size_t n = l.visual_line_count();
            // Only the last row gives way to the ellipsis. It is shaped on its own so that its
            // positions start at 0 and compare directly with the width.
            std::size_t vstart = l.visual_line_start(n - 1);
            std::size_t from = starts[i] + vstart, to = starts[i] + l.unwrapped.len;
            auto rest = text.substr(from, to - from);
            auto rest_runs = slice_runs(runs, from, to);
            TextRun style =
                ellipsis_run(rest_runs.empty() ? runs : std::span<const TextRun>(rest_runs), ellipsis.size());
            float e = shape_line(ellipsis, font_size, std::span(&style, 1)).width;
            std::size_t keep = cut_point(shape_line(rest, font_size, rest_runs), rest, *options.width, e);
            auto line_text = text.substr(starts[i], to - starts[i]);
            auto line_runs = slice_runs(runs, starts[i], to);
            // keep counts from the start of the row, so the rows before it, vstart bytes, are
            // added.
            auto j = join_ellipsis(line_text, line_runs, vstart + keep, ellipsis, style);
            l.unwrapped = shape_line(j.text, font_size, j.runs);
            texts[i] = j.text;
            if (wrap) {
                // The glyphs have changed, so the old boundaries no longer apply. Wrapping again
                // may ask for another row; the extra boundary is dropped to hold the row count at
                // n.
                auto boundaries = wrap_label_line(j.text, l.unwrapped, *wrap);
                if (boundaries.size() > n - 1) boundaries.resize(n - 1);
                l.wrap_boundaries = std::move(boundaries);
            }
            out.truncated = true;
        }
    }

    // A visual line is as wide as its ink reaches: spaces hanging at its end
    // do not count (they may pass the wrap width).
    float width = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < out.lines.size(); ++i) {
        const auto& l = out.lines[i];
        std::string_view line_text = i < texts.size() ? std::string_view(texts[i]) : std::string_view();
        std::size_t n = l.visual_line_count();
        for (std::size_t v = 0; v < n; ++v) {
            std::size_t start = l.visual_line_start(v);
            std::size_t end = v + 1 < n ? l.visual_line_start(v + 1) : l.unwrapped.len;
            // Steps back over whole characters while they are white space, so a row of "ab " is
            // measured to the end of "b".
            while (end > start) {
                std::size_t prev = end - 1;
                while (prev > start && continuation(static_cast<unsigned char>(line_text[prev]))) --prev;
                if (prev >= line_text.size() || !is_white_space(decode_at(line_text, prev))) break;
                end = prev;
            }
            float x0 = l.unwrapped.x_for_index(start);
            float x1 = end >= l.unwrapped.len ? l.unwrapped.width : l.unwrapped.x_for_index(end);
            width = std::max(width, x1 - x0);
        }
        // Empty lines count as a row too, so a blank line takes up its full line height.
        count += n;
    }
    out.size = {width, static_cast<float>(count) * line_height};
    return out;
}

// A line drops out once a full frame passes without a request for it: the first call moves it to
// previous and the second discards it. The clear is needed because a moved-from map is not
// guaranteed to be empty.
void TextSystem::finish_frame() {
    std::lock_guard lock(impl_->mutex);
    impl_->previous = std::move(impl_->current);
    impl_->current.clear();
}

// A line carried over from previous is in both maps until the next rotation and counts twice.
std::size_t TextSystem::cached_line_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->current.size() + impl_->previous.size();
}

}  // namespace fw
