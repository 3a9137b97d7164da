#pragma once
// Paints a Scene with QPainter; shared by real windows and the test
// platform's PNG output. Only QPainter is named, and only by forward
// declaration, so including this costs no Qt headers.
//
// Hook for the text system: glyph runs are drawn by
//   void fw::platform::qt::paint_glyph_run(QPainter&, const fw::GlyphRunPrimitive&);
// defined in a text_*.cpp file of this folder. Until that exists nothing is
// drawn for glyph runs (the reference is weak).

#include <expected>
#include <filesystem>
#include <string>

#include "framework/scene/scene.hpp"

class QPainter;

namespace fw::platform::qt {

void paint_scene(QPainter& painter, const Scene& scene);
void paint_glyph_run(QPainter& painter, const GlyphRunPrimitive& run) __attribute__((weak));

// Renders at the scene's scale factor onto a white-free transparent canvas
// filled with `background` first.
std::expected<void, std::string> save_png(const Scene& scene, const std::filesystem::path& path,
                                          Hsla background = white());

// Paints the scene at its scale factor over `background` into straight-alpha
// RGBA pixels; the same painter as a window's, without a window.
std::expected<Bitmap, std::string> capture_scene(const Scene& scene, Hsla background = white());
// PNG bytes of a bitmap; registered as the framework's PNG encoder when a
// platform starts.
std::expected<std::string, std::string> encode_png(const Bitmap& bitmap);

// Decodes PNG, JPEG, GIF, WebP, BMP or TIFF bytes; registered as the
// framework's image decoder when a platform starts.
std::expected<Bitmap, std::string> decode_image(std::string_view bytes);
void install_image_decoder();

}  // namespace fw::platform::qt
