// The test programs' main. Run as CTest runs it, through the launcher, a test
// program starts once as a fork server: it is loaded, relocated and
// initialised one time, and each case then runs in a process forked from it,
// so every case still has a process, an exit status and a name of its own.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "protocol.hpp"

namespace {

using velto::test_runner::read_all;
using velto::test_runner::Request;
using velto::test_runner::write_all;

// A server nobody asked for a case for this long goes away.
constexpr int IDLE_MS = 30'000;

// The case process's arguments and environment; static, so the leak check at
// its exit finds them held.
std::vector<std::string> case_args;
std::vector<char*> case_argv;
std::vector<std::string> case_env;

// Forking is only sound while this is the process's one thread.
bool single_threaded() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    int n = 0;
    while (dirent* e = readdir(tasks))
        if (e->d_name[0] != '.') ++n;
    closedir(tasks);
    return n == 1;
}

// Reads one request and the three descriptors sent with it.
bool receive(int conn, Request& request, int fds[3]) {
    std::uint32_t length = 0;
    iovec iov{&length, sizeof length};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do got = recvmsg(conn, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (got < 0 && errno == EINTR);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (got != sizeof length || !c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS ||
        c->cmsg_len != CMSG_LEN(3 * sizeof(int)))
        return false;
    std::memcpy(fds, CMSG_DATA(c), 3 * sizeof(int));
    if (length > velto::test_runner::MAX_REQUEST) return false;
    std::string body(length, '\0');
    return read_all(conn, body.data(), body.size()) && velto::test_runner::decode(body, request);
}

void restore_signals() {
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the case's process: takes the launcher's descriptors, folder,
// environment and arguments, and goes on to run the case.
void become_case(Request& request, const int fds[3], int& argc, char**& argv) {
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    for (int i = 0; i < 3; ++i)
        if (fds[i] > 2) close(fds[i]);
    if (chdir(request.cwd.c_str()) != 0) {
        std::fprintf(stderr, "test server: cannot enter %s: %s\n", request.cwd.c_str(), std::strerror(errno));
        _exit(126);
    }
    case_env = std::move(request.env);
    clearenv();
    for (auto& e : case_env) putenv(e.data());
    tzset();
    case_args = std::move(request.args);
    for (auto& a : case_args) case_argv.push_back(a.data());
    case_argv.push_back(nullptr);
    argc = static_cast<int>(case_args.size());
    argv = case_argv.data();
}

// In a process forked for one request: forks the case, tells the launcher
// its id, and reports how it ended. A launcher that goes away (CTest's
// timeout kills it) takes the case with it. Returns only in the case.
void supervise(int conn, int& argc, char**& argv) {
    restore_signals();
    Request request;
    int fds[3];
    if (!receive(conn, request, fds)) _exit(0);
    pid_t supervisor = getpid();
    pid_t child = fork();
    if (child < 0) _exit(0);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != supervisor) _exit(125);
        close(conn);
        become_case(request, fds, argc, argv);
        return;
    }
    for (int fd : fds) close(fd);
    std::int32_t id = child;
    if (!write_all(conn, &id, sizeof id)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        _exit(0);
    }
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    int status = 0;
    for (;;) {
        pollfd watch[2] = {{conn, POLLIN | POLLRDHUP, 0}, {pidfd, POLLIN, 0}};
        int ready = poll(watch, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 10);
        if (ready < 0 && errno != EINTR) break;
        if (watch[0].revents != 0) {
            kill(child, SIGKILL);
            break;
        }
        if (pidfd < 0 || watch[1].revents != 0) {
            pid_t done = waitpid(child, &status, pidfd >= 0 ? 0 : WNOHANG);
            if (done == child) {
                std::int32_t s = status;
                write_all(conn, &s, sizeof s);
                _exit(0);
            }
        }
    }
    waitpid(child, nullptr, 0);
    _exit(0);
}

// The leak check at a case's exit names the frames of the leaks it is told to
// leave alone, and the first name it asks for reads the debug information of
// every library loaded (the C library's, where its debug package is
// installed, compressed): done once here, each case's process inherits it.
void warm_symbolizer([[maybe_unused]] void* pc) {
#if defined(__SANITIZE_ADDRESS__)
    char name[256];
    __sanitizer_symbolize_pc(pc, "%F", name, sizeof name);
#endif
}

// Serves forks when the launcher started this program as a server; returns
// at once otherwise, and in each case's process with its arguments. `caller`
// is a code address in the C library, where main returns to.
void serve_if_asked(int& argc, char**& argv, void* caller) {
    const char* path = std::getenv(velto::test_runner::SERVER_VAR);
    if (!path) return;
    std::string socket_path = path;
    int ready = -1;
    if (const char* r = std::getenv(velto::test_runner::READY_VAR)) ready = std::atoi(r);
    unsetenv(velto::test_runner::SERVER_VAR);
    unsetenv(velto::test_runner::READY_VAR);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof addr.sun_path || !single_threaded()) _exit(3);
    warm_symbolizer(caller);
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 64) != 0)
        _exit(3);
    struct stat own {};
    stat(socket_path.c_str(), &own);
    if (ready >= 0) {
        char byte = 1;
        write_all(ready, &byte, 1);
        close(ready);
    }
    // Each request's process is reaped by the kernel.
    signal(SIGCHLD, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        pollfd watch{listener, POLLIN, 0};
        int n = poll(&watch, 1, IDLE_MS);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
            close(conn);
            continue;
        }
        pid_t worker = fork();
        if (worker == 0) {
            close(listener);
            supervise(conn, argc, argv);
            return;
        }
        close(conn);
    }
    // Leaves the socket to a newer server that took its place.
    struct stat now {};
    if (stat(socket_path.c_str(), &now) == 0 && now.st_ino == own.st_ino && now.st_dev == own.st_dev)
        unlink(socket_path.c_str());
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    serve_if_asked(argc, argv, __builtin_return_address(0));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
