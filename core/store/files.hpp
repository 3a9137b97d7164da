#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velto::store {

// The library folder: $VELTO_MD_HOME when set (even when empty), else
// "Velto.md" in the user's Documents folder. Creates nothing, never fails.
std::filesystem::path library_root();

// Writes bytes through "<path>.tmp": write, fsync, close, rename over path,
// then fsync the folder so the rename itself survives a crash. On failure the
// target is untouched and the error text says what failed.
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velto::store
