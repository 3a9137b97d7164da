/*
 * Runs devtools scripts against test windows on a fake clock and checks which input reaches the
 * screen, what is printed on standard error and which files appear. A Probe view writes the input
 * it handles as lines of text into a shared log. RunnerTest opens that view; its run() starts a
 * script, moves the clock and returns the captured error text, and a test compares both with what
 * it expects. Expected times rest on two figures: the first step comes 800 ms after the start, and
 * a step such as key is followed by 120 ms. A few tests type into a real text field instead.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "framework/app/elements.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/devtools/runner.hpp"
#include "src/devtools/slots.hpp"
#include "tests/src/input/field_fixture.hpp"

namespace {

namespace dt = velto::devtools;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Log = std::shared_ptr<std::vector<std::string>>;

// A screen that notes, with the clock's time since the script started, the
// input that reaches it.
struct Probe {
    Log log;
    fw::FocusHandle focus;
    fw::Instant origin;
    fw::AnyElement render(fw::Window& window, fw::Context<Probe>& cx) {
        // Whole milliseconds since the origin, such as 800 for a script's first step. The origin
        // is copied at render, so a handler keeps the value its own render saw.
        auto at = [origin = origin](fw::App& app) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(app.now() - origin).count());
        };
        auto size = window.viewport_size();
        (void)cx;
        // The pointer tests depend on this layout: the 40 by 40 swatch sits at the window's top
        // left corner, so its centre is 20 20, and an offset of 5 6 into it is also the window
        // point 5 6.
        return fw::into_any(
            fw::div()
                .id("probe")
                .size_full()
                .bg(fw::rgb(0xF3F4F6))
                .track_focus(focus)
                .on_key_down([L = log, at](const fw::KeyDownEvent& e, fw::Window&, fw::App& app) {
                    L->push_back("key " + e.keystroke.text() + " @" + at(app));
                })
                .on_mouse_move([L = log](const fw::MouseMoveEvent& e, fw::Window&, fw::App&) {
                    L->push_back(
                        fmt::format("move {} {}{}", e.position.x, e.position.y, e.pressed_button ? " held" : ""));
                })
                .on_mouse_down(fw::MouseButton::Left,
                               [L = log](const fw::MouseDownEvent& e, fw::Window&, fw::App&) {
                                   L->push_back(fmt::format("ldown {} {}", e.position.x, e.position.y));
                               })
                .on_mouse_up(fw::MouseButton::Left,
                             [L = log](const fw::MouseUpEvent& e, fw::Window&, fw::App&) {
                                 L->push_back(fmt::format("lup {} {}", e.position.x, e.position.y));
                             })
                .on_mouse_down(fw::MouseButton::Right,
                               [L = log](const fw::MouseDownEvent& e, fw::Window&, fw::App&) {
                                   L->push_back(
                                       fmt::format("rdown {} {} x{}", e.position.x, e.position.y, e.click_count));
                               })
                .on_mouse_up(fw::MouseButton::Right,
                             [L = log](const fw::MouseUpEvent& e, fw::Window&, fw::App&) {
                                 L->push_back(fmt::format("rup {} {}", e.position.x, e.position.y));
                             })
                .on_scroll_wheel([L = log, at](const fw::ScrollWheelEvent& e, fw::Window&, fw::App& app) {
                    L->push_back(fmt::format("wheel {} {} {} {} @{}", e.position.x, e.position.y, e.delta.delta.x,
                                             e.delta.delta.y, at(app)));
                })
                .child(fw::div().id("swatch").size(40).bg(fw::rgb(0x3A85F7)))
                .child(fw::text(fmt::format("{}x{}", size.width, size.height))));
    }
};

// What the two quit callbacks share with a test: the first sets quit_called, the second answers
// with held, which a test sets to true to act out a save that holds the quit back.
struct QuitState {
    bool quit_called = false;
    bool held = false;
};

// Opens a focused Probe in a 640 by 400 window and sends shots to a folder of its own. GoogleTest
// builds a new fixture object for each test, so log and state start fresh.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots are reached through free functions and can outlast a fixture, so they are
        // cleared both here and in TearDown.
        dt::clear_slots();
        shots = fs::temp_directory_path() / ("velto-dt-shots-" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id is emptied first, or the checks
        // that a file is absent could fail.
        fs::remove_all(shots);
        fs::create_directories(shots);
        ::setenv("KZV_SHOTS", shots.c_str(), 1);
        ::unsetenv("KZV_TRACE");
        probe = t.open_view<Probe>({640, 400}, [&](fw::Window&, fw::Context<Probe>&) {
            return Probe{log, fw::FocusHandle(), t.now()};
        });
        probe.read(t).focus.focus(*t.window());
        main = t.window()->handle();
        t.run_until_idle();
    }
    void TearDown() override {
        ::unsetenv("KZV_SHOTS");
        ::unsetenv("KZV_TRACE");
        dt::clear_slots();
        fs::remove_all(shots);
    }

    // Starts the script now and runs the clock for `span`; returns what it
    // printed on standard error.
    std::string run(std::string script, fw::Duration span = 10s) {
        (void)probe.update(t, [&](Probe& p, fw::Context<Probe>&) { p.origin = t.now(); });
        // The capture starts before the script, so that nothing printed at the start is lost.
        // GoogleTest allows one capture of standard error at a time, so each must be ended before
        // the next begins.
        testing::internal::CaptureStderr();
        dt::run_devtools_script(
            std::move(script), main, t,
            {[this](fw::App&) { state.quit_called = true; }, [this](fw::App&) { return state.held; }});
        // Steps wait on the fake clock, so the script gets no further than this span allows. The
        // default of 10 s is far beyond the latest step timed here, at 1730 ms.
        t.advance_clock(span);
        return ours(testing::internal::GetCapturedStderr());
    }
    // Our own lines; the toolkit may add warnings of its own.
    static std::string ours(const std::string& err) {
        std::string out;
        std::size_t at = 0;
        while (at < err.size()) {
            auto end = err.find('\n', at);
            // Keeps the newline with its line, and takes the rest of the text when the last line
            // has none: for a, newline, b the ends are 2 and 3.
            end = end == std::string::npos ? err.size() : end + 1;
            std::string_view line(err.data() + at, end - at);
            if (!line.starts_with("QStandardPaths")) out += line;
            at = end;
        }
        return out;
    }
    std::vector<std::string> lines_starting(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& l : *log)
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }

    fw::TestApp t;
    Log log = std::make_shared<std::vector<std::string>>();
    fw::Entity<Probe> probe;
    fw::WindowHandle main;
    fs::path shots;
    QuitState state;
};

// f1 runs at 800 and f2 at 800 + 120 = 920; wait +250 puts f3 at 920 + 120 + 250 = 1290. The bare
// wait and wait -5 both count as 100, so f4 comes at 1290 + 120 + 100 = 1510 and f5 at 1730.
TEST_F(RunnerTest, PausesAfterTheStartEachWindowStepAndEachWait) {
    run("key f1\n"
        "key f2\n"
        "wait +250\n"
        "key f3\n"
        "wait\n"
        "key f4\n"
        "wait -5\n"
        "# a comment costs nothing\n"
        "\n"
        "key f5\n");
    EXPECT_EQ(*log,
              (std::vector<std::string>{"key f1 @800", "key f2 @920", "key f3 @1290", "key f4 @1510", "key f5 @1730"}));
}

// A bad chord is skipped within its own step, so enter and escape share the time 800. The two
// unknown steps still cost a pause each, which puts f9 at 800 + 3 × 120 = 1160.
TEST_F(RunnerTest, BadChordsAndUnknownStepsAreReportedAndTheScriptGoesOn) {
    ::setenv("KZV_TRACE", "", 1);
    auto err =
        run("key enter zz-top escape\n"
            "  frobnicate a  b \n"
            "key\tenter\n"
            "key f9\n");
    EXPECT_EQ(lines_starting("key"), (std::vector<std::string>{"key enter @800", "key escape @800", "key f9 @1160"}));
    EXPECT_NE(err.find("devtools: key enter handled=false focused=true\n"), std::string::npos) << err;
    EXPECT_NE(err.find("devtools: bad keystroke zz-top: "), std::string::npos) << err;
    EXPECT_NE(err.find("devtools: unknown step frobnicate a  b \n"), std::string::npos) << err;
    EXPECT_NE(err.find("devtools: unknown step key\tenter \n"), std::string::npos) << err;
}

// The wheel's last number is negated on its way to the event, so -40 arrives as 40. Words that are
// not numbers are skipped, so 100 x 50 12 counts as 100 50 12. Two rclick steps come first, so the
// first wheel is at 800 + 2 × 120 = 1040.
TEST_F(RunnerTest, PointerStepsGoThroughTheWindowsDispatch) {
    run("rclick 30 20\n"
        "rclick 30\n"  // too few numbers: nothing but the pause
        "wheel 100 50 -40\n"
        "wheel 100 x 50 12\n"
        "scroll 400 300 600 100\n"
        "scroll 1 2 3\n"
        "key f1\n");
    EXPECT_EQ(lines_starting("r"), (std::vector<std::string>{"rdown 30 20 x1", "rup 30 20"}));
    auto wheels = lines_starting("wheel");
    ASSERT_EQ(wheels.size(), 8u);
    EXPECT_EQ(wheels[0], "wheel 100 50 0 40 @1040");
    EXPECT_EQ(wheels[1], "wheel 100 50 0 -12 @1160");
    // Six sub-steps 16 ms apart, adding up to -600.
    double sum = 0;
    std::regex form(R"(wheel 400 300 0 (\S+) @(\d+))");
    for (int i = 0; i < 6; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(wheels[2 + i], m, form)) << wheels[2 + i];
        sum += std::stod(m[1]);
        EXPECT_EQ(std::stoi(m[2]), 1280 + 16 * i);
    }
    EXPECT_NEAR(sum, -600, 1e-3);
    // The short scroll does nothing and takes no time.
    EXPECT_EQ(lines_starting("key"), (std::vector<std::string>{"key f1 @1376"}));
}

// Elements are found by their id in the last frame drawn; a missing one is
// reported and its step does nothing.
TEST_F(RunnerTest, ClickStepsPressAPointOrAnElementById) {
    // Two numbers are a window point; a name is pressed at the element's centre unless two offsets
    // follow it. click 30 and the bare click give neither, so four presses and their releases
    // remain, eight lines in all.
    auto err =
        run("click 30 20\n"
            "click swatch\n"
            "rclick swatch 5 6\n"
            "click swatch 7\n"  // a lone offset: the centre
            "click gone\n"
            "rclick gone 1 2\n"
            "click 30\n"
            "click\n"
            "find swatch\n"
            "find gone\n");
    EXPECT_EQ(lines_starting("l").size() + lines_starting("r").size(), 8u);
    std::vector<std::string> pointer;
    for (auto& l : *log)
        if (!l.starts_with("key") && !l.starts_with("move")) pointer.push_back(l);
    EXPECT_EQ(pointer, (std::vector<std::string>{"ldown 30 20", "lup 30 20", "ldown 20 20", "lup 20 20", "rdown 5 6 x1",
                                                 "rup 5 6", "ldown 20 20", "lup 20 20"}));
    EXPECT_NE(err.find("devtools: no element gone\ndevtools: no element gone\n"), std::string::npos) << err;
    EXPECT_NE(err.find("devtools: found swatch at 0 0 40 40\n"), std::string::npos) << err;
    // Searches from the found line on, so the reports of the earlier click steps cannot satisfy
    // this check of the find step.
    EXPECT_NE(err.find("devtools: no element gone\n", err.find("found swatch")), std::string::npos) << err;
}

// A drag in halves, with the button held between the press and the release.
TEST_F(RunnerTest, DragStepsPressMoveHeldAndRelease) {
    // press moves the pointer to its target before the button goes down, while release lifts the
    // button at its point without a move of its own. press gone leaves no line in the log.
    run("hover 5 5\n"
        "press swatch\n"
        "drag 200 100\n"
        "drag swatch 1 2\n"
        "release 300 150\n"
        "press gone\n");
    std::vector<std::string> pointer;
    for (auto& l : *log)
        if (!l.starts_with("key")) pointer.push_back(l);
    EXPECT_EQ(pointer, (std::vector<std::string>{"move 5 5", "move 20 20", "ldown 20 20", "move 200 100 held",
                                                 "move 1 2 held", "lup 300 150"}));
}

// `window n` turns the later steps to another open window, and a number
// that names none is reported and changes nothing.
TEST_F(RunnerTest, WindowStepTurnsTheLaterStepsToAnotherWindow) {
    Log second = std::make_shared<std::vector<std::string>>();
    auto other = t.open_view<Probe>({320, 200}, [&](fw::Window&, fw::Context<Probe>&) {
        return Probe{second, fw::FocusHandle(), t.now()};
    });
    other.read(t).focus.focus(*t.window());
    t.run_until_idle();
    auto err = run("key f1\nwindow 1\nkey f2\nwindow 2\nwindow x\nkey f3\nwindow 0\nkey f4\n");
    // The seven steps before f4 each cost 120 ms, the two failed window steps included: 800 + 840
    // = 1640.
    EXPECT_EQ(lines_starting("key"), (std::vector<std::string>{"key f1 @800", "key f4 @1640"}));
    ASSERT_EQ(second->size(), 2u);
    EXPECT_TRUE((*second)[0].starts_with("key f2")) << (*second)[0];
    EXPECT_TRUE((*second)[1].starts_with("key f3")) << (*second)[1];
    EXPECT_NE(err.find("devtools: no window 2\ndevtools: no window x\n"), std::string::npos) << err;
}

TEST_F(RunnerTest, ResizeIsClampedAndShotsArePngsOfThePaintedScene) {
    auto err =
        run("resize 900 500\n"
            "shot wide\n"
            "resize 0 0\n"
            "burst series 3\n"
            "burst none 0\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.window()->viewport_size(), (fw::Size{1, 1}));  // the test window's minimum

    ASSERT_TRUE(fs::exists(shots / "wide.png"));
    std::ifstream in(shots / "wide.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = fw::platform::qt::decode_image(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 900);
    EXPECT_EQ(decoded->height, 500);
    // A burst numbers its files from 00, so three frames end at 02.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(shots / fmt::format("series-0{}.png", i))) << i;
    EXPECT_FALSE(fs::exists(shots / "series-03.png"));
    EXPECT_FALSE(fs::exists(shots / "none-00.png"));
}

TEST_F(RunnerTest, ShotMatchesTheWindowAndAFailureSaysWhy) {
    auto err = run("shot here\n");
    EXPECT_EQ(err, "");
    std::ifstream in(shots / "here.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = fw::platform::qt::decode_image(bytes);
    ASSERT_TRUE(decoded);
    auto painted = fw::platform::qt::capture_scene(t.window()->scene());
    ASSERT_TRUE(painted);
    EXPECT_EQ(decoded->width, painted->width);
    EXPECT_TRUE(decoded->rgba == painted->rgba);

    ::setenv("KZV_SHOTS", (shots / "missing" / "deeper").c_str(), 1);
    err = run("shot lost\n");
    EXPECT_TRUE(err.starts_with("devtools: capture failed: ")) << err;
    // The length check wants at least one character of reason beyond the bare prefix and its
    // newline.
    EXPECT_GT(err.size(), std::string("devtools: capture failed: \n").size());
}

TEST_F(RunnerTest, TypeClipAndPickFillTheirTargets) {
    fs::path html = shots / "clip.html";
    std::ofstream(html) << "<b>粘贴</b>";
    run("clip html " + html.string() +
        "\n"
        "clip text " +
        (shots / "missing.txt").string() +
        "\n"
        "pick /a.png|/b c.mp4|\n"
        "type a B\n");
    EXPECT_EQ(dt::scripted_clipboard(), (dt::ScriptedClipboard{"<b>粘贴</b>", ""}));
    auto picked = dt::take_queued_path();
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, (std::vector<fs::path>{"/a.png", "/b c.mp4", ""}));
    // Three steps come first, so type starts at 800 + 3 × 120 = 1160, and its characters all go in
    // at that one time.
    EXPECT_EQ(lines_starting("key"), (std::vector<std::string>{"key a @1160", "key space @1160", "key B @1160"}));
}

// A bench line without a step falls back to noop. wait is a step for scripts but not for bench, so
// each of its two runs is reported as unknown.
TEST_F(RunnerTest, BenchRunsTheStepAndReportsOneLine) {
    auto err =
        run("bench 3 key f1\n"
            "bench 0\n"
            "bench 2 wait 5\n");
    EXPECT_EQ(lines_starting("key").size(), 3u);
    // Measured times vary, so the pattern takes any digits for step and frame. regex_match must
    // cover the whole output, so a stray line between the reports would fail the test.
    std::regex report(
        R"(bench key f1 x3: step \[p50 \d+\.\d\d p95 \d+\.\d\d max \d+\.\d\d\] frame \[p50 \d+\.\d\d p95 )"
        R"(\d+\.\d\d max \d+\.\d\d\] editor render \[p50 0\.00 p95 0\.00 max 0\.00\] ms\n)"
        R"(bench noop x0: step \[p50 0\.00 p95 0\.00 max 0\.00\] frame \[p50 0\.00 p95 0\.00 max 0\.00\] )"
        R"(editor render \[p50 0\.00 p95 0\.00 max 0\.00\] ms\n)"
        R"(devtools: unknown step wait 5\ndevtools: unknown step wait 5\nbench wait 5 x2: .*\n)");
    EXPECT_TRUE(std::regex_match(err, report)) << err;
}

TEST_F(RunnerTest, QuitSavesThroughTheHostAndSaysWhenASaveHeldIt) {
    auto err = run("quit\nkey f1\n");
    EXPECT_TRUE(state.quit_called);
    EXPECT_TRUE(log->empty());  // the runner ends at quit
    EXPECT_EQ(err, "");

    state = {false, true};
    err = run("quit\n");
    EXPECT_TRUE(state.quit_called);
    EXPECT_NE(err.find("devtools: quit held"), std::string::npos) << err;
}

// Steps that go on at once, many in a row, must not pile up on the stack.
TEST_F(RunnerTest, ALongRunOfInstantStepsKeepsTheStackFlat) {
    std::string script;
    // Makes 20,000 lines of each kind: a zero wait, an empty burst and a scroll with too few
    // numbers. f1 at 800 then shows that none of them moved the clock.
    for (int i = 0; i < 60000; ++i) script += i % 3 == 0 ? "wait 0\n" : i % 3 == 1 ? "burst x 0\n" : "scroll 1\n";
    run(script + "key f1\n");
    EXPECT_EQ(lines_starting("key"), (std::vector<std::string>{"key f1 @800"}));
}

// The window goes while the script is still in its opening pause, before a step has run. Even the
// unknown step then stays silent.
TEST_F(RunnerTest, AClosedWindowSkipsEveryWindowStep) {
    testing::internal::CaptureStderr();
    dt::run_devtools_script("unknown a\nshot gone\nwait 10\nkey f1\n", t.window()->handle(), t, {});
    t.window()->remove_window();
    t.advance_clock(5s);
    EXPECT_EQ(ours(testing::internal::GetCapturedStderr()), "");
    EXPECT_FALSE(fs::exists(shots / "gone.png"));
}

// Text typed by a script reaches a focused text field as a user's would.
TEST(ScriptTyping, LatinAndChineseReachAFocusedField) {
    velto::input::testing::FieldFixture f({nullptr});
    f.focus();
    // left puts the caret between the two Chinese characters and shift-left selects the first, so
    // the last step types over a selection. That step has no newline after it and still runs.
    dt::run_devtools_script("type Hi 你好\nkey left shift-left\ntype 世", f.t.window()->handle(), f.t, {});
    f.t.advance_clock(2s);
    EXPECT_EQ(f.field().text, "Hi 世好");  // 你 was selected and replaced
}

// Keys reach the bindings of the screen's own context through the field.
TEST(ScriptTyping, KeysReachBindingsAroundTheField) {
    velto::input::testing::FieldFixture f({nullptr});
    f.focus();
    dt::run_devtools_script("key tab shift-tab", f.t.window()->handle(), f.t, {});
    f.t.advance_clock(2s);
    EXPECT_EQ(f.outer_actions(), 2);
}

// KZV_SCRIPT names the step file; anything that cannot be read as one says so
// once and starts nothing.
TEST_F(RunnerTest, StartScriptReadsTheNamedFileOrSaysItCannot) {
    const fs::path good = shots / "good.steps", big = shots / "big.steps", bad = shots / "bad.steps";
    std::ofstream(good) << "key f1\n";
    // C3 opens a two-byte UTF-8 sequence that is cut off here, so a good first line does not save
    // the file.
    std::ofstream(bad, std::ios::binary) << "key f1\n\xC3";
    std::ofstream(big) << "key f1\n";
    // Growing the file appends zero bytes, which are valid UTF-8, so only the size, one byte over
    // the limit, can be the reason for refusal.
    fs::resize_file(big, dt::MAX_SCRIPT_FILE + 1);
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string said;
        std::size_t keys;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "", 0},
        {"empty", "", "devtools: cannot read \n", 0},
        {"missing", (shots / "none.steps").string(), "devtools: cannot read " + (shots / "none.steps").string() + "\n",
         0},
        {"not UTF-8", bad.string(), "devtools: cannot read " + bad.string() + "\n", 0},
        {"over the size limit", big.string(), "devtools: cannot read " + big.string() + "\n", 0},
        {"readable", good.string(), "", 1},
    };
    for (const auto& c : cases) {
        // The cases share one log, so keys from one must not count towards the next.
        log->clear();
        if (c.value) ::setenv("KZV_SCRIPT", c.value->c_str(), 1);
        else ::unsetenv("KZV_SCRIPT");
        testing::internal::CaptureStderr();
        (void)t.window()->handle().update(t, [](fw::Window& w, fw::App& app) { dt::start_script(w, app); });
        t.advance_clock(2s);
        EXPECT_EQ(ours(testing::internal::GetCapturedStderr()), c.said) << c.name;
        EXPECT_EQ(lines_starting("key").size(), c.keys) << c.name;
    }
    ::unsetenv("KZV_SCRIPT");
}

}  // namespace
