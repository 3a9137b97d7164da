/*
 * Checks that draining the shared store keeps the order of its jobs, even when the first was
 * handed to a thread pool with no free thread.
 */
#include <future>
#include <mutex>
#include <thread>

#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

TEST_F(WorkspaceTest, DrainRunsTheJobHandedToThePoolBeforeTheQueue) {
    open_library();
    auto& shared = t.app().global<velto::shared_store::SharedStore>();
    // Every pool thread busy, so the store job handed to the pool has not
    // started when the queue is drained.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Keeps the pool occupied only if it has no more than eight threads; the shared future lets
    // all of them wait for one release.
    for (int i = 0; i < 8; ++i)
        t.app()
            .background(
                [released] {
                    released.wait();
                    return 0;
                },
                [](int, fw::App&) {})
            .detach();
    auto order = std::make_shared<std::vector<int>>();
    auto mutex = std::make_shared<std::mutex>();
    for (int job : {1, 2, 3})
        shared.run(
            t.app(),
            [job, order, mutex](store::Store&, store::ParsedFiles&) {
                std::lock_guard lock(*mutex);
                order->push_back(job);
                return job;
            },
            [](int, fw::App&) {});
    // The release comes from a second thread, because this one is inside drain.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
    });
    shared.drain(t.app());
    later.join();
    t.run_until_idle();
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace workspace_test
