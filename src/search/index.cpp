#include "src/search/index.hpp"

#include <xxhash.h>

#include <algorithm>
#include <bit>

namespace velto::search {

namespace {

// Rows per group: the postings name groups, so a group of rows with much in
// common (the same words, the same characters) costs one posting per n-gram.
constexpr std::uint32_t GROUP = 8;
constexpr unsigned BUCKET_BITS = 20;
constexpr std::size_t BUCKETS = std::size_t{1} << BUCKET_BITS;
// A query reads at most this many of its n-grams' postings, the shortest.
constexpr std::size_t MAX_LISTS = 4;

std::uint64_t text_digest(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

// The characters of `text`, each packed from its bytes; false when one is not
// as long as its lead byte tells. Only then does every byte match of a query
// start and end on characters of the text, as the n-grams take it.
bool split_characters(std::string_view text, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t len = lead < 0x80         ? 1
                                : (lead >> 5) == 6  ? 2
                                : (lead >> 4) == 14 ? 3
                                : (lead >> 3) == 30 ? 4
                                                    : 0;
        if (len == 0 || i + len > text.size()) return false;
        std::uint32_t c = lead;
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

std::uint32_t bucket_of(const std::uint32_t* c, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull * (n + 1);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(h >> (64 - BUCKET_BITS));
}

// Calls `take` with the bucket of every n-gram of one to three characters.
template <class F>
void each_bucket(const std::vector<std::uint32_t>& chars, F&& take) {
    for (std::size_t n = 1; n <= 3; ++n)
        for (std::size_t i = 0; i + n <= chars.size(); ++i) take(bucket_of(&chars[i], n));
}

// What find_match reads: the lower-cased text when it kept the length, else the text.
std::string_view searched(std::string_view raw, const LoweredText& lowered) {
    return lowered.same_length ? std::string_view(lowered.lower) : raw;
}

bool holds_query(std::string_view raw, const LoweredText& lowered, std::string_view query) {
    return find_match(raw, lowered, query).has_value();
}

}  // namespace

RowIndex::RowIndex() : buckets_(BUCKETS) {}

RowIndex::RowIndex(const std::vector<store::DocRow>& rows) : RowIndex() {
    slots_.reserve(rows.size());
    for (const auto& r : rows)
        if (!slots_.contains(r.id)) add(r);
}

void RowIndex::fill(Entry& e, const store::DocRow& row) {
    e.title_digest = text_digest(row.title);
    e.text_digest = text_digest(row.plain_text);
    e.title = lower_text(row.title);
    e.text = lower_text(row.plain_text);
}

std::uint32_t RowIndex::add(const store::DocRow& row) {
    const auto slot = static_cast<std::uint32_t>(entries_.size());
    Entry& e = entries_.emplace_back();
    e.id = row.id;
    e.live = true;
    fill(e, row);
    slots_.emplace(row.id, slot);
    post(slot, row);
    return slot;
}

void RowIndex::post(std::uint32_t slot, const store::DocRow& row) {
    const Entry& e = entries_[slot];
    const std::uint32_t group = slot / GROUP;
    thread_local std::vector<std::uint32_t> chars;
    bool regular = true;
    for (const auto& [raw, lowered] :
         {std::pair{std::string_view(row.title), &e.title}, std::pair{std::string_view(row.plain_text), &e.text}}) {
        if (!split_characters(searched(raw, *lowered), chars)) {
            regular = false;
            break;
        }
        each_bucket(chars, [&](std::uint32_t b) {
            auto& list = buckets_[b];
            if (!list.empty() && list.back() == group) return;
            list.push_back(group);
            ++postings_;
        });
    }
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
    // Row order is the order of the slots' positions; post by slot so each
    // group's rows follow one another.
    for (std::uint32_t slot = 0; slot < entries_.size(); ++slot)
        if (entries_[slot].live) post(slot, rows[entries_[slot].position]);
}

void RowIndex::align(const std::vector<store::DocRow>& rows) {
    // A touched row found elsewhere than its place says the rows moved.
    auto moved = [&] {
        return std::any_of(touched_.begin(), touched_.end(), [&](const std::string& id) {
            auto it = slots_.find(id);
            return it != slots_.end() && rows[entries_[it->second].position].id != id;
        });
    };
    if (!aligned_ || slot_at_.size() != rows.size() || moved()) {
        std::vector<bool> seen(entries_.size(), false);
        slot_at_.assign(rows.size(), 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto it = slots_.find(rows[i].id);
            std::uint32_t slot = 0;
            if (it == slots_.end()) {
                slot = add(rows[i]);
                seen.push_back(false);
            } else {
                slot = it->second;
            }
            entries_[slot].position = static_cast<std::uint32_t>(i);
            slot_at_[i] = slot;
            seen[slot] = true;
        }
        for (std::uint32_t slot = 0; slot < entries_.size(); ++slot) {
            Entry& e = entries_[slot];
            if (!e.live || seen[slot]) continue;
            slots_.erase(e.id);
            e = Entry{};
        }
        aligned_ = true;
    }
    bool posted = false;
    for (const auto& id : touched_) {
        auto it = slots_.find(id);
        if (it == slots_.end()) continue;
        Entry& e = entries_[it->second];
        const store::DocRow& row = rows[e.position];
        if (text_digest(row.title) == e.title_digest && text_digest(row.plain_text) == e.text_digest) continue;
        const std::size_t before = postings_;
        fill(e, row);
        post(it->second, row);
        // The group keeps its old postings too: every one added stands for one
        // that may now be stale.
        stale_ += postings_ - before;
        posted = true;
    }
    touched_.clear();
    if (posted && stale_ > postings_ / 2) rebuild_postings(rows);
}

std::vector<std::uint32_t> RowIndex::candidate_groups(std::string_view query) {
    const std::size_t groups = (entries_.size() + GROUP - 1) / GROUP;
    std::vector<std::uint32_t> out;
    thread_local std::vector<std::uint32_t> chars;
    if (!split_characters(query, chars) || chars.empty()) {
        for (std::uint32_t g = 0; g < groups; ++g) out.push_back(g);
        return out;
    }
    const std::size_t n = std::min<std::size_t>(chars.size(), 3);
    std::vector<const std::vector<std::uint32_t>*> lists;
    for (std::size_t i = 0; i + n <= chars.size(); ++i) {
        const auto* list = &buckets_[bucket_of(&chars[i], n)];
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

std::vector<RowIndex::Hit> RowIndex::find(const std::vector<store::DocRow>& rows, std::string_view query,
                                          bool first_only) {
    std::vector<Hit> out;
    if (query.empty()) return out;
    align(rows);
    // Hits are marked by row position, so reading the marks in order gives row order.
    std::vector<std::uint64_t> by_title((rows.size() + 63) / 64, 0);
    std::vector<std::uint64_t> by_text(by_title.size(), 0);
    for (std::uint32_t g : candidate_groups(query)) {
        const std::uint32_t end = std::min<std::uint32_t>((g + 1) * GROUP, static_cast<std::uint32_t>(entries_.size()));
        for (std::uint32_t slot = g * GROUP; slot < end; ++slot) {
            const Entry& e = entries_[slot];
            if (!e.live) continue;
            const store::DocRow& row = rows[e.position];
            std::vector<std::uint64_t>* marks = nullptr;
            if (holds_query(row.title, e.title, query)) marks = &by_title;
            else if (holds_query(row.plain_text, e.text, query)) marks = &by_text;
            else continue;
            if (first_only) return {{&row, &e.text}};
            (*marks)[e.position / 64] |= std::uint64_t{1} << (e.position % 64);
        }
    }
    for (const auto* marks : {&by_title, &by_text})
        for (std::size_t w = 0; w < marks->size(); ++w)
            for (std::uint64_t bits = (*marks)[w]; bits; bits &= bits - 1) {
                const std::size_t position = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                out.push_back({&rows[position], &entries_[slot_at_[position]].text});
            }
    return out;
}

}  // namespace velto::search
