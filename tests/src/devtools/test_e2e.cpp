// The real program in script mode against a fresh library: it must type,
// save, take its screenshot and quit by itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/docxml/docxml.hpp"
#include "framework/platform/qt/painter.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto DEADLINE = 60s;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The child's environment: ours with the library, the script and the shot
// folder set; without a display the offscreen platform stands in.
std::vector<std::string> child_env(const fs::path& home, const fs::path& shots) {
    auto replaced = [](std::string_view kv) {
        for (auto name : {"VELTO_MD_HOME=", "KZV_", "XDG_CONFIG_HOME=", "ASAN_OPTIONS="})
            if (kv.starts_with(name)) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.push_back("VELTO_MD_HOME=" + (home / "library").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back(std::string("KZV_SCRIPT=") + VELTO_FIXTURES + "/devtools/smoke.script");
    env.push_back("KZV_SHOTS=" + shots.string());
    env.push_back("KZV_NOBLINK=1");
    // xkbcommon's start-up under xcb reads counted names past their end.
    env.push_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0");
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

TEST(EndToEnd, ScriptedRunTypesSavesShootsAndQuits) {
    fs::path home = fs::temp_directory_path() / ("velto-e2e-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "library");
    fs::create_directories(home / "config");
    fs::path shots = home / "shots";
    fs::create_directories(shots);

    auto env = child_env(home, shots);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELTO_MD_BINARY;
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const fs::path log = home / "stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    bool ended = false;
    for (auto until = std::chrono::steady_clock::now() + DEADLINE; std::chrono::steady_clock::now() < until;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const std::string err = slurp(log);
    ASSERT_TRUE(ended) << "still running after the deadline\n" << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal\n" << err;
    ASSERT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err.find("devtools: capture failed"), std::string::npos) << err;

    // Exactly one document holds both texts, and the index lists it.
    const fs::path library = home / "library";
    std::vector<std::string> matches;
    for (const auto& entry : fs::directory_iterator(library / "docs")) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error();
        if (doc->title.plain_text() == "Smoke title" && doc->plain_text().find("Hello 世界 mixed") != std::string::npos)
            matches.push_back(entry.path().stem().string());
    }
    ASSERT_EQ(matches.size(), 1u) << err;
    auto index = nlohmann::json::parse(slurp(library / "index.json"), nullptr, false);
    ASSERT_FALSE(index.is_discarded());
    EXPECT_TRUE(index.contains(matches[0]));

    // The shot is the whole window and shows something.
    auto shot = fw::platform::qt::decode_image(slurp(shots / "smoke.png"));
    ASSERT_TRUE(shot) << shot.error();
    EXPECT_EQ(shot->width, 1280);
    EXPECT_EQ(shot->height, 800);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < shot->rgba.size(); i += 4)
        colours.insert(std::uint32_t(shot->rgba[i]) << 16 | std::uint32_t(shot->rgba[i + 1]) << 8 | shot->rgba[i + 2]);
    EXPECT_GT(colours.size(), 8u) << "the shot is blank";
    fs::remove_all(home);
}

}  // namespace
