/*
 * Runs a step script one line at a time: next_line splits off a keyword and starts the matching
 * step, and a finished step comes back to it through go_on. No call waits; whatever must pause
 * sets a timer and returns. The pending timer holds a shared pointer to the runner, so the runner
 * lives as long as the script has something left to do. The keyword, its arguments and the scroll,
 * burst and bench state belong to the step in progress, so steps must not overlap. Start, window
 * steps and window choice also pass through settle before the next line is read.
 */
#include "src/devtools/runner.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/utf8/utf8.hpp"
#include "src/devtools/record.hpp"
#include "src/devtools/slots.hpp"
#include "src/devtools/steps.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::devtools {

namespace {

using Ms = std::chrono::milliseconds;

// Must be created by make_shared, because each timer takes its hold on the runner through
// shared_from_this.
class ScriptRunner : public std::enable_shared_from_this<ScriptRunner> {
public:
    ScriptRunner(std::string text, fw::WindowHandle window, ScriptHost host)
        : text_(std::move(text)), window_(window), host_(std::move(host)) {
        // The lines are views into text_, so they are cut only after the text has reached its
        // final place, and text_ must not change afterwards.
        lines_ = script_lines(text_);
    }

    // Returns at once. The settle limit is counted from when the start pause ends, not from this
    // call.
    void start(fw::App& app) {
        later(app, START_PAUSE, [](ScriptRunner& r, fw::App& app) { r.settle(app, app.now() + SETTLE_LIMIT); });
    }

private:
    using Step = void (*)(ScriptRunner&, fw::App&);

    // The step is a plain function pointer, so its lambda can capture nothing and gets the runner
    // as an argument; self keeps that reference valid until the step returns.
    void later(fw::App& app, fw::Duration d, Step step) {
        app.after(d, [self = shared_from_this(), step](fw::App& app) { step(*self, app); }).detach();
    }
    // The next line from a fresh timer turn, so a long run of steps that go
    // on at once never deepens the stack.
    void go_on(fw::App& app) {
        later(app, Ms(0), [](ScriptRunner& r, fw::App& app) { r.next_line(app); });
    }
    // Callers capture locals by reference and read them right afterwards, so fn must not be kept
    // beyond this call.
    template <class F>
    void in_window(fw::App& app, F&& fn) {
        // A closed window skips the step, silently.
        (void)window_.update(app, std::forward<F>(fn));
    }

    // Waits until the window has drawn what changed and no background job
    // is in flight, drawing it meanwhile; then the next line.
    void settle(fw::App& app, fw::Instant deadline) {
        // Starts as true so that a closed window, for which the lambda is skipped, cannot hold up
        // the script; then only background jobs count.
        bool calm = true;
        in_window(app, [&](fw::Window& w, fw::App&) {
            tick_window(w);
            calm = !w.dirty();
        });
        // The deadline wins over both conditions: a window that never stops changing delays the
        // script by the limit, not forever.
        if ((calm && app.pending_background() == 0) || app.now() >= deadline) return go_on(app);
        app.after(TICK, [self = shared_from_this(), deadline](fw::App& app) { self->settle(app, deadline); }).detach();
    }

    void next_line(fw::App& app) {
        if (next_ >= lines_.size()) return finish();
        // The index moves on before the step runs, so whichever path later reaches go_on finds the
        // following line.
        auto [keyword, arguments] = split_step(lines_[next_++]);
        keyword_ = std::string(keyword);
        arguments_ = std::string(arguments);
        // The cap keeps the deadline sum from overflowing: 2^40 ms is about 35 years, which still
        // fits in 64-bit nanoseconds.
        if (keyword_ == "wait")
            return wait(app, app.now() + Ms(std::min<std::uint64_t>(wait_millis(arguments_), 1ull << 40)));
        if (keyword_ == "quit") return quit(app);
        if (keyword_ == "caption") {
            fw::Point p = last_pointer();
            log_cursor(p.x, p.y, fmt::format("caption {}", utf8::trim_space(arguments_)));
            return go_on(app);
        }
        if (keyword_ == "window") return choose_window(app);
        if (keyword_ == "record") return record(app);
        if (keyword_ == "scroll") return scroll_start(app);
        if (keyword_ == "burst") return burst_start(app);
        if (keyword_ == "bench") return bench_start(app);
        // Any other keyword, a misspelt one included, is left to run_step.
        window_step(app);
    }

    void window_step(fw::App& app) {
        in_window(app, [&](fw::Window& w, fw::App& app) { run_step(keyword_, arguments_, w, app); });
        later(app, STEP_PAUSE, [](ScriptRunner& r, fw::App& app) { r.settle(app, app.now() + SETTLE_LIMIT); });
    }

    // `window n`: the later steps go to the n-th open window, counted from 0
    // in the order they opened (the main window first).
    void choose_window(fw::App& app) {
        auto open = app.windows();
        auto n = number_list(arguments_);
        // Takes exactly one whole number within range. With two windows open, "window 1" picks the
        // second, while "window 2", "window 0.5" and "window 0 1" keep the current one and print
        // the message.
        if (n.size() == 1 && n[0] >= 0 && n[0] < float(open.size()) && n[0] == std::trunc(n[0]))
            window_ = open[std::size_t(n[0])];
        else say(fmt::format("devtools: no window {}", utf8::trim_space(arguments_)));
        later(app, STEP_PAUSE, [](ScriptRunner& r, fw::App& app) { r.settle(app, app.now() + SETTLE_LIMIT); });
    }

    // Unlike settle, this lasts its full time however calm the window is, and ignores background
    // jobs.
    void wait(fw::App& app, fw::Instant deadline) {
        fw::Instant now = app.now();
        if (now >= deadline) return go_on(app);
        // The last slice is shortened to end on the deadline: with exact timers, 40 ms passes as
        // 16, 16 and 8.
        auto slice = std::min<fw::Duration>(deadline - now, TICK);
        app.after(slice,
                  [self = shared_from_this(), deadline](fw::App& app) {
                      self->in_window(app, [](fw::Window& w, fw::App&) { tick_window(w); });
                      self->wait(app, deadline);
                  })
            .detach();
    }

    // ---- recording ----
    bool stop_running_recording() {
        // The result tells the caller whether an encoder now needs time to wind down.
        if (!recording_) return false;
        stop_recording(recording_);
        recording_.reset();
        return true;
    }

    // A running recording is stopped first, whatever the argument, so naming a new output switches
    // files; "record stop" does no more than that.
    void record(fw::App& app) {
        const std::string target(utf8::trim_space(arguments_));
        const bool stopped = stop_running_recording();
        auto begin = [this, target](fw::App& app) {
            if (target != "stop") recording_ = start_recording(app, window_, target);
            go_on(app);
        };
        if (!stopped) return begin(app);
        // begin holds only a bare this; the self captured beside it is what keeps the runner alive
        // through the pause.
        app.after(RECORD_STOP_PAUSE, [self = shared_from_this(), begin](fw::App& app) { begin(app); }).detach();
    }

    // ---- quit ----
    void quit(fw::App& app) {
        // Only a recording stopped here brings the pause and the wait for encoders; otherwise the
        // quit follows at once.
        if (stop_running_recording()) {
            app.after(RECORD_STOP_PAUSE,
                      [self = shared_from_this()](fw::App& app) {
                          self->quit_after_encoders(app, app.now() + ENCODER_GRACE);
                      })
                .detach();
            return;
        }
        quit_now(app);
    }

    void quit_after_encoders(fw::App& app, fw::Instant deadline) {
        // Once the grace is over the quit goes ahead, even if an encoder is still running.
        if (encoders_running() == 0 || app.now() >= deadline) return quit_now(app);
        app.after(TICK,
                  [self = shared_from_this(), deadline](fw::App& app) { self->quit_after_encoders(app, deadline); })
            .detach();
    }

    void quit_now(fw::App& app) {
        // The quit line also goes through run_step, before the application is asked to quit.
        in_window(app, [&](fw::Window& w, fw::App& app) { run_step(keyword_, arguments_, w, app); });
        if (host_.quit) host_.quit(app);
        else app.quit();
        watch_quit(app, app.now() + SETTLE_LIMIT);
    }

    // The saves answer from the worker; once they have, a held quit is told.
    void watch_quit(fw::App& app, fw::Instant deadline) {
        // The host is asked about a held quit only after background work has drained or the limit
        // has passed. Either way this ends in finish, not go_on, so lines after a quit are not
        // run.
        if (app.pending_background() == 0 || app.now() >= deadline) {
            if (host_.quit_held && host_.quit_held(app))
                say("devtools: quit held: a document could not be saved; the program keeps running");
            return finish();
        }
        app.after(TICK, [self = shared_from_this(), deadline](fw::App& app) { self->watch_quit(app, deadline); })
            .detach();
    }

    // ---- scroll ----
    void scroll_start(fw::App& app) {
        auto n = number_list(arguments_);
        // Needs x, y, distance and milliseconds; with fewer numbers the step is passed over.
        if (n.size() < 4) return go_on(app);
        scroll_ = {n[0], n[1], n[2], scroll_substeps(n[3]), 0};
        scroll_step(app);
    }

    void scroll_step(fw::App& app) {
        if (scroll_.index >= scroll_.steps) return go_on(app);
        // Raised before the delta is taken, because scroll_delta counts its substeps from 1 to
        // steps.
        ++scroll_.index;
        float delta = scroll_delta(scroll_.dy, scroll_.index, scroll_.steps);
        in_window(app, [&](fw::Window& w, fw::App&) { dispatch_scroll(w, scroll_.x, scroll_.y, delta); });
        later(app, TICK, [](ScriptRunner& r, fw::App& app) { r.scroll_step(app); });
    }

    // ---- burst ----
    void burst_start(fw::App& app) {
        auto args = burst_args(arguments_);
        burst_ = {default_shots_dir(), std::move(args.name), 0, args.count};
        burst_step(app);
    }

    void burst_step(fw::App& app) {
        // A count of zero or less ends the burst here, before any picture.
        if (burst_.index >= burst_.count) return go_on(app);
        // Numbering starts at 0, so a count of 3 writes -00, -01 and -02.
        std::string path = burst_path(burst_.folder, burst_.name, burst_.index++);
        // Failed attempts of a burst stay silent.
        in_window(app, [&](fw::Window& w, fw::App&) { (void)capture_shot(w, path); });
        later(app, BURST_PAUSE, [](ScriptRunner& r, fw::App& app) { r.burst_step(app); });
    }

    // ---- bench ----
    void bench_start(fw::App& app) {
        auto args = bench_args(arguments_);
        bench_ = {args.step_line, args.count, 0, {}};
        bench_step(app);
    }

    void bench_step(fw::App& app) {
        if (bench_.done >= bench_.count) {
            // The report counts samples, not attempts: iterations skipped because the window is
            // closed raise done but add no sample.
            say(bench_report(bench_.step_line, bench_.samples));
            bench_.samples.clear();
            return go_on(app);
        }
        ++bench_.done;
        // The measured step goes straight to run_step, so keywords that next_line handles itself,
        // such as "wait" or "scroll", do not get their runner behaviour here.
        auto [keyword, arguments] = split_step(bench_.step_line);
        in_window(app,
                  [&](fw::Window& w, fw::App& app) { bench_iteration(keyword, arguments, w, app, bench_.samples); });
        later(app, BENCH_PAUSE, [](ScriptRunner& r, fw::App& app) { r.bench_step(app); });
    }

    // The script is over; a recording still running goes on until the
    // program ends (only the runner's hold on its flag is dropped).
    void finish() { recording_.reset(); }

    std::string text_;
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
    std::string keyword_, arguments_;
    fw::WindowHandle window_;
    ScriptHost host_;
    // Set while a recording begun by this script has not been stopped by a later step; empty
    // otherwise.
    std::shared_ptr<bool> recording_;
    struct {
        float x = 0, y = 0, dy = 0;
        int steps = 0, index = 0;
    } scroll_;
    struct {
        std::string folder, name;
        int index = 0, count = 0;
    } burst_;
    struct {
        std::string step_line;
        int count = 0, done = 0;
        std::vector<BenchSample> samples;
    } bench_;
};

}  // namespace

// The three figures are in milliseconds: the step alone, the draw alone, and the editor's share as
// counted during that draw.
void bench_iteration(std::string_view keyword, std::string_view arguments, fw::Window& window, fw::App& app,
                     std::vector<BenchSample>& samples) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    run_step(keyword, arguments, window, app);
    auto t1 = Clock::now();
    // Cleared after the step and just before the draw, so editor rendering done by the step itself
    // is not counted.
    app::editor_render_nanos().store(0, std::memory_order_relaxed);
    window.draw();
    auto t2 = Clock::now();
    double editor = double(app::editor_render_nanos().load(std::memory_order_relaxed)) / 1e6;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    samples.push_back({ms(t1 - t0), ms(t2 - t1), editor});
}

// The pointer made here is a temporary; the timer set by start takes over the hold before it goes
// away.
void run_devtools_script(std::string text, fw::WindowHandle window, fw::App& app, ScriptHost host) {
    std::make_shared<ScriptRunner>(std::move(text), window, std::move(host))->start(app);
}

}  // namespace velto::devtools
