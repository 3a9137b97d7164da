#pragma once

// The fixed set of named actions. The names are stored in the user's
// shortcuts.json, so they are part of that file's format.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "framework/input/actions.hpp"

namespace velto::shortcuts {

inline constexpr std::size_t ACTION_COUNT = 119;

// In registration order: field::, workspace:: (18), image_viewer::, quick_note::,
// then editor:: with the three workspace actions bound by the editor tables.
extern const std::array<std::string_view, ACTION_COUNT> ACTION_NAMES;

// Registers every action; must run before the first binding or menu is made.
// Fails (naming the offender) only if a name is already in the registry.
std::expected<void, std::string> register_actions(fw::ActionRegistry& registry);

}  // namespace velto::shortcuts
