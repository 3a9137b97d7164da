/*
 * Takes a window from platform events to presented frames, and lets App open, find and close
 * windows. Events update the pointer, key or text state and run the listeners recorded by the last
 * draw; what changes the picture calls refresh(), which marks the window dirty and asks for a
 * frame. draw() then rebuilds hitboxes, key nodes, listeners and scene from the root view, the
 * deferred layers and the tooltip. Text typed before a newly focused element has painted is held
 * and handed over after the draw.
 */
#include "framework/app/window.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>

namespace fw {

namespace {
std::function<void()>& frame_finished_hook() {
    // One hook for the whole process, created on first use. Setting a new one replaces the old,
    // and draw() tests for an empty one before calling.
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void set_frame_finished_hook(std::function<void()> hook) { frame_finished_hook() = std::move(hook); }

namespace {
// Platform callbacks and timers hold the window weakly: a removed window is
// marked dead before it is destroyed, and they then do nothing.
bool live(const std::weak_ptr<bool>& alive) {
    // Two cases count as dead: the window is destroyed, so lock() gives null, or it is closed and
    // waiting for its deferred destruction, so the flag is false.
    auto a = alive.lock();
    return a && *a;
}

// The id path of every frame starts here, so ids are the same from frame to frame.
constexpr GlobalId ROOT_GID = 0x5EED;

// FNV-1a over the bytes of `id.text()`, without building the text.
std::uint64_t bounds_key(const ElementId& id) {
    std::uint64_t h = 1469598103934665603ull;
    auto put = [&h](char c) { h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull; };
    for (char c : id.name) put(c);
    if (id.index) {
        // A 64-bit number needs at most 20 characters, so to_chars has room enough. Name "row"
        // with index 3 is hashed as "row-3".
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *id.index).ptr;
        put('-');
        for (const char* c = digits; c != end; ++c) put(*c);
    }
    return h;
}
}  // namespace

std::expected<WindowHandle, std::string> App::open_window(const WindowOptions& options,
                                                          std::function<AnyView(Window&, App&)> build_root) {
    auto pw = platform_->open_window(options);
    if (!pw) return std::unexpected(std::string("无法打开窗口"));
    std::uint64_t id = next_window_id_++;
    auto window = std::make_unique<Window>(*this, id, std::move(pw), std::move(build_root));
    Window* raw = window.get();
    raw->minimum_size_ = options.minimum_size;
    // Registered before the root view is built, so that the builder can already find the window by
    // its id.
    windows_[id] = std::move(window);
    {
        UpdateScope scope(*this);
        if (raw->build_root_) raw->root_ = raw->build_root_(*raw, *this);
        // The builder is needed once; dropping it releases whatever it captured.
        raw->build_root_ = nullptr;
    }
    raw->refresh();
    return WindowHandle(id);
}

std::vector<WindowHandle> App::windows() const {
    std::vector<WindowHandle> out;
    for (auto& [id, w] : windows_) out.emplace_back(id);
    return out;
}

// Null for an id that was never used or whose window is closed. Keep the id and not the pointer
// across calls that may close windows.
Window* App::window(std::uint64_t id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

void App::remove_window(std::uint64_t id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Shared ownership makes the lambda below copyable, which it would not be with a unique_ptr
    // inside. Together with the erase that follows, the window is out of reach of lookups by id
    // while the object itself still exists for a listener that is running.
    std::shared_ptr<Window> closing(std::move(it->second));
    windows_.erase(it);
    *closing->alive_ = false;
    // Destroyed after the current event, never under a running listener.
    defer([closing](App&) mutable { closing.reset(); });
    if (windows_.empty() && quit_on_last_window_closed) quit();
}

void App::close_all_windows() {
    // Moves the map out first, so that windows_ is already empty while the destructors run. Unlike
    // remove_window(), this destroys the windows at once and does not consider quitting.
    auto windows = std::move(windows_);
    windows_.clear();
    windows.clear();
}

bool App::has_windows() const { return !windows_.empty(); }

// accessed_ holds the entities read during the window's last draw, so just the windows whose
// picture may depend on this entity are drawn again.
void App::mark_windows_for(EntityId id) {
    for (auto& [wid, w] : windows_)
        if (w->accessed_.contains(id) || w->root_.entity_id() == id) w->refresh();
}

void App::request_frames() {
    for (auto& [wid, w] : windows_) w->platform_->request_frame();
}

void App::note_access(EntityId id) {
    // Reads outside a draw are not noted, since no picture depends on them.
    if (drawing_) drawing_->accessed_.insert(id);
}

bool App::any_window_dirty() const {
    for (auto& [id, w] : windows_)
        if (w->dirty()) return true;
    return false;
}

void App::draw_dirty_windows() {
    // Runs before the dirty windows are collected, so that changes made by the callbacks are drawn
    // in this same pass.
    if (!next_frame_.empty()) run_next_frame_callbacks();
    // Ids are collected first because drawing can open or close windows, which would disturb a
    // loop over the map. Each id is looked up again before its draw.
    std::vector<std::uint64_t> ids;
    for (auto& [id, w] : windows_)
        if (w->dirty()) ids.push_back(id);
    for (auto id : ids)
        if (Window* w = window(id)) w->draw();
}

Window::Window(App& app, std::uint64_t id, std::unique_ptr<PlatformWindow> platform_window,
               std::function<AnyView(Window&, App&)> build_root)
    : app_(app), id_(id), platform_(std::move(platform_window)), build_root_(std::move(build_root)) {
    viewport_ = platform_->content_size();
    scale_ = platform_->scale_factor();
    // The bottom entry, so that push_text_style() has something to inherit from.
    text_styles_.push_back(TextStyle{});
    std::weak_ptr<bool> alive = alive_;
    PlatformWindowHandlers h;
    h.input = [this, alive](const PlatformInput& e) {
        if (live(alive)) dispatch_input(e);
    };
    // The callbacks run before the dirty test, so a window they dirty is drawn in this frame and
    // not the next.
    h.frame = [this, alive] {
        if (!live(alive)) return;
        if (app_.has_next_frame_callbacks()) app_.run_next_frame_callbacks();
        if (dirty_) draw();
    };
    h.resize = [this, alive](Size size, float scale) {
        if (live(alive)) handle_resize(size, scale);
    };
    h.active = [this, alive](bool) {
        if (!live(alive)) return;
        App::UpdateScope scope(app_);
        notify_observers(activation_observers_);
        refresh();
    };
    // Position alone changed, so the observers are told but no new frame is asked for, unlike in
    // handle_resize().
    h.moved = [this, alive] {
        if (!live(alive)) return;
        App::UpdateScope scope(app_);
        notify_observers(bounds_observers_);
    };
    h.appearance = [this, alive](Appearance) {
        if (!live(alive)) return;
        App::UpdateScope scope(app_);
        notify_observers(appearance_observers_);
        refresh();
    };
    // A dead window agrees to close, and so does a window with no callback set.
    h.should_close = [this, alive] {
        if (!live(alive)) return true;
        App::UpdateScope scope(app_);
        return should_close_ ? should_close_(*this, app_) : true;
    };
    h.input_method_state = [this, alive]() -> std::optional<InputMethodState> {
        if (!live(alive)) return std::nullopt;
        return input_method_state();
    };
    h.closed = [this, alive] {
        if (!live(alive)) return;
        app_.remove_window(id_);
    };
    platform_->set_handlers(std::move(h));
}

Window::~Window() {
    // Handlers go first, so that whatever the platform reports while closing no longer reaches a
    // window that is being destroyed.
    platform_->set_handlers({});
    platform_->close();
}

void Window::remove_window() { app_.remove_window(id_); }

// The polite way to close: the should_close_ callback can refuse, and the result tells whether the
// window went. remove_window() closes without asking.
bool Window::request_close() {
    App::UpdateScope scope(app_);
    if (should_close_ && !should_close_(*this, app_)) return false;
    remove_window();
    return true;
}

void Window::run_window_control(WindowControlArea area) {
    switch (area) {
    case WindowControlArea::Drag: start_window_move(); break;
    case WindowControlArea::Close: request_close(); break;
    case WindowControlArea::Maximize:
        zoom();
        refresh();  // the caption shows maximise or restore
        break;
    case WindowControlArea::Minimize: minimize(); break;
    }
}

void Window::request_animation_frame() {
    // Counted separately from the flag, because paint_since() compares the count: a subtree that
    // asked for another frame must not be recorded, as a replay would not ask again.
    ++animation_requests_;
    // During a draw the request is just noted, and draw() turns it into a refresh() as its last
    // step.
    if (drawing_) animation_requested_ = true;
    else refresh();
}

void Window::refresh() {
    dirty_ = true;
    platform_->request_frame();
}

// The subscription removes its entry by number, since positions shift as others leave. `list` has
// to be a member of this window: the lambda keeps a raw pointer to it and relies on alive_ to tell
// whether it still exists.
Subscription Window::add_observer(std::vector<std::pair<std::uint64_t, std::function<void(Window&, App&)>>>& list,
                                  std::function<void(Window&, App&)> fn) {
    std::uint64_t oid = next_observer_++;
    list.emplace_back(oid, std::move(fn));
    std::weak_ptr<bool> alive = alive_;
    auto* lp = &list;
    return Subscription([alive, lp, oid] {
        // Tests for destruction and not for the closed flag: a window that is closed but not yet
        // destroyed still has its lists, and erasing from them works.
        if (alive.expired()) return;
        std::erase_if(*lp, [&](auto& p) { return p.first == oid; });
    });
}

Subscription Window::observe_bounds(std::function<void(Window&, App&)> fn) {
    return add_observer(bounds_observers_, std::move(fn));
}
Subscription Window::observe_activation(std::function<void(Window&, App&)> fn) {
    return add_observer(activation_observers_, std::move(fn));
}
Subscription Window::observe_appearance(std::function<void(Window&, App&)> fn) {
    return add_observer(appearance_observers_, std::move(fn));
}

void Window::notify_observers(std::vector<std::pair<std::uint64_t, std::function<void(Window&, App&)>>>& list) {
    // An observer may add or remove observers, which would upset a loop over the real list. One
    // removed during the round is therefore still called in it, and one added waits for the next
    // round.
    auto copy = list;
    for (auto& [id, fn] : copy) fn(*this, app_);
}

void Window::handle_resize(Size size, float scale) {
    App::UpdateScope scope(app_);
    // Stored before the observers run, so that they read the new size and scale.
    viewport_ = size;
    scale_ = scale;
    notify_observers(bounds_observers_);
    refresh();
}

// Derives an id from the parent's id and the element's own part, so the same path gives the same
// id in the next frame and state can be found again. An element with an id keeps it when its
// siblings change; one without is known by its position. Each call needs a matching
// exit_element().
GlobalId Window::enter_element(const std::optional<ElementId>& id) {
    if (gid_stack_.empty()) gid_stack_.push_back({ROOT_GID, 0});
    GidFrame& parent = gid_stack_.back();
    std::uint64_t part = id ? id->hash() : (0xA5A5A5A5ull << 32) + parent.next_child;
    // Counts children with an id too: among an unnamed, a named and another unnamed child, the
    // last one uses position 2. Inserting a sibling before it therefore changes its id.
    ++parent.next_child;
    std::uint64_t gid = (parent.gid ^ part) * 0x100000001B3ull + (parent.gid >> 29);
    // 0 stands for "no element", for instance in tooltip_gid_, so it is never given out.
    if (gid == 0) gid = 1;
    gid_stack_.push_back({gid, 0});
    return gid;
}

void Window::exit_element() { gid_stack_.pop_back(); }

// Carries the state of a subtree that is not built in this frame over to the next one. What is not
// carried over is dropped when draw() replaces state_prev_ with state_next_. State already present
// for this frame wins, and keys without earlier state are skipped.
void Window::keep_state(const StateKeys& keys) {
    for (const auto& [gid, type] : keys) {
        const Key key{gid, type};
        if (state_next_.contains(key)) continue;
        auto it = state_prev_.find(key);
        if (it == state_prev_.end()) continue;
        state_next_.emplace(key, std::move(it->second));
        // A kept subtree inside one being built: the outer one keeps it too.
        if (state_log_) state_log_->push_back({gid, type});
    }
}

Window::PrepaintMark Window::prepaint_mark() const {
    // Sizes and counters at one moment; finish_prepaint_record() compares them with later values
    // to see what a subtree added.
    return {hitboxes_.size(), key_nodes_next_.size(), deferred_.size(), scroll_prepaints_};
}

bool Window::finish_prepaint_record(const PrepaintMark& mark, PrepaintRecord& record) const {
    // Key nodes, deferred layers and scroll prepaints cannot be replayed from a record, so a
    // subtree that added one of them is refused and `record` stays as it was. Otherwise its
    // hitboxes are those added since the mark: with 5 before and 8 now, entries 5 to 7.
    if (key_nodes_next_.size() != mark.key_nodes || deferred_.size() != mark.deferred ||
        scroll_prepaints_ != mark.scrolls || hitboxes_.size() < mark.hitboxes)
        return false;
    record.hitboxes.assign(hitboxes_.begin() + std::ptrdiff_t(mark.hitboxes), hitboxes_.end());
    return true;
}

void Window::replay_prepaint(const PrepaintRecord& record, App& app) {
    // Appended at the point where the subtree would have added them itself, because hit_test()
    // reads the order as front to back.
    hitboxes_.insert(hitboxes_.end(), record.hitboxes.begin(), record.hitboxes.end());
    recorded_bounds_.insert(recorded_bounds_.end(), record.bounds.begin(), record.bounds.end());
    if (prepaint_log_)
        prepaint_log_->bounds.insert(prepaint_log_->bounds.end(), record.bounds.begin(), record.bounds.end());
    for (const Effect& e : record.effects) e(*this, app);
    // A kept subtree being recorded around this one notes them too; copied only then.
    if (prepaint_log_)
        prepaint_log_->effects.insert(prepaint_log_->effects.end(), record.effects.begin(), record.effects.end());
}

Window::PaintMark Window::paint_mark() const {
    return {scene_.primitives.size(), mouse_listeners_->size(), cursor_sets_, input_registrations_,
            animation_requests_};
}

std::optional<Window::PaintRecord> Window::paint_since(const PaintMark& mark) const {
    // Neither an input registration nor an animation request is part of a record, so a replay
    // would lose it. No record means the subtree has to be painted again.
    if (input_registrations_ != mark.inputs || animation_requests_ != mark.animations) return std::nullopt;
    if (scene_.primitives.size() < mark.primitives || mouse_listeners_->size() < mark.listeners) return std::nullopt;
    PaintRecord r;
    r.primitives.assign(scene_.primitives.begin() + std::ptrdiff_t(mark.primitives), scene_.primitives.end());
    r.listeners.assign(mouse_listeners_->begin() + std::ptrdiff_t(mark.listeners), mouse_listeners_->end());
    // Compares the number of calls and not the cursor, since a subtree that sets the same cursor
    // as before has still set it.
    if (cursor_sets_ != mark.cursor_sets) r.cursor = cursor_;
    return r;
}

void Window::replay_paint(const PaintRecord& record) {
    scene_.primitives.insert(scene_.primitives.end(), record.primitives.begin(), record.primitives.end());
    mouse_listeners_->insert(mouse_listeners_->end(), record.listeners.begin(), record.listeners.end());
    if (record.cursor) set_cursor_style(*record.cursor);
}

// A digest of what is hovered and pressed, so that two moments can be compared by one number.
// Nothing hovered or pressed gives 0.
std::uint64_t Window::pointer_state() const {
    // Summed mixes: the same sets give the same digest in any order.
    auto mix = [](std::uint64_t v, std::uint64_t salt) {
        v = (v ^ salt) * 0x9E3779B97F4A7C15ull;
        return v ^ (v >> 31);
    };
    std::uint64_t d = 0;
    // The two sums use different salts, so hovering an element and pressing it give different
    // digests.
    for (GlobalId g : hovered_) d += mix(g, 0x686F766572ull);
    for (GlobalId g : pressed_) d += mix(g, 0x7072657373ull);
    return d;
}

void Window::push_text_style(const TextStyleRefinement& r) {
    // A full copy with the changes laid over it, so the top of the stack alone answers for the
    // whole chain of ancestors.
    TextStyle s = text_styles_.back();
    r.apply_to(s);
    text_styles_.push_back(std::move(s));
}

std::optional<GlobalId> Window::group_gid(const std::string& name) const {
    auto it = groups_.find(name);
    if (it == groups_.end() || it->second.empty()) return std::nullopt;
    // Groups of the same name can nest; the innermost one counts.
    return it->second.back();
}

void Window::insert_hitbox(GlobalId gid, Bounds bounds, bool occlude) {
    // Clipped to the visible part, so that content scrolled out of view does not react to the
    // pointer. A box clipped down to nothing is still recorded, and draw() can still find the
    // tooltip's element by it.
    if (!masks_.empty()) bounds = bounds.intersect(masks_.back());
    hitboxes_.push_back({gid, bounds, occlude});
}

void Window::push_content_mask(Bounds b) {
    // Each entry is already cut to the ones below it, so looking at the top is enough. A child
    // cannot widen the mask of its parent.
    if (!masks_.empty()) b = b.intersect(masks_.back());
    masks_.push_back(b);
}

void Window::defer_draw(AnyElement* element, int priority) {
    // Keeps the surroundings of the place of declaration, since the stacks will have moved on when
    // the layer is drawn. Masks are left out, so a menu is not cut off by the scroll area it was
    // opened from. The element is a raw pointer and must stay alive until the draw is over.
    deferred_.push_back({element,
                         priority,
                         deferred_.size(),
                         element_offset(),
                         text_styles_,
                         gid_stack_,
                         {},
                         key_stack_.empty() ? kNoNode : key_stack_.back()});
}

void Window::record_element_bounds(const ElementId& id, Bounds b) {
    const std::uint64_t key = bounds_key(id);
    recorded_bounds_.push_back({key, b});
    if (prepaint_log_) prepaint_log_->bounds.push_back({key, b});
}

std::optional<Bounds> Window::bounds_of(const ElementId& id) const {
    const std::uint64_t key = bounds_key(id);
    // Searches in recording order, so with duplicate ids the first one recorded is returned.
    for (const auto& [k, b] : recorded_bounds_)
        if (k == key) return b;
    return std::nullopt;
}

void Window::paint_primitive(PrimitiveKind kind) {
    float opacity = opacities_.back();
    if (opacity <= 0) return;
    if (!masks_.empty()) {
        const Bounds& mask = masks_.back();
        // An empty mask hides everything, whatever the kind, so this test comes before the extent
        // is looked at.
        if (mask.empty()) return;
        // Clipped away entirely (rows scrolled out of view): not worth painting.
        std::optional<Bounds> extent;
        // Kinds not named here have no extent and are kept. A shadow reaches beyond its box, so it
        // is tested with twice its blur added on each side: a blur of 10 still counts 20 px
        // outside.
        if (auto* q = std::get_if<Quad>(&kind)) extent = q->bounds;
        else if (auto* sh = std::get_if<Shadow>(&kind)) extent = sh->bounds.inset(-2 * sh->blur);
        else if (auto* sv = std::get_if<SvgPrimitive>(&kind)) extent = sv->bounds;
        else if (auto* im = std::get_if<ImagePrimitive>(&kind)) extent = im->bounds;
        if (extent && !extent->intersects(mask)) return;
    }
    scene_.primitives.push_back({std::move(kind), content_mask(), opacity, layer_});
}

void Window::paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows) {
    for (const auto& s : shadows) {
        Bounds b = bounds.offset(s.offset);
        // A 100 by 40 box at the origin with offset (0, 2) and spread 4 becomes 108 by 48 at (-4,
        // -2). A strongly negative spread ends at size 0 and not below.
        b.origin.x -= s.spread;
        b.origin.y -= s.spread;
        b.size.width = std::max(0.f, b.size.width + 2 * s.spread);
        b.size.height = std::max(0.f, b.size.height + 2 * s.spread);
        Corners<float> r = radii;
        // Corners change with the spread: a radius of 6 becomes 10 with a spread of 4, and 0 with
        // a spread of -8.
        for (float* c : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left}) *c = std::max(0.f, *c + s.spread);
        paint_primitive(Shadow{b, r, s.color, std::max(0.f, s.blur)});
    }
}

void Window::hover_tooltip(GlobalId gid, std::function<AnyView(Window&, App&)> build) {
    // Repeated calls for the same element leave the running timer alone; otherwise each call would
    // start the delay again and the tooltip might never show.
    if (tooltip_gid_ == gid) return;
    clear_tooltip(tooltip_gid_);
    tooltip_gid_ = gid;
    std::weak_ptr<bool> alive = alive_;
    tooltip_task_ = app_.after(TOOLTIP_DELAY, [this, alive, gid, build](App& app) {
        // By the time the delay is over the window may be closed or another element may have taken
        // the tooltip.
        if (!live(alive) || tooltip_gid_ != gid) return;
        tooltip_view_ = build(*this, app);
        // Uses the pointer's position when the tooltip appears, not the one where the hover began.
        tooltip_origin_ = mouse_ + Point{1, 1};
        refresh();
    });
}

void Window::clear_tooltip(GlobalId gid) {
    // An element can clear just its own tooltip, so a late call from the one left behind does not
    // remove its successor's.
    if (gid == 0 || tooltip_gid_ != gid) return;
    tooltip_gid_ = 0;
    tooltip_task_.cancel();
    if (tooltip_view_) {
        tooltip_view_.reset();
        refresh();
    }
}

std::unordered_set<GlobalId> Window::hit_test(Point p) const {
    std::unordered_set<GlobalId> out;
    // Goes from the last hitbox recorded to the first, which is from front to back. An occluding
    // box is itself hit but hides what lies behind it: with A, an occluding B and C recorded in
    // that order under the point, the result is B and C.
    for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it) {
        if (!it->bounds.contains(p)) continue;
        out.insert(it->gid);
        if (it->occlude) break;
    }
    return out;
}

void Window::update_hover() {
    auto now = hit_test(mouse_);
    // Compares first, because draw() ends with this call: refreshing without a change would ask
    // for frames without end.
    if (now != hovered_) {
        hovered_ = std::move(now);
        refresh();
    }
}

void Window::draw() {
    // A draw started from within a draw of the same window, for example through capture(), returns
    // at once and leaves the buffers to the outer one.
    if (drawing_) return;
    drawing_ = true;
    ++frames_;
    App::UpdateScope scope(app_);
    // Kept and put back at the end, as this draw may run while another window's is under way;
    // note_access() would otherwise credit that window's reads wrongly.
    Window* previous = app_.drawing_;
    app_.drawing_ = this;
    accessed_.clear();
    // Cleared before rendering, so that a refresh() from inside the draw is not lost and leads to
    // another frame.
    dirty_ = false;
    animation_requested_ = false;
    viewport_ = platform_->content_size();
    scale_ = platform_->scale_factor();
    tree_.clear();
    // The scene on the window stays as it is while the next one is built in the other buffer.
    std::swap(scene_, shown_);
    scene_.clear();
    hitboxes_.clear();
    // A new list instead of a cleared one: dispatch_input() may still be walking the old one
    // through its own shared_ptr.
    mouse_listeners_ = std::make_shared<std::vector<MouseListenerFn>>();
    key_nodes_next_.clear();
    key_stack_.clear();
    painted_input_next_.reset();
    deferred_.clear();
    recorded_bounds_.clear();
    gid_stack_ = {{ROOT_GID, 0}};
    text_styles_ = {TextStyle{}};
    groups_.clear();
    offsets_ = {Point{}};
    masks_.clear();
    opacities_ = {1.f};
    layer_ = 0;
    cursor_ = CursorStyle::Arrow;

    {
        AnyElement root = root_.render(*this, app_);
        if (root) {
            layout::NodeId node = root.request_layout(*this, app_);
            tree_.compute(node, viewport_);
            root.prepaint(*this, app_);
            // Deferred layers may defer further layers; each batch goes by priority.
            for (std::size_t i = 0; i < deferred_.size(); ++i) {
                // Sorts just the layers not yet handled. With priorities 1 and 0 the 0 goes first;
                // if it defers another 0, that one comes before the 1. The stable sort keeps equal
                // priorities in order of declaration.
                std::stable_sort(deferred_.begin() + long(i), deferred_.end(),
                                 [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; });
                Deferred& d = deferred_[i];
                offsets_ = {d.offset};
                text_styles_ = d.text_styles;
                gid_stack_ = d.gids;
                masks_.clear();
                // A layer's keys go on to the element that declared it, so a
                // focused field in a dialog still reaches its window's actions.
                key_stack_.clear();
                if (d.key_parent != kNoNode) key_stack_.push_back(d.key_parent);
                // May append to deferred_, so `d` must not be used after this call; the next round
                // fetches its entry afresh.
                d.element->prepaint(*this, app_);
            }
            offsets_ = {Point{}};
            masks_.clear();
            text_styles_ = {TextStyle{}};
            gid_stack_ = {{ROOT_GID, 0}};
            // A tooltip whose element is no longer drawn goes with it.
            if (tooltip_view_ && std::none_of(hitboxes_.begin(), hitboxes_.end(),
                                              [&](const Hitbox& h) { return h.gid == tooltip_gid_; })) {
                tooltip_view_.reset();
                tooltip_gid_ = 0;
            }
            // Taken over before painting, so that focus_path() already answers from the new tree.
            // The tooltip is prepainted later, so its key nodes do not become part of it.
            key_nodes_ = std::move(key_nodes_next_);
            key_nodes_next_.clear();
            key_stack_.clear();
            tooltip_element_ = AnyElement{};
            if (tooltip_view_) {
                tooltip_element_ = tooltip_view_->render(*this, app_);
                tooltip_element_.layout_as_root(viewport_, *this, app_, false, false);
                tooltip_element_.prepaint_at(tooltip_origin_, *this, app_);
                offsets_ = {Point{}};
                gid_stack_ = {{ROOT_GID, 0}};
            }
            root.paint(*this, app_);
            for (std::size_t i = 0; i < deferred_.size(); ++i) {
                Deferred& d = deferred_[i];
                // The root paints on layer 0. With two deferred layers they get 1 and 2, and the
                // tooltip gets 3.
                layer_ = std::uint32_t(i + 1);
                text_styles_ = d.text_styles;
                gid_stack_ = d.gids;
                masks_.clear();
                // A deferred layer starts fully opaque and does not fade along with the element
                // that declared it.
                opacities_ = {1.f};
                d.element->paint(*this, app_);
            }
            if (tooltip_element_) {
                layer_ = std::uint32_t(deferred_.size() + 1);
                masks_.clear();
                opacities_ = {1.f};
                tooltip_element_.paint(*this, app_);
            }
        }
        tooltip_element_ = AnyElement{};
        // Entries point at elements without owning them, so they are dropped while `root` is still
        // alive.
        deferred_.clear();
        painted_input_ = std::move(painted_input_next_);
        painted_input_next_.reset();
        // State that was neither used nor kept in this frame ends here with the old map.
        state_prev_ = std::move(state_next_);
        state_next_.clear();
        scene_.size = viewport_;
        scene_.scale = scale_;
        platform_->present(scene_, shown_);
        platform_->set_cursor(cursor_);
        if (auto& hook = frame_finished_hook()) hook();
        app_.drawing_ = previous;
    }
    // Cleared before the steps below, because held text and input method calls run handlers that
    // may want to draw or ask for frames. The text is delivered first, so that the check after it
    // reports the caret behind that text.
    drawing_ = false;
    deliver_held_text();
    check_input_method();
    // The new layout may have moved something under the pointer.
    update_hover();
    if (animation_requested_) refresh();
}

bool Window::dispatch_key(const KeyDownEvent& e) {
    App::UpdateScope scope(app_);
    const Keystroke& k = e.keystroke;
    // A key event carries its modifiers in the keystroke, so they are copied here; the visit in
    // dispatch_input() is not reached for keys.
    modifiers_ = Modifiers{k.control, k.alt, k.shift, k.platform, k.function};
    bool taken = dispatch_key_down(e);
    check_input_method();
    return taken;
}

std::expected<Bitmap, std::string> Window::capture() {
    // Brings the scene up to date first, so the picture includes changes that are still waiting
    // for a frame.
    if (dirty_) draw();
    return platform_->capture(scene_);
}

void Window::resize_content(Size size) {
    auto side = [](float v, float least) {
        if (!(v == v)) v = least;  // NaN
        // std::clamp requires the lower bound not to exceed the upper, hence the min() for a very
        // large minimum. With a minimum of 400, both 100 and NaN give 400.
        return std::clamp(v, std::min(least, MAX_CONTENT_SIZE), MAX_CONTENT_SIZE);
    };
    Size least = minimum_size_;
    platform_->resize_content({side(size.width, least.width), side(size.height, least.height)});
}

void Window::dispatch_input(const PlatformInput& input) {
    App::UpdateScope scope(app_);
    if (auto* key = std::get_if<KeyDownEvent>(&input)) {
        dispatch_key(*key);
        return;
    }
    if (auto* text = std::get_if<TextInputEvent>(&input)) {
        dispatch_text(text->text);
        check_input_method();
        return;
    }
    if (auto* composition = std::get_if<CompositionEvent>(&input)) {
        dispatch_composition(*composition);
        check_input_method();
        return;
    }
    std::visit(
        [&](const auto& e) {
            // Kinds of event without a position keep the last known one, and the same goes for the
            // modifiers.
            if constexpr (requires { e.position; }) mouse_ = e.position;
            if constexpr (requires { e.modifiers; }) modifiers_ = e.modifiers;
        },
        input);
    if (auto* down = std::get_if<MouseDownEvent>(&input)) held_button_ = down->button;
    else if (std::holds_alternative<MouseUpEvent>(input)) held_button_.reset();
    else if (auto* move = std::get_if<MouseMoveEvent>(&input)) held_button_ = move->pressed_button;
    bool exited = std::holds_alternative<MouseExitEvent>(input) ||
                  (std::holds_alternative<FileDropEvent>(input) &&
                   std::get<FileDropEvent>(input).phase == FileDropEvent::Phase::Exited);
    // A point far outside any window, so that the update_hover() below finds nothing and the hover
    // state empties.
    if (exited) mouse_ = {-1e9f, -1e9f};
    // A press or leaving the window dismisses the tooltip.
    if (exited || std::holds_alternative<MouseDownEvent>(input)) clear_tooltip(tooltip_gid_);
    // Before the listeners, so that they see the elements under the new position as hovered.
    update_hover();

    default_prevented_ = false;
    app_.set_propagating(true);
    // A listener may cause a draw, which puts a new list in mouse_listeners_; this copy of the
    // pointer keeps the old list alive until the loops end.
    auto listeners = mouse_listeners_;
    // Capture runs in the order of registration and bubble in reverse. Once a listener stops
    // propagation the flag stays off, so stopping during capture skips the bubble phase too.
    for (std::size_t i = 0; i < listeners->size() && app_.propagating(); ++i)
        (*listeners)[i](input, DispatchPhase::Capture, *this, app_);
    for (std::size_t i = listeners->size(); i > 0 && app_.propagating(); --i)
        (*listeners)[i - 1](input, DispatchPhase::Bubble, *this, app_);
    app_.set_propagating(true);

    // Comes after the listeners, since they may still need to know what was pressed to recognise a
    // click.
    if (std::holds_alternative<MouseUpEvent>(input)) {
        pending_clicks_.clear();
        if (!pressed_.empty()) {
            pressed_.clear();
            refresh();
        }
    }
}

namespace {
std::atomic<FocusId> next_focus_id{1};

// Control characters (enter, tab, backspace as characters) are keys, not text.
bool is_typed_text(const Keystroke& k) {
    // Alt and shift are allowed through, because many keyboard layouts use them to produce
    // characters.
    if (k.control || k.platform || k.function || k.key_char.empty()) return false;
    return std::none_of(k.key_char.begin(), k.key_char.end(),
                        [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}
}  // namespace

FocusHandle::FocusHandle() : id_(next_focus_id++) {}
void FocusHandle::focus(Window& window) const { window.focus(id_); }
bool FocusHandle::is_focused(const Window& window) const { return window.focused() == id_; }
bool FocusHandle::contains_focused(const Window& window) const { return window.focus_path_contains(id_); }

void Window::focus(FocusId id) {
    if (focused_ == id) return;
    // Must run while focused_ still names the old element, since the composition's handler is
    // looked up through it.
    end_composition();
    focused_ = id;
    focus_moved_since_draw_ = true;
    // A half-typed key sequence belongs to the old focus and must not be completed in the new one.
    pending_keys_.clear();
    refresh();
}

void Window::blur() {
    if (!focused_) return;
    end_composition();
    focused_.reset();
    pending_keys_.clear();
    refresh();
}

void Window::begin_key_node(std::shared_ptr<KeyListeners> keys) {
    std::size_t parent = key_stack_.empty() ? kNoNode : key_stack_.back();
    // A missing listener set becomes an empty one, so that readers of key_nodes_ can use `keys`
    // without a null test.
    key_nodes_next_.push_back({parent, keys ? std::move(keys) : std::make_shared<KeyListeners>()});
    key_stack_.push_back(key_nodes_next_.size() - 1);
}

// Returns the listeners from the outermost element to the focused one, as of the last prepainted
// tree. Empty when nothing is focused or the focused element is not in that tree. The shared
// pointers keep the listeners alive if a handler causes a redraw.
std::vector<std::shared_ptr<KeyListeners>> Window::focus_path() const {
    std::vector<std::shared_ptr<KeyListeners>> path;
    if (!focused_) return path;
    for (std::size_t i = 0; i < key_nodes_.size(); ++i) {
        if (key_nodes_[i].keys->focus != focused_) continue;
        for (std::size_t n = i; n != kNoNode; n = key_nodes_[n].parent) path.push_back(key_nodes_[n].keys);
        break;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

bool Window::focus_path_contains(FocusId id) const {
    auto path = focus_path();
    return std::any_of(path.begin(), path.end(), [&](const auto& keys) { return keys->focus == id; });
}

std::vector<std::string> Window::context_path() const {
    std::vector<std::string> out;
    for (const auto& keys : focus_path())
        if (keys->context) out.push_back(*keys->context);
    return out;
}

bool Window::dispatch_action(ActionId id) {
    App::UpdateScope scope(app_);
    auto path = focus_path();
    // Innermost first, so that a focused field can answer an action before its surroundings do.
    // The first handler to return true ends the search, and the app is asked last.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (auto& fn : (*it)->actions)
            if (fn(id, *this, app_)) return true;
    return app_.dispatch_app_action(id);
}

std::shared_ptr<InputHandler> Window::focused_input_handler() const {
    if (!focused_) return nullptr;
    // A handler registered while painting wins over the ones in the key tree, which are then
    // searched from the focused element outwards.
    if (painted_input_ && painted_input_->focus == *focused_) return painted_input_->handler;
    auto path = focus_path();
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if ((*it)->input) return (*it)->input;
    return nullptr;
}

void Window::handle_input(const FocusHandle& focus, Bounds bounds, std::shared_ptr<InputHandler> handler) {
    // Kept whatever the focus: it counts only while `focus` holds it.
    if (!handler) return;
    // Lets paint_since() notice that a subtree registered input and must not be replayed.
    ++input_registrations_;
    painted_input_next_ = PaintedInput{focus.id(), bounds, std::move(handler)};
}

// A key passes four stages until one takes it: capture listeners from the outside in, key
// bindings, bubble listeners from the inside out, and finally text input. Bindings thus come
// before typing, and a capture listener can hold a key back from both.
bool Window::dispatch_key_down(const KeyDownEvent& e) {
    auto path = focus_path();
    app_.set_propagating(true);
    for (const auto& keys : path)
        for (auto& [phase, fn] : keys->key_down) {
            if (phase != DispatchPhase::Capture) continue;
            fn(e, *this, app_);
            if (!app_.propagating()) {
                // Put back on before returning, so that the stop does not carry over to the next
                // event.
                app_.set_propagating(true);
                return true;
            }
        }

    auto contexts = context_path();
    KeyMatch match = app_.keymap().press(pending_keys_, e.keystroke, contexts, app_.now());
    // The key may be the start of a longer binding, so it counts as taken and does not also type a
    // character.
    if (match.kind == KeyMatch::Kind::Pending) return true;
    if (match.kind == KeyMatch::Kind::Actions &&
        dispatch_match(match, [&](ActionId id) { return dispatch_action(id); }))
        return true;

    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (auto& [phase, fn] : (*it)->key_down) {
            if (phase != DispatchPhase::Bubble) continue;
            fn(e, *this, app_);
            if (!app_.propagating()) {
                app_.set_propagating(true);
                return true;
            }
        }
    if (is_typed_text(e.keystroke)) return dispatch_text(e.keystroke.key_char);
    return false;
}

bool Window::dispatch_text(const std::string& text) {
    if (text.empty()) return false;
    auto h = focused_input_handler();
    if (!h) return hold_text(text);
    h->replace_text_in_range(std::nullopt, text);
    return true;
}

bool Window::hold_text(std::string_view text) {
    if (!awaiting_focused_paint() || text.empty()) return false;
    // Text held for an earlier focus is discarded and not handed to the new element.
    if (held_focus_ != focused_) {
        held_text_.clear();
        held_preedit_.reset();
    }
    held_focus_ = focused_;
    held_text_ += text;
    refresh();
    return true;
}

void Window::deliver_held_text() {
    focus_moved_since_draw_ = false;
    if (held_text_.empty() && !held_preedit_) return;
    // Emptied before the handler runs, so that a draw caused by the handler does not deliver the
    // same text twice.
    std::string text = std::exchange(held_text_, {});
    std::optional<CompositionEvent> preedit = std::exchange(held_preedit_, std::nullopt);
    // Dropped when the focus went on elsewhere or found no text there.
    if (held_focus_ != focused_) return;
    App::UpdateScope scope(app_);
    auto h = focused_input_handler();
    if (!h) return;
    // Finished text goes in before the preedit, which was composed after it.
    if (!text.empty()) h->replace_text_in_range(std::nullopt, text);
    if (preedit) {
        h->replace_and_mark_text_in_range(std::nullopt, preedit->preedit, preedit->preedit_selection);
        ime_composing_ = true;
    }
}

void Window::dispatch_composition(const CompositionEvent& e) {
    // The letters already stayed (or went) with the text that ended the
    // composition; a commit of them now would type them a second time.
    if (ime_resetting_) return;
    auto h = focused_input_handler();
    if (!h) {
        (void)hold_text(e.commit);
        // The preedit goes with the held text; a later one replaces it.
        if (awaiting_focused_paint() && !e.preedit.empty()) {
            if (held_focus_ != focused_) held_text_.clear();
            held_focus_ = focused_;
            held_preedit_ = e;
            refresh();
        } else {
            held_preedit_.reset();
        }
        ime_composing_ = false;
        return;
    }
    bool explicit_range = e.replace_from != 0 || e.replace_length != 0;
    if (!e.commit.empty() || explicit_range) {
        bool marked = h->marked_text_range().has_value();
        if (marked && !explicit_range) {
            // Without a range the handler puts the commit over the marked text.
            h->replace_text_in_range(std::nullopt, e.commit);
        } else {
            // The range counts from the caret as the input method knows it,
            // which is the start of the composition: drop the preedit first.
            if (marked) h->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
            std::optional<Utf16Range> range;
            if (explicit_range) {
                auto sel = h->selected_text_range();
                std::int64_t caret = sel ? std::int64_t(sel->caret()) : 0;
                // With the caret at 10, replace_from -3 and length 3 replace 7 to 10. The sum is
                // signed and held at 0, since a start before the text would wrap around as an
                // unsigned number.
                auto start = std::size_t(std::max<std::int64_t>(0, caret + e.replace_from));
                range = Utf16Range{start, start + e.replace_length};
            }
            h->replace_text_in_range(range, e.commit);
        }
    }
    // Without a range the new preedit takes the place of the old marked text. An empty preedit
    // removes marked text that is still there, which is how a cancelled composition disappears.
    if (!e.preedit.empty()) h->replace_and_mark_text_in_range(std::nullopt, e.preedit, e.preedit_selection);
    else if (h->marked_text_range()) h->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
    ime_composing_ = !e.preedit.empty();
}

void Window::end_composition() {
    // A preedit held for an element that never painted: the input method drops it.
    if (std::exchange(held_preedit_, std::nullopt)) reset_input_method();
    if (!ime_composing_) return;
    // Cleared before the handler and the platform are called, so that a nested call finds nothing
    // left to end.
    ime_composing_ = false;
    // The composed letters stay as typed; the input method drops its copy.
    if (auto h = focused_input_handler(); h && h->marked_text_range()) h->unmark_text();
    reset_input_method();
}

void Window::reset_input_method() {
    // While this is set, dispatch_composition() ignores events, so a commit sent by the platform
    // from within the reset is not typed again.
    ime_resetting_ = true;
    platform_->reset_input_method();
    ime_resetting_ = false;
}

std::optional<InputMethodState> Window::input_method_state() {
    auto h = focused_input_handler();
    // Keys typed before the newly focused element paints still compose; what
    // they make is held for it.
    if (!h) return awaiting_focused_paint() ? std::optional<InputMethodState>(InputMethodState{}) : std::nullopt;
    App::UpdateScope scope(app_);
    // Enough context for the input methods that look around the caret,
    // without copying a huge paragraph on every query.
    constexpr std::size_t kContext = 256;
    Utf16Selection sel = h->selected_text_range().value_or(Utf16Selection{});
    auto marked = h->marked_text_range();
    // The start is held at 0 by a comparison, because subtracting 256 from a smaller unsigned
    // offset would wrap around.
    std::size_t lo = sel.range.start > kContext ? sel.range.start - kContext : 0;
    auto slice = h->text_for_range({lo, sel.range.end + kContext});
    std::u16string text = slice ? utf8_to_utf16(slice->text) : std::u16string();
    // The handler may return another range than the one asked for, so positions are counted from
    // where its slice really starts.
    std::size_t base = slice ? slice->range.start : lo;
    // Keeps positions within the slice: with a base of 100 and 50 units of text, 120 becomes 20,
    // 90 becomes 0 and 200 becomes 50.
    auto local = [&](std::size_t p) { return std::min(text.size(), p > base ? p - base : 0); };
    std::size_t cursor = local(sel.caret()), anchor = local(sel.anchor());
    if (marked) {
        std::size_t ms = local(marked->start), me = std::max(ms, local(marked->end));
        text.erase(ms, me - ms);
        // Moves a position to where it lies once the marked text is cut out. With marked text from
        // 4 to 7, 3 stays 3, 5 becomes 4 and 9 becomes 6.
        auto shift = [&](std::size_t p) { return p < ms ? p : p < me ? ms : p - (me - ms); };
        cursor = shift(cursor);
        anchor = shift(anchor);
    }
    InputMethodState st;
    st.cursor = cursor;
    st.anchor = anchor;
    std::size_t a = std::min(cursor, anchor), b = std::max(cursor, anchor);
    st.selected_text = utf16_to_utf8(std::u16string_view(text).substr(a, b - a));
    st.surrounding_text = utf16_to_utf8(text);
    st.cursor_bounds = h->bounds_for_range({sel.caret(), sel.caret()});
    // Without a caret rectangle the bounds of the painted input still let the input method place
    // its popup nearby.
    if (!st.cursor_bounds && painted_input_) st.cursor_bounds = painted_input_->bounds;
    st.composing = marked.has_value();
    return st;
}

void Window::check_input_method() {
    auto h = focused_input_handler();
    // The frame that paints the new focus checks again.
    if (!h && awaiting_focused_paint()) return;
    ImeSignature sig;
    sig.focus = focused_;
    sig.has_handler = h != nullptr;
    if (h) {
        App::UpdateScope scope(app_);
        sig.selection = h->selected_text_range();
        sig.marked = h->marked_text_range();
        if (sig.selection) sig.caret = h->bounds_for_range({sig.selection->caret(), sig.selection->caret()});
    }
    // The text dropped its composition by itself (a click moved the caret).
    if (ime_composing_ && !sig.marked) {
        ime_composing_ = false;
        reset_input_method();
    }
    // Runs after draws, keys and text events, so the platform is told just when focus, selection,
    // marked text or caret position differ from the last report.
    if (sig == ime_signature_) return;
    ime_signature_ = std::move(sig);
    platform_->update_input_method();
}

}  // namespace fw
