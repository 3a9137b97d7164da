/*
 * Pins down how colours and shadows change between light and dark appearance. Foregrounds and
 * backgrounds go through separate adapters, and both pass colours through untouched in light mode
 * or while no_adaptation is set. The remaining tests cover the switch that sets DARK_MODE, the
 * rounding of colour mixing, and the shadow sets. The tests flip process-wide flags, which the
 * ThemeState fixture resets around each one.
 */
#include <bit>

#include "tests/core/theme/support.hpp"

namespace velto::theme {
namespace {

using testing::near_hex;
using testing::to_hex;

class Adapter : public testing::ThemeState {};

TEST_F(Adapter, DarkForegroundMatchesTheListedColours) {
    dark(true);
    struct Case {
        std::uint32_t in, out;
    };
    // Greys swap light for dark, while the mid blue 0x3A85F7 comes back unchanged.
    for (auto [in, out] : {Case{0xFFFFFF, 0x1D1D1D}, Case{0x000000, 0xFFFFFF}, Case{0x1F2225, 0xDEE2E6},
                           Case{0x3A85F7, 0x3A85F7}, Case{0xCB0424, 0xEB393F}}) {
        EXPECT_TRUE(near_hex(rgb_color(in), out)) << fmt::format("#{:06X}", in);
        // A second call is served by the thread's cache and must agree.
        EXPECT_EQ(rgb_color(in), rgb_color(in));
    }
}

TEST_F(Adapter, DarkBackgroundStaysDarkAndInGamut) {
    dark(true);
    struct Case {
        std::uint32_t in, out;
    };
    // Backgrounds are inverted into a narrower range than foregrounds: white becomes nearly black,
    // but black stops at a mid grey.
    for (auto [in, out] : {Case{0xFFFFFF, 0x0B0B0B}, Case{0x000000, 0x717171}, Case{0x3A85F7, 0x1F6CDB}})
        EXPECT_TRUE(near_hex(adapt_background(hex_hsla(in)), out)) << fmt::format("#{:06X}", in);
}

TEST_F(Adapter, AlphaSurvivesAndFlatteningMakesOpaque) {
    dark(true);
    Hsla translucent = hex_hsla(0x3A85F7, 0.3f);
    EXPECT_FLOAT_EQ(adapt_color(translucent).a, 0.3f);
    EXPECT_FLOAT_EQ(adapt_background(translucent).a, 0.3f);

    // Half-transparent black over white gives 0.5 * 255 = 127.5 per channel, which rounds to 0x80.
    Hsla grey = flatten_on_white(hex_hsla(0x000000, 0.5f));
    EXPECT_FLOAT_EQ(grey.a, 1.0f);
    EXPECT_TRUE(near_hex(grey, 0x808080));
    // At zero alpha nothing of the red is left, only the white underneath.
    Hsla white = flatten_on_white(hex_hsla(0xCB0424, 0.0f));
    EXPECT_FLOAT_EQ(white.a, 1.0f);
    EXPECT_EQ(to_hex(white), 0xFFFFFFu);
}

TEST_F(Adapter, LightAppearanceAndSuspensionReturnInputBitForBit) {
    Hsla odd{0.123f, 0.456f, 0.789f, 0.5f};
    // Comparing bits rather than values catches a needless round trip through RGB, which could
    // shift the last digits of a float.
    auto same_bits = [](Hsla a, Hsla b) {
        return std::bit_cast<std::uint32_t>(a.h) == std::bit_cast<std::uint32_t>(b.h) &&
               std::bit_cast<std::uint32_t>(a.s) == std::bit_cast<std::uint32_t>(b.s) &&
               std::bit_cast<std::uint32_t>(a.l) == std::bit_cast<std::uint32_t>(b.l) &&
               std::bit_cast<std::uint32_t>(a.a) == std::bit_cast<std::uint32_t>(b.a);
    };
    EXPECT_TRUE(same_bits(adapt_color(odd), odd));
    EXPECT_TRUE(same_bits(adapt_background(odd), odd));
    // In light mode even flattening does nothing, so the alpha of 0.5 survives.
    EXPECT_TRUE(same_bits(flatten_on_white(odd), odd));
    EXPECT_EQ(rgb_color(0x1F2225), hex_hsla(0x1F2225));

    dark(true);
    no_adaptation = true;
    EXPECT_TRUE(same_bits(adapt_color(odd), odd));
    EXPECT_TRUE(same_bits(adapt_background(odd), odd));
    // Suspension covers shadows as well: with dark mode on, the light alpha is still used until
    // the flag is cleared.
    EXPECT_EQ(shadow_xs()[0].color.a, 0.05f);
    no_adaptation = false;
    EXPECT_EQ(shadow_xs()[0].color.a, 0.15f);
}

TEST_F(Adapter, UpdateDarkModeReadsExactWordsAndBumpsGenerationOnChange) {
    set_system_dark(true);
    struct Case {
        const char* appearance;
        bool dark;
    };
    // Only the exact lowercase words decide by themselves; "Dark" follows the system setting,
    // which is dark here.
    for (auto [appearance, want] :
         {Case{"dark", true}, Case{"light", false}, Case{"system", true}, Case{"", true}, Case{"Dark", true}}) {
        // Starting from the opposite value forces the first call to make a change; the second call
        // then finds nothing to do and must leave the generation alone.
        DARK_MODE = !want;
        auto before = themes::STYLE_GENERATION.load();
        EXPECT_TRUE(update_dark_mode(appearance)) << appearance;
        EXPECT_EQ(DARK_MODE.load(), want) << appearance;
        EXPECT_EQ(themes::STYLE_GENERATION.load(), before + 1);
        EXPECT_FALSE(update_dark_mode(appearance));
        EXPECT_EQ(themes::STYLE_GENERATION.load(), before + 1);
    }
    set_system_dark(false);
    DARK_MODE = true;
    // With the system now light, the same word gives light, which shows that it is not read as
    // "dark".
    EXPECT_TRUE(update_dark_mode("Dark"));
    EXPECT_FALSE(DARK_MODE.load());
}

TEST_F(Adapter, MixRoundsHalvesAwayFromZero) {
    // 0xEF + (0xFF - 0xEF) * 0.85 = 252.6 -> 253 (0xFD).
    EXPECT_EQ(to_hex(mix_rgb(0xEF052A, 0xFFFFFF, 0.85f)), 0xFDDADFu);
    // Each channel lands exactly on 0.5 and goes up to 1; truncation would give 0.
    EXPECT_EQ(to_hex(mix_rgb(0x000000, 0x010101, 0.5f)), 0x010101u);
    // An amount above 1 is limited to the second colour instead of overshooting it.
    EXPECT_FLOAT_EQ(mix_rgb(0, 0xFFFFFF, 3.0f).l, 1.0f);
}

TEST_F(Adapter, ShadowSetsFollowTheAppearance) {
    // This must stop the test on failure, since the next line indexes the third layer.
    ASSERT_EQ(shadow_layered().size(), 3u);
    EXPECT_EQ(shadow_layered()[2].spread, -8.0f);
    EXPECT_FLOAT_EQ(shadow_xl()[1].color.a, 0.16f);
    EXPECT_EQ(shadow_xl()[1].offset_y, 24.0f);
    dark(true);
    // The dark alpha is three times the light one: 0.16 becomes 0.48.
    EXPECT_FLOAT_EQ(shadow_xl()[1].color.a, 0.48f);
    EXPECT_FLOAT_EQ(shadow_sm()[1].color.a, 0.3f);
    EXPECT_EQ(to_hex(shadow_layered()[0].color), 0x1F2329u);  // used as is, not adapted
}

}  // namespace
}  // namespace velto::theme
