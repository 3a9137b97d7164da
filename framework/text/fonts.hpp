#pragma once
// The process-wide font database behind TextSystem: faces, families, aliases,
// per-character fallback. Internal to framework/text.

#include <hb.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/text/text.hpp"

namespace fw::text_detail {

struct Face {
    FontFaceInfo info;  // the synthesis flags are always false here
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;  // scaled to units per em
    float ascent = 0;              // font units, positive
    float descent = 0;             // font units, positive
    float underline_position = 0;
    float underline_thickness = 0;

    bool has_char(char32_t c) const {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(hb_font, c, &g) != 0;
    }
    ~Face();
};

// A face with its synthesis flags: what a FontId names.
struct Instance {
    Face* face = nullptr;
    FontFaceInfo info;
};

// A system font fontconfig may offer as a last resort.
struct SystemCandidate {
    std::string path;
    unsigned index = 0;
    void* charset = nullptr;  // FcCharSet*, owned
};

// The fonts to try for one requested Font, in order.
struct Chain {
    Font font;
    std::vector<FontId> fonts;  // the family, its fallbacks, the UI and emoji fonts
    std::vector<hb_feature_t> features;
    bool system_loaded = false;
    std::vector<SystemCandidate> system;  // fontconfig's sorted list, loaded lazily
    FontId single[128] = {};              // ASCII choices
    bool single_known[128] = {};
    std::unordered_map<char32_t, FontId> by_char;
    ~Chain();
};

class FontDb {
public:
    static FontDb& get();

    std::mutex mutex;  // guards everything below; shaping holds it too

    std::expected<void, std::string> add_fonts(std::span<const std::span<const std::byte>> fonts);
    std::vector<std::string> all_font_names();

    std::uint32_t chain_for(const Font& font);
    Chain& chain(std::uint32_t id) { return *chains_[id]; }
    FontId primary(std::uint32_t chain_id) { return chains_[chain_id]->fonts.front(); }
    const Instance& instance(FontId id) const { return *instances_[id.value]; }
    bool has_instance(FontId id) const;

    // The font for one grapheme cluster (its code points, in order).
    FontId pick(std::uint32_t chain_id, std::u32string_view cluster);

    LineMetrics metrics(FontId id, float font_size) const;

private:
    FontDb();
    struct Candidate {
        std::string path;
        unsigned index = 0;
        float weight = 400;
        FontStyle style = FontStyle::normal;
        int width = 100;
        Face* loaded = nullptr;  // set once loaded from disk
        bool memory = false;
        bool failed = false;
    };
    std::vector<Candidate>& family_candidates(std::string_view family);
    std::optional<FontId> select(std::string_view family, float weight, FontStyle style);
    std::optional<FontId> resolve_family(std::string_view family, float weight, FontStyle style);
    Face* load(Candidate& c);
    Face* load_path(const std::string& path, unsigned index);
    FontId instance_for(Face* face, bool synthetic_oblique, bool synthetic_bold = false);
    void load_system(Chain& chain);
    bool covers(FontId id, std::u32string_view significant) const;

    std::vector<std::unique_ptr<std::vector<std::byte>>> memory_;  // bytes of fonts from memory
    std::vector<std::unique_ptr<Face>> faces_;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::unordered_map<std::string, std::vector<Candidate>> families_;  // lower-cased name
    std::unordered_map<std::string, std::vector<Candidate>> memory_families_;
    std::unordered_map<std::string, Face*> by_path_;  // "path#index"
    std::vector<std::unique_ptr<Chain>> chains_;
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> chain_by_hash_;
    std::optional<FontId> ui_font_;
    std::optional<FontId> emoji_font_;
};

std::string lower(std::string_view s);

}  // namespace fw::text_detail
