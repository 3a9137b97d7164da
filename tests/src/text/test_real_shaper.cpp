#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {
namespace {

struct RealShaper : ::testing::Test {
    static fw::TextSystem& system() {
        static fw::TextSystem ts;
        return ts;
    }
    TextLayout lay_out(const std::string& text, float width) {
        BlockTextStyle style;
        MeasureInput in;
        in.text = std::make_shared<const std::string>(text);
        in.runs = style_inline_runs(model::RichText::plain(text), style);
        in.cache = std::make_shared<std::optional<MeasuredText>>();
        TextServices sv;
        sv.shape = system_shaper(system());
        measure_block_text(in, width, fw::layout::AvailableSpace::definite(width), sv);
        return prepare_layout(**in.cache, fw::bounds(0, 0, width, 500), 0, false, false, 16).layout;
    }
};

TEST_F(RealShaper, ChinesePunctuationKeepsToItsNeighbours) {
    const std::string text = "我们今天去公园散步，天气很好。（他说）“明天见”，然后回家了！";
    for (float width : {60.f, 75.f, 90.f, 110.f, 130.f}) {
        auto l = lay_out(text, width);
        ASSERT_GT(l.visual_lines.size(), 1u) << width;
        for (std::size_t k = 0; k < l.visual_lines.size(); ++k) {
            const auto& v = l.visual_lines[k];
            ASSERT_LT(v.start, v.end) << "every visual line holds a glyph";
            const char32_t first = detail::char_at(text, v.start).c;
            EXPECT_EQ(line_start_forbidden.find(first), std::u32string_view::npos) << width << " line " << k;
            const char32_t last = detail::char_before(text, v.end);
            EXPECT_EQ(line_end_forbidden.find(last), std::u32string_view::npos) << width << " line " << k;
        }
    }
}

TEST_F(RealShaper, CaretAndHitTestAgree) {
    const std::string text = "Hello 世界, a mixed line that wraps over several lines";
    auto l = lay_out(text, 120);
    ASSERT_GT(l.visual_lines.size(), 1u);
    for (std::size_t k = 0; k < l.visual_lines.size(); ++k) {
        const auto& v = l.visual_lines[k];
        for (std::uint64_t i = v.start; i < v.end; i = detail::char_at(text, i).end) {
            const fw::Point p = l.position_for_index(i);
            EXPECT_FLOAT_EQ(p.y, v.top) << i;
            EXPECT_EQ(l.index_for_x(k, p.x), i) << "line " << k << " index " << i;
        }
    }
}

}  // namespace
}  // namespace velto::text
