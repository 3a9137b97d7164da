#include "src/search/index.hpp"

#include <sys/resource.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>
#include <utility>

#include "core/utf8/utf8.hpp"

namespace velto::search {

namespace {

// Rows per group: the postings name groups, so a group of rows with much in
// common (the same words, the same characters) costs one posting per n-gram.
constexpr std::uint32_t GROUP = 8;
// The buckets grow with the rows, by powers of two, to this many bits: a
// few per row's worth of n-grams, and few for a small library.
constexpr unsigned MIN_BUCKET_BITS = 10;
constexpr unsigned MAX_BUCKET_BITS = 18;
constexpr std::size_t BUCKETS_PER_ROW = 32;
// A query reads at most this many of its n-grams' postings, the shortest.
constexpr std::size_t MAX_LISTS = 4;
// Queries whose occurrences are kept: a word typed and taken back.
constexpr std::size_t KEPT_QUERIES = 12;
constexpr std::uint32_t NOWHERE = UINT32_MAX;
constexpr int INDEX_HELPER_NICENESS = 10;

std::uint64_t text_digest(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

// The characters of `text`, each packed from its bytes (with `fold`, ASCII
// capitals as small letters); false when one is not as long as its lead byte
// tells. Only then does every byte match of a query start and end on
// characters of the text, as the n-grams take it.
bool split_characters(std::string_view text, std::vector<std::uint32_t>& out, bool fold = false) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t len = lead < 0x80         ? 1
                                : (lead >> 5) == 6  ? 2
                                : (lead >> 4) == 14 ? 3
                                : (lead >> 3) == 30 ? 4
                                                    : 0;
        if (len == 0 || i + len > text.size()) return false;
        std::uint32_t c = fold && len == 1 ? static_cast<unsigned char>(utf8::ascii_lower(text[i])) : lead;
        for (std::size_t k = 1; k < len; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 8 | next;
        }
        out.push_back(c);
        i += len;
    }
    return true;
}

// How many bits number the buckets of an index over `rows` rows.
unsigned bucket_bits_for(std::size_t rows) {
    unsigned bits = MIN_BUCKET_BITS;
    while (bits < MAX_BUCKET_BITS && (std::size_t{1} << bits) < rows * BUCKETS_PER_ROW) ++bits;
    return bits;
}

std::uint32_t bucket_of(const std::uint32_t* c, std::size_t n, unsigned bits) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull * (n + 1);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(h >> (64 - bits));
}

// Calls `take` with the bucket of every n-gram of one to three characters.
template <class F>
void each_bucket(const std::vector<std::uint32_t>& chars, unsigned bits, F&& take) {
    for (std::size_t n = 1; n <= 3; ++n)
        for (std::size_t i = 0; i + n <= chars.size(); ++i) take(bucket_of(&chars[i], n, bits));
}

// One text as the search reads it: the row's own with its ASCII capitals
// folded, or the lower-cased copy the index keeps.
struct Searched {
    std::string_view raw;
    const LoweredText* lowered = nullptr;
    bool folds = false;
};

// Calls `take` with the bucket of every n-gram of the row's title and text as
// the search reads them; false (and the rest untaken) when one is not
// well-formed UTF-8.
template <class F>
bool row_buckets(Searched title, Searched text, unsigned bits, std::vector<std::uint32_t>& chars, F&& take) {
    for (const Searched& t : {title, text}) {
        const bool whole =
            t.folds ? split_characters(t.raw, chars, true) : split_characters(searched_text(t.raw, *t.lowered), chars);
        if (!whole) return false;
        each_bucket(chars, bits, take);
    }
    return true;
}

// Where `query` first occurs in what find_match reads of `raw`, searching
// from `from` (a place no earlier than that occurrence), and whether it matches there.
struct Occurrence {
    std::uint32_t at = NOWHERE;
    bool match = false;
};
// With `same_chars` the lower-cased text has the text's characters at the
// same places, so every occurrence is a match (and a kept copy is read
// without the row's own text).
Occurrence occurrence(std::string_view raw, const LoweredText& lowered, bool folds, bool same_chars,
                      std::string_view query, std::uint32_t from) {
    if (from == NOWHERE) return {};
    const std::size_t at =
        folds
            ? first_folded_occurrence(raw, query, from)
            : first_occurrence(same_chars ? std::string_view(lowered.lower) : searched_text(raw, lowered), query, from);
    if (at == std::string_view::npos || at >= NOWHERE) return {};
    return {static_cast<std::uint32_t>(at), same_chars || match_at(raw, lowered, at, query.size()).has_value()};
}

// Whether the lower case of `raw` is its ASCII lower case, byte for byte.
bool folds_like_ascii(std::string_view raw, const LoweredText& lowered) {
    if (lowered.lower.size() != raw.size()) return false;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (lowered.lower[i] != utf8::ascii_lower(raw[i])) return false;
    return true;
}

// Whether every character of `lowered` is as long as the one of `raw` at its place.
bool keeps_characters(std::string_view raw, const LoweredText& lowered) {
    if (!lowered.same_length) return false;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (((static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80) !=
            ((static_cast<unsigned char>(lowered.lower[i]) & 0xC0) == 0x80))
            return false;
    return true;
}

}  // namespace

RowIndex::RowIndex() : bucket_bits_(MIN_BUCKET_BITS), buckets_(std::size_t{1} << MIN_BUCKET_BITS) {}

RowIndex::RowIndex(const std::vector<store::DocRow>& rows) : RowIndex() {
    bucket_bits_ = bucket_bits_for(rows.size());
    buckets_.resize(std::size_t{1} << bucket_bits_);
    // The rows' places first, in row order, as adding them one by one gives them.
    std::vector<const store::DocRow*> row_at;
    slots_.reserve(rows.size());
    for (const auto& r : rows) {
        if (slots_.contains(r.id)) continue;
        const std::uint32_t slot = place(r);
        row_at.resize(flags_.size(), nullptr);
        row_at[slot] = &r;
    }
    // Then each group's texts and the buckets its rows hold, groups shared out
    // among a few threads a batch at a time; every thread writes only its groups.
    const std::size_t slots = flags_.size();
    const std::size_t groups = (slots + GROUP - 1) / GROUP;
    std::vector<std::vector<std::uint32_t>> held(groups);
    std::vector<std::uint8_t> open(groups, 0);
    constexpr std::size_t BATCH = 64;
    std::atomic<std::size_t> next_batch{0};
    auto work = [&] {
        std::vector<std::uint64_t> seen(buckets_.size() / 64, 0);
        std::vector<std::uint32_t> chars;
        for (std::size_t first = next_batch++ * BATCH; first < groups; first = next_batch++ * BATCH)
            for (std::size_t g = first; g < std::min(first + BATCH, groups); ++g) {
                for (std::size_t slot = g * GROUP; slot < std::min((g + 1) * GROUP, slots); ++slot) {
                    if (!row_at[slot]) continue;
                    const store::DocRow& row = *row_at[slot];
                    fill_slot(static_cast<std::uint32_t>(slot), row);
                    const std::uint8_t f = flags_[slot];
                    const bool regular = row_buckets({row.title, &titles_[slot], (f & TITLE_FOLDS) != 0},
                                                     {row.plain_text, &texts_[slot], (f & TEXT_FOLDS) != 0},
                                                     bucket_bits_, chars, [&](std::uint32_t b) {
                                                         std::uint64_t& word = seen[b / 64];
                                                         const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                                                         if (word & bit) return;
                                                         word |= bit;
                                                         held[g].push_back(b);
                                                     });
                    if (!regular) open[g] = 1;
                }
                // In bucket order, for the postings made a range of buckets at a
                // time: read off the marks in order, which clears them for the
                // next group, instead of sorting the list.
                auto& list = held[g];
                const std::size_t marked = list.size();
                list.clear();
                for (std::size_t w = 0; w < seen.size() && list.size() < marked; ++w)
                    for (std::uint64_t word = std::exchange(seen[w], 0); word != 0; word &= word - 1)
                        list.push_back(static_cast<std::uint32_t>(w * 64 + std::size_t(std::countr_zero(word))));
            }
    };
    const std::size_t helpers =
        std::min<std::size_t>(std::clamp<std::size_t>(store::usable_cores(), 1, 4) - 1, groups / BATCH);
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    // The helpers give way to the program's other threads (the UI's above
    // all): an index made while the user types never makes the typing wait.
    auto yielding = [](auto& task) {
        return [&task] {
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), INDEX_HELPER_NICENESS);
            task();
        };
    };
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(yielding(work));
    work();
    threads.clear();
    for (std::uint32_t slot = 0; slot < slots; ++slot)
        if (row_at[slot]) keep_title(slot, *row_at[slot]);
    // The postings in group order, a range of buckets at a time: the lists of
    // one range stay in the cache while every group's share of it goes in,
    // where taking the groups one by one would write all over the lists.
    // Ranges are shared out among the threads; each writes only its own lists.
    constexpr std::size_t RANGE = 4096;
    std::atomic<std::size_t> next_range{0};
    auto post_ranges = [&] {
        std::vector<std::size_t> from(groups, 0);
        std::vector<std::uint32_t> counts(RANGE);
        for (std::size_t r = next_range++; r * RANGE < buckets_.size(); r = next_range++) {
            const auto low = static_cast<std::uint32_t>(r * RANGE);
            const auto high = static_cast<std::uint32_t>(std::min(buckets_.size(), (r + 1) * RANGE));
            std::fill(counts.begin(), counts.end(), 0);
            // Ranges come to a thread in rising order, so each group's share
            // starts where the thread's last range of it ended.
            for (std::size_t g = 0; g < groups; ++g) {
                const auto& list = held[g];
                auto at = std::size_t(std::lower_bound(list.begin() + std::ptrdiff_t(from[g]), list.end(), low) -
                                      list.begin());
                from[g] = at;
                for (; at < list.size() && list[at] < high; ++at) ++counts[list[at] - low];
            }
            for (std::uint32_t b = low; b < high; ++b) buckets_[b].reserve(counts[b - low]);
            for (std::size_t g = 0; g < groups; ++g) {
                const auto& list = held[g];
                for (std::size_t at = from[g]; at < list.size() && list[at] < high; ++at)
                    buckets_[list[at]].push_back(static_cast<std::uint32_t>(g));
            }
        }
    };
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(yielding(post_ranges));
    post_ranges();
    threads.clear();
    for (std::uint32_t g = 0; g < groups; ++g) {
        postings_ += held[g].size();
        if (open[g]) open_groups_.push_back(g);
    }
}

namespace {

// The lower case kept of `raw` (none when it is the ASCII one), and the
// flags `folds` and `same_chars` where they hold.
std::uint8_t lower_for_index(std::string_view raw, LoweredText& kept, std::uint8_t folds, std::uint8_t same_chars) {
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        kept = {};
        return folds | same_chars;
    }
    LoweredText lowered = lower_text(raw);
    const bool ascii_folds = folds_like_ascii(raw, lowered);
    const bool same = ascii_folds || keeps_characters(raw, lowered);
    kept = ascii_folds ? LoweredText{} : std::move(lowered);
    return static_cast<std::uint8_t>((ascii_folds ? folds : 0) | (same ? same_chars : 0));
}

}  // namespace

void RowIndex::make_slots(std::size_t count) {
    ids_.resize(count);
    digests_.resize(count);
    positions_.resize(count, 0);
    flags_.resize(count, 0);
    titles_.resize(count);
    texts_.resize(count);
    title_spans_.resize(count);
}

void RowIndex::keep_title(std::uint32_t slot, const store::DocRow& row) {
    auto& [from, size] = title_spans_[slot];
    live_title_bytes_ -= size;
    const std::string_view searched =
        (flags_[slot] & TITLE_FOLDS) ? std::string_view(row.title) : searched_text(row.title, titles_[slot]);
    // Twice the bytes still read: the titles again, without those replaced.
    if (title_bytes_.size() + searched.size() > 2 * (live_title_bytes_ + searched.size()) + 4096) {
        std::string kept;
        kept.reserve(live_title_bytes_ + searched.size());
        for (auto& span : title_spans_) {
            if (&span == &title_spans_[slot]) continue;
            const std::size_t at = kept.size();
            kept.append(title_bytes_, span.first, span.second);
            span.first = at;
        }
        title_bytes_ = std::move(kept);
    }
    from = title_bytes_.size();
    size = searched.size();
    live_title_bytes_ += size;
    if (flags_[slot] & TITLE_FOLDS)
        for (char c : searched) title_bytes_.push_back(utf8::ascii_lower(c));
    else title_bytes_.append(searched);
}

void RowIndex::clear_slot(std::uint32_t slot) {
    std::string().swap(ids_[slot]);
    digests_[slot] = {};
    positions_[slot] = 0;
    flags_[slot] = 0;
    titles_[slot] = {};
    texts_[slot] = {};
    live_title_bytes_ -= title_spans_[slot].second;
    title_spans_[slot] = {};
}

void RowIndex::fill_slot(std::uint32_t slot, const store::DocRow& row) {
    digests_[slot] = {text_digest(row.title), text_digest(row.plain_text)};
    const std::uint8_t kept = flags_[slot] & (LIVE | NOT_ASCII);
    flags_[slot] = kept | lower_for_index(row.title, titles_[slot], TITLE_FOLDS, TITLE_SAME_CHARS) |
                   lower_for_index(row.plain_text, texts_[slot], TEXT_FOLDS, TEXT_SAME_CHARS);
}

void RowIndex::fill(std::uint32_t slot, const store::DocRow& row) {
    fill_slot(slot, row);
    keep_title(slot, row);
    forget_queries();
}

std::uint32_t RowIndex::add(const store::DocRow& row) {
    const std::uint32_t slot = place(row);
    fill(slot, row);
    post(slot, row);
    return slot;
}

std::uint32_t RowIndex::place(const store::DocRow& row) {
    const bool ascii = std::all_of(row.plain_text.begin(), row.plain_text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    Filling& f = filling_[ascii ? 0 : 1];
    if (f.next_slot == UINT32_MAX || f.next_slot % GROUP == 0) {
        f.next_slot = static_cast<std::uint32_t>((flags_.size() + GROUP - 1) / GROUP * GROUP);
        make_slots(f.next_slot + GROUP);
    }
    const std::uint32_t slot = f.next_slot++;
    ids_[slot] = row.id;
    flags_[slot] = LIVE | (ascii ? 0 : NOT_ASCII);
    slots_.emplace(row.id, slot);
    return slot;
}

void RowIndex::post(std::uint32_t slot, const store::DocRow& row) {
    const std::uint8_t flags = flags_[slot];
    const std::uint32_t group = slot / GROUP;
    Filling& f = filling_[(flags & NOT_ASCII) ? 1 : 0];
    if (f.seen.size() != buckets_.size() / 64) {
        f.seen.assign(buckets_.size() / 64, 0);
        f.buckets.clear();
        f.group = UINT32_MAX;
    }
    if (group != f.group) {
        for (std::uint32_t b : f.buckets) f.seen[b / 64] &= ~(std::uint64_t{1} << (b % 64));
        f.buckets.clear();
        f.group = group;
    }
    thread_local std::vector<std::uint32_t> chars;
    const bool regular = row_buckets({row.title, &titles_[slot], (flags & TITLE_FOLDS) != 0},
                                     {row.plain_text, &texts_[slot], (flags & TEXT_FOLDS) != 0}, bucket_bits_, chars,
                                     [&](std::uint32_t b) {
                                         std::uint64_t& seen = f.seen[b / 64];
                                         const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                                         if (seen & bit) return;
                                         seen |= bit;
                                         f.buckets.push_back(b);
                                         auto& list = buckets_[b];
                                         if (!list.empty() && list.back() == group) return;
                                         list.push_back(group);
                                         ++postings_;
                                     });
    if (!regular && std::find(open_groups_.begin(), open_groups_.end(), group) == open_groups_.end())
        open_groups_.push_back(group);
}

void RowIndex::touch(std::string_view id) {
    if (std::find(touched_.begin(), touched_.end(), id) == touched_.end()) touched_.emplace_back(id);
}

void RowIndex::rebuild_postings(const std::vector<store::DocRow>& rows) {
    for (auto& list : buckets_) std::vector<std::uint32_t>().swap(list);
    open_groups_.clear();
    postings_ = 0;
    stale_ = 0;
    for (auto& f : filling_) f.group = UINT32_MAX;
    // Row order is the order of the slots' positions; post by slot so each
    // group's rows follow one another.
    for (std::uint32_t slot = 0; slot < flags_.size(); ++slot)
        if (flags_[slot] & LIVE) post(slot, rows[positions_[slot]]);
}

void RowIndex::align(const std::vector<store::DocRow>& rows) {
    // A touched row found elsewhere than its place says the rows moved.
    auto moved = [&] {
        return std::any_of(touched_.begin(), touched_.end(), [&](const std::string& id) {
            auto it = slots_.find(id);
            return it != slots_.end() && rows[positions_[it->second]].id != id;
        });
    };
    if (!aligned_ || !slot_at_ || slot_at_->size() != rows.size() || moved()) {
        std::vector<bool> seen(flags_.size(), false);
        auto slot_at = std::make_shared<std::vector<std::uint32_t>>(rows.size(), 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto it = slots_.find(rows[i].id);
            std::uint32_t slot = 0;
            if (it == slots_.end()) {
                slot = add(rows[i]);
                seen.resize(flags_.size(), false);
            } else {
                slot = it->second;
                // The index reads titles in its own copy: one that changed
                // with the rows' places is taken in as a touched row's.
                if (text_digest(rows[i].title) != digests_[slot][0]) touched_.push_back(rows[i].id);
            }
            positions_[slot] = static_cast<std::uint32_t>(i);
            (*slot_at)[i] = slot;
            seen[slot] = true;
        }
        for (std::uint32_t slot = 0; slot < flags_.size(); ++slot) {
            if (!(flags_[slot] & LIVE) || seen[slot]) continue;
            slots_.erase(ids_[slot]);
            clear_slot(slot);
            forget_queries();
        }
        slot_at_ = std::move(slot_at);
        ++layout_;
        aligned_ = true;
    }
    bool posted = false;
    for (const auto& id : touched_) {
        auto it = slots_.find(id);
        if (it == slots_.end()) continue;
        const std::uint32_t slot = it->second;
        const store::DocRow& row = rows[positions_[slot]];
        if (text_digest(row.title) == digests_[slot][0] && text_digest(row.plain_text) == digests_[slot][1]) continue;
        const std::size_t before = postings_;
        fill(slot, row);
        post(it->second, row);
        // The group keeps its old postings too: every one added stands for one
        // that may now be stale.
        stale_ += postings_ - before;
        posted = true;
    }
    touched_.clear();
    // More rows than the buckets tell apart: the postings again, in twice or
    // more as many buckets.
    if (const unsigned bits = bucket_bits_for(rows.size()); bits > bucket_bits_) {
        bucket_bits_ = bits;
        buckets_.resize(std::size_t{1} << bits);
        rebuild_postings(rows);
    } else if (posted && stale_ > postings_ / 2) {
        rebuild_postings(rows);
    }
}

std::vector<std::uint32_t> RowIndex::candidate_groups(std::string_view query) {
    const std::size_t groups = (flags_.size() + GROUP - 1) / GROUP;
    std::vector<std::uint32_t> out;
    thread_local std::vector<std::uint32_t> chars;
    if (!split_characters(query, chars) || chars.empty()) {
        for (std::uint32_t g = 0; g < groups; ++g) out.push_back(g);
        return out;
    }
    const std::size_t n = std::min<std::size_t>(chars.size(), 3);
    std::vector<const std::vector<std::uint32_t>*> lists;
    for (std::size_t i = 0; i + n <= chars.size(); ++i) {
        const auto* list = &buckets_[bucket_of(&chars[i], n, bucket_bits_)];
        if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
    }
    std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
    if (lists.size() > MAX_LISTS) lists.resize(MAX_LISTS);

    // A group is kept when every list names it: its mark counts the lists so far.
    marks_.resize(groups, 0);
    const auto steps = static_cast<std::uint32_t>(lists.size()) + 1;
    if (epoch_ > UINT32_MAX - steps - 1) {
        std::fill(marks_.begin(), marks_.end(), 0);
        epoch_ = 0;
    }
    const std::uint32_t base = epoch_;
    epoch_ += steps + 1;
    for (std::size_t j = 0; j < lists.size(); ++j)
        for (std::uint32_t g : *lists[j])
            if (j == 0 || marks_[g] == base + j) marks_[g] = base + static_cast<std::uint32_t>(j) + 1;
    const std::uint32_t kept = base + static_cast<std::uint32_t>(lists.size());
    for (std::uint32_t g : *lists[0])
        if (marks_[g] == kept) {
            marks_[g] = kept + 1;
            out.push_back(g);
        }
    for (std::uint32_t g : open_groups_)
        if (g < groups && marks_[g] != kept + 1) {
            marks_[g] = kept + 1;
            out.push_back(g);
        }
    return out;
}

std::shared_ptr<RowIndex::Occurrences> RowIndex::occurrences(const std::vector<store::DocRow>& rows,
                                                             std::string_view query) {
    for (const auto& o : recent_)
        if (o->query == query) return o;
    // The longest earlier query that this one continues: it occurs no earlier.
    const Occurrences* before = nullptr;
    for (const auto& o : recent_)
        if (query.starts_with(o->query) && (!before || o->query.size() > before->query.size())) before = o.get();
    const auto slots = static_cast<std::uint32_t>(flags_.size());
    auto made = std::make_shared<Occurrences>();
    Occurrences& next = *made;
    next.query = query;
    next.title_at.assign(slots, NOWHERE);
    next.text_at.assign(slots, NOWHERE);
    next.rank.assign(slots, 2);
    // A query that is not well-formed can end inside a character of the text.
    thread_local std::vector<std::uint32_t> chars;
    const bool whole_characters = split_characters(query, chars);
    // A title is read in the index's copy of what the search reads of it, the
    // row's own only to tell a match that may not fall on its characters.
    auto title_occurrence = [&](std::uint32_t slot, bool same_chars, std::uint32_t from) -> Occurrence {
        if (from == NOWHERE) return {};
        const auto [start, size] = title_spans_[slot];
        const std::size_t at = first_occurrence(std::string_view(title_bytes_).substr(start, size), query, from);
        if (at == std::string_view::npos || at >= NOWHERE) return {};
        return {static_cast<std::uint32_t>(at),
                same_chars || match_at(rows[positions_[slot]].title, titles_[slot], at, query.size()).has_value()};
    };
    auto search = [&](std::uint32_t slot, std::uint32_t title_from, std::uint32_t text_from) {
        const std::uint8_t f = flags_[slot];
        if (!(f & LIVE)) return;
        const bool title_same = whole_characters && (f & TITLE_SAME_CHARS);
        const bool text_same = whole_characters && (f & TEXT_SAME_CHARS);
        const Occurrence title = title_occurrence(slot, title_same, title_from);
        next.title_at[slot] = title.at;
        if (title.match) {
            next.rank[slot] = 0;
            // The text is not read; where the earlier query occurred still bounds this one.
            next.text_at[slot] = text_from;
            return;
        }
        const store::DocRow& row = rows[positions_[slot]];
        const Occurrence text =
            occurrence(row.plain_text, texts_[slot], (f & TEXT_FOLDS) != 0, text_same, query, text_from);
        next.text_at[slot] = text.at;
        if (text.match) next.rank[slot] = 1;
    };
    // Only the groups holding every n-gram of the query can hold it; of
    // their rows, those where an earlier query it continues occurred are
    // searched from there on, the others not at all.
    for (std::uint32_t g : candidate_groups(query)) {
        const auto end = std::min<std::uint32_t>((g + 1) * GROUP, slots);
        for (std::uint32_t slot = g * GROUP; slot < end; ++slot) {
            if (!before) search(slot, 0, 0);
            else if (before->title_at[slot] != NOWHERE || before->text_at[slot] != NOWHERE)
                search(slot, before->title_at[slot], before->text_at[slot]);
        }
    }
    if (recent_.size() == KEPT_QUERIES) recent_.pop_front();
    return recent_.emplace_back(std::move(made));
}

RowIndex::Hit RowIndex::hit(const store::DocRow& row, std::uint32_t slot) const {
    const bool folds = (flags_[slot] & TEXT_FOLDS) != 0;
    return {&row, folds ? nullptr : &texts_[slot], folds};
}

Hits RowIndex::find(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only) {
    Hits out;
    if (query.empty()) return out;
    align(rows);
    std::shared_ptr<Occurrences> found = occurrences(rows, query);
    // The count, over the row positions: a row listed twice is two hits.
    if (found->layout != layout_) {
        found->titles = found->texts = 0;
        for (std::uint32_t slot : *slot_at_) {
            found->titles += found->rank[slot] == 0;
            found->texts += found->rank[slot] == 1;
        }
        found->layout = layout_;
    }
    out.titles_ = found->titles;
    out.size_ = found->titles + found->texts;
    if (first_only) {
        out.titles_ = std::min<std::size_t>(out.titles_, 1);
        out.size_ = std::min<std::size_t>(out.size_, 1);
    }
    out.index_ = this;
    out.rows_ = &rows;
    out.found_ = std::move(found);
    out.slot_at_ = slot_at_;
    return out;
}

Hits::Hits(std::vector<RowIndex::Hit> made) : size_(made.size()), titles_(made.size()), title_hits_(std::move(made)) {}

RowIndex::Hit Hits::operator[](std::size_t i) const {
    if (i >= size_) return {};
    if (!index_) return title_hits_[i];
    // Row order: the title matches as the positions come, then the text matches.
    const bool title = i < titles_;
    std::vector<RowIndex::Hit>& made = title ? title_hits_ : text_hits_;
    std::uint32_t& from = title ? title_from_ : text_from_;
    const std::uint8_t rank = title ? 0 : 1;
    const std::size_t k = title ? i : i - titles_;
    const std::vector<std::uint32_t>& slot_at = *slot_at_;
    for (; made.size() <= k && from < slot_at.size(); ++from)
        if (found_->rank[slot_at[from]] == rank) made.push_back(index_->hit((*rows_)[from], slot_at[from]));
    return k < made.size() ? made[k] : RowIndex::Hit{};
}

LoweredText lowered_text(const RowIndex::Hit& hit) {
    if (hit.text) return *hit.text;
    if (hit.ascii_folds) return {utf8::ascii_lower(hit.row->plain_text), true};
    return lower_text(hit.row->plain_text);
}

std::size_t first_folded_occurrence(std::string_view text, std::string_view query, std::size_t from) {
    constexpr auto npos = std::string_view::npos;
    // A query without small letters matches the same bytes alone.
    if (std::none_of(query.begin(), query.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return first_occurrence(text, query, from);
    if (from > text.size() || text.size() - from < query.size()) return npos;
    const char* hay = text.data();
    const std::size_t m = query.size();
    const std::size_t last = text.size() - m;
    auto matches_at = [&](std::size_t i) {
        for (std::size_t k = 0; k < m; ++k)
            if (utf8::ascii_lower(hay[i + k]) != query[k]) return false;
        return true;
    };
    if (m == 1) {
        const char* low = static_cast<const char*>(std::memchr(hay + from, query[0], text.size() - from));
        const char* up = static_cast<const char*>(std::memchr(hay + from, query[0] - 'a' + 'A', text.size() - from));
        if (!low && !up) return npos;
        return static_cast<std::size_t>((!low ? up : !up ? low : std::min(low, up)) - hay);
    }
    // Sixteen places at a time: those whose first two bytes, folded, are the query's.
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const Bytes cap_a = Bytes{} + 'A', cap_z = Bytes{} + 'Z', small = Bytes{} + 0x20;
    const Bytes first = Bytes{} + static_cast<unsigned char>(query[0]);
    const Bytes second = Bytes{} + static_cast<unsigned char>(query[1]);
    auto folded = [&](const char* at) {
        Bytes v;
        std::memcpy(&v, at, sizeof v);
        return v | (reinterpret_cast<Bytes>((v >= cap_a) & (v <= cap_z)) & small);
    };
    std::size_t i = from;
    for (; i + 15 <= last; i += 16) {
        const Bytes both = reinterpret_cast<Bytes>((folded(hay + i) == first) & (folded(hay + i + 1) == second));
        std::uint64_t halves[2];
        std::memcpy(halves, &both, sizeof halves);
        if ((halves[0] | halves[1]) == 0) continue;
        for (std::size_t k = 0; k < 16; ++k)
            if (both[k] && matches_at(i + k)) return i + k;
    }
    for (; i <= last; ++i)
        if (matches_at(i)) return i;
    return npos;
}

Hits scan_rows(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only) {
    std::vector<RowIndex::Hit> out;
    if (query.empty()) return Hits(std::move(out));
    std::vector<RowIndex::Hit> texts;
    for (const auto& r : rows) {
        if (find_match(r.title, query)) out.push_back({&r, nullptr});
        else if (find_match(r.plain_text, query)) texts.push_back({&r, nullptr});
        else continue;
        if (first_only) return Hits(out.empty() ? std::move(texts) : std::move(out));
    }
    out.insert(out.end(), texts.begin(), texts.end());
    return Hits(std::move(out));
}

}  // namespace velto::search
