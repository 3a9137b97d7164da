#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Files embedded into the executable: the assets/ tree (icons, editor icons,
// themes, guides, covers), the KaTeX script under "katex/" and its TrueType
// fonts under "fonts/katex/". Paths are relative, with "/" separators.
namespace fw::assets {

struct Asset {
    std::string_view path;
    std::span<const std::byte> bytes;

    // The bytes as text; every embedded file is followed by a NUL that is not
    // part of it, so data() may also be handed to C APIs expecting a C string.
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

// Every embedded file, sorted by path. The bytes live as long as the program.
std::span<const Asset> all();

// The bytes of the file at `path`, or nothing when no such file is embedded.
std::optional<std::span<const std::byte>> load(std::string_view path);
std::optional<std::string_view> load_text(std::string_view path);

// The paths that start with `prefix`, in path order. An empty prefix lists all.
std::vector<std::string_view> list(std::string_view prefix);

namespace detail {
struct Entry {
    const char* path;
    const unsigned char* begin;
    const unsigned char* end;
};
extern const Entry ENTRIES[];
extern const std::size_t ENTRY_COUNT;
}  // namespace detail

}  // namespace fw::assets
