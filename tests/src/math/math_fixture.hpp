#pragma once

#include <gtest/gtest.h>

#include "src/math/math.hpp"

namespace math_test {

// One text system with the math fonts for the whole test program, as the
// application has one.
inline fw::TextSystem& text() {
    static fw::TextSystem* ts = [] {
        auto* t = new fw::TextSystem();
        auto ok = velto::math::register_math_fonts(*t);
        EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error());
        return t;
    }();
    return *ts;
}

inline velto::math::SpanElement tree(std::string_view html) {
    auto t = velto::math::parse_span_tree(html);
    EXPECT_TRUE(t.has_value()) << (t ? "" : t.error());
    return t ? *t : velto::math::SpanElement{};
}

// The first element child of the synthetic root.
inline const velto::math::SpanElement& first(const velto::math::SpanElement& root) {
    for (const auto& c : root.children)
        if (const auto* e = c.as_element()) return *e;
    static velto::math::SpanElement none;
    ADD_FAILURE() << "no element";
    return none;
}

inline velto::math::MathStyle style(float size) {
    velto::math::MathStyle s;
    s.font_size = size;
    s.color = fw::black();
    return s;
}

}  // namespace math_test
