/*
 * Runs the program's own start-up on a temporary library folder and checks what it leaves: key
 * bindings, menus, one window of the right size, and the formulas drawn on the home cards. The
 * folder is passed in VELTO_MD_HOME, and hooks add a key table or catch the fatal dialog, so both
 * have to be set before the start call. Starts that must fail end their process, so they run in a
 * child whose standard error is matched. The card test writes its documents first, then starts the
 * program and reads glyphs from the drawn scene.
 */
#include "src/workspace/startup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_platform.hpp"
#include "src/guides/guides.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/ui/widgets.hpp"
#include "workspace_fixture.hpp"

namespace workspace_test {
namespace {

// Prepares only a folder and the variable that names it, without the base set-up, because the
// start-up under test has to do the rest.
class StartupTest : public WorkspaceTest {
protected:
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer. The velto-start- prefix is what the failing-start patterns look for.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velto-start-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    }
    // The hooks belong to the process, so a key table or dialog left in them would reach the next
    // test's start.
    void TearDown() override {
        velto::main::startup_hooks() = {};
        WorkspaceTest::TearDown();
    }
    // Counts the bindings limited to exactly this context; those without a context are left out.
    std::size_t bindings_in(std::string_view context) {
        std::size_t n = 0;
        for (const auto& b : t.app().keymap().bindings()) n += b.context && *b.context == context;
        return n;
    }
};

TEST_F(StartupTest, EveryDefaultTableSurvivesAShortcutChange) {
    // A table added through the hook, bound during start-up like the built-in ones. It is the only
    // one for its context, hence the count of 1 below.
    velto::main::startup_hooks().key_tables.push_back([](fw::App& app) {
        static constexpr velto::shortcuts::ChordSpec TABLE[] = {{"escape", "editor::Undo", "ReminderPopover"}};
        ASSERT_TRUE(velto::shortcuts::bind_localized(app.keymap(), app.actions(), TABLE));
    });
    velto::main::start_app(t.app(), true);
    t.run_until_idle();
    struct Case {
        const char* context;
        std::size_t bindings;
    } cases[] = {{"TextField", 23}, {"Lightbox", 12}, {"ReminderPopover", 1}};
    auto& sc = t.app().global<velto::shortcuts::Shortcuts>();
    // The same count over the captured defaults. A table bound only after the capture would show
    // in the keymap and be missing here.
    auto defaults_in = [&](std::string_view context) {
        std::size_t n = 0;
        for (const auto& d : sc.defaults) n += d.binding.context && *d.binding.context == context;
        return n;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bindings_in(c.context), c.bindings) << c.context;
        EXPECT_EQ(defaults_in(c.context), c.bindings) << c.context << " is among the captured defaults";
    }
    // The changed shortcut belongs to none of the three contexts, so their counts of 23, 12 and 1
    // must come through untouched.
    ASSERT_TRUE(velto::shortcuts::set_shortcut(sc, t.app().keymap(), "workspace::NewDoc", "cmd-shift-y"));
    for (const auto& c : cases) EXPECT_EQ(bindings_in(c.context), c.bindings) << c.context << " after the change";
    EXPECT_GT(bindings_in("Editor"), 0u);
    EXPECT_GT(bindings_in("EditorRO"), 0u);
    // Goes through the whole keymap, so a context misspelt in any table is reported by name.
    for (const auto& b : t.app().keymap().bindings()) {
        if (!b.context) continue;
        EXPECT_NE(std::ranges::find(velto::shortcuts::KEY_CONTEXTS, *b.context), velto::shortcuts::KEY_CONTEXTS.end())
            << *b.context << " is a key context elements declare";
    }
}

TEST_F(StartupTest, StartUpOpensOneWorkspaceWindowWithMenusAndTheLibrary) {
    velto::main::start_app(t.app(), true);
    t.run_until_idle();
    ASSERT_EQ(t.app().windows().size(), 1u);
    auto all = velto::app::workspaces(t.app());
    ASSERT_EQ(all.size(), 1u);
    // The folder was empty, so start-up has made the one document itself.
    EXPECT_EQ(all.front().read(t.app()).rows.size(), 1u) << "a new empty document";
    EXPECT_EQ(t.app().menus().size(), 4u);
    EXPECT_FALSE(t.platform().quit_requested());
    EXPECT_EQ(t.window()->viewport_size(), (fw::Size{1280, 800})) << "no saved size";
    auto note = t.bounds_of("note");
    auto editor = t.bounds_of(fw::ElementId("editor-text", std::int64_t{0}));  // the title
    auto close = t.bounds_of("window-close");
    ASSERT_TRUE(note);
    ASSERT_TRUE(editor) << "the open document is drawn";
    ASSERT_TRUE(close) << "the window draws its own caption buttons";
    EXPECT_GT(editor->size.height, 20);
    // The button's right edge is expected 7 from the window's, at 1273, with 1 allowed either way.
    EXPECT_NEAR(close->origin.x + close->size.width, 1280 - 7, 1) << "at the top right";
    EXPECT_LT(close->origin.y, 48);
    fs::create_directories(fs::path(VELTO_TEST_OUTPUT) / "workspace");
    auto png = t.save_png(fs::path(VELTO_TEST_OUTPUT) / "workspace" / "started-window.png");
    EXPECT_TRUE(png) << (png ? "" : png.error());
}

// A library that cannot be opened ends the program, and says why in a dialog
// first: a user who started it from the desktop never sees standard error.
TEST_F(StartupTest, ALibraryThatCannotOpenIsExplainedBeforeTheProgramEnds) {
    // In this style each expected exit runs the test program again in a child instead of only
    // forking, which suits a process that may already have threads. The child repeats this body,
    // spoiling included, up to the statement it is to die in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying run makes a library folder of its own, so the patterns name
    // the folder by its prefix. The fixture's interface is in English.
    struct Case {
        const char* name;
        const char* spoiled;
        void (*spoil)(const fs::path& at);
        const char* says;
    } cases[] = {
        {"docs is a file", "docs", [](const fs::path& at) { std::ofstream(at) << "x"; },
         "[^>]*/velto-start-[^/>]*/docs"},
        {"format.json is a folder", "format.json", [](const fs::path& at) { fs::create_directories(at / "in"); },
         "[^>]*/velto-start-[^/>]*/format\\.json"},
        {"the lock is a folder", ".lock", [](const fs::path& at) { fs::create_directories(at / "in"); },
         "Could not lock the library [^>]*/velto-start-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        c.spoil(root / c.spoiled);
        // The exit check sees standard error only, so the dialog's text is printed there. The
        // brackets around it let the pattern tell the dialog from other output.
        velto::main::startup_hooks().show_fatal_error = [](const std::string& text) {
            std::fprintf(stderr, "dialog<%s>\n", text.c_str());
        };
        // Both have to hold: the failure code and the text. In the patterns, [^>]* cannot run past
        // the closing bracket, so the path has to be inside the dialog.
        EXPECT_EXIT(velto::main::start_app(t.app(), true), ::testing::ExitedWithCode(EXIT_FAILURE),
                    std::string("dialog<Could not open the library: ") + c.says);
    }
}

// A library folder that cannot even be prepared (the guides go in before it
// opens) is explained by the same dialog, and the run fails the same way.
TEST_F(StartupTest, ALibraryFolderThatCannotBePreparedIsExplainedTheSameWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the first case the library folder's own path is a file; in the second the path leads
    // through a file, so the folder cannot be created either.
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& root);
    } cases[] = {
        {"the folder is a file", [](const fs::path& root) { std::ofstream(root) << "x"; }},
        {"the folder would lie under a file",
         [](const fs::path& root) {
             std::ofstream(root) << "x";
             ::setenv("VELTO_MD_HOME", (root / "Velto.md").c_str(), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the way for a file at this path; the variable is set again as well, since the
        // second case points it elsewhere.
        fs::remove_all(root);
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        c.spoil(root);
        ::unsetenv("KZV_SCRIPT");
        // The real installer, because its failure is the one to be explained; it runs before the
        // library is opened.
        velto::main::startup_hooks().install_guides = velto::guides::install_guides;
        velto::main::startup_hooks().show_fatal_error = [](const std::string& text) {
            std::fprintf(stderr, "dialog<%s>\n", text.c_str());
        };
        // Goes through the program's whole main routine with a platform of its own, not the
        // fixture's application. The pattern wants the guides' message first and the dialog on the
        // very next line.
        EXPECT_EXIT(velto::main::run_main([] { return std::make_unique<fw::TestPlatform>(); }),
                    ::testing::ExitedWithCode(EXIT_FAILURE),
                    "Could not set up the starter guides: [^\n]*velto-start-[^\n]*\n"
                    "dialog<Could not open the library: [^>]*velto-start-");
    }
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    // The last case left a file here. The folder is put back so that the tear-down finds what the
    // set-up made.
    fs::remove_all(root);
    fs::create_directories(root);
}

TEST_F(StartupTest, TheDefaultBindingsReachTheirActions) {
    velto::main::start_app(t.app(), true);
    struct Case {
        const char* keys;
        const char* action;
    } cases[] = {
        {"ctrl-]", "workspace::ToggleSidebar"},
        {"ctrl-\\", "workspace::ToggleSidebar"},
        {"ctrl-shift-h", "workspace::ReplaceInDoc"},
        {"ctrl-h", "workspace::ReplaceInDoc"},
        {"ctrl-n", "workspace::NewDoc"},
        {"ctrl-alt-n", "workspace::NewDoc"},
        {"ctrl-q", "workspace::Quit"},
        {"f11", "workspace::ToggleFullScreen"},
    };
    for (const auto& c : cases) {
        auto id = t.app().actions().id_of(c.action);
        ASSERT_TRUE(id) << c.action;
        bool found = false;
        // A match needs the action, no context and a single keystroke. Both sides are compared as
        // normalised text, so the spelling used in a table does not matter. Only the presence of
        // the binding is checked, not whether another one has the same keys.
        for (const auto& b : t.app().keymap().bindings())
            found |= b.action == *id && !b.context && b.keys.size() == 1 &&
                     b.keys[0].text() == fw::Keystroke::parse(c.keys)->text();
        EXPECT_TRUE(found) << c.keys << " -> " << c.action;
    }
}

TEST(MainWindowSize, EachSideIsAtLeast480) {
    // The sides are raised separately: 300 by 2000 becomes 480 by 2000, and 900 by 100 becomes 900
    // by 480. With nothing saved the size is 1280 by 800.
    struct Case {
        std::optional<std::array<float, 2>> saved;
        fw::Size size;
    } cases[] = {{std::nullopt, {1280, 800}},
                 {std::array<float, 2>{300, 2000}, {480, 2000}},
                 {std::array<float, 2>{900, 100}, {900, 480}}};
    for (const auto& c : cases) EXPECT_EQ(velto::main::main_window_size(c.saved), c.size);
}

}  // namespace
}  // namespace workspace_test

namespace workspace_test {
namespace {

// A document of one block per formula source, each followed by a word.
std::string add_formula_document(const fs::path& root, const std::string& title,
                                 std::initializer_list<std::vector<std::string>> blocks, std::uint64_t modified) {
    auto s = store::open_library_at(root);
    EXPECT_TRUE(s);
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    // The new document's own blocks go, so that only the formula blocks are left on the card.
    doc.blocks.clear();
    for (const auto& sources : blocks) {
        auto b = model::Block::paragraph("");
        for (const auto& latex : sources) {
            model::TextStyle st;
            st.object = model::InlineObject{model::InlineFormula{latex}, "<latex>" + latex + "</latex>"};
            // A formula takes one object replacement character in the text, three bytes in UTF-8,
            // and its run covers exactly those. The word "end" is three bytes too, so two formulas
            // and the word give runs of 3, 3 and 3 over nine bytes.
            b.text.text += "\xEF\xBF\xBC";
            b.text.runs.push_back({st, 3});
        }
        b.text.text += "end";
        b.text.runs.push_back({{}, 3});
        doc.blocks.push_back(std::move(b));
    }
    auto id = store::create_document_with(*s, doc);
    EXPECT_TRUE(id);
    // Creating the document gave it a time of its own; the wanted one is set in the index
    // afterwards and has to be saved, as the program reads the index from disk.
    s->index[*id].modified = modified;
    EXPECT_TRUE(store::save_index(*s));
    return *id;
}

// The glyph ids of `text` shaped as the program's text system shapes it.
std::vector<std::uint32_t> glyph_ids(std::string_view text, std::string family, float size) {
    // The scene holds glyphs and no text, so a text is recognised by shaping it again with the
    // same family and size and comparing ids. One run covers the whole text, and the ids of all
    // shaped runs are joined.
    fw::TextRun run;
    run.len = text.size();
    run.font.family = std::move(family);
    std::vector<std::uint32_t> ids;
    for (const auto& r : fw::installed_text_system()->shape_line(text, size, std::span(&run, 1)).runs)
        for (const auto& g : r.glyphs) ids.push_back(g.id);
    return ids;
}

std::vector<std::uint32_t> ids_of(const fw::GlyphRunPrimitive& run) {
    std::vector<std::uint32_t> ids;
    for (const auto& g : run.glyphs) ids.push_back(g.id);
    return ids;
}

// A card's miniature is 0.28 of the page: the formulas on it are fitted to
// its line, numbered across the document, and stand for themselves with a
// grey label when they do not lay out.
TEST_F(StartupTest, CardFormulasFitTheirLineAndNumberOn) {
    std::string wide;
    // Builds a_{1}+a_{2} and so on up to a_{40}, far wider than a card.
    for (int i = 1; i <= 40; ++i) wide += (i > 1 ? "+a_{" : "a_{") + std::to_string(i) + "}";
    const std::string first = "\\begin{equation}a=b\\end{equation}", second = "\\begin{equation}E=mc^2\\end{equation}";
    const auto wide_id = add_formula_document(root, "Wide", {{wide}}, 40);
    // The first source breaks off inside a fraction and cannot be laid out; the second is empty,
    // which is not an error.
    const auto bad_id = add_formula_document(root, "Bad", {{"\\frac{"}, {""}}, 30);
    // The expected numbers are (1) and (2) in the first block, then the tag (A), then (3): a
    // tagged equation does not use up a number.
    const auto numbered_id = add_formula_document(root, "Numbered", {{first, second}, {"\\tag{A}x", first}}, 20);
    velto::main::start_app(t.app(), true);
    t.run_until_idle();
    auto ws = velto::app::workspaces(t.app()).front();
    (void)ws.update(t.app(), [](velto::app::Workspace& w, fw::Context<velto::app::Workspace>& cx) {
        w.set_page(velto::app::PageKind::Home, cx);
    });
    t.run_until_idle();

    // The miniature's line: from the title's start to as far from the card's right edge.
    struct Card {
        float left = 0, right = 0;
        // These point into the current scene, so a card has to be looked up again after each
        // refresh.
        std::vector<const fw::GlyphRunPrimitive*> runs;  // below the title
    };
    auto card = [&](const std::string& id) {
        Card c;
        auto b = t.bounds_of(fmt::format("home-card-{}", id));
        EXPECT_TRUE(b) << id;
        // An assertion cannot leave a lambda that returns a value, so a missing card is reported
        // above and comes back empty.
        if (!b) return c;
        float title_y = 0;
        // The title is recognised by its size of 14; its start gives the left edge of the
        // miniature's line, and its height separates it from the runs below.
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (b->contains(g->origin) && g->font_size == 14) c.left = g->origin.x, title_y = g->origin.y;
        // The same inset on the right as on the left: for a card from 100 to 300 with its title at
        // 112, the line ends at 288.
        c.right = b->origin.x + b->size.width - (c.left - b->origin.x);
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (b->contains(g->origin) && g->origin.y > title_y + 1) c.runs.push_back(g);
        return c;
    };
    constexpr float PREVIEW_TEXT = 16 * 0.28f;

    {
        SCOPED_TRACE("a formula wider than the line");
        const Card c = card(wide_id);
        std::size_t pieces = 0;
        for (auto* g : c.runs) {
            if (g->font_size == PREVIEW_TEXT) continue;  // the word after it
            ++pieces;
            EXPECT_GE(g->origin.x, c.left + 0.56f - 1e-3);
            // A whole type size is added after the last glyph's start in place of its real width,
            // so the limit is on the strict side.
            EXPECT_LE(g->origin.x + g->glyphs.back().position.x + g->font_size, c.right) << "inside the line";
        }
        EXPECT_GT(pieces, 40u);
    }
    {
        SCOPED_TRACE("formulas that do not lay out");
        for (bool dark : {false, true})
            for (bool english : {false, true}) {
                SCOPED_TRACE(fmt::format("dark {} english {}", dark, english));
                velto::theme::update_dark_mode(dark ? "dark" : "light");
                velto::settings::ENGLISH = english;
                // Theme and language were changed behind the window's back, so it has to be told
                // to draw again before the card is read.
                t.window()->refresh();
                t.run_until_idle();
                const Card c = card(bad_id);
                const auto label = glyph_ids(english ? "Invalid equation" : "无效公式", ".SystemUIFont", 3.64f);
                const auto word = glyph_ids("end", ".SystemUIFont", PREVIEW_TEXT);
                const fw::GlyphRunPrimitive* shown = nullptr;
                std::vector<float> words;
                for (auto* g : c.runs) {
                    if (g->font_size == 3.64f && ids_of(*g) == label) shown = g;
                    if (g->font_size == PREVIEW_TEXT && ids_of(*g) == word) words.push_back(g->origin.x);
                }
                ASSERT_TRUE(shown) << "the grey label";
                // The same grey is expected in all four rounds, so it does not follow the theme.
                EXPECT_EQ(fw::to_rgba8(shown->color), fw::to_rgba8(velto::ui::rgb_color(0x737477)));
                EXPECT_NEAR(shown->origin.x, c.left + 0.56f, 1e-3) << "inside its margin";
                // An empty source lays out as an empty formula: only its margins take room.
                ASSERT_EQ(words.size(), 2u);
                // The second word follows the empty formula: a margin of 0.56 on each side puts it
                // 1.12 from the line's start.
                EXPECT_NEAR(words[1], c.left + 1.12f, 1e-3);
            }
        // Back to light and English, and drawn again, so the equations below and the saved picture
        // do not show the last round's look.
        velto::theme::update_dark_mode("light");
        velto::settings::ENGLISH = true;
        t.window()->refresh();
        t.run_until_idle();
    }
    {
        SCOPED_TRACE("display equations");
        const Card c = card(numbered_id);
        // Each equation on a line of its own, at the preview's type size,
        // centred with its number, which counts on across the blocks.
        struct Line {
            // The edges start at opposite infinities, so the first run on the line sets both.
            float y = 0, left = INFINITY, right = -INFINITY, largest = 0;
            std::vector<std::uint32_t> ids;
        };
        std::vector<Line> lines;
        for (auto* g : c.runs) {
            // Runs within 4 of a line's first run belong to it. That is less than half the
            // distance of more than 8.4 that the lines are required to keep below.
            if (g->font_size == PREVIEW_TEXT) continue;
            // Superscripts sit a little higher, on the same line.
            if (lines.empty() || std::abs(lines.back().y - g->origin.y) > 4) lines.push_back({g->origin.y});
            auto& l = lines.back();
            l.largest = std::max(l.largest, g->font_size);
            l.left = std::min(l.left, g->origin.x);
            // The number's closing parenthesis is its last glyph, about 0.39 em wide.
            l.right = std::max(l.right, g->origin.x + g->glyphs.back().position.x + 0.39f * g->font_size);
            // Ids are gathered in drawing order, which is why the number is looked for at the end.
            for (auto id : ids_of(*g)) l.ids.push_back(id);
        }
        ASSERT_EQ(lines.size(), 4u);
        const char* numbers[] = {"(1)", "(2)", "(A)", "(3)"};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(numbers[i]);
            EXPECT_FLOAT_EQ(lines[i].largest, 5.04f);
            const auto number = glyph_ids(numbers[i], "KaTeX_Main", 5.04f);
            const auto& ids = lines[i].ids;
            // The length is checked first, since stepping back further than the line is long would
            // leave the vector.
            EXPECT_TRUE(ids.size() >= number.size() &&
                        std::equal(number.begin(), number.end(), ids.end() - number.size()))
                << "the number after the equation";
            // The equation and its number are centred as one, so the middle is taken from the
            // first glyph to the closing parenthesis.
            EXPECT_NEAR((lines[i].left + lines[i].right) / 2, (c.left + c.right) / 2, 1);
            if (i > 0) {
                EXPECT_GT(lines[i].y - lines[i - 1].y, 2 * 4.2f) << "spaced above and below";
            }
        }
    }
    fs::create_directories(fs::path(VELTO_TEST_OUTPUT) / "workspace");
    auto png = t.save_png(fs::path(VELTO_TEST_OUTPUT) / "workspace" / "formula-cards.png");
    EXPECT_TRUE(png) << (png ? "" : png.error());
}

}  // namespace
}  // namespace workspace_test
