/*
 * Checks how styled text becomes the font runs given to the shaper: where runs are cut, and which
 * font, weight, colour, underline and background each one gets. Most tests install a theme through
 * the fixture, build rich text from styled parts, and compare run lengths, in bytes, and
 * attributes. Later tests cover the complete shaping input, with inline objects and placeholders,
 * and then the in-place restyling of an edit, which is compared with styling the new text from
 * scratch. The theme, base flag and dark mode are global, so the fixture resets them after each
 * test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/theme/theme.hpp"
#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {
namespace {

// The theme and the text system have separate colour types with the same four channels; expected
// theme colours pass through here before they are compared with run colours.
fw::Hsla fw_color(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }

// The name must be in the key table, because the looked-up index is dereferenced without a check.
// The view returned is the table's own, not the argument.
std::string_view key(std::string_view k) { return theme::theme_key_table()[*theme::theme_key_index(k)].key; }

// Installs a theme and the base flag for one test and puts the defaults back.
class Runs : public ::testing::Test {
protected:
    void use(theme::Theme t) {
        // The base is read before the theme is moved from on the next line. Flag and theme are set
        // together so that code reading either one sees the same base.
        themes::FEISHU_BASE = t.base == 1;
        themes::install_current_theme(std::make_shared<const theme::Theme>(std::move(t)));
    }
    void SetUp() override { use(theme::Theme::with_base(0)); }
    void TearDown() override {
        // Dark mode is a global that a test may switch on; left set, it would leak into the tests
        // that run afterwards.
        theme::DARK_MODE = false;
        use(theme::Theme::with_base(0));
    }
    // Tests change this freely, since the framework builds a new fixture object, and so a default
    // style, for each test.
    BlockTextStyle style;
};

model::RichText runs_styled(std::initializer_list<std::pair<std::string, model::TextStyle>> parts) {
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
    // Lengths are UTF-8 bytes: two ideographs make 6, the full-width comma 3, and two more
    // ideographs 6.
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
    auto runs = style_inline_runs(runs_styled({{"a ", {}}, {"“w”", code}}), style);
    // The curly quotes are still cut into runs of their own, 3 bytes each around the 1-byte w, but
    // inside code they keep the code font.
    ASSERT_EQ(lengths(runs), (std::vector<std::size_t>{2, 3, 1, 3}));
    const std::string pre(themes::current_theme()->font("pre.font"));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(runs[i].font.family, pre);
    EXPECT_EQ(runs[0].font.family, ".SystemUIFont");

    // The same quotes outside code do change font, which shows that the code style made the
    // difference above.
    auto plain = style_inline_runs(model::RichText::plain("“w”"), style);
    EXPECT_EQ(plain[0].font.family, "Helvetica Neue");
    EXPECT_EQ(plain[1].font.family, ".SystemUIFont");
}

TEST_F(Runs, BoldByBase) {
    model::TextStyle bold;
    bold.bold = true;
    style.color = fw::rgb(0x123456);

    auto craft = theme::Theme::with_base(0);
    // Both values are given to both themes below. With base 0 they decide weight and colour; with
    // base 1 bold comes out as 700 in the block's own colour.
    craft.values[key("strong.weight")] = 650.f;
    craft.values[key("strong.color")] = theme::hex_hsla(0xAA0000);
    use(craft);
    auto r = style_inline_runs(runs_styled({{"b", bold}}), style);
    EXPECT_EQ(r[0].font.weight, 650);
    EXPECT_EQ(r[0].color, fw_color(theme::hex_hsla(0xAA0000)));

    // A copy that differs in its base alone, so a changed result can come from nothing else.
    auto feishu = craft;
    feishu.base = 1;
    use(feishu);
    r = style_inline_runs(runs_styled({{"b", bold}}), style);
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
    // One run for each rule: a link beats a named colour, a named colour beats the block colour,
    // struck text fades to 0.65 of its alpha, and an unknown name falls back to the block colour.
    auto r = style_inline_runs(
        runs_styled({{"l", red_link}, {"r", red}, {"s", struck_red}, {"u", unknown}, {"b", bold_red}}), style);
    EXPECT_EQ(r[0].color, link);
    EXPECT_EQ(r[1].color, named);
    EXPECT_FLOAT_EQ(r[2].color.a, named.a * 0.65f);
    EXPECT_EQ(r[3].color, style.color);
    EXPECT_EQ(r[4].color, named);  // a colour name wins over the bold colour

    style.dimmed = true;
    r = style_inline_runs(runs_styled({{"r", red}, {"s", struck_red}}), style);
    EXPECT_NEAR(r[0].color.a, 0.7f, 1e-6);
    // Dimming enters twice for struck text: 0.7 * 0.7 * 0.65 gives about 0.32, against 0.7 for the
    // plain red run.
    EXPECT_NEAR(r[1].color.a, 0.7f * 0.7f * 0.65f, 1e-6);

    auto feishu = theme::Theme::with_base(1);
    use(feishu);
    style.dimmed = false;
    r = style_inline_runs(runs_styled({{"s", struck_red}}), style);
    EXPECT_FLOAT_EQ(r[0].color.a, fw_color(*theme::text_color("red")).a);  // no fade on feishu
}

TEST_F(Runs, LinkUnderlines) {
    auto craft = theme::Theme::with_base(0);
    craft.values[key("a.underline")] = true;
    craft.values[key("a.underline-color")] = theme::hex_hsla(0x00AA00);
    use(craft);
    // Read after the theme above is installed, as token_color is given no theme and the expected
    // value has to match the one the runs are styled with.
    const fw::Hsla link = fw_color(theme::token_color(theme::UiToken::link));
    model::TextStyle plain_link;
    plain_link.link = "https://example.com";
    model::TextStyle underlined = plain_link;
    underlined.underline = true;

    // The first link is underlined by the theme and takes the theme's underline colour. The second
    // carries its own underline, which wins and takes the link colour.
    auto r = style_inline_runs(runs_styled({{"ab", plain_link}, {"cd", underlined}}), style);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_TRUE(r[0].underline);
    EXPECT_EQ(r[0].underline->color, fw_color(theme::hex_hsla(0x00AA00)));
    ASSERT_TRUE(r[1].underline);
    EXPECT_EQ(r[1].underline->color, link);
    EXPECT_EQ(r[1].underline->thickness, 1);
    EXPECT_FALSE(r[1].underline->wavy);

    // Composing over half of the link: that half is underlined in the link colour.
    r = style_inline_runs(runs_styled({{"abcd", plain_link}}), style, ByteRange{2, 4});
    ASSERT_EQ(lengths(r), (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(r[0].underline->color, fw_color(theme::hex_hsla(0x00AA00)));
    EXPECT_EQ(r[1].underline->color, link);

    use(theme::Theme::with_base(0));  // a.underline off by default
    r = style_inline_runs(runs_styled({{"ab", plain_link}}), style);
    EXPECT_FALSE(r[0].underline);
    // The block style can ask for link underlines even when the theme does not; they then take the
    // link colour.
    style.underline_links = true;
    r = style_inline_runs(runs_styled({{"ab", plain_link}}), style);
    ASSERT_TRUE(r[0].underline);
    EXPECT_EQ(r[0].underline->color, link);
}

TEST_F(Runs, HighlightSpansCutAndColour) {
    // The span covers bytes 3 up to but not including 8, so ten letters split into 3, 5 and 2. Its
    // last field, 1 here, comes out as italic.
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
    // A light text colour, as dark mode would use, which needs adapting once it stands on a
    // highlight.
    style.color = fw::rgb(0xEEEEEE);
    auto r = style_inline_runs(runs_styled({{"x", marked}, {"y", {}}}), style);
    ASSERT_TRUE(r[0].background_color);
    EXPECT_EQ(*r[0].background_color, fw_color(*theme::highlight_color("yellow")));
    EXPECT_EQ(
        r[0].color,
        fw_color(theme::adapt_background(theme::Hsla{style.color.h, style.color.s, style.color.l, style.color.a})));
    // Keeps the check above honest: it would also pass if adapting left the colour as it was.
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
    // Block-wide values that the runs either inherit or override: code falls back to 400 instead
    // of 500, bold code takes the strong weight, an italic run replaces the oblique style, and the
    // plain run keeps both.
    style.font_weight = 500;
    style.font_style = 2;
    auto r = style_inline_runs(runs_styled({{"c", code}, {"b", bold_code}, {"i", italic}, {"p", {}}}), style);
    EXPECT_EQ(r[0].font.weight, 400);
    EXPECT_EQ(r[1].font.weight, 700);  // craft default strong.weight
    EXPECT_EQ(r[2].font.style, fw::FontStyle::italic);
    EXPECT_EQ(r[3].font.style, fw::FontStyle::oblique);
    EXPECT_EQ(r[3].font.weight, 500);
}

TEST_F(Runs, DamagedRunsStillCoverTheText) {
    model::RichText r;
    // Text and runs are set directly, not through push_styled, to make them disagree: the runs
    // cover 2 of 6 bytes, and one of them is empty.
    r.text = "abcdef";
    r.runs = {{model::TextStyle{}, 2}, {model::TextStyle{}, 0}};  // short cover
    auto runs = style_inline_runs(r, style);
    std::size_t total = 0;
    for (auto& x : runs) total += x.len;
    EXPECT_EQ(total, 6u);
    // The opposite damage: a run of 100 bytes over 6 bytes of text is cut back to 6, so no run
    // reaches past the end.
    r.runs = {{model::TextStyle{}, 100}};  // reaches past the text
    runs = style_inline_runs(r, style);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].len, 6u);
}

TEST_F(Runs, ShapingInputForAFormula) {
    model::RichText text = model::RichText::plain("a");
    model::TextStyle obj;
    // The object's character is shaped as an en dash, three bytes long, which gives lengths 1, 3
    // and 1. That run is fully transparent and has no underline, so the dash takes up room in the
    // line without being seen. The entry records at which byte the object sits.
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
    // Two equal buttons, so that nothing but the position can tell which one is being edited.
    text.push_styled(model::OBJECT_CHAR, obj);
    text.push_styled(model::OBJECT_CHAR, obj);
    ShapingRequest req;
    req.text = &text;
    // The 3 is a byte offset: the first object character fills bytes 0 to 2, so the second button
    // is the live one. Its label, colour and action come from here, while the first keeps its
    // stored values.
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
    // Empty text without a placeholder gives a default input, with no text, runs or entries.
    EXPECT_EQ(shaping_input(req), ShapingInput{});

    req.placeholder = "输入“/”快速插入内容";
    auto in = shaping_input(req);
    EXPECT_EQ(in.shaped, *req.placeholder);
    EXPECT_TRUE(in.entries.empty());
    // The placeholder is cut like ordinary text: two ideographs (6), a quote (3), the slash (1), a
    // quote (3) and six ideographs (18), 31 bytes in all.
    ASSERT_EQ(lengths(in.runs), (std::vector<std::size_t>{6, 3, 1, 3, 18}));
    EXPECT_EQ(in.runs[1].font.family, "Helvetica Neue");
    EXPECT_EQ(in.runs[3].font.family, "Helvetica Neue");
    EXPECT_EQ(in.runs[2].font.family, ".SystemUIFont");
    for (const auto& r : in.runs) EXPECT_EQ(r.color, fw_color(theme::token_color(theme::UiToken::block_placeholder)));

    // A colour given in the request wins over the theme's placeholder colour.
    req.placeholder_color = fw::rgb(0x00FF00);
    EXPECT_EQ(shaping_input(req).runs[0].color, fw::rgb(0x00FF00));
}

// ---- restyling an edit ----

namespace restyle {

const theme::Hsla KEYWORD{0.1f, 0.5f, 0.5f, 1}, NUMBER{0.6f, 0.5f, 0.5f, 1}, COMMENT{0.3f, 0.2f, 0.5f, 1};

// A small highlighter: "let" and digit runs, and "/* */" comments across lines.
std::vector<highlight::HighlightSpan> spans_of(std::string_view t) {
    std::vector<highlight::HighlightSpan> out;
    for (std::size_t i = 0; i < t.size();) {
        if (t.substr(i, 2) == "/*") {
            const std::size_t close = t.find("*/", i + 2);
            const std::size_t end = close == std::string_view::npos ? t.size() : close + 2;
            out.push_back({i, end, COMMENT, 1});
            i = end;
        } else if (t.substr(i, 3) == "let") {
            // Matches "let" anywhere, even inside a word; the tests need spans that are
            // predictable, not a real grammar.
            out.push_back({i, i + 3, KEYWORD, 0});
            i += 3;
        } else if (t[i] >= '0' && t[i] <= '9') {
            std::size_t j = i;
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
            out.push_back({i, j, NUMBER, 0});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

std::string lines(std::size_t n) {
    std::string out;
    // Each line yields three spans: "let", the digits of the name and the digits of the value.
    // Span 3 * n + 2 is thus the value on line n, which the test below relies on when it picks
    // spans 8 and 17.
    for (std::size_t i = 0; i < n; ++i) out += "let v" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
    return out;
}

// The runs each line is shaped with: cut at line ends, alike neighbours joined.
std::vector<fw::TextRun> per_line(std::string_view text, const std::vector<fw::TextRun>& runs) {
    std::vector<fw::TextRun> out;
    std::size_t at = 0;
    bool line_start = true;
    for (const auto& r : runs) {
        for (std::size_t a = at, b = at + r.len; a < b;) {
            const std::size_t nl = text.find('\n', a);
            // A newline belongs to the line it ends. A 5-byte run over "ab\ncd" is cut into pieces
            // of 3 and 2.
            const std::size_t cut = nl == std::string_view::npos || nl >= b ? b : nl + 1;
            fw::TextRun piece = r;
            piece.len = cut - a;
            // Pieces are joined within a line but never across a line end. Restyling may cut runs
            // at other places than styling the whole text does, and this brings both to one form
            // before they are compared.
            if (!line_start && !out.empty() && detail::same_style(out.back(), piece)) out.back().len += piece.len;
            else out.push_back(piece);
            // cut is greater than a here, so there is a byte before it to look at; empty runs do
            // not enter the loop.
            line_start = text[cut - 1] == '\n';
            a = cut;
        }
        at += r.len;
    }
    return out;
}

struct Case {
    const char* name;
    std::string before, after;
    // Spans of the new text: the exact ones unless given.
    std::optional<std::vector<highlight::HighlightSpan>> after_spans;
    // Whether restyle_edit is expected to take the edit. The line counts below are checked only
    // when it does.
    bool restyled;
    // Lines kept unchanged above and below the restyled part. The empty line after the final
    // newline counts too, so ten lines of code make 11.
    std::size_t head = 0, tail = 0;
};

}  // namespace restyle

TEST_F(Runs, RestylingAnEditMatchesStylingTheWholeText) {
    using namespace restyle;
    style.code_text = true;
    const std::string ten = lines(10);
    std::string comment = ten;
    comment.insert(comment.find("let v3"), "/* note\n");
    comment.insert(comment.find("let v5"), "end */\n");
    auto recoloured = spans_of(ten);
    recoloured[8].color = COMMENT;  // a span the exact highlight coloured anew
    std::string typed = ten;
    typed.insert(typed.find("= 35"), "x");
    auto fitted = spans_of(typed);
    fitted.erase(fitted.begin() + 17);  // "35", beside the edit, dropped

    const std::vector<Case> cases = {
        {"a character typed mid-line", ten, typed, std::nullopt, true, 5, 5},
        {"the same typed, spans only fitted", ten, typed, fitted, true, 5, 5},
        {"a line break typed", ten, std::string(ten).insert(20, "\n"), std::nullopt, true, 1, 9},
        {"a line deleted", ten, std::string(ten).erase(ten.find("let v4"), ten.find("let v5") - ten.find("let v4")),
         std::nullopt, true, 4, 5},
        {"typed at the very start", ten, "x" + ten, std::nullopt, true, 0, 10},
        {"typed at the very end", ten, ten + "let", std::nullopt, true, 10, 0},
        {"CJK punctuation typed", ten, std::string(ten).insert(30, "，"), std::nullopt, true, 2, 8},
        {"text unchanged, one span recoloured", ten, ten, recoloured, true, 2, 8},
        {"a comment opened high up", ten, std::string(ten).insert(ten.find("let v2"), "/* "), std::nullopt, false},
        {"a comment opened near the end", ten, std::string(ten).insert(ten.find("let v8"), "/* "), std::nullopt, true,
         8, 0},
        {"a comment closed again", comment, std::string(comment).erase(comment.find("end */"), 6), std::nullopt, false},
        {"a comment's inside edited", comment, std::string(comment).insert(comment.find("note") + 4, "s"), std::nullopt,
         true, 3, 6},
        {"most of the text replaced", ten, "let a = 1;\n", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const model::RichText old_text = model::RichText::plain(c.before), new_text = model::RichText::plain(c.after);
        const auto old_spans = spans_of(c.before);
        ShapingRequest old_req;
        old_req.text = &old_text;
        old_req.style = style;
        old_req.spans = old_spans;
        ShapingInput input = shaping_input(old_req);
        // A copy, because restyle_edit changes its input in place.
        const ShapingInput untouched = input;

        // Everything but text and spans is kept from the old request, so the edit is the only
        // difference.
        ShapingRequest req = old_req;
        req.text = &new_text;
        req.spans = c.after_spans ? *c.after_spans : spans_of(c.after);
        const auto edit = restyle_edit(input, old_text, old_spans, req);
        ASSERT_EQ(edit.has_value(), c.restyled);
        if (!edit) {
            // A refusal must leave the input exactly as it was, with no half-finished changes.
            EXPECT_EQ(input, untouched);
            continue;
        }
        EXPECT_EQ(edit->head_lines, c.head);
        EXPECT_EQ(edit->tail_lines, c.tail);
        // Styling the new text from scratch is the reference: the shaped text must match byte for
        // byte and the runs line by line.
        const ShapingInput whole = shaping_input(req);
        EXPECT_EQ(input.shaped, whole.shaped);
        EXPECT_EQ(per_line(input.shaped, input.runs), per_line(whole.shaped, whole.runs));
    }
}

TEST_F(Runs, RestylingRefusesWhatItCannotFit) {
    const model::RichText old_text = model::RichText::plain(restyle::lines(10));
    model::RichText two_runs;
    two_runs.push_styled(restyle::lines(10), {});
    model::TextStyle bold;
    bold.bold = true;
    two_runs.push_styled("x", bold);
    const model::RichText typed = model::RichText::plain(restyle::lines(10) + "x");

    ShapingRequest old_req;
    old_req.text = &old_text;
    const ShapingInput original = shaping_input(old_req);
    struct Refusal {
        const char* name;
        const model::RichText* text;
        std::optional<ByteRange> marked;
    };
    // Both new texts merely add one letter at the end. The first gives that letter a bold run of
    // its own, the second keeps one style but marks a range as being composed.
    const Refusal refusals[] = {
        {"a second style run", &two_runs, std::nullopt},
        {"text being composed", &typed, ByteRange{0, 1}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // A new copy for each case, so a change made by one cannot hide in the next.
        ShapingInput input = original;
        ShapingRequest req = old_req;
        req.text = r.text;
        req.marked = r.marked;
        EXPECT_FALSE(restyle_edit(input, old_text, {}, req));
        EXPECT_EQ(input, original);
    }
}

}  // namespace
}  // namespace velto::text
