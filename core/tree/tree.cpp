#include "core/tree/tree.hpp"

#include <algorithm>
#include <unordered_set>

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
    std::unordered_set<std::string_view> ids;
    ids.reserve(keys.size());
    for (const auto& k : keys) ids.insert(k.id);

    auto has_real_parent = [&](const TreeKey& k) { return k.parent && *k.parent != k.id && ids.contains(*k.parent); };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (has_real_parent(keys[i])) {
            tree.children[*keys[i].parent].push_back(i);
        } else {
            tree.roots.push_back(i);
        }
    }

    // Rows not reached from a root hang on a cycle of parent links.
    std::unordered_set<std::string_view> seen;
    seen.reserve(keys.size());
    std::vector<std::string_view> stack;
    for (std::size_t i : tree.roots) stack.push_back(keys[i].id);
    while (!stack.empty()) {
        std::string_view id = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second) continue;
        if (auto it = tree.children.find(id); it != tree.children.end()) {
            for (std::size_t c : it->second) stack.push_back(keys[c].id);
        }
    }
    // Each of them becomes a root of its own, after the ordinary roots, and
    // leaves the children list it sat in; one pass per list keeps this linear.
    std::unordered_set<std::string_view> flattened;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!seen.insert(keys[i].id).second) continue;
        flattened.insert(keys[i].id);
        tree.roots.push_back(i);
    }
    if (!flattened.empty()) {
        for (auto& [parent, list] : tree.children) {
            std::erase_if(list, [&](std::size_t s) { return flattened.contains(keys[s].id); });
        }
    }

    for (auto& [parent, list] : tree.children) {
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t a, std::size_t b) { return sibling_key(keys[a]) < sibling_key(keys[b]); });
    }
    return tree;
}

}  // namespace velto::tree
