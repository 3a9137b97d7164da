// The real program in script mode against a fresh library: it must type,
// save, take its screenshot and quit by itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <thread>

#include "core/docxml/docxml.hpp"
#include "src/guides/guides.hpp"
#include "framework/platform/qt/painter.hpp"
#include "tests/src/devtools/e2e_process.hpp"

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
        std::string("KZV_SCRIPT=") + VELTO_FIXTURES + "/devtools/" + script,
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
            tables += std::holds_alternative<velto::model::BlockKind::Table>(b.kind);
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

// "/table" or "/column" and Enter as a keyboard sends them (press and
// release as their own events, the key's text "\r"), then typing: the text
// lands in the new block's first cell or column with nothing before it.
TEST(EndToEnd, RealKeysTypeIntoTheFirstCellOfATypedTableOrColumns) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server: run under xvfb-run as scripts/test does";
    fs::path home = fs::temp_directory_path() / ("velto-e2e-cells-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    const fs::path log = home / "stderr.txt";
    auto env = environment({"VELTO_MD_HOME=", "KZV_",
                            "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "QT_QPA_PLATFORM=", "QT_IM_MODULE=", "XMODIFIERS="},
                           {"VELTO_MD_HOME=" + (home / "library").string(),
                            "XDG_CONFIG_HOME=" + (home / "config").string(), "KZV_NOBLINK=1", "QT_QPA_PLATFORM=xcb",
                            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0"});
    auto app = Child::spawn({VELTO_MD_BINARY}, env, log);
    ASSERT_TRUE(app);
    auto window = xdotool(home, {"search", "--sync", "--onlyvisible", "--pid", std::to_string(app->pid())});
    ASSERT_TRUE(window && !window->empty()) << "the window never showed\n" << slurp(log);
    const std::string id = window->substr(0, window->find('\n'));
    ASSERT_TRUE(xdotool(home, {"windowfocus", "--sync", id}));
    // The first document opens after the window shows.
    std::this_thread::sleep_for(3s);

    struct Case {
        const char* title;
        const char* query;
    };
    const Case cases[] = {{"Cells", "/table"}, {"Columns", "/column"}};
    auto keys = [&](std::initializer_list<std::string> chords) {
        std::vector<std::string> args{"key", "--delay", "80"};
        args.insert(args.end(), chords.begin(), chords.end());
        EXPECT_TRUE(xdotool(home, args));
        std::this_thread::sleep_for(600ms);
    };
    auto type = [&](const std::string& text) {
        EXPECT_TRUE(xdotool(home, {"type", "--delay", "80", text}));
        std::this_thread::sleep_for(600ms);
    };
    for (const Case& c : cases) {
        keys({"ctrl+n"});
        std::this_thread::sleep_for(1s);
        type(c.title);
        keys({"Return"});
        type(c.query);
        keys({"Return"});
        type("Cell A");
    }
    keys({"ctrl+q"});
    auto status = app->wait_for(DEADLINE);
    if (!status) app->stop();
    const std::string err = slurp(log);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;

    std::map<std::string, velto::model::Document> saved;
    for (const auto& entry : fs::directory_iterator(home / "library" / "docs")) {
        if (entry.path().extension() != ".xml") continue;
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error();
        saved.emplace(doc->title.plain_text(), std::move(*doc));
    }
    for (const Case& c : cases) {
        auto it = saved.find(c.title);
        std::string titles;
        for (const auto& [title, doc] : saved) titles += "\"" + title + "\" ";
        ASSERT_NE(it, saved.end()) << c.title << " was not saved; saved: " << titles << "\n" << err;
        const velto::model::BlockList* first = nullptr;
        if (const auto* table =
                find_block(it->second, [](const auto& b) { return b.tag() == velto::model::BlockTag::Table; }))
            first = &std::get<velto::model::Table>(table->kind).rows[0][0].blocks;
        else if (const auto* grid =
                     find_block(it->second, [](const auto& b) { return b.tag() == velto::model::BlockTag::Grid; }))
            first = &grid->children[0].children;
        ASSERT_TRUE(first) << c.query << " inserted no table or columns";
        ASSERT_EQ(first->size(), 1u) << c.query << ": no stray paragraph before the typed text";
        EXPECT_EQ((*first)[0].text.text, "Cell A") << c.query;
    }
    fs::remove_all(home);
}

}  // namespace
