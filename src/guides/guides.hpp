#pragma once

// The built-in guides: twelve documents with their images, attachments,
// index and format marker, embedded under "guides/" and written once into a
// new library folder at start-up, before the library is opened.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velto::guides {

struct GuideFile {
    // Relative to the library root, "/" separators.
    std::string_view path;
    std::string_view bytes;
    // False only in a build whose asset tree lacks the file; installing then fails.
    bool embedded = false;
};

// The 21 files in the order they are written.
std::span<const GuideFile> guide_files();

// True when the root holds a staging folder left by an interrupted
// installation, or nothing but its ".lock" file. An entry that cannot be
// read counts as content, so a damaged listing never installs over it.
std::expected<bool, std::string> needs_install(const std::filesystem::path& root);

// Creates the root, and when it needs the guides writes them into
// ".guides-pending" under the library lock and moves "assets", "docs",
// "index.json" and "format.json" into the root, each only where the root has
// no entry of that name. The lock is released on every return, so the
// library can be opened afterwards in the same process. The error is the
// system's text of the step that failed.
std::expected<void, std::string> install_guides(const std::filesystem::path& root);

}  // namespace velto::guides
