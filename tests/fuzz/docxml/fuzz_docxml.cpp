/*
 * Gives each libFuzzer input to the docxml round-trip check, and prints any problem and aborts so
 * the engine records a crash.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/docxml/roundtrip_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem =
        velto::fuzz::check_docxml_roundtrip(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
