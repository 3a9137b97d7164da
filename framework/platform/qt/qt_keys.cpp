/*
 * Turns a native key press into a KeyDownEvent that carries both a key name and the typed
 * character. A first pass works from the Qt key code alone. For character keys, a second pass
 * looks the key up in the keymap and renames it after its unshifted character, so one physical key
 * keeps one name whether or not Shift is held. The X11 keymap is read on first use and cached
 * until forget_keymap drops it.
 */
#include "framework/platform/qt/qt_keys.hpp"

#include "framework/app/text_input.hpp"

#include <algorithm>
#include <memory>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QGuiApplication>
#include <QtCore/qnamespace.h>

namespace fw::platform::qt {
namespace {

const char* named_key(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; with one name for both, only the shift flag tells them
    // apart.
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Space: return "space";
    default: return nullptr;
    }
}

// Pressed alone these make no stroke. Unknown and zero codes are refused too, even if they carry
// text.
bool is_modifier_key(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_unknown ||
           key == 0;
}

bool is_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// Bytes of multi-byte UTF-8 characters lie outside A-Z, so "É" passes unchanged.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The stroke from the Qt key code alone: letters by name, Shift folded into
// symbols (the code already is the shifted symbol).
std::optional<Keystroke> stroke_from_key_code(const NativeKey& in, bool& character_key) {
    int key = in.key;
    character_key = false;
    if (is_modifier_key(key)) return std::nullopt;
    Keystroke k;
    k.control = in.modifiers.control;
    k.alt = in.modifiers.alt;
    k.shift = in.modifiers.shift;
    k.platform = in.modifiers.platform;
    const std::string& text = in.text;
    // A single control byte disqualifies the whole text, so the 0x03 of Ctrl+C never becomes
    // key_char. Bytes from 0x80 up pass, which lets UTF-8 text through.
    bool printable = !text.empty() && std::none_of(text.begin(), text.end(),
                                                   [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
    if (const char* name = named_key(key)) {
        k.key = name;
        if (key == Qt::Key_Space) k.key_char = " ";
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt has one code per letter, so case comes from Shift: Key_C with Shift gives key "c" and
        // key_char "C". Caps Lock shows only in the text, which may replace key_char below.
        char lower = char('a' + (key - Qt::Key_A));
        k.key = std::string(1, lower);
        k.key_char = std::string(1, k.shift ? char(lower - 'a' + 'A') : lower);
        character_key = true;
    } else if (key > 0x20 && key < 0x7f) {
        k.key = std::string(1, char(key));
        k.key_char = k.key;
        bool digit = key >= '0' && key <= '9';
        // "?" already implies Shift and drops the flag, while a digit code keeps it.
        if (!digit) k.shift = false;
        character_key = true;
    } else if (printable) {
        // Characters beyond ASCII, such as "é", have no range above and are named by their text.
        k.key = text;
        k.key_char = text;
        k.shift = false;
        character_key = true;
    } else {
        return std::nullopt;
    }
    // Without Ctrl the typed text is the layout's own character (AltGr symbols).
    if (printable && !k.control && !k.platform) k.key_char = text;
    return k;
}

struct KeymapCache {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    // Tells a keymap that was looked up and found missing from one not looked up yet.
    bool tried = false;
    // Nulls the pointers as well, so the destructor releases nothing twice after an earlier clear.
    void clear() {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        keymap = nullptr;
        context = nullptr;
        tried = false;
    }
    ~KeymapCache() { clear(); }
};

// The one keyboard map of the display connection (UI thread only).
KeymapCache& keymap_cache() {
    static KeymapCache cache;
    return cache;
}

}  // namespace

// The UTF-8 character a key gives at one shift level of a layout; level 0 is the bare key, level 1
// usually Shift. Nothing comes back for a key outside the map or a level the key lacks.
std::optional<std::string> level_character(xkb_keymap* keymap, std::uint32_t keycode, std::uint32_t layout,
                                           std::uint32_t level) {
    if (!keymap || keycode < xkb_keymap_min_keycode(keymap) || keycode > xkb_keymap_max_keycode(keymap))
        return std::nullopt;
    xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    // Also keeps the modulo below from dividing by zero.
    if (layouts == 0) return std::nullopt;
    // A group past the key's own layouts wraps, as XKB does by default.
    layout %= layouts;
    if (level >= xkb_keymap_num_levels_for_key(keymap, keycode, layout)) return std::nullopt;
    const xkb_keysym_t* syms = nullptr;
    int n = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
    // A level can hold no symbol or several; only a single one can name the key.
    if (n != 1) return std::nullopt;
    // A keysym without a character converts to 0, which the range check below rejects.
    char32_t cp = xkb_keysym_to_utf32(syms[0]);
    // Space, control characters and keys without a character have names of their own.
    if (cp <= 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xA0) || cp > 0x10FFFF) return std::nullopt;
    std::string out;
    append_utf8(cp, out);
    return out;
}

// Shift+1 on a US layout: the first pass gives key "!" without shift. The keymap has base "1" and
// shifted "!", so the event ends up with key "1", shift set and key_char still "!".
std::optional<KeyDownEvent> key_down_from(const NativeKey& in, xkb_keymap* keymap) {
    bool character_key = false;
    auto k = stroke_from_key_code(in, character_key);
    if (!k) return std::nullopt;
    if (character_key && keymap && in.scan_code != 0) {
        auto base = level_character(keymap, in.scan_code, in.layout, 0);
        // Empty when the key has no second level, and then equal to no key_char.
        auto shifted = level_character(keymap, in.scan_code, in.layout, 1);
        // Only a character of the key's first two levels names it by its
        // base: AltGr symbols ("@" on a German Q) keep their own name, so
        // they never trigger the key's letter bindings.
        bool from_base = base && (k->key_char.empty() || k->key_char == *base || k->key_char == shifted ||
                                  lower_ascii(k->key_char) == lower_ascii(*base));
        // Left empty when the character is not from the base, in which case the first pass's name
        // stands.
        std::string name;
        if (from_base) name = lower_ascii(*base);
        // Command chords on a non-Latin layout go by the Latin layout's key,
        // as "cmd-c" should still copy with a Cyrillic layout active.
        bool command = in.modifiers.control || in.modifiers.alt || in.modifiers.platform;
        // Ctrl with the Cyrillic key on the C position: its base is not ASCII, so the layouts are
        // tried in order and a US one gives "c". The first ASCII base wins; if no layout has one,
        // the name found so far stays.
        if (command && (!from_base || !is_ascii(name))) {
            xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, in.scan_code);
            for (xkb_layout_index_t l = 0; l < layouts; ++l) {
                auto latin = level_character(keymap, in.scan_code, l, 0);
                if (latin && is_ascii(*latin)) {
                    name = lower_ascii(*latin);
                    break;
                }
            }
        }
        if (!name.empty()) {
            k->key = std::move(name);
            // The key is now named by its unshifted character, so the Shift that the first pass
            // dropped for symbols has to come back.
            k->shift = in.modifiers.shift;
        }
    }
    return KeyDownEvent{std::move(*k), in.auto_repeat};
}

// The cache keeps the reference; callers only borrow the pointer. Null off xcb or when a step
// fails, and key_down_from then goes by key codes alone.
xkb_keymap* current_keymap() {
    KeymapCache& cache = keymap_cache();
    if (cache.tried) return cache.keymap;
    // Set ahead of the early returns, so a failure is remembered too and not retried on each call.
    cache.tried = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    // The XKB extension must be set up on the connection before the device and keymap calls below
    // can work.
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    cache.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!cache.context) return nullptr;
    cache.keymap = xkb_x11_keymap_new_from_device(cache.context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return cache.keymap;
}

// The next current_keymap call reads the map afresh. Pointers it returned earlier must not be used
// after this.
void forget_keymap() { keymap_cache().clear(); }

}  // namespace fw::platform::qt
