// Edge coverage for the fuzz engine from GCC's -fsanitize-coverage=trace-pc:
// GCC calls this at every edge, and the engine reads the counters below as
// features of its own (the section it scans for counters it does not make).
// The engine's own definition of the callback is weakened by scripts/fuzz.
#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t COUNTERS = std::size_t{1} << 16;
}

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t velto_fuzz_counters[COUNTERS];

__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    std::uint8_t& counter = velto_fuzz_counters[(pc ^ (pc >> 15)) & (COUNTERS - 1)];
    // Saturating: a counter that wraps to 0 would hide the edge.
    if (counter != 0xFF) ++counter;
}

// GCC traces comparisons of floating-point values too, which the engine
// does not take; they add nothing for text inputs.
__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"
