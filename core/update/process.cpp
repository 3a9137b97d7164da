/*
 * Starts other programs and waits for processes. run_process captures both output streams of a
 * child and reaps it, while spawn_detached starts one in its own session and returns at once. Both
 * build their spawn settings with the same small owners, SpawnAttr and FileActions, which free
 * them on every return path. wait_for_process_exit watches a process that need not be a child of
 * this one.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/update/detail.hpp"
#include "core/update/update.hpp"

extern char** environ;

namespace velto::update {
namespace {

using detail::errno_text;

// The pointers borrow from argv, which must outlive the spawn and stay unchanged until then. The
// closing null is what ends the list for the new program.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Children start with default signal handling and nothing blocked, whatever
// the UI toolkit did to this process.
class SpawnAttr {
public:
    // Blocked and ignored signals outlive an exec, so both are reset: the mask is emptied, and
    // SIGPIPE and SIGCHLD go back to their defaults.
    explicit SpawnAttr(short extra_flags = 0) {
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr,
                                 static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;

    posix_spawnattr_t attr;
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    posix_spawn_file_actions_t actions;
};

}  // namespace

// An error means that the program could not be started. One that ran and failed is a result with a
// nonzero exit_code, which the caller has to check.
std::expected<ProcessOutput, std::string> run_process(const std::vector<std::string>& argv, std::size_t max_output) {
    if (argv.empty()) return std::unexpected(errno_text(EINVAL));
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the pipe ends out of other children started meanwhile, which would hold
    // them open; the copies made by dup2 for this child lose the flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return std::unexpected(errno_text(e));
    }
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err_pipe[1], 2);
    SpawnAttr attr;
    auto args = c_argv(argv);
    pid_t pid = 0;
    // The write ends are closed here right after the spawn, whether it worked or not: while one
    // stays open in this process, the reads below never see the end of output. The error comes as
    // the return value, not in errno.
    int rc = posix_spawnp(&pid, args[0], &fa.actions, &attr.attr, args.data(), environ);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return std::unexpected(errno_text(rc));
    }

    ProcessOutput result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buf[16384];
    while (open_count > 0) {
        // Both pipes are watched together, since a child blocked on a full one would never finish
        // the other.
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, because a pipe closed by the child may report only a hang-up;
            // the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            auto got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(fds[i].fd);
                // poll passes over negative descriptors, and the cleanup below won't close this
                // one twice.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            sinks[i]->append(buf, static_cast<std::size_t>(got));
            // Output of exactly max_output bytes is still accepted. With a limit of 10, 6 bytes
            // held and 8 read make 14, which is cut to 10 and marked as overflow.
            if (sinks[i]->size() > max_output) {
                // A server that sends more than asked for gets no more time.
                sinks[i]->resize(max_output);
                result.overflow = true;
                ::kill(pid, SIGKILL);
            }
        }
        if (result.overflow) break;
    }
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Death by a signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

// Success means only that the program was started; how it ends is not reported.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(errno_text(EINVAL));
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own session: the helper must not end with this process's terminal.
    SpawnAttr attr(POSIX_SPAWN_SETSID);
    auto args = c_argv(argv);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa.actions, &attr.attr, args.data(), environ);
    if (rc != 0) return std::unexpected(errno_text(rc));
    return {};
}

void wait_for_process_exit(long pid) {
    // To kill, zero and negative numbers mean process groups, so they must not reach the loop
    // below.
    if (pid <= 0) return;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
        // A process descriptor becomes readable when the process ends, so this sleeps without a
        // timeout.
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
        ::close(fd);
        return;
    }
    if (errno == ESRCH) return;
    // Kernels without process descriptors: look every 200 ms.
    while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace velto::update
