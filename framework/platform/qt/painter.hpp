#pragma once
// Paints a Scene with QPainter; shared by real windows and the test
// platform's PNG output. Only QPainter is named, and only by forward
// declaration, so including this costs no Qt headers.
//
// Hook for the text system: glyph runs are drawn by
//   void fw::platform::qt::paint_glyph_run(QPainter&, const fw::GlyphRunPrimitive&, const QRectF* reach);
// defined in a text_*.cpp file of this folder; with a reach, glyphs whose ink
// cannot fall inside it may be left out. Until that exists nothing is
// drawn for glyph runs (the reference is weak).

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "framework/scene/scene.hpp"

class QPainter;
class QRectF;
class QRegion;

namespace fw::platform::qt {

void paint_scene(QPainter& painter, const Scene& scene);
// The whole-pixel region of a repaint area (see fw::repaint_area).
QRegion area_region(std::span<const Bounds> area);
// Paints over `area` (window coordinates) only: white under it, then every
// primitive that reaches into it, clipped to it. The pixels inside equal a
// full paint's.
void repaint_scene(QPainter& painter, const Scene& scene, const QRegion& area);
// What a surface showing `before` repaints to show `after`, within `size`:
// all of it when `whole` (its pixels are lost) or at a fractional scale,
// which has no whole-pixel boxes.
QRegion repaint_region(const Scene& before, const Scene& after, bool whole);

// Pixels kept from frame to frame the way a window's backing store keeps
// them, each new scene painted over what changed only; the test platform's
// windows keep one on request, to hold partial repaints to full ones.
class RetainedImage {
public:
    RetainedImage();
    ~RetainedImage();
    // `shown` is the scene presented before, which the image holds.
    void present(const Scene& scene, const Scene& shown);
    std::expected<Bitmap, std::string> bitmap() const;
    // Device pixels the last present repainted.
    std::int64_t repainted() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
void paint_glyph_run(QPainter& painter, const GlyphRunPrimitive& run, const QRectF* reach = nullptr)
    __attribute__((weak));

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
