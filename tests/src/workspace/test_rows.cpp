/*
 * Compares move_row_into_place with a full stable sort, newest modified time first. Each case
 * builds rows from a list of times, changes one time, moves that row in one copy and sorts the
 * other, then compares the ids. The ids are the starting positions, so rows of equal time can
 * still be told apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/workspace/workspace.hpp"

namespace {

using velto::app::DocRow;

std::vector<DocRow> rows_at(const std::vector<std::uint64_t>& times) {
    std::vector<DocRow> rows;
    for (std::size_t i = 0; i < times.size(); ++i) rows.push_back({.id = std::to_string(i), .modified = times[i]});
    return rows;
}

std::vector<std::string> ids(const std::vector<DocRow>& rows) {
    std::vector<std::string> out;
    for (const DocRow& r : rows) out.push_back(r.id);
    return out;
}

}  // namespace

// One row's new time puts it where a stable sort of every row would, ties
// included: after the rows of its time that stood before it.
TEST(RowOrder, OneChangedRowMovesWhereASortPutsIt) {
    struct Case {
        const char* name;
        // Listed newest first, because a single move can match a full sort only if the other rows
        // are already in order.
        std::vector<std::uint64_t> times;
        std::size_t at;
        std::uint64_t now;
    };
    const Case cases[] = {
        {"a save moves the row to the top", {50, 40, 30, 20, 10}, 3, 60},
        {"the top row stays", {50, 40, 30}, 0, 70},
        {"a tie with the top keeps the top first", {50, 40, 30, 20}, 2, 50},
        {"a tie in the middle", {50, 40, 40, 40, 10}, 4, 40},
        {"an older time moves the row down", {50, 40, 30, 20, 10}, 1, 15},
        {"down into a tie goes before the rows after it", {50, 40, 20, 20, 10}, 0, 20},
        {"to the bottom", {50, 40, 30}, 0, 1},
        {"one row", {5}, 0, 9},
        {"unchanged", {50, 40, 30}, 1, 40},
    };
    for (const Case& c : cases) {
        auto moved = rows_at(c.times);
        moved[c.at].modified = c.now;
        // Copied after the new time is set and before the move, so both start alike. With times
        // 50, 40, 20, 20, 10 and row 0 set to 20, both must give 1, 0, 2, 3, 4.
        auto sorted = moved;
        velto::app::move_row_into_place(moved, c.at);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const DocRow& a, const DocRow& b) { return a.modified > b.modified; });
        EXPECT_EQ(ids(moved), ids(sorted)) << c.name;
    }
}
