/*
 * Reads quads and SVG icons back out of a painted scene by area, compares and enlarges bounds, and
 * saves an editor window as a PNG with real fonts. A picture test builds RealFonts beside its
 * fixture, sets language and appearance, then calls shoot. Those settings are process-wide, so the
 * destructor of RealFonts matters to whatever test runs next.
 */
#pragma once
// Looking at what the editor painted: quads, icons and where they sit.

#include <filesystem>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/text/element.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {

inline std::vector<fw::Quad> quads_in(const fw::Scene& scene, fw::Bounds area) {
    std::vector<fw::Quad> out;
    for (const fw::Primitive& p : scene.primitives)
        if (const auto* q = std::get_if<fw::Quad>(&p.kind))
            if (area.intersects(q->bounds)) out.push_back(*q);
    return out;
}

inline std::vector<fw::SvgPrimitive> svgs_in(const fw::Scene& scene, fw::Bounds area) {
    std::vector<fw::SvgPrimitive> out;
    for (const fw::Primitive& p : scene.primitives)
        if (const auto* s = std::get_if<fw::SvgPrimitive>(&p.kind))
            if (area.intersects(s->bounds)) out.push_back(*s);
    return out;
}

inline bool near_bounds(fw::Bounds a, fw::Bounds b) {
    return std::abs(a.left() - b.left()) < 0.01f && std::abs(a.top() - b.top()) < 0.01f &&
           std::abs(a.size.width - b.size.width) < 0.01f && std::abs(a.size.height - b.size.height) < 0.01f;
}

// A negative `by` shrinks. A 20 x 20 box at (10, 10) grown by 2 becomes 24 x 24 at (8, 8).
inline fw::Bounds grown(fw::Bounds b, float by) {
    return {{b.left() - by, b.top() - by}, {b.size.width + 2 * by, b.size.height + 2 * by}};
}

// Real fonts for pictures; `restore` puts the fake shaper back.
struct RealFonts {
    explicit RealFonts(EditorFixture& f) {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        text::install_app_services(text::standard_services(f.t.app(), ts));
    }
    // Sets fixed defaults, not the values found at construction: light, English and the fake
    // services.
    ~RealFonts() {
        theme::update_dark_mode("light");
        i18n::ENGLISH.store(true);
        text::install_app_services(text::testing::fake_services());
    }
};

inline void shoot(EditorFixture& f, const std::string& name) {
    f.update([](Editor& e, EditorContext& cx) {
        // Drops text entries kept from earlier frames, so the refresh builds them again with the
        // current fonts and colours.
        e.text_store->entries.clear();
        cx.notify();
    });
    f.t.window()->refresh();
    f.t.run_until_idle();
    const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / (name + ".png");
    auto saved = fw::platform::qt::save_png(f.t.scene(), out, ui::fw_color(theme::token_bg_body()));
    // A failed assertion returns from shoot only; the calling test goes on.
    ASSERT_TRUE(saved) << saved.error();
}

}  // namespace velto::editor::testing
