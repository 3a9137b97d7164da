#pragma once
// The one open library of the process, lent to a single background worker:
// every store call is a job that runs off the UI thread, one after the other
// in the order submitted, and its answer comes back on the UI thread in the
// same order. So the library lock is never taken twice at once and a slow
// disk never stalls a frame.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/store/documents.hpp"
#include "core/store/store.hpp"
#include "framework/app/app.hpp"

namespace velto::shared_store {

class SharedStore {
public:
    explicit SharedStore(store::Store store);

    // work(Store&, ParsedFiles&) on the worker after every earlier job;
    // then(result, App&) on the UI thread, also in submission order. A `then`
    // that submits again goes to the back of the queue.
    template <class W, class Then>
    void run(fw::App& app, W work, Then then) {
        using R = std::invoke_result_t<W, store::Store&, store::ParsedFiles&>;
        submit(app,
               [work = std::move(work), then = std::move(then)](
                   store::Store& s, store::ParsedFiles& cache) mutable -> std::function<void(fw::App&)> {
                   auto result = std::make_shared<R>(work(s, cache));
                   return [result, then = std::move(then)](fw::App& app) mutable { then(std::move(*result), app); };
               });
    }

    // Runs every waiting job and its answer now, on the calling thread, after
    // the one in flight has finished, then writes the index rows that saves
    // left pending: quitting never leaves a write behind.
    void drain(fw::App& app);
    // Jobs waiting or in flight.
    std::size_t pending() const;

    // Brief reads while the worker is between jobs (start-up): they wait for
    // the job in flight.
    store::DocIndex index_snapshot() const;
    // store::index_rows of the library as it stands.
    std::vector<store::DocRow> index_rows() const;
    std::vector<std::string> take_warnings();
    std::filesystem::path root() const;
    // True once, for the first window's first listing: that one parses the
    // files ahead on all cores, later ones find the worker's cache warm.
    bool take_first_listing();

private:
    using Job = std::function<std::function<void(fw::App&)>(store::Store&, store::ParsedFiles&)>;
    struct State {
        mutable std::mutex mutex;  // held by the worker while a job runs
        // Whether the job handed to the pool has run; drain waits for it, so
        // a queued job never overtakes it on disk.
        std::condition_variable ran;
        bool handed_job_ran = true;
        store::Store store;
        store::ParsedFiles cache;
        std::deque<Job> queue;  // UI thread only
        bool in_flight = false;
        bool listed = false;  // UI thread only
    };
    void submit(fw::App& app, Job job);
    static void pump(const std::shared_ptr<State>& state, fw::App& app);

    std::shared_ptr<State> state_;
};

// The global, installed at start-up; null before.
SharedStore* shared(fw::App& app);

}  // namespace velto::shared_store
