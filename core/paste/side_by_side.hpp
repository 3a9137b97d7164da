#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Large pastes are converted on a few threads: the pieces of a long HTML
// paste, the cells of a long table, the rows of a long Markdown table.
namespace velto::paste {

inline constexpr unsigned MAX_PASTE_THREADS = 4;
// Set on the threads of run_side_by_side, whose tasks then run their own
// parts one after the other rather than start more threads.
inline thread_local bool on_paste_thread = false;

// Runs task(0) … task(count - 1) on a few threads, this one among them; the
// first exception a task throws is thrown again here once all have stopped.
template <typename Task>
void run_side_by_side(std::size_t count, const Task& task) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto work = [&] {
        const bool was_on = std::exchange(on_paste_thread, true);
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
        on_paste_thread = was_on;
    };
    const std::size_t threads_wanted =
        on_paste_thread
            ? 1
            : std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PASTE_THREADS));
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t k = 1; k < threads_wanted; ++k) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads, or none: the tasks left run here.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

// Runs each(0) … each(count - 1) in runs of `per_run`, the runs side by side
// when there is more than one.
template <typename Each>
void run_in_runs(std::size_t count, std::size_t per_run, const Each& each) {
    const std::size_t runs = (count + per_run - 1) / per_run;
    auto run = [&](std::size_t k) {
        const std::size_t end = std::min(count, (k + 1) * per_run);
        for (std::size_t i = k * per_run; i < end; ++i) each(i);
    };
    if (runs == 1) run(0);
    else if (runs > 1) run_side_by_side(runs, run);
}

}  // namespace velto::paste
