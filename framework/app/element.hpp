#pragma once
// Elements: what a view's render returns each frame. The tree is rebuilt on
// every frame, laid out, prepainted (bounds known: hitboxes, element state,
// deferred layers) and painted into the window's scene.

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/style.hpp"
#include "framework/app/text_input.hpp"

namespace fw {

class Window;

// Element ids are a name, optionally with an integer; the pair is compared,
// never the bare number.
struct ElementId {
    std::string name;
    std::optional<std::int64_t> index;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string_view n) : name(n) {}
    ElementId(std::string n, std::int64_t i) : name(std::move(n)), index(i) {}
    bool operator==(const ElementId&) const = default;
    std::uint64_t hash() const;
    std::string text() const;
};

// The hash of the id path from the window root; keys state across frames.
using GlobalId = std::uint64_t;

class Element {
public:
    virtual ~Element() = default;
    virtual layout::NodeId request_layout(Window& window, App& app) = 0;
    virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
    virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

class AnyElement {
public:
    AnyElement() = default;
    explicit AnyElement(std::unique_ptr<Element> e) : element_(std::move(e)) {}
    explicit operator bool() const { return element_ != nullptr; }

    layout::NodeId request_layout(Window& window, App& app);
    // Bounds come from the layout, shifted by the window's element offset.
    void prepaint(Window& window, App& app);
    void paint(Window& window, App& app);
    // For elements laid out on their own (list items, deferred roots).
    Size layout_as_root(Size available, Window& window, App& app, bool fill_height = false, bool fill_width = true);
    void prepaint_at(Point origin, Window& window, App& app);
    Bounds bounds() const { return bounds_; }
    layout::NodeId node() const { return node_; }
    Element* get() const { return element_.get(); }

private:
    std::unique_ptr<Element> element_;
    layout::NodeId node_ = 0;
    Bounds bounds_;
    bool laid_out_ = false;
};

AnyElement text(std::string s);

template <class T>
AnyElement into_any(T&& value);

// Views: entities whose type has `render(Window&, Context<V>&)` returning an element.
template <class V>
concept View = requires(V& v, Window& w, Context<V>& cx) {
    v.render(w, cx);
};

class AnyView {
public:
    AnyView() = default;
    template <View V>
    AnyView(Entity<V> entity)
        : id_(entity.id()), render_([entity](Window& w, App& app) -> AnyElement {
              auto r = entity.update(app, [&](V& v, Context<V>& cx) { return into_any(v.render(w, cx)); });
              return r ? std::move(*r) : AnyElement{};
          }) {}
    EntityId entity_id() const { return id_; }
    AnyElement render(Window& window, App& app) const { return render_ ? render_(window, app) : AnyElement{}; }
    explicit operator bool() const { return bool(render_); }

private:
    EntityId id_ = 0;
    std::function<AnyElement(Window&, App&)> render_;
};

template <class T>
concept IntoElement = std::same_as<std::remove_cvref_t<T>, AnyElement> ||
    std::derived_from<std::remove_cvref_t<T>, Element> || std::convertible_to<T, std::string_view> ||
    requires(std::remove_cvref_t<T>&& v) {
    std::move(v).into_element();
} || requires(const std::remove_cvref_t<T>& v) {
    AnyView(v);
};

namespace detail {
class ViewElement : public Element {
public:
    explicit ViewElement(AnyView view) : view_(std::move(view)) {}
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    AnyView view_;
    AnyElement inner_;
};
}  // namespace detail

template <class T>
AnyElement into_any(T&& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::same_as<D, AnyElement>) return std::move(value);
    else if constexpr (std::derived_from<D, Element>) return AnyElement(std::make_unique<D>(std::move(value)));
    else if constexpr (std::convertible_to<T, std::string_view>) return text(std::string(std::string_view(value)));
    else if constexpr (requires { std::move(value).into_element(); }) return into_any(std::move(value).into_element());
    else return AnyElement(std::make_unique<detail::ViewElement>(AnyView(value)));
}

template <class Self>
class ParentElement {
public:
    template <IntoElement C>
    Self&& child(C&& c) {
        children_.push_back(into_any(std::forward<C>(c)));
        return static_cast<Self&&>(*static_cast<Self*>(this));
    }
    // Skips empty optionals, so `child(maybe_badge)` reads naturally.
    template <IntoElement C>
    Self&& child(std::optional<C>&& c) {
        if (c) children_.push_back(into_any(std::move(*c)));
        return static_cast<Self&&>(*static_cast<Self*>(this));
    }
    template <class Range>
    Self&& children(Range&& range) {
        for (auto&& c : range) children_.push_back(into_any(std::move(c)));
        return static_cast<Self&&>(*static_cast<Self*>(this));
    }
    std::vector<AnyElement>& children_list() { return children_; }

protected:
    std::vector<AnyElement> children_;
};

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;

class ScrollHandle;

// Listeners outlive the element tree (they serve events until the next
// frame), so they are shared with the window's dispatch table.
struct Listeners {
    struct Button {
        std::optional<MouseButton> button;  // empty: any button
        DispatchPhase phase = DispatchPhase::Bubble;
        bool out = false;
    };
    std::vector<std::pair<Button, Listener<MouseDownEvent>>> mouse_down;
    std::vector<std::pair<Button, Listener<MouseUpEvent>>> mouse_up;
    std::vector<std::pair<DispatchPhase, Listener<MouseMoveEvent>>> mouse_move;
    std::vector<std::pair<DispatchPhase, Listener<ScrollWheelEvent>>> scroll_wheel;
    std::vector<Listener<ClickEvent>> click;
    std::vector<std::function<void(bool, Window&, App&)>> hover;
    std::vector<Listener<FileDropEvent>> drag_move;
    std::vector<std::function<void(const std::vector<std::filesystem::path>&, Window&, App&)>> drop;
    bool empty() const {
        return mouse_down.empty() && mouse_up.empty() && mouse_move.empty() && scroll_wheel.empty() && click.empty() &&
               hover.empty() && drag_move.empty() && drop.empty();
    }
};

using FocusId = std::uint64_t;

// Names one focusable element across frames; copies name the same one.
class FocusHandle {
public:
    FocusHandle();
    FocusId id() const { return id_; }
    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // This element or one inside it (as last drawn) has the focus.
    bool contains_focused(const Window& window) const;
    bool operator==(const FocusHandle&) const = default;

private:
    FocusId id_;
};

// Keyboard side of an element; shared with the window's key dispatch tree.
struct KeyListeners {
    std::optional<FocusId> focus;
    std::optional<std::string> context;
    std::vector<std::pair<DispatchPhase, Listener<KeyDownEvent>>> key_down;
    // Each returns whether it took the action (false: not its action, or declined).
    std::vector<std::function<bool(ActionId, Window&, App&)>> actions;
    std::shared_ptr<InputHandler> input;
};

using StyleFn = std::function<StyleRefinement(StyleRefinement)>;

// Parts of a window that draws its own caption. The window system's caption
// behaviour applies there: a press in the drag area moves the window (a
// double press maximises or restores it), a click on a button runs its
// command, and the press goes no further up the tree.
enum class WindowControlArea : std::uint8_t { Drag = 0, Close = 1, Maximize = 2, Minimize = 3 };

struct Interactivity {
    std::optional<ElementId> id;
    std::optional<std::string> group;
    StyleFn hover_style;
    StyleFn active_style;
    std::optional<std::pair<std::string, StyleFn>> group_hover_style;
    std::optional<std::pair<std::string, StyleFn>> group_active_style;
    bool occlude = false;
    // Made with the first listener: most elements have none.
    std::shared_ptr<Listeners> listeners;
    std::shared_ptr<ScrollHandle> scroll_handle;
    std::function<void(Bounds, Window&, App&)> bounds_recorder;
    std::function<AnyView(Window&, App&)> tooltip;
    std::shared_ptr<KeyListeners> keys;  // null for elements without key input
    std::optional<WindowControlArea> window_control;

    GlobalId gid = 0;
    bool hitbox_needed(const Style& style) const;
    // `base` with the hover / active / group refinements in force for this
    // frame; null when none is, so the element shows `base` itself.
    std::shared_ptr<const Style> refine(const Style& base, Window& window) const;
    // Prepaint of an element without children: its recorded bounds, hitbox
    // and key node (one of its own, with nothing inside it).
    void prepaint_leaf(Bounds bounds, const Style& style, Window& window) const;
};

// Fluent listener and state-style methods shared by div, svg and img.
template <class Self>
class Interactive {
public:
#define FW_SELF return static_cast<Self&&>(*static_cast<Self*>(this))
    Interactivity& ia() { return static_cast<Self*>(this)->interactivity(); }

    Self&& id(ElementId id) {
        ia().id = std::move(id);
        FW_SELF;
    }
    Self&& group(std::string name) {
        ia().group = std::move(name);
        FW_SELF;
    }
    Self&& hover(StyleFn fn) {
        ia().hover_style = std::move(fn);
        FW_SELF;
    }
    Self&& active(StyleFn fn) {
        ia().active_style = std::move(fn);
        FW_SELF;
    }
    Self&& group_hover(std::string group, StyleFn fn) {
        ia().group_hover_style = {{std::move(group), std::move(fn)}};
        FW_SELF;
    }
    Self&& group_active(std::string group, StyleFn fn) {
        ia().group_active_style = {{std::move(group), std::move(fn)}};
        FW_SELF;
    }
    // Blocks hover and mouse events for everything painted beneath.
    Self&& occlude() {
        ia().occlude = true;
        FW_SELF;
    }
    // Hover and press styles stay the caller's; the command is the window's.
    Self&& window_control_area(WindowControlArea area) {
        ia().window_control = area;
        FW_SELF;
    }
    Self&& track_scroll(std::shared_ptr<ScrollHandle> handle) {
        ia().scroll_handle = std::move(handle);
        FW_SELF;
    }
    Self&& on_bounds(std::function<void(Bounds, Window&, App&)> fn) {
        ia().bounds_recorder = std::move(fn);
        FW_SELF;
    }
    // Built once the pointer has rested on the element for TOOLTIP_DELAY and
    // shown at the pointer + (1, 1) above everything; gone when it leaves.
    Self&& tooltip(std::function<AnyView(Window&, App&)> build) {
        ia().tooltip = std::move(build);
        FW_SELF;
    }

    Self&& on_mouse_down(MouseButton b, Listener<MouseDownEvent> fn) {
        listeners().mouse_down.push_back({{b, DispatchPhase::Bubble, false}, std::move(fn)});
        FW_SELF;
    }
    Self&& capture_mouse_down(MouseButton b, Listener<MouseDownEvent> fn) {
        listeners().mouse_down.push_back({{b, DispatchPhase::Capture, false}, std::move(fn)});
        FW_SELF;
    }
    Self&& on_mouse_down_out(Listener<MouseDownEvent> fn) {
        listeners().mouse_down.push_back({{std::nullopt, DispatchPhase::Bubble, true}, std::move(fn)});
        FW_SELF;
    }
    Self&& on_mouse_up(MouseButton b, Listener<MouseUpEvent> fn) {
        listeners().mouse_up.push_back({{b, DispatchPhase::Bubble, false}, std::move(fn)});
        FW_SELF;
    }
    Self&& capture_mouse_up(MouseButton b, Listener<MouseUpEvent> fn) {
        listeners().mouse_up.push_back({{b, DispatchPhase::Capture, false}, std::move(fn)});
        FW_SELF;
    }
    Self&& on_mouse_up_out(MouseButton b, Listener<MouseUpEvent> fn) {
        listeners().mouse_up.push_back({{b, DispatchPhase::Bubble, true}, std::move(fn)});
        FW_SELF;
    }
    Self&& on_mouse_move(Listener<MouseMoveEvent> fn) {
        listeners().mouse_move.push_back({DispatchPhase::Bubble, std::move(fn)});
        FW_SELF;
    }
    Self&& capture_mouse_move(Listener<MouseMoveEvent> fn) {
        listeners().mouse_move.push_back({DispatchPhase::Capture, std::move(fn)});
        FW_SELF;
    }
    Self&& on_scroll_wheel(Listener<ScrollWheelEvent> fn) {
        listeners().scroll_wheel.push_back({DispatchPhase::Bubble, std::move(fn)});
        FW_SELF;
    }
    Self&& capture_scroll_wheel(Listener<ScrollWheelEvent> fn) {
        listeners().scroll_wheel.push_back({DispatchPhase::Capture, std::move(fn)});
        FW_SELF;
    }
    Self&& on_click(Listener<ClickEvent> fn) {
        listeners().click.push_back(std::move(fn));
        FW_SELF;
    }
    Self&& on_hover(std::function<void(bool, Window&, App&)> fn) {
        listeners().hover.push_back(std::move(fn));
        FW_SELF;
    }
    Self&& on_drag_move(Listener<FileDropEvent> fn) {
        listeners().drag_move.push_back(std::move(fn));
        FW_SELF;
    }
    Self&& on_drop(std::function<void(const std::vector<std::filesystem::path>&, Window&, App&)> fn) {
        listeners().drop.push_back(std::move(fn));
        FW_SELF;
    }

    Self&& track_focus(const FocusHandle& handle) {
        keys().focus = handle.id();
        FW_SELF;
    }
    // Bindings with this context apply while the focus is on or inside this element.
    Self&& key_context(std::string context) {
        keys().context = std::move(context);
        FW_SELF;
    }
    Self&& on_key_down(Listener<KeyDownEvent> fn) {
        keys().key_down.push_back({DispatchPhase::Bubble, std::move(fn)});
        FW_SELF;
    }
    Self&& capture_key_down(Listener<KeyDownEvent> fn) {
        keys().key_down.push_back({DispatchPhase::Capture, std::move(fn)});
        FW_SELF;
    }
    // The listener takes the action unless it calls propagate().
    template <class A>
    Self&& on_action(Listener<A> fn) {
        keys().actions.push_back([fn = std::move(fn)](ActionId id, Window& w, App& app) {
            auto mine = app.actions().template id_of<A>();
            if (!mine || *mine != id) return false;
            app.set_propagating(false);
            fn(A{}, w, app);
            bool taken = !app.propagating();
            app.set_propagating(true);
            return taken;
        });
        FW_SELF;
    }
    // Receives typed text while this element is on the focus path.
    Self&& input_handler(std::shared_ptr<InputHandler> handler) {
        keys().input = std::move(handler);
        FW_SELF;
    }
#undef FW_SELF

private:
    Listeners& listeners() {
        auto& l = ia().listeners;
        if (!l) l = std::make_shared<Listeners>();
        return *l;
    }
    KeyListeners& keys() {
        auto& k = ia().keys;
        if (!k) k = std::make_shared<KeyListeners>();
        return *k;
    }
};

// Scroll position of one container, shareable with the view that owns it.
class ScrollHandle {
public:
    Point offset() const { return offset_; }  // content shift, <= 0 on each axis
    void set_offset(Point p) { offset_ = p; }
    Bounds bounds() const { return bounds_; }
    Size content_size() const { return content_size_; }
    Point max_offset() const;  // the most negative allowed offset
    std::optional<Bounds> bounds_for_item(std::size_t i) const;
    // Scrolls so that the child at `i` is fully visible at the next frame.
    void scroll_to_item(std::size_t i) { pending_item_ = i; }
    void scroll_to_bottom() { pending_bottom_ = true; }

    // Framework side.
    void update_layout(Bounds bounds, Size content, std::vector<Bounds> children);
    bool scroll_by(Point delta);  // returns whether the offset moved

private:
    Point clamp(Point p) const;
    Point offset_;
    Bounds bounds_;
    Size content_size_;
    std::vector<Bounds> child_bounds_;  // relative to the content origin
    std::optional<std::size_t> pending_item_;
    bool pending_bottom_ = false;
};

std::shared_ptr<ScrollHandle> scroll_handle();

class Div : public Element, public Styled<Div>, public Interactive<Div>, public ParentElement<Div> {
public:
    Style& style() { return style_; }
    Interactivity& interactivity() { return interactivity_; }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    const Style& computed() const { return refined_ ? *refined_ : style_; }

    Style style_;
    std::shared_ptr<const Style> refined_;
    Interactivity interactivity_;
    std::shared_ptr<ScrollHandle> scroll_;
    layout::NodeId node_ = 0;
};

Div div();

}  // namespace fw
