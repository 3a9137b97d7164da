/*
 * Loads the theme registry from real files and checks the entries, load errors and current theme
 * that come out. The shipped CSS texts are read from the assets folder and installed as built-ins,
 * while user themes are written into a home folder made afresh for each Registry test. That home
 * must be in VELTO_MD_HOME, and the built-ins installed, before the first load. Tests that change
 * a user file load the registry again before they look at its entries.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/store/files.hpp"
#include "core/themes/themes.hpp"
#include "tests/core/theme/support.hpp"

namespace velto::themes {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Binary mode keeps CR bytes and exact sizes, which the tests compare. A missing file reads as an
// empty string, so a wrong path shows up as a failed comparison and not as an error here.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
    // The fixture creates only the home folder, so the first user theme of a test also creates the
    // themes folder below it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<BuiltinTheme> shipped_themes() {
    std::vector<BuiltinTheme> rows;
    // Rows keep the order of BUILTIN_THEME_NAMES, and tests index them by position: 0 is craft, 1
    // is feishu, 2 is notion. Reordering the names breaks those tests.
    for (std::string_view name : BUILTIN_THEME_NAMES)
        rows.push_back({std::string(name), read_file(fs::path(VELTO_ASSETS) / "themes" / fmt::format("{}.css", name))});
    return rows;
}

std::vector<std::string> names(const std::vector<ThemeEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// The result refers into the caller's vector. A reference kept past one statement therefore needs
// a named vector, as `after` provides in EditRemoveAndRestore.
const ThemeEntry& entry(const std::vector<ThemeEntry>& entries, std::string_view name) {
    auto it = std::ranges::find(entries, name, &ThemeEntry::name);
    EXPECT_NE(it, entries.end()) << name;
    return *it;
}

class Registry : public theme::testing::ThemeState {
protected:
    fs::path home;
    fs::path folder;

    void SetUp() override {
        ThemeState::SetUp();
        // Named after the running test, so tests of this fixture do not see each other's files;
        // what an earlier run left there is removed first.
        home = fs::path(VELTO_TEST_OUTPUT) / "themes" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("VELTO_MD_HOME", home.c_str(), 1);
        folder = home / "themes";
        install_builtin_themes(shipped_themes());
        // The language decides the suffix that copied themes get, " copy" or " 副本", so each test
        // starts from a known one.
        i18n::ENGLISH = true;
    }
    void TearDown() override {
        unsetenv("VELTO_MD_HOME");
        ThemeState::TearDown();
    }
};

TEST(BuiltinTexts, ExactSizesAndCleanParses) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint8_t base;
    };
    auto rows = shipped_themes();
    for (auto [name, size, base] :
         {Case{"craft", 7443, 0}, Case{"feishu", 6145, 1}, Case{"notion", 8428, 0}, Case{"obsidian", 9627, 0}}) {
        auto row = std::ranges::find(rows, std::string(name), &BuiltinTheme::name);
        ASSERT_NE(row, rows.end());
        // Sizes are in bytes, not characters. Any edit to a shipped CSS file needs its number
        // changed here too.
        EXPECT_EQ(row->css.size(), size) << name;
        EXPECT_EQ(row->css.find('\t'), std::string::npos);
        EXPECT_EQ(row->css.find('\r'), std::string::npos);
        EXPECT_TRUE(row->css.ends_with("}\n"));
        auto parsed = parse_theme_css(row->css);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->theme.base, base) << name;
        EXPECT_EQ(parsed->author, "velto.md");
        // Only the two texts that restate their base, craft and feishu, must parse without
        // problems; for the other two a problem list is accepted.
        if (base == 1 || std::string_view(name) == "craft") {
            EXPECT_THAT(parsed->problems, IsEmpty()) << name;
        }
    }
}

// The craft and feishu texts restate the key-table defaults: parsed, they must
// look exactly like the empty theme of their base.
TEST(BuiltinTexts, BaseTextsRestateTheDefaults) {
    auto rows = shipped_themes();
    for (std::uint8_t base : {0, 1}) {
        // The base number doubles as the row index: craft is row 0 with base 0, feishu is row 1
        // with base 1.
        auto parsed = parse_theme_css(rows[base].css);
        ASSERT_TRUE(parsed);
        Theme empty = Theme::with_base(base);
        // Every key goes through all four readers, so the loop need not know which kind of value a
        // key holds.
        for (const auto& row : theme::theme_key_table()) {
            EXPECT_EQ(parsed->theme.number(row.key), empty.number(row.key)) << row.key;
            EXPECT_EQ(parsed->theme.flag(row.key), empty.flag(row.key)) << row.key;
            EXPECT_EQ(parsed->theme.line_style(row.key), empty.line_style(row.key)) << row.key;
            auto a = parsed->theme.color(row.key);
            auto b = empty.color(row.key);
            // Must stop the test on a mismatch, because the comparison below reads both optionals
            // once the first is set.
            ASSERT_EQ(a.has_value(), b.has_value()) << row.key;
            if (a) {
                EXPECT_EQ(theme::testing::to_hex(*a), theme::testing::to_hex(*b)) << row.key;
            }
        }
    }
}

TEST_F(Registry, FullLoadWithoutThemesFolder) {
    load_theme_registry("craft", true);
    auto entries = registry_entries();
    // The registry lists feishu first, although craft is the first of the shipped rows.
    EXPECT_THAT(names(entries), ElementsAre("feishu", "craft", "notion", "obsidian"));
    EXPECT_THAT(load_errors(), IsEmpty());
    EXPECT_TRUE(full_registry());
    EXPECT_EQ(entry(entries, "feishu").display_name, "飞书");
    EXPECT_EQ(entry(entries, "feishu").display_name_en, "Feishu");
    // Unedited base themes draw from the key table alone.
    EXPECT_EQ(*entry(entries, "craft").theme, Theme::with_base(0));
    EXPECT_EQ(*entry(entries, "feishu").theme, Theme::with_base(1));
    EXPECT_FALSE(entry(entries, "notion").theme->values.empty());
    EXPECT_EQ(current_theme(), entry(entries, "craft").theme);
    EXPECT_FALSE(FEISHU_BASE.load());

    // An unknown name lands on the first listed theme and the call returns the name really chosen:
    // feishu here, craft where a single-theme load left only that one.
    EXPECT_EQ(set_current_theme("nope"), "feishu");
    EXPECT_TRUE(FEISHU_BASE.load());
    auto before = STYLE_GENERATION.load();
    // Choosing the theme that is already current still raises the generation, by exactly one.
    set_current_theme("feishu");
    EXPECT_EQ(STYLE_GENERATION.load(), before + 1);
}

TEST_F(Registry, UserFilesShadowAppendAndFail) {
    write_file(folder / "notion.css", ":root { --theme-name: \"Mine\" }\n");
    write_file(folder / "a.css", "p { margin-bottom: 3px }");
    // The upper-case extension keeps this file out of the registry: it appears neither among the
    // entries nor among the errors.
    write_file(folder / "notes.CSS", "");
    write_file(folder / "x.css", "\xff\xfe");
    write_file(folder / "bad.css", ":root { --theme-base: other }");
    // Byte for byte the shipped text, so the entry does not count as edited and its theme still
    // equals the plain base.
    write_file(folder / "craft.css", shipped_themes()[0].css);
    load_theme_registry("a", true);
    auto entries = registry_entries();
    // A user file named like a built-in takes over its place in the list, while a new name such as
    // "a" goes to the end. Files that fail to load add no entry.
    EXPECT_THAT(names(entries), ElementsAre("feishu", "craft", "notion", "obsidian", "a"));
    EXPECT_TRUE(entry(entries, "notion").edited);
    EXPECT_EQ(entry(entries, "notion").display_name, "Mine");
    EXPECT_EQ(entry(entries, "notion").path, folder / "notion.css");
    EXPECT_FALSE(entry(entries, "craft").edited);
    EXPECT_EQ(*entry(entries, "craft").theme, Theme::with_base(0));
    EXPECT_FALSE(entry(entries, "a").builtin_css);
    EXPECT_EQ(entry(entries, "a").display_name, "a");
    auto errors = load_errors();
    ASSERT_EQ(errors.size(), 2u);
    // Errors come in file name order, bad.css before x.css, although x.css was written first.
    EXPECT_EQ(errors[0], "bad.css: --theme-base: other");
    EXPECT_TRUE(errors[1].starts_with("x.css: "));
    EXPECT_EQ(current_theme()->number("p.gap"), 3.0f);
}

TEST_F(Registry, SingleThemeLoadAndFallback) {
    load_theme_registry("notion", false);
    EXPECT_THAT(names(registry_entries()), ElementsAre("notion"));
    EXPECT_FALSE(full_registry());

    load_theme_registry("gone", false);
    EXPECT_THAT(names(registry_entries()), ElementsAre("craft"));
    EXPECT_EQ(set_current_theme("gone"), "craft");

    write_file(folder / "craft.css", "p { margin-bottom: 2px }");
    write_file(home / "x.css", "p { margin-bottom: 9px }");
    // The name must not be followed as a path. Joined to the folder it would reach home/x.css and
    // give a gap of 9; the fallback to the user's craft.css gives 2.
    load_theme_registry("../x", false);
    auto entries = registry_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, folder / "craft.css");
    EXPECT_TRUE(entries[0].edited);
    EXPECT_EQ(current_theme()->number("p.gap"), 2.0f);

    // A full load falls back to feishu for an unknown name, where the single-theme load above fell
    // back to craft.
    load_theme_registry("gone", true);
    EXPECT_EQ(registry_entries().front().name, "feishu");
    EXPECT_EQ(current_theme(), registry_entries().front().theme);
}

TEST_F(Registry, CopyNamesAndText) {
    load_theme_registry("craft", true);
    // Written after the load, so only a look at the folder can tell that this name is taken; the
    // copy then moves on to "-2".
    write_file(folder / "craft-copy.css", "");
    auto copy = copy_theme("craft");
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->first, "craft-copy-2");
    EXPECT_EQ(copy->second, folder / "craft-copy-2.css");
    std::string text = read_file(copy->second);
    EXPECT_NE(text.find("  --theme-name: \"Craft copy\";\n"), std::string::npos);
    EXPECT_EQ(text.find("--theme-name-en"), std::string::npos);
    EXPECT_TRUE(text.starts_with("/*\n * velto.md 文档主题：Craft\n"));
    // The copy loses the 28-byte English name line and gains the 5 bytes of " copy": 7443 - 28 + 5
    // = 7420.
    EXPECT_EQ(text.size(), shipped_themes()[0].css.size() - std::string_view("  --theme-name-en: \"Craft\";\n").size() +
                               std::string_view(" copy").size());

    i18n::ENGLISH = false;
    write_file(folder / "crlf.css", ":root {\r\n  --theme-name: \"R\";\r\n  --theme-name-en: \"R\";\r\n}");
    load_theme_registry("crlf", true);
    auto crlf = copy_theme("crlf");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->first, "crlf-copy");
    // Copying turns CRLF into LF, drops the English name line and adds the missing final newline.
    EXPECT_EQ(read_file(crlf->second), ":root {\n  --theme-name: \"R 副本\";\n}\n");
    EXPECT_EQ(copy_theme("nope").error(), "no such theme");
    EXPECT_EQ(rename_theme_text("", "x"), "");
}

TEST_F(Registry, EditRemoveAndRestore) {
    load_theme_registry("feishu", true);
    EXPECT_TRUE(remove_theme_file("feishu"));  // built in: nothing to delete
    EXPECT_TRUE(remove_theme_file("unknown"));
    EXPECT_EQ(editable_theme_file("unknown").error(), "no such theme");

    auto path = editable_theme_file("notion");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder / "notion.css");
    // Asking for an editable built-in writes its shipped text into the user folder. Until that
    // text changes, the entry has a path but is not edited.
    EXPECT_EQ(read_file(*path), shipped_themes()[2].css);
    load_theme_registry("notion", true);
    EXPECT_FALSE(entry(registry_entries(), "notion").edited);
    EXPECT_EQ(entry(registry_entries(), "notion").path, folder / "notion.css");

    write_file(*path, "p { margin-bottom: 1px }");
    load_theme_registry("notion", true);
    EXPECT_TRUE(entry(registry_entries(), "notion").edited);
    EXPECT_TRUE(remove_theme_file("notion"));
    EXPECT_FALSE(fs::exists(*path));
    load_theme_registry("notion", true);
    auto after = registry_entries();
    const ThemeEntry& back = entry(after, "notion");
    EXPECT_FALSE(back.path);
    EXPECT_FALSE(back.edited);

    // A user file that failed to load is handed back, not overwritten.
    write_file(folder / "obsidian.css", ":root { --theme-base: nope }");
    load_theme_registry("obsidian", true);
    auto kept = editable_theme_file("obsidian");
    ASSERT_TRUE(kept);
    EXPECT_EQ(read_file(*kept), ":root { --theme-base: nope }");
}

}  // namespace
}  // namespace velto::themes
