#pragma once
// Our flexbox and grid layout engine: a tree of nodes with CSS-like styles,
// computed into border-box rectangles. Pure code, no UI dependencies.
//
// Sizes are border-box (padding and border inside). Percentages of sizes,
// insets and gaps refer to the containing block's inner size; percentages of
// margins and padding to its inner width, as in CSS.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "framework/geometry/geometry.hpp"

namespace fw::layout {

struct Length {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;
    bool operator==(const Length&) const = default;

    constexpr Length() = default;
    constexpr Length(Kind k, float v) : kind(k), value(v) {}
    // A bare number is pixels, so styles read `.w(120)`.
    constexpr Length(float px) : kind(Kind::Px), value(px) {}
    constexpr Length(int px) : kind(Kind::Px), value(float(px)) {}

    static constexpr Length px(float v) { return {Kind::Px, v}; }
    static constexpr Length percent(float v) { return {Kind::Percent, v}; }  // 50 = 50 %
    static constexpr Length auto_() { return {Kind::Auto, 0}; }
    bool is_auto() const { return kind == Kind::Auto; }
    std::optional<float> resolve(std::optional<float> basis) const {
        switch (kind) {
        case Kind::Px: return value;
        case Kind::Percent:
            if (basis) return *basis * value / 100;
            return std::nullopt;
        case Kind::Auto: return std::nullopt;
        }
        return std::nullopt;
    }
};

inline constexpr Length px(float v) { return Length::px(v); }
inline constexpr Length percent(float v) { return Length::percent(v); }

// How much room a measured node may take on one axis.
struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;
    bool operator==(const AvailableSpace&) const = default;
    static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    bool is_definite() const { return kind == Kind::Definite; }
};

struct KnownSize {
    std::optional<float> width;
    std::optional<float> height;
    bool operator==(const KnownSize&) const = default;
};

// Returns the content size of a leaf (text, images, custom elements).
using MeasureFn = std::function<Size(KnownSize known, AvailableSpace width, AvailableSpace height)>;

enum class Display : std::uint8_t { Block, Flex, Grid, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
enum class Align : std::uint8_t { Auto, Start, End, Center, Baseline, Stretch };
enum class Justify : std::uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly, Stretch };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };

struct TrackSize {
    enum class Kind : std::uint8_t { Px, Percent, Fr, Auto, MinContent, MaxContent };
    Kind kind = Kind::Auto;
    float value = 0;
    bool operator==(const TrackSize&) const = default;
    static constexpr TrackSize px(float v) { return {Kind::Px, v}; }
    static constexpr TrackSize percent(float v) { return {Kind::Percent, v}; }
    static constexpr TrackSize fr(float v) { return {Kind::Fr, v}; }
    static constexpr TrackSize auto_() { return {Kind::Auto, 0}; }
    static constexpr TrackSize min_content() { return {Kind::MinContent, 0}; }
    static constexpr TrackSize max_content() { return {Kind::MaxContent, 0}; }
};

// Grid line placement on one axis. Lines count from 1; negative lines count
// from the end (-1 is the last line); 0 means auto. `span` applies when the
// end is auto.
struct GridPlacement {
    int start = 0;
    int end = 0;
    int span = 1;
    bool operator==(const GridPlacement&) const = default;
};

struct Style {
    Display display = Display::Block;
    Position position = Position::Relative;
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;

    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis;
    Align align_items = Align::Stretch;  // Auto behaves as Stretch
    Align align_self = Align::Auto;
    Justify justify_content = Justify::Start;
    Justify align_content = Justify::Stretch;
    Align justify_items = Align::Stretch;  // grid only
    Align justify_self = Align::Auto;      // grid only

    Length gap_x = Length::px(0);  // between columns
    Length gap_y = Length::px(0);  // between rows

    Length width;
    Length height;
    Length min_width;
    Length min_height;
    Length max_width;
    Length max_height;
    std::optional<float> aspect_ratio;  // width / height

    Edges<Length> margin = Edges<Length>::all(Length::px(0));
    Edges<Length> padding = Edges<Length>::all(Length::px(0));
    Edges<float> border;
    Edges<Length> inset;  // auto by default

    std::vector<TrackSize> grid_columns;
    std::vector<TrackSize> grid_rows;
    TrackSize grid_auto_rows = TrackSize::auto_();
    GridPlacement grid_column;
    GridPlacement grid_row;

    bool operator==(const Style&) const = default;
};

using NodeId = std::uint32_t;

struct NodeLayout {
    Point location;  // border-box origin relative to the parent's border-box origin
    Size size;
    Size content_size;  // extent of the children, for scroll ranges
    bool operator==(const NodeLayout&) const = default;
};

class LayoutTree {
public:
    LayoutTree();
    ~LayoutTree();
    LayoutTree(LayoutTree&&) noexcept;
    LayoutTree& operator=(LayoutTree&&) noexcept;

    NodeId add_leaf(Style style);
    NodeId add_measured(Style style, MeasureFn measure);
    NodeId add_node(Style style, std::span<const NodeId> children);
    NodeId add_node(Style style, std::initializer_list<NodeId> children) {
        return add_node(std::move(style), std::span<const NodeId>(children.begin(), children.size()));
    }
    void set_children(NodeId node, std::span<const NodeId> children);
    const Style& style(NodeId node) const { return nodes_[node].style; }
    std::size_t size() const { return nodes_.size(); }
    // Forgets every node; the room they took is kept for the next tree.
    void clear();

    // Lays out the tree under `root` inside a definite viewport. An axis the
    // root's style leaves auto fills the viewport unless told to fit content.
    void compute(NodeId root, Size available, bool fill_width = true, bool fill_height = true);
    const NodeLayout& layout(NodeId node) const { return nodes_[node].layout; }
    // Border-box rectangle in the root's coordinate space.
    Bounds absolute_bounds(NodeId node) const;

private:
    struct CacheEntry {
        KnownSize known;
        AvailableSpace width, height;
        Size result;
    };
    // Measurements kept per node; the oldest goes first.
    static constexpr std::size_t CACHE_SIZE = 8;
    struct Node {
        Style style;
        MeasureFn measure;
        // A range of `child_ids_`, so a node owns no allocation of its own.
        std::uint32_t first_child = 0;
        std::uint32_t child_count = 0;
        NodeId parent = UINT32_MAX;
        NodeLayout layout;
        std::array<CacheEntry, CACHE_SIZE> cache;
        std::uint8_t cached = 0;
        std::uint8_t next_cache = 0;
    };
    struct FlexItem;
    struct FlexLine;
    // The item and line lists of one flex container being computed, one per
    // nesting depth, kept so that a frame's layouts reuse their room.
    struct FlexScratch;

    std::span<const NodeId> children(NodeId id) const {
        const Node& n = nodes_[id];
        return {child_ids_.data() + n.first_child, n.child_count};
    }
    FlexScratch& flex_scratch();

    Size compute_node(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner,
                      bool perform);
    Size compute_flex(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner,
                      bool perform);
    Size compute_grid(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner,
                      bool perform);
    Size compute_leaf(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner);
    void layout_absolute(NodeId id, Size size, Edges<float> padding, Edges<float> border);
    void finish_content_size(NodeId id, Size size, Edges<float> padding, Edges<float> border);
    void hide(NodeId id);

    std::vector<Node> nodes_;
    std::vector<NodeId> child_ids_;
    std::vector<std::unique_ptr<FlexScratch>> flex_scratch_;
    int depth_ = 0;
};

}  // namespace fw::layout
