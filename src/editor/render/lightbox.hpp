#pragma once
// The image viewer's state as the editor draws it, and the values each
// frame derives from it: the fades, where the picture goes, the toolbar's
// labels and which of its buttons act. Opening the viewer, fitting,
// clamping and decoding are the editor's viewer operations
// (image_viewer/viewer_ops.cpp); this is what drawing needs.

#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/element.hpp"
#include "framework/app/platform.hpp"
#include "framework/scene/scene.hpp"

namespace velto::lightbox {

using model::BlockId;

inline constexpr float FADE_SECONDS = 0.2f;
inline constexpr float MIN_ZOOM = 0.1f;
inline constexpr float MAX_ZOOM = 5;
inline constexpr float ZOOM_STEP = 1.15f;
inline constexpr float ZOOM_OUT_STEP = 0.86956525f;

struct ViewerState {
    bool open = false;
    std::vector<BlockId> images;
    std::size_t index = 0;
    fw::Instant opened{};
    std::optional<fw::Instant> closing;
    fw::Instant controls_changed{};
    bool controls_shown = true;
    bool refit_pending = false;
    fw::Size view;  // remembered viewport
    float zoom = 1;
    fw::Point pan;
    std::uint8_t rotation = 0;  // quarter turns
    bool actual_size = false;
    bool panning = false;
    bool moved = false;
    fw::Point press;
    fw::Point press_pan;
    // The turned picture, made in the background for (image, rotation).
    std::shared_ptr<const fw::Bitmap> rotated;
    std::optional<std::pair<BlockId, std::uint8_t>> rotated_for;
    fw::FocusHandle focus;
    // The last pointer movement, and the timer that hides the controls 5 s after it.
    fw::Instant last_activity{};
    std::shared_ptr<fw::Task> controls_timer;
    // One turned picture decodes at a time; a newer request waits in its place.
    bool decoding = false;
    std::optional<std::pair<BlockId, std::uint8_t>> waiting_decode;
};

// What the image module tells about the current picture.
struct ViewerImage {
    std::filesystem::path source;
    fw::Size natural;  // of the crop
    // The crop as fractions of the whole image: left, top, right, bottom.
    float crop_left = 0, crop_top = 0, crop_right = 1, crop_bottom = 1;
};

// How much of the viewer is faded out: an ease-out cubic while opening, a
// straight line while closing.
float hidden_fraction(const ViewerState& v, fw::Instant now);
// The close button's and toolbar's opacity as they fade in or out.
float controls_opacity(const ViewerState& v, fw::Instant now);
// True while something fades and further frames are needed.
bool animating(const ViewerState& v, fw::Instant now);

// The picture centred in the view, moved by the pan; a quarter turn swaps
// the natural sides.
fw::Bounds picture_box(fw::Size natural, std::uint8_t rotation, float zoom, fw::Point pan, fw::Size view);

struct Toolbar {
    std::string counter;  // "{i}/{n}"
    std::string zoom;     // "{z}%"
    bool prev = false;
    bool next = false;
    bool zoom_out = false;
    bool zoom_in = false;
    bool at_actual_size = false;  // the size button fits the page instead
    bool operator==(const Toolbar&) const = default;
};
Toolbar toolbar(const ViewerState& v);

// The zoom after a step, kept in [0.1, 5], and the pan scaled with it.
void zoom_by(ViewerState& v, float factor);

}  // namespace velto::lightbox
