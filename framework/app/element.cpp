/*
 * Turns the element tree that a view renders into layout nodes, then hitboxes, then painted quads
 * and mouse listeners. AnyElement drives one element through request_layout, prepaint and paint in
 * that order, keeping the node and the bounds that the later passes need. Div is the container: it
 * resolves its hover and press styles during layout, places its children and updates scrolling in
 * prepaint, and draws and registers listeners in paint. The passes share the window's stacks (ids,
 * groups, text styles, offsets, masks), so each push needs its pop around the children. Listeners
 * capture ids and shared pointers, not the element, because they run after the tree may be gone.
 */
#include "framework/app/element.hpp"

#include <fmt/format.h>

#include "framework/app/window.hpp"

namespace fw {

// Equal ids hash equally, since this reads the same two fields that operator== compares.
std::uint64_t ElementId::hash() const {
    // FNV-1a over the name, then the index; a marker byte keeps ("a", 1) apart from "a".
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    if (index) {
        h = (h ^ 0xFF) * 1099511628211ull;
        // A negative index wraps to its unsigned 64-bit form, so -1 feeds eight 0xFF bytes.
        auto v = static_cast<std::uint64_t>(*index);
        // Takes the low byte first by shifting, which makes the hash independent of the machine's
        // byte order: index 258 (0x102) feeds 2, 1, then six zeros.
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

// Gives "row-3" for ("row", 3). Unlike the hash this is not unique: the plain name "row-3" yields
// the same text, so do not key state on it.
std::string ElementId::text() const { return index ? fmt::format("{}-{}", name, *index) : name; }

// Overwrites only the fields that are set, so whatever `s` inherited shows through the rest.
void TextStyleRefinement::apply_to(TextStyle& s) const {
    if (font_family) s.font_family = *font_family;
    if (font_fallbacks) s.font_fallbacks = *font_fallbacks;
    if (font_size) s.font_size = *font_size;
    if (line_height_px) s.line_height_px = *line_height_px;
    if (line_height_factor) {
        s.line_height_factor = *line_height_factor;
        // A factor given without a pixel height drops the inherited pixel height, so the two do
        // not compete. When the refinement sets both, both are kept.
        if (!line_height_px) s.line_height_px.reset();
    }
    if (font_weight) s.font_weight = *font_weight;
    if (italic) s.italic = *italic;
    if (color) s.color = *color;
    if (background) s.background = *background;
    if (underline) s.underline = *underline;
    if (strikethrough) s.strikethrough = *strikethrough;
    if (nowrap) s.nowrap = *nowrap;
    if (truncate) s.truncate = *truncate;
    if (line_clamp) s.line_clamp = *line_clamp;
    if (align) s.align = *align;
}

layout::NodeId AnyElement::request_layout(Window& window, App& app) {
    if (!element_) {
        // An empty AnyElement still gets a childless node with default style, so parents can treat
        // every child alike and node() refers to a real node.
        node_ = window.request_layout(layout::Style{}, {});
    } else {
        node_ = element_->request_layout(window, app);
    }
    laid_out_ = true;
    return node_;
}

void AnyElement::prepaint(Window& window, App& app) {
    // Without a layout node there are no bounds to look up, so prepaint before request_layout does
    // nothing, and paint checks the same flag.
    if (!laid_out_) return;
    // The tree knows nothing of scrolling or of where a separate root is placed; the window's
    // element offset adds that. The shifted result is stored, and paint reuses it.
    bounds_ = window.layout_tree().absolute_bounds(node_).offset(window.element_offset());
    if (element_) element_->prepaint(bounds_, window, app);
}

void AnyElement::paint(Window& window, App& app) {
    if (laid_out_ && element_) element_->paint(bounds_, window, app);
}

// Leaves the element unplaced: follow it with prepaint_at and then paint.
Size AnyElement::layout_as_root(Size available, Window& window, App& app, bool fill_height, bool fill_width) {
    request_layout(window, app);
    // The flags are passed on width first, the reverse of this function's own parameter order.
    // Both are bools, so a mix-up would still compile.
    window.layout_tree().compute(node_, available, fill_width, fill_height);
    return window.layout_tree().layout(node_).size;
}

// Needs an earlier layout_as_root or request_layout. The offset is in force only during prepaint,
// because every descendant stores its shifted bounds there.
void AnyElement::prepaint_at(Point origin, Window& window, App& app) {
    window.push_element_offset(origin);
    prepaint(window, app);
    window.pop_element_offset();
}

namespace detail {

layout::NodeId ViewElement::request_layout(Window& window, App& app) {
    // The view renders here, once per layout pass, and the result is kept so that prepaint and
    // paint work on the same tree that was laid out.
    inner_ = view_.render(window, app);
    return inner_.request_layout(window, app);
}

void ViewElement::prepaint(Bounds, Window& window, App& app) { inner_.prepaint(window, app); }
void ViewElement::paint(Bounds, Window& window, App& app) { inner_.paint(window, app); }

}  // namespace detail

// Covers whatever later asks whether this gid is hovered or pressed. That includes `group`, whose
// gid is queried by other elements' group styles, and the cursor and scroll overflow, which
// Div::paint tests against hover. Add any new hover-dependent feature here as well.
bool Interactivity::hitbox_needed(const Style& style) const {
    return (listeners && !listeners->empty()) || window_control || hover_style || active_style || group_hover_style ||
           group_active_style || occlude || group || tooltip || style.cursor ||
           style.layout.overflow_x == layout::Overflow::Scroll || style.layout.overflow_y == layout::Overflow::Scroll;
}

// Expects `gid` to be set already, as it is const and does not assign one.
void Interactivity::prepaint_leaf(Bounds bounds, const Style& style, Window& window) const {
    if (id) window.record_element_bounds(*id, bounds);
    if (hitbox_needed(style)) window.insert_hitbox(gid, bounds, occlude);
    if (keys) {
        window.begin_key_node(keys);
        window.end_key_node();
    }
}

// Must run after `gid` is set, since hover and press are looked up by it. In Div it runs during
// layout, before this frame's hitbox is inserted.
std::shared_ptr<const Style> Interactivity::refine(const Style& base, Window& window) const {
    if (!hover_style && !active_style && !group_hover_style && !group_active_style) return nullptr;
    // Told even when no style is in force right now, because the outcome still depends on the
    // pointer.
    window.note_pointer_style();
    std::optional<Style> s;
    // Each call builds on the result of the one before and starts from a copy of `base` the first
    // time, so `base` is never changed. The order below therefore sets precedence: group hover,
    // hover, group active, active. If hover and active both set a background, active wins while
    // pressed.
    auto apply = [&](const StyleFn& fn) { s = fn(StyleRefinement(s ? std::move(*s) : base)).take(); };
    if (group_hover_style) {
        // A group name that is not found gives no gid, and the style is simply not applied.
        auto g = window.group_gid(group_hover_style->first);
        if (g && window.is_hovered(*g)) apply(group_hover_style->second);
    }
    if (hover_style && window.is_hovered(gid)) apply(hover_style);
    if (group_active_style) {
        auto g = window.group_gid(group_active_style->first);
        if (g && window.is_pressed(*g)) apply(group_active_style->second);
    }
    if (active_style && window.is_pressed(gid)) apply(active_style);
    if (!s) return nullptr;
    return std::make_shared<const Style>(std::move(*s));
}

// A 300 px high container with 1000 px of content gives -700. With 200 px of content the
// difference is +100 and min makes it 0, so short content cannot scroll.
Point ScrollHandle::max_offset() const {
    return {std::min(0.f, bounds_.size.width - content_size_.width),
            std::min(0.f, bounds_.size.height - content_size_.height)};
}

Point ScrollHandle::clamp(Point p) const {
    Point m = max_offset();
    // std::clamp requires low <= high, which holds because max_offset never exceeds 0.
    return {std::clamp(p.x, m.x, 0.f), std::clamp(p.y, m.y, 0.f)};
}

// Converts from content coordinates to the window position as of the last update_layout. With
// origin 100, offset -50 and a child at 80, the item is at 130. An index past the last child gives
// nullopt.
std::optional<Bounds> ScrollHandle::bounds_for_item(std::size_t i) const {
    if (i >= child_bounds_.size()) return std::nullopt;
    return child_bounds_[i].offset(bounds_.origin + offset_);
}

// Runs in each prepaint of the scrolling container. Pending requests are resolved here because
// only now are the new child bounds known.
void ScrollHandle::update_layout(Bounds bounds, Size content, std::vector<Bounds> children) {
    bounds_ = bounds;
    content_size_ = content;
    child_bounds_ = std::move(children);
    // An index beyond the current children is dropped, not kept for a later frame, since the reset
    // below is unconditional.
    if (pending_item_ && *pending_item_ < child_bounds_.size()) {
        const Bounds& c = child_bounds_[*pending_item_];
        // Moves only as far as needed, and not at all if the child is already in view. In a 300 px
        // viewport at offset 0, a child spanning 500 to 540 ends at 540 > 300, so the offset
        // becomes 300 - 540 = -240 and the child sits at the bottom edge.
        if (c.top() + offset_.y < 0) offset_.y = -c.top();
        else if (c.bottom() + offset_.y > bounds.size.height) offset_.y = bounds.size.height - c.bottom();
        if (c.left() + offset_.x < 0) offset_.x = -c.left();
        else if (c.right() + offset_.x > bounds.size.width) offset_.x = bounds.size.width - c.right();
    }
    pending_item_.reset();
    // Comes after the item request, so the bottom wins on the y axis when both are pending.
    if (pending_bottom_) offset_.y = max_offset().y;
    pending_bottom_ = false;
    // Last, so that content that shrank, a larger container or an offset from set_offset cannot
    // leave the position out of range.
    offset_ = clamp(offset_);
}

// With a limit of -700, an offset of -680 and a delta of -40 stop at -700 and return true; the
// same delta again returns false. The wheel handler uses that to decide whether the event was used
// up.
bool ScrollHandle::scroll_by(Point delta) {
    Point next = clamp(offset_ + delta);
    bool moved = next != offset_;
    offset_ = next;
    return moved;
}

std::shared_ptr<ScrollHandle> scroll_handle() { return std::make_shared<ScrollHandle>(); }

Div div() { return Div{}; }

layout::NodeId Div::request_layout(Window& window, App& app) {
    interactivity_.gid = window.enter_element(interactivity_.id);
    // Done before layout because a refined style may change sizes as well as colours. The result
    // stays in `refined_`, so prepaint and paint see the same style.
    refined_ = interactivity_.refine(style_, window);
    const Style& style = computed();
    // Pushed before the children so that their group styles can find this gid. This element's own
    // refine has already run and does not see this push.
    if (interactivity_.group) window.push_group(*interactivity_.group, interactivity_.gid);
    const bool own_text = !style.text.empty();
    if (own_text) window.push_text_style(style.text);
    // The children's nodes gather on the window's scratch stack; each nested
    // element takes its own span above ours and gives it back.
    std::vector<layout::NodeId>& nodes = window.node_scratch();
    // If the stack holds 3 nodes on entry, two children land at 3 and 4, the span starts at 3, and
    // the resize below returns it to 3. Take the span only after the loop, as growth may move the
    // storage.
    const std::size_t first = nodes.size();
    for (auto& c : children_) {
        const layout::NodeId n = c.request_layout(window, app);
        nodes.push_back(n);
    }
    if (own_text) window.pop_text_style();
    if (interactivity_.group) window.pop_group(*interactivity_.group);
    window.exit_element();
    node_ = window.request_layout(style.layout, std::span<const layout::NodeId>(nodes).subspan(first));
    nodes.resize(first);
    return node_;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
    const GlobalId gid = interactivity_.gid;
    window.push_gid(gid);
    // Stays open around the children, so their key nodes nest inside this one.
    if (interactivity_.keys) window.begin_key_node(interactivity_.keys);
    if (interactivity_.id) window.record_element_bounds(*interactivity_.id, bounds);
    if (interactivity_.bounds_recorder) {
        interactivity_.bounds_recorder(bounds, window, app);
        // While the window is logging, it is handed a copy of the recorder with the same bounds,
        // so the call can be repeated without this element.
        if (window.logging_prepaint())
            window.note_prepaint_effect(
                [fn = interactivity_.bounds_recorder, bounds](Window& w, App& a) { fn(bounds, w, a); });
    }
    const Style& style = computed();
    if (interactivity_.hitbox_needed(style)) window.insert_hitbox(gid, bounds, interactivity_.occlude);

    const auto& lay = style.layout;
    bool scroll_x = lay.overflow_x == layout::Overflow::Scroll, scroll_y = lay.overflow_y == layout::Overflow::Scroll;
    // Clipping on either axis masks both, because the mask is the whole bounds rectangle.
    bool clip = lay.overflow_x != layout::Overflow::Visible || lay.overflow_y != layout::Overflow::Visible;
    Point offset;
    if (scroll_x || scroll_y) {
        window.note_scroll_prepaint();
        // Without a caller's handle the position lives in window state keyed by gid, so it carries
        // over while the id path stays the same.
        scroll_ = interactivity_.scroll_handle ? interactivity_.scroll_handle : window.element_state<ScrollHandle>(gid);
        auto& tree = window.layout_tree();
        // Taken from the tree, not from `bounds`, which already includes the element offset.
        // Subtracting two tree positions leaves child bounds relative to this container.
        Bounds self = tree.absolute_bounds(node_);
        std::vector<Bounds> kids;
        kids.reserve(children_.size());
        for (auto& c : children_) {
            Bounds b = tree.absolute_bounds(c.node());
            kids.push_back(b.offset({-self.origin.x, -self.origin.y}));
        }
        Size content = tree.layout(node_).content_size;
        // Makes content equal to the container on an axis that does not scroll, so its limit is 0
        // and the clamp holds its offset at 0.
        if (!scroll_x) content.width = bounds.size.width;
        if (!scroll_y) content.height = bounds.size.height;
        scroll_->update_layout(bounds, content, std::move(kids));
        // Read after update_layout, which may have moved it for a pending request or clamped it.
        offset = scroll_->offset();
    }
    if (clip) window.push_content_mask(bounds);
    window.push_element_offset(offset);
    for (auto& c : children_) c.prepaint(window, app);
    window.pop_element_offset();
    if (clip) window.pop_content_mask();
    if (interactivity_.keys) window.end_key_node();
    window.pop_gid();
}

namespace {

// Registered before the element's own listeners, so those still see the
// press in the bubble phase; the ancestors (a drag area around a button) do not.
void register_window_control(WindowControlArea area, GlobalId gid, Window& window) {
    window.on_mouse_event<MouseDownEvent>(
        [area, gid](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !w.is_hovered(gid)) return;
            app.stop_propagation();
            if (area == WindowControlArea::Drag) {
                // A triple press counts as a drag again; only exactly two presses maximise.
                if (e.click_count == 2) w.run_window_control(WindowControlArea::Maximize);
                else w.run_window_control(WindowControlArea::Drag);
                return;
            }
            // Buttons act on release over themselves, as system caption buttons do.
            w.pending_clicks()[gid] = e;
            w.set_pressed(gid);
            w.refresh();
        });
    // A drag area acts entirely on the press, so it needs no release handler.
    if (area == WindowControlArea::Drag) return;
    window.on_mouse_event<MouseUpEvent>([area, gid](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !w.is_hovered(gid)) return;
        // Ignores a release over the button when no press was recorded on it, such as one that
        // began elsewhere.
        if (!w.pending_clicks().contains(gid)) return;
        app.stop_propagation();
        w.run_window_control(area);
    });
}

void register_listeners(const Interactivity& ia, Window& window) {
    const GlobalId gid = ia.gid;
    if (ia.window_control) register_window_control(*ia.window_control, gid, window);
    // A group needs its press recorded even without an active style of its own, since other
    // elements' group_active styles ask whether its gid is pressed.
    bool wants_press = ia.active_style || ia.group.has_value();
    if (!ia.listeners && !wants_press && !ia.tooltip) return;
    // One shared empty set lets the code below use `L` without null checks when only a press style
    // or tooltip is wanted.
    static const auto no_listeners = std::make_shared<const Listeners>();
    std::shared_ptr<const Listeners> L = ia.listeners ? ia.listeners : no_listeners;
    if (!L->mouse_down.empty() || !L->click.empty() || wants_press) {
        bool has_click = !L->click.empty();
        window.on_mouse_event<MouseDownEvent>(
            [L, gid, has_click, wants_press](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                bool hovered = w.is_hovered(gid);
                for (auto& [b, fn] : L->mouse_down) {
                    if (b.phase != phase) continue;
                    if (b.out ? !hovered : (hovered && (!b.button || *b.button == e.button))) fn(e, w, app);
                    if (!app.propagating()) break;
                }
                // Stopping keeps the press from the ancestors, not from the
                // element itself: its pressed style and click still follow.
                if (phase == DispatchPhase::Bubble && hovered && e.button == MouseButton::Left) {
                    // Only a left press is remembered, so click listeners answer to the left
                    // button alone. The press event is kept to form the ClickEvent on release.
                    if (has_click) w.pending_clicks()[gid] = e;
                    if (wants_press) {
                        w.set_pressed(gid);
                        w.refresh();
                    }
                }
            });
    }
    if (!L->mouse_up.empty() || !L->click.empty()) {
        window.on_mouse_event<MouseUpEvent>([L, gid](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
            bool hovered = w.is_hovered(gid);
            for (auto& [b, fn] : L->mouse_up) {
                if (b.phase != phase) continue;
                if (b.out ? !hovered : (hovered && (!b.button || *b.button == e.button))) fn(e, w, app);
                // Returning here also skips the click, so a mouse_up listener can suppress it by
                // stopping propagation.
                if (!app.propagating()) return;
            }
            if (phase != DispatchPhase::Bubble || !hovered || L->click.empty()) return;
            // A click needs press and release on the same element: pressing on one and releasing
            // over another finds no entry here.
            auto it = w.pending_clicks().find(gid);
            if (it == w.pending_clicks().end() || it->second.button != e.button) return;
            ClickEvent click{it->second, e};
            for (auto& fn : L->click) {
                fn(click, w, app);
                if (!app.propagating()) return;
            }
        });
    }
    if (!L->mouse_move.empty()) {
        window.on_mouse_event<MouseMoveEvent>(
            [L, gid](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
                for (auto& [p, fn] : L->mouse_move) {
                    // Capture listeners see every move (drags); bubble ones only over the element.
                    if (p != phase || (phase == DispatchPhase::Bubble && !w.is_hovered(gid))) continue;
                    fn(e, w, app);
                    if (!app.propagating()) return;
                }
            });
    }
    if (!L->hover.empty()) {
        // Starts from the present state, so registering again on a new frame does not report a
        // hover that already held. The move and exit handlers share this one flag, so each change
        // is reported once.
        auto was = std::make_shared<bool>(window.is_hovered(gid));
        auto check = [L, gid, was](Window& w, App& app) {
            bool now = w.is_hovered(gid);
            if (now == *was) return;
            *was = now;
            for (auto& fn : L->hover) fn(now, w, app);
        };
        window.on_mouse_event<MouseMoveEvent>([check](const MouseMoveEvent&, DispatchPhase phase, Window& w, App& app) {
            if (phase == DispatchPhase::Bubble) check(w, app);
        });
        window.on_mouse_event<MouseExitEvent>([check](const MouseExitEvent&, DispatchPhase phase, Window& w, App& app) {
            if (phase == DispatchPhase::Bubble) check(w, app);
        });
    }
    if (!L->scroll_wheel.empty()) {
        window.on_mouse_event<ScrollWheelEvent>(
            [L, gid](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
                // Unlike moves, wheel events need the pointer over the element in the capture
                // phase too.
                if (!w.is_hovered(gid)) return;
                for (auto& [p, fn] : L->scroll_wheel) {
                    if (p != phase) continue;
                    fn(e, w, app);
                    if (!app.propagating()) return;
                }
            });
    }
    if (!L->drag_move.empty() || !L->drop.empty()) {
        window.on_mouse_event<FileDropEvent>(
            [L, gid](const FileDropEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase != DispatchPhase::Bubble || !w.is_hovered(gid)) return;
                if (e.phase == FileDropEvent::Phase::Submit) {
                    for (auto& fn : L->drop) {
                        fn(e.paths, w, app);
                        if (!app.propagating()) return;
                    }
                } else if (e.phase != FileDropEvent::Phase::Exited) {
                    for (auto& fn : L->drag_move) {
                        fn(e, w, app);
                        if (!app.propagating()) return;
                    }
                }
            });
    }
    if (ia.tooltip) {
        // Copied out because `ia` belongs to the element, while the handler runs later.
        auto build = ia.tooltip;
        window.on_mouse_event<MouseMoveEvent>(
            [gid, build](const MouseMoveEvent&, DispatchPhase phase, Window& w, App&) {
                if (phase != DispatchPhase::Bubble) return;
                if (w.is_hovered(gid)) w.hover_tooltip(gid, build);
                else w.clear_tooltip(gid);
            });
    }
}

void register_scroll(std::shared_ptr<ScrollHandle> handle, GlobalId gid, bool x, bool y, float line_height,
                     Window& window) {
    window.on_mouse_event<ScrollWheelEvent>(
        [handle, gid, x, y, line_height](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble || !w.is_hovered(gid)) return;
            // Deltas may come in lines, and the line height converts them to pixels.
            Point d = e.delta.pixels(line_height);
            // Shift turns a vertical wheel into horizontal scrolling.
            if (x && !y && d.x == 0) d = {d.y, 0};
            // For a container that scrolls only on x, a wheel of (0, -40) has become (-40, 0) by
            // now. Movement on an axis that does not scroll is discarded.
            if (!x) d.x = 0;
            if (!y) d.y = 0;
            // Stops the event only if something moved. At the end of its range a nested scroller
            // lets the wheel go on to the container around it.
            if (handle->scroll_by(d)) {
                w.refresh();
                app.stop_propagation();
            }
        });
}

}  // namespace

void Div::paint(Bounds bounds, Window& window, App& app) {
    const Style& style = computed();
    // Leaves before any push and before listeners are registered, and the children are skipped as
    // well.
    if (!style.visible) return;
    const GlobalId gid = interactivity_.gid;
    window.push_gid(gid);
    window.push_opacity(style.opacity);
    if (!style.shadows.empty()) window.paint_shadows(bounds, style.corner_radii, style.shadows);
    const auto& border = style.layout.border;
    bool has_border = border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0;
    // A fully transparent solid colour counts as no background, which saves a quad; any other kind
    // of background is drawn.
    bool has_bg = style.background &&
                  !(std::holds_alternative<Hsla>(*style.background) && std::get<Hsla>(*style.background).transparent());
    if (has_bg || (has_border && !style.border_color.transparent())) {
        Quad q;
        q.bounds = bounds;
        q.background = has_bg ? *style.background : Background{Hsla{}};
        q.border_widths = border;
        q.border_color = style.border_color;
        q.border_style = style.border_style;
        q.corner_radii = style.corner_radii;
        window.paint_quad(std::move(q));
    }
    register_listeners(interactivity_, window);
    const auto& lay = style.layout;
    bool scroll_x = lay.overflow_x == layout::Overflow::Scroll, scroll_y = lay.overflow_y == layout::Overflow::Scroll;
    if (scroll_ && (scroll_x || scroll_y)) {
        TextStyle ts = window.text_style();
        // This element's text style is not pushed until further down, so it is applied to a copy
        // here; otherwise wheel lines would use the parent's line height.
        style.text.apply_to(ts);
        register_scroll(scroll_, gid, scroll_x, scroll_y, ts.line_height(), window);
    }
    // Set before the children paint, so a hovered child can set its own cursor afterwards.
    if (style.cursor && window.is_hovered(gid)) window.set_cursor_style(*style.cursor);
    bool clip = lay.overflow_x != layout::Overflow::Visible || lay.overflow_y != layout::Overflow::Visible;
    if (clip) window.push_content_mask(bounds);
    const bool own_text = !style.text.empty();
    if (own_text) window.push_text_style(style.text);
    // No element offset is pushed here, unlike in prepaint: each child already stored its scrolled
    // bounds.
    for (auto& c : children_) c.paint(window, app);
    if (own_text) window.pop_text_style();
    if (clip) window.pop_content_mask();
    window.pop_opacity();
    window.pop_gid();
}

}  // namespace fw
