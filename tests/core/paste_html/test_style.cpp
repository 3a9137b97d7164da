/*
 * Checks how CSS text becomes colours, which addresses count as links, and which inline style a
 * piece of pasted text ends up with. Most style checks push a snippet through html_to_blocks and
 * read the style of the run that holds the first x, so parsing, inheritance and mapping to named
 * colours are tested together. Two tests parse with Gumbo themselves to call inline_style and
 * style_declarations on a node. Those calls must come before gumbo_destroy_output, which frees the
 * nodes.
 */
#include <gtest/gtest.h>
#include <gumbo.h>

#include <fmt/format.h>

#include "core/paste_html/paste_html.hpp"

using namespace velto;

namespace {

std::optional<paste::CssColor> colour(std::string_view text) { return paste::parse_css_color(text); }

TEST(CssColor, ReadsHexAndRgbForms) {
    struct Row {
        const char* text;
        std::optional<paste::CssColor> colour;
    };
    // Short hex doubles each digit, so #abc is AA BB CC. Channels are cut to whole numbers within
    // 0 to 255: 300 gives 255, -4 gives 0 and 7.9 gives 7. Alpha is kept as written, even 2, but
    // must be a finite plain number, so nan, inf, 1e99 and 50% reject the whole colour. Colour
    // names, transparent included, give no value.
    const Row rows[] = {
        {"#abc", paste::CssColor{0xAA, 0xBB, 0xCC, 1}},
        {" #D83931 !important!important ", paste::CssColor{0xD8, 0x39, 0x31, 1}},
        {"rgb(216, 57, 49)", paste::CssColor{216, 57, 49, 1}},
        {"rgb(1, 2, 3, 0.5)", paste::CssColor{1, 2, 3, 0.5f}},
        {"rgba(1 2 3 / 2)", paste::CssColor{1, 2, 3, 2.0f}},
        {"rgba(300, -4, 7.9)", paste::CssColor{255, 0, 7, 1}},
        {"#abcd", std::nullopt},
        {"#ggg", std::nullopt},
        {"rgb(10%, 2, 3)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgba(1, 2, 3, x)", std::nullopt},
        {"rgba(1, 2, 3, 50%)", std::nullopt},
        {"rgba(1, 2, 3, 0.5, junk)", paste::CssColor{1, 2, 3, 0.5f}},
        {"rgba(1, 2, 3, nan)", std::nullopt},
        {"rgba(1, 2, 3, inf)", std::nullopt},
        {"rgba(1, 2, 3, 1e99)", std::nullopt},
        {"red", std::nullopt},
        {"transparent", std::nullopt},
        {"hsl(0, 0%, 0%)", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(colour(row.text), row.colour) << row.text;
}

TEST(Links, AcceptedSchemes) {
    for (const char* ok : {"http://a", "HTTPS://A", "mailto:x@y", "ftp://f"})
        EXPECT_TRUE(paste::is_link_address(ok)) << ok;
    for (const char* bad : {"#top", "javascript:alert(1)", "file:///etc/passwd", "/rel"})
        EXPECT_FALSE(paste::is_link_address(bad)) << bad;
}

// The style of the text inside `<outer><span style=...>x</span></outer>`.
model::TextStyle style_of(std::string_view html) {
    auto blocks = paste::html_to_blocks(html);
    // Without blocks or runs the answer is the default style, the same as for text without marks.
    if (blocks.empty() || blocks[0].text.runs.empty()) return {};
    const auto& text = blocks[0].text;
    // Runs store lengths, not positions, so the end of each is a running sum, and the first end
    // past the x marks its run. With two runs of length 1 over "ax", the x is at 1: end 1 is not
    // past it, end 2 is. If there is no x, find returns npos and no run matches.
    std::size_t at = text.text.find('x'), end = 0;
    for (const auto& run : text.runs) {
        end += run.len;
        if (at < end) return run.style;
    }
    return {};
}

TEST(InlineStyle, DeclarationsComeAfterTheTag) {
    EXPECT_FALSE(style_of("<b style='font-weight:normal'>x</b>").bold);
    EXPECT_EQ(style_of("<span style='color: rgb(216, 57, 49)'>x</span>").color, "red");
    EXPECT_EQ(style_of("<span style='COLOR: #D83931 !important'>x</span>").color, "red");
    EXPECT_FALSE(style_of("<span style='color: rgba(216, 57, 49, 0.5)'>x</span>").color);
    // The inner colour has no named match here, yet it still clears the red inherited from the
    // outer span.
    EXPECT_FALSE(style_of("<span style='color:#D83931'><span style='color:#1f2329'>x</span></span>").color);
    EXPECT_EQ(style_of("<span style='background-color: rgba(78, 131, 253, 0.55)'>x</span>").background, "blue");
    EXPECT_FALSE(style_of("<span style='background-color: rgb(78, 131, 253)'>x</span>").background);
    // A fully transparent rgba is a readable colour and replaces the inherited background. The
    // word transparent in the next check is not readable, so the outer light-gray stays.
    EXPECT_FALSE(
        style_of("<span style='background:#F2F3F5'><span style='background-color: rgba(0,0,0,0)'>x</span></span>")
            .background);
    EXPECT_EQ(style_of("<span style='background:#F2F3F5'><span style='background-color: transparent'>x</span></span>")
                  .background,
              "light-gray");
    EXPECT_TRUE(style_of("<u><span style='text-decoration: none'>x</span></u>").underline);
    EXPECT_TRUE(style_of("<span style='text-decoration: underline line-through'>x</span>").strikethrough);
    EXPECT_FALSE(style_of("<font color='#D83931'>x</font>").color);
    EXPECT_FALSE(style_of("<mark>x</mark>").background);
    EXPECT_TRUE(style_of("<kbd>x</kbd>").code);
    EXPECT_FALSE(style_of("<sup><b>a</b>x</sup>").bold);
}

TEST(InlineStyle, WeightAndFontStyle) {
    struct Row {
        const char* style;
        bool bold;
        bool italic;
    };
    // Each style sits on a span inside one b element, so bold starts out true and italic starts
    // out false. A weight of 600 turns bold off while 700 and 700.5 keep it, and a lone minus sign
    // is no number and changes nothing.
    const Row rows[] = {
        {"font-weight:600", false, false},           {"font-weight:+700", true, false},
        {"font-weight:700.5", true, false},          {"font-weight:bolder", true, false},
        {"font-weight:lighter", false, false},       {"font-weight:-", true, false},
        {"font-weight:700 !important", true, false}, {"font-style:italic", true, true},
        {"font-style:Oblique 10deg", true, true},    {"font-style:normal", true, false},
    };
    // Inside <b><i>: a weight that is no number leaves the inherited bold in place.
    for (const Row& row : rows) {
        auto style = style_of(fmt::format("<b><span style='{}'>x</span></b>", row.style));
        EXPECT_EQ(style.bold, row.bold) << row.style;
        EXPECT_EQ(style.italic, row.italic) << row.style;
    }
}

TEST(InlineStyle, LinksAreTrimmedAndKeepTheirCase) {
    EXPECT_EQ(style_of("<a href='  HTTPS://Example.org/A  '>x</a>").link, "HTTPS://Example.org/A");
    std::string html = "<a href='#frag'>x</a>";
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    // An HTML parser closes an open link when another one starts, so a link within a link can't be
    // produced from a snippet. The parent style is therefore built by hand, to show that a refused
    // address leaves the outer link in place.
    paste::PasteStyle parent;
    parent.link = "https://e.org";
    auto inner = paste::inline_style(parent, paste::find_element(output->document, "a"), "a", {});
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    EXPECT_EQ(inner.link, "https://e.org");
    EXPECT_FALSE(style_of("<a href='#frag'>x</a>").link);
    EXPECT_EQ(style_of("<a href='https://e.org'><span>x</span></a>").link, "https://e.org");
}

TEST(InlineStyle, DeclarationsAreLowerCasedAndPiecesWithoutColonSkipped) {
    std::string html = "<span style='color:red;;Font-Weight:BOLD;junk'>x</span>";
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    auto declarations = paste::style_declarations(paste::find_element(output->document, "span"));
    // The declarations are read after the tree is gone, so they must own their text rather than
    // point into it.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[0], (paste::StyleDeclaration{"color", "red"}));
    EXPECT_EQ(declarations[1], (paste::StyleDeclaration{"font-weight", "bold"}));
    auto style = style_of(html);
    EXPECT_TRUE(style.bold);
    // The declaration for red was split off correctly, but a colour name is not parsed, so no
    // colour is set.
    EXPECT_FALSE(style.color);
}

}  // namespace
