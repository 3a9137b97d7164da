#pragma once

// Real child processes for the library's crash and two-instance tests: a
// child is started with an argument vector, talks line by line over its
// standard input and output, and can be killed at any moment.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace store_test {

class ChildProcess {
public:
    // Starts argv[0] with the rest as its arguments; an empty pid means the
    // start failed.
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (!open_pipes(in, out)) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }
    // Forks and runs `body` in the child, which then ends with its result
    // and without running exit handlers. For a single-threaded parent only:
    // starting an executable costs far more than a fork.
    explicit ChildProcess(const std::function<int()>& body) {
        int in[2], out[2];
        if (!open_pipes(in, out)) return;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::_exit(body());
        }
        if (pid > 0) pid_ = pid;
        ::close(in[0]);
        ::close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (to_child_ >= 0) ::close(to_child_);
        if (from_child_ >= 0) ::close(from_child_);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line the child writes, without its line feed; nothing once
    // the child closed its output.
    std::optional<std::string> read_line() {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            char chunk[4096];
            ssize_t n = ::read(from_child_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Every line up to the end of the child's output.
    std::vector<std::string> read_all_lines() {
        std::vector<std::string> lines;
        while (auto line = read_line()) lines.push_back(std::move(*line));
        return lines;
    }

    bool send_line(std::string_view line) {
        std::string text = std::string(line) + "\n";
        return ::write(to_child_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The wait status once the child has ended.
    int wait() {
        if (reaped_) return status_;
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
        return status_;
    }

    int kill_and_wait() {
        ::kill(pid_, SIGKILL);
        return wait();
    }

    // Whether it ended with exit code 0.
    bool exited_cleanly() {
        int status = wait();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static bool open_pipes(int in[2], int out[2]) {
        // A child that died must fail a send, not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) == 0) return true;
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace store_test
