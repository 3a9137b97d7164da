// The real program in script mode against a fresh library: it must type,
// save, take its screenshot and quit by itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <expected>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/docxml/docxml.hpp"
#include "core/emoji/emoji.hpp"
#include "core/store/documents.hpp"
#include "core/store/store.hpp"
#include "src/guides/guides.hpp"
#include "framework/platform/qt/painter.hpp"
#include "tests/src/devtools/e2e_process.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace velto::e2e;

constexpr auto DEADLINE = 60s;

// The child's environment: ours with the library, the script and the shot
// folder set; without a display the offscreen platform stands in.
// How many distinct colours a picture holds: a blank or flat one has few.
std::size_t colour_count(const fw::Bitmap& shot) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
        colours.insert(std::uint32_t(shot.rgba[i]) << 16 | std::uint32_t(shot.rgba[i + 1]) << 8 | shot.rgba[i + 2]);
    return colours.size();
}

std::vector<std::string> child_env(const fs::path& home, const fs::path& shots,
                                   const std::string& script = "smoke.script") {
    std::vector<std::string> added{
        "VELTO_MD_HOME=" + (home / "library").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        // A bare name is a fixture; a path is a script a test wrote.
        "KZV_SCRIPT=" +
            (script.find('/') == std::string::npos ? std::string(VELTO_FIXTURES) + "/devtools/" + script : script),
        "KZV_SHOTS=" + shots.string(),
        "KZV_NOBLINK=1",
        // xkbcommon's start-up under xcb reads counted names past their end.
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0",
    };
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) added.push_back("QT_QPA_PLATFORM=offscreen");
    return environment({"VELTO_MD_HOME=", "KZV_", "XDG_CONFIG_HOME=", "ASAN_OPTIONS="}, added);
}

TEST(EndToEnd, ScriptedRunTypesSavesShootsAndQuits) {
    fs::path home = fs::temp_directory_path() / ("velto-e2e-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "library");
    fs::create_directories(home / "config");
    fs::path shots = home / "shots";
    fs::create_directories(shots);

    const fs::path log = home / "stderr.txt";
    auto app = Child::spawn({VELTO_MD_BINARY}, child_env(home, shots), log);
    ASSERT_TRUE(app) << "cannot start " << VELTO_MD_BINARY;
    auto status = app->wait_for(DEADLINE);
    const bool ended = status.has_value();
    if (!ended) app->stop();
    const std::string err = slurp(log);
    ASSERT_TRUE(ended) << "still running after the deadline\n" << err;
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal\n" << err;
    ASSERT_EQ(WEXITSTATUS(*status), 0) << err;
    EXPECT_EQ(err.find("devtools: capture failed"), std::string::npos) << err;

    // Exactly one document holds both texts, and the index lists it.
    const fs::path library = home / "library";
    std::vector<std::string> matches;
    for (const auto& entry : fs::directory_iterator(library / "docs")) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error();
        if (doc->title.plain_text() == "Smoke title" && doc->plain_text().find("Hello 世界 mixed") != std::string::npos)
            matches.push_back(entry.path().stem().string());
    }
    ASSERT_EQ(matches.size(), 1u) << err;
    auto index = nlohmann::json::parse(slurp(library / "index.json"), nullptr, false);
    ASSERT_FALSE(index.is_discarded());
    EXPECT_TRUE(index.contains(matches[0]));

    // The shot is the whole window and shows something.
    auto shot = fw::platform::qt::decode_image(slurp(shots / "smoke.png"));
    ASSERT_TRUE(shot) << shot.error();
    EXPECT_EQ(shot->width, 1280);
    EXPECT_EQ(shot->height, 800);
    EXPECT_GT(colour_count(*shot), 8u) << "the shot is blank";
    fs::remove_all(home);
}

// The divider and table keys insert their blocks in the running program, and
// the saved document holds them.
TEST(EndToEnd, InsertKeysPutADividerAndATableInTheSavedDocument) {
    fs::path home = fs::temp_directory_path() / ("velto-e2e-inserts-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "library");
    fs::create_directories(home / "config");
    const fs::path log = home / "stderr.txt";
    auto app = Child::spawn({VELTO_MD_BINARY}, child_env(home, home, "inserts.script"), log);
    ASSERT_TRUE(app);
    auto status = app->wait_for(DEADLINE);
    if (!status) app->stop();
    const std::string err = slurp(log);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;

    std::size_t dividers = 0, tables = 0, docs = 0;
    for (const auto& entry : fs::directory_iterator(home / "library" / "docs")) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error();
        if (doc->title.plain_text() != "Inserts title") continue;
        ++docs;
        velto::model::walk_blocks(doc->blocks, [&](const velto::model::Block& b) {
            dividers += std::holds_alternative<velto::model::BlockKind::Divider>(b.kind);
            tables += velto::model::holds_alternative<velto::model::BlockKind::Table>(b.kind);
        });
    }
    ASSERT_EQ(docs, 1u) << err;
    EXPECT_EQ(dividers, 1u) << err;
    EXPECT_EQ(tables, 1u) << err;
    fs::remove_all(home);
}

// The built-in guides in the running program: a library that holds them
// opens on the welcome guide, and the images guide shows its cover photo.
// Both pictures stay in the build folder to be looked at.
TEST(EndToEnd, GuidesOpenWithTheirBlocksAndCover) {
    fs::path home = fs::temp_directory_path() / ("velto-e2e-guides-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    ASSERT_TRUE(velto::guides::install_guides(home / "library"));

    const fs::path log = home / "stderr.txt";
    auto app = Child::spawn({VELTO_MD_BINARY}, child_env(home, shots, "guides.script"), log);
    ASSERT_TRUE(app);
    auto status = app->wait_for(DEADLINE);
    if (!status) app->stop();
    const std::string err = slurp(log);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;

    std::size_t colours[2] = {};
    int i = 0;
    for (const char* name : {"guide-welcome.png", "guide-images.png"}) {
        auto shot = fw::platform::qt::decode_image(slurp(shots / name));
        ASSERT_TRUE(shot) << name << ": " << shot.error() << "\n" << err;
        colours[i++] = colour_count(*shot);
    }
    EXPECT_GT(colours[0], 64u) << "the welcome guide shows almost nothing";
    // The cover's sky gradient alone brings hundreds of colours.
    EXPECT_GT(colours[1], colours[0] + 200) << "the images guide shows no cover";
    fs::remove_all(home);
}

// ---- real keys through the X server

// xdotool against the caller's display; its standard output, none when it failed.
std::optional<std::string> xdotool(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = home / "xdotool.txt";
    fs::remove(out);
    auto rc = run(argv, environment({}, {}), out, 20000ms);
    if (rc != 0) return std::nullopt;
    return slurp(out);
}

// The first block of `doc`, depth first, that `pick` takes.
template <class Pick>
const velto::model::Block* find_block(const velto::model::Document& doc, Pick pick) {
    const velto::model::Block* found = nullptr;
    velto::model::walk_blocks(doc.blocks, [&](const velto::model::Block& b) {
        if (!found && pick(b)) found = &b;
    });
    return found;
}

// The keysym of each character of `text`, in order: Latin-1 as itself,
// anything else as X's Unicode keysym.
std::vector<KeySym> keysyms_of(std::string_view text) {
    std::vector<KeySym> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + std::size_t(k) < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        out.push_back(cp < 0x100 ? KeySym(cp) : KeySym(0x1000000 + cp));
        i += std::size_t(n);
    }
    return out;
}

// Characters the keyboard map lacks, bound to spare key codes all at once
// while nothing is being typed, and unbound again when this ends. xdotool
// alone rebinds one spare key code for every such character as it types; a
// program that reads the new map after the next rebinding has already
// happened sees the key under the wrong character, or under none.
class BoundKeys {
public:
    explicit BoundKeys(std::string_view text) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        int low = 0, high = 0, per = 0;
        XDisplayKeycodes(display_, &low, &high);
        KeySym* map = XGetKeyboardMapping(display_, KeyCode(low), high - low + 1, &per);
        if (!map) return;
        std::vector<KeySym> wanted;
        for (KeySym sym : keysyms_of(text))
            if (XKeysymToKeycode(display_, sym) == 0 && std::ranges::find(wanted, sym) == wanted.end())
                wanted.push_back(sym);
        for (int code = high; code >= low && spare_.size() < wanted.size(); --code) {
            bool empty = true;
            for (int k = 0; k < per; ++k) empty = empty && map[(code - low) * per + k] == NoSymbol;
            if (empty) spare_.push_back(KeyCode(code));
        }
        XFree(map);
        ok_ = spare_.size() == wanted.size();
        for (std::size_t i = 0; i < spare_.size(); ++i) {
            KeySym syms[2] = {wanted[i], wanted[i]};
            XChangeKeyboardMapping(display_, spare_[i], 2, syms, 1);
        }
        XSync(display_, False);
        // The program reads the new map before the first key arrives.
        std::this_thread::sleep_for(1500ms);
    }
    ~BoundKeys() {
        if (!display_) return;
        for (KeyCode code : spare_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code, 2, none, 1);
        }
        XSync(display_, False);
        XCloseDisplay(display_);
        std::this_thread::sleep_for(500ms);
    }
    BoundKeys(const BoundKeys&) = delete;
    BoundKeys& operator=(const BoundKeys&) = delete;
    // Every character has a key.
    bool ok() const { return display_ && ok_; }

private:
    Display* display_;
    std::vector<KeyCode> spare_;
    bool ok_ = false;
};

// The real program on the caller's X server, its window focused, keys sent
// as a keyboard sends them through xdotool.
struct RealKeyboard {
    fs::path home;
    fs::path log;
    std::optional<Child> app;

    explicit RealKeyboard(const std::string& name) {
        home = fs::temp_directory_path() / ("velto-e2e-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "config");
        log = home / "stderr.txt";
    }
    ~RealKeyboard() {
        if (app) app->stop();
        fs::remove_all(home);
    }
    // Starts the program and waits until its first document is open.
    void start() {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server: run under xvfb-run as scripts/test does";
        auto env =
            environment({"VELTO_MD_HOME=", "KZV_",
                         "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "QT_QPA_PLATFORM=", "QT_IM_MODULE=", "XMODIFIERS="},
                        {"VELTO_MD_HOME=" + (home / "library").string(),
                         "XDG_CONFIG_HOME=" + (home / "config").string(), "KZV_NOBLINK=1", "QT_QPA_PLATFORM=xcb",
                         "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0"});
        app = Child::spawn({VELTO_MD_BINARY}, env, log);
        ASSERT_TRUE(app);
        auto window = xdotool(home, {"search", "--sync", "--onlyvisible", "--pid", std::to_string(app->pid())});
        ASSERT_TRUE(window && !window->empty()) << "the window never showed\n" << slurp(log);
        const std::string id = window->substr(0, window->find('\n'));
        ASSERT_TRUE(xdotool(home, {"windowfocus", "--sync", id}));
        // The first document opens after the window shows.
        std::this_thread::sleep_for(3s);
    }
    void keys(std::initializer_list<std::string> chords) {
        std::vector<std::string> args{"key", "--delay", "80"};
        args.insert(args.end(), chords.begin(), chords.end());
        EXPECT_TRUE(xdotool(home, args));
        std::this_thread::sleep_for(600ms);
    }
    void type(const std::string& text) {
        EXPECT_TRUE(xdotool(home, {"type", "--delay", "80", text}));
        std::this_thread::sleep_for(600ms);
    }
    // cmd-q, then the saved documents by title.
    std::map<std::string, velto::model::Document> quit() {
        keys({"ctrl+q"});
        auto status = app->wait_for(DEADLINE);
        if (!status) app->stop();
        app.reset();
        const std::string err = slurp(log);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;
        std::map<std::string, velto::model::Document> saved;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(home / "library" / "docs", ec)) {
            if (entry.path().extension() != ".xml") continue;
            auto doc = velto::docxml::parse_document(slurp(entry.path()));
            EXPECT_TRUE(doc) << entry.path() << ": " << (doc ? "" : doc.error());
            if (doc) saved.emplace(doc->title.plain_text(), std::move(*doc));
        }
        return saved;
    }
};

// "/table" or "/column" and Enter as a keyboard sends them (press and
// release as their own events, the key's text "\r"), then typing: the text
// lands in the new block's first cell or column with nothing before it.
TEST(EndToEnd, RealKeysTypeIntoTheFirstCellOfATypedTableOrColumns) {
    RealKeyboard k("cells");
    k.start();
    if (HasFatalFailure()) return;
    struct Case {
        const char* title;
        const char* query;
    };
    const Case cases[] = {{"Cells", "/table"}, {"Columns", "/column"}};
    for (const Case& c : cases) {
        k.keys({"ctrl+n"});
        std::this_thread::sleep_for(1s);
        k.type(c.title);
        k.keys({"Return"});
        k.type(c.query);
        k.keys({"Return"});
        k.type("Cell A");
    }
    auto saved = k.quit();
    const std::string err = slurp(k.log);
    for (const Case& c : cases) {
        auto it = saved.find(c.title);
        std::string titles;
        for (const auto& [title, doc] : saved) titles += "\"" + title + "\" ";
        ASSERT_NE(it, saved.end()) << c.title << " was not saved; saved: " << titles << "\n" << err;
        const velto::model::BlockList* first = nullptr;
        if (const auto* table =
                find_block(it->second, [](const auto& b) { return b.tag() == velto::model::BlockTag::Table; }))
            first = &velto::model::get<velto::model::Table>(table->kind).rows[0][0].blocks;
        else if (const auto* grid =
                     find_block(it->second, [](const auto& b) { return b.tag() == velto::model::BlockTag::Grid; }))
            first = &grid->children[0].children;
        ASSERT_TRUE(first) << c.query << " inserted no table or columns";
        ASSERT_EQ(first->size(), 1u) << c.query << ": no stray paragraph before the typed text";
        EXPECT_EQ((*first)[0].text.text, "Cell A") << c.query;
    }
}

// Chinese typed as keys, not through an input method: every character
// arrives, line after line. Each character has its own key for the whole
// run (see BoundKeys).
TEST(EndToEnd, RealKeysTypeEveryCharacterOfChineseLines) {
    const std::string line = "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少";
    constexpr int LINES = 5;
    RealKeyboard k("cjk");
    k.start();
    if (HasFatalFailure()) return;
    BoundKeys bound(line);
    ASSERT_TRUE(bound.ok()) << "too few spare key codes for the line";
    k.keys({"ctrl+n"});
    std::this_thread::sleep_for(1s);
    k.type("Chinese lines");
    for (int i = 0; i < LINES; ++i) {
        k.keys({"Return"});
        k.type(line);
    }
    auto saved = k.quit();
    auto it = saved.find("Chinese lines");
    ASSERT_NE(it, saved.end()) << slurp(k.log);
    std::vector<std::string> lines;
    for (const auto& b : it->second.blocks) lines.push_back(b.text.text);
    EXPECT_EQ(lines, std::vector<std::string>(LINES, line));
}

// ---- scripted runs checked on disk ----

// A fresh home for one test: its library, config and shots folders.
fs::path fresh_home(const std::string& name) {
    fs::path home = fs::temp_directory_path() / ("velto-e2e-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "library");
    fs::create_directories(home / "config");
    return home;
}

// Runs the program over `script` against `home`'s library until it quits by
// itself; its standard error, or why it did not end well.
std::expected<std::string, std::string> run_program(const fs::path& home, const std::string& script,
                                                    const fs::path& shots) {
    const fs::path log = home / "stderr.txt";
    fs::remove(log);
    auto app = Child::spawn({VELTO_MD_BINARY}, child_env(home, shots, script), log);
    if (!app) return std::unexpected(std::string("cannot start ") + VELTO_MD_BINARY);
    auto status = app->wait_for(DEADLINE);
    if (!status) app->stop();
    std::string err = slurp(log);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::unexpected("the program did not quit cleanly\n" + err);
    return err;
}

// The documents of a library folder ("docs" or "trash") by id.
std::map<std::string, velto::model::Document> documents_in(const fs::path& folder) {
    std::map<std::string, velto::model::Document> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        EXPECT_TRUE(doc) << entry.path() << ": " << (doc ? "" : doc.error());
        if (doc) out.emplace(entry.path().stem().string(), std::move(*doc));
    }
    return out;
}

// The id of the one document titled `title` among `docs`; empty when none or several.
std::string id_titled(const std::map<std::string, velto::model::Document>& docs, std::string_view title) {
    std::string found;
    for (const auto& [id, doc] : docs) {
        if (doc.title.plain_text() != title) continue;
        if (!found.empty()) return {};
        found = id;
    }
    return found;
}

// The bounds a `find` step printed for `id`, the n-th time it did; none
// when it said the element was not shown.
std::optional<std::array<float, 4>> found_at(const std::string& err, const std::string& id, int nth = 0) {
    const std::string found = "devtools: found " + id + " at ", missing = "devtools: no element " + id + "\n";
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        const std::size_t f = err.find(found, at), m = err.find(missing, at);
        if (f == std::string::npos && m == std::string::npos) return std::nullopt;
        const bool is_found = f < m;
        const std::size_t here = is_found ? f : m;
        if (i == nth) {
            if (!is_found) return std::nullopt;
            std::array<float, 4> b{};
            std::istringstream in(err.substr(here + found.size()));
            in >> b[0] >> b[1] >> b[2] >> b[3];
            return b;
        }
        at = here + 1;
    }
}

// The text toolbar's link button on a selection opens the link panel, and
// the address typed there links the selected text in the saved document.
TEST(EndToEnd, ToolbarLinkButtonOpensTheLinkPanelAndLinksTheSelection) {
    const fs::path home = fresh_home("link");
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    auto err = run_program(home, "link.script", shots);
    ASSERT_TRUE(err) << err.error();
    ASSERT_TRUE(found_at(*err, "tb-link")) << "the selection shows no text toolbar\n" << *err;
    EXPECT_TRUE(found_at(*err, "link-panel", 0)) << "the link button opened no panel\n" << *err;
    EXPECT_FALSE(found_at(*err, "link-panel", 1)) << "Enter in the panel left it open\n" << *err;

    auto docs = documents_in(home / "library" / "docs");
    const std::string id = id_titled(docs, "Link title");
    ASSERT_FALSE(id.empty()) << *err;
    // The runs of the line, each as its length and link.
    std::vector<std::pair<std::size_t, std::string>> runs;
    velto::model::walk_blocks(docs[id].blocks, [&](const velto::model::Block& b) {
        if (b.text.text != "Link me") return;
        for (const auto& run : b.text.runs) runs.emplace_back(run.len, run.style.link.value_or("-"));
    });
    EXPECT_EQ(runs, (std::vector<std::pair<std::size_t, std::string>>{{7, "https://example.com/a"}})) << *err;
    fs::remove_all(home);
}

// Writes a script the test made into `home`; its path, for run_program.
std::string script_file(const fs::path& home, const std::string& name, const std::string& text) {
    const fs::path path = home / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Where the first document row stands inside the sidebar's list.
constexpr float FIRST_ROW_X = 100, FIRST_ROW_Y = 49;

// A row menu belongs to its document. Documents made in a second window
// are listed in the main window as soon as they are written: the first
// moves Alpha down the list at once; the second moves the row whose menu is
// open, so the menu closes. A menu then opened on the first row acts on the
// note it stands beside.
TEST(EndToEnd, ARowMenuActsOnTheDocumentItStandsBesideWhenAnotherWindowSaves) {
    const fs::path home = fresh_home("rowmenu");
    auto first = run_program(
        home, script_file(home, "alpha.script", "key cmd-n\ntype Alpha\nkey enter\ntype first words\nquit\n"), home);
    ASSERT_TRUE(first) << first.error();
    const std::string alpha = id_titled(documents_in(home / "library" / "docs"), "Alpha");
    ASSERT_FALSE(alpha.empty()) << *first;

    const std::string row = "doc-" + alpha;
    const std::string first_row = "doc-list " + std::to_string(FIRST_ROW_X) + " " + std::to_string(FIRST_ROW_Y);
    const std::string script =
        "find doc-list\n"
        "find " +
        row +
        "\n"
        // Alpha in a second window, and a new note made there.
        "rclick " +
        row +
        "\n"
        "click rm-window\n"
        "wait 300\n"
        "window 1\n"
        "key cmd-n\n"
        "type Quick note one\n"
        "key enter\n"
        "type a few words\n"
        "window 0\n"
        "find " +
        row +
        "\n"
        // The menu of the new note's row, then a second note.
        "rclick " +
        first_row +
        "\n"
        "find rm-del\n"
        "window 1\n"
        "key cmd-n\n"
        "type Second note\n"
        "window 0\n"
        "find rm-del\n"
        "shot row-menu-after-second-note\n"
        "window 1\n"
        "key cmd-w\n"
        "window 0\n"
        "rclick " +
        first_row +
        "\n"
        "find rm-del\n"
        "click rm-del\n"
        "click confirm-ok\n"
        "wait 300\n"
        "quit\n";
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    auto err = run_program(home, script_file(home, "rowmenu.script", script), shots);
    ASSERT_TRUE(err) << err.error();

    // Alpha was the first row, where the later right-clicks press.
    auto list = found_at(*err, "doc-list"), before = found_at(*err, row, 0), after = found_at(*err, row, 1);
    ASSERT_TRUE(list && before && after) << *err;
    EXPECT_LE((*before)[1], (*list)[1] + FIRST_ROW_Y);
    EXPECT_GT((*before)[1] + (*before)[3], (*list)[1] + FIRST_ROW_Y);
    EXPECT_GT((*after)[1], (*before)[1]) << "the main window did not list the other window's new note\n" << *err;
    ASSERT_TRUE(found_at(*err, "rm-del", 0)) << "the right-click opened no row menu\n" << *err;
    EXPECT_FALSE(found_at(*err, "rm-del", 1)) << "the menu stayed beside a row it does not belong to\n" << *err;
    EXPECT_TRUE(found_at(*err, "rm-del", 2)) << *err;

    // The delete went to the note the menu stood beside; the others are kept.
    auto docs = documents_in(home / "library" / "docs"), trash = documents_in(home / "library" / "trash");
    EXPECT_FALSE(id_titled(docs, "Alpha").empty()) << *err;
    EXPECT_FALSE(id_titled(docs, "Quick note one").empty()) << *err;
    EXPECT_TRUE(id_titled(docs, "Second note").empty()) << *err;
    EXPECT_FALSE(id_titled(trash, "Second note").empty()) << *err;
    fs::remove_all(home);
}

// A document opened while menus are open: the search dialog's result, picked
// with keys, reveals it under its collapsed parent and closes the mode menu;
// new documents made with cmd-n close the document menu and a row menu.
TEST(EndToEnd, OpeningADocumentRevealsItInTheSidebarAndClosesTheMenus) {
    const fs::path home = fresh_home("opening");
    std::string parent, child, other;
    {
        auto s = velto::store::open_library_at(home / "library");
        ASSERT_TRUE(s) << s.error();
        auto add = [&](const char* title, std::uint64_t modified) {
            auto doc = velto::model::Document::create();
            doc.title = velto::model::RichText::plain(title);
            auto id = velto::store::create_document_with(*s, doc);
            EXPECT_TRUE(id);
            // Written at once: the next create re-reads the index under the
            // library's lock, and a change kept only in memory would be lost.
            s->index[*id].modified = modified;
            EXPECT_TRUE(velto::store::save_index(*s));
            return id.value_or("");
        };
        parent = add("Parent", 1000);
        child = add("Child", 500);
        other = add("Other", 3000);
        s->index[child].parent = parent;
        s->index[other].pinned = true;
        ASSERT_TRUE(velto::store::save_index(*s));
    }
    const std::string script = "find doc-" + child + "\n" + "find doc-" + parent + "\n" +
                               "click doc-mode\n"
                               "find mode-menu\n"
                               "key cmd-j\n"
                               "wait 300\n"
                               "type Child\n"
                               "wait 300\n"
                               "key enter\n"
                               "wait 800\n"
                               "find doc-" +
                               child +
                               "\n"
                               "find mode-menu\n"
                               "shot opened-child\n"
                               "click doc-more\n"
                               "find doc-menu\n"
                               "key cmd-n\n"
                               "wait 800\n"
                               "find doc-menu\n"
                               "rclick pinned-" +
                               other +
                               "\n"
                               "find rm-del\n"
                               "key cmd-n\n"
                               "wait 800\n"
                               "find rm-del\n"
                               "shot created-second\n"
                               "quit\n";
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    auto err = run_program(home, script_file(home, "opening.script", script), shots);
    ASSERT_TRUE(err) << err.error();

    EXPECT_TRUE(found_at(*err, "doc-" + parent)) << *err;
    EXPECT_FALSE(found_at(*err, "doc-" + child, 0)) << "the child showed under its collapsed parent\n" << *err;
    EXPECT_TRUE(found_at(*err, "doc-" + child, 1)) << "opening the child did not reveal it\n" << *err;
    ASSERT_TRUE(found_at(*err, "mode-menu", 0)) << "the mode button opened no menu\n" << *err;
    EXPECT_FALSE(found_at(*err, "mode-menu", 1)) << "opening a document left the mode menu open\n" << *err;
    ASSERT_TRUE(found_at(*err, "doc-menu", 0)) << "the more button opened no document menu\n" << *err;
    EXPECT_FALSE(found_at(*err, "doc-menu", 1)) << "a new document left the document menu open\n" << *err;
    ASSERT_TRUE(found_at(*err, "rm-del", 0)) << "the right-click opened no row menu\n" << *err;
    EXPECT_FALSE(found_at(*err, "rm-del", 1)) << "a new document left the row menu open\n" << *err;

    auto s = velto::store::open_library_at(home / "library");
    ASSERT_TRUE(s) << s.error();
    EXPECT_GT(s->index[child].opened, 0u) << "the search's Enter did not open the child\n" << *err;
    EXPECT_EQ(documents_in(home / "library" / "docs").size(), 5u) << "two new documents beside the three\n" << *err;
    fs::remove_all(home);
}

// The callout bar stands over a hovered callout and hides while the callout
// is dragged by its grip.
TEST(EndToEnd, TheCalloutBarHidesWhileItsCalloutIsDraggedByTheGrip) {
    const fs::path home = fresh_home("callout");
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    auto err = run_program(home, "callout.script", shots);
    ASSERT_TRUE(err) << err.error();
    EXPECT_TRUE(found_at(*err, "callout-bar", 0)) << "the hovered callout shows no bar\n" << *err;
    EXPECT_FALSE(found_at(*err, "callout-bar", 1)) << "the bar stayed over the dragged callout\n" << *err;
    EXPECT_TRUE(found_at(*err, "callout-bar", 2)) << "the bar did not come back after the drag\n" << *err;

    auto docs = documents_in(home / "library" / "docs");
    const std::string id = id_titled(docs, "Callout title");
    ASSERT_FALSE(id.empty()) << *err;
    std::size_t callouts = 0;
    velto::model::walk_blocks(docs[id].blocks, [&](const velto::model::Block& b) {
        callouts += velto::model::holds_alternative<velto::model::BlockKind::Callout>(b.kind);
    });
    EXPECT_EQ(callouts, 1u) << *err;
    fs::remove_all(home);
}

// The pixels of a shot inside `b` (window pixels at scale 1), row by row.
std::vector<std::uint8_t> pixels_in(const fw::Bitmap& shot, const std::array<float, 4>& b) {
    std::vector<std::uint8_t> out;
    const int x0 = std::max(0, int(b[0])), y0 = std::max(0, int(b[1]));
    const int x1 = std::min(int(shot.width), int(b[0] + b[2])), y1 = std::min(int(shot.height), int(b[1] + b[3]));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 4; ++k)
                out.push_back(
                    shot.rgba[(std::size_t(y) * std::size_t(shot.width) + std::size_t(x)) * 4 + std::size_t(k)]);
    return out;
}

// The plus handle's press opens the insert menu with the table's size
// picker unmarked, even when the pointer marked it in an earlier menu that
// Escape closed: the reopened picker looks as a fresh one does.
TEST(EndToEnd, ThePlusPressOpensTheSizePickerUnmarked) {
    const fs::path home = fresh_home("sizepicker");
    const fs::path shots = home / "shots";
    fs::create_directories(shots);
    auto err = run_program(home, "sizepicker.script", shots);
    ASSERT_TRUE(err) << err.error();
    auto fresh_at = found_at(*err, "size-picker", 0), reopened_at = found_at(*err, "size-picker", 1);
    ASSERT_TRUE(fresh_at && reopened_at) << "the table row opened no size picker\n" << *err;
    ASSERT_EQ(*fresh_at, *reopened_at) << *err;
    std::map<std::string, std::vector<std::uint8_t>> picker;
    for (const char* name : {"picker-fresh", "picker-marked", "picker-reopened"}) {
        auto shot = fw::platform::qt::decode_image(slurp(shots / (std::string(name) + ".png")));
        ASSERT_TRUE(shot) << name << ": " << shot.error() << "\n" << *err;
        picker[name] = pixels_in(*shot, *fresh_at);
    }
    ASSERT_FALSE(picker["picker-fresh"].empty());
    EXPECT_NE(picker["picker-marked"], picker["picker-fresh"]) << "the pointer marked no cells";
    EXPECT_EQ(picker["picker-reopened"], picker["picker-fresh"]) << "the reopened picker keeps the old mark";
    fs::remove_all(home);
}

// Script steps that make a page titled `title` and insert `picture` there
// through the slash menu's image row.
std::string picture_page_steps(const std::string& title, const fs::path& picture) {
    return "key cmd-n\ntype " + title + "\nkey enter\npick " + picture.string() + "\ntype /image\nkey enter\n";
}

// A GIF of `w` x `h` in four colours, squares of 8 pixels, written as this
// platform's encoder cannot: its LZW codes start afresh every two pixels, so
// every code stays three bits wide.
std::string striped_gif(std::uint16_t w, std::uint16_t h) {
    auto le16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    std::string out = "GIF89a" + le16(w) + le16(h) + std::string{char(0x91), 0, 0};
    out += std::string("\xff\x40\x40\x40\xc0\x40\x40\x40\xff\xf0\xd0\x30", 12);
    out += "\x2c" + le16(0) + le16(0) + le16(w) + le16(h) + std::string(1, '\0');
    out += '\x02';
    std::string codes;
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](std::uint32_t code) {
        acc |= code << bits;
        bits += 3;
        while (bits >= 8) {
            codes += char(acc & 0xff);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < int(w) * int(h); ++i) {
        if (i % 2 == 0) put(4);
        const int x = i % w, y = i / w;
        put(std::uint32_t((x / 8 + y / 8) % 4));
    }
    put(5);
    if (bits > 0) codes += char(acc & 0xff);
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out += char(n);
        out += codes.substr(at, n);
    }
    out += std::string(1, '\0');
    out += '\x3b';
    return out;
}

// A GIF picked into a new page, opened in the viewer with a click on the
// selected picture and saved with the viewer's download button into a
// folder: the copy takes the name the viewer suggests, image.gif, and the
// picture's own bytes.
TEST(EndToEnd, TheViewersDownloadSavesAGifAsImageGifByteForByte) {
    const fs::path home = fresh_home("gif");
    const fs::path picture = home / "stripes.gif", saved = home / "saved";
    fs::create_directories(saved);
    const std::string gif = striped_gif(160, 96);
    std::ofstream(picture, std::ios::binary) << gif;
    ASSERT_TRUE(fw::platform::qt::decode_image(gif)) << "the test's GIF does not decode";
    const fs::path shots = VELTO_TEST_OUTPUT;
    fs::create_directories(shots);
    const std::string script = picture_page_steps("Gif title", picture) +
                               "wait 1500\n"
                               // The picture stands centred under the title: a click
                               // selects it, the next opens the viewer.
                               "shot gif-inserted\n"
                               "click 780 221\n"
                               "wait 700\n"
                               "click 780 221\n"
                               "wait 500\n"
                               "hover lb-download\n"
                               "find lb-download\n"
                               "shot gif-viewer\n"
                               "pick " +
                               saved.string() +
                               "\n"
                               "click lb-download\n"
                               "wait 1500\n"
                               "quit\n";
    auto err = run_program(home, script_file(home, "gif.script", script), shots);
    ASSERT_TRUE(err) << err.error();
    ASSERT_TRUE(found_at(*err, "lb-download")) << "the viewer did not open\n" << *err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(saved)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"image.gif"}) << *err;
    EXPECT_TRUE(slurp(saved / "image.gif") == gif) << "the saved copy is not the picture's bytes\n" << *err;
    fs::remove_all(home);
}

// The document icon through the page header and the emoji picker: an icon
// chosen, an edit, another icon, then undo. The page shows the first icon
// again, and the saved document keeps it.
TEST(EndToEnd, UndoBringsBackTheEarlierDocumentIcon) {
    const fs::path home = fresh_home("icon");
    const fs::path shots = home / "shots";
    fs::create_directories(shots);
    const auto first = velto::emoji::search_emoji("rocket"), second = velto::emoji::search_emoji("tada");
    ASSERT_FALSE(first.empty() || second.empty());
    ASSERT_NE(first[0]->emoji, second[0]->emoji);
    const std::string script =
        "key cmd-n\n"
        "type Icon title\n"
        "key enter\n"
        "type first words\n"
        "hover editor-page 300 40\n"
        // Adding an icon opens the picker; the first icon is chosen there.
        "click add-doc-icon\n"
        "wait 300\n"
        "find emoji-picker\n"
        "type rocket\n"
        "wait 300\n"
        "click emoji-0\n"
        "wait 300\n"
        "hover editor-page 600 500\n"
        "shot icon-first\n"
        // An edit, then the second icon.
        "key enter\n"
        "type more words\n"
        "wait 300\n"
        "click doc-icon\n"
        "wait 300\n"
        "type tada\n"
        "wait 300\n"
        "click emoji-0\n"
        "wait 300\n"
        "hover editor-page 600 500\n"
        "shot icon-second\n"
        "key cmd-z\n"
        "wait 300\n"
        "hover editor-page 600 500\n"
        "find doc-icon\n"
        "shot icon-undone\n"
        "wait 800\n"
        "quit\n";
    auto err = run_program(home, script_file(home, "icon.script", script), shots);
    ASSERT_TRUE(err) << err.error();
    ASSERT_TRUE(found_at(*err, "emoji-picker")) << "the icon opened no picker\n" << *err;
    const auto icon = found_at(*err, "doc-icon");
    ASSERT_TRUE(icon) << "the undo took the icon away\n" << *err;

    auto docs = documents_in(home / "library" / "docs");
    const std::string id = id_titled(docs, "Icon title");
    ASSERT_FALSE(id.empty()) << *err;
    EXPECT_EQ(docs[id].icon, std::optional<std::string>(std::string(first[0]->emoji))) << *err;
    EXPECT_EQ(docs[id].plain_text().find("more words"), std::string::npos) << "the undo kept the edit\n" << *err;

    // On the screen too: the icon drawn after the undo is the first one.
    std::map<std::string, std::vector<std::uint8_t>> drawn;
    for (const char* name : {"icon-first", "icon-second", "icon-undone"}) {
        auto shot = fw::platform::qt::decode_image(slurp(shots / (std::string(name) + ".png")));
        ASSERT_TRUE(shot) << name << ": " << shot.error() << "\n" << *err;
        drawn[name] = pixels_in(*shot, *icon);
    }
    EXPECT_NE(drawn["icon-second"], drawn["icon-first"]) << "the second icon looks like the first";
    EXPECT_EQ(drawn["icon-undone"], drawn["icon-first"]) << "the page does not show the first icon again";
    fs::remove_all(home);
}

// ---- what the X server shows

// The X screen's pixels inside `b` (screen coordinates), as RGBA rows.
std::optional<fw::Bitmap> grab_screen(const std::array<int, 4>& b) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    // A part outside the screen is an X error, which ends the process.
    const int x = std::max(0, b[0]), y = std::max(0, b[1]);
    const int w = std::min(b[2], DisplayWidth(display, DefaultScreen(display)) - x);
    const int h = std::min(b[3], DisplayHeight(display, DefaultScreen(display)) - y);
    if (w <= 0 || h <= 0) {
        XCloseDisplay(display);
        return std::nullopt;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    std::optional<fw::Bitmap> out;
    if (image && image->bits_per_pixel == 32) {
        fw::Bitmap shot{w, h, {}};
        shot.rgba.reserve(std::size_t(w) * std::size_t(h) * 4);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const unsigned long px = XGetPixel(image, col, row);
                shot.rgba.insert(shot.rgba.end(),
                                 {std::uint8_t(px >> 16), std::uint8_t(px >> 8), std::uint8_t(px), 255});
            }
        out = std::move(shot);
    }
    if (image) XDestroyImage(image);
    XCloseDisplay(display);
    return out;
}

// Waits until the program's log holds a `find` step's answer for `id`; the log then.
std::optional<std::string> await_find(const fs::path& log, const std::string& id) {
    for (auto until = std::chrono::steady_clock::now() + DEADLINE; std::chrono::steady_clock::now() < until;) {
        std::string text = slurp(log);
        if (text.find("devtools: found " + id + " at ") != std::string::npos ||
            text.find("devtools: no element " + id + "\n") != std::string::npos)
            return text;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// A picture on the page stays drawn on the screen behind the move dialog and
// the document information. The script inserts the picture and says where
// the buttons are; the presses and keys after that come through the X
// server, and the pictures are the X server's own, light in Chinese and
// dark in English.
TEST(EndToEnd, APictureStaysOnTheScreenBehindTheMoveDialogAndTheDocumentInformation) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server: run under xvfb-run as scripts/test does";
    struct Look {
        const char* name;
        const char* appearance;
        bool english;
    };
    for (const Look& l : {Look{"light-zh", "light", false}, Look{"dark-en", "dark", true}}) {
        SCOPED_TRACE(l.name);
        const fs::path home = fresh_home(std::string("behind-") + l.name);
        const fs::path picture = home / "dunes.png";
        {
            fw::Bitmap b{640, 360, {}};
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x)
                    b.rgba.insert(b.rgba.end(),
                                  {std::uint8_t(x * 255 / b.width), 120, std::uint8_t(200 - y * 150 / b.height), 255});
            auto png = fw::platform::qt::encode_png(b);
            ASSERT_TRUE(png);
            std::ofstream(picture, std::ios::binary) << *png;
        }
        std::ofstream(home / "library" / "preferences.json")
            << "{\n  \"theme\": \"\",\n  \"feishu\": true,\n  \"english\": " << (l.english ? "true" : "false")
            << ",\n  \"remote_images\": true,\n  \"quick_hotkey\": true,\n  \"auto_update\": true,\n"
               "  \"appearance\": \""
            << l.appearance << "\"\n}";
        const std::string script = picture_page_steps("Dunes", picture) +
                                   "wait 2000\n"
                                   "find doc-more\n"
                                   "click doc-more\n"
                                   "wait 300\n"
                                   "find dm-move\n"
                                   "find dm-info\n"
                                   "click doc-more\n"
                                   "wait 300\n"
                                   "find doc-menu\n"
                                   "wait 60000\n"
                                   "quit\n";
        const fs::path log = home / "stderr.txt";
        auto app =
            Child::spawn({VELTO_MD_BINARY}, child_env(home, home, script_file(home, "behind.script", script)), log);
        ASSERT_TRUE(app);
        auto err = await_find(log, "doc-menu");
        ASSERT_TRUE(err) << "the script never reached its wait\n" << slurp(log);
        ASSERT_FALSE(found_at(*err, "doc-menu")) << "the document menu stayed open\n" << *err;
        const auto more = found_at(*err, "doc-more"), move = found_at(*err, "dm-move"),
                   info = found_at(*err, "dm-info");
        ASSERT_TRUE(more && move && info) << *err;
        auto window = xdotool(home, {"search", "--onlyvisible", "--pid", std::to_string(app->pid())});
        ASSERT_TRUE(window && !window->empty()) << *err;
        const std::string id = window->substr(0, window->find('\n'));
        auto geometry = xdotool(home, {"getwindowgeometry", "--shell", id});
        ASSERT_TRUE(geometry) << *err;
        // X, Y, WIDTH and HEIGHT, one line each after WINDOW.
        std::array<int, 4> main{};
        const std::array<std::string, 4> keys{"\nX=", "\nY=", "\nWIDTH=", "\nHEIGHT="};
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (auto at = geometry->find(keys[k]); at != std::string::npos)
                main[k] = std::stoi(geometry->substr(at + keys[k].size()));
        ASSERT_GT(main[2], 0) << *geometry;
        auto click = [&](const std::array<float, 4>& b) {
            EXPECT_TRUE(xdotool(home, {"mousemove", "--window", id, std::to_string(int(b[0] + b[2] / 2)),
                                       std::to_string(int(b[1] + b[3] / 2)), "click", "1"}));
            std::this_thread::sleep_for(700ms);
        };
        auto key = [&](const char* chord) {
            EXPECT_TRUE(xdotool(home, {"key", "--clearmodifiers", chord}));
            std::this_thread::sleep_for(1500ms);
        };
        // How many colours the main window shows: the picture's gradient
        // brings thousands, the page and its chrome a few hundred.
        std::map<std::string, std::size_t> colours;
        auto look = [&](const std::string& name) {
            std::this_thread::sleep_for(1500ms);
            auto shot = grab_screen(main);
            ASSERT_TRUE(shot) << name;
            colours[name] = colour_count(*shot);
            auto png = fw::platform::qt::encode_png(*shot);
            if (png)
                std::ofstream(fs::path(VELTO_TEST_OUTPUT) / ("behind-" + name + "-" + l.name + ".png"),
                              std::ios::binary)
                    << *png;
        };
        fs::create_directories(VELTO_TEST_OUTPUT);
        (void)xdotool(home, {"windowfocus", "--sync", id});
        look("page");
        click(*more);
        click(*move);
        look("move");
        key("Escape");
        click(*more);
        click(*info);
        look("info");
        key("Escape");
        key("ctrl+q");
        auto status = app->wait_for(DEADLINE);
        if (!status) app->stop();
        for (const auto& [name, count] : colours) EXPECT_GT(count, 2000u) << name << ": the picture is gone";
        EXPECT_GT(colours["page"], 2000u) << "the picture never showed\n" << slurp(log);
        fs::remove_all(home);
    }
}

}  // namespace
