/*
 * Checks the user's preferences on their way between a Preferences record, its JSON text, the file
 * in the library folder and the live settings. Writing a file leaves the live settings alone;
 * preferences_load and preferences_apply change them, along with the process-wide flags ENGLISH
 * and FEISHU. Tests that touch files or live settings hold a LibraryHome, which gives them a
 * folder of their own and puts the defaults back afterwards.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/settings/settings.hpp"
#include "core/themes/themes.hpp"

namespace fs = std::filesystem;
using namespace velto;
using settings::Preferences;

namespace {

// Binary mode keeps the bytes as they are, so comparisons are exact. A file that can't be opened
// gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces what the file held but creates no folders, so the library folder must exist first. The
// stream closes on return, which puts the bytes in place for the next load.
void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Points the library root at a fresh folder for one test.
struct LibraryHome {
    fs::path path;
    // mkdtemp writes the final name over the X characters, so it needs a writable string. The
    // library root is `lib` below that folder and is not created here: tests that need it create
    // it, and one checks that writing does.
    LibraryHome() {
        std::string tmpl = (fs::temp_directory_path() / "velto-prefs-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", (path / "lib").c_str(), 1);
    }
    ~LibraryHome() {
        ::unsetenv("VELTO_MD_HOME");
        fs::remove_all(path);
        // The live settings belong to the process, not to the folder, so they are reset for the
        // test that follows.
        settings::preferences_apply(Preferences{});
    }
};

// The exact text for a default record, including key order, two-space indent and no line feed at
// the end.
constexpr const char* DEFAULT_TEXT =
    "{\n"
    "  \"theme\": \"\",\n"
    "  \"feishu\": true,\n"
    "  \"english\": true,\n"
    "  \"remote_images\": true,\n"
    "  \"quick_hotkey\": true,\n"
    "  \"auto_update\": true,\n"
    "  \"appearance\": \"\"\n"
    "}";

}  // namespace

TEST(Preferences, WriterIsExact) {
    EXPECT_EQ(settings::write_preferences(Preferences{}), DEFAULT_TEXT);
    Preferences p{.theme = "我的 \"主题\"\\",
                  .feishu = false,
                  .english = false,
                  .remote_images = true,
                  .quick_hotkey = false,
                  .auto_update = true,
                  .appearance = "dark"};
    std::string text = settings::write_preferences(p);
    // In the file each quote of the theme name gets a backslash and its one backslash is doubled,
    // while the Chinese characters stand as they are.
    EXPECT_NE(text.find("\"theme\": \"我的 \\\"主题\\\"\\\\\",\n"), std::string::npos) << text;
    auto back = settings::parse_preferences(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, p);
}

TEST(Preferences, ReaderAcceptsAndFillsDefaults) {
    struct Case {
        const char* text;
        Preferences expected;
    };
    // Keys left out keep their defaults and unknown keys are skipped, however deeply nested.
    // Strings are taken as written: the theme " " is not trimmed and "Dark" keeps its capital.
    const Case cases[] = {
        {R"({"english": false})", {.english = false}},
        {"\n {\"theme\": \" \"}  \r\n\t", {.theme = " "}},
        {R"({"other": {"nested": [1, {"x": null}]}, "appearance": "Dark"})", {.appearance = "Dark"}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        auto p = settings::parse_preferences(c.text);
        ASSERT_TRUE(p.has_value()) << c.text << ": " << p.error();
        EXPECT_EQ(*p, c.expected) << c.text;
    }
}

TEST(Preferences, ReaderRejectsWholeFile) {
    // One fault discards everything, even valid keys beside it: a wrong type, null, a repeated
    // key, broken syntax inside an unknown key, text after the object, a byte order mark, or a
    // value that is no object.
    const char* cases[] = {
        "",
        "   ",
        R"({"english": "false"})",
        R"({"english": null})",
        R"({"english": 0})",
        R"({"theme": null})",
        R"({"theme": "a", "theme": "b"})",
        R"({"other": [1, }, "english": false})",
        "{\"english\": false} x",
        "\xEF\xBB\xBF{\"english\": false}",
        "true",
    };
    for (const char* text : cases) EXPECT_FALSE(settings::parse_preferences(text).has_value()) << text;
}

// A theme that is set wins as it stands, even a single space. Only an empty one falls back to the
// `feishu` flag, which chooses between the two built-in names.
TEST(Preferences, ThemeName) {
    EXPECT_EQ(Preferences{}.theme_name(), "feishu");
    EXPECT_EQ(Preferences{.feishu = false}.theme_name(), "craft");
    EXPECT_EQ(Preferences{.theme = " "}.theme_name(), " ");
}

TEST(Preferences, MissingOrDamagedFileGivesDefaultsAndIsNotWritten) {
    LibraryHome home;
    fs::create_directories(home.path / "lib");
    settings::preferences_load();
    EXPECT_EQ(settings::preferences_get(), Preferences{});
    EXPECT_TRUE(settings::ENGLISH.load());
    EXPECT_FALSE(fs::exists(settings::preferences_path()));

    // The repeated key makes the reader refuse the file, so `english` stays true although both
    // entries say false. The file must keep its bytes, so the user's text is not lost.
    write_file(settings::preferences_path(), R"({"english": false, "english": false})");
    settings::preferences_load();
    EXPECT_TRUE(settings::preferences_get().english);
    EXPECT_EQ(read_file(settings::preferences_path()), R"({"english": false, "english": false})");

    write_file(settings::preferences_path(), R"({"english": false, "feishu": false})");
    settings::preferences_load();
    EXPECT_FALSE(settings::ENGLISH.load());
    EXPECT_FALSE(settings::FEISHU.load());
    EXPECT_EQ(settings::preferences_get(), (Preferences{.feishu = false, .english = false}));
}

TEST(Preferences, WriteCreatesTheFolderAndInstallsNothing) {
    LibraryHome home;
    // Sets a known live state, so the later comparison shows that the write itself did not install
    // `p`.
    settings::preferences_apply(Preferences{});
    Preferences p{.theme = "ink", .english = false};
    ASSERT_TRUE(settings::preferences_write(p).has_value());
    EXPECT_EQ(read_file(settings::preferences_path()), settings::write_preferences(p));
    // No temporary file may stay behind after a successful write.
    EXPECT_FALSE(fs::exists(home.path / "lib" / "preferences.json.tmp"));
    EXPECT_EQ(settings::preferences_get(), Preferences{}) << "the caller installs it once written";
    // The file reads back to the record that was written.
    settings::preferences_load();
    EXPECT_EQ(settings::preferences_get(), p);
}

TEST(Preferences, FailedWriteReportsAndChangesNothing) {
    LibraryHome home;
    fs::create_directories(home.path / "lib");
    // Differs from the defaults, so the check after the failed write can tell settings that were
    // kept from settings that were reset.
    settings::preferences_apply(Preferences{.english = false});
    // A folder where the file belongs makes the rename fail.
    fs::create_directories(settings::preferences_path() / "x");
    auto r = settings::preferences_write(Preferences{.theme = "other"});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(settings::preferences_get(), Preferences{.english = false});
    EXPECT_TRUE(fs::is_directory(settings::preferences_path()));
}

TEST(Preferences, ApplySelectsTheThemeWhoseBaseSetsTheFeishuFlag) {
    LibraryHome home;
    // The order matters: the built-in themes are installed, then the registry is loaded, and only
    // then can applying a record find a theme by name.
    themes::install_builtin_themes({{"feishu", ":root { --theme-name: 飞书; --theme-base: feishu; }"},
                                    {"craft", ":root { --theme-name: Craft; --theme-base: craft; }"}});
    themes::load_theme_registry("feishu", true);
    ASSERT_EQ(themes::registry_entries().size(), 2u);
    // The record says `feishu` is true, but the base declared by the craft theme decides, so the
    // flag ends up false.
    settings::preferences_apply(Preferences{.theme = "craft", .feishu = true});
    EXPECT_FALSE(settings::FEISHU.load());
    EXPECT_EQ(themes::FEISHU_BASE.load(), settings::FEISHU.load());
    settings::preferences_apply(Preferences{.feishu = true});
    EXPECT_TRUE(settings::FEISHU.load());
    // A name the registry lacks selects its first theme rather than failing.
    settings::preferences_apply(Preferences{.theme = "no such theme", .feishu = false});
    // The record keeps the unknown name although another theme is active. The flag follows that
    // active theme, so it is true while the record says false.
    EXPECT_EQ(settings::preferences_get().theme, "no such theme");
    EXPECT_TRUE(settings::FEISHU.load());
}
