#pragma once

#include <span>
#include <string>
#include <string_view>

// One check per fuzz target. Each takes any bytes and returns what went
// wrong, or nothing: a crash or hang shows by itself, these add the
// properties a crash would not show (documents that change on their first
// save, writers whose output reads back as something else).
namespace velto::fuzz {

std::span<const std::string_view> target_names();

// Empty when the input is fine; the problem otherwise. An unknown target is
// a problem too.
std::string check(std::string_view target, std::string_view input);

}  // namespace velto::fuzz
