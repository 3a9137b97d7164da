/*
 * Turns colours chosen for a light page into their dark-appearance forms and hands out matching
 * shadow sets. A colour goes from HSL through linear sRGB into OKLab, has its lightness remapped
 * there, and comes back with its alpha untouched. The adapting functions return their input as it
 * is while dark_appearance() is false, so callers pass light colours and need not test the mode.
 * update_dark_mode settles the mode and raises STYLE_GENERATION when it changes.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/theme/theme.hpp"

// Everything here is single precision on purpose: the dark palette was tuned
// against float arithmetic and doubles shift some channels by one unit.
namespace velto::theme {

namespace {

// A colour in OKLab: `l` is lightness, 0 for black and about 1 for white; `a` and `b` span the hue
// plane, where the distance from zero is the chroma.
struct Lab {
    float l = 0;
    float a = 0;
    float b = 0;
};

// Undoes the sRGB transfer curve, since the OKLab matrices hold for linear light; near black the
// curve is a straight line.
float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float to_srgb(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

Lab linear_to_oklab(float r, float g, float b) {
    float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
    float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
    float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
    float l_ = std::cbrt(l);
    float m_ = std::cbrt(m);
    float s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

// Linear sRGB channels, unclamped.
std::array<float, 3> oklab_to_linear(Lab c) {
    // The inverse of linear_to_oklab: undo the second matrix, cube where that one took cube roots,
    // then undo the first. A lightness and chroma that no screen colour has come out below 0 or
    // above 1, which is what fits_gamut looks for.
    float l_ = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
    float m_ = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
    float s_ = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
    float l = l_ * l_ * l_;
    float m = m_ * m_ * m_;
    float s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

Lab hsla_to_oklab(Hsla c) {
    Rgba rgb = hsla_to_rgba(c);
    return linear_to_oklab(to_linear(rgb.r), to_linear(rgb.g), to_linear(rgb.b));
}

Hsla oklab_to_hsla(Lab c, float alpha) {
    auto lin = oklab_to_linear(c);
    // Clamped because a changed lightness can push a saturated colour out of sRGB; each channel is
    // cut by itself, so the hue may shift a little.
    float r = to_srgb(std::clamp(lin[0], 0.0f, 1.0f));
    float g = to_srgb(std::clamp(lin[1], 0.0f, 1.0f));
    float b = to_srgb(std::clamp(lin[2], 0.0f, 1.0f));
    return rgba_to_hsla(r, g, b, alpha);
}

bool fits_gamut(Lab c) {
    auto lin = oklab_to_linear(c);
    // The small tolerance absorbs float rounding, so pure white or black is not taken for out of
    // range.
    return std::ranges::all_of(lin, [](float v) { return v >= -0.0001f && v <= 1.0001f; });
}

struct BitsHash {
    std::size_t operator()(const std::array<std::uint32_t, 4>& k) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint32_t w : k) h = (h ^ w) * 0x100000001B3ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

// Keys compare bit patterns, not float values: 0.0 and -0.0 become two entries, and a NaN still
// finds its own entry.
std::array<std::uint32_t, 4> bits_of(Hsla c) {
    return {std::bit_cast<std::uint32_t>(c.h), std::bit_cast<std::uint32_t>(c.s), std::bit_cast<std::uint32_t>(c.l),
            std::bit_cast<std::uint32_t>(c.a)};
}

std::atomic<bool>& system_dark() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Greys have their lightness reversed, while vivid colours keep theirs within 0.62 to 0.86. White,
// at lightness 1 with no chroma, goes to 1.137 - 0.907 = 0.23; black would reach 1.137 and is
// clamped to 1.
Hsla adapt_uncached(Hsla c) {
    Lab lab = hsla_to_oklab(c);
    float dark = std::clamp(1.137f - 0.907f * lab.l, 0.0f, 1.0f);
    float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    float t = std::clamp((chroma - 0.04f) / 0.1f, 0.0f, 1.0f);
    // A smooth step from 0 at chroma 0.04 to 1 at 0.14, so neighbouring colours do not jump
    // between the two rules; chroma 0.09 gives t = 0.5 and an even blend.
    float s = t * t * (3.0f - 2.0f * t);
    float l = dark + (std::clamp(lab.l, 0.62f, 0.86f) - dark) * s;
    return oklab_to_hsla({l, lab.a, lab.b}, c.a);
}

}  // namespace

Hsla rgba_to_hsla(float r, float g, float b, float a) {
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    float delta = max - min;
    float l = (max + min) / 2.0f;
    float s = 0.0f;
    // Black and white have no saturation, and dividing for them would be 0 / 0.
    if (l != 0.0f && l != 1.0f) s = l < 0.5f ? delta / (2.0f * l) : delta / (2.0f - 2.0f * l);
    float h = 0.0f;
    if (delta != 0.0f) {
        if (max == r) {
            h = std::fmod((g - b) / delta, 6.0f);
            // fmod keeps the sign, so hues between magenta and red need a turn added: (1, 0, 0.5)
            // gives -0.5, then 5.5, and a hue of about 0.917.
            if (h < 0.0f) h += 6.0f;
            h /= 6.0f;
        } else if (max == g) {
            h = ((b - r) / delta + 2.0f) / 6.0f;
        } else {
            h = ((r - g) / delta + 4.0f) / 6.0f;
        }
    }
    return {h, s, l, a};
}

Rgba hsla_to_rgba(Hsla c) {
    if (c.s == 0.0f) return {c.l, c.l, c.l, c.a};
    float q = c.l < 0.5f ? c.l * (1.0f + c.s) : c.l + c.s - c.l * c.s;
    float p = 2.0f * c.l - q;
    auto channel = [&](float t) {
        // One turn is enough to wrap: a hue within 0 to 1 moved by a third leaves that range by
        // less than a whole turn.
        if (t < 0.0f) t += 1.0f;
        if (t > 1.0f) t -= 1.0f;
        if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
        if (t < 0.5f) return q;
        if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
        return p;
    };
    return {channel(c.h + 1.0f / 3.0f), channel(c.h), channel(c.h - 1.0f / 3.0f), c.a};
}

Hsla hex_hsla(std::uint32_t rgb, float alpha) {
    return rgba_to_hsla(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(rgb & 0xFF) / 255.0f, alpha);
}

// Records the system's setting alone; the mode follows at the next update_dark_mode call whose
// appearance is neither "dark" nor "light".
void set_system_dark(bool dark) { system_dark().store(dark); }

bool update_dark_mode(std::string_view appearance) {
    bool dark = appearance == "dark" ? true : appearance == "light" ? false : system_dark().load();
    // The exchange stores and compares in one step, so of several callers making the same switch
    // just one sees a change and raises the generation.
    bool old = DARK_MODE.exchange(dark);
    if (old == dark) return false;
    themes::STYLE_GENERATION.fetch_add(1);
    return true;
}

// The cache belongs to the thread and needs no lock; it gains one entry per distinct colour and
// drops none while the thread runs.
Hsla adapt_color(Hsla c) {
    if (!dark_appearance()) return c;
    // An adapted colour depends on the input alone, so entries never go stale.
    thread_local std::unordered_map<std::array<std::uint32_t, 4>, Hsla, BitsHash> cache;
    auto key = bits_of(c);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    Hsla out = adapt_uncached(c);
    cache.emplace(key, out);
    return out;
}

Hsla adapt_background(Hsla c) {
    if (!dark_appearance()) return c;
    Lab lab = hsla_to_oklab(c);
    float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    float da = 1.0f;
    float db = 0.0f;
    if (chroma > 0.0001f) {
        da = lab.a / chroma;
        db = lab.b / chroma;
    }
    // This inverts adapt_uncached's grey line, so backgrounds land darker than text colours would:
    // white gives 0.137 / 0.907, about 0.15. The cap of 0.55 is reached from lightness 0.638 down.
    float lb = std::clamp((1.137f - lab.l) / 0.907f, 0.0f, 0.55f);
    if (!fits_gamut({lb, da * chroma, db * chroma})) {
        // Halves the range of chroma at fixed hue and lightness. `lo` starts at grey, which fits,
        // and moves just to values that fit, so taking it at the end keeps the result in gamut,
        // within chroma / 65536 of the limit.
        float lo = 0.0f;
        float hi = chroma;
        for (int i = 0; i < 16; ++i) {
            float mid = (lo + hi) / 2.0f;
            if (fits_gamut({lb, da * mid, db * mid})) lo = mid;
            else hi = mid;
        }
        chroma = lo;
    }
    return oklab_to_hsla({lb, da * chroma, db * chroma}, c.a);
}

// Gives the opaque colour that a translucent one shows over white: black at alpha 0.25 becomes a
// grey of 0.75.
Hsla flatten_on_white(Hsla c) {
    if (!dark_appearance()) return c;
    Rgba rgb = hsla_to_rgba(c);
    auto over = [&](float v) { return v * c.a + 1.0f - c.a; };
    return rgba_to_hsla(over(rgb.r), over(rgb.g), over(rgb.b), 1.0f);
}

Hsla rgb_color(std::uint32_t rgb) { return adapt_color(hex_hsla(rgb)); }

// Mixes in 0 to 255 units and rounds to whole steps before adapting: halfway from 0x00 to 0xFF is
// 127.5, rounded to 128. A `t` outside 0 to 1 extrapolates until the clamp stops it.
Hsla mix_rgb(std::uint32_t a, std::uint32_t b, float t) {
    auto channel = [&](int shift) {
        float ca = static_cast<float>((a >> shift) & 0xFF);
        float cb = static_cast<float>((b >> shift) & 0xFF);
        float v = std::clamp(std::round(ca + (cb - ca) * t), 0.0f, 255.0f);
        return v / 255.0f;
    };
    return adapt_color(rgba_to_hsla(channel(16), channel(8), channel(0), 1.0f));
}

namespace {

constexpr Hsla BLACK{0, 0, 0, 1};

Hsla with_alpha(Hsla c, float a) {
    c.a = a;
    return c;
}

// Light and dark variants of one shadow set; the dark alphas are three times
// the light ones so shadows still read on a dark page.
struct ShadowSet {
    std::vector<BoxShadow> light;
    std::vector<BoxShadow> dark;
};

struct ShadowSpec {
    Hsla color;
    float light_alpha, dark_alpha, x, y, blur, spread;
};

ShadowSet make_set(std::initializer_list<ShadowSpec> specs) {
    ShadowSet set;
    for (const auto& s : specs) {
        set.light.push_back({with_alpha(s.color, s.light_alpha), s.x, s.y, s.blur, s.spread});
        set.dark.push_back({with_alpha(s.color, s.dark_alpha), s.x, s.y, s.blur, s.spread});
    }
    return set;
}

// The span points into `set`, which must therefore outlive it; the callers below pass function
// statics.
std::span<const BoxShadow> pick(const ShadowSet& set) {
    return dark_appearance() ? std::span<const BoxShadow>(set.dark) : std::span<const BoxShadow>(set.light);
}

}  // namespace

std::span<const BoxShadow> shadow_xs() {
    static const ShadowSet set = make_set({{BLACK, 0.05f, 0.15f, 0, 1, 1.5f, 0}});
    return pick(set);
}

std::span<const BoxShadow> shadow_sm() {
    static const ShadowSet set = make_set({{BLACK, 0.05f, 0.15f, 0, 1, 3, 0}, {BLACK, 0.1f, 0.3f, 0, 8, 24, 0}});
    return pick(set);
}

std::span<const BoxShadow> shadow_md() {
    static const ShadowSet set = make_set({{BLACK, 0.05f, 0.15f, 0, 1, 3, 0}, {BLACK, 0.11f, 0.33f, 0, 10, 28, 0}});
    return pick(set);
}

std::span<const BoxShadow> shadow_lg() {
    static const ShadowSet set = make_set({{BLACK, 0.05f, 0.15f, 0, 1, 4, 0}, {BLACK, 0.12f, 0.36f, 0, 12, 32, 0}});
    return pick(set);
}

std::span<const BoxShadow> shadow_xl() {
    static const ShadowSet set = make_set({{BLACK, 0.06f, 0.18f, 0, 2, 8, 0}, {BLACK, 0.16f, 0.48f, 0, 24, 64, 0}});
    return pick(set);
}

std::span<const BoxShadow> shadow_layered() {
    // Taken from hex_hsla and not rgb_color: the set is built once, and an adapted colour would
    // freeze the mode of the first call into it.
    static const Hsla slate = hex_hsla(0x1F2329);
    static const ShadowSet set = make_set(
        {{slate, 0.04f, 0.12f, 0, 8, 24, 8}, {slate, 0.04f, 0.12f, 0, 6, 12, 0}, {slate, 0.06f, 0.18f, 0, 4, 8, -8}});
    return pick(set);
}

}  // namespace velto::theme
