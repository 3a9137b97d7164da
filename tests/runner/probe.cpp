// Cases the launcher's tests run through it: each shows one thing a case's
// process must get (its arguments, folder and environment, its own way of
// ending, a leak check at exit).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The process id of the process that forked this one's parent: the fork
// server when a server ran the case.
std::string grandparent() {
    std::ifstream stat("/proc/" + std::to_string(getppid()) + "/stat");
    std::string pid, comm, state, ppid;
    stat >> pid >> comm >> state >> ppid;
    return ppid;
}

TEST(Probe, PrintsWhatItWasGiven) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const char* value = std::getenv("PROBE_VALUE");
    std::printf("cwd=%s\nvalue=%s\nserver=%s\n", cwd, value ? value : "(none)", grandparent().c_str());
    std::fflush(stdout);
}

TEST(Probe, Fails) { EXPECT_EQ(1, 2) << "a failure the launcher passes on"; }

TEST(Probe, ExitsWithSeven) {
    std::fflush(stdout);
    std::_Exit(7);
}

TEST(Probe, DiesOfASignal) {
    std::fflush(stdout);
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
}

int* dropped = nullptr;

TEST(Probe, Leaks) {
    dropped = new int[64];
    dropped[0] = 1;
    dropped = nullptr;
}

}  // namespace
