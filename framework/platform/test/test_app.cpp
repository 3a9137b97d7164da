/*
 * Lets a test use an App as a person at a desk would. Simulated input goes to the window that
 * window() picks and is followed by run_until_idle, which repeats posted work, due timers and
 * frames until the app settles, so a test can look at the result as soon as the call returns.
 * Reading element bounds, the scene or the input method state settles the app first as well. The
 * clock stands still during all this; advance_clock is what moves it.
 */
#include "framework/platform/test/test_app.hpp"

#include "framework/platform/qt/painter.hpp"

namespace fw {

TestApp::TestApp() {
    platform::qt::install_image_decoder();
    auto platform = std::make_unique<TestPlatform>();
    // Taken before the move, since App owns the platform from the next line on. platform_ only
    // borrows it and must not be used once app_ is gone.
    platform_ = platform.get();
    app_ = std::make_unique<App>(std::move(platform));
}

TestApp::~TestApp() { app_.reset(); }

// Steps the clock from deadline to deadline instead of jumping. With timers at +10 ms and +30 ms,
// advancing by 20 ms fires the first while now() reads +10, stops at the second because it lies
// past the target, and leaves the clock at +20.
void TestApp::advance_clock(Duration d) {
    Instant target = platform_->now() + d;
    // Settle first: work already queued may set timers that fall inside the span.
    run_until_idle();
    for (;;) {
        // Asked again on each pass, so a timer set by one that just fired also runs if it is due
        // by the target.
        auto deadline = app_->next_deadline();
        if (!deadline || *deadline > target) break;
        // A deadline may already lie in the past; max keeps the clock from running backwards.
        platform_->set_now(std::max(platform_->now(), *deadline));
        app_->tick();
        run_until_idle();
    }
    platform_->set_now(target);
    app_->tick();
    run_until_idle();
}

void TestApp::run_until_idle() {
    // Views that animate ask for frames forever while the clock stands still;
    // a bounded number of back-to-back frames keeps this from spinning.
    int frames_left = 16;
    // A second bound, on passes of any kind, so work that keeps producing more work still lets the
    // call return.
    for (int guard = 0; guard < 100000; ++guard) {
        bool busy = platform_->run_posted();
        if (app_->has_due_work()) {
            app_->tick();
            busy = true;
        }
        // The budget covers the whole call and is not refilled. Once 16 passes have drawn or
        // closed something, draw_frames is no longer called and the loop can end with a window
        // still dirty.
        if (frames_left > 0 && draw_frames()) {
            --frames_left;
            busy = true;
        }
        if (busy) continue;
        // Reached only when this pass found nothing to do. The wait is in real time, not on the
        // test clock, and ends early when a job posts its result.
        if (app_->pending_background() > 0) {
            platform_->wait_for_post(std::chrono::milliseconds(100));
            continue;
        }
        break;
    }
}

bool TestApp::draw_frames() {
    bool did = false;
    // windows() returns a copy, so a window that leaves the platform's list while closing does not
    // upset this loop.
    for (TestWindow* w : platform_->windows()) {
        if (w->close_requested()) {
            w->finish_close();
            did = true;
        }
    }
    if (app_->has_next_frame_callbacks() || app_->any_window_dirty()) {
        app_->draw_dirty_windows();
        did = true;
    }
    return did;
}

// A window that could not be opened gives a default WindowHandle, not an error.
WindowHandle TestApp::open_window(Size size, std::function<AnyView(Window&, App&)> build) {
    WindowOptions options;
    options.bounds = Bounds{{0, 0}, size};
    auto handle = app_->open_window(options, std::move(build));
    run_until_idle();
    return handle.value_or(WindowHandle{});
}

Window* TestApp::window() {
    auto all = app_->windows();
    return all.empty() ? nullptr : app_->window(all.back().id());
}

// The downcast holds because TestPlatform::open_window creates nothing but TestWindow objects.
TestWindow* TestApp::test_window() {
    Window* w = window();
    return w ? static_cast<TestWindow*>(&w->platform_window()) : nullptr;
}

// Without an open window the input is dropped, but the app still settles.
void TestApp::simulate_input(const PlatformInput& input) {
    if (auto* w = test_window()) w->simulate_input(input);
    run_until_idle();
}

namespace {
// What a US layout types for a stroke's key; empty for named keys.
std::string typed_character(const Keystroke& k) {
    if (k.key.empty()) return {};
    if (k.key == "space") return " ";
    // Non-ASCII keys are their own character; longer ASCII names are named keys.
    if ((unsigned char)k.key[0] >= 0x80) return k.key;
    if (k.key.size() != 1) return {};
    char c = k.key[0];
    // Shift is the one modifier looked at, so a stroke held with another modifier still carries
    // its character.
    if (!k.shift) return k.key;
    if (c >= 'a' && c <= 'z') return std::string(1, char(c - 'a' + 'A'));
    // The two strings pair up by position and must stay equally long: '1' is at index 1 of the
    // first, and index 1 of the second is '!'.
    static constexpr std::string_view plain = "`1234567890-=[]\\;',./", shifted = "~!@#$%^&*()_+{}|:\"<>?";
    auto at = plain.find(c);
    // A character outside the table, such as a letter already in upper case, is typed as it is.
    return at == std::string_view::npos ? k.key : std::string(1, shifted[at]);
}
}  // namespace

bool TestApp::simulate_keystrokes(std::string_view sequence) {
    std::vector<Keystroke> strokes;
    std::size_t i = 0;
    while (i < sequence.size()) {
        if (sequence[i] == ' ') {
            ++i;
            continue;
        }
        // In "cmd-k cmd-s" the first stroke ends at the space at index 5; the second starts at 6,
        // finds no further space and ends at the size, 11.
        std::size_t end = sequence.find(' ', i);
        if (end == std::string_view::npos) end = sequence.size();
        auto k = Keystroke::parse(sequence.substr(i, end - i));
        if (!k) return false;
        k->key_char = typed_character(*k);
        strokes.push_back(std::move(*k));
        i = end;
    }
    // Pressing starts only after the whole sequence has parsed. The app settles between strokes,
    // so the second one meets whatever the first one changed.
    for (auto& k : strokes) simulate_input(KeyDownEvent{k, false});
    return true;
}

void TestApp::simulate_text(std::string text) { simulate_input(TextInputEvent{std::move(text)}); }

void TestApp::simulate_preedit(std::string preedit, std::optional<std::size_t> caret) {
    CompositionEvent e;
    // A caret is a selection whose start and end are the same.
    if (caret) e.preedit_selection = Utf16Range{*caret, *caret};
    e.preedit = std::move(preedit);
    simulate_input(std::move(e));
}

void TestApp::simulate_commit(std::string text) {
    CompositionEvent e;
    e.commit = std::move(text);
    simulate_input(std::move(e));
}

// An event with neither preedit nor commit set is what stands for a cancel.
void TestApp::simulate_composition_cancel() { simulate_input(CompositionEvent{}); }

void TestApp::simulate_composition(CompositionEvent e) { simulate_input(std::move(e)); }

std::optional<InputMethodState> TestApp::input_method_state() {
    run_until_idle();
    TestWindow* w = test_window();
    return w ? w->input_method_state() : std::nullopt;
}

void TestApp::simulate_mouse_move(Point p, std::optional<MouseButton> pressed, Modifiers m) {
    simulate_input(MouseMoveEvent{p, pressed, m});
}

void TestApp::simulate_mouse_down(Point p, MouseButton b, Modifiers m, int clicks) {
    simulate_input(MouseDownEvent{b, p, m, clicks});
}

void TestApp::simulate_mouse_up(Point p, MouseButton b, Modifiers m, int clicks) {
    simulate_input(MouseUpEvent{b, p, m, clicks});
}

void TestApp::simulate_scroll(Point p, Point delta, ScrollDelta::Unit unit, Modifiers m) {
    simulate_input(ScrollWheelEvent{p, {unit, delta}, m});
}

bool TestApp::simulate_click(const ElementId& id, Modifiers m, int clicks) {
    auto b = bounds_of(id);
    if (!b) return false;
    // The centre is worked out once, from settled bounds. If the move or the press shifts the
    // element, the release still lands on the old point.
    Point c = b->center();
    simulate_mouse_move(c, std::nullopt, m);
    simulate_mouse_down(c, MouseButton::Left, m, clicks);
    simulate_mouse_up(c, MouseButton::Left, m, clicks);
    return true;
}

std::optional<Bounds> TestApp::bounds_of(const ElementId& id) {
    run_until_idle();
    Window* w = window();
    return w ? w->bounds_of(id) : std::nullopt;
}

const Scene& TestApp::scene() {
    run_until_idle();
    // Static, because the function returns a reference that must outlive the call when no window
    // is open.
    static const Scene empty;
    Window* w = window();
    return w ? w->scene() : empty;
}

std::expected<void, std::string> TestApp::save_png(const std::filesystem::path& path) {
    return platform::qt::save_png(scene(), path);
}

}  // namespace fw
