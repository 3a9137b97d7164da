#include "framework/platform/qt/painter.hpp"

#include <QImage>
#include <QPainter>

namespace fw::platform::qt {

void paint_scene(QPainter&, const Scene&) {}

std::expected<void, std::string> save_png(const Scene&, const std::filesystem::path&, Hsla) {
    return std::unexpected(std::string("not yet"));
}

std::expected<Bitmap, std::string> decode_image(std::string_view) { return std::unexpected(std::string("not yet")); }
void install_image_decoder() {}

}  // namespace fw::platform::qt
