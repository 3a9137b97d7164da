#pragma once
// Child processes for the end-to-end tests: spawned with an environment of
// their own and their output in a file, ended when the test lets go of them,
// so a failed assertion never leaves an X server or a bus behind.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace velto::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Our environment without the variables whose names start with one of
// `dropped`, then `added`.
inline std::vector<std::string> environment(std::initializer_list<std::string_view> dropped,
                                            const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        bool drop = false;
        for (auto name : dropped) drop = drop || kv.starts_with(name);
        if (!drop) env.emplace_back(kv);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
    Child& operator=(Child&& o) noexcept {
        if (this != &o) {
            stop();
            pid_ = std::exchange(o.pid_, -1);
            status_ = o.status_;
        }
        return *this;
    }
    ~Child() { stop(); }

    // Looks the program up on PATH; standard output and error go to `log`,
    // and `fd3`, when given, becomes the child's descriptor 3.
    static std::optional<Child> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                      const fs::path& log, int fd3 = -1) {
        std::vector<std::string> args = argv, vars = env;
        std::vector<char*> av, ev;
        for (auto& a : args) av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& v : vars) ev.push_back(v.data());
        ev.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), ev.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return std::nullopt;
        Child c;
        c.pid_ = pid;
        return c;
    }

    // The exit status once the child has ended, waiting at most `limit`.
    std::optional<int> wait_for(std::chrono::milliseconds limit) {
        if (pid_ < 0) return status_;
        for (auto until = std::chrono::steady_clock::now() + limit;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return status_;
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

    bool running() { return pid_ >= 0 && !wait_for(0ms); }
    pid_t pid() const { return pid_; }

    // SIGTERM, then SIGKILL when it lingers.
    void stop() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        if (wait_for(2000ms)) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = status;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a program to its end; its exit status, or none when it could not
// start, was killed or overran `limit`.
inline std::optional<int> run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const fs::path& log, std::chrono::milliseconds limit = 10000ms) {
    auto c = Child::spawn(argv, env, log);
    if (!c) return std::nullopt;
    auto status = c->wait_for(limit);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

}  // namespace velto::e2e
