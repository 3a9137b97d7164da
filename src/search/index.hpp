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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/documents.hpp"
#include "src/search/search.hpp"

namespace velto::search {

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
    // `first_only`, at most one row, and any.
    std::vector<Hit> find(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only);

private:
    struct Entry {
        std::string id;
        std::uint64_t title_digest = 0;
        std::uint64_t text_digest = 0;
        // Empty where the lower case is the ASCII one (`*_folds`).
        LoweredText title;
        LoweredText text;
        std::uint32_t position = 0;
        std::uint8_t kind = 0;
        bool title_same_chars = false;
        bool text_same_chars = false;
        bool title_folds = false;
        bool text_folds = false;
        bool live = false;
    };
    static Hit hit(const store::DocRow& row, const Entry& e);
    std::uint32_t add(const store::DocRow& row);
    // The slot a new row takes, with its id; its texts and postings come after.
    std::uint32_t place(const store::DocRow& row);
    static void fill_entry(Entry& e, const store::DocRow& row);
    void fill(Entry& e, const store::DocRow& row);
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
    };
    const Occurrences& occurrences(const std::vector<store::DocRow>& rows, std::string_view query);
    std::deque<Occurrences> recent_;

    // A deque: the hits of one query point into it while later queries add rows.
    std::deque<Entry> entries_;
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
    std::vector<std::uint32_t> slot_at_;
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

// The hit's text lower-cased, for its snippet.
LoweredText lowered_text(const RowIndex::Hit& hit);

// Where `query` (lower case) first occurs at or after `from` in `text` with
// its ASCII capitals taken as small letters (npos: nowhere): what
// first_occurrence finds in utf8::ascii_lower(text).
std::size_t first_folded_occurrence(std::string_view text, std::string_view query, std::size_t from);

// What RowIndex::find answers, by reading every row (no hit carries a
// lower-cased text): the search while no index is made.
std::vector<RowIndex::Hit> scan_rows(const std::vector<store::DocRow>& rows, std::string_view query, bool first_only);

}  // namespace velto::search
