// The libFuzzer entry of one fuzz target (VELTO_FUZZ_TARGET names it). The
// engine's own main runs it: over a corpus while fuzzing, or over the files
// named on its command line to replay findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/fuzz/checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        velto::fuzz::check(VELTO_FUZZ_TARGET, std::string_view(reinterpret_cast<const char*>(data), size));
    if (problem.empty()) return 0;
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
}
