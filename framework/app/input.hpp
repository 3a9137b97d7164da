#pragma once
// Pointer and key input as the platform reports it and as listeners receive it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/app/text_input.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/input/keystroke.hpp"

namespace fw {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // Super
    bool function = false;
    bool operator==(const Modifiers&) const = default;
    // "cmd" means Ctrl on this platform.
    bool secondary() const { return control; }
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

enum class CursorStyle : std::uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    Crosshair,
    ClosedHand,
    OpenHand,
    ResizeLeftRight,
    ResizeUpDown,
    ResizeColumn,
    ResizeRow,
    OperationNotAllowed,
    DragCopy,
    None,
};

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
    bool operator==(const MouseDownEvent&) const = default;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
    bool operator==(const MouseUpEvent&) const = default;
};

struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
    bool operator==(const MouseMoveEvent&) const = default;
};

struct MouseExitEvent {
    Point position;
    Modifiers modifiers;
    bool operator==(const MouseExitEvent&) const = default;
};

// Wheels report lines, touchpads report pixels.
struct ScrollDelta {
    enum class Unit : std::uint8_t { Pixels, Lines };
    Unit unit = Unit::Pixels;
    Point delta;
    bool operator==(const ScrollDelta&) const = default;
    Point pixels(float line_height) const {
        return unit == Unit::Pixels ? delta : Point{delta.x * line_height, delta.y * line_height};
    }
};

struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
    bool operator==(const ScrollWheelEvent&) const = default;
};

struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
    int click_count() const { return up.click_count; }
    const Modifiers& modifiers() const { return up.modifiers; }
    bool operator==(const ClickEvent&) const = default;
};

// Outside files dragged over or dropped on a window.
struct FileDropEvent {
    enum class Phase : std::uint8_t { Entered, Moved, Submit, Exited };
    Phase phase = Phase::Moved;
    Point position;
    std::vector<std::filesystem::path> paths;
    bool operator==(const FileDropEvent&) const = default;
};

// A key press: the unshifted key name plus what it typed (`key_char`), so a
// binding may name either.
struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;  // auto-repeat
    bool operator==(const KeyDownEvent&) const = default;
};

// Committed text that came without a key press of its own (input methods).
struct TextInputEvent {
    std::string text;
    bool operator==(const TextInputEvent&) const = default;
};

// One step of an input-method composition, as the platform reports it. The
// committed text goes in first: it replaces the marked text if there is one,
// else `replace_length` UTF-16 units starting `replace_from` units from the
// caret (both zero: the selection). Then `preedit` becomes the new marked
// text at the caret; an empty preedit ends the composition, and with nothing
// committed that drops the marked text (a cancelled composition).
struct CompositionEvent {
    std::string commit;
    std::int64_t replace_from = 0;
    std::size_t replace_length = 0;
    std::string preedit;
    // The caret, or the highlighted clause, within the preedit (UTF-16).
    std::optional<Utf16Range> preedit_selection;
    bool operator==(const CompositionEvent&) const = default;
};

// Listeners see the capture phase first (outermost first), then the bubble
// phase (innermost first).
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

// Everything a platform window forwards; tag order = variant order.
using PlatformInput = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent,
                                   FileDropEvent, KeyDownEvent, TextInputEvent, CompositionEvent>;
inline std::size_t tag(const PlatformInput& e) { return e.index(); }

}  // namespace fw
