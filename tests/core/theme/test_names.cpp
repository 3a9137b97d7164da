/*
 * Checks how colour names such as "red" or "light-red" resolve for each role: text, tint,
 * background, callout, border, highlight and accent. Three sources are exercised: the built-in
 * craft colours, the palette of the installed theme, and the model tables used when FEISHU_BASE is
 * set. Every lookup returns an optional, empty for a name the role does not know. Dark mode is
 * then applied on top of the colour that was found.
 */
#include "core/model/model.hpp"
#include "tests/core/theme/support.hpp"

namespace velto::theme {
namespace {

using testing::near_hex;
using testing::to_hex;

class Names : public testing::ThemeState {};

TEST_F(Names, CraftLookWithoutPalette) {
    struct Case {
        std::optional<Hsla> (*lookup)(std::string_view);
        const char* name;
        std::optional<std::uint32_t> hex;
    };
    // Names are case-sensitive and differ by role: text takes "red" but not "light-red", tints
    // take both and treat plain "red" as "medium-red", and "neutral" resolves through named_color
    // but not through tint_color.
    for (auto [lookup, name, hex] : {
             Case{text_color, "red", 0xCB0424},
             Case{text_color, "light-red", std::nullopt},
             Case{text_color, "Red", std::nullopt},
             Case{text_color, "grey", std::nullopt},
             Case{tint_color, "red", 0xFDDADF},
             Case{tint_color, "light-red", 0xFEECEF},
             Case{tint_color, "medium-red", 0xFDDADF},
             Case{tint_color, "neutral", std::nullopt},
             Case{background_color, "light-red", 0xFEECEF},
             Case{callout_color, "medium-red", 0xFDDADF},
             Case{border_color, "medium-blue", 0xBEDBFF},
             Case{named_color, "neutral", 0xE0E0E0},
             Case{named_color, "light-neutral", 0xE0E0E0},
             Case{named_color, "medium-neutral", 0xE0E0E0},
             Case{named_color, "purple", 0xDDD6FF},
             Case{highlight_color, "Yellow", std::nullopt},
         }) {
        auto got = lookup(name);
        // Stops before the dereference below when only one side has a colour.
        ASSERT_EQ(got.has_value(), hex.has_value()) << name;
        if (got) {
            EXPECT_EQ(to_hex(*got), *hex) << name;
        }
    }
    // Shades are listed under the bare hue, so a prefixed name finds nothing.
    EXPECT_FALSE(palette_shades("light-red"));
    EXPECT_EQ((*palette_shades("orange"))[5], 0xFF9200u);
}

TEST_F(Names, HighlightIsTranslucentInLightAndFlatInDark) {
    Hsla light = *highlight_color("light-yellow");
    EXPECT_EQ(to_hex(light), 0xFFF100u);
    // to_hex ignores alpha, so the strength of the highlight is checked on its own: 0.35 for
    // light, 0.65 for medium and for the plain name.
    EXPECT_FLOAT_EQ(light.a, 0.35f);
    EXPECT_FLOAT_EQ(highlight_color("medium-yellow")->a, 0.65f);
    EXPECT_FLOAT_EQ(highlight_color("yellow")->a, 0.65f);
    dark(true);
    Hsla flat = *highlight_color("light-yellow");
    EXPECT_FLOAT_EQ(flat.a, 1.0f);
    // The light highlight is laid over white at 0.35: green is 241 * 0.35 + 255 * 0.65 = 250
    // (0xFA) and blue is 255 * 0.65 = 166 (0xA6).
    EXPECT_TRUE(near_hex(flat, 0xFFFAA6));
}

TEST_F(Names, ThemePaletteWinsForEveryRole) {
    Theme theme;
    theme.palette.emplace("border.blue", hex_hsla(0x112233));
    theme.palette.emplace("background.gray", hex_hsla(0x808080, 0.5f));
    theme.palette.emplace("callout.light-blue", hex_hsla(0x445566));
    theme.palette.emplace("color.red", hex_hsla(0x778899));
    themes::install_current_theme(std::make_shared<const Theme>(std::move(theme)));
    // A single border.blue entry answers for all three spellings, whereas the callout entry below
    // is stored under its full light-blue name.
    for (const char* name : {"blue", "light-blue", "medium-blue"}) EXPECT_EQ(to_hex(*border_color(name)), 0x112233u);
    EXPECT_EQ(to_hex(*callout_color("light-blue")), 0x445566u);
    EXPECT_EQ(to_hex(*text_color("red")), 0x778899u);
    dark(true);
    // Background and callout entries take the foreground adapter too.
    EXPECT_EQ(*background_color("gray"), adapt_color(hex_hsla(0x808080, 0.5f)));
}

TEST_F(Names, FeishuLookComesFromTheModelTables) {
    themes::FEISHU_BASE = true;
    // The expected values are read from the model itself, so these checks follow its tables if
    // they change.
    EXPECT_EQ(text_color("red"), from_model_color(*model::text_colour("red")));
    EXPECT_EQ(to_hex(*border_color("gray")), 0xEFF0F1u);
    EXPECT_EQ(to_hex(*callout_color("light-gray")), 0xF5F6F7u);
    EXPECT_EQ(background_color("light-red"), from_model_color(*model::background_colour("light-red")));
    EXPECT_FALSE(text_color("light-red"));
    // The feishu_ lookups read the same tables whatever the flag says, so they must still answer
    // with it off.
    themes::FEISHU_BASE = false;
    EXPECT_EQ(to_hex(*feishu_border_color("red")), 0xFBBFBCu);
    EXPECT_EQ(feishu_text_color("blue"), from_model_color(*model::text_colour("blue")));
    EXPECT_EQ(to_hex(*feishu_callout_color("medium-red")), 0xFDE2E2u);

    Hsla accent = *accent_color("blue");
    EXPECT_EQ(to_hex(accent), 0x4E83FDu);
    // Accents are translucent in light mode and opaque in dark, like highlights.
    EXPECT_FLOAT_EQ(accent.a, 0.55f);
    EXPECT_FALSE(accent_color("pink"));
    dark(true);
    EXPECT_FLOAT_EQ(accent_color("blue")->a, 1.0f);
}

}  // namespace
}  // namespace velto::theme
