#include <chrono>

#include "core/i18n/relative_time.hpp"
#include "src/search/search.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::search;

namespace {

std::uint64_t now_secs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

store::DocRow hit(std::string id, std::string title, std::string text, std::uint64_t opened = 0) {
    store::DocRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.plain_text = std::move(text);
    r.modified = now_secs() - 5;
    r.opened = opened;
    return r;
}

// 12 px CJK runs about 39 characters to a 472 px line: the second match
// lies on the third line of the snippet.
const std::string LONG_TEXT =
    "季度回顾会议记录：春季活动的 budget 在讨论印刷费用场地价格以及整个团队的差旅安排之后获得批准，"
    "各部门需要在下周之前提交各自的细化方案和时间表，财务部门将汇总所有数据，最终的 budget "
    "将在五月份确定并公布给所有人。";

class ResultRows : public ui::kit_test::KitTest {
protected:
    // The dialog's hit rows: icon and body side by side, the body `width_` wide.
    void open_rows(std::vector<store::DocRow> rows, std::string query) {
        rows_ = std::move(rows);
        query_ = std::move(query);
        open({560, 420}, [this](fw::Window& w) {
            auto list =
                fw::div().flex_col().size_full().p(12).bg(ui::surface_fill()).text_color(ui::rgb_color(ui::TEXT_COLOR));
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const auto& r = rows_[i];
                std::move(list).child(
                    fw::div()
                        .id(fw::ElementId("hit", static_cast<std::int64_t>(i)))
                        .flex_row()
                        .items_start()
                        .w(24 + 10 + width_)
                        .p_y(8)
                        .child(doc_icon(r))
                        .child(render_result_row(r, query_, match_snippet(r.plain_text, query_), width_, w)));
            }
            return fw::into_any(std::move(list));
        });
        t.run_until_idle();
    }
    float body_height(std::int64_t i) { return bounds(fw::ElementId("hit", i)).size.height - 16; }
    // Glyphs painted inside `area` in `color`.
    std::size_t glyphs_in(fw::Bounds area, fw::Hsla color) {
        std::size_t n = 0;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (area.contains(g->origin) && g->color == color) n += g->glyphs.size();
        return n;
    }

    std::vector<store::DocRow> rows_;
    std::string query_;
    float width_ = 472;
};

TEST_F(ResultRows, ThreeLineSnippetIsCutToTwoAndItsCutHighlightDropped) {
    open_rows({hit("a", "Review", LONG_TEXT), hit("b", "Budget plan", "budget"), hit("c", "", "短文本 budget 在这里")},
              "budget");
    const fw::Hsla match = ui::rgb_color(0x105592);
    ASSERT_GE(wrapped_line_count(LONG_TEXT, snippet_style(*t.window()), 472, *t.window()), 3u);
    // Title 20, two snippet lines of 20, 2 + 20 for the owner line.
    EXPECT_FLOAT_EQ(body_height(0), 20 + 40 + 22);
    // The snippet matches twice; the second match is cut away with its highlight.
    EXPECT_EQ(match_snippet(LONG_TEXT, "budget")->ranges.size(), 2u);
    EXPECT_EQ(glyphs_in(bounds(fw::ElementId("hit", 0)), match), 6u);
    // Title match highlighted, one-line snippet.
    EXPECT_FLOAT_EQ(body_height(1), 20 + 20 + 22);
    EXPECT_EQ(glyphs_in(bounds(fw::ElementId("hit", 1)), match), 12u);
    save("search/rows-zh.png");
}

// The row drawn again at another width (and back) fits its snippet to that
// width: two lines each time, not the lines fitted at the width before.
TEST_F(ResultRows, SnippetIsFittedAgainWhenTheWidthChanges) {
    open_rows({hit("a", "Review", LONG_TEXT)}, "budget");
    for (float width : {472.f, 300.f, 200.f, 472.f}) {
        width_ = width;
        redraw();
        EXPECT_FLOAT_EQ(body_height(0), 20 + 40 + 22) << width << " px";
    }
}

TEST_F(ResultRows, OwnerAndTimeLine) {
    struct Case {
        bool english;
        std::uint64_t opened;
        std::vector<std::string> texts;
    };
    const std::uint64_t now = now_secs();
    const Case cases[] = {
        {true, 0, {"Owner: me", "Modified just now"}},
        {false, 0, {"所有者：我", "我在 刚刚修改过"}},
        {true, now - 10, {"Owner: me", "Opened just now", "Modified just now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.back());
        settings::ENGLISH = c.english;
        ASSERT_EQ(ui::relative_time_text(now), c.english ? "just now" : "刚刚");
        store::DocRow r = hit("x", "Plan", "", c.opened);
        fw::TestApp app;
        auto view =
            app.open_view<ui::kit_test::Canvas>({600, 80}, [&](fw::Window&, fw::Context<ui::kit_test::Canvas>&) {
                return ui::kit_test::Canvas{[r](fw::Window& w) {
                    return fw::into_any(
                        fw::div().w(472).flex_col().child(render_result_row(r, "zz", std::nullopt, 472, w)));
                }};
            });
        app.run_until_idle();
        // Icons: the eye only for an opened document, the pen always.
        std::size_t svgs = app.scene().all<fw::SvgPrimitive>().size();
        EXPECT_EQ(svgs, c.opened ? 2u : 1u);
        (void)view;
    }
}

TEST_F(ResultRows, EnglishAndDark) {
    settings::ENGLISH = true;
    theme::DARK_MODE = true;
    store::DocRow emoji = hit("d", "Travel 🧳", "Packing list\n\nbudget: tickets, hotel", now_secs() - 3600);
    emoji.icon = "🧳";
    open_rows({hit("a", "Review", LONG_TEXT), emoji, hit("c", "", "an untitled budget")}, "budget");
    save("search/rows-en-dark.png");
}

}  // namespace
