// The libFuzzer entry of one fuzz target (VELTO_FUZZ_TARGET names it). The
// engine's own main runs it: over a corpus while fuzzing, or over the files
// named on its command line to replay findings.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/fuzz/checks.hpp"

namespace {

// A hang is an input that takes more than this much of the process's CPU
// time (VELTO_FUZZ_CPU_SECONDS, default 1). The engine's own timeout counts
// wall time, which a busy machine stretches past a second for inputs that
// take milliseconds, and it ends the run; it stays only as a backstop.
long cpu_limit_seconds() {
    static const long seconds = [] {
        const char* text = std::getenv("VELTO_FUZZ_CPU_SECONDS");
        const long value = text ? std::strtol(text, nullptr, 10) : 0;
        return value > 0 ? value : 1L;
    }();
    return seconds;
}

extern "C" void on_cpu_limit(int) {
    constexpr char message[] = "hang: one input took more CPU time than the limit\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    std::abort();  // the engine keeps the input as a crash, and the script counts it as a hang
}

// Counts the CPU time of every thread of the process (ITIMER_PROF).
void arm_cpu_timer(long seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = on_cpu_limit;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGPROF, &action, nullptr) == 0;
    }();
    if (installed) arm_cpu_timer(cpu_limit_seconds());
    const std::string problem =
        velto::fuzz::check(VELTO_FUZZ_TARGET, std::string_view(reinterpret_cast<const char*>(data), size));
    if (installed) arm_cpu_timer(0);
    if (problem.empty()) return 0;
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
}
