#include "src/workspace/shared_store.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

namespace velto::shared_store {

SharedStore::SharedStore(store::Store store) : state_(std::make_shared<State>()) { state_->store = std::move(store); }

bool SharedStore::take_first_listing() { return !std::exchange(state_->listed, true); }

void SharedStore::submit(fw::App& app, Job job) {
    state_->queue.push_back(std::move(job));
    pump(state_, app);
}

void SharedStore::pump(const std::shared_ptr<State>& state, fw::App& app) {
    if (state->in_flight || state->queue.empty()) return;
    state->in_flight = true;
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    {
        std::lock_guard lock(state->mutex);
        state->handed_job_ran = false;
    }
    app.background(
           [state, job = std::move(job)]() mutable {
               std::lock_guard lock(state->mutex);
               auto then = job(state->store, state->cache);
               state->handed_job_ran = true;
               state->ran.notify_all();
               return then;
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
    // The job handed to the pool runs first, even when the pool has not
    // started it yet; its answer may come later or never. A pool that never
    // gets to it (a hung disk) does not hold the quit for ever.
    {
        std::unique_lock lock(state_->mutex);
        state_->ran.wait_for(lock, std::chrono::seconds(10), [&] { return state_->handed_job_ran; });
    }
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
    // The rows of the last saves, which wait for a write of the index.
    std::lock_guard lock(state_->mutex);
    if (auto written = store::flush_index(state_->store); !written)
        std::fprintf(stderr, "无法写入文档索引：%s\n", written.error().c_str());
}

std::size_t SharedStore::pending() const { return state_->queue.size() + (state_->in_flight ? 1 : 0); }

store::DocIndex SharedStore::index_snapshot() const {
    std::lock_guard lock(state_->mutex);
    return state_->store.index;
}

std::vector<store::DocRow> SharedStore::index_rows() const {
    std::lock_guard lock(state_->mutex);
    return store::index_rows(state_->store);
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
