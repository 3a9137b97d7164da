#pragma once
// What the editor keeps between frames for tables and column layouts: the
// hovered insert button, the pointer gesture on a table, the divider drag of
// a column layout, its hovered gap and the columns still growing in.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "src/editor/blocks/table_geometry.hpp"

namespace velto::tables {

struct TableInsertHover {
    model::BlockId table = 0;
    TableAxis axis = TableAxis::None;
    std::uint64_t gap = 0;
    bool operator==(const TableInsertHover&) const = default;
    bool is(model::BlockId t, TableAxis a, std::uint64_t g) const { return axis == a && table == t && gap == g; }
};

// A kept table row's key as last worked out, with the row it was worked
// out from and what all the table's kept rows share: while the document
// holds that very row, its key stands.
struct KeptRowKey {
    model::TableRow row;
    std::uint64_t shared = 0;
    std::optional<std::uint64_t> key;
    std::uint64_t frame = 0;  // the last frame that read it
};
// By table and row.
using KeptRowKeys = std::map<std::pair<model::BlockId, std::uint64_t>, KeptRowKey>;

namespace gesture {
// Selected rows or columns dragged by one of their handles.
struct MoveBands {
    std::optional<DropGap> drop;
    model::BlockId table = 0;
    std::uint64_t index = 0;
    std::uint64_t first = 0, last = 0;
    float press_x = 0, press_y = 0;
    float x = 0, y = 0;
    TableAxis axis = TableAxis::Row;
    bool moved = false;
};
struct ResizeColumn {
    model::BlockId table = 0;
    std::uint64_t column = 0;
    float start_x = 0;
    float start_width = 0;
    float width = 0;
};
struct SelectBands {
    model::BlockId table = 0;
    TableAxis axis = TableAxis::Row;
};
}  // namespace gesture

struct TableGesture : std::variant<gesture::MoveBands, gesture::ResizeColumn, gesture::SelectBands> {
    using variant::variant;
    model::BlockId table() const {
        return std::visit([](const auto& g) { return g.table; }, *this);
    }
};

}  // namespace velto::tables

namespace velto::columns {

struct ColumnDividerDrag {
    model::BlockId grid = 0;
    std::vector<float> ratios;
    std::vector<float> working;
    std::size_t left = 0;
    float start_x = 0;
    float width = 0;
};

struct ColumnGapHover {
    model::BlockId grid = 0;
    std::size_t gap = 0;
    bool on_add_button = false;
    bool operator==(const ColumnGapHover&) const = default;
};

struct ColumnInsertAnim {
    std::vector<float> from;
    fw::Instant started{};
};

}  // namespace velto::columns
