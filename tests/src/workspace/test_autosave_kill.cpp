// The real program, typing without a pause under a step script, killed with
// SIGKILL: what it had on disk must never lag the typing by much more than
// the autosave's 3 s ceiling, and the file it leaves must be whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "tests/src/devtools/e2e_process.hpp"

namespace {

using namespace velto::e2e;
using Clock = std::chrono::steady_clock;

// Far more words than the test waits for, so the typing never pauses.
constexpr int WORDS = 600;
// How long the test watches the typing before the kill.
constexpr auto WATCH = 12s;
// The ceiling plus the length of one script step and one write, which a
// loaded machine stretches.
constexpr auto LAG_LIMIT = 3s + 1500ms;

std::string word(int i) { return fmt::format("w{:03}.", i); }

// The body text of the one document in the library, if it reads.
std::optional<std::string> body_on_disk(const fs::path& docs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(docs, ec)) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        if (doc && doc->title.plain_text() == "K") return doc->plain_text();
    }
    return std::nullopt;
}

TEST(AutosaveKill, TypingWithoutAPauseReachesTheDiskWithinTheCeiling) {
    const fs::path home = fs::temp_directory_path() / ("velto-autosave-kill-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "library");
    fs::create_directories(home / "config");
    std::string script = "key cmd-n\ntype K\nkey enter\n";
    std::string typed;
    for (int i = 0; i < WORDS; ++i) {
        script += "type " + word(i) + "\n";
        typed += word(i);
    }
    std::ofstream(home / "typing.script") << script;

    const fs::path log = home / "stderr.txt";
    auto app = Child::spawn(
        {VELTO_MD_BINARY},
        environment({"VELTO_MD_HOME=", "KZV_", "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "QT_QPA_PLATFORM="},
                    {"VELTO_MD_HOME=" + (home / "library").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                     "KZV_SCRIPT=" + (home / "typing.script").string(), "KZV_SHOTS=" + home.string(), "KZV_NOBLINK=1",
                     "QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"}),
        log);
    ASSERT_TRUE(app) << "cannot start " << VELTO_MD_BINARY;

    // Every change of the body on disk, with when it was seen.
    std::vector<std::pair<Clock::time_point, std::string>> seen;
    std::optional<Clock::time_point> first_word;
    const auto start = Clock::now();
    while (Clock::now() - start < 60s) {
        ASSERT_TRUE(app->running()) << slurp(log);
        auto body = body_on_disk(home / "library" / "docs");
        const auto now = Clock::now();
        if (body && (seen.empty() || seen.back().second != *body)) seen.emplace_back(now, *body);
        if (body && !body->empty() && !first_word) first_word = now;
        if (first_word && now - *first_word >= WATCH) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(first_word) << "no typed word reached the disk in 60 s while the typing went on\n" << slurp(log);
    const std::string last_seen = seen.back().second;
    ::kill(app->pid(), SIGKILL);
    (void)app->wait_for(5000ms);
    const auto killed = Clock::now();

    ASSERT_LT(last_seen.size(), typed.size()) << "the typing was still going on at the kill";
    // While the words kept coming, each write followed the last within the ceiling.
    Clock::time_point previous = *first_word;
    for (const auto& [when, body] : seen) {
        if (when <= *first_word) continue;
        EXPECT_LE(when - previous, LAG_LIMIT) << "between writes, at " << body.size() << " bytes";
        previous = when;
    }
    EXPECT_LE(killed - previous, LAG_LIMIT) << "the last write before the kill";

    // The file after the kill is whole and holds at least what was seen.
    auto after = body_on_disk(home / "library" / "docs");
    ASSERT_TRUE(after) << "the document does not read after the kill";
    EXPECT_TRUE(typed.starts_with(*after)) << *after;
    EXPECT_GE(after->size(), last_seen.size());
    fs::remove_all(home);
}

}  // namespace
