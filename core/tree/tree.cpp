#include "core/tree/tree.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velto::tree {

namespace {

std::uint64_t sibling_key(const TreeKey& k) {
    if (k.order != 0) return k.order;
    // A hostile creation time saturates instead of wrapping to the front.
    return k.created > UINT64_MAX / 1000 ? UINT64_MAX : k.created * 1000;
}

}  // namespace

IndexTree build_index_tree(std::span<const TreeKey> keys) {
    IndexTree tree;
    const std::size_t n = keys.size();
    // Each id stands for the first row that has it, so one table of the ids
    // serves every look-up below and the rest works on row positions.
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(n);
    std::vector<std::size_t> named(n);
    for (std::size_t i = 0; i < n; ++i) named[i] = first.try_emplace(keys[i].id, i).first->second;

    // The children of each id, under the position that stands for it.
    std::vector<std::vector<std::size_t>> kids(n);
    std::vector<std::size_t> parents;
    for (std::size_t i = 0; i < n; ++i) {
        const TreeKey& k = keys[i];
        auto parent = k.parent && *k.parent != k.id ? first.find(*k.parent) : first.end();
        if (parent == first.end()) {
            tree.roots.push_back(i);
            continue;
        }
        if (kids[parent->second].empty()) parents.push_back(parent->second);
        kids[parent->second].push_back(i);
    }

    // Rows not reached from a root hang on a cycle of parent links.
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::size_t> stack;
    for (std::size_t i : tree.roots) stack.push_back(named[i]);
    while (!stack.empty()) {
        const std::size_t id = stack.back();
        stack.pop_back();
        if (std::exchange(seen[id], 1)) continue;
        for (std::size_t c : kids[id]) stack.push_back(named[c]);
    }
    // Each of them becomes a root of its own, after the ordinary roots, and
    // leaves the children list it sat in; one pass per list keeps this linear.
    std::vector<std::uint8_t> flattened(n, 0);
    bool any_flattened = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::exchange(seen[named[i]], 1)) continue;
        flattened[named[i]] = 1;
        any_flattened = true;
        tree.roots.push_back(i);
    }
    if (any_flattened)
        for (std::size_t p : parents) std::erase_if(kids[p], [&](std::size_t c) { return flattened[named[c]] != 0; });

    tree.children.reserve(parents.size());
    for (std::size_t p : parents) {
        auto& list = kids[p];
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t a, std::size_t b) { return sibling_key(keys[a]) < sibling_key(keys[b]); });
        tree.children.emplace(keys[p].id, std::move(list));
    }
    return tree;
}

}  // namespace velto::tree
