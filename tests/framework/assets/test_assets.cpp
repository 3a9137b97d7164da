/*
 * Checks the table of embedded assets through its public calls: listing by prefix, loading bytes
 * or text by exact path, and walking the whole table. Some tests pin particular fonts, scripts and
 * icons, so removing or renaming one of those fails here; the others check rules that hold for
 * every entry.
 */
#include "framework/assets/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(Assets, MathFontsAreListedByPrefixWithTheirLicence) {
    auto paths = fw::assets::list("fonts/katex/");
    auto ttf = std::ranges::count_if(paths, [](std::string_view p) { return p.ends_with(".ttf"); });
    // An exact count, so adding or dropping a font under this prefix means changing this number
    // too.
    EXPECT_EQ(ttf, 20);
    EXPECT_NE(std::ranges::find(paths, "fonts/katex/KaTeX_Main-Regular.ttf"), paths.end());
    EXPECT_NE(std::ranges::find(paths, "fonts/katex/LICENSE"), paths.end());
    for (auto p : paths) EXPECT_TRUE(p.starts_with("fonts/katex/")) << p;

    auto font = fw::assets::load("fonts/katex/KaTeX_Main-Regular.ttf");
    ASSERT_TRUE(font);
    // Stops the test before the byte reads below if the data is too short to index.
    ASSERT_GT(font->size(), 4u);
    // A TrueType file starts with the sfnt version 0x00010000.
    EXPECT_EQ(std::to_integer<int>((*font)[0]), 0);
    EXPECT_EQ(std::to_integer<int>((*font)[1]), 1);
}

TEST(Assets, KatexScriptIsEmbeddedAsText) {
    auto js = fw::assets::load_text("katex/katex.min.js");
    ASSERT_TRUE(js);
    EXPECT_GT(js->size(), 100000u);
    EXPECT_NE(js->find("katex"), std::string_view::npos);
    // The byte after every asset is a NUL, so C APIs may read it as a string.
    EXPECT_EQ(js->data()[js->size()], '\0');
}

TEST(Assets, UnknownAndPartialPathsAreAbsent) {
    EXPECT_FALSE(fw::assets::load("no/such/file.svg"));
    EXPECT_FALSE(fw::assets::load(""));
    // Loading needs a full path: a directory prefix that list() accepts, with or without its
    // slash, names no asset.
    EXPECT_FALSE(fw::assets::load("fonts/katex"));
    EXPECT_FALSE(fw::assets::load("fonts/katex/"));
    EXPECT_TRUE(fw::assets::list("no/such/prefix/").empty());
}

TEST(Assets, TableIsSortedAndListingEverythingMatchesIt) {
    auto table = fw::assets::all();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::ranges::is_sorted(table, {}, &fw::assets::Asset::path));
    // Every path starts with the empty prefix, so this listing must be as long as the table.
    EXPECT_EQ(fw::assets::list("").size(), table.size());
    for (const auto& a : table) {
        EXPECT_FALSE(a.path.starts_with("/")) << a.path;
        EXPECT_EQ(a.path.find('\\'), std::string_view::npos) << a.path;
    }
}

TEST(Assets, IconsTheScreensNameAreEmbedded) {
    for (const char* path :
         {"icons/chevron-right.svg", "icons/x.svg", "icons/check.svg", "editor-icons/grip-vertical.svg",
          "editor-icons/copy.svg", "editor-icons/triangle-down.svg"}) {
        auto svg = fw::assets::load_text(path);
        ASSERT_TRUE(svg) << path;
        // Looks for the tag anywhere in the text, since an SVG may open with an XML declaration or
        // a comment.
        EXPECT_NE(svg->find("<svg"), std::string_view::npos) << path;
    }
}
