#pragma once
// Key presses as Qt reports them, turned into the framework's strokes.
//
// Qt's key code for a shifted symbol is the symbol itself ("&"), so on its
// own it cannot tell "cmd-shift-7" from "cmd-&". Under X11 and Wayland the
// native scan code is the XKB keycode, and the keyboard map names the key's
// unshifted character (level 0): with it a press carries key "7", Shift and
// the typed "&", and bindings written either way match. Without a map (the
// offscreen platform) the key code alone decides, with Shift folded into
// symbols.
//
// No Qt type appears here, so tests drive the mapping with a keymap built
// from layout names and no display.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/app/input.hpp"

struct xkb_keymap;

namespace fw::platform::qt {

struct NativeKey {
    int key = 0;  // Qt::Key
    Modifiers modifiers;
    std::string text;             // what Qt says the press typed
    std::uint32_t scan_code = 0;  // the XKB keycode; 0 when unknown
    std::uint32_t layout = 0;     // the active layout (XKB group)
    bool auto_repeat = false;
};

// The character that the key at `keycode` gives at `level` of `layout`
// (level 0: unshifted, 1: with Shift); none for keys without one there
// (named keys, dead keys, keypad navigation).
std::optional<std::string> level_character(xkb_keymap* keymap, std::uint32_t keycode, std::uint32_t layout,
                                           std::uint32_t level);

// None for modifier-only presses and keys the framework has no name for.
std::optional<KeyDownEvent> key_down_from(const NativeKey& key, xkb_keymap* keymap);

// The X server's keyboard map, read once and kept until forget_keymap();
// null when the platform offers none (offscreen, Wayland).
xkb_keymap* current_keymap();
// The layouts changed: read the map again at the next press.
void forget_keymap();

}  // namespace fw::platform::qt
