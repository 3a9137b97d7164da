#pragma once
// The search over the rows without reading every text per keystroke: the
// character n-grams (of one, two and three characters) of each row's
// lower-cased title and text, kept per group of a few rows. A query reads the
// groups that hold all of its n-grams and checks only their rows against the
// text as find_match does, so the answer is the plain scan's. The texts stay
// in the rows: the index keeps a lower-cased copy only of a text whose lower
// case changes more than its ASCII capitals, and reads the others in the
// rows with their capitals taken as small letters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/store/documents.hpp"
#include "src/search/search.hpp"

namespace velto::search {

class Hits;

class RowIndex {
public:
    RowIndex();
    // Made from loaded rows (off the UI thread); the same rows, in any order,
    // are the ones the first query gets.
    explicit RowIndex(const std::vector<store::DocRow>& rows);

    // The row `id` may hold another title or text since: checked at the next query.
    void touch(std::string_view id);
    // Rows were added, removed or reordered.
    void reordered() { aligned_ = false; }

    struct Hit {
        const store::DocRow* row = nullptr;
        // The row's text lower-cased, when the index keeps it (see lowered_text).
        const LoweredText* text = nullptr;
        // The text's lower case is its ASCII lower case.
        bool ascii_folds = false;
    };
    // The rows whose title holds `query` (normalize_query form, not empty) in
    // row order, then those whose text holds it, in row order. With
    // `first_only`, at most one row, and any. The hits read the rows and the
    // index: they stay valid while neither changes.
    Hits find(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only);

private:
    friend class Hits;
    // Per slot, what the search reads of it.
    enum : std::uint8_t {
        LIVE = 1,
        // The row's text is not ASCII alone: its groups are the other kind's.
        NOT_ASCII = 2,
        // The lower case is the ASCII one, and no copy is kept.
        TITLE_FOLDS = 4,
        TEXT_FOLDS = 8,
        // The lower-cased copy has the raw text's characters at the same places.
        TITLE_SAME_CHARS = 16,
        TEXT_SAME_CHARS = 32,
    };
    Hit hit(const store::DocRow& row, std::uint32_t slot) const;
    std::uint32_t add(const store::DocRow& row);
    // The slot a new row takes, with its id; its texts and postings come after.
    std::uint32_t place(const store::DocRow& row);
    void make_slots(std::size_t count);
    void clear_slot(std::uint32_t slot);
    // The slot's digests, lower-cased copies and flags for `row`; touches no
    // other slot, so threads may fill slots of their own at once.
    void fill_slot(std::uint32_t slot, const store::DocRow& row);
    void fill(std::uint32_t slot, const store::DocRow& row);
    // The slot's title as the search reads it (lower-cased) into title_bytes_.
    void keep_title(std::uint32_t slot, const store::DocRow& row);
    void post(std::uint32_t slot, const store::DocRow& row);
    void align(const std::vector<store::DocRow>& rows);
    void rebuild_postings(const std::vector<store::DocRow>& rows);
    std::vector<std::uint32_t> candidate_groups(std::string_view query);
    // A change of the rows' texts or places: what earlier queries found is gone.
    void forget_queries() { recent_.clear(); }

    // Where one query's first byte match lies at the earliest in each slot's
    // title and text (NOWHERE: none), and what the slot answers to it. A
    // letter typed after a query searches on from where that query occurred;
    // one taken back finds the earlier query's answer here.
    struct Occurrences {
        std::string query;
        std::vector<std::uint32_t> title_at;
        std::vector<std::uint32_t> text_at;
        std::vector<std::uint8_t> rank;  // 0 title, 1 text, 2 none
        // The title and text hits counted over the rows as placed at `layout`.
        std::uint64_t layout = UINT64_MAX;
        std::size_t titles = 0;
        std::size_t texts = 0;
    };
    std::shared_ptr<Occurrences> occurrences(const std::vector<store::DocRow>& rows, std::string_view query);
    std::deque<std::shared_ptr<Occurrences>> recent_;

    // The slots side by side, so a query's walk reads only what it needs.
    std::vector<std::string> ids_;
    std::vector<std::array<std::uint64_t, 2>> digests_;
    std::vector<std::uint32_t> positions_;
    std::vector<std::uint8_t> flags_;
    // Empty where the lower case is the ASCII one. Deques: the hits of one
    // query point into them while later queries add rows.
    std::deque<LoweredText> titles_;
    std::deque<LoweredText> texts_;
    // Every title as the search reads it, side by side: a query that reads
    // every title reads them here rather than in the rows. A title replaced
    // leaves its bytes until they are half of them all.
    std::string title_bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> title_spans_;
    std::size_t live_title_bytes_ = 0;
    std::unordered_map<std::string, std::uint32_t> slots_;
    // Per n-gram bucket, the groups (slot / GROUP) whose rows hold it; a
    // group appears once per time it was posted, and stays after its rows
    // change. There are 2^bucket_bits_ buckets, more as rows arrive.
    unsigned bucket_bits_ = 0;
    std::vector<std::vector<std::uint32_t>> buckets_;
    std::size_t postings_ = 0;
    std::size_t stale_ = 0;
    // Groups holding a row whose texts are not well-formed UTF-8: always read.
    std::vector<std::uint32_t> open_groups_;
    // The slot of each row position; replaced whole when the rows move, so
    // the hits of an earlier query keep the places they were found at.
    std::shared_ptr<const std::vector<std::uint32_t>> slot_at_;
    // Counts the times slot_at_ was replaced.
    std::uint64_t layout_ = 0;
    std::vector<std::string> touched_;
    // Rows of one kind (texts in ASCII alone, or not) fill groups of their
    // own: their n-grams differ most, so a group's postings stay few and a
    // query in one script reads no group of the other. Per kind, the group
    // being filled and the buckets it has had, so each is posted once.
    struct Filling {
        std::uint32_t next_slot = UINT32_MAX;
        std::uint32_t group = UINT32_MAX;
        std::vector<std::uint64_t> seen;
        std::vector<std::uint32_t> buckets;
    };
    std::array<Filling, 2> filling_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t epoch_ = 0;
    bool aligned_ = false;
};

// The hits of one query: how many there are at once, and each hit the first
// time it is read, in order: a dialog shows a page of a hundred thousand.
// The UI thread's alone, like the rows it points into.
class Hits {
public:
    Hits() = default;
    // Hits found already, in order.
    explicit Hits(std::vector<RowIndex::Hit> made);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The hit at `i`; one without a row past the end.
    RowIndex::Hit operator[](std::size_t i) const;

private:
    friend class RowIndex;
    std::size_t size_ = 0;
    // The first `titles_` hits are title matches, the rest text matches.
    std::size_t titles_ = 0;
    // The hits of each rank made so far, and the row position their walk
    // goes on from.
    mutable std::vector<RowIndex::Hit> title_hits_;
    mutable std::vector<RowIndex::Hit> text_hits_;
    mutable std::uint32_t title_from_ = 0;
    mutable std::uint32_t text_from_ = 0;
    // Null for hits found already.
    const RowIndex* index_ = nullptr;
    const std::vector<store::DocRow>* rows_ = nullptr;
    std::shared_ptr<const RowIndex::Occurrences> found_;
    std::shared_ptr<const std::vector<std::uint32_t>> slot_at_;
};

// The hit's text lower-cased, for its snippet.
LoweredText lowered_text(const RowIndex::Hit& hit);

// Where `query` (lower case) first occurs at or after `from` in `text` with
// its ASCII capitals taken as small letters (npos: nowhere): what
// first_occurrence finds in utf8::ascii_lower(text).
std::size_t first_folded_occurrence(std::string_view text, std::string_view query, std::size_t from);

// What RowIndex::find answers, by reading every row (no hit carries a
// lower-cased text): the search while no index is made.
Hits scan_rows(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only);

}  // namespace velto::search
