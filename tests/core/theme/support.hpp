/*
 * Gives the theme tests a colour comparison in 8-bit channels and a fixture that isolates global
 * theme state. to_hex packs a colour into a 0xRRGGBB number, near_hex compares through it with a
 * small tolerance, and ThemeState resets the globals around each test.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/theme/theme.hpp"

namespace velto::theme::testing {

// Alpha is dropped, so a test that cares about it has to compare it separately.
inline std::uint32_t to_hex(Hsla c) {
    Rgba rgb = hsla_to_rgba(c);
    // Clamping first keeps an out-of-range channel from spilling into its neighbour's bits; 0.5
    // gives 127.5, which lround takes to 128.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(rgb.r) << 16 | byte(rgb.g) << 8 | byte(rgb.b);
}

// Each channel within one unit of its 8-bit value.
inline ::testing::AssertionResult near_hex(Hsla c, std::uint32_t want) {
    std::uint32_t got = to_hex(c);
    for (int shift : {16, 8, 0}) {
        int a = static_cast<int>((got >> shift) & 0xFF);
        int b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > 1)
            return ::testing::AssertionFailure() << fmt::format("got #{:06X}, want #{:06X}", got, want);
    }
    return ::testing::AssertionSuccess();
}

// Puts the process-wide theme state back after each test.
class ThemeState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        DARK_MODE = false;
        no_adaptation = false;
        themes::FEISHU_BASE = false;
        // After a null install, current_theme serves the craft defaults.
        themes::install_current_theme(nullptr);
    }
    static void dark(bool on) { DARK_MODE = on; }
};

}  // namespace velto::theme::testing
