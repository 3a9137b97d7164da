/*
 * Turns colour names into colours through fixed tables, one for each place a colour is used. The
 * public functions pass their table to find, which wants an exact, case-sensitive name and returns
 * an empty optional for an unknown one. Fill and highlight look in a short table of their own
 * first and then fall back on the background tints.
 */
#include "core/model/model.hpp"

#include <span>

namespace velto::model {

namespace {

struct Entry {
    std::string_view name;
    std::uint32_t rgb;
    // Entries that leave this out are fully opaque.
    float alpha = 1;
};

// The first match wins, so a repeated name in a table would be hidden. Each narrowing cast keeps
// the low byte: 0xD83931 splits into 0xD8, 0x39 and 0x31.
constexpr std::optional<ModelColor> find(std::span<const Entry> table, std::string_view name) {
    for (const Entry& e : table) {
        if (e.name == name)
            return ModelColor{e.alpha, static_cast<std::uint8_t>(e.rgb >> 16), static_cast<std::uint8_t>(e.rgb >> 8),
                              static_cast<std::uint8_t>(e.rgb)};
    }
    return std::nullopt;
}

// Holds the seven plain names only, as SWATCH does, so "light-red" or "medium-red" finds nothing
// in either.
constexpr Entry TEXT[] = {
    {"gray", 0x8F959E},  {"red", 0xD83931},  {"orange", 0xDE7802}, {"yellow", 0xDC9B04},
    {"green", 0x2EA121}, {"blue", 0x245BDB}, {"purple", 0x6425D0},
};

constexpr Entry SWATCH[] = {
    {"gray", 0xDEE0E3},  {"red", 0xF98E8B},  {"orange", 0xFFBA6B}, {"yellow", 0xFFF67A},
    {"green", 0x8EE085}, {"blue", 0x82A7FC}, {"purple", 0xAD82F7},
};

// Medium names repeat the tint of the plain name, except medium-gray, which has its own. Change
// both entries of a pair together.
constexpr Entry BACKGROUND[] = {
    {"gray", 0xEFF0F1},          {"red", 0xFDE2E2},
    {"orange", 0xFEEAD2},        {"yellow", 0xFFFFCC},
    {"green", 0xD9F5D6},         {"blue", 0xE1EAFF},
    {"purple", 0xECE2FE},        {"light-gray", 0xF5F6F7, 0.9f},
    {"light-red", 0xFEF1F1},     {"light-orange", 0xFFF5EB},
    {"light-yellow", 0xFEFFF0},  {"light-green", 0xF0FBEF},
    {"light-blue", 0xF0F4FF},    {"light-purple", 0xF6F1FE},
    {"medium-gray", 0xF2F3F5},   {"medium-red", 0xFDE2E2},
    {"medium-orange", 0xFEEAD2}, {"medium-yellow", 0xFFFFCC},
    {"medium-green", 0xD9F5D6},  {"medium-blue", 0xE1EAFF},
    {"medium-purple", 0xECE2FE},
};

// The callout fill differs from the background tint for these names only.
constexpr Entry FILL[] = {
    {"light-gray", 0xF5F6F7},
    {"light-blue", 0xF0F4FF},
    {"medium-red", 0xFDE2E2},
};

// The light and medium prefixes make no difference here: each shade repeats the plain border
// colour. "neutral" is a name no other table knows.
constexpr Entry BORDER[] = {
    {"gray", 0xEFF0F1},          {"red", 0xFBBFBC},           {"orange", 0xFED4A4},       {"yellow", 0xFFF67A},
    {"green", 0xB7EDB1},         {"blue", 0xBACEFD},          {"purple", 0xCDB2FA},       {"light-gray", 0xEFF0F1},
    {"light-red", 0xFBBFBC},     {"light-orange", 0xFED4A4},  {"light-yellow", 0xFFF67A}, {"light-green", 0xB7EDB1},
    {"light-blue", 0xBACEFD},    {"light-purple", 0xCDB2FA},  {"medium-gray", 0xEFF0F1},  {"medium-red", 0xFBBFBC},
    {"medium-orange", 0xFED4A4}, {"medium-yellow", 0xFFF67A}, {"medium-green", 0xB7EDB1}, {"medium-blue", 0xBACEFD},
    {"medium-purple", 0xCDB2FA}, {"neutral", 0xEFF0F1},
};

// Medium names other than gray highlight with their background tint.
constexpr Entry HIGHLIGHT[] = {
    {"gray", 0xBBBFC4, 0.5f},
    {"red", 0xFBBFBC},
    {"orange", 0xFED4A4},
    {"yellow", 0xFFFCA3},
    {"green", 0xB7EDB1},
    {"blue", 0xBACEFD},
    {"purple", 0xCDB2FA},
    {"light-gray", 0xEFF0F1, 0.6f},
    {"light-red", 0xFDE2E2},
    {"light-orange", 0xFEEAD2},
    {"light-yellow", 0xFFFFCC},
    {"light-green", 0xD9F5D6},
    {"light-blue", 0xE1EAFF},
    {"light-purple", 0xECE2FE},
    {"medium-gray", 0xDEE0E3, 0.7f},
};

// Medium names repeat the plain colour and alpha, except medium-gray.
constexpr Entry ACCENT[] = {
    {"gray", 0xBBBFC4},
    {"red", 0xF76964},
    {"orange", 0xFFA53D},
    {"yellow", 0xFFE928},
    {"green", 0x62D256},
    {"blue", 0x4E83FD, 0.55f},
    {"purple", 0x935AF6, 0.55f},
    {"light-gray", 0xF2F3F5},
    {"light-red", 0xFBBFBC},
    {"light-orange", 0xFED4A4, 0.8f},
    {"light-yellow", 0xFFF67A, 0.8f},
    {"light-green", 0xB7EDB1, 0.8f},
    {"light-blue", 0xBACEFD, 0.7f},
    {"light-purple", 0xCDB2FA, 0.7f},
    {"medium-gray", 0xDEE0E3, 0.8f},
    {"medium-red", 0xF76964},
    {"medium-orange", 0xFFA53D},
    {"medium-yellow", 0xFFE928},
    {"medium-green", 0x62D256},
    {"medium-blue", 0x4E83FD, 0.55f},
    {"medium-purple", 0x935AF6, 0.55f},
};

}  // namespace

// These five lookups have no fallback: a name absent from the one table gives an empty optional.
std::optional<ModelColor> text_colour(std::string_view name) { return find(TEXT, name); }
std::optional<ModelColor> swatch_colour(std::string_view name) { return find(SWATCH, name); }
std::optional<ModelColor> background_colour(std::string_view name) { return find(BACKGROUND, name); }
std::optional<ModelColor> border_colour(std::string_view name) { return find(BORDER, name); }
std::optional<ModelColor> accent_colour(std::string_view name) { return find(ACCENT, name); }

// FILL goes first so that its entry wins: light-gray is opaque here but has alpha 0.9 as a
// background.
std::optional<ModelColor> fill_colour(std::string_view name) {
    if (auto own = find(FILL, name)) return own;
    return background_colour(name);
}

// "medium-red" is not in HIGHLIGHT, so it resolves to the background tint 0xFDE2E2.
std::optional<ModelColor> highlight_colour(std::string_view name) {
    if (auto own = find(HIGHLIGHT, name)) return own;
    return background_colour(name);
}

// Turns "medium-red" into "red" but leaves light names and medium-gray alone, the latter because
// several tables give it a colour different from gray. The result is a view into the argument, so
// it must not outlive the caller's string.
std::string_view base_colour_name(std::string_view name) {
    constexpr std::string_view prefix = "medium-";
    if (name.size() >= prefix.size() && name.starts_with(prefix) && name != "medium-gray")
        return name.substr(prefix.size());
    return name;
}

}  // namespace velto::model
