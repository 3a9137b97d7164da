/*
 * Covers the table of theme keys and the way a Theme answers reads from it. A read takes the
 * theme's own value if it has the right type, and otherwise the default from the column chosen by
 * the theme's base, craft (0) or feishu (1). Interface tokens can be overridden in a theme too,
 * but their free getters choose the default column by the global FEISHU_BASE flag instead. The
 * fixture installs themes process-wide, and each install moves the style generation that readers
 * can watch.
 */
#include <set>

#include "tests/core/theme/support.hpp"

namespace velto::theme {
namespace {

using testing::near_hex;
using testing::to_hex;

class Lookups : public testing::ThemeState {
protected:
    // Hands the installed theme back so that a test can hold on to the very object that was made
    // current.
    static std::shared_ptr<const Theme> install(Theme theme) {
        auto shared = std::make_shared<const Theme>(std::move(theme));
        themes::install_current_theme(shared);
        return shared;
    }
};

// The fixed positions and counts guard the order of the table: adding, removing or moving a row
// means updating the numbers here.
TEST(KeyTable, ShapeOfTheTable) {
    auto rows = theme_key_table();
    ASSERT_EQ(rows.size(), 134u);
    EXPECT_EQ(rows[14].key, "h1.font");
    EXPECT_EQ(rows[76].key, "h9.mb");
    EXPECT_EQ(rows[133].key, "syntax.function");
    std::set<std::string_view> keys;
    std::set<std::pair<std::string_view, std::string_view>> pairs;
    int absent = 0;
    for (const auto& row : rows) {
        // insert reports false for a key already seen, so a duplicate row fails by name.
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // A selector and property pair must lead to one key, or a CSS declaration would be
        // ambiguous.
        EXPECT_TRUE(pairs.insert({row.selector, row.property}).second) << row.key;
        // Alternative 7 is counted below as an absent default; the craft column has none, which
        // lets it serve as the fallback for feishu.
        EXPECT_NE(tag(row.craft), 7) << row.key;
        absent += tag(row.feishu) == 7;
        if (auto* t = std::get_if<DefToken>(&row.craft)) {
            // Token defaults are stored by name, so a misspelt one would show up only when looked
            // up; this resolves each of them.
            EXPECT_TRUE(token_by_name(t->name)) << row.key;
        }
        // Apart from "selection", each key is a group and a field joined by a dot.
        if (row.key.find('.') == std::string_view::npos) {
            EXPECT_EQ(row.key, "selection");
        }
    }
    EXPECT_EQ(absent, 52);
    EXPECT_EQ(theme_key_index("number.color"), 105u);
    EXPECT_FALSE(theme_key_index("h10.size"));
    EXPECT_EQ(rows[88].craft, ThemeDefault(DefFont{".AppleSystemUIFontMonospaced"}));
    EXPECT_EQ(rows[88].feishu, ThemeDefault(DefFont{"Menlo"}));
}

TEST(KeyTable, TokenNamesInOrder) {
    EXPECT_EQ(token_names()[0], "text");
    EXPECT_EQ(token_names()[61], "code_text");
    EXPECT_EQ(token_by_name("menu_highlight"), UiToken::menu_highlight);
    // Token names use underscores; the hyphenated form belongs to CSS and is not accepted here.
    EXPECT_FALSE(token_by_name("text-caption"));
}

TEST_F(Lookups, DefaultThemeUsesTheCraftColumn) {
    auto theme = themes::current_theme();
    EXPECT_EQ(theme->number("page.size"), 15.0f);
    EXPECT_EQ(themes::page_text_style().font_size, 15.0f);
    EXPECT_EQ(themes::page_text_style().line_height, 22.0f);
    EXPECT_EQ(to_hex(themes::page_text_style().color), 0x1F2225u);
    EXPECT_EQ(title_metrics(), (TextMetrics{34, 55.25f, 0, 0}));
    // Unknown keys do not fail: a font falls back to the system font and a number to zero, so a
    // mistyped key goes unnoticed at run time.
    EXPECT_EQ(theme->font("no.such"), ".SystemUIFont");
    EXPECT_EQ(theme->number("no.such"), 0.0f);
    EXPECT_EQ(theme->line_style("hr.style"), BorderStyle::dotted);
    EXPECT_TRUE(theme->flag("pre.numbers"));
    // An empty colour is a valid answer, and callers have to handle it.
    EXPECT_FALSE(theme->color("title.color"));
    EXPECT_EQ(to_hex(*theme->color("task.check")), 0xFFFFFFu);
    EXPECT_EQ(to_hex(*theme->color("syntax.keyword")), 0xB2565Cu);
    // Past the ninth heading no key has a default in either column.
    EXPECT_NE(theme->number("h9.size"), 0.0f);
    EXPECT_EQ(theme->number("h10.size"), 0.0f);
}

TEST_F(Lookups, FeishuThemeFallsBackToCraftOnlyForNumbersAndFlags) {
    // Base 1 selects the feishu column, so the page size is 16 here and not the craft 15.
    install(Theme::with_base(1));
    auto theme = themes::current_theme();
    EXPECT_EQ(theme->number("page.size"), 16.0f);
    EXPECT_EQ(theme->number("code.radius"), 3.0f);
    EXPECT_EQ(theme->number("list.indent"), 25.0f);
    EXPECT_EQ(theme->number("strong.weight"), 700.0f);
    // Zero is a real value here, not a sign that the lookup failed.
    EXPECT_EQ(theme->number("table.radius"), 0.0f);
    EXPECT_TRUE(theme->flag("pre.numbers"));
    EXPECT_EQ(theme->font("h2.font"), ".SystemUIFont");
    EXPECT_EQ(theme->font("pre.font"), "Menlo");
    EXPECT_EQ(theme->line_style("hr.style"), BorderStyle::dotted);
    // Unlike numbers, these colours come back empty, with no craft colour put in their place.
    EXPECT_FALSE(theme->color("code.bg"));
    EXPECT_FALSE(theme->color("strong.color"));
    EXPECT_FALSE(theme->color("h1.color"));
    EXPECT_EQ(to_hex(*theme->color("page.color")), 0x1F2329u);  // feishu token default by the theme's base
    // The line height keeps its fraction: 26 * 1.4 = 36.4.
    EXPECT_EQ(heading_metrics(1), (TextMetrics{26, 36.4f, 26, 10}));
}

TEST_F(Lookups, OwnValuesNoneAndWrongTags) {
    Theme theme;
    theme.values.emplace("page.color", NoColour{});
    theme.values.emplace("h1.color", 12.0f);  // a number under a colour key is ignored
    theme.values.emplace("a.color", hex_hsla(0xFF0000));
    theme.values.emplace("page.size", hex_hsla(0xFF0000));  // a colour under a number key too
    theme.values.emplace("h3.font", std::string("Georgia"));
    theme.values.emplace("hr.style", BorderStyle::dashed);
    theme.tokens[static_cast<std::size_t>(UiToken::primary)] = hex_hsla(0xFF0000);
    install(std::move(theme));
    auto t = themes::current_theme();
    // NoColour is a value in its own right: it stops the lookup, so the page colour's default is
    // not used.
    EXPECT_FALSE(t->color("page.color"));
    EXPECT_FALSE(t->color("h1.color"));  // falls to the inherit default
    EXPECT_EQ(to_hex(*t->color("a.color")), 0xFF0000u);
    // The colour stored under page.size has the wrong type, so the craft default of 15 is
    // returned.
    EXPECT_EQ(t->number("page.size"), 15.0f);
    EXPECT_EQ(heading_font(3), "Georgia");
    EXPECT_EQ(t->line_style("hr.style"), BorderStyle::dashed);
    EXPECT_EQ(to_hex(token_primary()), 0xFF0000u);
    // task.checked has no value of its own here and takes its colour from the primary token, so
    // overriding the token changes both.
    EXPECT_EQ(to_hex(*t->color("task.checked")), 0xFF0000u);

    dark(true);
    // Adaptation happens when a colour is read, so the theme installed before the switch gives
    // dark colours without being rebuilt.
    EXPECT_EQ(*t->color("a.color"), adapt_color(hex_hsla(0xFF0000)));
}

TEST_F(Lookups, HeadingLevelsAreClamped) {
    // Levels outside 1 to 9 take the nearest end, matching the h1 to h9 keys of the table: 0 reads
    // as 1 and 12 as 9.
    EXPECT_EQ(heading_metrics(0), heading_metrics(1));
    EXPECT_EQ(heading_metrics(12), heading_metrics(9));
    EXPECT_EQ(heading_metrics(1), (TextMetrics{21, 27, 48, 16}));
    EXPECT_EQ(heading_weight(3), 600.0f);
    EXPECT_EQ(heading_font(-4), ".SystemUIFont");
    EXPECT_FALSE(heading_color(2));
}

TEST_F(Lookups, TokenGettersChooseTheColumnByTheFeishuFlag) {
    EXPECT_EQ(to_hex(token_text()), 0x1F2225u);
    // Only the flag changes here; no theme is installed, which is what separates the two ways of
    // choosing a column.
    themes::FEISHU_BASE = true;
    EXPECT_EQ(to_hex(token_text()), 0x1F2329u);
    EXPECT_EQ(to_hex(themes::page_text_style().color), 0x1F2329u);
    // The current theme is still the craft default, so a key read disagrees.
    EXPECT_EQ(to_hex(token_color(UiToken::caret)), 0x1F2329u);
    EXPECT_EQ(to_hex(*themes::current_theme()->color("page.caret")), 0x3A85F7u);

    auto both_same = {UiToken::bg_body,       UiToken::table_line, UiToken::window,
                      UiToken::button_border, UiToken::code_chip,  UiToken::code_text};
    // These tokens have the same default in both columns, so switching the base must not alter
    // them.
    for (UiToken t : both_same) EXPECT_EQ(token_default(t, 0), token_default(t, 1));

    dark(true);
    Hsla border = token_default(UiToken::line_border, 0);
    EXPECT_EQ(to_hex(border), 0xFFFFFFu);
    // The low alpha has to survive in dark mode, or the hairline would turn into a solid white
    // line.
    EXPECT_FLOAT_EQ(border.a, 0.08f);
}

TEST_F(Lookups, PaletteHighlightIsFlattenedInDark) {
    Theme theme;
    EXPECT_FALSE(theme.palette_color("color", "red"));
    theme.palette.emplace("highlight.yellow", hex_hsla(0xFFF100, 0.35f));
    theme.palette.emplace("background.red", hex_hsla(0xFDDADF, 0.5f));
    EXPECT_EQ(*theme.palette_color("highlight", "yellow"), hex_hsla(0xFFF100, 0.35f));
    dark(true);
    // In dark mode a highlight is laid over white and becomes opaque, while the background entry
    // below keeps its alpha of 0.5 and is only adapted.
    Hsla flat = *theme.palette_color("highlight", "yellow");
    EXPECT_FLOAT_EQ(flat.a, 1.0f);
    EXPECT_TRUE(near_hex(flat, 0xFFFAA6));
    Hsla bg = *theme.palette_color("background", "red");
    EXPECT_FLOAT_EQ(bg.a, 0.5f);
    EXPECT_EQ(bg, adapt_color(hex_hsla(0xFDDADF, 0.5f)));
    EXPECT_FALSE(theme.palette_color("border", "red"));
}

TEST_F(Lookups, ReplacingTheCurrentThemeBumpsTheGeneration) {
    auto before = themes::STYLE_GENERATION.load();
    auto held = install(Theme::with_base(1));
    // One install moves the counter by exactly one, which is how cached styles can tell that they
    // are stale.
    EXPECT_EQ(themes::STYLE_GENERATION.load(), before + 1);
    auto reader = themes::current_theme();
    install(Theme::with_base(0));
    EXPECT_EQ(reader->base, 1);  // a reader's handle outlives the replacement
    EXPECT_EQ(themes::current_theme()->base, 0);
}

}  // namespace
}  // namespace velto::theme
