/*
 * Turns a font request into loaded faces and picks, cluster by cluster, which of them draws a
 * piece of text, with fontconfig finding files and HarfBuzz reading them. A request goes through
 * chain_for, which resolves the family, its fallbacks, the UI font and an emoji font into an
 * ordered chain; pick then walks that chain and turns to the system's other fonts only when the
 * chain lacks a character. Faces, instances, chains and lookup results stay cached in the one
 * FontDb, and ids are indexes into its lists. The FontDb methods take no lock themselves, so
 * font_face and color_glyph_image hold its mutex around their calls.
 */
#include "framework/text/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <fmt/format.h>
#include <hb-ot.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

namespace fw {

namespace {

using namespace std::string_view_literals;

// Order matters in these lists: resolve_family tries the names from left to right and stops at the
// first one that yields a face.
constexpr std::array UI_SANS{"Noto Sans CJK SC"sv, "DejaVu Sans"sv};
constexpr std::array EMOJI{"Noto Color Emoji"sv};
constexpr std::array MONO{"DejaVu Sans Mono"sv, "Noto Sans Mono CJK SC"sv};
constexpr std::array SERIF{"Noto Serif CJK SC"sv, "DejaVu Serif"sv};

// One row of the alias table. The name is compared with an already lowered key, so a row
// containing capitals would never match.
struct Alias {
    std::string_view name;  // lower case
    std::span<const std::string_view> targets;
};

// Families that documents, themes and the screens name, mapped to what this
// platform installs. Generic CSS names are included because theme files use them.
constexpr std::array ALIASES{
    Alias{".systemuifont", UI_SANS},
    Alias{".applesystemuifont", UI_SANS},
    Alias{"system-ui", UI_SANS},
    Alias{"-apple-system", UI_SANS},
    Alias{"blinkmacsystemfont", UI_SANS},
    Alias{"pingfang sc", UI_SANS},
    Alias{"pingfang tc", UI_SANS},
    Alias{"helvetica neue", UI_SANS},
    Alias{"helvetica", UI_SANS},
    Alias{"arial", UI_SANS},
    Alias{"sans-serif", UI_SANS},
    Alias{"apple color emoji", EMOJI},
    Alias{"segoe ui emoji", EMOJI},
    Alias{"emoji", EMOJI},
    Alias{".applesystemuifontmonospaced", MONO},
    Alias{"menlo", MONO},
    Alias{"monaco", MONO},
    Alias{"consolas", MONO},
    Alias{"sf mono", MONO},
    Alias{"courier new", MONO},
    Alias{"monospace", MONO},
    Alias{"ui-monospace", MONO},
    Alias{"times new roman", SERIF},
    Alias{"times", SERIF},
    Alias{"serif", SERIF},
};

// Keeps only outline font containers, judged by the extension in any ASCII case: "A.TTF" passes,
// "a.pcf" does not. A dot in a directory name does no harm, since "/x.d/font" gives the extension
// "d/font".
bool font_file(std::string_view path) {
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    auto ext = text_detail::lower(path.substr(dot + 1));
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

// Reads a big-endian 16-bit value, as font tables store them. The casts to unsigned char stop a
// byte of 0x80 or more from being sign-extended: 0x02 0xBC gives 700. The caller checks that both
// bytes exist.
std::uint16_t be16(const char* p) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// Reads a name table entry in two calls, first for the length and then for the text. Returns an
// empty string when there is no such name, which describe and add_fonts test for.
std::string face_name(hb_face_t* face, hb_ot_name_id_t id) {
    for (hb_language_t lang : {hb_language_from_string("en", -1), HB_LANGUAGE_INVALID}) {
        unsigned len = hb_ot_name_get_utf8(face, id, lang, nullptr, nullptr);
        if (len == 0) continue;
        // The length leaves out the terminating NUL that HarfBuzz also writes, hence the extra
        // byte. For "Noto Sans" the length is 9, the buffer 10, and size comes back as 9, so the
        // resize trims the NUL.
        std::string out(len + 1, '\0');
        unsigned size = len + 1;
        hb_ot_name_get_utf8(face, id, lang, &size, out.data());
        out.resize(size);
        return out;
    }
    return {};
}

// Fills metrics, names and flags of a face from its own tables.
void describe(text_detail::Face& f) {
    // At least 1, because metrics and color_glyph_image divide by it.
    f.info.units_per_em = static_cast<float>(std::max(1u, hb_face_get_upem(f.hb_face)));
    f.info.glyph_count = hb_face_get_glyph_count(f.hb_face);
    // With the scale equal to the em, HarfBuzz reports measurements in font units. This has to
    // come before the extents and underline values are read, as metrics later scales them by
    // font_size / units_per_em.
    hb_font_set_scale(f.hb_font, static_cast<int>(f.info.units_per_em), static_cast<int>(f.info.units_per_em));

    hb_font_extents_t ext{};
    hb_font_get_h_extents(f.hb_font, &ext);
    f.ascent = static_cast<float>(ext.ascender);
    // HarfBuzz gives the descender as a negative number below the baseline; descent is kept as a
    // positive distance.
    f.descent = static_cast<float>(-ext.descender);

    hb_blob_t* os2 = hb_face_reference_table(f.hb_face, HB_TAG('O', 'S', '/', '2'));
    unsigned len = 0;
    const char* d = hb_blob_get_data(os2, &len);
    std::uint16_t selection = 0;
    // The length check covers every OS/2 offset read below. With a shorter or absent table the
    // weight keeps its default and selection stays 0, so the style tests further down rely on the
    // other sources.
    if (len >= 78) {
        f.info.weight = be16(d + 4);
        selection = be16(d + 62);
        auto typo_ascent = static_cast<std::int16_t>(be16(d + 68));
        auto typo_descent = static_cast<std::int16_t>(be16(d + 70));
        // hhea, as browsers take it, unless the font asks for its typographic
        // box (USE_TYPO_METRICS); the math fonts' boxes depend on this.
        if ((selection & 0x80) && typo_ascent - typo_descent > 0) {
            f.ascent = typo_ascent;
            f.descent = -typo_descent;
        }
    }
    // Releases the table; d must not be read after this, which is why the values needed later were
    // copied out.
    hb_blob_destroy(os2);
    // A face with no usable vertical metrics would give lines no height, so the em is split 80/20:
    // 1000 units give an ascent of 800 and a descent of 200.
    if (f.ascent <= 0 && f.descent <= 0) {
        f.ascent = f.info.units_per_em * 0.8f;
        f.descent = f.info.units_per_em * 0.2f;
    }
    hb_blob_t* head = hb_face_reference_table(f.hb_face, HB_TAG('h', 'e', 'a', 'd'));
    const char* h = hb_blob_get_data(head, &len);
    std::uint16_t mac_style = len >= 46 ? be16(h + 44) : 0;
    hb_blob_destroy(head);
    // Some fonts mark italics only in head.macStyle or in the style name.
    auto sub = text_detail::lower(face_name(f.hb_face, HB_OT_NAME_ID_FONT_SUBFAMILY));
    if ((selection & 0x1) || (mac_style & 0x2) || sub.find("italic") != std::string::npos)
        f.info.style = FontStyle::italic;
    else if ((selection & 0x200) || sub.find("oblique") != std::string::npos) f.info.style = FontStyle::oblique;

    hb_position_t pos = 0, size = 0;
    // The sign is flipped so that a positive position lies below the baseline. Without a value in
    // the font the line sits a tenth of an em down.
    f.underline_position = hb_ot_metrics_get_position(f.hb_font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &pos)
                               ? static_cast<float>(-pos)
                               : f.info.units_per_em * 0.1f;
    // A thickness of zero or less would make the underline invisible, so it is treated like a
    // missing one and becomes a twentieth of an em.
    f.underline_thickness = hb_ot_metrics_get_position(f.hb_font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &size) && size > 0
                                ? static_cast<float>(size)
                                : f.info.units_per_em * 0.05f;

    // This flag steers pick between colour and plain faces, and keeps synthetic bold and slant
    // away from colour glyphs.
    f.info.color =
        hb_ot_color_has_png(f.hb_face) || hb_ot_color_has_layers(f.hb_face) || hb_ot_color_has_svg(f.hb_face);
    // The typographic family comes first because it groups all weights under one name, where the
    // older family name may carry the weight in it and split them up.
    f.info.family = face_name(f.hb_face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (f.info.family.empty()) f.info.family = face_name(f.hb_face, HB_OT_NAME_ID_FONT_FAMILY);
    unsigned blob_len = 0;
    const char* data = hb_blob_get_data(f.blob, &blob_len);
    // Points into the face's blob instead of copying it, so f.blob must be set before describe
    // runs and the data is valid only as long as the blob. For a collection it spans the whole
    // file, and info.index tells which face is meant.
    f.info.data = {reinterpret_cast<const std::byte*>(data), blob_len};
}

// CSS font matching for weight: the preferred order among available weights.
float nearest_weight(const std::vector<float>& have, float want) {
    auto best = have.front();
    auto rank = [want](float w) -> std::pair<int, float> {
        if (w == want) return {0, 0};
        // In the middle range the search goes up to 500 first, then down, then above 500: wanting
        // 450 from 400 and 500 takes 500, though both are 50 away.
        if (want >= 400 && want <= 500) {
            if (w > want && w <= 500) return {1, w - want};
            if (w < want) return {2, want - w};
            return {3, w - want};
        }
        if (want < 400) {
            if (w < want) return {1, want - w};
            return {2, w - want};
        }
        if (w > want) return {1, w - want};
        return {2, want - w};
    };
    for (float w : have)
        if (rank(w) < rank(best)) best = w;
    return best;
}

// As CSS font-synthesis does: bold asked for, only a regular face there.
bool wants_synthetic_bold(float weight, const text_detail::Face& face) {
    return weight >= 600 && face.info.weight <= 500 && !face.info.color;
}

// Joiners, variation selectors, tags, zero-width marks and the soft hyphen. They draw nothing by
// themselves, so pick leaves them out of the coverage test; otherwise a font that has the visible
// characters could be rejected for lacking an invisible one.
bool ignorable(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0000 && c <= 0xE0FFF) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x00AD;
}

// Decides whether colour faces are tried first. U+2764 alone gives false, as it is text by
// default, while U+2764 U+FE0F gives true through the selector. The cluster must not be empty,
// because its first character is read. The answer only changes the order in pick; a face still has
// to cover the cluster.
bool wants_emoji(std::u32string_view cluster) {
    for (char32_t c : cluster) {
        if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF)) return true;
        if (c == 0x200D && cluster.size() > 1) return true;
    }
    char32_t first = cluster.front();
    if (first >= 0x1F1E6 && first <= 0x1F1FF) return true;
    return u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_EMOJI_PRESENTATION);
}

bool wants_text(std::u32string_view cluster) { return cluster.find(U'\uFE0E') != std::u32string_view::npos; }

// Only chooses the bucket in chain_for, which then compares whole fonts, so a collision costs time
// but never gives the wrong chain. The mixing depends on order, as the order of fallbacks does
// matter.
std::size_t hash_font(const Font& f) {
    std::size_t h = std::hash<std::string>{}(f.family);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& fb : f.fallbacks) mix(std::hash<std::string>{}(fb));
    for (const auto& ft : f.features) mix(std::hash<std::string>{}(ft.tag) ^ ft.value);
    mix(std::hash<float>{}(f.weight));
    mix(static_cast<std::size_t>(f.style));
    return h;
}

}  // namespace

// The returned span refers to the constant lists above and stays valid for the whole run. It is
// empty for a name that is not an alias.
std::span<const std::string_view> family_alias(std::string_view family) {
    auto key = text_detail::lower(family);
    for (const auto& a : ALIASES)
        if (a.name == key) return a.targets;
    return {};
}

// The reference outlives the lock: each instance has its own allocation, so growth of instances_
// does not move it. An unknown id gives a static, default-filled entry.
const FontFaceInfo& font_face(FontId id) {
    static const FontFaceInfo none{};
    auto& db = text_detail::FontDb::get();
    std::lock_guard lock(db.mutex);
    return db.has_instance(id) ? db.instance(id).info : none;
}

// Gives the embedded PNG of a glyph and its box in fractions of the em, so that a painter can
// scale it by font size. Empty when the id is unknown, the face has no PNG glyphs, or this glyph
// has no picture or no extents.
std::optional<ColorGlyphImage> color_glyph_image(FontId id, std::uint32_t glyph) {
    auto& db = text_detail::FontDb::get();
    std::lock_guard lock(db.mutex);
    if (!db.has_instance(id)) return std::nullopt;
    const auto* face = db.instance(id).face;
    if (!hb_ot_color_has_png(face->hb_face)) return std::nullopt;
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(face->hb_font, glyph);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    std::optional<ColorGlyphImage> out;
    hb_glyph_extents_t ext{};
    if (len > 0 && hb_font_get_glyph_extents(face->hb_font, glyph, &ext)) {
        float em = face->info.units_per_em;
        // The bytes are copied because the blob is released below. The y values change sign, from
        // HarfBuzz's upward axis to the window's downward one: with an em of 1000, a y bearing of
        // 800 and a height of -1000 give a top of -0.8 and a height of 1.
        out =
            ColorGlyphImage{{reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + len},
                            {{ext.x_bearing / em, -ext.y_bearing / em}, {ext.width / em, -ext.height / em}}};
    }
    hb_blob_destroy(blob);
    return out;
}

namespace text_detail {

// Changes ASCII letters only, independent of locale, so the bytes of UTF-8 names in other scripts
// pass through untouched. Family maps are keyed by this form, so lookups must use it too.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A Face owns one reference to each of the three handles. Whoever fills one in must hand over a
// reference of its own, as load_path does with its blob and add_fonts does by taking an extra one.
Face::~Face() {
    hb_font_destroy(hb_font);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);
}

// The charsets are the references load_system took with FcCharSetCopy.
Chain::~Chain() {
    for (auto& c : system) FcCharSetDestroy(static_cast<FcCharSet*>(c.charset));
}

FontDb& FontDb::get() {
    // Never destroyed: painters may still hold pointers into font data while
    // other statics are torn down at exit.
    static FontDb* db = new FontDb;
    return *db;
}

// Loads fontconfig's default configuration, which the calls below use by passing a null config.
FontDb::FontDb() { FcInit(); }

// Registers fonts from memory, with every face of a collection as a candidate of its own. One bad
// entry does not stop the others: if the second of three is unreadable, the first and third are
// still registered and the error names number 2, counting from 1.
std::expected<void, std::string> FontDb::add_fonts(std::span<const std::span<const std::byte>> fonts) {
    std::vector<std::size_t> bad;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        auto bytes = std::make_unique<std::vector<std::byte>>(fonts[i].begin(), fonts[i].end());
        // The blob refers to the bytes without copying them, so they need an address that stays
        // put; holding the vector through a unique_ptr gives that even when memory_ grows.
        hb_blob_t* blob =
            hb_blob_create(reinterpret_cast<const char*>(bytes->data()), static_cast<unsigned>(bytes->size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        unsigned count = bytes->empty() ? 0 : hb_face_count(blob);
        bool any = false;
        for (unsigned index = 0; index < count; ++index) {
            hb_face_t* face = hb_face_create(blob, index);
            // hb_face_create does not return null for broken data but an empty face, so the glyph
            // count is the test for failure.
            if (hb_face_get_glyph_count(face) == 0) {
                hb_face_destroy(face);
                continue;
            }
            auto f = std::make_unique<Face>();
            f->blob = hb_blob_reference(blob);
            f->hb_face = face;
            f->hb_font = hb_font_create(face);
            f->info.index = index;
            describe(*f);
            // Without a family name no request could find the face. Dropping f here releases its
            // font, face and blob reference.
            if (f->info.family.empty()) continue;
            Candidate c;
            c.index = index;
            c.weight = f->info.weight;
            c.style = f->info.style;
            c.memory = true;
            // Already loaded, so load returns it at once and never looks for a path. The raw
            // pointer stays valid when f moves into faces_, since only the owner changes.
            c.loaded = f.get();
            memory_families_[lower(f->info.family)].push_back(c);
            faces_.push_back(std::move(f));
            any = true;
        }
        hb_blob_destroy(blob);
        // Faces read straight from these bytes, so they are kept once a single face was accepted.
        // Otherwise no face refers to them any more and they are freed here.
        if (any) memory_.push_back(std::move(bytes));
        else bad.push_back(i + 1);
    }
    if (!bad.empty()) {
        std::string list;
        for (auto n : bad) list += (list.empty() ? "" : "、") + std::to_string(n);
        return std::unexpected(fmt::format("无法读取字体数据（第 {} 个）", list));
    }
    return {};
}

// Sorted and free of duplicates through the set. A font may have several family names, for
// instance one per language, and each is listed.
std::vector<std::string> FontDb::all_font_names() {
    std::set<std::string> names;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    if (FcFontSet* fs = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                !font_file(reinterpret_cast<const char*>(file)))
                continue;
            FcChar8* fam = nullptr;
            for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    for (const auto& [_, list] : memory_families_)
        for (const auto& c : list) names.insert(c.loaded->info.family);
    return {names.begin(), names.end()};
}

// Lists the installed files of a family and caches the answer, an empty one included, so
// fontconfig is asked once per name. It returns a reference so that load can record a loaded or
// failed face in the cached entry itself.
std::vector<FontDb::Candidate>& FontDb::family_candidates(std::string_view family) {
    auto key = lower(family);
    if (auto it = families_.find(key); it != families_.end()) return it->second;
    std::vector<Candidate> out;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    if (FcFontSet* fs = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcPattern* p = fs->fonts[i];
            FcChar8* file = nullptr;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
            Candidate c;
            c.path = reinterpret_cast<const char*>(file);
            if (!font_file(c.path)) continue;
            int index = 0, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
            double weight = FC_WEIGHT_REGULAR;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            if (index < 0 || index > 0xFFFF) continue;  // named instances of variable fonts
            FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            FcPatternGetInteger(p, FC_WIDTH, 0, &width);
            c.index = static_cast<unsigned>(index);
            // Converts from fontconfig's own weight scale to the CSS one that select compares
            // with: regular, 80, becomes 400 and bold, 200, becomes 700.
            c.weight = static_cast<float>(FcWeightToOpenTypeDouble(weight));
            c.style = slant == FC_SLANT_ITALIC    ? FontStyle::italic
                      : slant == FC_SLANT_OBLIQUE ? FontStyle::oblique
                                                  : FontStyle::normal;
            c.width = width;
            out.push_back(std::move(c));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // A stable order so the same request always lands on the same file.
    std::ranges::sort(out, [](const Candidate& a, const Candidate& b) {
        return std::tie(a.path, a.index) < std::tie(b.path, b.index);
    });
    return families_.emplace(key, std::move(out)).first->second;
}

// Opens one face of a file at most once. A failure is cached as null, so a broken file is not read
// again at each request. On success the Face takes over the blob; on failure both handles are
// released here.
Face* FontDb::load_path(const std::string& path, unsigned index) {
    auto key = fmt::format("{}#{}", path, index);
    if (auto it = by_path_.find(key); it != by_path_.end()) return it->second;
    Face* result = nullptr;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob) {
        hb_face_t* face = hb_face_create(blob, index);
        if (hb_face_get_glyph_count(face) > 0) {
            auto f = std::make_unique<Face>();
            f->blob = blob;
            f->hb_face = face;
            f->hb_font = hb_font_create(face);
            f->info.index = index;
            describe(*f);
            result = f.get();
            faces_.push_back(std::move(f));
        } else {
            hb_face_destroy(face);
            hb_blob_destroy(blob);
        }
    }
    by_path_[key] = result;
    return result;
}

Face* FontDb::load(Candidate& c) {
    if (c.loaded || c.failed) return c.loaded;
    c.loaded = load_path(c.path, c.index);
    if (!c.loaded) {
        c.failed = true;
        return nullptr;
    }
    // fontconfig's view wins over the face's own tables for selection, but the
    // face keeps the weight and style that selection matched it by.
    c.loaded->info.weight = c.weight;
    // Both must be set before instance_for, which copies info when it creates an instance.
    c.loaded->info.style = c.style;
    return c.loaded;
}

// Returns the one instance for this face and pair of synthetic flags, creating it if needed. The
// id is the position in instances_, so entries must not be removed or reordered.
FontId FontDb::instance_for(Face* face, bool synthetic_oblique, bool synthetic_bold) {
    for (std::size_t i = 0; i < instances_.size(); ++i)
        if (instances_[i]->face == face && instances_[i]->info.synthetic_oblique == synthetic_oblique &&
            instances_[i]->info.synthetic_bold == synthetic_bold)
            return FontId{static_cast<std::uint32_t>(i)};
    auto inst = std::make_unique<Instance>();
    inst->face = face;
    inst->info = face->info;
    inst->info.synthetic_oblique = synthetic_oblique;
    inst->info.synthetic_bold = synthetic_bold;
    instances_.push_back(std::move(inst));
    return FontId{static_cast<std::uint32_t>(instances_.size() - 1)};
}

// Narrows the candidates by style, then width, then weight. With normal 400 and 700 and italic 400
// installed, asking for italic 700 picks italic 400 and adds synthetic bold, because style counts
// before weight. Fonts added from memory hide installed ones of the same family name.
std::optional<FontId> FontDb::select(std::string_view family, float weight, FontStyle style) {
    auto key = lower(family);
    auto mem = memory_families_.find(key);
    std::vector<Candidate>* list = mem != memory_families_.end() ? &mem->second : &family_candidates(key);
    // Each failed load marks its candidate, so the next round chooses among the rest. The list
    // shrinks every time, and the loop ends with a face or with none left.
    while (true) {
        std::vector<Candidate*> live;
        for (auto& c : *list)
            if (!c.failed) live.push_back(&c);
        if (live.empty()) return std::nullopt;

        // Style first, as CSS does: italic takes oblique before normal and the other way round.
        std::array<FontStyle, 3> order =
            style == FontStyle::italic    ? std::array{FontStyle::italic, FontStyle::oblique, FontStyle::normal}
            : style == FontStyle::oblique ? std::array{FontStyle::oblique, FontStyle::italic, FontStyle::normal}
                                          : std::array{FontStyle::normal, FontStyle::oblique, FontStyle::italic};
        std::vector<Candidate*> styled;
        FontStyle got = FontStyle::normal;
        for (FontStyle s : order) {
            for (auto* c : live)
                if (c->style == s) styled.push_back(c);
            if (!styled.empty()) {
                got = s;
                break;
            }
        }
        // Takes the width nearest to 100, fontconfig's normal, so condensed or expanded faces are
        // used only when the chosen style has nothing closer.
        int best_width = styled.front()->width;
        for (auto* c : styled)
            if (std::abs(c->width - 100) < std::abs(best_width - 100)) best_width = c->width;
        std::vector<Candidate*> sized;
        std::vector<float> weights;
        for (auto* c : styled)
            if (c->width == best_width) {
                sized.push_back(c);
                weights.push_back(c->weight);
            }
        float w = nearest_weight(weights, weight);
        // Always finds an entry, since w is one of the weights gathered from these same
        // candidates.
        Candidate* chosen = *std::ranges::find_if(sized, [w](Candidate* c) { return c->weight == w; });
        if (Face* face = load(*chosen)) {
            // Slant is added only when a slanted face was asked for and just an upright one was
            // found; oblique standing in for italic is left as it is.
            bool synth = style != FontStyle::normal && got == FontStyle::normal && !face->info.color;
            return instance_for(face, synth, wants_synthetic_bold(weight, *face));
        }
    }
}

// A real family wins over its alias: "Menlo" is used if present, and otherwise "DejaVu Sans Mono"
// is tried, then "Noto Sans Mono CJK SC". An empty name means the UI font.
std::optional<FontId> FontDb::resolve_family(std::string_view family, float weight, FontStyle style) {
    if (family.empty()) family = ".SystemUIFont";
    if (auto id = select(family, weight, style)) return id;
    for (auto target : family_alias(family))
        if (auto id = select(target, weight, style)) return id;
    return std::nullopt;
}

bool FontDb::has_instance(FontId id) const { return id.value < instances_.size(); }

// Returns the id of the chain for a font, building it on first use. The chain always ends up with
// at least one font, which pick and load_system depend on when they read the front.
std::uint32_t FontDb::chain_for(const Font& font) {
    auto h = hash_font(font);
    auto& bucket = chain_by_hash_[h];
    for (auto id : bucket)
        if (chains_[id]->font == font) return id;

    auto chain = std::make_unique<Chain>();
    chain->font = font;
    auto add = [&](std::optional<FontId> id) {
        // A font found twice keeps its first, more preferred place.
        if (id && std::ranges::find(chain->fonts, *id) == chain->fonts.end()) chain->fonts.push_back(*id);
    };
    add(resolve_family(font.family, font.weight, font.style));
    for (const auto& fb : font.fallbacks) add(resolve_family(fb, font.weight, font.style));
    add(resolve_family(".SystemUIFont", font.weight, font.style));
    // Asked for at regular weight and upright whatever the text's style. Where this family is not
    // installed, the alias table leads to Noto Color Emoji.
    add(resolve_family("Apple Color Emoji", 400, FontStyle::normal));
    if (chain->fonts.empty()) {
        // Nothing of ours is installed: take whatever fontconfig matches best.
        load_system(*chain);
        for (auto& c : chain->system)
            if (Face* f = load_path(c.path, c.index)) {
                chain->fonts.push_back(instance_for(f, false));
                break;
            }
    }
    if (chain->fonts.empty()) {
        // Not a single usable font on the machine. An empty built-in face keeps
        // shaping total: every character becomes glyph 0 with no advance.
        auto f = std::make_unique<Face>();
        f->blob = hb_blob_get_empty();
        f->hb_face = hb_face_get_empty();
        f->hb_font = hb_font_create(f->hb_face);
        f->info.family = font.family;
        f->ascent = 800;
        f->descent = 200;
        f->info.units_per_em = 1000;
        chain->fonts.push_back(instance_for(f.get(), false));
        faces_.push_back(std::move(f));
    }
    for (const auto& ft : font.features) {
        // OpenType feature tags have exactly four characters; any other length is skipped. The
        // start and end values apply the feature to the whole run.
        if (ft.tag.size() != 4) continue;
        chain->features.push_back(
            {hb_tag_from_string(ft.tag.data(), 4), ft.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    chains_.push_back(std::move(chain));
    auto id = static_cast<std::uint32_t>(chains_.size() - 1);
    bucket.push_back(id);
    return id;
}

// Gathers the system's fonts in fontconfig's order of preference for this chain. The flag is set
// first, so the costly sort runs once per chain even if it finds nothing.
void FontDb::load_system(Chain& chain) {
    if (chain.system_loaded) return;
    chain.system_loaded = true;
    FcPattern* pat = FcPatternCreate();
    // Uses the family name of the face actually chosen, with aliases already resolved. chain_for
    // may call this before any font was found, and then the requested name has to serve.
    std::string family = chain.fonts.empty() ? chain.font.family : instance(chain.fonts.front()).info.family;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pat, FC_WEIGHT, FcWeightFromOpenTypeDouble(chain.font.weight));
    FcPatternAddInteger(pat, FC_SLANT, chain.font.style == FontStyle::normal ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
    // Both substitutions complete the pattern with the user's configuration and defaults, and have
    // to run before FcFontSort.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // FcTrue trims fonts that add no characters beyond those before them, which keeps the list
    // short for pick.
    if (FcFontSet* fs = FcFontSort(nullptr, pat, FcTrue, nullptr, &res)) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* file = nullptr;
            FcCharSet* cs = nullptr;
            int index = 0;
            if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            if (!font_file(reinterpret_cast<const char*>(file))) continue;
            FcPatternGetInteger(fs->fonts[i], FC_INDEX, 0, &index);
            if (index < 0 || index > 0xFFFF) continue;
            if (FcPatternGetCharSet(fs->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch) continue;
            // The set is destroyed below, so the chain takes its own reference to the charset.
            chain.system.push_back(
                {reinterpret_cast<const char*>(file), static_cast<unsigned>(index), FcCharSetCopy(cs)});
        }
        FcFontSetDestroy(fs);
    }
    FcPatternDestroy(pat);
}

// True only if the face has every character, so an empty view also gives true; pick rules that
// case out beforehand.
bool FontDb::covers(FontId id, std::u32string_view significant) const {
    const Face* f = instances_[id.value]->face;
    for (char32_t c : significant)
        if (!f->has_char(c)) return false;
    return true;
}

// Chooses the font for one cluster: first a chain font covering all of it, then a system font that
// does, then a chain font with at least its first visible character, and failing that the primary
// font. Single characters are cached, ASCII in an array and the rest in a map; longer clusters are
// worked out each time.
FontId FontDb::pick(std::uint32_t chain_id, std::u32string_view cluster) {
    Chain& chain = *chains_[chain_id];
    if (cluster.empty()) return chain.fonts.front();
    const bool single = cluster.size() == 1;
    if (single && cluster[0] < 128 && chain.single_known[cluster[0]]) return chain.single[cluster[0]];
    if (single && cluster[0] >= 128)
        if (auto it = chain.by_char.find(cluster[0]); it != chain.by_char.end()) return it->second;

    std::u32string significant;
    for (char32_t c : cluster)
        if (!ignorable(c)) significant.push_back(c);
    // A cluster made up of ignorable characters alone stays with the primary font.
    FontId result = chain.fonts.front();
    if (!significant.empty()) {
        const bool emoji = wants_emoji(cluster);
        const bool text = wants_text(cluster);
        std::vector<FontId> order;
        // Keeps the chain's order within each group: for a chain of sans, emoji, serif, an emoji
        // cluster tries emoji, sans, serif.
        auto push_if = [&](bool want_color) {
            for (FontId id : chain.fonts)
                if (instances_[id.value]->info.color == want_color) order.push_back(id);
        };
        if (emoji) {
            push_if(true);
            push_if(false);
        } else if (text) {
            push_if(false);
            push_if(true);
        } else {
            order = chain.fonts;
        }
        bool found = false;
        for (FontId id : order)
            if (covers(id, significant)) {
                result = id;
                found = true;
                break;
            }
        if (!found) {
            load_system(chain);
            for (auto& cand : chain.system) {
                auto* cs = static_cast<FcCharSet*>(cand.charset);
                // The charset check comes first because it needs no file to be opened.
                bool all = std::ranges::all_of(significant, [cs](char32_t c) { return FcCharSetHasChar(cs, c); });
                if (!all) continue;
                if (Face* f = load_path(cand.path, cand.index)) {
                    FontId id = instance_for(
                        f,
                        chain.font.style != FontStyle::normal && f->info.style == FontStyle::normal && !f->info.color,
                        wants_synthetic_bold(chain.font.weight, *f));
                    // Checked again on the loaded face, whose own character map has the last word
                    // over fontconfig's charset.
                    if (covers(id, significant)) {
                        result = id;
                        found = true;
                        break;
                    }
                }
            }
        }
        // No font has the whole cluster. Having the base character matters most: a letter with a
        // rare mark still shows the letter, and only the mark may be missing.
        if (!found) {
            for (FontId id : order)
                if (covers(id, std::u32string_view(significant).substr(0, 1))) {
                    result = id;
                    break;
                }
        }
    }
    // The result is cached even when it is only the last resort, so an unsupported character does
    // not repeat the search through the system's fonts.
    if (single && cluster[0] < 128) {
        chain.single[cluster[0]] = result;
        chain.single_known[cluster[0]] = true;
    } else if (single) {
        chain.by_char[cluster[0]] = result;
    }
    return result;
}

// Turns font units into the units of font_size. An ascent of 800 and a descent of 200 on an em of
// 1000 give 12.8 and 3.2 at size 16. The id must be a valid one, as it is not checked.
LineMetrics FontDb::metrics(FontId id, float font_size) const {
    const Face* f = instances_[id.value]->face;
    float scale = font_size / f->info.units_per_em;
    return {f->ascent * scale, f->descent * scale, f->underline_position * scale, f->underline_thickness * scale};
}

}  // namespace text_detail
}  // namespace fw
