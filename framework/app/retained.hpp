#pragma once
// A subtree kept from frame to frame while its key holds: built and laid out
// once, in a layout tree of its own at a given width, then only prepainted
// and painted again wherever its parent places it. Meant for the rows of a
// long grid, where a keystroke changes one row and the others stay.
//
// The key must cover everything the builder reads; the subtree is built
// again when the key or the width change. It is laid out again, without
// being built, when its place in the id path or the inherited text style
// change and, when one of its styles follows the pointer (hover, press,
// groups), when the hovered or pressed elements change. Its paint is
// replayed while nothing it could show has changed (place, clip, opacity,
// layer, pointer, layout; not with a scroller, text input or animation
// inside). Element state taken while building, laying out or painting stays
// alive while the subtree is reused.
// Not for subtrees holding views (a reused copy would not hear their
// notifications) or deferred layers. A list inside is replayed as it was
// drawn, so the key must cover its scroll position, and the subtree is not
// kept while the list waits to reveal an item. The root's margins are not
// part of the kept size.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/app/window.hpp"

namespace fw {

// A running 64-bit key over plain values (XXH3), for the keys of kept
// subtrees and the other render caches keyed the same way.
class KeyHasher {
public:
    KeyHasher() noexcept {}  // the buffer is left as it is: only what was added is read
    ~KeyHasher();
    KeyHasher(const KeyHasher&) = delete;
    KeyHasher& operator=(const KeyHasher&) = delete;
    KeyHasher& u64(std::uint64_t v) { return add(&v, sizeof v); }
    KeyHasher& f32(float v) { return add(&v, sizeof v); }  // by its bit pattern
    KeyHasher& flag(bool v) { return u64(v ? 1 : 0); }
    KeyHasher& text(std::string_view s);  // length first, so adjacent texts cannot run together
    std::uint64_t finish() const;

private:
    // Small values gather in the buffer and are hashed in one go; a key
    // that outgrows it streams the full buffer on.
    KeyHasher& add(const void* data, std::size_t size) {
        if (used_ + size > buffer_.size()) return spill(data, size);
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
        return *this;
    }
    KeyHasher& spill(const void* data, std::size_t size);
    struct Stream;
    std::array<unsigned char, 1024> buffer_;
    std::size_t used_ = 0;
    Stream* stream_ = nullptr;  // owned
};

// Called while rendering. `id` names the slot within the window (one user
// per frame; a second one with the same id gets a subtree of its own) and
// the element in the id path. `build` runs only when the slot holds no
// subtree built with `key` at `width`.
// `area`, when given, places the subtree in its parent grid (lines as
// `row_start` and the others take them) with no wrapper around it.
struct GridArea {
    layout::GridPlacement row, column;
};
AnyElement retained(Window& window, const ElementId& id, std::uint64_t key, float width,
                    const std::function<AnyElement()>& build, std::optional<GridArea> area = std::nullopt);

}  // namespace fw
