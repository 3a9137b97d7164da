// Runs the real program into a library folder that cannot be made.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    bool timed_out = false;
    std::string err;
};

// Starts the program with `home` as its library and no script, collects its
// standard error and ends it if it is still running after `limit`.
ProgramRun run_program(const fs::path& home, std::chrono::seconds limit) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("VELTO_MD_HOME=") || entry.starts_with("KZV_SCRIPT=")) continue;
        env_text.emplace_back(entry);
    }
    env_text.push_back("VELTO_MD_HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int err_pipe[2];
    ProgramRun run;
    if (::pipe(err_pipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string exe = VELTO_MD_EXE;
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(err_pipe[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        pollfd p{err_pipe[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(err_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        run.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err_pipe[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

// A library folder that cannot be made or used ends the run before any
// window, with the reason on standard error and a failure status: a start
// that never happened is not reported as a success.
TEST(GuidesStartup, FailedInstallationEndsTheProgramBeforeAnyWindow) {
    struct Case {
        const char* name;
        const char* home;  // under the scratch folder, which holds one plain file
    } cases[] = {{"the folder would lie under a file", "plain/Velto.md"}, {"the folder is a file", "plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char tmpl[] = "/tmp/velto-guides-start-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        const fs::path base = tmpl;
        std::ofstream(base / "plain") << "a file, not a folder";

        const ProgramRun run = run_program(base / c.home, std::chrono::seconds(60));
        EXPECT_FALSE(run.timed_out) << "the program started instead of failing";
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), EXIT_FAILURE) << run.err;
        // In the interface's language, English without preferences.
        EXPECT_NE(run.err.find("Could not set up the starter guides: "), std::string::npos) << run.err;
        // Nothing was created: the base still holds only the plain file.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(base)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"plain"});
        EXPECT_TRUE(fs::is_regular_file(base / "plain"));
        fs::remove_all(base);
    }
}

}  // namespace
