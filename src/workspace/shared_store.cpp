#include "src/workspace/shared_store.hpp"

namespace velto::shared_store {

SharedStore::SharedStore(store::Store store) : state_(std::make_shared<State>()) { state_->store = std::move(store); }

void SharedStore::submit(fw::App& app, Job job) {
    state_->queue.push_back(std::move(job));
    pump(state_, app);
}

void SharedStore::pump(const std::shared_ptr<State>& state, fw::App& app) {
    if (state->in_flight || state->queue.empty()) return;
    state->in_flight = true;
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    app.background(
           [state, job = std::move(job)]() mutable {
               std::lock_guard lock(state->mutex);
               return job(state->store, state->cache);
           },
           [weak = std::weak_ptr<State>(state)](std::function<void(fw::App&)> then, fw::App& app) {
               auto state = weak.lock();
               if (!state) return;
               state->in_flight = false;
               then(app);
               pump(state, app);
           })
        .detach();
}

void SharedStore::drain(fw::App& app) {
    // The job in flight finishes first; its answer may come later or never.
    for (int round = 0; round < 1000 && !state_->queue.empty(); ++round) {
        Job job = std::move(state_->queue.front());
        state_->queue.pop_front();
        std::function<void(fw::App&)> then;
        {
            std::lock_guard lock(state_->mutex);
            then = job(state_->store, state_->cache);
        }
        then(app);
    }
}

std::size_t SharedStore::pending() const { return state_->queue.size() + (state_->in_flight ? 1 : 0); }

store::DocIndex SharedStore::index_snapshot() const {
    std::lock_guard lock(state_->mutex);
    return state_->store.index;
}

std::vector<std::string> SharedStore::take_warnings() {
    std::lock_guard lock(state_->mutex);
    return state_->store.take_warnings();
}

std::filesystem::path SharedStore::root() const {
    std::lock_guard lock(state_->mutex);
    return state_->store.root;
}

SharedStore* shared(fw::App& app) { return app.try_global<SharedStore>(); }

}  // namespace velto::shared_store
