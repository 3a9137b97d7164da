/*
 * Registers actions under a unique name and a unique type, and builds Action values from a name or
 * an id. An id is the action's index in names_, so the bounds checks here decide whether an id is
 * known.
 */
#include "framework/input/actions.hpp"

#include <atomic>

namespace fw {

std::uint64_t ActionRegistry::next_serial() {
    // Relaxed order suffices because the atomic increment alone makes each serial distinct.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::expected<ActionId, std::string> ActionRegistry::add_entry(std::string_view name, std::type_index type) {
    // All checks run before the first insertion, so a rejected entry changes nothing.
    if (name.empty()) return std::unexpected(std::string("an action needs a name"));
    if (by_name_.contains(name)) return std::unexpected("action \"" + std::string(name) + "\" is registered twice");
    if (by_type_.contains(type))
        return std::unexpected("action \"" + std::string(name) + "\" reuses the type of \"" +
                               std::string(name_of(by_type_.at(type))) + "\"");
    auto id = static_cast<ActionId>(names_.size());
    // Each string has its own heap allocation, so views from name_of stay valid when names_ grows.
    names_.push_back(std::make_unique<std::string>(name));
    by_name_.emplace(*names_.back(), id);
    by_type_.emplace(type, id);
    return id;
}

std::optional<ActionId> ActionRegistry::id_of(std::string_view name) const {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

std::string_view ActionRegistry::name_of(ActionId id) const {
    return id < names_.size() ? std::string_view(*names_[id]) : std::string_view();
}

std::optional<Action> ActionRegistry::build(std::string_view name) const {
    auto id = id_of(name);
    // Tests the optional, not the number, so id 0 counts as found.
    if (!id) return std::nullopt;
    return Action(*id, name_of(*id));
}

std::optional<Action> ActionRegistry::build(ActionId id) const {
    if (id >= names_.size()) return std::nullopt;
    return Action(id, name_of(id));
}

}  // namespace fw
