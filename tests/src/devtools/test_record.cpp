#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/app/elements.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/devtools/record.hpp"
#include "src/devtools/runner.hpp"

namespace {

namespace dt = velto::devtools;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Solid {
    fw::AnyElement render(fw::Window&, fw::Context<Solid>&) {
        return fw::into_any(fw::div().size_full().bg(fw::rgb(0x3A85F7)));
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary folder whose `ffmpeg` stands in for the real one: it is first
// on the search path while a test runs.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velto-dt-rec-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        ::unsetenv("KZV_RECORD_FPS");
        ::unsetenv("KZV_WINDOW_CAPTURE");
        t.open_view<Solid>({32, 20}, [](fw::Window&, fw::Context<Solid>&) { return Solid{}; });
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        ::unsetenv("KZV_WINDOW_CAPTURE");
        fs::remove_all(dir);
    }
    void fake_ffmpeg(const std::string& body) {
        fs::path p = dir / "bin" / "ffmpeg";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
    }
    // Runs the script on the fake clock, then lets the encoder finish.
    std::string run(const std::string& script) {
        testing::internal::CaptureStderr();
        dt::run_devtools_script(script, t.window()->handle(), t, {});
        t.advance_clock(3s);
        for (int i = 0; i < 2000 && dt::encoders_running() > 0; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(dt::encoders_running(), 0) << "the encoder did not finish";
        return testing::internal::GetCapturedStderr();
    }

    fw::TestApp t;
    fs::path dir;
    std::string old_path;
};

TEST_F(RecordTest, FramesReachFfmpegAsOpaqueBgraAtTheAnnouncedSize) {
    fake_ffmpeg("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\ncat > \"$(dirname \"$0\")/frames\"");
    const std::string out = (dir / "v.mp4").string();
    auto err = run("record " + out + "\nwait 100\ncaption  first take \nrecord stop\nrecord stop\n");

    std::string args = slurp(dir / "bin" / "args");
    std::string want;
    for (const auto& a : dt::ffmpeg_args(32, 20, 30, out)) want += a + "\n";
    EXPECT_EQ(args, want);

    std::string frames = slurp(dir / "bin" / "frames");
    const std::size_t frame_bytes = 32 * 20 * 4;
    ASSERT_GT(frames.size(), 0u);
    ASSERT_EQ(frames.size() % frame_bytes, 0u);
    const std::size_t count = frames.size() / frame_bytes;
    EXPECT_NE(err.find(fmt::format("devtools: recorded {} ({} frames)\n", out, count)), std::string::npos) << err;
    // About 100 ms at 30 frames a second, give or take the pauses' slots.
    EXPECT_GE(count, 3u);
    EXPECT_LE(count, 6u);
    for (std::size_t i = 0; i < frames.size(); i += 4) {
        ASSERT_EQ(std::uint8_t(frames[i]), 0xF7) << i;  // blue first
        ASSERT_EQ(std::uint8_t(frames[i + 2]), 0x3A) << i;
        ASSERT_EQ(std::uint8_t(frames[i + 3]), 255) << i;
    }

    std::istringstream log(slurp(out + ".cursor"));
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    double seconds = 0;
    char event[32] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf 0.0 0.0 %31s", &seconds, event), 2) << line;
    EXPECT_STREQ(event, "move");
    EXPECT_LT(seconds, 1.0);
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find(" 0.0 0.0 caption first take"), std::string::npos) << line;
    EXPECT_FALSE(std::getline(log, line));  // the stop closed the log
}

TEST_F(RecordTest, AFfmpegThatEndsAtOnceCostsOnlyTheRecording) {
    fake_ffmpeg("exit 0");
    // Frames larger than a pipe's buffer, so a write meets the ended reader.
    t.test_window()->simulate_resize({640, 400});
    auto err = run("record " + (dir / "v.mp4").string() + "\nwait 200\nrecord stop\n");
    // Still here: no SIGPIPE took the program; the encoder left silently.
    EXPECT_EQ(err.find("devtools: recorded"), std::string::npos) << err;
}

TEST_F(RecordTest, MissingFfmpegAndNoFramesAreReported) {
    // No ffmpeg on the search path at all.
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    auto err = run("record " + (dir / "a.mp4").string() + "\nwait 50\nrecord stop\n");
    EXPECT_NE(err.find("ffmpeg: "), std::string::npos) << err;
    EXPECT_EQ(err.find("devtools: recorded"), std::string::npos) << err;

    // No capture method: ffmpeg never starts, the stop reports 0 frames.
    fake_ffmpeg("touch \"$(dirname \"$0\")/started\"; cat > /dev/null");
    ::setenv("KZV_WINDOW_CAPTURE", "", 1);
    const std::string out = (dir / "b.mp4").string();
    err = run("record " + out + "\nwait 50\nquit\n");
    EXPECT_NE(err.find(fmt::format("devtools: recorded {} (0 frames)", out)), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "bin" / "started"));
}

TEST_F(RecordTest, ACaptionWithoutARecordingWritesNothing) {
    dt::log_cursor(0, 0, "caption stray");
    EXPECT_FALSE(dt::cursor_log_open());
    fake_ffmpeg("cat > /dev/null");
    const std::string out = (dir / "c.mp4").string();
    // A new record stops the running one first; both logs are complete.
    run("record " + out + "\ncaption one\nrecord " + out + "\ncaption two\nrecord stop\n");
    std::string log = slurp(out + ".cursor");
    EXPECT_EQ(log.find("caption one"), std::string::npos) << log;
    EXPECT_NE(log.find("caption two"), std::string::npos) << log;
    EXPECT_EQ(log.find("stray"), std::string::npos);
}

}  // namespace
