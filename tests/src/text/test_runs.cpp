#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/theme/theme.hpp"
#include "src/text/text.hpp"

namespace velto::text {
namespace {

fw::Hsla fw_color(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }

std::string_view key(std::string_view k) { return theme::theme_key_table()[*theme::theme_key_index(k)].key; }

// Installs a theme and the base flag for one test and puts the defaults back.
class Runs : public ::testing::Test {
protected:
    void use(theme::Theme t) {
        themes::FEISHU_BASE = t.base == 1;
        themes::install_current_theme(std::make_shared<const theme::Theme>(std::move(t)));
    }
    void SetUp() override { use(theme::Theme::with_base(0)); }
    void TearDown() override {
        theme::DARK_MODE = false;
        use(theme::Theme::with_base(0));
    }
    BlockTextStyle style;
};

model::RichText styled(std::initializer_list<std::pair<std::string, model::TextStyle>> parts) {
    model::RichText r;
    for (const auto& [text, s] : parts) r.push_styled(text, s);
    return r;
}

std::vector<std::size_t> lengths(const std::vector<fw::TextRun>& runs) {
    std::vector<std::size_t> out;
    for (const auto& r : runs) out.push_back(r.len);
    return out;
}

TEST_F(Runs, CjkPunctuationIsARunOfItsOwn) {
    style.font_family = "Body";
    auto runs = style_inline_runs(model::RichText::plain("你好，世界"), style);
    ASSERT_EQ(lengths(runs), (std::vector<std::size_t>{6, 3, 6}));
    EXPECT_EQ(runs[0].font.family, "Body");
    EXPECT_EQ(runs[1].font.family, "PingFang SC");
    EXPECT_EQ(runs[2].font.family, "Body");
    EXPECT_EQ(runs[0].font.fallbacks, (std::vector<std::string>{"PingFang SC", "Apple Color Emoji"}));
    EXPECT_TRUE(runs[0].font.features.empty());

    // Plain text without punctuation: one run per style run.
    EXPECT_EQ(style_inline_runs(model::RichText::plain("plain words"), style).size(), 1u);
}

TEST_F(Runs, CodeKeepsItsFontAcrossCurlyQuotes) {
    model::TextStyle code;
    code.code = true;
    auto runs = style_inline_runs(styled({{"a ", {}}, {"“w”", code}}), style);
    ASSERT_EQ(lengths(runs), (std::vector<std::size_t>{2, 3, 1, 3}));
    const std::string pre(themes::current_theme()->font("pre.font"));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(runs[i].font.family, pre);
    EXPECT_EQ(runs[0].font.family, ".SystemUIFont");

    auto plain = style_inline_runs(model::RichText::plain("“w”"), style);
    EXPECT_EQ(plain[0].font.family, "Helvetica Neue");
    EXPECT_EQ(plain[1].font.family, ".SystemUIFont");
}

TEST_F(Runs, BoldByBase) {
    model::TextStyle bold;
    bold.bold = true;
    style.color = fw::rgb(0x123456);

    auto craft = theme::Theme::with_base(0);
    craft.values[key("strong.weight")] = 650.f;
    craft.values[key("strong.color")] = theme::hex_hsla(0xAA0000);
    use(craft);
    auto r = style_inline_runs(styled({{"b", bold}}), style);
    EXPECT_EQ(r[0].font.weight, 650);
    EXPECT_EQ(r[0].color, fw_color(theme::hex_hsla(0xAA0000)));

    auto feishu = craft;
    feishu.base = 1;
    use(feishu);
    r = style_inline_runs(styled({{"b", bold}}), style);
    EXPECT_EQ(r[0].font.weight, 700);
    EXPECT_EQ(r[0].color, style.color);
}

TEST_F(Runs, ColourPrecedence) {
    style.color = fw::rgb(0x123456);
    model::TextStyle red_link;
    red_link.link = "https://example.com";
    red_link.color = "red";
    model::TextStyle red;
    red.color = "red";
    model::TextStyle struck_red = red;
    struck_red.strikethrough = true;
    model::TextStyle unknown;
    unknown.color = "no-such-colour";
    model::TextStyle bold_red = red;
    bold_red.bold = true;

    const fw::Hsla link = fw_color(theme::token_color(theme::UiToken::link));
    const fw::Hsla named = fw_color(*theme::text_color("red"));
    auto r = style_inline_runs(
        styled({{"l", red_link}, {"r", red}, {"s", struck_red}, {"u", unknown}, {"b", bold_red}}), style);
    EXPECT_EQ(r[0].color, link);
    EXPECT_EQ(r[1].color, named);
    EXPECT_FLOAT_EQ(r[2].color.a, named.a * 0.65f);
    EXPECT_EQ(r[3].color, style.color);
    EXPECT_EQ(r[4].color, named);  // a colour name wins over the bold colour

    style.dimmed = true;
    r = style_inline_runs(styled({{"r", red}, {"s", struck_red}}), style);
    EXPECT_NEAR(r[0].color.a, 0.7f, 1e-6);
    EXPECT_NEAR(r[1].color.a, 0.7f * 0.7f * 0.65f, 1e-6);

    auto feishu = theme::Theme::with_base(1);
    use(feishu);
    style.dimmed = false;
    r = style_inline_runs(styled({{"s", struck_red}}), style);
    EXPECT_FLOAT_EQ(r[0].color.a, fw_color(*theme::text_color("red")).a);  // no fade on feishu
}

TEST_F(Runs, LinkUnderlines) {
    auto craft = theme::Theme::with_base(0);
    craft.values[key("a.underline")] = true;
    craft.values[key("a.underline-color")] = theme::hex_hsla(0x00AA00);
    use(craft);
    const fw::Hsla link = fw_color(theme::token_color(theme::UiToken::link));
    model::TextStyle plain_link;
    plain_link.link = "https://example.com";
    model::TextStyle underlined = plain_link;
    underlined.underline = true;

    auto r = style_inline_runs(styled({{"ab", plain_link}, {"cd", underlined}}), style);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_TRUE(r[0].underline);
    EXPECT_EQ(r[0].underline->color, fw_color(theme::hex_hsla(0x00AA00)));
    ASSERT_TRUE(r[1].underline);
    EXPECT_EQ(r[1].underline->color, link);
    EXPECT_EQ(r[1].underline->thickness, 1);
    EXPECT_FALSE(r[1].underline->wavy);

    // Composing over half of the link: that half is underlined in the link colour.
    r = style_inline_runs(styled({{"abcd", plain_link}}), style, ByteRange{2, 4});
    ASSERT_EQ(lengths(r), (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(r[0].underline->color, fw_color(theme::hex_hsla(0x00AA00)));
    EXPECT_EQ(r[1].underline->color, link);

    use(theme::Theme::with_base(0));  // a.underline off by default
    r = style_inline_runs(styled({{"ab", plain_link}}), style);
    EXPECT_FALSE(r[0].underline);
    style.underline_links = true;
    r = style_inline_runs(styled({{"ab", plain_link}}), style);
    ASSERT_TRUE(r[0].underline);
    EXPECT_EQ(r[0].underline->color, link);
}

TEST_F(Runs, HighlightSpansCutAndColour) {
    const highlight::HighlightSpan spans[] = {{3, 8, theme::hex_hsla(0x00FF00), 1}};
    auto r = style_inline_runs(model::RichText::plain("abcdefghij"), style, std::nullopt, spans);
    ASSERT_EQ(lengths(r), (std::vector<std::size_t>{3, 5, 2}));
    EXPECT_EQ(r[1].color, fw_color(theme::hex_hsla(0x00FF00)));
    EXPECT_EQ(r[1].font.style, fw::FontStyle::italic);
    EXPECT_EQ(r[0].font.style, fw::FontStyle::normal);
    EXPECT_EQ(r[2].color, style.color);
}

TEST_F(Runs, BackgroundSwitchesTextColourInDarkMode) {
    theme::DARK_MODE = true;
    model::TextStyle marked;
    marked.background = "yellow";
    style.color = fw::rgb(0xEEEEEE);
    auto r = style_inline_runs(styled({{"x", marked}, {"y", {}}}), style);
    ASSERT_TRUE(r[0].background_color);
    EXPECT_EQ(*r[0].background_color, fw_color(*theme::highlight_color("yellow")));
    EXPECT_EQ(
        r[0].color,
        fw_color(theme::adapt_background(theme::Hsla{style.color.h, style.color.s, style.color.l, style.color.a})));
    EXPECT_NE(r[0].color, style.color);
    EXPECT_FALSE(r[1].background_color);
}

TEST_F(Runs, WeightsAndStyles) {
    model::TextStyle code;
    code.code = true;
    model::TextStyle bold_code = code;
    bold_code.bold = true;
    model::TextStyle italic;
    italic.italic = true;
    style.font_weight = 500;
    style.font_style = 2;
    auto r = style_inline_runs(styled({{"c", code}, {"b", bold_code}, {"i", italic}, {"p", {}}}), style);
    EXPECT_EQ(r[0].font.weight, 400);
    EXPECT_EQ(r[1].font.weight, 700);  // craft default strong.weight
    EXPECT_EQ(r[2].font.style, fw::FontStyle::italic);
    EXPECT_EQ(r[3].font.style, fw::FontStyle::oblique);
    EXPECT_EQ(r[3].font.weight, 500);
}

TEST_F(Runs, DamagedRunsStillCoverTheText) {
    model::RichText r;
    r.text = "abcdef";
    r.runs = {{model::TextStyle{}, 2}, {model::TextStyle{}, 0}};  // short cover
    auto runs = style_inline_runs(r, style);
    std::size_t total = 0;
    for (auto& x : runs) total += x.len;
    EXPECT_EQ(total, 6u);
    r.runs = {{model::TextStyle{}, 100}};  // reaches past the text
    runs = style_inline_runs(r, style);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].len, 6u);
}

TEST_F(Runs, ShapingInputForAFormula) {
    model::RichText text = model::RichText::plain("a");
    model::TextStyle obj;
    obj.object = model::InlineObject{model::InlineFormula{"x^2"}, "<equation>x^2</equation>"};
    text.push_styled(model::OBJECT_CHAR, obj);
    text.push_styled("b", {});
    ShapingRequest req;
    req.text = &text;
    req.style = style;
    auto in = shaping_input(req);
    EXPECT_EQ(in.shaped,
              "a\xE2\x80\x93"
              "b");
    ASSERT_EQ(in.entries.size(), 1u);
    EXPECT_EQ(in.entries[0].offset, 1u);
    EXPECT_EQ(in.entries[0].object, *obj.object);
    ASSERT_EQ(lengths(in.runs), (std::vector<std::size_t>{1, 3, 1}));
    EXPECT_EQ(in.runs[1].color, (fw::Hsla{0, 0, 0, 0}));
    EXPECT_FALSE(in.runs[1].underline);
    EXPECT_NE(in.runs[0].color.a, 0);
}

TEST_F(Runs, LiveButtonReplacesTheEditedButton) {
    model::RichText text;
    model::TextStyle obj;
    obj.object =
        model::InlineObject{model::InlineButton{"old", "", "light-blue", model::ButtonAction::OpenLink}, "<b/>"};
    text.push_styled(model::OBJECT_CHAR, obj);
    text.push_styled(model::OBJECT_CHAR, obj);
    ShapingRequest req;
    req.text = &text;
    req.live_button = LiveButton{3, "new", "https://x", "deep-red", model::ButtonAction::FollowPage};
    auto in = shaping_input(req);
    ASSERT_EQ(in.entries.size(), 2u);
    EXPECT_FALSE(in.entries[0].live);
    EXPECT_EQ(std::get<model::InlineButton>(in.entries[0].object.value).label, "old");
    EXPECT_TRUE(in.entries[1].live);
    const auto& b = std::get<model::InlineButton>(in.entries[1].object.value);
    EXPECT_EQ(b.label, "new");
    EXPECT_EQ(b.color, "deep-red");
    EXPECT_EQ(b.action, model::ButtonAction::FollowPage);
}

TEST_F(Runs, PlaceholderText) {
    model::RichText empty;
    ShapingRequest req;
    req.text = &empty;
    EXPECT_EQ(shaping_input(req), ShapingInput{});

    req.placeholder = "输入“/”快速插入内容";
    auto in = shaping_input(req);
    EXPECT_EQ(in.shaped, *req.placeholder);
    EXPECT_TRUE(in.entries.empty());
    ASSERT_EQ(lengths(in.runs), (std::vector<std::size_t>{6, 3, 1, 3, 18}));
    EXPECT_EQ(in.runs[1].font.family, "Helvetica Neue");
    EXPECT_EQ(in.runs[3].font.family, "Helvetica Neue");
    EXPECT_EQ(in.runs[2].font.family, ".SystemUIFont");
    for (const auto& r : in.runs) EXPECT_EQ(r.color, fw_color(theme::token_color(theme::UiToken::block_placeholder)));

    req.placeholder_color = fw::rgb(0x00FF00);
    EXPECT_EQ(shaping_input(req).runs[0].color, fw::rgb(0x00FF00));
}

}  // namespace
}  // namespace velto::text
