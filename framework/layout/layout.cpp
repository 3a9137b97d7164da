/*
 * Lays out a tree of boxes by flexbox, block and grid rules, with absolutely positioned children
 * placed last. Nodes live in one array and refer to each other by index. compute() settles the
 * root's size and then runs compute_node(), which hands a node to the leaf, flex or grid routine;
 * the latter two call compute_node() again for their children. A call with `perform` false only
 * measures and caches a size, while one with `perform` true also writes sizes and locations. Sizes
 * passed between these routines are border-box sizes without margins, and locations are relative
 * to the parent's border box.
 */
#include "framework/layout/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fw::layout {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// Nesting beyond this is treated as empty rather than risking the stack.
constexpr int MAX_DEPTH = 512;

// A node's edges in pixels. An auto margin is stored as 0 and flagged in margin_auto, so sums can
// use the margins as they are while placement later hands out the free space. pb_w and pb_h
// convert between the border box and the content box.
struct Box {
    Edges<float> margin;
    Edges<bool> margin_auto;
    Edges<float> padding;
    Edges<float> border;
    float pb_w() const { return padding.left + padding.right + border.left + border.right; }
    float pb_h() const { return padding.top + padding.bottom + border.top + border.bottom; }
    float m_w() const { return margin.left + margin.right; }
    float m_h() const { return margin.top + margin.bottom; }
};

// Percentages on all four sides, top and bottom included, resolve against the width, as CSS has
// it. A length that does not resolve counts as 0. Margins may be negative, but padding and border
// may not.
Box resolve_box(const Style& s, std::optional<float> basis_width) {
    Box b;
    auto m = [&](const Length& l, bool& is_auto) {
        is_auto = l.is_auto();
        return l.resolve(basis_width).value_or(0);
    };
    b.margin = {m(s.margin.top, b.margin_auto.top), m(s.margin.right, b.margin_auto.right),
                m(s.margin.bottom, b.margin_auto.bottom), m(s.margin.left, b.margin_auto.left)};
    auto p = [&](const Length& l) { return std::max(0.f, l.resolve(basis_width).value_or(0)); };
    b.padding = {p(s.padding.top), p(s.padding.right), p(s.padding.bottom), p(s.padding.left)};
    b.border = {std::max(0.f, s.border.top), std::max(0.f, s.border.right), std::max(0.f, s.border.bottom),
                std::max(0.f, s.border.left)};
    return b;
}

// The floor at 0 gives a box smaller than its own padding an empty inside instead of a negative
// one. An unknown size stays unknown.
std::optional<float> sub(std::optional<float> v, float d) {
    if (!v) return std::nullopt;
    return std::max(0.f, *v - d);
}

// Min-content and max-content requests pass through unchanged, as there is no number to reduce.
AvailableSpace sub(AvailableSpace a, float d) {
    if (a.is_definite()) a.value = std::max(0.f, a.value - d);
    return a;
}

std::optional<float> def(AvailableSpace a) {
    if (a.is_definite()) return a.value;
    return std::nullopt;
}

// The minimum is applied last and so beats a smaller maximum: with min 50 and max 30, a value of
// 40 becomes 50.
struct MinMax {
    float min_w = 0, max_w = INF, min_h = 0, max_h = INF;
    float clamp_w(float v) const { return std::max(min_w, std::min(v, max_w)); }
    float clamp_h(float v) const { return std::max(min_h, std::min(v, max_h)); }
};

MinMax resolve_min_max(const Style& s, KnownSize parent, const Box& box) {
    MinMax mm;
    // Padding and border set the lowest minimum, so taking them off a clamped size leaves no
    // negative content box.
    mm.min_w = std::max(box.pb_w(), s.min_width.resolve(parent.width).value_or(0));
    mm.min_h = std::max(box.pb_h(), s.min_height.resolve(parent.height).value_or(0));
    mm.max_w = s.max_width.resolve(parent.width).value_or(INF);
    mm.max_h = s.max_height.resolve(parent.height).value_or(INF);
    return mm;
}

// The node's own definite border-box size from its style, clamped, with the
// aspect ratio filling a missing axis.
KnownSize style_size(const Style& s, KnownSize parent, const MinMax& mm) {
    KnownSize k{s.width.resolve(parent.width), s.height.resolve(parent.height)};
    // The ratio is width over height: a width of 160 with ratio 2 gives a height of 80. It acts
    // only when exactly one axis is known.
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
        if (k.width && !k.height) k.height = *k.width / *s.aspect_ratio;
        else if (k.height && !k.width) k.width = *k.height * *s.aspect_ratio;
    }
    if (k.width) k.width = mm.clamp_w(*k.width);
    if (k.height) k.height = mm.clamp_h(*k.height);
    return k;
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

// These return references so that the same flex code can read and write either axis.
float& main_of(Size& s, bool row) { return row ? s.width : s.height; }
float& cross_of(Size& s, bool row) { return row ? s.height : s.width; }
std::optional<float>& main_of(KnownSize& s, bool row) { return row ? s.width : s.height; }
std::optional<float>& cross_of(KnownSize& s, bool row) { return row ? s.height : s.width; }

// Start offset and extra spacing for `n` boxes sharing `free` space.
void distribute(Justify j, float free, std::size_t n, float& offset, float& between) {
    // Adds to `between`, which already holds the gap, and leaves `offset` alone for Start, so the
    // caller must set both first. With 60 free and 3 boxes, SpaceBetween adds 30 between them,
    // SpaceAround starts at 10 and adds 20, and SpaceEvenly starts at 15 and adds 15. When the
    // boxes overflow, `free` is negative: End and Center then give a negative offset, while the
    // three spacing modes leave the boxes packed at the start.
    switch (j) {
    case Justify::Start:
    case Justify::Stretch: break;
    case Justify::End: offset = free; break;
    case Justify::Center: offset = free / 2; break;
    case Justify::SpaceBetween:
        if (free > 0 && n > 1) between += free / float(n - 1);
        break;
    case Justify::SpaceAround:
        if (free > 0) {
            offset = free / float(n) / 2;
            between += free / float(n);
        }
        break;
    case Justify::SpaceEvenly:
        if (free > 0) {
            offset = free / float(n + 1);
            between += free / float(n + 1);
        }
        break;
    }
}

}  // namespace

// Working state of one child during compute_flex(), expressed along the main and cross axes
// instead of width and height. `basis` is the size flexing starts from, `hyp_main` is that size
// clamped to its limits, and `target` is the size finally given. Margins are held apart from these
// and join only in the outer sums.
struct LayoutTree::FlexItem {
    NodeId id;
    Box box;
    KnownSize size;  // from style, border-box
    MinMax mm;
    float grow = 0, shrink = 1;
    float basis = 0, hyp_main = 0, target = 0, cross = 0;
    float min_main = 0, max_main = INF, min_cross = 0, max_cross = INF;
    // Marks an item whose minimum is its min-content size. That size is measured later, and only
    // if the line overflows.
    bool auto_min_main = false;
    // Takes the single line's definite cross size, whatever its content.
    bool stretched = false;
    // Set once the item's target is final for its line; its space then no longer takes part in
    // sharing.
    bool frozen = false;
    float violation = 0;
    Align align = Align::Stretch;
    float m_main_start = 0, m_main_end = 0, m_cross_start = 0, m_cross_end = 0;
    bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
    float pos_main = 0, pos_cross = 0;
    float outer_main() const { return target + m_main_start + m_main_end; }
    float outer_cross() const { return cross + m_cross_start + m_cross_end; }
};

// A half-open range [begin, end) of the items, with the line's thickness and its distance from the
// content box's cross start.
struct LayoutTree::FlexLine {
    std::size_t begin = 0, end = 0;
    float cross = 0;
    float offset = 0;
};

// Kept between calls so that the vectors reuse their memory instead of allocating for each
// container.
struct LayoutTree::FlexScratch {
    std::vector<FlexItem> items;
    std::vector<FlexLine> lines;
};

// These are defaulted here, after FlexScratch is defined, because destroying a unique_ptr needs
// the complete type.
LayoutTree::LayoutTree() = default;
LayoutTree::~LayoutTree() = default;
LayoutTree::LayoutTree(LayoutTree&&) noexcept = default;
LayoutTree& LayoutTree::operator=(LayoutTree&&) noexcept = default;

LayoutTree::FlexScratch& LayoutTree::flex_scratch() {
    // Each depth has its own, so a nested container never clears its parent's.
    const auto d = static_cast<std::size_t>(depth_);
    while (flex_scratch_.size() <= d) flex_scratch_.push_back(std::make_unique<FlexScratch>());
    // Growing the outer vector moves only the pointers. The items and lines a parent container
    // holds by reference therefore stay where they are while a nested one adds its own scratch.
    return *flex_scratch_[d];
}

// The id is the node's index in nodes_, so it stays valid until clear().
NodeId LayoutTree::add_leaf(Style style) {
    Node& n = nodes_.emplace_back();
    n.style = std::move(style);
    return NodeId(nodes_.size() - 1);
}

// A node with a measure function is laid out as a leaf, even if children are attached to it later.
NodeId LayoutTree::add_measured(Style style, MeasureFn measure) {
    Node& n = nodes_.emplace_back();
    n.style = std::move(style);
    n.measure = std::move(measure);
    return NodeId(nodes_.size() - 1);
}

NodeId LayoutTree::add_node(Style style, std::span<const NodeId> children) {
    NodeId id = add_leaf(std::move(style));
    set_children(id, children);
    return id;
}

// Each node's children are one contiguous range of the shared child_ids_. The children must
// already exist, since their parent links are written here, and the span must not point into
// child_ids_ itself, because the insert may reallocate it.
void LayoutTree::set_children(NodeId node, std::span<const NodeId> children) {
    // A second call leaves the first range unused until the tree is cleared.
    nodes_[node].first_child = static_cast<std::uint32_t>(child_ids_.size());
    nodes_[node].child_count = static_cast<std::uint32_t>(children.size());
    child_ids_.insert(child_ids_.end(), children.begin(), children.end());
    for (NodeId c : children) nodes_[c].parent = node;
}

// Invalidates every id handed out so far. The flex scratch is kept for the next tree.
void LayoutTree::clear() {
    nodes_.clear();
    child_ids_.clear();
}

Bounds LayoutTree::absolute_bounds(NodeId node) const {
    // Adds up the offsets along the parent links until a node without a parent ends the walk. The
    // root's own location counts too, and it holds the root's margin.
    Point p = nodes_[node].layout.location;
    for (NodeId n = nodes_[node].parent; n != UINT32_MAX; n = nodes_[n].parent) p = p + nodes_[n].layout.location;
    return {p, nodes_[node].layout.size};
}

void LayoutTree::compute(NodeId root, Size available, bool fill_width, bool fill_height) {
    // Nodes never change once added, so measurements cached by earlier
    // computes (other list items, say) stay valid.
    const Style& s = nodes_[root].style;
    // An infinite extent means the axis is open: percentages find nothing to resolve against
    // there, and content is measured at its max-content size.
    auto finite = [](float v) -> std::optional<float> {
        if (std::isfinite(v)) return v;
        return std::nullopt;
    };
    KnownSize viewport{finite(available.width), finite(available.height)};
    Box box = resolve_box(s, viewport.width);
    MinMax mm = resolve_min_max(s, viewport, box);
    KnownSize known = style_size(s, viewport, mm);
    // The root fills the window on any axis its style leaves open.
    if (!known.width && fill_width) known.width = mm.clamp_w(available.width - box.m_w());
    if (!known.height && fill_height) known.height = mm.clamp_h(available.height - box.m_h());
    depth_ = 0;
    auto space = [](float v) { return std::isfinite(v) ? AvailableSpace::definite(v) : AvailableSpace::max_content(); };
    // Open axes are measured first so that the performing pass starts with both sizes fixed. A
    // root 300 wide with an open height measures to, say, 120, and is then laid out as exactly 300
    // by 120.
    if (!known.width || !known.height) {
        Size m = compute_node(root, known, space(available.width), space(available.height), viewport, false);
        known.width = known.width.value_or(m.width);
        known.height = known.height.value_or(m.height);
    }
    compute_node(root, known, space(available.width), space(available.height), viewport, true);
    // No parent places the root, so its margin is applied here.
    nodes_[root].layout.location = {box.margin.left, box.margin.top};
}

// Zeroes the whole subtree, so that positions from an earlier compute do not linger under a node
// that is no longer displayed.
void LayoutTree::hide(NodeId id) {
    auto& n = nodes_[id];
    n.layout = {};
    for (NodeId c : children(id)) hide(c);
}

// `known` holds border-box sizes the caller has already decided, `aw` and `ah` limit the axes that
// are still open, and `parent_inner` is what percentages resolve against. Each caller passes
// `perform` only with both axes known, so in that pass a node is arranged inside a given size and
// does not choose one.
Size LayoutTree::compute_node(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner,
                              bool perform) {
    Node& node = nodes_[id];
    if (node.style.display == Display::None) {
        if (perform) hide(id);
        return {};
    }
    // With both axes decided there is nothing to measure, so neither the children nor the cache
    // are touched.
    if (!perform && known.width && known.height) return {*known.width, *known.height};
    if (!perform) {
        // A grid sizes its rows by content and its known height alone: the
        // height it has available never changes its size.
        const bool any_height = node.style.display == Display::Grid && !node.measure && node.child_count > 0;
        for (std::size_t i = 0; i < node.cached; ++i) {
            const CacheEntry& e = node.cache[i];
            if (e.known == known && e.width == aw && (any_height || e.height == ah)) return e.result;
        }
    }
    // Returns before the cache is written, so a size cut off by the depth limit is not remembered
    // for a later call at a shallower level.
    if (depth_ >= MAX_DEPTH) {
        if (perform) hide(id);
        return {known.width.value_or(0), known.height.value_or(0)};
    }
    ++depth_;
    Size result;
    // The leaf test comes first, so a grid or flex container without children is sized as a leaf.
    if (node.measure || node.child_count == 0) result = compute_leaf(id, known, aw, ah, parent_inner);
    else if (node.style.display == Display::Grid) result = compute_grid(id, known, aw, ah, parent_inner, perform);
    else result = compute_flex(id, known, aw, ah, parent_inner, perform);
    --depth_;
    Node& after = nodes_[id];  // measure callbacks never add nodes, but stay safe
    if (perform) {
        // Containers have already written their content_size in finish_content_size(), where
        // children may make it larger than the box. A leaf's content is its box.
        after.layout.size = result;
        if (after.measure || after.child_count == 0) after.layout.content_size = result;
    } else {
        // The entries form a ring: once CACHE_SIZE of them are in use, the oldest is overwritten.
        // The fields stored here are the ones the lookup above compares, so a new input that
        // affects measuring belongs in both places.
        after.cache[after.next_cache] = {known, aw, ah, result};
        after.next_cache = static_cast<std::uint8_t>((after.next_cache + 1) % CACHE_SIZE);
        if (after.cached < CACHE_SIZE) ++after.cached;
    }
    return result;
}

Size LayoutTree::compute_leaf(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah,
                              KnownSize parent_inner) {
    const Node& node = nodes_[id];
    Box box = resolve_box(node.style, parent_inner.width);
    MinMax mm = resolve_min_max(node.style, parent_inner, box);
    Size content;
    // The callback runs only while an axis is open. The performing pass has both fixed, so measure
    // is not called again there.
    if (node.measure && !(known.width && known.height)) {
        // The callback works in content-box terms: a known width of 100 with 10 of padding on each
        // side is passed as 80, and the padding is added back to whatever size it returns for an
        // open axis.
        KnownSize inner{sub(known.width, box.pb_w()), sub(known.height, box.pb_h())};
        AvailableSpace iw = known.width ? AvailableSpace::definite(*inner.width) : sub(aw, box.pb_w());
        AvailableSpace ih = known.height ? AvailableSpace::definite(*inner.height) : sub(ah, box.pb_h());
        content = node.measure(inner, iw, ih);
    }
    float w = known.width ? *known.width : mm.clamp_w(content.width + box.pb_w());
    float h;
    // An aspect ratio sets the height only for a leaf without a measure function and with both
    // axes open. A measured leaf takes the height its content reported.
    if (known.height) h = *known.height;
    else if (!known.width && node.style.aspect_ratio && *node.style.aspect_ratio > 0 && !node.measure)
        h = w / *node.style.aspect_ratio;
    else h = mm.clamp_h(content.height + box.pb_h());
    // A known height decides the width through the ratio, replacing the content width found above:
    // a height of 50 with ratio 2 gives 100, before clamping.
    if (known.height && !known.width && node.style.aspect_ratio && *node.style.aspect_ratio > 0)
        w = mm.clamp_w(h * *node.style.aspect_ratio);
    return {w, h};
}

// Works in stages that depend on each other: collect the items with their starting sizes, fix the
// inner main size, break into lines, flex each line, find the cross sizes, then position. Only the
// last stage, under `perform`, writes to the tree. A block container takes the same path as a
// column that does not wrap, grow or shrink its children.
Size LayoutTree::compute_flex(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace ah, KnownSize parent_inner,
                              bool perform) {
    const Style& s = nodes_[id].style;
    const bool block = s.display == Display::Block;
    const FlexDirection dir = block ? FlexDirection::Column : s.flex_direction;
    const bool row = is_row(dir);
    const FlexWrap wrap = block ? FlexWrap::NoWrap : s.flex_wrap;
    Box box = resolve_box(s, parent_inner.width);
    MinMax mm = resolve_min_max(s, parent_inner, box);

    KnownSize inner{sub(known.width, box.pb_w()), sub(known.height, box.pb_h())};
    AvailableSpace iaw = inner.width ? AvailableSpace::definite(*inner.width) : sub(aw, box.pb_w());
    AvailableSpace iah = inner.height ? AvailableSpace::definite(*inner.height) : sub(ah, box.pb_h());
    AvailableSpace avail_main = row ? iaw : iah;
    AvailableSpace avail_cross = row ? iah : iaw;
    // Set only for sizes the caller has decided. Available space is a limit and not a size, so it
    // does not count here and the container can still end up smaller.
    std::optional<float> inner_main_known = main_of(inner, row);
    std::optional<float> inner_cross_known = cross_of(inner, row);

    float gap_main = (row ? s.gap_x : s.gap_y).resolve(inner_main_known).value_or(0);
    float gap_cross = (row ? s.gap_y : s.gap_x).resolve(inner_cross_known).value_or(0);
    // Percent gaps need a definite size; the available one serves for measuring.
    if (!inner_main_known) gap_main = (row ? s.gap_x : s.gap_y).resolve(def(avail_main)).value_or(0);

    // Percentages of children resolve against this box's inner size.
    KnownSize child_basis = inner;
    // Percentage margins and padding of children may fall back to the available width, whereas
    // their percentage sizes use child_basis and stay unresolved while this box's size is open.
    std::optional<float> pct_width = inner.width ? inner.width : def(iaw);

    FlexScratch& scratch = flex_scratch();
    std::vector<FlexItem>& items = scratch.items;
    items.clear();
    for (NodeId c : children(id)) {
        const Style& cs = nodes_[c].style;
        if (cs.display == Display::None) {
            if (perform) hide(c);
            continue;
        }
        // Absolute children are placed by layout_absolute once the box is sized.
        if (cs.position == Position::Absolute) continue;
        FlexItem it;
        it.id = c;
        it.box = resolve_box(cs, pct_width);
        it.mm = resolve_min_max(cs, child_basis, it.box);
        it.size = style_size(cs, child_basis, it.mm);
        it.grow = block ? 0 : std::max(0.f, cs.flex_grow);
        it.shrink = block ? 0 : std::max(0.f, cs.flex_shrink);
        // An automatic align_self takes the container's align_items, and if that is automatic too,
        // the item stretches.
        Align self = cs.align_self == Align::Auto ? s.align_items : cs.align_self;
        it.align = self == Align::Auto ? Align::Stretch : self;
        const Box& b = it.box;
        // Translates the physical sides into main and cross ones once, so that the stages below
        // need not tell rows from columns when they add up margins and limits.
        if (row) {
            it.m_main_start = b.margin.left, it.m_main_end = b.margin.right;
            it.m_cross_start = b.margin.top, it.m_cross_end = b.margin.bottom;
            it.auto_main_start = b.margin_auto.left, it.auto_main_end = b.margin_auto.right;
            it.auto_cross_start = b.margin_auto.top, it.auto_cross_end = b.margin_auto.bottom;
            it.min_main = it.mm.min_w, it.max_main = it.mm.max_w, it.min_cross = it.mm.min_h,
            it.max_cross = it.mm.max_h;
        } else {
            it.m_main_start = b.margin.top, it.m_main_end = b.margin.bottom;
            it.m_cross_start = b.margin.left, it.m_cross_end = b.margin.right;
            it.auto_main_start = b.margin_auto.top, it.auto_main_end = b.margin_auto.bottom;
            it.auto_cross_start = b.margin_auto.left, it.auto_cross_end = b.margin_auto.right;
            it.min_main = it.mm.min_h, it.max_main = it.mm.max_h, it.min_cross = it.mm.min_w,
            it.max_cross = it.mm.max_w;
        }
        // Any explicit minimum replaces the automatic one, and so does an overflow other than
        // Visible, which lets such an item shrink below its content.
        bool specified_min = !(row ? cs.min_width : cs.min_height).is_auto();
        Overflow main_overflow = row ? cs.overflow_x : cs.overflow_y;
        it.auto_min_main = !specified_min && main_overflow == Overflow::Visible && !block;

        // True when the stretched size can be known before the lines are formed: one line, a known
        // container cross size, and an item with neither a cross size of its own nor an auto
        // margin on that axis. Other stretching items wait until their line's thickness is
        // settled.
        const bool stretched = it.stretched = it.align == Align::Stretch && !cross_of(it.size, row) &&
                                              !it.auto_cross_start && !it.auto_cross_end && inner_cross_known &&
                                              wrap == FlexWrap::NoWrap;
        // The starting size comes from flex_basis, else from the item's own main size, else from
        // measuring its content. A percentage basis in a container of open size does not resolve
        // and falls through to the next choice.
        std::optional<float> basis = cs.flex_basis.resolve(inner_main_known);
        if (!basis) basis = main_of(it.size, row);
        if (!basis) {
            KnownSize k;
            // Gives the measurement the cross size the item will end up with, if that is already
            // known, since text in a column needs its width before its height can be found.
            cross_of(k, row) = cross_of(it.size, row);
            if (!cross_of(k, row) && stretched)
                cross_of(k, row) = std::max(
                    it.min_cross, std::min(*inner_cross_known - it.m_cross_start - it.m_cross_end, it.max_cross));
            AvailableSpace cross_avail = cross_of(k, row) ? AvailableSpace::definite(*cross_of(k, row))
                                                          : sub(avail_cross, it.m_cross_start + it.m_cross_end);
            // A row item is normally measured at its unwrapped width. A min-content request from
            // outside is passed on, so that the container's own minimum is built from its
            // children's minimums.
            AvailableSpace main_avail = avail_main.kind == AvailableSpace::Kind::MinContent
                                            ? AvailableSpace::min_content()
                                            : AvailableSpace::max_content();
            // A column's items wrap their text to the width they will get.
            if (!row) main_avail = sub(avail_main, it.m_main_start + it.m_main_end);
            // compute_node() takes width before height, so the two constraints swap places between
            // rows and columns.
            Size measured = row ? compute_node(c, k, main_avail, cross_avail, child_basis, false)
                                : compute_node(c, k, cross_avail, main_avail, child_basis, false);
            basis = main_of(measured, row);
        }
        // Both values are kept: with a basis of 200 and a maximum of 150, the item counts as 150
        // when lines are broken, but flexing still starts from 200.
        it.basis = std::max(*basis, row ? it.box.pb_w() : it.box.pb_h());
        it.hyp_main = std::max(it.min_main, std::min(it.basis, it.max_main));
        it.target = it.hyp_main;
        items.push_back(it);
    }

    // Inner main size of the container.
    float sum_outer = 0;
    float max_outer = 0;
    for (auto& it : items) {
        sum_outer += it.hyp_main + it.m_main_start + it.m_main_end;
        max_outer = std::max(max_outer, it.hyp_main + it.m_main_start + it.m_main_end);
    }
    if (!items.empty()) sum_outer += gap_main * float(items.size() - 1);
    float inner_main;
    if (inner_main_known) {
        inner_main = *inner_main_known;
    } else {
        float content = sum_outer;
        // A wrapping container can put each item on its own line, so its minimum is the largest
        // item and not the sum.
        if (wrap != FlexWrap::NoWrap && avail_main.kind == AvailableSpace::Kind::MinContent) content = max_outer;
        inner_main = content;
        // An auto-sized row fits its content but never exceeds the room it has.
        if (row && avail_main.is_definite()) inner_main = std::min(content, avail_main.value);
        float pb = row ? box.pb_w() : box.pb_h();
        // The limits describe the border box, so padding and border are added for the clamp and
        // taken off again: content 50 with 20 of padding and a minimum of 100 leaves 80 inside.
        inner_main = (row ? mm.clamp_w(inner_main + pb) : mm.clamp_h(inner_main + pb)) - pb;
    }

    // Break into lines.
    std::vector<FlexLine>& lines = scratch.lines;
    lines.clear();
    // An empty container still gets one empty line, so lines[0] exists for the cross-size code
    // below.
    if (wrap == FlexWrap::NoWrap || items.empty()) {
        lines.push_back({0, items.size()});
    } else {
        float limit = inner_main;
        std::size_t begin = 0;
        float used = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].hyp_main + items[i].m_main_start + items[i].m_main_end;
            float add = (i == begin ? 0 : gap_main) + outer;
            // `i > begin` lets an item wider than the limit have a line to itself instead of
            // leaving an empty one before it. The small tolerance absorbs rounding. With a limit
            // of 100, a gap of 10 and three items of 40, the second brings the line to 90 and the
            // third would make 140, so it starts a new line.
            if (i > begin && used + add > limit + 0.01f) {
                lines.push_back({begin, i});
                begin = i;
                used = outer;
            } else {
                used += add;
            }
        }
        lines.push_back({begin, items.size()});
    }

    // Resolve flexible lengths per line.
    for (auto& line : lines) {
        std::size_t n = line.end - line.begin;
        // An empty line must be skipped before n - 1, which would wrap around as an unsigned
        // value.
        if (n == 0) continue;
        float gaps = gap_main * float(n - 1);
        float hyp_sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) hyp_sum += items[i].outer_main();
        // The clamped sizes decide the direction once for the whole line: items either grow or
        // shrink, not a mix of both.
        bool grow = inner_main - gaps - hyp_sum > 0;
        if (!grow && inner_main - gaps - hyp_sum < 0) {
            // Items may not shrink below their min-content size unless told so.
            for (std::size_t i = line.begin; i < line.end; ++i) {
                auto& it = items[i];
                if (!it.auto_min_main || it.shrink == 0) continue;
                KnownSize k;
                cross_of(k, row) = cross_of(it.size, row);
                AvailableSpace cross_avail = cross_of(k, row) ? AvailableSpace::definite(*cross_of(k, row))
                                                              : sub(avail_cross, it.m_cross_start + it.m_cross_end);
                Size mc = row ? compute_node(it.id, k, AvailableSpace::min_content(), cross_avail, child_basis, false)
                              : compute_node(it.id, k, cross_avail, AvailableSpace::min_content(), child_basis, false);
                float content_min = main_of(mc, row);
                // An item's own main size caps the automatic minimum: a 50 wide item holding an 80
                // wide word is kept at 50, not pushed out to 80.
                if (auto spec = main_of(it.size, row)) content_min = std::min(content_min, *spec);
                it.min_main = std::min(std::max(it.min_main, content_min), it.max_main);
                it.hyp_main = std::max(it.min_main, std::min(it.basis, it.max_main));
                it.target = it.hyp_main;
            }
        }
        for (std::size_t i = line.begin; i < line.end; ++i) {
            auto& it = items[i];
            float factor = grow ? it.grow : it.shrink;
            // Items that cannot move in the chosen direction are settled at once: those with a
            // zero factor, those already cut by their maximum when growing, and those already
            // lifted by their minimum when shrinking.
            it.frozen = factor == 0 || (grow && it.basis > it.hyp_main) || (!grow && it.basis < it.hyp_main);
            it.target = it.hyp_main;
        }
        float initial_free = inner_main - gaps;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            auto& it = items[i];
            initial_free -= (it.frozen ? it.target : it.basis) + it.m_main_start + it.m_main_end;
        }
        // Each round shares the free space among the unfrozen items, clamps the results and
        // freezes some of them, so a clamped item's difference is shared again. Take 300 of room
        // and three items with basis 0 and grow 1, the first limited to 50. Round one offers 100
        // each and freezes the first at 50; round two gives the others 125 each.
        for (int round = 0; round < 64; ++round) {
            float free = inner_main - gaps;
            float sum_factor = 0, sum_scaled = 0;
            bool any = false;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                auto& it = items[i];
                free -= (it.frozen ? it.target : it.basis) + it.m_main_start + it.m_main_end;
                if (it.frozen) continue;
                any = true;
                sum_factor += grow ? it.grow : it.shrink;
                sum_scaled += it.shrink * it.basis;
            }
            if (!any) break;
            // Factors that sum to less than 1 claim only that part of the space: a single item
            // with grow 0.5 and 100 free gains 50. The share is taken from the space free at the
            // start, so freezing items between rounds does not change it.
            if (sum_factor < 1) {
                float scaled = initial_free * sum_factor;
                if (std::abs(scaled) < std::abs(free)) free = scaled;
            }
            float total_violation = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                auto& it = items[i];
                if (it.frozen) continue;
                float t = it.basis;
                // Growth follows the factor alone, while shrinking is also weighted by the basis,
                // so that large items give up more. Bases of 300 and 100 with equal factors and an
                // overflow of 40 lose 30 and 10.
                if (grow && sum_factor > 0) t = it.basis + free * it.grow / sum_factor;
                else if (!grow && sum_scaled > 0) t = it.basis + free * (it.shrink * it.basis) / sum_scaled;
                float clamped = std::max(it.min_main, std::min(t, it.max_main));
                clamped = std::max(clamped, 0.f);
                it.violation = clamped - t;
                total_violation += it.violation;
                it.target = clamped;
            }
            for (std::size_t i = line.begin; i < line.end; ++i) {
                auto& it = items[i];
                if (it.frozen) continue;
                // A positive total means minimums took more than was shared out, so the items
                // raised to their minimum freeze; a negative total freezes those cut by their
                // maximum. When the two balance, everything freezes. Each case settles at least
                // one item, so the rounds come to an end.
                if (std::abs(total_violation) < 0.001f || (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0))
                    it.frozen = true;
            }
        }
    }

    // Cross sizes.
    for (auto& it : items) {
        // Already clamped by style_size(), so it is used as it stands.
        if (auto c = cross_of(it.size, row)) {
            it.cross = *c;
            continue;
        }
        // The line's cross size is the container's: measuring a stretched
        // item's own would be thrown away, and a nested layout would run
        // again under a constraint no other pass asks for.
        if (it.stretched) {
            it.cross =
                std::max(it.min_cross, std::min(*inner_cross_known - it.m_cross_start - it.m_cross_end, it.max_cross));
            continue;
        }
        KnownSize k;
        // Measured only now because the cross size depends on the flexed main size: text in a row
        // wraps at the width it was finally given.
        main_of(k, row) = it.target;
        AvailableSpace cross_avail = sub(avail_cross, it.m_cross_start + it.m_cross_end);
        Size m = row ? compute_node(it.id, k, AvailableSpace::definite(it.target), cross_avail, child_basis, false)
                     : compute_node(it.id, k, cross_avail, AvailableSpace::definite(it.target), child_basis, false);
        it.cross = std::max(it.min_cross, std::min(cross_of(m, row), it.max_cross));
    }
    for (auto& line : lines) {
        line.cross = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) line.cross = std::max(line.cross, items[i].outer_cross());
    }
    // An unwrapped line is as thick as a container of known size, even if an item is larger.
    // Alignment then works against the container, and the item overflows.
    if (wrap == FlexWrap::NoWrap && inner_cross_known) lines[0].cross = *inner_cross_known;

    float inner_cross;
    float lines_cross = 0;
    for (auto& l : lines) lines_cross += l.cross;
    lines_cross += gap_cross * float(lines.size() - 1);
    if (inner_cross_known) {
        inner_cross = *inner_cross_known;
    } else {
        float pb = row ? box.pb_h() : box.pb_w();
        // An open cross size is the sum of the lines and gaps, clamped as a border box.
        inner_cross = (row ? mm.clamp_h(lines_cross + pb) : mm.clamp_w(lines_cross + pb)) - pb;
        // The single line takes the clamped size, so a minimum height leaves room for items to
        // stretch or be centred in.
        if (wrap == FlexWrap::NoWrap) lines[0].cross = inner_cross;
    }

    // Distribute lines (align-content).
    {
        float free = inner_cross - lines_cross;
        float offset = 0, between = gap_cross;
        std::size_t n = lines.size();
        if (wrap != FlexWrap::NoWrap) {
            // Stretched lines share the surplus equally and do not scale: lines of 20 and 40 in
            // 100 without a gap have 40 left over and become 40 and 60.
            if (s.align_content == Justify::Stretch) {
                if (free > 0)
                    for (auto& l : lines) l.cross += free / float(n);
            } else {
                distribute(s.align_content, free, n, offset, between);
            }
        }
        float pos = offset;
        for (auto& l : lines) {
            l.offset = pos;
            pos += l.cross + between;
        }
        if (wrap == FlexWrap::WrapReverse)
            for (auto& l : lines) l.offset = inner_cross - l.offset - l.cross;
    }

    // Stretch, then place on both axes.
    for (auto& line : lines) {
        std::size_t n = line.end - line.begin;
        float used = 0;
        int auto_margins = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            auto& it = items[i];
            // Now that line thickness is final, this also stretches the items of wrapped lines and
            // of containers whose cross size came from their content.
            if (it.align == Align::Stretch && !cross_of(it.size, row) && !it.auto_cross_start && !it.auto_cross_end)
                it.cross =
                    std::max(it.min_cross, std::min(line.cross - it.m_cross_start - it.m_cross_end, it.max_cross));
            used += it.outer_main();
            auto_margins += int(it.auto_main_start) + int(it.auto_main_end);
        }
        if (n > 0) used += gap_main * float(n - 1);
        float free = inner_main - used;
        float offset = 0, between = gap_main;
        // Auto margins on the main axis take the free space before justify_content is consulted:
        // with 60 free and two such margins, each gets 30. On an overflowing line they get 0.
        if (auto_margins > 0) {
            float each = std::max(0.f, free) / float(auto_margins);
            for (std::size_t i = line.begin; i < line.end; ++i) {
                if (items[i].auto_main_start) items[i].m_main_start += each;
                if (items[i].auto_main_end) items[i].m_main_end += each;
            }
        } else if (n > 0) {
            distribute(s.justify_content, free, n, offset, between);
        }
        float pos = offset;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            auto& it = items[i];
            it.pos_main = pos + it.m_main_start;
            pos += it.outer_main() + between;
            // The running position is kept in forward order and only the result is mirrored: in an
            // inner size of 200, a 50 wide first item without margins lands at 150. Start
            // therefore packs towards the far edge in reverse directions.
            if (is_reverse(dir)) it.pos_main = inner_main - it.pos_main - it.target;

            // Auto margins outrank the item's alignment and do not go below zero. End and Center
            // use the plain difference, so an item thicker than its line sticks out past the start
            // edge, or past both edges.
            float cross_free = line.cross - it.outer_cross();
            float c;
            if (it.auto_cross_start && it.auto_cross_end) c = it.m_cross_start + std::max(0.f, cross_free) / 2;
            else if (it.auto_cross_start) c = it.m_cross_start + std::max(0.f, cross_free);
            else if (it.auto_cross_end) c = it.m_cross_start;
            else if (it.align == Align::End) c = it.m_cross_start + cross_free;
            else if (it.align == Align::Center) c = it.m_cross_start + cross_free / 2;
            else c = it.m_cross_start;
            it.pos_cross = line.offset + c;
        }
    }

    Size result;
    main_of(result, row) = inner_main + (row ? box.pb_w() : box.pb_h());
    cross_of(result, row) = inner_cross + (row ? box.pb_h() : box.pb_w());
    // A size decided by the caller stands, even where this container's content or limits came to
    // something else.
    if (known.width) result.width = *known.width;
    if (known.height) result.height = *known.height;

    if (perform) {
        // In this pass the box has its final size, so percentages in the children resolve against
        // real numbers that may have been open during measuring.
        KnownSize final_inner{std::max(0.f, result.width - box.pb_w()), std::max(0.f, result.height - box.pb_h())};
        float ox = box.padding.left + box.border.left, oy = box.padding.top + box.border.top;
        for (auto& it : items) {
            Size sz;
            main_of(sz, row) = it.target;
            cross_of(sz, row) = it.cross;
            compute_node(it.id, {sz.width, sz.height}, AvailableSpace::definite(sz.width),
                         AvailableSpace::definite(sz.height), final_inner, true);
            Point p = row ? Point{it.pos_main, it.pos_cross} : Point{it.pos_cross, it.pos_main};
            nodes_[it.id].layout.location = {ox + p.x, oy + p.y};
        }
        // Absolute children need the finished box, and the content size reads the locations of the
        // children, so these two calls come last and in this order.
        layout_absolute(id, result, box.padding, box.border);
        finish_content_size(id, result, box.padding, box.border);
    }
    return result;
}

namespace {

// A line number (1-based, negative from the end, 0 auto) as a track index.
std::optional<int> line_index(int line, int explicit_tracks) {
    if (line > 0) return line - 1;
    if (line < 0) return std::max(0, explicit_tracks + 1 + line);
    return std::nullopt;
}

// A start of -1 means the item still has to be placed automatically, and `end` then holds its span
// instead of an index.
struct Placement {
    int start = -1, end = -1;  // track indices, end exclusive
};

Placement resolve_placement(const GridPlacement& g, int explicit_tracks) {
    // A hostile placement must not allocate millions of tracks.
    constexpr int MAX_LINE = 1000;
    Placement p;
    int span = std::clamp(g.span, 1, MAX_LINE);
    auto clamp_line = [&](std::optional<int> v) -> std::optional<int> {
        if (!v) return v;
        return std::clamp(*v, 0, MAX_LINE);
    };
    auto s = clamp_line(line_index(g.start, explicit_tracks));
    auto e = clamp_line(line_index(g.end, explicit_tracks));
    // Two given lines may come in either order, and equal ones still cover one track.
    if (s && e) {
        p.start = std::min(*s, *e);
        p.end = std::max(*s, *e);
        if (p.end == p.start) p.end = p.start + 1;
    } else if (s) {
        p.start = *s;
        p.end = *s + span;
    } else if (e) {
        // With only an end line the span counts backwards: end index 2 with span 2 covers tracks 0
        // and 1. A span that would begin before the grid is cut short at track 0.
        p.end = std::max(*e, 1);
        p.start = std::max(0, p.end - span);
    } else {
        p.end = span;  // auto: span only
    }
    return p;
}

struct GridItem {
    NodeId id;
    Placement col, row;
    Box box;
};

float span_size(const std::vector<float>& tracks, int a, int b, float gap) {
    // Counts the gaps inside the range but not those around it: tracks of 100 and 50 with a gap of
    // 10 span 160. An empty range gives 0.
    float s = 0;
    for (int i = a; i < b; ++i) s += tracks[std::size_t(i)];
    return s + gap * float(std::max(0, b - a - 1));
}

}  // namespace

// Places the items in cells, sizes the columns, sizes the rows from those columns, then positions
// everything. The available height is deliberately left unnamed: compute_node() reuses cached grid
// sizes across different available heights, so reading it here would make those entries stale.
Size LayoutTree::compute_grid(NodeId id, KnownSize known, AvailableSpace aw, AvailableSpace, KnownSize parent_inner,
                              bool perform) {
    const Style& s = nodes_[id].style;
    Box box = resolve_box(s, parent_inner.width);
    MinMax mm = resolve_min_max(s, parent_inner, box);
    KnownSize inner{sub(known.width, box.pb_w()), sub(known.height, box.pb_h())};
    AvailableSpace iaw = inner.width ? AvailableSpace::definite(*inner.width) : sub(aw, box.pb_w());
    std::optional<float> pct_width = inner.width ? inner.width : def(iaw);
    float gap_x = s.gap_x.resolve(pct_width).value_or(0);
    float gap_y = s.gap_y.resolve(inner.height).value_or(0);

    int explicit_cols = int(s.grid_columns.size());
    int explicit_rows = int(s.grid_rows.size());
    std::vector<GridItem> items;
    for (NodeId c : children(id)) {
        const Style& cs = nodes_[c].style;
        if (cs.display == Display::None) {
            if (perform) hide(c);
            continue;
        }
        if (cs.position == Position::Absolute) continue;
        items.push_back({c, resolve_placement(cs.grid_column, explicit_cols),
                         resolve_placement(cs.grid_row, explicit_rows), resolve_box(cs, pct_width)});
    }

    // Placement: explicit lines first, then row-major auto placement.
    int ncols = std::max(explicit_cols, 1);
    // Items with a fixed column widen the grid to their end. The next loop does the same for
    // automatic ones, whose `end` is their span, so the widest of them fits in a row.
    for (auto& it : items)
        if (it.col.start >= 0) ncols = std::max(ncols, it.col.end);
    for (auto& it : items)
        if (it.col.start < 0) ncols = std::max(ncols, it.col.end);
    std::vector<std::vector<bool>> used;
    auto occupied = [&](int r, int c0, int c1) {
        // Rows not created yet count as free; mark() adds them when an item lands there.
        if (r >= int(used.size())) return false;
        for (int c = c0; c < c1; ++c)
            if (used[std::size_t(r)][std::size_t(c)]) return true;
        return false;
    };
    auto mark = [&](const GridItem& it) {
        while (int(used.size()) < it.row.end) used.emplace_back(std::size_t(ncols), false);
        for (int r = it.row.start; r < it.row.end; ++r)
            for (int c = it.col.start; c < it.col.end; ++c) used[std::size_t(r)][std::size_t(c)] = true;
    };
    auto fits = [&](int r0, int r1, int c0, int c1) {
        for (int r = r0; r < r1; ++r)
            if (occupied(r, c0, c1)) return false;
        return true;
    };
    // The occupancy grid serves auto placement alone: a grid whose items all
    // name their lines (a table's cells and rows) needs none.
    const bool placing =
        std::ranges::any_of(items, [](const GridItem& it) { return it.col.start < 0 || it.row.start < 0; });
    // Items with both positions fixed are marked before the others are placed, so automatic ones
    // flow around them even if they come earlier in the child list.
    if (placing)
        for (auto& it : items)
            if (it.col.start >= 0 && it.row.start >= 0) mark(it);
    // The cursor only moves forward, so holes left behind it are not filled by later items that
    // are automatic on both axes.
    int cursor_r = 0, cursor_c = 0;
    for (auto& it : items) {
        if (it.col.start >= 0 && it.row.start >= 0) continue;
        int cspan = it.col.end - std::max(it.col.start, 0);
        if (it.col.start < 0) cspan = it.col.end;
        int rspan = it.row.start < 0 ? it.row.end : it.row.end - it.row.start;
        cspan = std::min(cspan, ncols);
        if (it.row.start >= 0) {
            // With a fixed row, the item takes the first free run of columns. If there is none it
            // goes to column 0 and overlaps what is there, as the grid gains no columns at this
            // point.
            int c = 0;
            while (c + cspan <= ncols && !fits(it.row.start, it.row.end, c, c + cspan)) ++c;
            if (c + cspan > ncols) c = 0;
            it.col = {c, c + cspan};
        } else if (it.col.start >= 0) {
            // With a fixed column, the search goes down from the cursor's row. It ends because
            // rows past the last marked one are free, and it does not move the cursor.
            int r = cursor_r;
            while (!fits(r, r + rspan, it.col.start, it.col.end)) ++r;
            it.row = {r, r + rspan};
        } else {
            for (;;) {
                // A span that does not fit in the rest of the row moves on to the next: in 3
                // columns, two items of span 2 take columns 0 and 1 of rows 0 and 1. The span was
                // cut to ncols above, so this loop can finish.
                if (cursor_c + cspan > ncols) {
                    cursor_c = 0;
                    ++cursor_r;
                    continue;
                }
                if (fits(cursor_r, cursor_r + rspan, cursor_c, cursor_c + cspan)) break;
                ++cursor_c;
            }
            it.col = {cursor_c, cursor_c + cspan};
            it.row = {cursor_r, cursor_r + rspan};
            cursor_c += cspan;
        }
        mark(it);
    }
    int nrows = std::max(explicit_rows, int(used.size()));
    // The occupancy grid is empty when no item needed placing, so the rows the items name have to
    // be counted as well.
    for (auto& it : items) nrows = std::max(nrows, it.row.end);

    auto track_of = [&](const std::vector<TrackSize>& list, int i, TrackSize implicit) {
        // Tracks past the template are implicit: columns are sized automatically, and rows use
        // grid_auto_rows.
        return i < int(list.size()) ? list[std::size_t(i)] : implicit;
    };

    // Sizes one axis: fixed tracks, then content-sized ones, then fractions.
    auto size_tracks = [&](bool columns, int count, std::optional<float> inner_size, float gap,
                           const std::vector<float>* col_sizes) {
        std::vector<float> sizes(std::size_t(count), 0);
        std::vector<TrackSize> defs;
        defs.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            defs.push_back(
                track_of(columns ? s.grid_columns : s.grid_rows, i, columns ? TrackSize::auto_() : s.grid_auto_rows));
        // The space an item asks of its tracks, margins included. Its percentage sizes stay
        // unresolved here, because the tracks they would refer to are still being sized.
        auto contribution = [&](const GridItem& it, bool min_content) {
            const Style& cs = nodes_[it.id].style;
            KnownSize k = style_size(cs, {}, resolve_min_max(cs, {}, it.box));
            AvailableSpace w = min_content ? AvailableSpace::min_content() : AvailableSpace::max_content();
            AvailableSpace h = AvailableSpace::max_content();
            if (!columns && col_sizes) {
                // For rows, the item is measured at the width its columns have already been given,
                // less its margins, so wrapped text reports the right height.
                float cw = std::max(0.f, span_size(*col_sizes, it.col.start, it.col.end, gap_x) - it.box.m_w());
                if (!k.width) k.width = cw;
                w = AvailableSpace::definite(*k.width);
            }
            Size m = compute_node(it.id, k, w, h, {}, false);
            return columns ? m.width + it.box.m_w() : m.height + it.box.m_h();
        };
        float fr_sum = 0;
        for (int i = 0; i < count; ++i) {
            auto& d = defs[std::size_t(i)];
            if (d.kind == TrackSize::Kind::Px) sizes[std::size_t(i)] = std::max(0.f, d.value);
            else if (d.kind == TrackSize::Kind::Percent && inner_size)
                sizes[std::size_t(i)] = *inner_size * d.value / 100;
            else if (d.kind == TrackSize::Kind::Fr) fr_sum += std::max(0.f, d.value);
        }
        auto is_content = [&](int i) {
            auto k = defs[std::size_t(i)].kind;
            // A percentage track without a definite size to refer to is sized by its content.
            return k == TrackSize::Kind::Auto || k == TrackSize::Kind::MinContent || k == TrackSize::Kind::MaxContent ||
                   (k == TrackSize::Kind::Percent && !inner_size);
        };
        // Single-span items first, then spanning items add what is missing.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto& it : items) {
                const Placement& p = columns ? it.col : it.row;
                int span = p.end - p.start;
                // The first pass takes items that cover one track and the second takes the rest,
                // so a spanning item sees what its tracks already hold.
                if ((pass == 0) != (span == 1)) continue;
                std::vector<int> content_tracks;
                for (int i = p.start; i < p.end; ++i)
                    if (is_content(i)) content_tracks.push_back(i);
                if (content_tracks.empty()) continue;
                bool min_c = span == 1 && defs[std::size_t(p.start)].kind == TrackSize::Kind::MinContent;
                // Only the shortfall is added. Single items of 80 and then 100 bring a track to 80
                // and then 100. An item needing 120 across content tracks of 30 and 50 with a gap
                // of 10 lacks 30, so each track gains 15.
                float need = contribution(it, min_c) - span_size(sizes, p.start, p.end, gap);
                if (need <= 0) continue;
                if (span == 1) {
                    sizes[std::size_t(p.start)] += need;
                } else {
                    for (int i : content_tracks) sizes[std::size_t(i)] += need / float(content_tracks.size());
                }
            }
        }
        float fixed = span_size(sizes, 0, count, gap);
        if (fr_sum > 0) {
            float per_fr = 0;
            if (inner_size) {
                // Fractions divide what the other tracks and the gaps leave: 320 with 20 used and
                // tracks of 1fr and 2fr gives 100 and 200. Dividing by at least 1 means a lone
                // 0.5fr track takes only half of the room.
                per_fr = std::max(0.f, *inner_size - fixed) / std::max(1.f, fr_sum);
            } else {
                // Indefinite: the largest content per fraction sets the unit.
                for (auto& it : items) {
                    const Placement& p = columns ? it.col : it.row;
                    float frs = 0;
                    for (int i = p.start; i < p.end; ++i)
                        if (defs[std::size_t(i)].kind == TrackSize::Kind::Fr) frs += defs[std::size_t(i)].value;
                    if (frs <= 0) continue;
                    // Fraction tracks still stand at 0 here, so this is the content that the other
                    // tracks under the item do not cover.
                    float c = contribution(it, false) - span_size(sizes, p.start, p.end, gap);
                    per_fr = std::max(per_fr, c / frs);
                }
            }
            for (int i = 0; i < count; ++i)
                if (defs[std::size_t(i)].kind == TrackSize::Kind::Fr)
                    sizes[std::size_t(i)] = per_fr * std::max(0.f, defs[std::size_t(i)].value);
        } else if (inner_size && *inner_size > fixed) {
            // Auto tracks share the room left over, as align-content: normal does.
            std::vector<int> autos;
            for (int i = 0; i < count; ++i)
                if (defs[std::size_t(i)].kind == TrackSize::Kind::Auto) autos.push_back(i);
            // Without automatic tracks this loop has nothing to visit, so the division by their
            // number is not reached.
            for (int i : autos) sizes[std::size_t(i)] += (*inner_size - fixed) / float(autos.size());
        }
        return sizes;
    };

    std::optional<float> width_for_tracks = inner.width;
    if (!width_for_tracks && iaw.is_definite()) {
        // Auto width: content size, but no wider than the room available.
        auto content = size_tracks(true, ncols, std::nullopt, gap_x, nullptr);
        // Sizing the tracks once without a limit gives the width the content wants. The second run
        // below uses that width, so a grid wanting 200 in a room of 500 has its fractions share
        // 200, not 500.
        float total = span_size(content, 0, ncols, gap_x);
        width_for_tracks = std::min(total, iaw.value);
    }
    std::vector<float> cols = size_tracks(true, ncols, width_for_tracks, gap_x, nullptr);
    std::vector<float> rows = size_tracks(false, nrows, inner.height, gap_y, &cols);

    float inner_w = inner.width ? *inner.width : span_size(cols, 0, ncols, gap_x);
    float inner_h = inner.height ? *inner.height : span_size(rows, 0, nrows, gap_y);
    Size result{known.width ? *known.width : mm.clamp_w(inner_w + box.pb_w()),
                known.height ? *known.height : mm.clamp_h(inner_h + box.pb_h())};

    if (perform) {
        // Entry i is where track i starts, measured from the content box and with the gaps before
        // it included.
        std::vector<float> col_pos(std::size_t(ncols) + 1, 0), row_pos(std::size_t(nrows) + 1, 0);
        for (int i = 0; i < ncols; ++i)
            col_pos[std::size_t(i) + 1] = col_pos[std::size_t(i)] + cols[std::size_t(i)] + gap_x;
        for (int i = 0; i < nrows; ++i)
            row_pos[std::size_t(i) + 1] = row_pos[std::size_t(i)] + rows[std::size_t(i)] + gap_y;
        float ox = box.padding.left + box.border.left, oy = box.padding.top + box.border.top;
        for (auto& it : items) {
            const Style& cs = nodes_[it.id].style;
            float ax = col_pos[std::size_t(it.col.start)], ay = row_pos[std::size_t(it.row.start)];
            float area_w = span_size(cols, it.col.start, it.col.end, gap_x);
            float area_h = span_size(rows, it.row.start, it.row.end, gap_y);
            KnownSize area{area_w, area_h};
            // Edges are resolved again because an item's percentages refer to its grid area, which
            // was unknown when the tracks were sized.
            Box b = resolve_box(cs, area_w);
            MinMax imm = resolve_min_max(cs, area, b);
            KnownSize k = style_size(cs, area, imm);
            Align jx = cs.justify_self == Align::Auto ? s.justify_items : cs.justify_self;
            Align ay_align = cs.align_self == Align::Auto ? s.align_items : cs.align_self;
            if (jx == Align::Auto) jx = Align::Stretch;
            if (ay_align == Align::Auto) ay_align = Align::Stretch;
            // A stretched item fills its area less its margins, still within its limits. An auto
            // margin on the axis turns stretching off, since that margin takes the spare room.
            if (!k.width && jx == Align::Stretch && !b.margin_auto.left && !b.margin_auto.right)
                k.width = imm.clamp_w(area_w - b.m_w());
            if (!k.height && ay_align == Align::Stretch && !b.margin_auto.top && !b.margin_auto.bottom)
                k.height = imm.clamp_h(area_h - b.m_h());
            // An axis that neither the style nor stretching decided comes from the content,
            // measured within the area.
            if (!k.width || !k.height) {
                Size m = compute_node(it.id, k, AvailableSpace::definite(std::max(0.f, area_w - b.m_w())),
                                      AvailableSpace::definite(std::max(0.f, area_h - b.m_h())), area, false);
                if (!k.width) k.width = m.width;
                if (!k.height) k.height = m.height;
            }
            compute_node(it.id, k, AvailableSpace::definite(*k.width), AvailableSpace::definite(*k.height), area, true);
            auto place = [](Align a, float start, float area, float size, float m0, float m1, bool auto0, bool auto1) {
                // Auto margins are looked at before the alignment. In an area of 100, a centred
                // item of 40 starts 30 in; an item larger than its area gets a negative `free` and
                // sticks out on both sides.
                float free = area - size - m0 - m1;
                if (auto0 && auto1) return start + m0 + free / 2;
                if (auto0) return start + m0 + free;
                if (a == Align::End) return start + m0 + free;
                if (a == Align::Center) return start + m0 + free / 2;
                return start + m0;
            };
            float x =
                place(jx, ax, area_w, *k.width, b.margin.left, b.margin.right, b.margin_auto.left, b.margin_auto.right);
            float y = place(ay_align, ay, area_h, *k.height, b.margin.top, b.margin.bottom, b.margin_auto.top,
                            b.margin_auto.bottom);
            nodes_[it.id].layout.location = {ox + x, oy + y};
        }
        layout_absolute(id, result, box.padding, box.border);
        finish_content_size(id, result, box.padding, box.border);
    }
    return result;
}

void LayoutTree::layout_absolute(NodeId id, Size size, Edges<float> padding, Edges<float> border) {
    // The containing block is the padding box.
    float cb_w = std::max(0.f, size.width - border.left - border.right);
    float cb_h = std::max(0.f, size.height - border.top - border.bottom);
    KnownSize cb{cb_w, cb_h};
    for (NodeId c : children(id)) {
        const Style& cs = nodes_[c].style;
        if (cs.position != Position::Absolute || cs.display == Display::None) continue;
        Box cbx = resolve_box(cs, cb_w);
        MinMax mm = resolve_min_max(cs, cb, cbx);
        KnownSize k = style_size(cs, cb, mm);
        // Insets resolve against the padding box, left and right by its width, top and bottom by
        // its height.
        auto l = cs.inset.left.resolve(cb_w), r = cs.inset.right.resolve(cb_w);
        auto t = cs.inset.top.resolve(cb_h), b = cs.inset.bottom.resolve(cb_h);
        // Two opposite insets fix an axis the style leaves open: in a box 200 wide, left 10 and
        // right 20 without margins give 170.
        if (!k.width && l && r) k.width = mm.clamp_w(cb_w - *l - *r - cbx.m_w());
        if (!k.height && t && b) k.height = mm.clamp_h(cb_h - *t - *b - cbx.m_h());
        // Applied again because the insets may just have supplied the one axis the ratio needed.
        if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
            if (k.width && !k.height) k.height = *k.width / *cs.aspect_ratio;
            if (k.height && !k.width) k.width = *k.height * *cs.aspect_ratio;
        }
        if (!k.width || !k.height) {
            // An open width is limited to what the insets and margins leave over, whereas an open
            // height is measured without a limit.
            float room_w = cb_w - l.value_or(0) - r.value_or(0) - cbx.m_w();
            Size m = compute_node(
                c, k, k.width ? AvailableSpace::definite(*k.width) : AvailableSpace::definite(std::max(0.f, room_w)),
                k.height ? AvailableSpace::definite(*k.height) : AvailableSpace::max_content(), cb, false);
            if (!k.width) k.width = m.width;
            if (!k.height) k.height = m.height;
        }
        compute_node(c, k, AvailableSpace::definite(*k.width), AvailableSpace::definite(*k.height), cb, true);
        float x, y;
        // Left wins over right, and top over bottom, when both are set. Without an inset the child
        // starts at the content edge, so padding is added only then. These coordinates count from
        // inside the border, which is why the border is added at the end.
        if (l) x = *l + cbx.margin.left;
        else if (r) x = cb_w - *r - *k.width - cbx.margin.right;
        else x = padding.left + cbx.margin.left;
        if (t) y = *t + cbx.margin.top;
        else if (b) y = cb_h - *b - *k.height - cbx.margin.bottom;
        else y = padding.top + cbx.margin.top;
        nodes_[c].layout.location = {border.left + x, border.top + y};
    }
}

// Finds the extent that the children reach, which is at least the box itself. A child in a box 100
// wide that ends at 130, with 10 of right padding and no border, gives a content width of 140.
// Children that stick out to the left or top add nothing.
void LayoutTree::finish_content_size(NodeId id, Size size, Edges<float> padding, Edges<float> border) {
    float w = size.width, h = size.height;
    for (NodeId c : children(id)) {
        const auto& cl = nodes_[c].layout;
        if (nodes_[c].style.display == Display::None) continue;
        w = std::max(w, cl.location.x + cl.size.width + padding.right + border.right);
        h = std::max(h, cl.location.y + cl.size.height + padding.bottom + border.bottom);
    }
    nodes_[id].layout.content_size = {w, h};
}

}  // namespace fw::layout
