#pragma once
// Image blocks on the page: the state displays, the picture with its
// outline, resize handles and crop overlay, and the pure arithmetic of
// resizing and cropping. The editor's operations on them are members of
// `Editor` (view.hpp); this header holds what they share.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/services.hpp"

namespace velto::image {

using model::BlockId;

inline constexpr float MIN_SIDE = 32;
inline constexpr float HOVER_MARGIN = 9;

// ---- resize and crop arithmetic

// The width a resize drag gives: the pointer distance rounded to whole
// pixels, times direction and factor, kept within [32, max_width].
float resized_width(float start_x, float x, float start_width, float direction, float factor, float max_width);

// The crop box after a drag, as fractions (left, top, right, bottom) of the
// whole image, or none when the movement changes nothing it may.
struct CropDrag {
    fw::Point start_origin;
    fw::Size start_size;
    fw::Point start_pointer;
    fw::Size image;
    std::int8_t edge_x = 0;
    std::int8_t edge_y = 0;
    bool move = false;
};
std::optional<std::array<float, 4>> drag_crop_box(const CropDrag& drag, fw::Point pointer, bool lock);

// A crop value as stored: to 1/10000, halves away from zero, within [0, 1].
float round_crop_value(float v);

// The open dialog for one picture: it shows the accepted image files, with
// every file as the second choice; `prompt` labels its confirm button.
fw::PathPromptOptions image_file_prompt(std::string_view prompt);

// ---- the pieces

using Action = std::shared_ptr<std::function<void()>>;

fw::AnyElement spinner(std::string_view id, float size, fw::Hsla color, float period);
fw::AnyElement retry_link(const Action& action, std::string_view label);
fw::AnyElement render_image_state(float w, float h, bool missing, bool not_downloaded, fw::Hsla outline,
                                  const Action& action);
fw::AnyElement loading_placeholder();
std::function<fw::AnyElement()> failed_placeholder(float w, float h, fw::Hsla outline, Action action);
// The image toolbar's pieces, which the overlay layer arranges.
fw::Div toolbar_button(fw::ElementId id);
fw::Div toolbar_button_active(fw::Div button);
fw::Div toolbar_divider();

}  // namespace velto::image
