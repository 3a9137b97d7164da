/*
 * Checks how shortcut overrides travel between a JSON file, a map in memory and the keymap. The
 * fixture registers the actions and binds the default tables in a fixed order; load_shortcuts then
 * captures those defaults and applies the stored keys on top. Tests change keys through
 * set_shortcut and look at the outcome as file bytes, as s.overrides or as keymap contents. The
 * plain TEST cases cover tables, parser, writer and labels, which need no keymap. The language
 * flag settings::ENGLISH is shared by the whole process, so a test that sets it puts the old value
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/flags/flags.hpp"
#include "core/store/files.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::shortcuts {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes, so comparisons are exact down to line ends. A file that cannot be opened reads
// as an empty string, which lets a test compare before and after even when nothing has been saved
// yet.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The start-up keymap: a few text-field, image-viewer and workspace chords
// around the editor's own tables, all bound in this platform's form.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_actions(registry));
        // Process id and test name keep test processes that run side by side out of each other's
        // folder. The remove_all below clears what an aborted run with the same id may have left.
        dir = fs::temp_directory_path() / ("velto-shortcuts-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "shortcuts.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The order of these calls is part of what the tests expect: keys_of, the list of clashing
    // actions and the rows of the settings page all come out in binding order, with the text
    // field's entries ahead of the editor's.
    void bind_defaults() {
        const ChordSpec field[] = {{"cmd-c", "field::Copy", "TextField"}, {"cmd-a", "field::SelectAll", "TextField"}};
        const ChordSpec lightbox[] = {{"cmd-0", "image_viewer::LbFit", "Lightbox"}};
        // nullopt means no context; keys_of and snapshot print that as nothing before the bar, as
        // in "|f11".
        const ChordSpec workspace[] = {{"f11", "workspace::ToggleFullScreen", std::nullopt},
                                       {"cmd-n", "workspace::NewDoc", std::nullopt},
                                       {"cmd-,", "workspace::OpenSettings", std::nullopt}};
        ASSERT_TRUE(bind_localized(keymap, registry, field));
        ASSERT_TRUE(default_editor_bindings(keymap, registry));
        ASSERT_TRUE(bind_localized(keymap, registry, lightbox));
        ASSERT_TRUE(bind_localized(keymap, registry, workspace));
        ASSERT_TRUE(global_bindings(keymap, registry));
    }
    // The defaults must be bound before load_shortcuts runs, since it captures them from the
    // keymap. The temporary stream is closed at the end of its statement, so the content is on
    // disk by then. Without content no file is written, which is the first-start case. Call it
    // once per test, as it binds the defaults each time.
    Shortcuts load(std::optional<std::string> content = std::nullopt) {
        if (content) std::ofstream(file, std::ios::binary) << *content;
        bind_defaults();
        return load_shortcuts(keymap, registry, file);
    }
    // "context|keys" of every binding of the action, in keymap order.
    std::vector<std::string> keys_of(std::string_view action) const {
        std::vector<std::string> out;
        // The optional is dereferenced unchecked, so the name passed in must be a registered
        // action.
        const auto id = *registry.id_of(action);
        for (const auto& b : keymap.bindings())
            if (b.action == id) out.push_back(b.context.value_or("") + "|" + b.text());
        return out;
    }
    // Holds action, context and keys of the whole keymap in order, so two equal snapshots also
    // mean that no binding changed its place.
    std::vector<std::string> snapshot() const {
        std::vector<std::string> out;
        for (const auto& b : keymap.bindings())
            out.push_back(std::string(registry.name_of(b.action)) + "|" + b.context.value_or("") + "|" + b.text());
        return out;
    }

    fw::ActionRegistry registry;
    fw::Keymap keymap;
    fs::path dir, file;
};

// Pins the size of each batch, so adding or dropping an editor binding means changing a number
// here. The set folds an action bound several times or in both contexts into one entry, and its
// size must match the number of "editor::" names in the catalogue.
TEST(Tables, EditorTablesAsListed) {
    auto batches = editor_binding_batches();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].size(), 34u);
    EXPECT_EQ(batches[1].size(), 34u);
    EXPECT_EQ(batches[2].size(), 53u);
    EXPECT_EQ(batches[3].size(), 3u);
    std::set<std::string_view> actions;
    for (const auto& batch : batches)
        for (const auto& b : batch) actions.insert(b.action);
    std::size_t editor_actions = 0;
    // The bool from starts_with adds 1 for a match and 0 otherwise.
    for (auto name : ACTION_NAMES) editor_actions += name.starts_with("editor::");
    EXPECT_EQ(actions.size(), editor_actions);
    EXPECT_EQ(*batches[1][0].context, "EditorRO");
}

// The tables are written with "cmd" and come out as "ctrl": "cmd-c" is listed as "ctrl-c". An
// action that also works in read-only text has a second entry under EditorRO, while InlineCode has
// just the editable one.
TEST_F(Store, StartupKeymapInThisPlatformsForm) {
    bind_defaults();
    EXPECT_EQ(keys_of("editor::MoveLeft"), (std::vector<std::string>{"Editor|left", "EditorRO|left"}));
    EXPECT_EQ(keys_of("editor::SelectAll"), (std::vector<std::string>{"Editor|ctrl-a", "EditorRO|ctrl-a"}));
    EXPECT_EQ(keys_of("editor::InlineCode"), (std::vector<std::string>{"Editor|ctrl-shift-c"}));
    EXPECT_EQ(keys_of("editor::Backspace"), (std::vector<std::string>{"Editor|backspace", "Editor|shift-backspace"}));
    EXPECT_EQ(keys_of("editor::Copy"),
              (std::vector<std::string>{"Editor|ctrl-c", "EditorRO|ctrl-c", "Editor|ctrl-insert"}));
    EXPECT_EQ(keys_of("editor::DocStart"), (std::vector<std::string>{"Editor|ctrl-home", "EditorRO|ctrl-home"}));
    // The second key comes from global_bindings, the one call made after the workspace table.
    EXPECT_EQ(keys_of("workspace::NewDoc"), (std::vector<std::string>{"|ctrl-n", "|ctrl-alt-n"}));
}

// One bad member does not cost the user the others: {"editor::Bold": 5, "editor::Italic":
// "ctrl-j"} still yields Italic, with damaged set. A repeated name keeps its last value and also
// counts as damage. Text that is not a complete JSON object, an empty file and invalid UTF-8 give
// an empty map. An empty string is a sound value, not damage.
TEST(File, ReadingKeepsEveryStringMember) {
    struct Case {
        std::string_view bytes;
        Overrides map;
        bool damaged;
    } cases[] = {
        {"{}", {}, false},
        {R"({"editor::Bold": "ctrl-shift-b", "global": ""})",
         {{"editor::Bold", "ctrl-shift-b"}, {"global", ""}},
         false},
        {R"({"editor::Bold": 5, "editor::Italic": "ctrl-j"})", {{"editor::Italic", "ctrl-j"}}, true},
        {R"({"editor::Bold": ["x"], "a": {"b": "c"}, "editor::Cut": null})", {}, true},
        {R"({"editor::Bold": "a", "editor::Bold": "b"})", {{"editor::Bold", "b"}}, true},
        {R"({"editor::Bold": "ctrl-b")", {}, true},
        {R"(["ctrl-b"])", {}, true},
        {"\"x\"", {}, true},
        {"", {}, true},
        {"{\"editor::Bold\": \"\xff\"}", {}, true},
    };
    for (const auto& c : cases) {
        auto read = parse_overrides(c.bytes);
        EXPECT_EQ(read.map, c.map) << c.bytes;
        EXPECT_EQ(read.damaged, c.damaged) << c.bytes;
    }
}

// The output has two-space indents, no line end after the last brace, and names in byte order
// whatever order they were given in, so "editor::B" precedes "editor::Bold". An empty map is
// written as "{}", and a quote inside a value is escaped.
TEST(File, WritingIsSortedAndExact) {
    EXPECT_EQ(write_overrides({}), "{}");
    EXPECT_EQ(write_overrides({{"global", "cmd-space"}, {"editor::Bold", ""}, {"editor::B", "ctrl-\"x"}}),
              "{\n  \"editor::B\": \"ctrl-\\\"x\",\n  \"editor::Bold\": \"\",\n  \"global\": \"cmd-space\"\n}");
    // The empty value must survive the round trip, because it means "no keys" and not "use the
    // default".
    Overrides round = {{"workspace::NewDoc", "ctrl-k ctrl-n"}, {"editor::Bold", ""}};
    EXPECT_EQ(parse_overrides(write_overrides(round)).map, round);
}

// Loading a damaged file keeps its readable members and raises file_damaged. The first save then
// moves the user's original bytes to a "corrupt-" name before writing the new file, so the
// unreadable Bold entry is still there to recover by hand.
TEST_F(Store, DamagedFileSetAsideBeforeTheNextWrite) {
    const std::string damaged = R"({"editor::Bold": 5, "editor::Italic": "ctrl-j"})";
    auto s = load(damaged);
    EXPECT_TRUE(s.file_damaged);
    EXPECT_EQ(keys_of("editor::Italic"), (std::vector<std::string>{"Editor|ctrl-j"}));
    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Underline", "ctrl-alt-u"));
    EXPECT_EQ(slurp(file), "{\n  \"editor::Italic\": \"ctrl-j\",\n  \"editor::Underline\": \"ctrl-alt-u\"\n}");
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("shortcuts.json.corrupt-")) aside.push_back(e.path());
    // One copy is expected, byte for byte what was loaded, next to the new file.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), damaged);
    // No temporary file may be left in the folder after a successful save.
    EXPECT_FALSE(fs::exists(dir / "shortcuts.json.tmp"));
    // A sound file is simply replaced from then on.
    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Underline", std::nullopt));
    EXPECT_EQ(slurp(file), "{\n  \"editor::Italic\": \"ctrl-j\"\n}");
}

// Covers the kinds of stored value in one load. An empty value unbinds Bold, an unparsable one
// leaves Italic on its default, and an unknown action is passed over; none of these marks the file
// as damaged. Copy has three default bindings and the new keys replace the text in each, which is
// why the same Editor entry shows up twice.
TEST_F(Store, OverridesApplyInEveryContextOfTheAction) {
    auto s = load(R"({"editor::Bold": "", "editor::Copy": "ctrl-shift-c ctrl-c", "editor::Italic": "hyper-i",
                     "editor::Unknown": "ctrl-q", "workspace::ToggleFullScreen": "f1 f2 f3 f4 f5"})");
    EXPECT_FALSE(s.file_damaged);
    EXPECT_TRUE(keys_of("editor::Bold").empty());
    EXPECT_EQ(keys_of("editor::Copy"),
              (std::vector<std::string>{"Editor|ctrl-shift-c ctrl-c", "EditorRO|ctrl-shift-c ctrl-c",
                                        "Editor|ctrl-shift-c ctrl-c"}));
    EXPECT_EQ(keys_of("editor::Italic"), (std::vector<std::string>{"Editor|ctrl-i"}));
    // Stored values are bound as the user wrote them, rules or not.
    EXPECT_EQ(keys_of("workspace::ToggleFullScreen"), (std::vector<std::string>{"|f1 f2 f3 f4 f5"}));
    // shortcut_hint takes neither the store nor the keymap, so it answers from state that loading
    // has set up. A cleared action gives an empty hint, keys that parse are spelled out with
    // strokes joined by a comma, and keys that do not parse are shown as typed. The second
    // argument comes back unchanged when there is no override.
    EXPECT_EQ(shortcut_hint("editor::Bold", "⌘ + B"), "");
    EXPECT_EQ(shortcut_hint("editor::Copy", "⌘ + C"), "Shift + Control + C, Control + C");
    EXPECT_EQ(shortcut_hint("editor::Italic", "⌘ + I"), "hyper-i");
    EXPECT_EQ(shortcut_hint("editor::Underline", "⌘ + U"), "⌘ + U");
}

// global_hotkey gets a path and reads the file anew, so a change on disk is seen without another
// load. With no file it answers "cmd-space"; a stored empty string means no hotkey and is not
// replaced by that default.
TEST_F(Store, HotkeyReadFromTheFile) {
    auto s = load();
    EXPECT_TRUE(keymap.bindings().size() == s.defaults.size());
    EXPECT_EQ(global_hotkey(file), "cmd-space");
    // The bad Bold member makes the file damaged, yet the "global" value is still used.
    std::ofstream(file) << R"({"global": "", "editor::Bold": 1})";
    EXPECT_EQ(global_hotkey(file), "");
    // NewDoc has two default bindings, and the text is that of the first. An action with no
    // default gives an empty text, and the hotkey keeps "cmd" where the others read "ctrl".
    EXPECT_EQ(default_keys_text(s.defaults, "workspace::NewDoc"), "ctrl-n");
    EXPECT_EQ(default_keys_text(s.defaults, "workspace::ToggleFullScreen"), "f11");
    EXPECT_EQ(default_keys_text(s.defaults, "editor::TurnH1"), "ctrl-alt-1");
    EXPECT_EQ(default_keys_text(s.defaults, "workspace::Quit"), "");
    EXPECT_EQ(default_keys_text(s.defaults, "global"), "cmd-space");
}

// Walks one action through accepted and refused keys. The first stroke needs cmd, ctrl or alt;
// shift and fn alone do not count, while later strokes are free, so "ctrl-k s" passes. The global
// hotkey and the reserved chord are refused as a first stroke too, as in "cmd-space cmd-k".
// "ctrl-a" is SelectAll's default and is accepted all the same, because a clash takes keys away
// instead of refusing.
TEST_F(Store, RulesOfARecordedShortcut) {
    auto s = load();
    const auto four = std::string("Use up to four strokes, or one for a global shortcut");
    const auto first = std::string("Start with ⌘, ⌃ or ⌥");
    const auto global = std::string("Change the global quick note shortcut first");
    const auto reserved = std::string("⌘ ⌥ Space is reserved for opening the last document");
    struct Case {
        std::string_view keys;
        std::string error;  // empty: accepted
    } cases[] = {
        {"ctrl-k ctrl-a ctrl-b ctrl-c ctrl-d", four},
        {"ctrl-k ctrl-a ctrl-b ctrl-c", ""},
        {"shift-a", first},
        {"fn-f1", first},
        {"ctrl-a", ""},
        {"alt-x", ""},
        {"ctrl-k s", ""},
        {"cmd-space", global},
        {"cmd-space cmd-k", global},
        {"cmd-alt-space", reserved},
        {"cmd-alt-space x", reserved},
    };
    bool was = settings::ENGLISH.load();
    settings::ENGLISH = true;
    for (const auto& c : cases) {
        // Read anew for each case, since accepted keys rewrite the file; a refused one must leave
        // it untouched.
        std::string before = slurp(file);
        auto r = set_shortcut(s, keymap, "editor::Strike", c.keys);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.keys;
        if (!r) {
            EXPECT_EQ(slurp(file), before) << c.keys;
        }
    }
    settings::ENGLISH = false;
    auto r = set_shortcut(s, keymap, "editor::Strike", "shift-a");
    EXPECT_EQ(r.error(), "第一组请包含 ⌘、⌃ 或 ⌥");
    settings::ENGLISH = was;
    // The language is back to its old value here, so the check looks just for the stroke that
    // could not be parsed.
    auto bad = set_shortcut(s, keymap, "editor::Strike", "ctrl-k hyper-q");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("hyper-q"), std::string::npos);
}

// While the stored hotkey cannot be parsed, new keys are refused. An empty value has no keys that
// could meet the hotkey, so clearing still works.
TEST_F(Store, StoredHotkeyThatDoesNotParseBlocksChanges) {
    auto s = load(R"({"global": "hyper-space"})");
    EXPECT_FALSE(set_shortcut(s, keymap, "editor::Strike", "ctrl-alt-x"));
    EXPECT_TRUE(set_shortcut(s, keymap, "editor::Strike", ""));
}

// conflicting_actions reports in binding order who would lose keys and leaves out the action being
// changed: Copy on "ctrl-c" lists just field::Copy. A labelled action counts in any context, an
// unlabelled one just in a shared context. The global hotkey has no such limit, so on "ctrl-0" it
// does hit the image viewer's binding.
TEST_F(Store, ClashingActionsLoseTheirKeys) {
    auto s = load();
    struct Case {
        std::string_view action, keys;
        std::vector<std::string> losers;
    } cases[] = {
        {"editor::Italic", "ctrl-b", {"editor::Bold"}},
        // The image viewer's Ctrl+0 is unlabelled and in another context.
        {"editor::TurnText", "ctrl-0", {}},
        {"editor::Undo", "ctrl-c", {"field::Copy", "editor::Copy"}},
        {"editor::Copy", "ctrl-c", {"field::Copy"}},
        // Unlabelled, but in the same context.
        {"editor::Bold", "escape", {"editor::Escape"}},
        {"editor::Bold", "ctrl-k ctrl-s", {"editor::Link"}},
        {"editor::Bold", "ctrl-s", {"editor::Save"}},
        {"global", "ctrl-0", {"image_viewer::LbFit"}},
    };
    for (const auto& c : cases) EXPECT_EQ(conflicting_actions(s, c.action, c.keys), c.losers) << c.keys;

    // Overrides count as well as defaults, and a prefix clashes in either direction: "ctrl-k
    // ctrl-s" is the start of Link's new three strokes, and Save's "ctrl-s" is the start of
    // "ctrl-s ctrl-k".
    s.overrides["editor::Link"] = "ctrl-k ctrl-s ctrl-x";
    EXPECT_EQ(conflicting_actions(s, "editor::Bold", "ctrl-k ctrl-s"), std::vector<std::string>{"editor::Link"});
    EXPECT_TRUE(conflicting_actions(s, "editor::Bold", "ctrl-s ctrl-k").size() == 1);  // Save's ctrl-s is a prefix
    // Emptied so that the saved file below holds just what set_shortcut adds.
    s.overrides.clear();

    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Italic", "ctrl-b"));
    // The loser is stored with an empty value; otherwise Bold's default ctrl-b would be bound
    // again on the next load.
    EXPECT_EQ(slurp(file), "{\n  \"editor::Bold\": \"\",\n  \"editor::Italic\": \"ctrl-b\"\n}");
    EXPECT_TRUE(keys_of("editor::Bold").empty());
    EXPECT_EQ(keys_of("editor::Italic"), (std::vector<std::string>{"Editor|ctrl-b"}));
}

// Keys equal to the default are not stored: "cmd-i" turns into "ctrl-i", which Italic already has,
// so just two overrides remain. Passing nullopt drops an override, and once both are gone the
// keymap must match the starting one in order as well.
TEST_F(Store, ResetRestoresTheCapturedDefaults) {
    auto s = load();
    const auto start = snapshot();
    ASSERT_TRUE(set_shortcut(s, keymap, "workspace::ToggleFullScreen", "ctrl-alt-f"));
    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Bold", ""));
    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Italic", "cmd-i"));  // its default, spelled "cmd"
    EXPECT_EQ(s.overrides, (Overrides{{"editor::Bold", ""}, {"workspace::ToggleFullScreen", "ctrl-alt-f"}}));
    EXPECT_NE(snapshot(), start);
    // A default without a modifier ("f11") is restored all the same.
    ASSERT_TRUE(set_shortcut(s, keymap, "workspace::ToggleFullScreen", std::nullopt));
    ASSERT_TRUE(set_shortcut(s, keymap, "editor::Bold", std::nullopt));
    EXPECT_EQ(slurp(file), "{}");
    EXPECT_EQ(snapshot(), start);
    // Recording "f11" by hand still needs a modifier.
    EXPECT_FALSE(set_shortcut(s, keymap, "workspace::ToggleFullScreen", "f11"));
}

// Quit has no default keys, so clearing it changes nothing and adds no member. OpenSettings has
// one, so its empty value must be stored to keep the default away.
TEST_F(Store, ClearingAnActionWithoutDefaultsLeavesNoMember) {
    auto s = load();
    ASSERT_TRUE(set_shortcut(s, keymap, "workspace::Quit", ""));
    EXPECT_EQ(slurp(file), "{}");
    ASSERT_TRUE(set_shortcut(s, keymap, "workspace::OpenSettings", ""));
    EXPECT_EQ(slurp(file), "{\n  \"workspace::OpenSettings\": \"\"\n}");
}

TEST_F(Store, FailedSaveChangesNothing) {
    auto s = load();
    const auto start = snapshot();
    // The folder does not exist, so the save fails. Neither the overrides nor the keymap may then
    // hold the new keys, or the session would differ from the file.
    s.file = dir / "missing-folder" / "shortcuts.json";
    EXPECT_FALSE(set_shortcut(s, keymap, "editor::Bold", "ctrl-alt-b"));
    EXPECT_TRUE(s.overrides.empty());
    EXPECT_EQ(snapshot(), start);
}

// The part after "::" picks the label, its group number and both languages. Names without a label
// give nullopt, among them TurnH0, although TurnH7 has one.
TEST(Labels, ByLastComponent) {
    struct Case {
        std::string_view name;
        std::optional<ActionLabel> label;
    } cases[] = {
        {"editor::TurnH7", ActionLabel{4, "7 级标题", "Heading 7"}},
        {"workspace::HideApp", ActionLabel{0, "隐藏 velto.md", "Hide velto.md"}},
        {"field::Copy", ActionLabel{2, "复制", "Copy"}},
        {"global", std::nullopt},
        {"image_viewer::LbZoomIn", std::nullopt},
        {"editor::TurnH0", std::nullopt},
        {"editor::MoveLeft", std::nullopt},
        {"workspace::Quit", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(action_label(c.name), c.label) << c.name;
    bool was = settings::ENGLISH.load();
    std::vector<std::string> names = {"editor::Bold", "editor::MoveLeft"};
    settings::ENGLISH = true;
    // An action without a label is shown by its full name. The texts follow the flag at the time
    // of the call, so the same names give Chinese after the switch below.
    EXPECT_EQ(action_labels(names), (std::vector<std::string>{"Bold", "editor::MoveLeft"}));
    EXPECT_EQ(group_title(4), "Paragraphs & blocks");
    settings::ENGLISH = false;
    EXPECT_EQ(action_labels(names), (std::vector<std::string>{"加粗", "editor::MoveLeft"}));
    EXPECT_EQ(group_title(0), "应用与窗口");
    settings::ENGLISH = was;
}

// Rows come from the defaults, one for each labelled action, sorted by group with binding order
// kept inside a group. That puts Save ahead of field::Copy although it was bound later, and lists
// Copy once despite its three bindings. A cleared action keeps its row with empty keys, so the
// user can set it again.
TEST_F(Store, RowsFollowTheDefaultsGroupedStably) {
    EXPECT_TRUE(shortcut_rows(nullptr).empty());
    auto s = load(R"({"editor::Bold": ""})");
    bool was = settings::ENGLISH.load();
    settings::ENGLISH = true;
    auto rows = shortcut_rows(&s);
    settings::ENGLISH = was;
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.action);
    // Group 0 first; in group 2 the text field's rows come before the editor's.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(order[0], "workspace::ToggleFullScreen");
    // Gives the position in the list; a name that is not there gives order.size().
    auto at = [&](std::string_view n) { return std::ranges::find(order, n) - order.begin(); };
    EXPECT_LT(at("field::Copy"), at("editor::SelectAll"));
    EXPECT_LT(at("editor::Save"), at("field::Copy"));
    EXPECT_LT(at("editor::Undo"), at("editor::Bold"));
    EXPECT_EQ(std::ranges::count(order, "editor::Copy"), 1);
    EXPECT_EQ(std::ranges::count(order, "image_viewer::LbFit"), 0);
    auto bold = std::ranges::find(rows, std::string("editor::Bold"), &ShortcutRow::action);
    EXPECT_EQ(*bold, (ShortcutRow{"editor::Bold", "Bold", ""}));
    auto newdoc = std::ranges::find(rows, std::string("workspace::NewDoc"), &ShortcutRow::action);
    EXPECT_EQ(newdoc->keys, "ctrl-n");
}

}  // namespace
}  // namespace velto::shortcuts
