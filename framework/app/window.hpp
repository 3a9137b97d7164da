#pragma once
// A window and its frame: render the root view, lay out, prepaint, paint,
// present. Also the pointer: hit testing over this frame's hitboxes and the
// dispatch of mouse events to the listeners the last paint registered.

#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "framework/app/element.hpp"
#include "framework/app/platform.hpp"
#include "framework/layout/layout.hpp"
#include "framework/scene/scene.hpp"

namespace fw {

inline constexpr const char* WINDOW_CLOSED = "window closed";
inline constexpr Duration TOOLTIP_DELAY = std::chrono::milliseconds(500);
inline constexpr float MAX_CONTENT_SIZE = 16384;

// Runs after every frame of every window (the text system drops lines no
// frame asked for).
void set_frame_finished_hook(std::function<void()> hook);

class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const { return id_; }
    bool operator==(const WindowHandle&) const = default;

    // WINDOW_CLOSED when the window is gone.
    template <class F>
    auto update(App& app, F&& fn) const -> std::expected<std::invoke_result_t<F, Window&, App&>, std::string>;

private:
    std::uint64_t id_ = 0;
};

struct Hitbox {
    GlobalId gid = 0;
    Bounds bounds;
    bool occlude = false;
};

class Window {
public:
    Window(App& app, std::uint64_t id, std::unique_ptr<PlatformWindow> platform_window,
           std::function<AnyView(Window&, App&)> build_root);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::uint64_t id() const { return id_; }
    WindowHandle handle() const { return WindowHandle(id_); }
    PlatformWindow& platform_window() { return *platform_; }
    AnyView root_view() const { return root_; }

    Size viewport_size() const { return viewport_; }
    float scale_factor() const { return scale_; }
    Point mouse_position() const { return mouse_; }
    Modifiers modifiers() const { return modifiers_; }
    // The mouse button held down as the last pointer event reported it.
    std::optional<MouseButton> held_button() const { return held_button_; }
    bool is_maximized() const { return platform_->is_maximized(); }
    bool is_fullscreen() const { return platform_->is_fullscreen(); }
    bool is_active() const { return platform_->is_active(); }
    Appearance appearance() const { return platform_->appearance(); }
    Bounds window_bounds() const { return platform_->bounds(); }
    void minimize() { platform_->minimize(); }
    void zoom() { platform_->zoom(); }
    void toggle_fullscreen() { platform_->toggle_fullscreen(); }
    void start_window_move() { platform_->start_window_move(); }
    void set_cursor_hidden_until_move() { platform_->set_cursor_hidden_until_move(); }
    void set_title(const std::string& title) { platform_->set_title(title); }
    void activate() { platform_->activate(); }
    // Closes after the current event; should-close observers are not asked.
    void remove_window();
    // Closes as the system's close command does: the should-close callback
    // may keep the window open (false then).
    bool request_close();
    // The caption command of a window-control area (element.hpp).
    void run_window_control(WindowControlArea area);

    // Draw again after this frame (animations).
    void request_animation_frame();
    // Mark dirty and ask the platform for a frame.
    void refresh();
    bool dirty() const { return dirty_; }

    Subscription observe_bounds(std::function<void(Window&, App&)> fn);
    Subscription observe_activation(std::function<void(Window&, App&)> fn);
    Subscription observe_appearance(std::function<void(Window&, App&)> fn);
    // false keeps the window open when the user asks to close it.
    void on_should_close(std::function<bool(Window&, App&)> fn) { should_close_ = std::move(fn); }

    // Runs one frame now.
    void draw();
    // The window as it looks now: draws first when something changed, then
    // paints the scene into a bitmap at the scale factor.
    std::expected<Bitmap, std::string> capture();
    // Asks the window system for a content area of `size`, clamped to the
    // window's minimum size and MAX_CONTENT_SIZE on each side.
    void resize_content(Size size);
    const Scene& scene() const { return scene_; }
    std::uint64_t frames_drawn() const { return frames_; }

    // --- used by elements while rendering ---
    App& app() { return app_; }
    layout::LayoutTree& layout_tree() { return tree_; }
    layout::NodeId request_layout(const layout::Style& style, std::span<const layout::NodeId> children) {
        return tree_.add_node(style, children);
    }
    // Room for the child nodes of the elements being laid out: each one
    // pushes its children's nodes above the entries it found and takes them
    // off again once its own node is made.
    std::vector<layout::NodeId>& node_scratch() { return node_scratch_; }
    layout::NodeId request_measured_layout(const layout::Style& style, layout::MeasureFn measure) {
        return tree_.add_measured(style, std::move(measure));
    }
    // Id path: elements without an id get their child index, so state still
    // sticks to them while the tree keeps its shape.
    GlobalId enter_element(const std::optional<ElementId>& id);
    void exit_element();
    GlobalId current_gid() const { return gid_stack_.empty() ? 0 : gid_stack_.back().gid; }
    // Re-enters a stored id during prepaint and paint.
    void push_gid(GlobalId gid) { gid_stack_.push_back({gid, 0}); }
    void pop_gid() { gid_stack_.pop_back(); }

    const TextStyle& text_style() const { return text_styles_.back(); }
    void push_text_style(const TextStyleRefinement& r);
    void pop_text_style() { text_styles_.pop_back(); }

    void push_group(const std::string& name, GlobalId gid) { groups_[name].push_back(gid); }
    void pop_group(const std::string& name) { groups_[name].pop_back(); }
    std::optional<GlobalId> group_gid(const std::string& name) const;

    bool is_hovered(GlobalId gid) const { return hovered_.contains(gid); }
    bool is_pressed(GlobalId gid) const { return pressed_.contains(gid); }

    void insert_hitbox(GlobalId gid, Bounds bounds, bool occlude);
    const std::vector<Hitbox>& hitboxes() const { return hitboxes_; }
    Point element_offset() const { return offsets_.back(); }
    void push_element_offset(Point delta) { offsets_.push_back(offsets_.back() + delta); }
    void pop_element_offset() { offsets_.pop_back(); }
    void push_content_mask(Bounds b);
    void pop_content_mask() { masks_.pop_back(); }
    std::optional<ContentMask> content_mask() const {
        if (masks_.empty()) return std::nullopt;
        return ContentMask{masks_.back(), {}};
    }
    // Deferred elements are prepainted and painted after the page, lower
    // priorities first, then in the order they were met.
    void defer_draw(AnyElement* element, int priority);

    template <class T>
    std::shared_ptr<T> element_state(GlobalId gid) {
        Key key{gid, typeid(T)};
        if (auto it = state_next_.find(key); it != state_next_.end()) return std::static_pointer_cast<T>(it->second);
        std::shared_ptr<void> value;
        if (auto it = state_prev_.find(key); it != state_prev_.end()) value = std::move(it->second);
        else value = std::make_shared<T>();
        state_next_[key] = value;
        if (state_log_) state_log_->push_back({gid, typeid(T)});
        return std::static_pointer_cast<T>(value);
    }

    // --- kept subtrees (retained.hpp) ---
    // Exchanges the tree that elements lay out into and read their bounds from.
    void swap_layout_tree(layout::LayoutTree& other) { std::swap(tree_, other); }
    using StateKeys = std::vector<std::pair<GlobalId, std::type_index>>;
    // Element state taken while a log is set is noted in it; gives the log it replaces.
    StateKeys* log_state(StateKeys* log) {
        std::swap(state_log_, log);
        return log;
    }
    // Carries noted state into this frame for elements that are not built again.
    void keep_state(const StateKeys& keys);
    // Kept subtrees built so far (tests and benchmarks read it).
    std::uint64_t kept_builds() const { return kept_builds_; }
    void note_kept_build() { ++kept_builds_; }
    // Styles that follow the pointer (hover, press, groups) computed so far.
    std::uint64_t pointer_style_reads() const { return pointer_style_reads_; }
    void note_pointer_style() { ++pointer_style_reads_; }
    // A digest of the hovered and pressed elements, whatever their order.
    std::uint64_t pointer_state() const;
    // What a paint adds, recorded to be added again as it was.
    using MouseListenerFn = std::function<void(const PlatformInput&, DispatchPhase, Window&, App&)>;
    struct PaintMark {
        std::size_t primitives = 0;
        std::size_t listeners = 0;
        std::uint64_t cursor_sets = 0;
        std::uint64_t inputs = 0;
        std::uint64_t animations = 0;
    };
    struct PaintRecord {
        std::vector<Primitive> primitives;
        std::vector<MouseListenerFn> listeners;
        std::optional<CursorStyle> cursor;
    };
    PaintMark paint_mark() const;
    // None when the paint cannot be replayed: it registered a text input
    // handler or asked for an animation frame.
    std::optional<PaintRecord> paint_since(const PaintMark& mark) const;
    void replay_paint(const PaintRecord& record);
    std::uint32_t layer() const { return layer_; }
    // What a prepaint adds, recorded the same way: hitboxes, element bounds
    // and the effects elements ask to have run again (bounds recorders).
    using Effect = std::function<void(Window&, App&)>;
    struct PrepaintRecord {
        std::vector<Hitbox> hitboxes;
        std::vector<std::pair<std::uint64_t, Bounds>> bounds;  // by `bounds_key` of the element id
        std::vector<Effect> effects;
    };
    struct PrepaintMark {
        std::size_t hitboxes = 0;
        std::size_t key_nodes = 0;
        std::size_t deferred = 0;
        std::uint64_t scrolls = 0;
    };
    // Sets the record a prepaint notes into; gives the one it replaces.
    PrepaintRecord* log_prepaint(PrepaintRecord* log) {
        std::swap(prepaint_log_, log);
        return log;
    }
    bool logging_prepaint() const { return prepaint_log_ != nullptr; }
    // Notes an effect just run, to be run again when the prepaint is replayed.
    void note_prepaint_effect(Effect effect) {
        if (prepaint_log_) prepaint_log_->effects.push_back(std::move(effect));
    }
    PrepaintMark prepaint_mark() const;
    // Completes `record` with the hitboxes since `mark`; false when the
    // prepaint cannot be replayed (key nodes, deferred layers or scrollers in it).
    bool finish_prepaint_record(const PrepaintMark& mark, PrepaintRecord& record) const;
    void replay_prepaint(const PrepaintRecord& record, App& app);
    // Scroll containers prepainted so far: their offset can change a paint at the same place.
    void note_scroll_prepaint() { ++scroll_prepaints_; }

    // Element bounds of this frame, found by the id's text; the first one
    // recorded under a text answers.
    void record_element_bounds(const ElementId& id, Bounds b);
    std::optional<Bounds> bounds_of(const ElementId& id) const;

    void push_opacity(float o) { opacities_.push_back(opacities_.back() * o); }
    void pop_opacity() { opacities_.pop_back(); }
    float opacity() const { return opacities_.back(); }
    void paint_primitive(PrimitiveKind kind);
    void paint_quad(Quad q) { paint_primitive(std::move(q)); }
    void paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows);
    void paint_glyph_run(GlyphRunPrimitive run) { paint_primitive(std::move(run)); }
    void paint_underline(Underline u) { paint_primitive(u); }
    void paint_strikethrough(Strikethrough s) { paint_primitive(s); }
    void paint_path(PathPrimitive p) { paint_primitive(std::move(p)); }
    void paint_svg(SvgPrimitive s) { paint_primitive(std::move(s)); }
    void paint_image(ImagePrimitive i) { paint_primitive(std::move(i)); }

    // A listener for this frame's mouse events of one kind; it sees both
    // phases and checks the phase itself.
    template <class E>
    void on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> fn) {
        mouse_listeners_->push_back(
            [fn = std::move(fn)](const PlatformInput& input, DispatchPhase phase, Window& w, App& app) {
                if (auto* e = std::get_if<E>(&input)) fn(*e, phase, w, app);
            });
    }
    void set_cursor_style(CursorStyle c) {
        cursor_ = c;
        ++cursor_sets_;
    }

    // The pointer rests on `gid`: after TOOLTIP_DELAY its tooltip is built.
    void hover_tooltip(GlobalId gid, std::function<AnyView(Window&, App&)> build);
    void clear_tooltip(GlobalId gid);

    void dispatch_input(const PlatformInput& input);
    // A key press as dispatch_input delivers it; whether anything took it (a
    // listener that stopped it, a binding, pending or run, or a text handler
    // that received its character).
    bool dispatch_key(const KeyDownEvent& e);

    // --- text input ---
    // Registers, for this frame, the handler that receives typed text and
    // composition while `focus` is the focused handle; called during paint.
    // It wins over an `input_handler` on the focus path. `bounds` (window
    // coordinates) stands in for the caret when the handler cannot place it.
    void handle_input(const FocusHandle& focus, Bounds bounds, std::shared_ptr<InputHandler> handler);
    // What the input method sees of the focused handler; none without one.
    std::optional<InputMethodState> input_method_state();

    // --- keyboard ---
    // Key presses go through the focus path (the focused element and its
    // ancestors as last drawn): capture key-down listeners root first, then
    // the keymap's actions offered focused-first and then to the app, then
    // bubble key-down listeners focused-first, then the text it typed to the
    // nearest input handler. Each stage ends the press when it took it.
    void focus(FocusId id);
    void blur();
    std::optional<FocusId> focused() const { return focused_; }
    bool focus_path_contains(FocusId id) const;
    // Contexts on the focus path, root first.
    std::vector<std::string> context_path() const;
    PendingKeys& pending_keys() { return pending_keys_; }
    // Offers an action along the focus path, then to the app; whether it was taken.
    bool dispatch_action(ActionId id);
    void begin_key_node(std::shared_ptr<KeyListeners> keys);
    void end_key_node() {
        if (!key_stack_.empty()) key_stack_.pop_back();
    }

    void prevent_default() { default_prevented_ = true; }
    bool default_prevented() const { return default_prevented_; }

    // Presses waiting for their release, per element; cleared after each release.
    std::unordered_map<GlobalId, MouseDownEvent>& pending_clicks() { return pending_clicks_; }
    void set_pressed(GlobalId gid) { pressed_.insert(gid); }

private:
    friend class App;
    struct Key {
        GlobalId gid;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::size_t(k.gid * 0x9E3779B97F4A7C15ull) ^ k.type.hash_code();
        }
    };
    struct GidFrame {
        GlobalId gid;
        std::uint32_t next_child;
    };
    struct Deferred {
        AnyElement* element;
        int priority;
        std::size_t order;
        Point offset;
        std::vector<TextStyle> text_styles;
        std::vector<GidFrame> gids;
        std::optional<Bounds> mask;
        std::size_t key_parent;  // the declaring element's key node, or none
    };
    struct KeyNode {
        std::size_t parent;  // npos at a root
        std::shared_ptr<KeyListeners> keys;
    };
    static constexpr std::size_t kNoNode = std::size_t(-1);
    // The key listeners of the focused element and its ancestors, root first;
    // shared, so they outlive a handler that redraws the window meanwhile.
    std::vector<std::shared_ptr<KeyListeners>> focus_path() const;
    bool dispatch_key_down(const KeyDownEvent& e);
    bool dispatch_text(const std::string& text);
    void dispatch_composition(const CompositionEvent& e);
    // Shared, so the handler stays alive through a call that redraws.
    std::shared_ptr<InputHandler> focused_input_handler() const;
    // Ends a composition the input method still believes in (focus moved).
    void end_composition();
    // After a frame: tells the platform when the focused text or its caret moved.
    void check_input_method();
    std::unordered_set<GlobalId> hit_test(Point p) const;
    // Hit-tests the pointer again; a change of the hovered set redraws.
    void update_hover();
    void handle_resize(Size size, float scale);
    void notify_observers(std::vector<std::pair<std::uint64_t, std::function<void(Window&, App&)>>>& list);
    Subscription add_observer(std::vector<std::pair<std::uint64_t, std::function<void(Window&, App&)>>>& list,
                              std::function<void(Window&, App&)> fn);

    App& app_;
    std::uint64_t id_;
    std::unique_ptr<PlatformWindow> platform_;
    std::function<AnyView(Window&, App&)> build_root_;
    AnyView root_;
    Size viewport_;
    Size minimum_size_{1, 1};
    float scale_ = 1;
    Point mouse_{-1e9f, -1e9f};
    Modifiers modifiers_;
    bool dirty_ = true;
    bool drawing_ = false;
    bool animation_requested_ = false;
    std::uint64_t frames_ = 0;

    layout::LayoutTree tree_;
    std::vector<layout::NodeId> node_scratch_;
    // The scene of the last frame and the one before it, which the platform
    // may still show until the next present.
    Scene scene_, shown_;
    std::vector<GidFrame> gid_stack_;
    std::vector<TextStyle> text_styles_;
    std::map<std::string, std::vector<GlobalId>> groups_;
    std::vector<Hitbox> hitboxes_;
    std::unordered_set<GlobalId> hovered_;
    std::unordered_set<GlobalId> pressed_;
    std::optional<MouseButton> held_button_;
    std::vector<Point> offsets_{Point{}};
    std::vector<Bounds> masks_;
    std::vector<float> opacities_{1.f};
    std::uint32_t layer_ = 0;
    std::vector<Deferred> deferred_;
    std::unordered_map<Key, std::shared_ptr<void>, KeyHash> state_prev_, state_next_;
    StateKeys* state_log_ = nullptr;
    PrepaintRecord* prepaint_log_ = nullptr;
    std::uint64_t pointer_style_reads_ = 0;
    std::uint64_t cursor_sets_ = 0, input_registrations_ = 0, animation_requests_ = 0, scroll_prepaints_ = 0;
    std::uint64_t kept_builds_ = 0;
    // In the order recorded, under a 64-bit key of the id's text; a lookup
    // scans them, which suits the few lookups a frame makes.
    std::vector<std::pair<std::uint64_t, Bounds>> recorded_bounds_;
    // Shared so a dispatch keeps its table even if a frame replaces it meanwhile.
    std::shared_ptr<std::vector<MouseListenerFn>> mouse_listeners_ = std::make_shared<std::vector<MouseListenerFn>>();
    CursorStyle cursor_ = CursorStyle::Arrow;
    bool default_prevented_ = false;
    std::unordered_map<GlobalId, MouseDownEvent> pending_clicks_;
    std::unordered_set<EntityId> accessed_;
    std::vector<KeyNode> key_nodes_, key_nodes_next_;
    std::vector<std::size_t> key_stack_;
    std::optional<FocusId> focused_;
    PendingKeys pending_keys_;
    struct PaintedInput {
        FocusId focus = 0;
        Bounds bounds;
        std::shared_ptr<InputHandler> handler;
    };
    std::optional<PaintedInput> painted_input_, painted_input_next_;
    // What the input method last saw; a change makes it ask again.
    struct ImeSignature {
        std::optional<FocusId> focus;
        bool has_handler = false;
        std::optional<Utf16Selection> selection;
        std::optional<Utf16Range> marked;
        std::optional<Bounds> caret;
        bool operator==(const ImeSignature&) const = default;
    };
    ImeSignature ime_signature_;
    // The input method holds a preedit (its last step left marked text).
    bool ime_composing_ = false;
    // Inside our reset of the input method: what it sends then is its copy
    // of a composition this side has already ended.
    bool ime_resetting_ = false;
    void reset_input_method();
    // Text committed after the focus moved and before the newly focused
    // element painted its text handler: it goes there after the frame
    // rather than being lost.
    bool focus_moved_since_draw_ = false;
    std::optional<FocusId> held_focus_;
    std::string held_text_;
    // The input method's preedit for that element, shown once it has painted.
    std::optional<CompositionEvent> held_preedit_;
    // Focus moved onto an element that has not painted yet: it may well take
    // text, so the input method is neither turned off nor told anything until
    // the frame shows what the element is.
    bool awaiting_focused_paint() const { return focused_ && focus_moved_since_draw_; }
    bool hold_text(std::string_view text);
    void deliver_held_text();
    GlobalId tooltip_gid_ = 0;
    Task tooltip_task_;
    std::optional<AnyView> tooltip_view_;
    Point tooltip_origin_;
    AnyElement tooltip_element_;

    std::uint64_t next_observer_ = 1;
    std::vector<std::pair<std::uint64_t, std::function<void(Window&, App&)>>> bounds_observers_, activation_observers_,
        appearance_observers_;
    std::function<bool(Window&, App&)> should_close_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class F>
auto WindowHandle::update(App& app, F&& fn) const
    -> std::expected<std::invoke_result_t<F, Window&, App&>, std::string> {
    using R = std::invoke_result_t<F, Window&, App&>;
    Window* w = app.window(id_);
    if (!w) return std::unexpected(std::string(WINDOW_CLOSED));
    App::UpdateScope scope(app);
    if constexpr (std::is_void_v<R>) {
        fn(*w, app);
        return {};
    } else {
        return fn(*w, app);
    }
}

}  // namespace fw
