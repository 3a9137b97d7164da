/*
 * Gives the media tests a folder of their own on disk and image files built in memory. The byte
 * helpers turn widths, heights and lengths into big or little endian strings, and the image
 * builders join these into headers that carry a chosen size but no real picture.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <string_view>

namespace velto::media_test {

namespace fs = std::filesystem;

// One folder per test: CTest runs the tests of a file in parallel.
inline fs::path scratch(std::string_view name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir =
        fs::path(VELTO_TEST_OUTPUT) / "media" / fmt::format("{}.{}.{}", info->test_suite_name(), info->name(), name);
    // Clears what an earlier run left. A second call with the same name in one test would wipe the
    // first folder too.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The smallest headers each reader needs, with a little padding of pixels.
inline std::string png_bytes(std::uint32_t w, std::uint32_t h) {
    // The lengths are given because the second literal holds zero bytes, which would end it early.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x06\0\0\0", 5) + std::string(16, '\0');
}
inline std::string gif_bytes(std::uint32_t w, std::uint32_t h) {
    return "GIF89a" + le16(w) + le16(h) + std::string(8, '\0');
}
inline std::string jpeg_bytes(std::uint32_t w, std::uint32_t h, std::size_t app_len = 16) {
    // The length counts its own two bytes, so 16 is followed by 14 fillers; app_len must be at
    // least 2.
    std::string app = "\xFF\xE0" + std::string{static_cast<char>(app_len >> 8), static_cast<char>(app_len)} +
                      std::string(app_len - 2, 'x');
    std::string sof = std::string("\xFF\xC0\x00\x11\x08", 5) +
                      std::string{static_cast<char>(h >> 8), static_cast<char>(h)} +
                      std::string{static_cast<char>(w >> 8), static_cast<char>(w)} + std::string(10, '\x01');
    return std::string("\xFF\xD8", 2) + app + sof + "\xFF\xD9";
}

}  // namespace velto::media_test
