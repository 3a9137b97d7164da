// What CTest runs each test case through: `velto_test_launcher [NAME=VALUE ...]
// program args...`. It asks the program's fork server, started on first use
// and keyed by the program file and the environment, to run the case in a
// forked process wired to the launcher's own standard streams, and exits as
// that process did. Where no server can be had it runs the program itself,
// as it also does with VELTO_TEST_FORK=0.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "protocol.hpp"

extern char** environ;

namespace {

using velto::test_runner::read_all;
using velto::test_runner::Request;
using velto::test_runner::write_all;

// Loading a sanitized test program on a busy machine can take seconds.
constexpr int START_TIMEOUT_MS = 120'000;

volatile sig_atomic_t case_pid = 0;

[[noreturn]] void run_directly(char** program) {
    execv(program[0], program);
    std::fprintf(stderr, "test launcher: cannot run %s: %s\n", program[0], std::strerror(errno));
    _exit(127);
}

bool is_assignment(const char* arg) {
    const char* eq = std::strchr(arg, '=');
    if (!eq || eq == arg) return false;
    return std::all_of(arg, eq, [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
}

// A folder only this user can enter, or "" when none can be had.
std::string private_folder() {
    std::string base = "/tmp";
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && std::strlen(xdg) < 60) base = xdg;
    std::string dir = base + "/velto-tests-" + std::to_string(geteuid());
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return "";
    return dir;
}

struct Hash {
    std::uint64_t h = 14695981039346656037ull;
    void add(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        h ^= 0xff;
        h *= 1099511628211ull;
    }
};

// One server per program file (as built now) and environment.
std::string server_key(const char* program, const std::vector<std::string>& env) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (!realpath(program, resolved) || stat(resolved, &st) != 0) return "";
    Hash hash;
    hash.add(resolved);
    hash.add(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    std::vector<std::string> sorted = env;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& e : sorted) hash.add(e);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.h));
    return hex;
}

int connect_to(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts the program as a detached server on `path` and waits until it
// listens; false when it does not come up (it refuses to serve, or fails).
bool start_server(const char* program, const std::string& path) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    pid_t first = fork();
    if (first < 0) return false;
    if (first == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        int null = open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i) dup2(null, i);
        int write_end = fcntl(ready[1], F_DUPFD, 3);
        setenv(velto::test_runner::SERVER_VAR, path.c_str(), 1);
        setenv(velto::test_runner::READY_VAR, std::to_string(write_end).c_str(), 1);
        char* args[] = {const_cast<char*>(program), nullptr};
        execv(program, args);
        _exit(127);
    }
    close(ready[1]);
    waitpid(first, nullptr, 0);
    pollfd watch{ready[0], POLLIN, 0};
    int n;
    do n = poll(&watch, 1, START_TIMEOUT_MS);
    while (n < 0 && errno == EINTR);
    char byte = 0;
    bool up = n == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return up;
}

int server_for(const char* program, const std::vector<std::string>& env) {
    std::string dir = private_folder();
    std::string key = dir.empty() ? "" : server_key(program, env);
    if (key.empty()) return -1;
    std::string path = dir + "/" + key + ".sock";
    if (int fd = connect_to(path); fd >= 0) return fd;
    // One launcher starts the server; the others wait for it here.
    int lock = open((dir + "/" + key + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0) return -1;
    flock(lock, LOCK_EX);
    int fd = connect_to(path);
    if (fd < 0) {
        unlink(path.c_str());
        if (start_server(program, path)) fd = connect_to(path);
    }
    close(lock);
    return fd;
}

bool send_request(int fd, const Request& request) {
    std::string body = velto::test_runner::encode(request);
    auto length = static_cast<std::uint32_t>(body.size());
    iovec iov{&length, sizeof length};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))]{};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(3 * sizeof(int));
    const int fds[3] = {0, 1, 2};
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) != sizeof length) return false;
    const char* p = body.data();
    std::size_t left = body.size();
    while (left > 0) {
        ssize_t put = send(fd, p, left, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

void forward(int sig) {
    if (case_pid > 0) kill(case_pid, sig);
}

[[noreturn]] void exit_as(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
        _exit(128 + sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    while (first < argc && is_assignment(argv[first])) putenv(argv[first++]);
    if (first >= argc) {
        std::fprintf(stderr, "usage: velto_test_launcher [NAME=VALUE ...] program [args ...]\n");
        return 125;
    }
    char** program = argv + first;
    const char* fork_var = std::getenv("VELTO_TEST_FORK");
    if (fork_var && std::strcmp(fork_var, "0") == 0) run_directly(program);

    Request request;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) run_directly(program);
    request.cwd = cwd;
    for (char** a = program; *a; ++a) request.args.emplace_back(*a);
    for (char** e = environ; *e; ++e) request.env.emplace_back(*e);

    int fd = server_for(program[0], request.env);
    if (fd < 0) run_directly(program);
    std::int32_t pid = 0;
    // Until the server names the case's process nothing has run, so the
    // program can still be run directly.
    if (!send_request(fd, request) || !read_all(fd, &pid, sizeof pid) || pid <= 0) {
        close(fd);
        run_directly(program);
    }
    case_pid = pid;
    struct sigaction pass {};
    pass.sa_handler = forward;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &pass, nullptr);
    std::int32_t status = 0;
    if (!read_all(fd, &status, sizeof status)) {
        std::fprintf(stderr, "test launcher: lost the case's process %d\n", static_cast<int>(pid));
        return 125;
    }
    exit_as(status);
}
