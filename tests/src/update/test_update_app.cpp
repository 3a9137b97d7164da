/*
 * Runs the updater inside a test app, with its environment, its process runs and the app's hooks
 * supplied by the fixture. Each process run is answered with a manifest for `served_version` and
 * counted in `runs`, while notices are collected as text. The tests install the updater first,
 * then let the clock or a manual check start the work, and read the status and the notices once
 * the app is idle.
 */
#include "src/update/update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/flags/flags.hpp"
#include "framework/platform/test/test_app.hpp"

namespace up = velto::update;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

std::string b64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The length from sodium includes the terminating zero it writes, which is cut off here: 64
    // bytes need 89, of which 88 are text.
    out.resize(out.size() - 1);
    return out;
}

// A check validates the signature's form and trusted comment only; the
// bytes are verified by the download.
std::string signature_for(std::string_view name) {
    std::vector<std::uint8_t> blob(74, 0);
    blob[0] = 'E';
    blob[1] = 'D';
    return "untrusted comment: x\n" + b64(blob) + "\ntrusted comment: " + std::string(name) + "\n" +
           b64(std::vector<std::uint8_t>(64, 0)) + "\n";
}

// The same input gives an equal manifest each time, so a test can compare the status with a second
// call.
up::Manifest release(const std::string& version) {
    auto name = up::installer_file_name(version);
    return {version, "https://example.org/" + name, 10, signature_for(name)};
}

class UpdaterOnApp : public ::testing::Test {
protected:
    void SetUp() override {
        velto::settings::ENGLISH = true;
        // One directory per test, named after it, so that tests do not share the file.
        auto dir = fs::path(VELTO_TEST_OUTPUT) / "update-app" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        appimage = dir / "velto-md.AppImage";
        std::ofstream(appimage) << "x";
    }

    up::UpdateContext context() {
        up::UpdateContext ctx;
        // Answers for APPIMAGE alone, so other variables of the real environment do not reach the
        // updater through this call.
        ctx.env = [path = appimage.string()](std::string_view name) -> std::optional<std::string> {
            if (name == "APPIMAGE") return path;
            return std::nullopt;
        };
        ctx.run = [this](const std::vector<std::string>&,
                         std::size_t) -> std::expected<up::ProcessOutput, std::string> {
            ++runs;
            // Read at the time of the run, so a test may change `served_version` after this
            // context was made.
            auto m = release(served_version);
            nlohmann::json j = {{"version", m.version}, {"url", m.url}, {"size", m.size}, {"signature", m.signature}};
            return up::ProcessOutput{0, j.dump(), "", false};
        };
        return ctx;
    }

    up::AppHooks hooks() {
        return {.auto_update = [this] { return auto_update; },
                .show_notice = [this](fw::App&, const std::string& text) { notices.push_back(text); },
                .save_all_and_quit = {}};
    }

    fw::TestApp t;
    fs::path appimage;
    // Atomic, so the count holds even if a run happens on another thread.
    std::atomic<int> runs{0};
    std::string served_version = "0.1.5";
    bool auto_update = true;
    std::vector<std::string> notices;
};

TEST_F(UpdaterOnApp, LoopChecksTenSecondsAfterStartThenTwiceADay) {
    EXPECT_EQ(up::current_status(t.app()), up::UpdateStatus(up::Idle{}));  // no global yet
    up::install_updater(t.app(), hooks(), context());
    // Nine seconds and then one more bracket the ten second delay from both sides.
    t.advance_clock(9s);
    t.run_until_idle();
    EXPECT_EQ(runs, 0);
    t.advance_clock(1s);
    t.run_until_idle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(up::current_status(t.app()), up::UpdateStatus(up::Available{release("0.1.5")}));
    EXPECT_THAT(notices, ElementsAre("velto.md 0.1.5 is available. Click Update at the top of the sidebar."));

    t.advance_clock(12h);
    t.run_until_idle();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(notices.size(), 1u);  // the same version is announced once

    auto_update = false;  // read again at each pass
    t.advance_clock(12h);
    t.run_until_idle();
    EXPECT_EQ(runs, 2);
}

TEST_F(UpdaterOnApp, ManualChecksShowCheckingThenTheOutcome) {
    up::install_updater(t.app(), hooks(), context());
    served_version = "0.1.4";
    up::check_now(true, t.app());
    // The status changes within the call itself; the outcome arrives only when the app gets to run
    // its tasks.
    EXPECT_EQ(up::current_status(t.app()), up::UpdateStatus(up::Checking{}));
    t.run_until_idle();
    EXPECT_EQ(up::current_status(t.app()), up::UpdateStatus(up::UpToDate{}));
    // The outcome of this check shows in the status alone.
    EXPECT_TRUE(notices.empty());
}

}  // namespace
