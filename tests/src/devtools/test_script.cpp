/*
 * Checks the small helpers behind the script runner and the recorder: splitting text into steps,
 * reading arguments, naming files, timing frames and reworking pixels. Many tests are tables whose
 * rows pair an input with its result, and a failure prints the row's name or input, so a new edge
 * case is usually a new row. Two tests touch the world outside: one changes environment variables
 * and puts TMPDIR back, the other fills a temporary folder and removes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>

#include "src/devtools/record.hpp"
#include "src/devtools/script.hpp"

namespace {

namespace dt = velto::devtools;
namespace fs = std::filesystem;
using Lines = std::vector<std::string_view>;

TEST(ScriptText, LinesDropBlanksCommentsIndentationAndTheCarriageReturnBeforeANewline) {
    struct Case {
        const char* name;
        std::string_view text;
        Lines want;
    };
    // Space at the end of a line must survive because type sends it as text, while indentation
    // never counts.
    const Case cases[] = {
        {"plain", "key enter\nwait 5", {"key enter", "wait 5"}},
        {"CRLF", "key enter\r\nwait 5\r\n", {"key enter", "wait 5"}},
        {"indentation goes, trailing space stays", "  \ttype a  \n", {"type a  "}},
        {"blank and comment lines", "\n   \n# c\n  # indented\nnoop\n", {"noop"}},
        {"a CR not before a newline stays", "type a\r", {"type a\r"}},
        {"ideographic space indents too", "\u3000noop", {"noop"}},
        {"only comments", "# a\n\n#b", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::script_lines(c.text), c.want) << c.name;
}

TEST(ScriptText, KeywordEndsAtTheFirstSpaceOnly) {
    struct Case {
        std::string_view line;
        dt::StepLine want;
    };
    const Case cases[] = {
        {"type  two spaces ", {"type", " two spaces "}},
        {"noop", {"noop", ""}},
        {"key\tenter", {"key\tenter", ""}},  // a tab makes one unknown keyword
        {"quit ", {"quit", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::split_step(c.line), c.want) << c.line;
}

TEST(ScriptText, NumberListsSkipWordsAndNonFiniteValues) {
    struct Case {
        std::string_view args;
        std::vector<float> want;
    };
    // A word counts only if the whole of it is a finite number, so 1- and 0x10 give nothing, not 1
    // or 0. One leading plus is allowed, two are not.
    const Case cases[] = {
        {"10 x 20", {10, 20}},
        {" +5\t-2.5  1e2 ", {5, -2.5f, 100}},
        {"inf nan -inf infinity 3", {3}},
        {"1e50 7", {7}},  // beyond a 32-bit float
        {"++1 1- 0x10 .5", {0.5f}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::number_list(c.args), c.want) << c.args;
}

TEST(ScriptText, WaitFallsBackTo100Milliseconds) {
    struct Case {
        std::string_view args;
        std::uint64_t want;
    };
    // The argument must be one whole number that fits 64 bits. Outer spaces and a plus sign are
    // accepted; a sign below zero, a fraction or 23 digits bring back the 100.
    const Case cases[] = {
        {"", 100},
        {"+250", 250},
        {"-5", 100},
        {" 40 ", 40},
        {"abc", 100},
        {"1.5", 100},
        {"99999999999999999999999", 100},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::wait_millis(c.args), c.want) << c.args;
}

TEST(ScriptText, ScrollEasesInSubStepsWhoseDeltasAddUpToMinusDy) {
    struct Case {
        float dy, ms;
        int steps;
    };
    // A sub-step lasts 16 ms: 100 ms gives 6 and 32 ms gives 2. Zero and negative times still give
    // one step, which carries the whole distance, and huge ones stop at the maximum.
    const Case cases[] = {{600, 100, 6}, {600, 0, 1}, {-300, 32, 2}, {50, -10, 1}, {10, 1e12f, dt::MAX_SCROLL_STEPS}};
    for (const auto& c : cases) {
        int n = dt::scroll_substeps(c.ms);
        EXPECT_EQ(n, c.steps) << c.ms;
        // Leaves out the capped case, where only the step count is of interest.
        if (n > 1000) continue;
        double sum = 0;
        for (int i = 1; i <= n; ++i) sum += dt::scroll_delta(c.dy, i, n);
        EXPECT_NEAR(sum, -c.dy, 1e-3) << c.dy << " over " << c.ms;
    }
    // The curve starts slowly: a quarter of the time covers a sixteenth of the way, and half the
    // time covers half.
    EXPECT_DOUBLE_EQ(dt::ease_in_out(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(dt::ease_in_out(0.5), 0.5);
    EXPECT_DOUBLE_EQ(dt::ease_in_out(1), 1);
    // The first sixth of a six-step scroll moves little, the middle most.
    EXPECT_GT(-dt::scroll_delta(600, 3, 6), -dt::scroll_delta(600, 1, 6));
}

TEST(ScriptText, BurstAndBenchArguments) {
    EXPECT_EQ(dt::burst_args(" intro 3 "), (dt::BurstArgs{"intro", 3}));
    EXPECT_EQ(dt::burst_args("intro"), (dt::BurstArgs{"intro", 10}));
    EXPECT_EQ(dt::burst_args("intro x"), (dt::BurstArgs{"intro", 10}));
    EXPECT_EQ(dt::burst_args("intro -2"), (dt::BurstArgs{"intro", -2}));
    // Large counts are cut to the maximum, but the negative one above passes through unchanged.
    EXPECT_EQ(dt::burst_args("intro 2147483647"), (dt::BurstArgs{"intro", dt::MAX_BURST_COUNT}));

    struct Case {
        std::string_view args;
        dt::BenchArgs want;
    };
    const Case cases[] = {
        {"", {20, "noop"}},
        {"5", {5, "noop"}},
        {"5 key enter", {5, "key enter"}},
        {"key enter", {20, "enter"}},  // the keyword is taken as the count
        {"-3 noop", {-3, "noop"}},
        {"2147483647 noop", {dt::MAX_BENCH_COUNT, "noop"}},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::bench_args(c.args), c.want) << c.args;
}

TEST(ScriptText, BenchStatisticsPickSortedIndexes) {
    std::vector<double> twenty(20);
    // Filled from the back, so that once sorted each value equals its index and the expected
    // figures can be read as indexes.
    std::iota(twenty.rbegin(), twenty.rend(), 0.0);  // 19 … 0, unsorted on purpose
    struct Case {
        const char* name;
        std::vector<double> values;
        dt::BenchStats want;
    };
    const Case cases[] = {
        {"20 samples: indexes 10, 18, 19", twenty, {10, 18, 19}},
        {"2 samples: all the larger", {3, 1}, {3, 3, 3}},
        {"1 sample", {4.5}, {4.5, 4.5, 4.5}},
        {"none", {}, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(dt::bench_stats(c.values), c.want) << c.name;

    EXPECT_EQ(dt::bench_report("noop", {}),
              "bench noop x0: step [p50 0.00 p95 0.00 max 0.00] frame [p50 0.00 p95 0.00 max 0.00] editor render "
              "[p50 0.00 p95 0.00 max 0.00] ms");
    // Each column is sorted by itself: with two samples every figure is the larger one, so step
    // 1.50 comes from the second sample and editor render 3.00 from the first.
    EXPECT_EQ(dt::bench_report("key a", {{1, 2, 3}, {1.5, 2.5, 0.125}}),
              "bench key a x2: step [p50 1.50 p95 1.50 max 1.50] frame [p50 2.50 p95 2.50 max 2.50] editor render "
              "[p50 3.00 p95 3.00 max 3.00] ms");
}

TEST(ScriptText, ClipAndPickArguments) {
    EXPECT_EQ(dt::clip_args(" html  /tmp/a.html "), (dt::ClipArgs{"html", "/tmp/a.html"}));
    EXPECT_EQ(dt::clip_args("text"), (dt::ClipArgs{"text", ""}));

    using Paths = std::vector<fs::path>;
    EXPECT_EQ(dt::pick_paths("/a.png"), (Paths{"/a.png"}));
    // Only the ends of the whole argument are trimmed, so the space after the bar stays part of
    // the second path.
    EXPECT_EQ(dt::pick_paths(" /a.png| b.mp4 "), (Paths{"/a.png", " b.mp4"}));
    EXPECT_EQ(dt::pick_paths("/a.png|"), (Paths{"/a.png", ""}));
}

TEST(ScriptText, ShotPathsAndFolder) {
    EXPECT_EQ(dt::shot_path("/s", "home"), "/s/home.png");
    EXPECT_EQ(dt::burst_path("/s", "b", 3), "/s/b-03.png");
    // Two digits are a minimum width, not a limit: 3 becomes 03 and 120 stays whole.
    EXPECT_EQ(dt::burst_path("/s", "b", 120), "/s/b-120.png");
    // The temporary folder of the environment never decides.
    struct Case {
        const char* shots;
        const char* tmpdir;
        const char* folder;
    } const cases[] = {
        {"/x/shots", "/var/tmp/", "/x/shots"},
        {nullptr, "/var/tmp/", "/tmp"},
        {"/x/\xff", "/var/tmp", "/tmp"},
        {nullptr, nullptr, "/tmp"},
    };
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // calls below.
    const std::optional<std::string> tmpdir = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const auto& c : cases) {
        if (c.shots) ::setenv("KZV_SHOTS", c.shots, 1);
        else ::unsetenv("KZV_SHOTS");
        if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir, 1);
        else ::unsetenv("TMPDIR");
        EXPECT_EQ(dt::default_shots_dir(), c.folder) << (c.shots ? c.shots : "-") << " " << (c.tmpdir ? c.tmpdir : "-");
    }
    ::unsetenv("KZV_SHOTS");
    if (tmpdir) ::setenv("TMPDIR", tmpdir->c_str(), 1);
    else ::unsetenv("TMPDIR");
}

TEST(ScriptText, FilesAreReadWholeWithinTheLimitAndAsUtf8) {
    fs::path dir = fs::temp_directory_path() / ("velto-dt-read-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, std::string bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    EXPECT_EQ(dt::read_text_file(write("ok.txt", "noop\n中文")), "noop\n中文");
    EXPECT_EQ(dt::read_text_file(write("bad.txt", "a\xff")), std::nullopt);
    // The second argument lowers the limit to 63, so 64 bytes are one too many; the file is
    // refused, not cut short.
    EXPECT_EQ(dt::read_text_file(write("big.txt", std::string(64, 'a')), 63), std::nullopt);
    EXPECT_EQ(dt::read_text_file(dir / "missing.txt"), std::nullopt);
    EXPECT_EQ(dt::read_text_file(dir), std::nullopt);  // a folder
    EXPECT_EQ(dt::read_text_file(""), std::nullopt);
    fs::remove_all(dir);
}

TEST(Recording, FrameRateAndItsArgument) {
    struct Case {
        const char* value;
        double fps;
        const char* text;
    };
    // Unset, unreadable, infinite, zero and negative rates all become 30. The whole text must be a
    // number, so the space in the seventh-rate row is enough to refuse it, and 1e400 is beyond a
    // double.
    const Case cases[] = {
        {nullptr, 30, "30"}, {"0", 30, "30"},  {"-5", 30, "30"},          {"inf", 30, "30"},
        {"fast", 30, "30"},  {"60", 60, "60"}, {"29.97", 29.97, "29.97"}, {"+12.5", 12.5, "12.5"},
        {"1e400", 30, "30"}, {"7 ", 30, "30"},
    };
    for (const auto& c : cases) {
        double fps = dt::record_fps(c.value);
        EXPECT_EQ(fps, c.fps) << (c.value ? c.value : "unset");
        EXPECT_EQ(dt::shortest_decimal(fps), c.text);
    }
    auto args = dt::ffmpeg_args(640, 400, 29.97, "/out/v.mp4");
    EXPECT_EQ(args, (std::vector<std::string>{"-y",   "-loglevel", "error",   "-f",        "rawvideo",  "-pix_fmt",
                                              "bgra", "-s",        "640x400", "-r",        "29.97",     "-i",
                                              "-",    "-c:v",      "libx264", "-preset",   "ultrafast", "-crf",
                                              "6",    "-pix_fmt",  "yuv444p", "/out/v.mp4"}));
}

TEST(Recording, PacingDropsEarlyFramesAndRepeatsAfterAStall) {
    struct Case {
        double seconds;
        std::uint64_t written_before, writes;
    };
    // Slots count from 0, and rate times seconds gives the latest one due. At 0.25 s that is 7, so
    // with slot 0 written there are 7 to write. At 1 s slot 30 is due after slots 0 to 29, which
    // leaves one.
    const Case cases[] = {
        {0.01, 0, 1},        // 0.3 ≥ 0: the first slot
        {0.02, 1, 0},        // 0.6 < 1: too early, dropped
        {0.25, 1, 7},        // 7.5: slots 1 to 7
        {0.0, 0, 1},         // at the start instant
        {1.0, 30, 1},        // exactly due
        {1e12, 0, 1000001},  // an absurd stall is bounded
    };
    for (const auto& c : cases) EXPECT_EQ(dt::frames_due(30, c.seconds, c.written_before), c.writes) << c.seconds;
}

TEST(Recording, FramesBecomeOpaqueBgraOfTheFirstSize) {
    std::vector<std::uint8_t> px = {1, 2, 3, 0, 10, 20, 30, 128};
    dt::to_bgra_opaque(px);
    // Red and blue change places and alpha becomes 255 whatever it was; the colours are not scaled
    // by the old alpha of 0 or 128.
    EXPECT_EQ(px, (std::vector<std::uint8_t>{3, 2, 1, 255, 30, 20, 10, 255}));

    // 2 × 2 grown to 3 × 1: the first row is kept and padded, the second cut.
    dt::CapturedFrame f{2, 2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}};
    dt::fit_frame(f, 3, 1);
    EXPECT_EQ(f.width, 3u);
    EXPECT_EQ(f.height, 1u);
    EXPECT_EQ(f.pixels, (std::vector<std::uint8_t>{1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}));
    dt::CapturedFrame g{1, 1, {9, 9, 9, 9}};
    dt::fit_frame(g, 1, 2);
    // A frame that is too short gains rows of zero bytes below its own.
    EXPECT_EQ(g.pixels, (std::vector<std::uint8_t>{9, 9, 9, 9, 0, 0, 0, 0}));
}

}  // namespace
