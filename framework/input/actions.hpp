#pragma once

// Actions: unit commands known by name ("editor::Bold"). The registry keeps the
// name <-> id table so that stored shortcuts, menus and bindings can refer to an
// action by its text, and refuses a name registered twice.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace fw {

using ActionId = std::uint32_t;

// A value of one action. Actions carry no data, so two values are equal exactly
// when they are of the same action.
class Action {
public:
    Action(ActionId id, std::string_view name) : id_(id), name_(name) {}
    ActionId id() const { return id_; }
    std::string_view name() const { return name_; }
    bool operator==(const Action& other) const { return id_ == other.id_; }

private:
    ActionId id_;
    std::string_view name_;  // points into the registry, which outlives its actions
};

class ActionRegistry {
public:
    // Registers action type A under `name`. A name or a type registered twice is
    // an error (the text names the offender).
    template <class A>
    std::expected<ActionId, std::string> add(std::string_view name) {
        return add_entry(name, std::type_index(typeid(A)));
    }

    std::optional<ActionId> id_of(std::string_view name) const;
    template <class A>
    std::optional<ActionId> id_of() const {
        auto it = by_type_.find(std::type_index(typeid(A)));
        if (it == by_type_.end()) return std::nullopt;
        return it->second;
    }
    // The empty view for an unknown id.
    std::string_view name_of(ActionId id) const;

    // Builds an action from its name; nothing for an unknown name.
    std::optional<Action> build(std::string_view name) const;
    std::optional<Action> build(ActionId id) const;

    std::size_t size() const { return names_.size(); }
    // Differs between any two registries of one process, so a table of ids
    // looked up once can be kept with the serial and size it was made for.
    std::uint64_t serial() const { return serial_; }

private:
    std::expected<ActionId, std::string> add_entry(std::string_view name, std::type_index type);

    // unique_ptr keeps each name at a stable address for Action::name().
    std::vector<std::unique_ptr<std::string>> names_;
    std::unordered_map<std::string_view, ActionId> by_name_;
    std::unordered_map<std::type_index, ActionId> by_type_;
    std::uint64_t serial_ = next_serial();
    static std::uint64_t next_serial();
};

}  // namespace fw
