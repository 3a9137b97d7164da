// The AFL++ entry of one fuzz target (VELTO_FUZZ_TARGET names it): persistent
// mode with the test case in shared memory. Built by other compilers, it
// reads each file named on the command line instead, to replay findings.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fuzz/checks.hpp"

// Persistent mode needs the compiler runtime, which the plugin mode links and
// the assembler mode does not (VELTO_FUZZ_FORK: one process per test case).
#if defined(__AFL_FUZZ_TESTCASE_LEN) && !defined(VELTO_FUZZ_FORK)
#define VELTO_FUZZ_PERSISTENT 1
#include <unistd.h>  // the test-case macros read standard input without shared memory
#endif

namespace {

void run(std::string_view input) {
    const std::string problem = velto::fuzz::check(VELTO_FUZZ_TARGET, input);
    if (problem.empty()) return;
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
}

}  // namespace

#ifdef VELTO_FUZZ_PERSISTENT
__AFL_FUZZ_INIT();
#endif

int main(int argc, char** argv) {
#ifdef VELTO_FUZZ_PERSISTENT
    (void)argc;
    (void)argv;
    __AFL_INIT();
    const unsigned char* buffer = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(10000)) {
        const auto length = static_cast<std::size_t>(__AFL_FUZZ_TESTCASE_LEN);
        run(std::string_view(reinterpret_cast<const char*>(buffer), length));
    }
#else
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        run(bytes.str());
        std::printf("%s: fine\n", argv[i]);
    }
#endif
    return 0;
}
