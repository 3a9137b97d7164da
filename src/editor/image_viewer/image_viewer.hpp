#pragma once
// The image viewer's work outside drawing: the turned and cropped picture,
// the saved copy and the suggested name, all pure or blocking functions for
// background jobs; the editor's viewer operations are members of `Editor`.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/model.hpp"
#include "framework/scene/scene.hpp"

namespace velto::image {

// The pixel region of a crop on a W x H picture: halves away from zero, a
// side of 0 becomes 1, and the region stays within the picture.
struct PixelRegion {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRegion&) const = default;
};
PixelRegion crop_region(const model::CropRect& crop, std::uint32_t w, std::uint32_t h);

fw::Bitmap crop_bitmap(const fw::Bitmap& b, const PixelRegion& r);
// Quarter turns counter-clockwise: 1 takes (x, y) to (y, W - 1 - x).
fw::Bitmap rotate_bitmap(const fw::Bitmap& b, std::uint8_t turns);

// The viewer's picture of a regular file: decoded at full size, cropped,
// then turned; none for anything unreadable, undecodable or too large.
std::optional<fw::Bitmap> decode_viewer_image(const std::filesystem::path& path, const model::CropRect& crop,
                                              std::uint8_t rotation);

// "image." and the first extension of the source's format, told by its
// first bytes, else by its file name; "image.png" when neither tells.
std::string suggested_copy_name(std::string_view header_bytes, const std::filesystem::path& source);
bool writable_extension(std::string_view extension);

inline constexpr std::string_view SAVE_FAILED = "保存失败：{}";
inline constexpr std::string_view CANNOT_SAVE_FORMAT = "无法保存为该格式";

// Writes the copy through a temporary file in the destination's folder that
// is renamed into place; the error is the message to show.
std::expected<void, std::string> write_image_copy(const std::filesystem::path& source,
                                                  const std::filesystem::path& dest, const model::CropRect& crop);

}  // namespace velto::image
