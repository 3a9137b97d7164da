// Button chip colours and the link gate a button opens through.
#include "src/editor/button.hpp"

#include <gtest/gtest.h>

#include "core/theme/theme.hpp"
#include "src/ui/widgets.hpp"

namespace velto::button {
namespace {

// Case is ignored, "origin" counts as orange, and a name outside the set falls back to
// "light-blue". The fallback drops the shade too: "deep-pink" gives "light-blue", not a deep
// style, and "light-" with no hue does the same.
TEST(ButtonColors, NamesNormaliseToTheSixteenStyles) {
    struct Case {
        std::string_view name, want;
    };
    const Case cases[] = {
        {"light-origin", "light-orange"},
        {"deep-origin", "deep-orange"},
        {"Light-Blue", "light-blue"},
        {"deep-pink", "light-blue"},
        {"", "light-blue"},
        {"deep-wathet", "deep-wathet"},
        {"light-", "light-blue"},
        {"deep-neutral", "deep-neutral"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_color_name(c.name), c.want) << c.name;
}

TEST(ButtonColors, EachStateByHue) {
    using C = text::ButtonChipColors;
    // The seven values fill ButtonChipColors by position, so reordering its fields would shift
    // every row here. In the deep rows the white entries sit at indexes 0, 2 and 4. The "no-such"
    // row expects the light blue set, the same fallback that name normalising uses.
    const auto of = [](std::array<std::uint32_t, 7> v) {
        return C{ui::rgb_color(v[0]), ui::rgb_color(v[1]), ui::rgb_color(v[2]), ui::rgb_color(v[3]),
                 ui::rgb_color(v[4]), ui::rgb_color(v[5]), ui::rgb_color(v[6])};
    };
    struct Case {
        std::string_view name;
        C want;
    };
    const Case cases[] = {
        {"light-orange", of({0xF54900, 0xFFEDD4, 0xCA3500, 0xFFD6A8, 0xCA3500, 0xFFB86A, 0xFFEDD4})},
        {"light-red", of({0xE7000B, 0xFFE2E2, 0xE7000B, 0xFFC9C9, 0xE7000B, 0xFFA2A2, 0xFFE2E2})},
        {"deep-blue", of({0xFFFFFF, 0x3A85F7, 0xFFFFFF, 0x5D99F8, 0xFFFFFF, 0x2F74E0, 0xE3EDFD})},
        {"deep-carmine", of({0xFFFFFF, 0xF6339A, 0xFFFFFF, 0xFB64B6, 0xFFFFFF, 0xE60076, 0xFCE7F3})},
        {"light-wathet", of({0x0092B8, 0xCEFAFE, 0x007595, 0xA2F4FD, 0x007595, 0x53EAFD, 0xCEFAFE})},
        {"light-neutral", of({0x1F2225, 0xF1F2F3, 0x1F2225, 0xEAEBEB, 0x1F2225, 0xC9CACB, 0xF1F2F3})},
        {"deep-neutral", of({0xFFFFFF, 0x303335, 0xFFFFFF, 0x5D6064, 0xFFFFFF, 0x141517, 0xF1F2F3})},
        {"no-such", of({0x2F74E0, 0xE3EDFD, 0x2F74E0, 0xC6DAFC, 0x2F74E0, 0x9CC0FA, 0xE3EDFD})},
    };
    for (const auto& c : cases) EXPECT_EQ(button_colors(c.name), c.want) << c.name;
}

// In the dark appearance a deep hue keeps its white label in every state,
// while light names and the deep neutral (whose fill the adapter lightens)
// take the adapted text.
TEST(ButtonColors, DeepHuesKeepWhiteLabelsInTheDark) {
    (void)theme::update_dark_mode("dark");
    // "deep-origin" is in the list so that the alias, and not just the normalised name, is shown
    // to reach the white label.
    for (std::string_view name : {"deep-blue", "deep-red", "deep-wathet", "deep-purple", "deep-origin"}) {
        const text::ButtonChipColors got = button_colors(name);
        EXPECT_EQ(got.text, fw::white()) << name;
        EXPECT_EQ(got.hover_text, fw::white()) << name;
        EXPECT_EQ(got.pressed_text, fw::white()) << name;
    }
    struct Case {
        std::string_view name;
        std::uint32_t text;
    };
    // The expected text goes through ui::rgb_color while the dark appearance is on, so it is
    // compared as converted in that mode. The checks are EXPECTs, so a failed one still lets the
    // test reach the switch back to light.
    const Case adapted[] = {{"deep-neutral", 0xFFFFFF}, {"light-blue", 0x2F74E0}, {"light-neutral", 0x1F2225}};
    for (const auto& c : adapted) EXPECT_EQ(button_colors(c.name).text, ui::rgb_color(c.text)) << c.name;
    (void)theme::update_dark_mode("light");
}

TEST(ButtonLinks, OnlyWebAddressesOpen) {
    struct Case {
        std::string_view link;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"example.com", "http://example.com"},
        {"  example.com/path?q=1  ", "http://example.com/path?q=1"},
        {"localhost:8080", "http://localhost:8080"},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"word", std::nullopt},
        {"example.com\n", "http://example.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(web_link(c.link), c.want) << c.link;
}

}  // namespace
}  // namespace velto::button
