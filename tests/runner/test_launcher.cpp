// The launcher CTest runs every case through: a case run by a program's fork
// server gets what it would get as a program of its own, and ends the same.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs one probe case through the launcher, in `folder`, with `prefix`
// before the command (variables for the shell or the launcher).
Outcome launch(const std::string& probe_case, const fs::path& folder, const std::string& shell_vars = "",
               const std::string& launcher_vars = "") {
    fs::path out = folder / "out.txt", err = folder / "err.txt";
    std::string cmd = "cd '" + folder.string() + "' && " + shell_vars + " '" VELTO_TEST_LAUNCHER "' " + launcher_vars +
                      " '" VELTO_RUNNER_PROBE "' --gtest_filter=Probe." + probe_case + " >'" + out.string() + "' 2>'" +
                      err.string() + "'";
    Outcome r;
    r.status = std::system(cmd.c_str());
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

struct LauncherTest : testing::Test {
    fs::path folder = fs::temp_directory_path() / ("velto-launcher-test-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(LauncherTest, ACaseGetsItsFolderAndEnvironmentFromTheSameServerEachTime) {
    Outcome first = launch("PrintsWhatItWasGiven", folder, "VELTO_TEST_FORK=1 PROBE_VALUE=shell");
    Outcome second = launch("PrintsWhatItWasGiven", folder, "VELTO_TEST_FORK=1", "PROBE_VALUE=launcher");
    Outcome third = launch("PrintsWhatItWasGiven", folder, "VELTO_TEST_FORK=1", "PROBE_VALUE=launcher");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(first.out.find("cwd=" + fs::canonical(folder).string() + "\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("value=shell\n"), std::string::npos) << first.out;
    EXPECT_NE(second.out.find("value=launcher\n"), std::string::npos) << second.out;
    EXPECT_NE(first.out.find("[  PASSED  ] 1 test."), std::string::npos) << first.out;
    // The second and third differ from the first only by the variable, which
    // keys another server; they share theirs.
    auto server = [](const std::string& out) {
        auto at = out.find("server=");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_FALSE(server(second.out).empty());
    EXPECT_EQ(server(second.out), server(third.out));
    EXPECT_NE(server(second.out), server(first.out));
}

TEST_F(LauncherTest, ACaseEndsAsItWouldOnItsOwn) {
    struct Case {
        const char* name;
        bool signalled;
        int code;
    } cases[] = {
        {"PrintsWhatItWasGiven", false, 0},
        {"Fails", false, 1},
        {"ExitsWithSeven", false, 7},
        {"DiesOfASignal", true, SIGTERM},
    };
    for (const auto& c : cases) {
        for (const char* fork : {"VELTO_TEST_FORK=1", "VELTO_TEST_FORK=0"}) {
            SCOPED_TRACE(std::string(c.name) + " " + fork);
            Outcome r = launch(c.name, folder, fork);
            // The shell reports a death by a signal as 128 plus the signal.
            ASSERT_TRUE(WIFEXITED(r.status));
            EXPECT_EQ(WEXITSTATUS(r.status), c.signalled ? 128 + c.code : c.code) << r.err;
        }
    }
    EXPECT_NE(launch("Fails", folder).out.find("a failure the launcher passes on"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(LauncherTest, ALeakInACaseIsReportedWithItsFrames) {
    Outcome r = launch("Leaks", folder);
    EXPECT_NE(WEXITSTATUS(r.status), 0);
    EXPECT_NE(r.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in TestBody " + (fs::path(VELTO_RUNNER_PROBE_SOURCE)).string() + ":"), std::string::npos)
        << r.err;
}
#endif

}  // namespace
