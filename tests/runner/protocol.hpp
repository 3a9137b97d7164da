// What the test launcher and a test program's fork server say to each other
// over the server's Unix socket, and where that socket lives.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace velto::test_runner {

// The variable that makes a test program serve forks instead of running its
// cases; its value is the socket's path. A second one names the pipe the
// server writes one byte to once it listens.
inline constexpr const char* SERVER_VAR = "VELTO_TEST_SERVER";
inline constexpr const char* READY_VAR = "VELTO_TEST_SERVER_READY";

// A request is one message of four bytes, the length of what follows, that
// carries the launcher's standard input, output and error; then that many
// bytes: the working folder, the number of arguments, the arguments, and the
// environment, each ended by a NUL. The server answers with the case's
// process id and, once it is gone, its wait status, four bytes each.
struct Request {
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

inline std::string encode(const Request& r) {
    std::string out;
    auto put = [&out](std::string_view s) {
        out.append(s);
        out.push_back('\0');
    };
    put(r.cwd);
    put(std::to_string(r.args.size()));
    for (const auto& a : r.args) put(a);
    for (const auto& e : r.env) put(e);
    return out;
}

// False for anything that is not a whole request.
inline bool decode(std::string_view in, Request& r) {
    std::vector<std::string> fields;
    while (!in.empty()) {
        auto end = in.find('\0');
        if (end == std::string_view::npos) return false;
        fields.emplace_back(in.substr(0, end));
        in.remove_prefix(end + 1);
    }
    if (fields.size() < 2) return false;
    std::size_t argc = 0;
    for (char c : fields[1]) {
        if (c < '0' || c > '9' || argc > 100000) return false;
        argc = argc * 10 + static_cast<std::size_t>(c - '0');
    }
    if (fields[1].empty() || argc == 0 || fields.size() < 2 + argc) return false;
    r.cwd = fields[0];
    r.args.assign(fields.begin() + 2, fields.begin() + 2 + static_cast<std::ptrdiff_t>(argc));
    r.env.assign(fields.begin() + 2 + static_cast<std::ptrdiff_t>(argc), fields.end());
    return true;
}

// Reads or writes exactly `n` bytes, over interruptions; false at the end of
// the stream or on an error.
inline bool read_all(int fd, void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

inline bool write_all(int fd, const void* from, std::size_t n) {
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Requests larger than this are refused; a real one is a few kilobytes.
inline constexpr std::uint32_t MAX_REQUEST = 16u << 20;

}  // namespace velto::test_runner
