#pragma once
// The document hierarchy, built afresh from a flat row list whenever it is
// needed. Rows name their parent by id; the tree only borrows them.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velto::tree {

// What the tree needs of a row.
template <class Row>
concept EntryRow = requires(const Row& r) {
    { r.id } -> std::convertible_to<std::string_view>;
    { r.parent } -> std::convertible_to<const std::optional<std::string>&>;
    { r.created } -> std::convertible_to<std::uint64_t>;
    { r.order } -> std::convertible_to<std::uint64_t>;
};

// One row as the tree sees it.
struct TreeKey {
    std::string_view id;
    std::optional<std::string_view> parent;
    std::uint64_t created = 0;
    std::uint64_t order = 0;
};

// The tree over row positions. Every row is in exactly one place: among
// the roots or in one children list; there are no cycles.
struct IndexTree {
    std::vector<std::size_t> roots;
    std::unordered_map<std::string_view, std::vector<std::size_t>> children;
};

// Roots in input order, rows on or under a parent cycle flattened to roots
// after them; children in sibling order (order, or created x 1000 while
// order is 0), equal keys keeping the input order.
IndexTree build_index_tree(std::span<const TreeKey> keys);

template <class Row>
struct EntryTree {
    std::vector<const Row*> roots;
    std::unordered_map<std::string_view, std::vector<const Row*>> children;

    std::span<const Row* const> children_of(std::string_view id) const {
        auto it = children.find(id);
        if (it == children.end()) return {};
        return it->second;
    }
};

template <EntryRow Row>
EntryTree<Row> build_entry_tree(std::span<const Row> rows) {
    std::vector<TreeKey> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) {
        TreeKey k{std::string_view(r.id), std::nullopt, r.created, r.order};
        if (r.parent) k.parent = std::string_view(*r.parent);
        keys.push_back(k);
    }
    IndexTree index = build_index_tree(keys);
    EntryTree<Row> tree;
    tree.roots.reserve(index.roots.size());
    for (std::size_t i : index.roots) tree.roots.push_back(&rows[i]);
    for (auto& [parent, list] : index.children) {
        auto& out = tree.children[parent];
        out.reserve(list.size());
        for (std::size_t i : list) out.push_back(&rows[i]);
    }
    return tree;
}

template <EntryRow Row>
EntryTree<Row> build_entry_tree(const std::vector<Row>& rows) {
    return build_entry_tree(std::span<const Row>(rows));
}

// The id and then all its descendants, breadth first, each level in
// sibling order.
template <class Row>
std::vector<std::string> subtree_ids(const EntryTree<Row>& tree, std::string_view id) {
    std::vector<std::string> ids{std::string(id)};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        for (const Row* child : tree.children_of(ids[i])) ids.emplace_back(child->id);
    }
    return ids;
}

template <class Row>
struct VisibleRow {
    const Row* row = nullptr;
    std::uint32_t depth = 0;

    bool operator==(const VisibleRow&) const = default;
};

// The rows to draw for an expanded set, depth first: a collapsed row hides
// everything below it.
template <class Row, class IsExpanded>
std::vector<VisibleRow<Row>> visible_rows(const EntryTree<Row>& tree, IsExpanded&& is_expanded) {
    std::vector<VisibleRow<Row>> out;
    std::vector<VisibleRow<Row>> stack;
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        VisibleRow<Row> top = stack.back();
        stack.pop_back();
        out.push_back(top);
        if (!is_expanded(std::string_view(top.row->id))) continue;
        auto kids = tree.children_of(top.row->id);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, top.depth + 1});
    }
    return out;
}

// The ancestors of a document in the rows, root first, the document itself
// left out. A missing parent ends the chain; a cycle stops where it closes.
template <EntryRow Row>
std::vector<const Row*> ancestors(std::span<const Row> rows, std::string_view id) {
    // The first row of an id: found by a walk over the rows for the few
    // levels most documents have, through a map of them all past those.
    constexpr std::size_t WALKED_LEVELS = 8;
    std::size_t walks = 0;
    std::unordered_map<std::string_view, const Row*> first;
    auto find = [&](std::string_view key) -> const Row* {
        if (walks < WALKED_LEVELS) {
            ++walks;
            for (const Row& r : rows)
                if (std::string_view(r.id) == key) return &r;
            return nullptr;
        }
        if (first.empty()) {
            first.reserve(rows.size());
            for (const Row& r : rows) first.try_emplace(std::string_view(r.id), &r);
        }
        auto it = first.find(key);
        return it == first.end() ? nullptr : it->second;
    };
    std::vector<const Row*> chain;
    const Row* self = find(id);
    if (!self) return chain;
    const std::optional<std::string>* parent = &self->parent;
    while (*parent) {
        const Row* up = find(std::string_view(**parent));
        if (!up || up == self) break;
        bool seen = false;
        for (const Row* r : chain) seen = seen || r == up;
        if (seen) break;
        chain.push_back(up);
        parent = &up->parent;
    }
    return {chain.rbegin(), chain.rend()};
}

template <EntryRow Row>
std::vector<const Row*> ancestors(const std::vector<Row>& rows, std::string_view id) {
    return ancestors(std::span<const Row>(rows), id);
}

// Opens every ancestor of the document in the expanded set so its row can
// be seen; the document's own state is left alone.
template <EntryRow Row, class Set>
void reveal_in_tree(std::span<const Row> rows, std::string_view id, Set& expanded) {
    for (const Row* r : ancestors(rows, id)) expanded.insert(std::string(r->id));
}

template <EntryRow Row, class Set>
void reveal_in_tree(const std::vector<Row>& rows, std::string_view id, Set& expanded) {
    reveal_in_tree(std::span<const Row>(rows), id, expanded);
}

}  // namespace velto::tree
