#pragma once
// The application object: entities with strong and weak handles, typed events,
// globals, and the UI-thread executor (timers, deferred work, background jobs).
//
// Everything here runs on the UI thread. Updates do not nest on the same
// entity; notifications and events raised inside an update are delivered in
// order once the outermost update has returned.

#include <any>
#include <cassert>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/app/platform.hpp"
#include "framework/app/services.hpp"
#include "framework/input/keymap.hpp"

namespace fw {

class App;
class Window;
class WindowHandle;
class AnyView;
struct WindowOptions;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;

using EntityId = std::uint64_t;

inline constexpr const char* ENTITY_RELEASED = "entity released";
inline constexpr const char* ENTITY_BUSY = "entity already being updated";

namespace detail {

struct EntitySlot {
    std::shared_ptr<void> value;  // type-erased T; destroyed on release
    std::type_index type = typeid(void);
    std::size_t strong = 0;
    bool leased = false;
    bool release_pending = false;
};

// Outlives the App while handles exist, so a handle dropped late is harmless.
struct Registry {
    App* app = nullptr;
    std::unordered_map<EntityId, EntitySlot> slots;
    EntityId next_id = 1;
};

struct TaskState {
    bool cancelled = false;
    bool finished = false;
};

}  // namespace detail

// Cancels its work when destroyed, unless detached first.
class [[nodiscard]] Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    Task(Task&& o) noexcept : state_(std::move(o.state_)) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            cancel();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    void cancel() {
        if (state_) state_->cancelled = true;
        state_.reset();
    }
    // Keeps the work running without a handle.
    void detach() { state_.reset(); }
    bool pending() const { return state_ && !state_->cancelled && !state_->finished; }

private:
    std::shared_ptr<detail::TaskState> state_;
};

// RAII registration of an event subscription or observer.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::function<void()> drop) : drop_(std::move(drop)) {}
    Subscription(Subscription&& o) noexcept : drop_(std::exchange(o.drop_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            drop_ = std::exchange(o.drop_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
        if (auto d = std::exchange(drop_, nullptr)) d();
    }
    void detach() { drop_ = nullptr; }

private:
    std::function<void()> drop_;
};

template <class T>
class Entity {
public:
    Entity() = default;
    Entity(std::shared_ptr<detail::Registry> reg, EntityId id) : reg_(std::move(reg)), id_(id) { retain(); }
    Entity(const Entity& o) : reg_(o.reg_), id_(o.id_) { retain(); }
    Entity(Entity&& o) noexcept : reg_(std::move(o.reg_)), id_(std::exchange(o.id_, 0)) {}
    Entity& operator=(const Entity& o) {
        if (this != &o) {
            Entity copy(o);
            swap(copy);
        }
        return *this;
    }
    Entity& operator=(Entity&& o) noexcept {
        if (this != &o) {
            Entity moved(std::move(o));
            swap(moved);
        }
        return *this;
    }
    ~Entity() { release(); }

    EntityId id() const { return id_; }
    explicit operator bool() const { return reg_ && id_; }
    bool operator==(const Entity& o) const { return id_ == o.id_; }

    WeakEntity<T> downgrade() const { return WeakEntity<T>(reg_, id_); }

    const T& read(const App& app) const;
    // Returns the closure's result, or ENTITY_BUSY when this entity is already
    // being updated further up the stack.
    template <class F>
    auto update(App& app, F&& fn) const -> std::expected<std::invoke_result_t<F, T&, Context<T>&>, std::string>;

private:
    void swap(Entity& o) noexcept {
        std::swap(reg_, o.reg_);
        std::swap(id_, o.id_);
    }
    void retain() {
        if (!reg_ || !id_) return;
        auto it = reg_->slots.find(id_);
        if (it != reg_->slots.end()) ++it->second.strong;
    }
    void release();

    std::shared_ptr<detail::Registry> reg_;
    EntityId id_ = 0;
};

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    WeakEntity(std::shared_ptr<detail::Registry> reg, EntityId id) : reg_(std::move(reg)), id_(id) {}
    EntityId id() const { return id_; }
    bool operator==(const WeakEntity& o) const { return id_ == o.id_; }

    std::optional<Entity<T>> upgrade() const {
        if (!alive()) return std::nullopt;
        return Entity<T>(reg_, id_);
    }
    bool alive() const {
        if (!reg_ || !id_ || !reg_->app) return false;
        auto it = reg_->slots.find(id_);
        return it != reg_->slots.end() && it->second.value && !it->second.release_pending;
    }
    // ENTITY_RELEASED when the entity is gone; converts to false then.
    template <class F>
    auto update(App& app, F&& fn) const -> std::expected<std::invoke_result_t<F, T&, Context<T>&>, std::string> {
        auto strong = upgrade();
        if (!strong) return std::unexpected(std::string(ENTITY_RELEASED));
        return strong->update(app, std::forward<F>(fn));
    }
    template <class F>
    auto read(const App& app, F&& fn) const -> std::expected<std::invoke_result_t<F, const T&>, std::string> {
        auto strong = upgrade();
        if (!strong) return std::unexpected(std::string(ENTITY_RELEASED));
        if constexpr (std::is_void_v<std::invoke_result_t<F, const T&>>) {
            fn(strong->read(app));
            return {};
        } else {
            return fn(strong->read(app));
        }
    }

private:
    std::shared_ptr<detail::Registry> reg_;
    EntityId id_ = 0;
};

class App {
public:
    explicit App(std::unique_ptr<Platform> platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return *platform_; }
    Instant now() const { return platform_->now(); }
    std::int64_t now_millis() const { return platform_->now_millis(); }
    void run(std::function<void(App&)> launched);
    void quit();

    template <class T, class F>
    Entity<T> make(F&& build);

    std::size_t entity_count() const { return reg_->slots.size(); }

    template <class T>
    void set_global(T value) {
        globals_[typeid(T)] = std::make_shared<T>(std::move(value));
    }
    template <class T>
    bool has_global() const {
        return globals_.contains(typeid(T));
    }
    // Null when not set.
    template <class T>
    T* try_global() {
        auto it = globals_.find(typeid(T));
        return it == globals_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // A missing global is a start-up fault: the message names the type.
    template <class T>
    T& global() {
        T* g = try_global<T>();
        if (!g) missing_global(typeid(T).name());
        return *g;
    }
    template <class T, class F>
    auto update_global(F&& fn) {
        // Hold a reference so a closure that replaces the global keeps its copy alive.
        auto it = globals_.find(typeid(T));
        if (it == globals_.end()) missing_global(typeid(T).name());
        auto keep = it->second;
        UpdateScope scope(*this);
        return fn(*static_cast<T*>(keep.get()), *this);
    }
    template <class T>
    void remove_global() {
        globals_.erase(typeid(T));
    }

    // Runs after the current event and its effects.
    void defer(std::function<void(App&)> fn);
    Task after(Duration delay, std::function<void(App&)> fn);
    Task every(Duration period, std::function<void(App&)> fn);
    // Runs before the next frame is drawn and asks for one.
    Task on_next_frame(std::function<void(App&)> fn);
    // `work` runs on the pool; `then` receives its result on the UI thread,
    // unless the task was cancelled meanwhile.
    template <class W, class Then>
    Task background(W work, Then then);
    std::size_t pending_background() const { return background_in_flight_; }

    // Inside a mouse listener: no further listener sees this event.
    void stop_propagation() { propagate_ = false; }
    // Inside an action listener: decline, so the next handler is tried.
    void propagate() { propagate_ = true; }
    bool propagating() const { return propagate_; }
    void set_propagating(bool on) { propagate_ = on; }

    // Whether any timer, deferred call, frame callback or effect waits.
    bool has_due_work() const;
    std::optional<Instant> next_deadline() const;
    // Runs due timers and posted results; the platform calls it when woken.
    void tick();
    void flush_effects();

    ActionRegistry& actions() { return actions_; }
    Keymap& keymap() { return keymap_; }
    // Runs when no element on the focus path took action A; fn may call propagate().
    template <class A>
    void on_action(std::function<void(App&)> fn) {
        action_handlers_.push_back([fn = std::move(fn)](ActionId id, App& app) {
            auto mine = app.actions().template id_of<A>();
            if (!mine || *mine != id) return false;
            app.set_propagating(false);
            fn(app);
            bool taken = !app.propagating();
            app.set_propagating(true);
            return taken;
        });
    }
    // Offers `id` to the app-level handlers; whether one took it.
    bool dispatch_app_action(ActionId id);

    // Desktop services (services.hpp). Answers of dialogs and notifications
    // come back on the UI thread, after the asking call has returned, unless
    // the task was cancelled meanwhile.
    PlatformServices& services() { return platform_->services(); }
    std::optional<ClipboardItem> read_from_clipboard() { return services().read_from_clipboard(); }
    void write_to_clipboard(const ClipboardItem& item) { services().write_to_clipboard(item); }
    std::expected<void, std::string> open_url(std::string_view url) { return services().open_url(url); }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) {
        return services().reveal_path(path);
    }
    Task prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer, App&)> then);
    Task prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer, App&)> then);
    Task show_notification(const Notification& notification, std::function<void(NotificationAnswer, App&)> then = {});
    // Brings the application to the front / out of sight (platform.hpp).
    void activate() { platform_->activate(); }
    void hide() { platform_->hide(); }
    void hide_other_apps() { services().hide_other_apps(); }
    void unhide_other_apps() { services().unhide_other_apps(); }
    // Primary display first.
    std::vector<Display> displays() { return services().displays(); }
    // Nothing when the platform reports no display.
    std::optional<Display> primary_display();
    // The display that holds most of the window.
    std::optional<Display> display_of(const Window& window);

    // Replaces the menu bar as a whole. A chosen item's action goes to the
    // focus path of the active window, then to the app-level handlers.
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const { return menus_; }
    // What choosing a menu item does; whether a handler took the action.
    bool dispatch_menu_action(ActionId id);
    // The window that has the keyboard (the newest one when several claim it);
    // null when none is active.
    Window* active_window();

    // Windows (window.cpp). The root view is built once the window exists.
    std::expected<WindowHandle, std::string> open_window(const WindowOptions& options,
                                                         std::function<AnyView(Window&, App&)> build_root);
    std::vector<WindowHandle> windows() const;
    Window* window(std::uint64_t id);
    void draw_dirty_windows();
    bool any_window_dirty() const;
    bool has_next_frame_callbacks() const { return !next_frame_.empty(); }
    void remove_window(std::uint64_t id);
    // Quits when the last window has closed.
    bool quit_on_last_window_closed = true;

    // Internal: used by handles, contexts and windows.
    template <class T>
    T* lease(EntityId id, std::string& error);
    void end_lease(EntityId id);
    void release_entity(EntityId id);
    void notify(EntityId id);
    void emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event);
    Subscription add_event_handler(EntityId emitter, std::type_index type, std::function<void(App&, const void*)> fn);
    Subscription add_observer(EntityId observed, std::function<void(App&)> fn);
    const std::shared_ptr<detail::Registry>& registry() const { return reg_; }
    void note_access(EntityId id);

    struct UpdateScope {
        explicit UpdateScope(App& a) : app(a) { ++app.update_depth_; }
        ~UpdateScope() {
            if (--app.update_depth_ == 0) app.flush_effects();
        }
        App& app;
    };

    void run_next_frame_callbacks();

private:
    friend class Window;
    [[noreturn]] static void missing_global(const char* name);
    Task add_timer(Instant at, std::optional<Duration> period, std::function<void(App&)> fn);
    void reschedule_wake();
    void close_all_windows();
    void mark_windows_for(EntityId id);
    void request_frames();
    bool has_windows() const;
    void submit_background(std::function<void()> job);

    // Keyed by (due time, sequence), so timers due together run in the order set.
    struct Timer {
        std::optional<Duration> period;
        std::shared_ptr<detail::TaskState> state;
        std::function<void(App&)> fn;
    };
    struct Handler {
        std::uint64_t id;
        std::type_index type;
        std::function<void(App&, const void*)> fn;
    };
    struct Observer {
        std::uint64_t id;
        std::function<void(App&)> fn;
    };
    struct Effect {
        enum class Kind { Notify, Emit, Defer } kind;
        EntityId entity = 0;
        std::type_index type = typeid(void);
        std::shared_ptr<const void> event;
        std::function<void(App&)> fn;
    };
    struct Pool;

    std::unique_ptr<Platform> platform_;
    std::shared_ptr<detail::Registry> reg_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
    std::unordered_map<EntityId, std::vector<Handler>> handlers_;
    std::unordered_map<EntityId, std::vector<Observer>> observers_;
    std::uint64_t next_handler_id_ = 1;
    std::deque<Effect> effects_;
    bool flushing_ = false;
    int update_depth_ = 0;
    bool propagate_ = true;
    ActionRegistry actions_;
    Keymap keymap_;
    std::vector<std::function<bool(ActionId, App&)>> action_handlers_;

    std::multimap<std::pair<Instant, std::uint64_t>, Timer> timers_;
    std::uint64_t timer_seq_ = 0;
    std::vector<std::pair<std::shared_ptr<detail::TaskState>, std::function<void(App&)>>> next_frame_;
    std::unique_ptr<Pool> pool_;
    std::size_t background_in_flight_ = 0;

    std::map<std::uint64_t, std::unique_ptr<Window>> windows_;
    std::uint64_t next_window_id_ = 1;
    Window* drawing_ = nullptr;
    std::vector<Menu> menus_;
};

// The App plus the entity being updated or built.
template <class T>
class Context {
public:
    Context(App& app, EntityId id) : app_(app), id_(id) {}
    App& app() { return app_; }
    operator App&() { return app_; }
    EntityId entity_id() const { return id_; }
    Instant now() const { return app_.now(); }
    std::int64_t now_millis() const { return app_.now_millis(); }

    WeakEntity<T> weak_self() const { return WeakEntity<T>(app_.registry(), id_); }
    // Null while the entity is still being built.
    std::optional<Entity<T>> self() const { return weak_self().upgrade(); }

    // Marks the views that drew this entity for redrawing and tells observers.
    void notify() { app_.notify(id_); }

    template <class E>
    requires requires { typename T::Event; } && std::is_convertible_v<E, typename T::Event>
    void emit(E&& event) {
        using Ev = typename T::Event;
        app_.emit_event(id_, typeid(Ev), std::make_shared<const Ev>(std::forward<E>(event)));
    }

    // fn(T& self, const Entity<U>& emitter, const U::Event& event, Context<T>& cx)
    template <class U, class F>
    Subscription subscribe(const Entity<U>& emitter, F fn) {
        using Ev = typename U::Event;
        auto weak = weak_self();
        auto weak_emitter = emitter.downgrade();
        return app_.add_event_handler(
            emitter.id(), typeid(Ev), [weak, weak_emitter, fn = std::move(fn)](App& app, const void* e) {
                auto em = weak_emitter.upgrade();
                if (!em) return;
                (void)weak.update(app, [&](T& self, Context<T>& cx) { fn(self, *em, *static_cast<const Ev*>(e), cx); });
            });
    }

    // fn(T& self, const Entity<U>& observed, Context<T>& cx) after each notify of `observed`.
    template <class U, class F>
    Subscription observe(const Entity<U>& observed, F fn) {
        auto weak = weak_self();
        auto weak_observed = observed.downgrade();
        return app_.add_observer(observed.id(), [weak, weak_observed, fn = std::move(fn)](App& app) {
            auto ob = weak_observed.upgrade();
            if (!ob) return;
            (void)weak.update(app, [&](T& self, Context<T>& cx) { fn(self, *ob, cx); });
        });
    }

    // An element listener that holds only a weak handle:
    // fn(T& self, const Event& e, Window& window, Context<T>& cx).
    template <class F>
    auto listener(F fn) {
        return [weak = weak_self(), fn = std::move(fn)](const auto& event, auto& window, App& app) {
            (void)weak.update(app, [&](T& self, Context<T>& cx) { fn(self, event, window, cx); });
        };
    }

    // Timers hold a weak handle and end quietly when the entity is gone.
    Task after(Duration delay, std::function<void(T&, Context<T>&)> fn) {
        return app_.after(delay, wrap(std::move(fn)));
    }
    Task every(Duration period, std::function<void(T&, Context<T>&)> fn) {
        return app_.every(period, wrap(std::move(fn)));
    }
    Task on_next_frame(std::function<void(T&, Context<T>&)> fn) { return app_.on_next_frame(wrap(std::move(fn))); }
    void defer(std::function<void(T&, Context<T>&)> fn) { app_.defer(wrap(std::move(fn))); }

    // then(T& self, R result, Context<T>& cx) on the UI thread.
    template <class W, class Then>
    Task background(W work, Then then) {
        using R = std::invoke_result_t<W>;
        return app_.background(
            std::move(work), [weak = weak_self(), then = std::move(then)](R result, App& app) mutable {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { then(self, std::move(result), cx); });
            });
    }

    // then(T& self, answer, Context<T>& cx) on the UI thread, while the entity lives.
    Task prompt_for_paths(const PathPromptOptions& options, std::function<void(T&, PathsAnswer, Context<T>&)> then) {
        return app_.prompt_for_paths(options, bind_answer<PathsAnswer>(std::move(then)));
    }
    Task prompt_for_new_path(const NewPathOptions& options, std::function<void(T&, NewPathAnswer, Context<T>&)> then) {
        return app_.prompt_for_new_path(options, bind_answer<NewPathAnswer>(std::move(then)));
    }

    void stop_propagation() { app_.stop_propagation(); }
    // From an action listener: decline the action.
    void propagate() { app_.propagate(); }

private:
    template <class Answer>
    std::function<void(Answer, App&)> bind_answer(std::function<void(T&, Answer, Context<T>&)> then) {
        return [weak = weak_self(), then = std::move(then)](Answer answer, App& app) {
            (void)weak.update(app, [&](T& self, Context<T>& cx) { then(self, std::move(answer), cx); });
        };
    }
    std::function<void(App&)> wrap(std::function<void(T&, Context<T>&)> fn) {
        return [weak = weak_self(), fn = std::move(fn)](App& app) {
            (void)weak.update(app, [&](T& self, Context<T>& cx) { fn(self, cx); });
        };
    }

    App& app_;
    EntityId id_;
};

template <class T>
const T& Entity<T>::read(const App& app) const {
    auto it = reg_->slots.find(id_);
    assert(it != reg_->slots.end() && it->second.value);
    const_cast<App&>(app).note_access(id_);
    return *static_cast<const T*>(it->second.value.get());
}

template <class T>
template <class F>
auto Entity<T>::update(App& app, F&& fn) const -> std::expected<std::invoke_result_t<F, T&, Context<T>&>, std::string> {
    using R = std::invoke_result_t<F, T&, Context<T>&>;
    std::string error;
    T* value = app.template lease<T>(id_, error);
    if (!value) return std::unexpected(std::move(error));
    // Keeps the value alive even if the closure drops the last other handle.
    Entity keep(*this);
    App::UpdateScope scope(app);
    Context<T> cx(app, id_);
    struct EndLease {
        App& app;
        EntityId id;
        ~EndLease() { app.end_lease(id); }
    } end{app, id_};
    if constexpr (std::is_void_v<R>) {
        fn(*value, cx);
        return {};
    } else {
        return fn(*value, cx);
    }
}

template <class T>
void Entity<T>::release() {
    if (!reg_ || !id_) return;
    auto it = reg_->slots.find(id_);
    if (it != reg_->slots.end() && it->second.strong > 0 && --it->second.strong == 0 && reg_->app)
        reg_->app->release_entity(id_);
    reg_.reset();
    id_ = 0;
}

template <class T>
T* App::lease(EntityId id, std::string& error) {
    auto it = reg_->slots.find(id);
    if (it == reg_->slots.end() || !it->second.value) {
        error = ENTITY_RELEASED;
        return nullptr;
    }
    if (it->second.leased) {
        error = ENTITY_BUSY;
        return nullptr;
    }
    it->second.leased = true;
    note_access(id);
    return static_cast<T*>(it->second.value.get());
}

template <class T, class F>
Entity<T> App::make(F&& build) {
    EntityId id = reg_->next_id++;
    // The slot exists (empty) while building so weak_self() can be taken.
    auto& slot = reg_->slots[id];
    slot.type = typeid(T);
    slot.leased = true;
    std::shared_ptr<T> value;
    {
        UpdateScope scope(*this);
        Context<T> cx(*this, id);
        value = std::make_shared<T>(build(cx));
        auto& s = reg_->slots[id];
        s.value = value;
        s.leased = false;
    }
    return Entity<T>(reg_, id);
}

template <class W, class Then>
Task App::background(W work, Then then) {
    using R = std::invoke_result_t<W>;
    static_assert(!std::is_void_v<R>, "background work returns a value");
    auto state = std::make_shared<detail::TaskState>();
    ++background_in_flight_;
    Platform* platform = platform_.get();
    std::weak_ptr<detail::Registry> weak_reg = reg_;
    submit_background([state, platform, weak_reg, work = std::move(work), then = std::move(then)]() mutable {
        auto result = std::make_shared<R>(work());
        platform->post([state, weak_reg, result, then = std::move(then)]() mutable {
            auto reg = weak_reg.lock();
            if (!reg || !reg->app) return;
            App& app = *reg->app;
            --app.background_in_flight_;
            state->finished = true;
            if (state->cancelled) return;
            UpdateScope scope(app);
            then(std::move(*result), app);
        });
    });
    return Task(state);
}

}  // namespace fw
