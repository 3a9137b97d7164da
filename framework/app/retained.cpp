/*
 * Keeps built subtrees from frame to frame and skips the passes whose inputs have not changed.
 * retained() looks up a Kept in the window's element state, builds a new one when the key or width
 * differ, and wraps it in a RetainedElement for this frame. That element's layout, prepaint and
 * paint each reuse what Kept holds or redo the work and record it again. They must run in that
 * order: layout sets the gid the other two push, and drops both records when it runs afresh.
 * KeyHasher turns plain values into keys.
 */
#include "framework/app/retained.hpp"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace fw {

// The digest is the one the streaming hash gives over the same bytes. The
// streaming state is made only for a key that outgrows the buffer.
struct KeyHasher::Stream {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> xxh{XXH3_createState(), &XXH3_freeState};
    // A created state has to be reset before its first update.
    Stream() { XXH3_64bits_reset(xxh.get()); }
};

// Defined here because Stream is complete only in this file. A key that never spilled has a null
// pointer, and deleting that does nothing.
KeyHasher::~KeyHasher() { delete stream_; }

// Flushes the buffer before taking the new bytes, so the stream sees everything in the order it
// was added. With 1020 bytes waiting, 8 more send the 1020 on and restart the buffer with used_ at
// 8; a piece of 2000 bytes goes straight to the stream and leaves the buffer empty.
KeyHasher& KeyHasher::spill(const void* data, std::size_t size) {
    if (!stream_) stream_ = new Stream;
    XXH3_64bits_update(stream_->xxh.get(), buffer_.data(), used_);
    used_ = 0;
    if (size > buffer_.size()) {
        XXH3_64bits_update(stream_->xxh.get(), data, size);
        return *this;
    }
    std::memcpy(buffer_.data(), data, size);
    used_ = size;
    return *this;
}

KeyHasher& KeyHasher::text(std::string_view s) {
    u64(s.size());
    // An empty view may have a null data pointer, which memcpy must not be given; the length 0 is
    // already in the key.
    if (!s.empty()) add(s.data(), s.size());
    return *this;
}

std::uint64_t KeyHasher::finish() const {
    if (!stream_) return XXH3_64bits(buffer_.data(), used_);
    // The digest is taken from a copy, so finish() leaves the hasher as it was and more values can
    // follow. A state on the stack needs the full struct, which the macro before the xxhash
    // include exposes.
    XXH3_state_t copy;
    XXH3_copyState(&copy, stream_->xxh.get());
    XXH3_64bits_update(&copy, buffer_.data(), used_);
    return XXH3_64bits_digest(&copy);
}

namespace {

// One built subtree with its own layout.
struct Kept {
    AnyElement child;
    layout::LayoutTree tree;
    Size size;
    std::uint64_t key = 0;
    float width = 0;
    std::uint64_t frame = 0;  // the last frame that drew it
    // False until the first request_layout, so a freshly built subtree cannot pass the fit test
    // there.
    bool laid_out = false;
    GlobalId gid = 0;
    TextStyle text_style;
    // Set when the last layout read a style that depends on the pointer; only then does a changed
    // pointer value force a new layout.
    bool follows_pointer = false;
    std::uint64_t pointer = 0;
    // The state each pass touched. A skipped pass does not ask for its state, so these lists go to
    // keep_state in its place.
    Window::StateKeys built_states, layout_states, paint_states;
    // The last paint, replayed while it would come out the same: same place,
    // clip, opacity, layer and pointer, no layout since and no scroller inside.
    struct PaintPlace {
        Point origin;
        std::optional<ContentMask> mask;
        float opacity = 1;
        std::uint32_t layer = 0;
        std::uint64_t pointer = 0;
        bool operator==(const PaintPlace&) const = default;
    };
    std::optional<Window::PaintRecord> painted;
    PaintPlace painted_at;
    // The last prepaint, replayed at the same place and clip with no layout since.
    std::optional<Window::PrepaintRecord> prepainted;
    Point prepainted_origin;
    std::optional<ContentMask> prepainted_mask;
    Window::StateKeys prepaint_states;
};

struct Slot {
    // Shared with the frame's RetainedElement, so replacing the slot's subtree does not destroy
    // one that an element still holds.
    std::shared_ptr<Kept> kept;
};

class RetainedElement : public Element {
public:
    RetainedElement(ElementId id, std::shared_ptr<Kept> kept, std::optional<GridArea> area)
        : id_(std::move(id)), kept_(std::move(kept)), area_(area) {}

    layout::NodeId request_layout(Window& window, App& app) override {
        gid_ = window.enter_element(id_);
        Kept& k = *kept_;
        // Width needs no test here, because another width makes retained() start a new Kept.
        const bool fits = k.laid_out && k.gid == gid_ && k.text_style == window.text_style() &&
                          (!k.follows_pointer || k.pointer == window.pointer_state());
        if (fits) {
            window.keep_state(k.built_states);
            window.keep_state(k.layout_states);
        } else {
            window.keep_state(k.built_states);
            k.layout_states.clear();
            Window::StateKeys* outer = window.log_state(&k.layout_states);
            const std::uint64_t reads = window.pointer_style_reads();
            // The child's nodes go into the kept tree, emptied first of the previous layout; the
            // second swap gives the window its own tree back.
            window.swap_layout_tree(k.tree);
            window.layout_tree().clear();
            // A negative, infinite or NaN width is laid out as 0. The height is unbounded, so the
            // content decides it.
            const float width = std::isfinite(k.width) ? std::max(k.width, 0.f) : 0.f;
            k.size = k.child.layout_as_root({width, std::numeric_limits<float>::infinity()}, window, app, false, true);
            window.swap_layout_tree(k.tree);
            window.log_state(outer);
            // Both records show the old layout and must not be replayed after this one.
            k.painted.reset();
            k.prepainted.reset();
            k.laid_out = true;
            k.gid = gid_;
            k.text_style = window.text_style();
            k.follows_pointer = window.pointer_style_reads() != reads;
            k.pointer = window.pointer_state();
        }
        window.exit_element();
        layout::Style leaf;
        leaf.width = layout::Length::px(k.size.width);
        leaf.height = layout::Length::px(k.size.height);
        // The content is already laid out at this size, so a flex parent must not squeeze the leaf
        // below it.
        leaf.flex_shrink = 0;
        if (area_) {
            leaf.grid_row = area_->row;
            leaf.grid_column = area_->column;
        }
        return window.request_layout(leaf, {});
    }

    void prepaint(Bounds bounds, Window& window, App& app) override {
        Kept& k = *kept_;
        const std::optional<ContentMask> mask = window.content_mask();
        if (k.prepainted && k.prepainted_origin == bounds.origin && k.prepainted_mask == mask) {
            window.replay_prepaint(*k.prepainted, app);
            window.keep_state(k.prepaint_states);
            return;
        }
        Window::PrepaintRecord record;
        Window::PrepaintRecord* outer = window.log_prepaint(&record);
        k.prepaint_states.clear();
        Window::StateKeys* outer_states = window.log_state(&k.prepaint_states);
        const Window::PrepaintMark mark = window.prepaint_mark();
        window.push_gid(gid_);
        window.swap_layout_tree(k.tree);
        const Point at = window.element_offset();
        // Pushes only the difference from the current offset: at offset (10, 20) with an origin of
        // (10, 120) that is (0, 100).
        window.push_element_offset({bounds.origin.x - at.x, bounds.origin.y - at.y});
        k.child.prepaint(window, app);
        window.pop_element_offset();
        window.swap_layout_tree(k.tree);
        window.pop_gid();
        window.log_state(outer_states);
        window.log_prepaint(outer);
        // A kept subtree being recorded around this one notes what it noted.
        if (outer) {
            outer->bounds.insert(outer->bounds.end(), record.bounds.begin(), record.bounds.end());
            outer->effects.insert(outer->effects.end(), record.effects.begin(), record.effects.end());
        }
        // Dropped first, so that a refused record leaves no older one to replay.
        k.prepainted.reset();
        if (window.finish_prepaint_record(mark, record)) {
            k.prepainted = std::move(record);
            k.prepainted_origin = bounds.origin;
            k.prepainted_mask = mask;
        } else {
            // A scroller inside may move its content: paint it afresh too.
            k.painted.reset();
        }
    }

    void paint(Bounds bounds, Window& window, App& app) override {
        Kept& k = *kept_;
        // The pointer state counts here even when follows_pointer is false, so a change in it
        // repaints without a new layout.
        const Kept::PaintPlace place{bounds.origin, window.content_mask(), window.opacity(), window.layer(),
                                     window.pointer_state()};
        if (k.painted && k.painted_at == place) {
            window.replay_paint(*k.painted);
            window.keep_state(k.paint_states);
            return;
        }
        k.paint_states.clear();
        Window::StateKeys* outer = window.log_state(&k.paint_states);
        const Window::PaintMark mark = window.paint_mark();
        window.push_gid(gid_);
        window.swap_layout_tree(k.tree);
        k.child.paint(window, app);
        window.swap_layout_tree(k.tree);
        window.pop_gid();
        window.log_state(outer);
        k.painted = window.paint_since(mark);
        k.painted_at = place;
    }

private:
    ElementId id_;
    std::shared_ptr<Kept> kept_;
    std::optional<GridArea> area_;
    GlobalId gid_ = 0;
};

// Slots live in the window's element state under a gid of their own.
GlobalId slot_gid(const ElementId& id) {
    // Depends on the id alone, not on its place in the id path, so equal ids share one slot across
    // the window. The product wraps at 64 bits, and a result of 0 becomes 1.
    const GlobalId g = (id.hash() ^ 0x52455441494E4544ull) * 0x100000001B3ull;
    return g == 0 ? 1 : g;
}

}  // namespace

AnyElement retained(Window& window, const ElementId& id, std::uint64_t key, float width,
                    const std::function<AnyElement()>& build, std::optional<GridArea> area) {
    auto slot = window.element_state<Slot>(slot_gid(id));
    const std::uint64_t frame = window.frames_drawn();
    std::shared_ptr<Kept> kept = slot->kept;
    // A width that is not a number never matches, so such a subtree is built each frame.
    const bool reuse = kept && kept->key == key && kept->width == width && kept->frame != frame;
    if (!reuse) {
        // If two callers use one id in frame 7, the first sets the frame to 7 and the second finds
        // it taken, builds its own copy and leaves the slot alone. In frame 8 the first can reuse
        // again, while the second builds once more.
        const bool taken = kept && kept->frame == frame;
        window.note_kept_build();
        kept = std::make_shared<Kept>();
        kept->key = key;
        kept->width = width;
        Window::StateKeys* outer = window.log_state(&kept->built_states);
        kept->child = build ? build() : AnyElement{};
        window.log_state(outer);
        // The slot's own user this frame keeps it; a second one draws its copy alone.
        if (!taken) slot->kept = kept;
    }
    kept->frame = frame;
    return AnyElement(std::make_unique<RetainedElement>(id, std::move(kept), area));
}

}  // namespace fw
