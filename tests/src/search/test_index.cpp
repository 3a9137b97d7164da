// The search index against the plain walk over the rows: every query gives
// the walk's rows in the walk's order, while rows change, move, leave and
// arrive, including texts that are not well-formed UTF-8.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <random>

#include "core/utf8/utf8.hpp"
#include "src/search/index.hpp"

using namespace velto;

namespace {

std::vector<std::string> walked(const std::vector<store::DocRow>& rows, std::string_view query) {
    std::vector<std::string> titles, texts;
    for (const auto& r : rows) {
        if (search::find_match(r.title, query)) titles.push_back(r.id);
        else if (search::find_match(r.plain_text, query)) texts.push_back(r.id);
    }
    titles.insert(titles.end(), texts.begin(), texts.end());
    return titles;
}

std::vector<std::string> indexed(search::RowIndex& index, const std::vector<store::DocRow>& rows,
                                 std::string_view query) {
    std::vector<std::string> out;
    const search::Hits hits = index.find(rows, query, false);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const search::RowIndex::Hit hit = hits[i];
        out.push_back(hit.row->id);
        EXPECT_EQ(search::lowered_text(hit), search::lower_text(hit.row->plain_text)) << hit.row->id;
    }
    return out;
}

// Words of mixed case and script, so rows share n-grams and groups matter.
const std::vector<std::string> WORDS = {
    "alpha",   "Alpha", "ALPHA",  "Ålpha",    "beta",     "会议", "记录", "预算",
    "ΣΊΣΥΦΟΣ", "ΟΔΟΣ",  "straße", "İstanbul", "istanbul", "note", "Note", "1",
    "42",      "x",     "\u00A0", "emoji 😀",  "ab",       "ba",   "aab",  "a\xCC\x8A",
};

std::string phrase(std::mt19937& rng, std::size_t words) {
    std::string out;
    for (std::size_t i = 0; i < words; ++i) {
        if (i) out += rng() % 5 == 0 ? "\n" : " ";
        out += WORDS[rng() % WORDS.size()];
    }
    return out;
}

store::DocRow made_row(std::size_t n, std::mt19937& rng) {
    store::DocRow r;
    r.id = fmt::format("doc-{}", n);
    r.title = phrase(rng, rng() % 3);
    r.plain_text = phrase(rng, rng() % 12);
    return r;
}

// The queries: every word, its lower and upper halves, pieces of one to four
// characters of the rows' texts, and some that match nothing.
std::vector<std::string> queries_of(const std::vector<store::DocRow>& rows) {
    std::vector<std::string> out = {"zzz", "a a", "ς", "σ", "alpha 会", "quixotic", "renamed", "returned"};
    for (const auto& w : WORDS) out.push_back(search::normalize_query(w));
    for (std::size_t i = 0; i < rows.size(); i += 7) {
        const std::string lower = search::lower_text(rows[i].plain_text).lower;
        for (std::size_t len = 1; len <= 10 && len <= lower.size(); len += 3) out.push_back(lower.substr(0, len));
    }
    std::erase_if(out, [](const std::string& q) { return q.empty(); });
    return out;
}

void expect_same(search::RowIndex& index, const std::vector<store::DocRow>& rows, const std::string& stage) {
    // Typed a character at a time and taken back, as the search field sends it.
    for (std::string word : {"quixotic", "会议记录", "alpha 会"}) {
        std::vector<std::string> typed;
        for (std::size_t i = 1; i <= word.size(); ++i)
            if (i == word.size() || (static_cast<unsigned char>(word[i]) & 0xC0) != 0x80)
                typed.push_back(word.substr(0, i));
        for (std::size_t i = typed.size() - 1; i-- > 0;) typed.push_back(typed[i]);
        for (const auto& q : typed)
            EXPECT_EQ(indexed(index, rows, q), walked(rows, q)) << "typing \"" << q << "\" " << stage;
    }
    for (const auto& q : queries_of(rows)) {
        EXPECT_EQ(indexed(index, rows, q), walked(rows, q)) << "query \"" << q << "\" " << stage;
        EXPECT_EQ(index.find(rows, q, true).size(), walked(rows, q).empty() ? 0u : 1u) << q << " " << stage;
    }
}

TEST(RowIndex, AnswersAsThePlainWalkWhileRowsChangeMoveLeaveAndArrive) {
    std::mt19937 rng(7);
    std::vector<store::DocRow> rows;
    for (std::size_t i = 0; i < 60; ++i) rows.push_back(made_row(i, rng));
    search::RowIndex index(rows);
    expect_same(index, rows, "as made");

    struct Step {
        const char* name;
        std::function<void(std::vector<store::DocRow>&, search::RowIndex&)> run;
    };
    std::size_t next_id = rows.size();
    const Step steps[] = {
        {"a text edited",
         [](auto& rs, auto& ix) {
             rs[3].plain_text = "Quixotic 会议记录 ALPHA";
             ix.touch(rs[3].id);
         }},
        {"a title edited",
         [](auto& rs, auto& ix) {
             rs[10].title = "Ålpha renamed";
             ix.touch(rs[10].id);
         }},
        {"an edit taken back",
         [](auto& rs, auto& ix) {
             rs[3].plain_text.clear();
             ix.touch(rs[3].id);
         }},
        {"rows reversed",
         [](auto& rs, auto& ix) {
             std::reverse(rs.begin(), rs.end());
             ix.reordered();
         }},
        {"rows removed",
         [](auto& rs, auto& ix) {
             rs.erase(rs.begin(), rs.begin() + 9);
             ix.reordered();
         }},
        {"rows added",
         [&](auto& rs, auto& ix) {
             for (int i = 0; i < 12; ++i) rs.insert(rs.begin() + i * 3, made_row(next_id++, rng));
             ix.reordered();
         }},
        {"texts that are not UTF-8",
         [](auto& rs, auto& ix) {
             const char* broken[] = {
                 "abc\x80"
                 "def",
                 "\xE4\xBC", "会\x80议", "\xFF alpha", "ALPHA\xC3"};
             for (std::size_t i = 0; i < std::size(broken); ++i) {
                 rs[i * 5].plain_text = broken[i];
                 rs[i * 5 + 1].title = broken[i];
                 ix.touch(rs[i * 5].id);
                 ix.touch(rs[i * 5 + 1].id);
             }
         }},
        {"many edits of every row",
         [&](auto& rs, auto& ix) {
             for (int round = 0; round < 4; ++round)
                 for (auto& r : rs) {
                     r.plain_text = phrase(rng, 6);
                     ix.touch(r.id);
                     // A query between the edits takes them in as they come.
                     if (&r == &rs[rs.size() / 2]) (void)ix.find(rs, "a", false);
                 }
         }},
        {"every title edited many times over",
         [&](auto& rs, auto& ix) {
             for (int round = 0; round < 12; ++round)
                 for (auto& r : rs) {
                     r.title = phrase(rng, 1 + rng() % 3);
                     ix.touch(r.id);
                     if (&r == &rs[rs.size() / 3]) (void)ix.find(rs, "al", false);
                 }
         }},
        {"a text edited while a word is typed",
         [](auto& rs, auto& ix) {
             (void)ix.find(rs, "qu", false);
             (void)ix.find(rs, "qui", false);
             rs[7].plain_text = "a quixotic turn";
             rs[8].title = "QUIXOTIC";
             ix.touch(rs[7].id);
             ix.touch(rs[8].id);
         }},
        {"a row removed and one of its id back with another text",
         [](auto& rs, auto& ix) {
             store::DocRow back = rs[4];
             rs.erase(rs.begin() + 4);
             ix.reordered();
             (void)ix.find(rs, "a", false);
             back.plain_text = "returned 记录";
             rs.insert(rs.begin(), back);
             ix.reordered();
         }},
    };
    for (const auto& step : steps) {
        step.run(rows, index);
        expect_same(index, rows, step.name);
    }
}

TEST(RowIndex, RowsItWasNotMadeFromAreTakenInAtTheFirstQuery) {
    std::mt19937 rng(11);
    std::vector<store::DocRow> rows;
    for (std::size_t i = 0; i < 30; ++i) rows.push_back(made_row(i, rng));
    search::RowIndex empty;
    expect_same(empty, rows, "an index made of nothing");
    search::RowIndex from_half(std::vector<store::DocRow>(rows.begin(), rows.begin() + 15));
    expect_same(from_half, rows, "an index made of half the rows");
}

// An index made of few rows takes in a library many times their number, a
// batch at a time as a load brings them: its buckets grow on the way, and
// every answer stays the walk's, also for an edit made between two batches.
TEST(RowIndex, AnswersAsThePlainWalkWhileALibraryGrowsManyTimesOver) {
    std::mt19937 rng(31);
    std::vector<store::DocRow> all;
    for (std::size_t i = 0; i < 3000; ++i) all.push_back(made_row(i, rng));
    std::vector<std::string> queries = {"zzz", "alpha 会", "a\xCC\x8A", "note 1", "ab"};
    for (const auto& w : WORDS) queries.push_back(search::normalize_query(w));
    std::vector<store::DocRow> rows(all.begin(), all.begin() + 3);
    search::RowIndex index(rows);
    for (std::size_t size : {3u, 40u, 41u, 200u, 1500u, 3000u}) {
        rows.assign(all.begin(), all.begin() + size);
        index.reordered();
        if (size == 1500) {
            rows[2].title = "Quixotic note";
            index.touch(rows[2].id);
        }
        for (const auto& q : queries)
            EXPECT_EQ(indexed(index, rows, q), walked(rows, q)) << "query \"" << q << "\" at " << size << " rows";
        EXPECT_EQ(indexed(index, rows, "quixotic"), walked(rows, "quixotic")) << size << " rows";
    }
}

// A library big enough that the index is made by several threads at once:
// ASCII rows and others, rows whose text is not well-formed, and a repeated
// id, each answered as the walk does, also after one of them changes.
TEST(RowIndex, ALargeLibraryMadeAtOnceAnswersAsThePlainWalk) {
    std::mt19937 rng(23);
    std::vector<store::DocRow> rows;
    for (std::size_t i = 0; i < 1500; ++i) {
        rows.push_back(made_row(i, rng));
        if (i % 97 == 0) rows.back().plain_text += "\xE4\xBC broken \xFF";
        if (i % 3 == 0) rows.back().plain_text = "plain ascii note " + std::to_string(i);
    }
    rows.push_back(rows[5]);
    std::vector<std::string> queries = {"broken", "会议", "ascii note 14", "alpha", "ς", "zzz", "42", "a\xCC\x8A"};
    for (const auto& w : WORDS) queries.push_back(search::normalize_query(w));
    search::RowIndex index(rows);
    for (const auto& q : queries) EXPECT_EQ(indexed(index, rows, q), walked(rows, q)) << "query \"" << q << "\"";
    rows[700].plain_text = "Quixotic 会议记录";
    index.touch(rows[700].id);
    for (const auto& q : {"quixotic", "会议记录", "broken"})
        EXPECT_EQ(indexed(index, rows, q), walked(rows, q)) << "after an edit, \"" << q << "\"";
}

// The hits of a query are counted at once and made as they are read: read
// from the last, from the middle or in order, kept while later queries come,
// and counted over the row positions (a row listed twice is two hits), also
// once the rows are reordered or a copy leaves without a row of its id going.
TEST(RowIndex, HitsAreCountedAtOnceAndReadInAnyOrder) {
    std::vector<store::DocRow> rows;
    auto row = [](std::string id, std::string title, std::string text) {
        store::DocRow r;
        r.id = std::move(id);
        r.title = std::move(title);
        r.plain_text = std::move(text);
        return r;
    };
    rows.push_back(row("a", "Other", "alpha in the text"));
    rows.push_back(row("b", "Alpha", ""));
    rows.push_back(row("c", "none", "nothing"));
    rows.push_back(row("d", "ALPHA again", "alpha"));
    rows.push_back(row("e", "last", "Ålpha alpha"));
    rows.push_back(rows[1]);
    search::RowIndex index(rows);
    auto read_as = [&](const search::Hits& hits, const std::vector<std::size_t>& order) {
        std::vector<std::string> out(hits.size());
        for (std::size_t i : order) out[i] = hits[i].row ? hits[i].row->id : "(none)";
        return out;
    };
    struct Case {
        const char* stage;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3, 4}},
        {"from the last", {4, 3, 2, 1, 0}},
        {"a text hit first", {3, 0, 4, 1, 2}},
        {"the last title hit first", {2, 4, 0, 1, 3}},
    };
    const std::vector<std::string> expected = {"b", "d", "b", "a", "e"};
    for (const Case& c : cases) {
        const search::Hits hits = index.find(rows, "alpha", false);
        ASSERT_EQ(hits.size(), expected.size()) << c.stage;
        EXPECT_EQ(read_as(hits, c.order), expected) << c.stage;
        EXPECT_FALSE(hits[hits.size()].row) << "past the end, " << c.stage;
    }
    // Hits read after other queries are the ones found.
    const search::Hits early = index.find(rows, "alpha", false);
    for (const char* q : {"a", "al", "zzz", "n", "no", "not", "noth", "nothi", "nothin", "nothing", "t", "th", "the"})
        (void)index.find(rows, q, false);
    EXPECT_EQ(read_as(early, {4, 0, 1, 2, 3}), expected) << "read after a dozen other queries";
    const search::Hits one = index.find(rows, "alpha", true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].row->id, "b");
    const search::Hits one_text = index.find(rows, "nothing", true);
    ASSERT_EQ(one_text.size(), 1u);
    EXPECT_EQ(one_text[0].row->id, "c");
    EXPECT_TRUE(index.find(rows, "zzz", false).empty());

    std::reverse(rows.begin(), rows.end());
    index.reordered();
    EXPECT_EQ(indexed(index, rows, "alpha"), walked(rows, "alpha")) << "reordered";
    rows.erase(rows.begin());
    index.reordered();
    EXPECT_EQ(indexed(index, rows, "alpha"), walked(rows, "alpha")) << "one of two copies gone";
    EXPECT_EQ(index.find(rows, "alpha", false).size(), 4u);
}

// The search of a text whose capitals are folded as it reads equals the
// search of its ASCII lower case: one and two bytes and longer queries,
// matches at every place of a 16-byte step and across it, the bytes beside
// 'A' to 'Z' and those of other characters left as they are.
TEST(FoldedOccurrence, FindsWhatTheLowerCaseCopyHolds) {
    struct Case {
        const char* text;
        const char* query;
        std::size_t from;
        const char* why;
    };
    const Case cases[] = {
        {"Notes", "n", 0, "a capital as the first letter"},
        {"xxxxNxxxxn", "n", 5, "from past the capital"},
        {"@[`{", "`", 0, "the bytes beside the capitals stay"},
        {"@[`{ AZ", "az", 0, "both ends of the capitals"},
        {"0123456789abcdeNOtes", "notes", 0, "across a 16-byte step"},
        {"0123456789abcdefNOtes", "notes", 0, "right after a 16-byte step"},
        {"Ålpha ålpha ALPHA", "ålpha", 0, "bytes of another character are as written"},
        {"Ålpha", "lpha", 0, "after a character of two bytes"},
        {"short", "shorter", 0, "longer than the text"},
        {"abc", "abc", 4, "from past the end"},
        {"", "a", 0, "an empty text"},
        {"会议 Notes 记录", "会议", 0, "no small letter in the query"},
        {"MEETING notes meeting", "meeting notes m", 0, "a long query"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::first_folded_occurrence(c.text, c.query, c.from),
                  search::first_occurrence(utf8::ascii_lower(c.text), c.query, c.from))
            << c.why;
    // Every place of texts from a small alphabet, against every query of it.
    std::mt19937 rng(5);
    const std::string alphabet[] = {"a", "A", "b", "B", "z", "Z", "@", "[", " ", "\xC3\x85", "\xC3\xA5"};
    for (int round = 0; round < 300; ++round) {
        std::string text, query;
        for (std::size_t i = rng() % 70; i > 0; --i) text += alphabet[rng() % std::size(alphabet)];
        for (std::size_t i = 1 + rng() % 3; i > 0; --i)
            query += utf8::ascii_lower(alphabet[rng() % std::size(alphabet)]);
        for (std::size_t from = 0; from <= text.size() + 1; ++from)
            ASSERT_EQ(search::first_folded_occurrence(text, query, from),
                      search::first_occurrence(utf8::ascii_lower(text), query, from))
                << "\"" << text << "\" \"" << query << "\" from " << from;
    }
}

}  // namespace
