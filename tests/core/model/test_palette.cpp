/*
 * Looks up colour names through one function per use and compares the resulting colour and alpha.
 * The same name can have different colours in different uses, or none at all, so a table pairs
 * each name with the lookup it is meant for. Names must match exactly: a capital letter or a
 * trailing space finds nothing.
 */
#include <gtest/gtest.h>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

ModelColor rgb(std::uint32_t hex, float alpha = 1) {
    // The casts keep the low byte of each shifted value: 0x8F959E becomes 0x8F, 0x95 and 0x9E.
    return ModelColor{alpha, static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                      static_cast<std::uint8_t>(hex)};
}

}  // namespace

TEST(Palette, LookupsByUse) {
    using Lookup = std::optional<ModelColor> (*)(std::string_view);
    struct Case {
        Lookup lookup;
        const char* name;
        std::optional<ModelColor> expected;
    } cases[] = {
        {text_colour, "gray", rgb(0x8F959E)},
        {text_colour, "light-red", std::nullopt},
        {text_colour, "medium-red", std::nullopt},
        {swatch_colour, "purple", rgb(0xAD82F7)},
        {swatch_colour, "light-blue", std::nullopt},
        {background_colour, "light-gray", rgb(0xF5F6F7, 0.9f)},
        {background_colour, "medium-green", rgb(0xD9F5D6)},
        {background_colour, "neutral", std::nullopt},
        {fill_colour, "light-gray", rgb(0xF5F6F7)},
        {fill_colour, "yellow", rgb(0xFFFFCC)},
        {border_colour, "neutral", rgb(0xEFF0F1)},
        {border_colour, "medium-blue", rgb(0xBACEFD)},
        {highlight_colour, "gray", rgb(0xBBBFC4, 0.5f)},
        {highlight_colour, "medium-red", rgb(0xFDE2E2)},
        {highlight_colour, "medium-gray", rgb(0xDEE0E3, 0.7f)},
        {accent_colour, "blue", rgb(0x4E83FD, 0.55f)},
        {accent_colour, "light-orange", rgb(0xFED4A4, 0.8f)},
        {accent_colour, "neutral", std::nullopt},
        {text_colour, "Red", std::nullopt},
        {border_colour, "neutral ", std::nullopt},
        {background_colour, "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lookup(c.name), c.expected) << c.name;
    // Ties two lookups together: the "medium-" name of a highlight is the plain name of a
    // background.
    EXPECT_EQ(highlight_colour("medium-red"), background_colour("red"));
}

TEST(Palette, BaseColourName) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {{"medium-red", "red"},
                 {"medium-gray", "medium-gray"},
                 {"light-red", "light-red"},
                 {"medium-", ""},
                 {"red", "red"},
                 {"", ""}};
    // The "medium-" prefix is cut off, except from "medium-gray", which has a highlight colour
    // separate from that of "gray". A "light-" name stays whole, and a bare prefix leaves an empty
    // name.
    for (const auto& c : cases) EXPECT_EQ(base_colour_name(c.name), c.base) << c.name;
}
