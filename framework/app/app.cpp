/*
 * Runs the app's UI-thread work: queued effects, timers, frame callbacks, entity release and
 * platform answers, with a small thread pool beside it. Notifications, events and deferred calls
 * share one queue that is drained when the outermost UpdateScope closes, so listeners run after
 * the update that raised them. The platform's wake handler calls tick(), which runs due timers,
 * drains the queue and asks for the next wake. Subscriptions, answers and menu callbacks hold the
 * registry weakly and check its app pointer; the destructor clears that pointer, so a late call
 * does nothing.
 */
#include "framework/app/app.hpp"

#include "framework/app/window.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace fw {

// Worker threads that share one queue under one mutex. The threads start in the constructor body,
// when the mutex, queue and flag they use already exist.
struct App::Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    explicit Pool(unsigned count) {
        for (unsigned i = 0; i < count; ++i) threads.emplace_back([this] { loop(); });
    }
    ~Pool() {
        {
            // Setting the flag under the lock keeps a worker from missing it between testing the
            // wait condition and going to sleep. Jobs not yet started are dropped; join() then
            // waits for those already running.
            std::lock_guard lock(mutex);
            stopping = true;
            jobs.clear();
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // The lock is released by now, so a long job holds up neither submit() nor the other
            // workers.
            job();
        }
    }
    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

namespace {

// Runs the listeners of `entity` that `wanted` picks, as they stood when the
// run began. A listener may drop itself or others while running: each is
// looked up again by id, and a dropped one is skipped.
template <class Map, class Wanted, class Call>
void run_listeners(Map& map, EntityId entity, Wanted wanted, Call call) {
    auto it = map.find(entity);
    if (it == map.end()) return;
    std::vector<std::uint64_t> ids;
    for (auto& l : it->second)
        if (wanted(l)) ids.push_back(l.id);
    // Listeners added during the run are not in `ids` and wait for the next effect. The map is
    // searched again for each id because a listener may have erased the entity's entry or made its
    // vector reallocate.
    for (auto id : ids) {
        auto cur = map.find(entity);
        if (cur == map.end()) return;
        auto l = std::find_if(cur->second.begin(), cur->second.end(), [&](const auto& x) { return x.id == id; });
        if (l == cur->second.end()) continue;
        auto fn = l->fn;  // the listener's own slot may go while it runs
        call(fn);
    }
}

}  // namespace

App::App(std::unique_ptr<Platform> platform)
    : platform_(std::move(platform)), reg_(std::make_shared<detail::Registry>()) {
    reg_->app = this;
    platform_->set_wake_handler([this] { tick(); });
}

App::~App() {
    close_all_windows();
    // Joins the workers while the platform still exists, since a running job posts its result
    // through a raw Platform pointer.
    pool_.reset();
    timers_.clear();
    next_frame_.clear();
    effects_.clear();
    // Values are destroyed after the registry forgets the app, so handles they
    // hold are dropped without re-entering release.
    reg_->app = nullptr;
    globals_.clear();
    // Values are moved out and the slots cleared before any value dies. A handle inside a value
    // looks itself up in `slots` when dropped, and must find an empty map rather than one in the
    // middle of being cleared.
    std::vector<std::shared_ptr<void>> values;
    for (auto& [id, slot] : reg_->slots) values.push_back(std::move(slot.value));
    reg_->slots.clear();
    handlers_.clear();
    observers_.clear();
    values.clear();
    platform_->set_wake_handler(nullptr);
}

void App::missing_global(const char* name) {
    std::fprintf(stderr, "global not set: %s\n", name);
    std::abort();
}

void App::run(std::function<void(App&)> launched) {
    platform_->run([this, launched = std::move(launched)] {
        UpdateScope scope(*this);
        launched(*this);
    });
}

void App::quit() { platform_->quit(); }

bool App::dispatch_app_action(ActionId id) {
    auto handlers = action_handlers_;  // a handler may add more
    for (auto& fn : handlers)
        if (fn(id, *this)) return true;
    return false;
}

// Entity::update ends the lease before its UpdateScope closes, so observers run by that flush can
// update the same entity again. A release that arrived during the lease was only noted, and is
// carried out here.
void App::end_lease(EntityId id) {
    auto it = reg_->slots.find(id);
    if (it == reg_->slots.end()) return;
    it->second.leased = false;
    if (it->second.release_pending) release_entity(id);
}

void App::release_entity(EntityId id) {
    auto it = reg_->slots.find(id);
    if (it == reg_->slots.end()) return;
    if (it->second.leased) {
        it->second.release_pending = true;
        return;
    }
    // A handle taken since the count reached zero keeps the entity, unless a release was already
    // pending.
    if (it->second.strong > 0 && !it->second.release_pending) return;
    // The slot is gone before the value is destroyed, because the value's destructor can re-enter
    // this method for other entities and change the same maps.
    std::shared_ptr<void> value = std::move(it->second.value);
    reg_->slots.erase(it);
    handlers_.erase(id);
    observers_.erase(id);
    // Destroying the value may drop further handles and subscriptions.
    value.reset();
}

void App::notify(EntityId id) {
    effects_.push_back({Effect::Kind::Notify, id, typeid(void), nullptr, nullptr});
    if (update_depth_ == 0) flush_effects();
}

void App::emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event) {
    effects_.push_back({Effect::Kind::Emit, emitter, type, std::move(event), nullptr});
    if (update_depth_ == 0) flush_effects();
}

void App::defer(std::function<void(App&)> fn) {
    effects_.push_back({Effect::Kind::Defer, 0, typeid(void), nullptr, std::move(fn)});
    if (update_depth_ == 0) flush_effects();
}

Subscription App::add_event_handler(EntityId emitter, std::type_index type, std::function<void(App&, const void*)> fn) {
    std::uint64_t hid = next_handler_id_++;
    handlers_[emitter].push_back({hid, type, std::move(fn)});
    // The subscription may outlive the app, so it holds the registry weakly. Dropping the last
    // handler of an emitter also removes its map entry.
    std::weak_ptr<detail::Registry> weak = reg_;
    return Subscription([weak, emitter, hid] {
        auto reg = weak.lock();
        if (!reg || !reg->app) return;
        auto& map = reg->app->handlers_;
        auto it = map.find(emitter);
        if (it == map.end()) return;
        std::erase_if(it->second, [&](const Handler& h) { return h.id == hid; });
        if (it->second.empty()) map.erase(it);
    });
}

Subscription App::add_observer(EntityId observed, std::function<void(App&)> fn) {
    // Observers draw ids from the same counter as event handlers and unsubscribe in the same way.
    std::uint64_t hid = next_handler_id_++;
    observers_[observed].push_back({hid, std::move(fn)});
    std::weak_ptr<detail::Registry> weak = reg_;
    return Subscription([weak, observed, hid] {
        auto reg = weak.lock();
        if (!reg || !reg->app) return;
        auto& map = reg->app->observers_;
        auto it = map.find(observed);
        if (it == map.end()) return;
        std::erase_if(it->second, [&](const Observer& o) { return o.id == hid; });
        if (it->second.empty()) map.erase(it);
    });
}

void App::flush_effects() {
    // A call from inside a running flush can return at once: the loop below also reaches effects
    // queued meanwhile, in the order they were raised.
    if (flushing_) return;
    flushing_ = true;
    while (!effects_.empty()) {
        Effect effect = std::move(effects_.front());
        effects_.pop_front();
        // Holds the depth above zero while listeners run. An update inside a listener goes from 1
        // to 2 and back to 1, so its scope does not start another flush.
        ++update_depth_;
        switch (effect.kind) {
        case Effect::Kind::Notify:
            mark_windows_for(effect.entity);
            run_listeners(
                observers_, effect.entity, [](const Observer&) { return true; },
                [&](const std::function<void(App&)>& fn) { fn(*this); });
            break;
        case Effect::Kind::Emit:
            run_listeners(
                handlers_, effect.entity, [&](const Handler& h) { return h.type == effect.type; },
                [&](const std::function<void(App&, const void*)>& fn) { fn(*this, effect.event.get()); });
            break;
        case Effect::Kind::Defer: effect.fn(*this); break;
        }
        --update_depth_;
    }
    flushing_ = false;
    reschedule_wake();
}

Task App::add_timer(Instant at, std::optional<Duration> period, std::function<void(App&)> fn) {
    auto state = std::make_shared<detail::TaskState>();
    std::uint64_t seq = timer_seq_++;
    timers_.emplace(std::pair{at, seq}, Timer{period, state, std::move(fn)});
    // The new timer may be due before the wake already scheduled.
    reschedule_wake();
    return Task(state);
}

Task App::after(Duration delay, std::function<void(App&)> fn) {
    // A negative delay counts as zero: -5 ms gives a timer due now.
    return add_timer(now() + std::max(delay, Duration::zero()), std::nullopt, std::move(fn));
}

Task App::every(Duration period, std::function<void(App&)> fn) {
    // A zero period would spin the loop; one millisecond is the finest tick.
    period = std::max(period, Duration(std::chrono::milliseconds(1)));
    return add_timer(now() + period, period, std::move(fn));
}

Task App::on_next_frame(std::function<void(App&)> fn) {
    auto state = std::make_shared<detail::TaskState>();
    next_frame_.emplace_back(state, std::move(fn));
    request_frames();
    return Task(state);
}

void App::run_next_frame_callbacks() {
    // Taking the list first means a callback that asks for another frame is queued for the next
    // round, not this one. Cancellation is tested just before each call, so one callback can still
    // cancel a later one.
    auto callbacks = std::move(next_frame_);
    next_frame_.clear();
    UpdateScope scope(*this);
    for (auto& [state, fn] : callbacks) {
        if (state->cancelled) continue;
        state->finished = true;
        fn(*this);
    }
}

std::optional<Instant> App::next_deadline() const {
    // Keys are sorted by time, so the first timer not cancelled is the earliest. Cancelled ones
    // are passed over here and erased by reschedule_wake() once they reach the front.
    for (auto& [key, timer] : timers_)
        if (!timer.state->cancelled) return key.first;
    return std::nullopt;
}

bool App::has_due_work() const {
    if (!effects_.empty() || !next_frame_.empty()) return true;
    auto d = next_deadline();
    return d && *d <= now();
}

void App::reschedule_wake() {
    while (!timers_.empty() && timers_.begin()->second.state->cancelled) timers_.erase(timers_.begin());
    if (!timers_.empty()) platform_->schedule_wake(timers_.begin()->first.first);
}

void App::tick() {
    Instant current = now();
    while (!timers_.empty()) {
        auto it = timers_.begin();
        Instant at = it->first.first;
        if (at > current) break;
        // The timer leaves the map before its function runs, so the function is free to add timers
        // or flush effects.
        Timer timer = std::move(it->second);
        timers_.erase(it);
        if (timer.state->cancelled) continue;
        if (timer.period) {
            // Counting from the due time, not from the current time, avoids drift: a 100 ms timer
            // due at 1000 and run at 1030 is next due at 1100. Run at 5000 instead, it would be
            // next due at 5100.
            Instant next = at + *timer.period;
            // After a long stall (suspend) resume the rhythm instead of catching up.
            if (next <= current) next = current + *timer.period;
            // Queued again before it runs, with the same state, so the Task still cancels it, even
            // from inside its own function. The function is copied first, so changes a run makes
            // to its by-value captures do not reach the next run.
            timers_.emplace(std::pair{next, timer_seq_++}, Timer{timer.period, timer.state, timer.fn});
        } else {
            timer.state->finished = true;
        }
        // One scope per timer: outside any other update, a timer's effects are delivered before
        // the next timer runs.
        UpdateScope scope(*this);
        timer.fn(*this);
    }
    // With no window there is no drawing to wait for, so frame callbacks run from the tick.
    if (!next_frame_.empty() && !has_windows()) run_next_frame_callbacks();
    flush_effects();
    reschedule_wake();
}

namespace {

// Hands `ask` a callback for the platform's answer and returns the task that
// delivers it. An answer given from inside `ask` is posted, so `then` never
// runs before the asking call has returned.
template <class Answer>
Task ask_platform(App& app, const std::function<void(std::function<void(Answer)>)>& ask,
                  std::function<void(Answer, App&)> then) {
    auto state = std::make_shared<detail::TaskState>();
    // Shared rather than a local flag, because the platform may keep the callback and answer long
    // after this function has returned.
    auto in_call = std::make_shared<bool>(true);
    std::weak_ptr<detail::Registry> weak_reg = app.registry();
    Platform* platform = &app.platform();
    auto deliver = [state, weak_reg, then = std::move(then)](Answer answer) {
        auto reg = weak_reg.lock();
        if (!reg || !reg->app) return;
        if (state->finished) return;  // a platform that answers twice is heard once
        // Copies of `deliver` share this state, so a second answer is dropped even when both were
        // posted. It is set for a cancelled task too; an empty `then` is allowed and simply
        // ignores the answer.
        state->finished = true;
        if (state->cancelled || !then) return;
        App::UpdateScope scope(*reg->app);
        then(std::move(answer), *reg->app);
    };
    ask([in_call, platform, deliver](Answer answer) mutable {
        if (*in_call) platform->post([deliver, answer = std::move(answer)]() mutable { deliver(std::move(answer)); });
        else deliver(std::move(answer));
    });
    *in_call = false;
    return Task(state);
}

}  // namespace

Task App::prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer, App&)> then) {
    return ask_platform<PathsAnswer>(
        *this,
        [&](std::function<void(PathsAnswer)> answer) { services().prompt_for_paths(options, std::move(answer)); },
        std::move(then));
}

Task App::prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer, App&)> then) {
    // Works on a copy, so the caller's options stay as they were. Capturing it by reference below
    // is fine because ask_platform calls the lambda before it returns.
    NewPathOptions safe = options;
    safe.suggested_name = safe_file_name(options.suggested_name);
    return ask_platform<NewPathAnswer>(
        *this,
        [&](std::function<void(NewPathAnswer)> answer) { services().prompt_for_new_path(safe, std::move(answer)); },
        std::move(then));
}

Task App::show_notification(const Notification& notification, std::function<void(NotificationAnswer, App&)> then) {
    return ask_platform<NotificationAnswer>(
        *this,
        [&](std::function<void(NotificationAnswer)> answer) {
            services().show_notification(notification, std::move(answer));
        },
        std::move(then));
}

std::optional<Display> App::primary_display() {
    auto list = displays();
    if (list.empty()) return std::nullopt;
    auto it = std::find_if(list.begin(), list.end(), [](const Display& d) { return d.primary; });
    // When no display is flagged as primary, the first one listed stands in.
    return it == list.end() ? list.front() : *it;
}

std::optional<Display> App::display_of(const Window& window) {
    return display_for_bounds(displays(), window.window_bounds());
}

void App::set_menus(std::vector<Menu> menus) {
    menus_ = std::move(menus);
    std::weak_ptr<detail::Registry> weak_reg = reg_;
    services().set_menus(menus_, [weak_reg](ActionId id) {
        auto reg = weak_reg.lock();
        if (reg && reg->app) reg->app->dispatch_menu_action(id);
    });
}

bool App::dispatch_menu_action(ActionId id) {
    UpdateScope scope(*this);
    // An active window's answer is final here; the app-level handlers are asked directly only when
    // no window is active.
    if (Window* w = active_window()) return w->dispatch_action(id);
    return dispatch_app_action(id);
}

Window* App::active_window() {
    // Windows are sorted by id, so walking backwards tries the highest first: with 1 and 3 both
    // active, 3 is returned.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (it->second->is_active()) return it->second.get();
    return nullptr;
}

void App::submit_background(std::function<void()> job) {
    if (!pool_) {
        // The pool is created with the first job. hardware_concurrency() may return 0, which is
        // raised to 2. Half the count is then held between 2 and 4: 0 gives 2 threads, 6 gives 3,
        // 16 gives 4.
        unsigned hw = std::max(2u, std::thread::hardware_concurrency());
        pool_ = std::make_unique<Pool>(std::clamp(hw / 2, 2u, 4u));
    }
    pool_->submit(std::move(job));
}

}  // namespace fw
