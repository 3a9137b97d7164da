// The workspace's dialogs, panels and trash page as a user drives them:
// keys, clicks, the input method, over a temporary library.

#include <fmt/format.h>

#include <span>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "framework/label/label.hpp"
#include "src/input/text_field.hpp"
#include "src/text/element.hpp"
#include "src/trash/trash.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/startup.hpp"
#include "src/workspace/transfer_ops.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

using velto::app::confirm::Delete;

// The dialogs that cover the window, with the id of the mask behind each;
// the move dialog and the document information come first.
struct ModalDialog {
    // Goes into the failure trace of each round and into the file names of the pictures saved
    // behind the dialog.
    const char* name;
    // Element id looked up with bounds_of: a test takes the dialog for open while this id is drawn
    // and for closed once it is gone.
    const char* mask;
    // Both run inside act on the workspace. Most close functions clear the very field the dialog
    // is drawn from, so a test can shut a dialog without relying on its buttons or on Escape.
    std::function<void(app::Workspace&, fw::Context<app::Workspace>&)> open, close;
};
// The order is part of the contract: the picture test takes the first two entries with first(2),
// so a new dialog belongs at the end. The document id is captured by value because the returned
// functions outlive the argument.
std::vector<ModalDialog> modal_dialogs(const std::string& id) {
    return {
        {"move", "move-mask", [id](app::Workspace& w, auto& cx) { w.open_move_dialog({id}, cx); },
         [](app::Workspace& w, auto& cx) {
             // Changing the field draws nothing by itself; the notify after it is what asks for a
             // frame without the dialog.
             w.move_dialog.reset();
             cx.notify();
         }},
        {"info", "doc-info-mask", [](app::Workspace& w, auto& cx) { w.show_document_info(cx); },
         [](app::Workspace& w, auto& cx) {
             w.info_open = false;
             cx.notify();
         }},
        {"export", "export-md-mask",
         [id](app::Workspace& w, auto& cx) { velto::transfer::open_export_dialog(w, id, cx); },
         [](app::Workspace& w, auto& cx) {
             w.export_request.reset();
             cx.notify();
         }},
        {"search", "search-mask",
         [](app::Workspace& w, auto& cx) { w.open_search(*cx.app().window(w.window_handle().id()), cx); },
         [](app::Workspace& w, auto& cx) { w.close_search_dialog(cx); }},
        {"delete", "confirm-mask", [id](app::Workspace& w, auto& cx) { w.confirm_delete(id, cx); },
         [](app::Workspace& w, auto& cx) {
             w.pending_confirm.reset();
             cx.notify();
         }},
    };
}

// Adds to the workspace fixture what dialogs need: fonts and assets, app services and the key
// bindings. The input helpers run the app until it is idle, so a check right after them sees the
// settled state and the new frame.
class DialogTest : public WorkspaceTest {
public:
    // The base fixture comes first because the later steps use t.app(). Text and assets are
    // installed before the services, which are built from the installed text system.
    void SetUp() override {
        WorkspaceTest::SetUp();
        velto::main::install_text_and_assets();
        velto::text::install_app_services(velto::text::standard_services(t.app(), fw::installed_text_system()));
        // A fatal failure here ends SetUp early, and gtest then skips the test body, so no test
        // runs with half the keys bound.
        ASSERT_TRUE(velto::input::bind_text_field_keys(t.app()));
        app::bind_workspace_keys(t.app());
    }
    // Language and theme are global to the process and several tests change them. They go back to
    // Chinese and light here, so a test that stops at a failed assertion does not pass its look on
    // to the next one.
    void TearDown() override {
        velto::settings::ENGLISH = false;
        velto::theme::update_dark_mode("light");
        WorkspaceTest::TearDown();
    }

    // Sends key strokes through the bindings, as in "cmd-j" or "escape"; words meant for a field
    // go through text instead.
    void keys(std::string_view sequence) {
        t.simulate_keystrokes(sequence);
        t.run_until_idle();
    }
    void text(std::string s) {
        t.simulate_text(std::move(s));
        t.run_until_idle();
    }
    // Clicks an element by its id and fails if it is not in the last frame. ASSERT_TRUE returns
    // from this helper alone, so the calling test carries on with the failure recorded.
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.text() << " is drawn";
        t.run_until_idle();
    }
    // An update that changes nothing and just notifies. It is needed when what changed is outside
    // the workspace's own state, such as the global theme or a picture that finished decoding.
    void redraw(const fw::Entity<app::Workspace>& ws) {
        act(ws, [](app::Workspace&, auto& cx) { cx.notify(); });
    }
    // Copies the ids out of the row pointers, so two results can be compared even after the rows
    // have been replaced.
    std::vector<std::string> result_ids(const fw::Entity<app::Workspace>& ws) {
        std::vector<std::string> ids;
        for (const auto* r : read(ws).filtered_rows(t.app())) ids.push_back(r->id);
        return ids;
    }
    // No notice reads as an empty string, which lets a test compare with the expected text
    // directly.
    std::string notice(const fw::Entity<app::Workspace>& ws) {
        return read(ws).notice ? *read(ws).notice : std::string();
    }
    // Opens the library anew from the folder on each call, so checks see what was really written
    // and not the window's copy in memory. The result is dereferenced unchecked: there must be a
    // library at root that opens.
    store::Store disk() { return *store::open_library_at(root); }
    // Pictures go to the test output folder and not into the temporary library, and the folder is
    // made on first use.
    fs::path png_dir() {
        auto out = fs::path(VELTO_TEST_OUTPUT) / "dialogs";
        fs::create_directories(out);
        return out;
    }
};

// ---- the search dialog ----

TEST_F(DialogTest, SearchPanelHeightFollowsTheWindow) {
    open_library();
    // No single margin fits the three cases: 700 leaves 120 around the panel, but the same margin
    // would give 780 for 900 and 180 for 300, where 630 and 200 are expected.
    const struct {
        float window;
        float panel;
    } cases[] = {{700, 580}, {900, 630}, {300, 200}};
    for (const auto& c : cases) {
        auto ws = open_sized({1000, c.window});
        keys("cmd-j");
        auto b = t.bounds_of("search-dialog");
        ASSERT_TRUE(b) << c.window;
        EXPECT_FLOAT_EQ(b->size.height, c.panel) << c.window;
        EXPECT_FLOAT_EQ(b->size.width, 540);
        // Each height gets its own window, and the old one is gone before the next opens, so the
        // lookup by id cannot meet the previous panel.
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(DialogTest, AnEmptyQueryListsTheTwentyMostRecentlyUsed) {
    std::vector<std::string> ids;
    // Modification times run from 1000 to 1034, so a higher index means a more recent document.
    for (int i = 0; i < 35; ++i) ids.push_back(add_document(fmt::format("文档 {}", i), "", 1000 + i));
    // An old document opened lately counts by its opening time.
    {
        auto s = store::open_library_at(root);
        // By modification alone this document, at 1000, would be the last of the 35. The opening
        // time of 5000 beats all the modification times, and it has to be saved before the library
        // is opened for the window to load it.
        s->index[ids[0]].opened = 5000;
        ASSERT_TRUE(store::save_index(*s));
    }
    open_library();
    auto ws = open_window({.document_id = ids[34]});
    keys("cmd-j");
    const auto shown = result_ids(ws);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown[0], ids[34]) << "opened just now";
    EXPECT_EQ(shown[1], ids[0]);
    // After the two opened documents come ids[33] at place 2, ids[32] at place 3 and so on, so
    // place k holds ids[35 - k]: place 19 holds ids[16], and the other 15 are cut.
    EXPECT_EQ(shown[19], ids[16]);
    EXPECT_EQ(read(ws).search_selected, 0u);
    EXPECT_TRUE(t.bounds_of(fw::ElementId("search-hit", 0)));
}

TEST_F(DialogTest, QueriesFindTitlesBeforeTextsWhateverTheCase) {
    // The text hit is given the latest time of all, so a list ordered by recency alone would put
    // it first and fail the comparison below.
    auto text_hit = add_document("Other", "notes about ALPHA here", 3000);
    auto title_a = add_document("alpha plan", "", 2000);
    auto title_b = add_document("Ålpha ALPHA", "", 1000);
    auto none = add_document("Nothing", "", 500);
    open_library();
    auto ws = open_window({.document_id = none});
    keys("cmd-j");
    text("ALPHA");
    EXPECT_EQ(result_ids(ws), (std::vector<std::string>{title_a, title_b, text_hit}));
    EXPECT_EQ(read(ws).search_selected, 0u);

    // Full Unicode folding: "ÅLPHA" finds the title written "Ålpha".
    act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
    text("ÅLPHA");
    // Folding the case does not drop the ring: "alpha plan" has a plain a and stays out of the
    // result.
    EXPECT_EQ(result_ids(ws), std::vector<std::string>{title_b});

    // Spaces only: the recent list with its heading, but the clear button shows.
    act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
    EXPECT_FALSE(t.bounds_of("search-clear"));
    text("   ");
    // The query counts as empty once its spaces are trimmed, so all four documents are listed. The
    // clear button goes by the raw text of the field, which still holds three spaces.
    EXPECT_EQ(result_ids(ws).size(), 4u);
    ASSERT_TRUE(t.bounds_of("search-clear"));
    click("search-clear");
    EXPECT_EQ(read(ws).search_field->read(t.app()).text, "");

    // No match: only the message, no selection, and Enter does nothing.
    text("zzz");
    EXPECT_TRUE(result_ids(ws).empty());
    EXPECT_FALSE(read(ws).search_selected);
    EXPECT_FALSE(t.bounds_of(fw::ElementId("search-hit", 0)));
    // With no row selected Enter has nothing to open: the dialog stays up and the page keeps its
    // document.
    keys("enter");
    EXPECT_TRUE(read(ws).search_open);
    EXPECT_EQ(*read(ws).open_id(), none);
}

TEST_F(DialogTest, ArrowsWrapAroundAndStartFromAnEndWithoutASelection) {
    for (int i = 0; i < 3; ++i) add_document(fmt::format("D{}", i), "", 1000 + i);
    open_library();
    auto ws = open_window();
    keys("cmd-j");
    // Three rows have the indices 0 to 2. Up from 0 and down from 2 wrap to the other end; without
    // a selection, up enters at the last row and down at the first.
    const struct {
        std::optional<std::size_t> from;
        const char* key;
        std::size_t to;
    } cases[] = {{0, "up", 2}, {2, "down", 0}, {1, "down", 2}, {std::nullopt, "up", 2}, {std::nullopt, "down", 0}};
    for (const auto& c : cases) {
        // The start is set straight in the state, so each case stands alone and does not depend on
        // where the previous key left the selection.
        act(ws, [&](app::Workspace& w, auto&) { w.search_selected = c.from; });
        keys(c.key);
        // The 99 is just what the failure message prints for a start without a selection.
        EXPECT_EQ(read(ws).search_selected, c.to) << c.key << " from " << c.from.value_or(99);
    }
}

TEST_F(DialogTest, HoverMovesTheHighlightAndEnterOpensThatRow) {
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(add_document(fmt::format("D{}", i), "", 1000 + i));
    open_library();
    auto ws = open_window();
    keys("cmd-j");
    auto row = t.bounds_of(fw::ElementId("search-hit", 2));
    ASSERT_TRUE(row);
    // A move without a press is enough to change the selection. Mouse and keyboard share
    // search_selected, so Enter then opens the hovered row and not the first one.
    t.simulate_mouse_move(row->center());
    t.run_until_idle();
    EXPECT_EQ(read(ws).search_selected, 2u);
    keys("enter");
    EXPECT_FALSE(read(ws).search_open);
    // The list runs from the most recent to the oldest, so row 2 of three is the document made
    // first, at 1000.
    EXPECT_EQ(*read(ws).open_id(), ids[0]);
    EXPECT_FALSE(t.bounds_of("search-dialog"));
}

TEST_F(DialogTest, AQueryComposedThroughTheInputMethodFiltersOnceCommitted) {
    auto wanted = add_document("北京行程", "", 1000);
    add_document("上海", "", 2000);
    open_library();
    auto ws = open_window();
    keys("cmd-j");
    // Preedit text is still being composed and is not yet the user's final input; the commit
    // replaces it. Were it kept, the field would read "bei北京" and find nothing.
    t.simulate_preedit("bei");
    t.run_until_idle();
    t.simulate_commit("北京");
    t.run_until_idle();
    EXPECT_EQ(read(ws).search_field->read(t.app()).text, "北京");
    EXPECT_EQ(result_ids(ws), std::vector<std::string>{wanted});
    // The other document is newer and would lead an unfiltered list, so Enter opening the wanted
    // one shows that the filter was in force.
    keys("enter");
    EXPECT_EQ(*read(ws).open_id(), wanted);
}

TEST_F(DialogTest, APressBesideThePanelClosesItAndEscapeToo) {
    open_library();
    auto ws = open_window();
    // The second round also shows that the dialog opens again after a press outside has closed it.
    for (int way = 0; way < 2; ++way) {
        keys("cmd-j");
        ASSERT_TRUE(read(ws).search_open);
        if (way == 0) {
            // The point lies in the window's corner, on the backdrop and clear of the panel.
            t.simulate_mouse_down({5, 5});
            t.simulate_mouse_up({5, 5});
            t.run_until_idle();
        } else {
            keys("escape");
        }
        EXPECT_FALSE(read(ws).search_open) << way;
    }
}

TEST_F(DialogTest, SearchKeysFollowAnEditedRow) {
    auto id = add_document("Plan", "old words", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    keys("cmd-j");
    text("words");
    // The index must exist before the row is edited; otherwise the test would find the new text
    // simply because the index was made later.
    ASSERT_TRUE(read(ws).search_index);
    // Writes to the row in memory without a save or a notify, so nothing tells the index that its
    // key for this row is out of date.
    act(ws, [&](app::Workspace& w, auto&) { w.row_mut(id)->plain_text = "Fresh words"; });
    // Without clearing, the next input would be added to the old query and give "wordsFRESH".
    act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
    text("FRESH");
    EXPECT_EQ(result_ids(ws), std::vector<std::string>{id}) << "a stale key is not trusted";
}

// What the dialog lists, by a plain walk over the rows with find_match.
std::vector<std::string> scanned_ids(const app::Workspace& w, std::string_view typed) {
    // Normalizing comes before the choice of branch, so a query of spaces lists the recent
    // documents just like an empty one.
    const std::string query = velto::search::normalize_query(typed);
    std::vector<const store::DocRow*> picked;
    if (query.empty()) {
        for (const auto& r : w.rows) picked.push_back(&r);
        // The later of the two times counts, so a document opened lately rises even if it was
        // edited long ago. The sort is stable: rows with equal times keep their order in rows.
        std::stable_sort(picked.begin(), picked.end(), [](const store::DocRow* a, const store::DocRow* b) {
            return std::max(a->modified, a->opened) > std::max(b->modified, b->opened);
        });
        // Cut after sorting, or the list would hold the first 20 rows instead of the 20 most
        // recent.
        if (picked.size() > 20) picked.resize(20);
    } else {
        // Text matches wait in a list of their own so that all title matches come first. The else
        // below keeps a row that matches in both title and text from being listed twice.
        std::vector<const store::DocRow*> texts;
        for (const auto& r : w.rows) {
            if (velto::search::find_match(r.title, query)) picked.push_back(&r);
            else if (velto::search::find_match(r.plain_text, query)) texts.push_back(&r);
        }
        picked.insert(picked.end(), texts.begin(), texts.end());
    }
    std::vector<std::string> ids;
    for (const auto* r : picked) ids.push_back(r->id);
    return ids;
}

// Queries of one, two and more characters, in both cases, with characters
// whose lower case is longer or depends on the word (final sigma, dotted I).
struct TypedQuery {
    // The raw input before any trimming or folding, since handling that is part of what is
    // compared.
    const char* typed;
    // Shown in the failure message, where a query of spaces or a lone no-break space could not be
    // recognized by itself.
    const char* why;
};
// No expected results are written here: each query is held against scanned_ids, so an entry can be
// added without working out its matches. "zephyr", "quixotic" and "renamed" match nothing until a
// test puts those words into a document.
constexpr TypedQuery SEARCH_QUERIES[] = {
    {"", "empty: the 20 most recent"},
    {"   ", "spaces only"},
    {"a", "one letter"},
    {"A", "one capital"},
    {"al", "two letters"},
    {"ALPHA", "capitals find both cases"},
    {" alpha ", "surrounding spaces"},
    {"ålpha", "non-ASCII lower case"},
    {"ÅLPHA", "non-ASCII capitals"},
    {"alpha here", "a phrase"},
    {"会", "one Chinese character"},
    {"会议", "two Chinese characters"},
    {"会议记录", "four Chinese characters"},
    {"议记", "inside a Chinese word"},
    {"straße", "sharp s"},
    {"STRASSE", "capital double s"},
    {"ΣΊΣΥΦΟΣ", "Greek capitals"},
    {"σίσυφος", "Greek with a final sigma"},
    {"οδοσ", "no final sigma"},
    {"İstanbul", "dotted capital I"},
    {"istanbul", "plain i"},
    {"zephyr", "typed into the open title"},
    {"quixotic", "typed into the open text"},
    {"renamed", "given by a rename"},
    {"note 1", "letters and digits"},
    {"zzz", "nothing"},
    {"\u00A0", "a no-break space alone"},
};

// Starts each test with 29 documents, the first of them open and the search dialog up. The 20
// fillers push the library past the limit of the recent list, so the cut is tested too.
class SearchTable : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Counts down from 2000 to 1992 over the nine documents. All are later than the fillers at
        // 1000 to 1019, so the recent list holds these nine and 11 fillers.
        std::uint64_t at = 2000;
        // Tests pick documents by their place here, such as ids[4] for the one titled "会议记录" and
        // ids[5] for "Straße". A new document goes at the end of the table, so these places stay
        // as they are.
        const std::pair<const char*, const char*> docs[] = {
            {"Alpha plan", "notes about the budget"},
            {"Other", "notes about ALPHA here"},
            {"Ålpha ALPHA", ""},
            {"旅行", "明天开会议记录整理"},
            {"会议记录", "季度预算讨论"},
            {"Straße", "ΣΊΣΥΦΟΣ and İstanbul"},
            {"ΟΔΟΣ", "istanbul"},
            {"", "alpha in an untitled one"},
            {"Lines", "line one\nline two ALPHA"},
        };
        for (const auto& [title, body] : docs) ids.push_back(add_document(title, body, at--));
        // The numbered titles give "note 1" several hits: Note 1 and Note 10 to Note 19, which
        // makes 11.
        for (int i = 0; i < 20; ++i) ids.push_back(add_document(fmt::format("Note {}", i), "filler", 1000 + i));
        open_library();
        ws = open_window({.document_id = ids[0]});
        keys("cmd-j");
    }
    // Every query of the table typed into the field gives the plain walk's results.
    void expect_table(const char* stage) {
        for (const auto& q : SEARCH_QUERIES) {
            // Typing adds to what is in the field, so each query starts from an empty one.
            act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
            if (*q.typed) text(q.typed);
            // Compares whole lists, so a wrong order fails just as a missing or an extra row does.
            EXPECT_EQ(result_ids(ws), scanned_ids(read(ws), q.typed)) << q.why << " (" << q.typed << ") " << stage;
        }
        // Leaves the field empty, so the next step of a test can type or change rows without a
        // leftover query.
        act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
    }
    // Puts text at the end of the first block of the open document, going through the editor
    // itself and not through the keyboard, which may belong to another field.
    void type_in_body(std::string_view typed) {
        auto editor = velto::editor::editor_of(*read(ws).editor());
        ASSERT_TRUE(editor);
        (void)editor->update(t.app(), [&](velto::editor::Editor& ed, velto::editor::EditorContext& cx) {
            const auto& first = ed.core.document.blocks.front();
            // The caret goes behind the last byte of the block. The call below passes no range, so
            // the text goes in at this selection and replaces nothing.
            ed.core.selection = velto::editor::Selection::caret({first.id, first.text.len()});
            ed.replace_text_in_range(std::nullopt, typed, cx);
        });
        t.run_until_idle();
    }
    // Counts the matches of one query. The query stays in the field afterwards, so a following
    // result_ids call reads the same results.
    std::size_t found(const char* typed) {
        act(ws, [](app::Workspace& w, auto& cx) { w.clear_search(cx); });
        text(typed);
        return result_ids(ws).size();
    }
    // In order of creation: the nine documents of the table at 0 to 8, then the fillers.
    std::vector<std::string> ids;
    fw::Entity<app::Workspace> ws;
};

TEST_F(SearchTable, ResultsEqualAPlainWalkThroughSavesRenamesDeletesAndRestores) {
    expect_table("after the load");
    // The five are three titles and two texts: "Alpha plan", "Ålpha ALPHA", the text of "Other",
    // the untitled one and the second line of "Lines". The fixed number matters because two empty
    // lists would also compare as equal.
    EXPECT_EQ(found("alpha"), 5u) << "the table finds what it compares";
    EXPECT_EQ(found("会议"), 2u);
    // The document that has the word in its text, ids[3], is the newer of the two, so the order
    // comes from title before text and not from the time.
    EXPECT_EQ(result_ids(ws).front(), ids[4]) << "the title match first";

    // Typing in the open document: its row's title changes at once, its text with the save.
    act(ws, [](app::Workspace& w, auto& cx) { w.close_search_dialog(cx); });
    type(ws, " Zephyr");
    type_in_body(" Quixotic 会议");
    act(ws, [](app::Workspace& w, auto& cx) { w.open_search(*cx.app().window(w.window_handle().id()), cx); });
    expect_table("while the document is unsaved");
    act(ws, [](app::Workspace& w, auto& cx) { w.close_search_dialog(cx); });
    // Moves the test clock past the pause after which the document is saved; the assertion below
    // makes sure the save really happened before the table is run again.
    t.advance_clock(600ms);
    t.run_until_idle();
    ASSERT_FALSE(read(ws).unsaved);
    act(ws, [](app::Workspace& w, auto& cx) { w.open_search(*cx.app().window(w.window_handle().id()), cx); });
    expect_table("after a save");
    // The table would pass if both sides missed the new words. These counts show that the typing
    // reached the title and the text.
    EXPECT_EQ(found("zephyr"), 1u);
    EXPECT_EQ(found("quixotic"), 1u);

    // The document had no "alpha" before; the new title brings the number of matches for it from
    // five to six.
    act(ws, [&](app::Workspace& w, auto& cx) { w.rename_document(ids[4], "Renamed ALPHA", cx); });
    expect_table("after a rename");
    EXPECT_EQ(found("renamed"), 1u);

    // One of the two has "ALPHA" in its text and the other is "Straße", so both a text match and a
    // title match leave the results.
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({ids[1], ids[5]}, cx); });
    ASSERT_FALSE(read(ws).row(ids[1]));
    expect_table("after a delete");
    // Six after the rename, less the deleted "Other", makes five again.
    EXPECT_EQ(found("alpha"), 5u);

    act(ws, [&](app::Workspace& w, auto& cx) { w.restore_from_trash({ids[1], ids[5]}, cx); });
    ASSERT_TRUE(read(ws).row(ids[1]));
    expect_table("after a restore");
    // The title came back with the restore and can be found again, so the row was not merely
    // relisted without its words.
    EXPECT_EQ(found("straße"), 1u);
}

TEST_F(SearchTable, ResultsFollowRowsThatArriveWhileTheLibraryLoads) {
    // A copy, since the calls below replace the rows of the window.
    const std::vector<store::DocRow> all = read(ws).rows;
    // Before the documents are parsed a window has the index rows alone.
    std::vector<store::DocRow> bare = all;
    // Title and text are emptied while the times stay, so the recent list keeps its order and the
    // word queries find nothing.
    for (auto& r : bare) {
        r.title.clear();
        r.plain_text.clear();
    }
    act(ws, [&](app::Workspace& w, auto& cx) { w.set_rows(bare, cx); });
    expect_table("with the index rows alone");
    // Then the parsed rows come in parts, each indexed in the background.
    for (std::size_t part : {all.size() / 3, all.size() - 1, all.size()}) {
        // With 29 rows the parts are 9, 28 and 29: a third, all but one, and the whole.
        std::vector<store::DocRow> some(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(part));
        // The rest is filled up from the bare rows at the same positions, so the number and the
        // order of rows stay the same and just their content arrives.
        some.insert(some.end(), bare.begin() + static_cast<std::ptrdiff_t>(part), bare.end());
        act(ws, [&](app::Workspace& w, auto& cx) { w.set_rows(some, cx); });
        expect_table(part == all.size() ? "once all are in" : "with a part parsed");
    }
    // A query typed before the rest arrives keeps its selection when it does.
    text("alpha");
    // Moves from the first hit to the second. A selection left at 0 would look the same whether it
    // was kept or reset.
    act(ws, [](app::Workspace& w, auto& cx) { w.move_search_selection(1, cx); });
    act(ws, [&](app::Workspace& w, auto& cx) { w.set_rows(all, cx); });
    EXPECT_EQ(read(ws).search_selected, 1u);
    EXPECT_EQ(result_ids(ws), scanned_ids(read(ws), "alpha"));
}

TEST_F(SearchTable, ResultsEqualAPlainWalkBeforeTheIndexIsInAndAfterAnEditMadeMeanwhile) {
    // Every query of the table, answered in the same turn as the load hands the rows over.
    auto expect_table_now = [&](app::Workspace& w, fw::Context<app::Workspace>& cx, const char* stage) {
        // Runs inside an update and must not let the app go idle, because the background work
        // could then deliver the index and the state under test would be over. That is why
        // expect_table cannot be used here.
        for (const auto& q : SEARCH_QUERIES) {
            (void)w.search_field_entity(cx).update(
                cx.app(), [&](velto::input::TextField& f, fw::Context<velto::input::TextField>& fcx) {
                    // Sets the text on the field directly; simulated typing would run the app
                    // until idle.
                    f.set_text(fcx, q.typed);
                });
            // The rows are asked for in the same turn, so the answer has to be right without the
            // index.
            std::vector<std::string> shown;
            for (const auto* r : w.filtered_rows(cx.app())) shown.push_back(r->id);
            EXPECT_EQ(shown, scanned_ids(w, q.typed)) << q.why << " (" << q.typed << ") " << stage;
        }
        w.clear_search(cx);
    };
    // Guards against a test that passes because the callback, and with it the checks inside, never
    // ran.
    bool loaded = false;
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.reload_rows(cx, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            loaded = true;
            // Everything in this callback depends on the index being absent. A failure returns
            // from the callback alone, after loaded has been set.
            ASSERT_FALSE(w.search_index) << "the rows come in before their index";
            expect_table_now(w, cx, "before the index is in");
            // Changed while the index is being made from the rows as loaded.
            w.row_mut(ids[2])->title = "Zephyr";
            // The index under way was started from the rows before these edits, so when it comes
            // in it holds old keys for ids[2] and ids[6]; the checks after the load show that the
            // new words win.
            w.row_mut(ids[6])->plain_text = "quixotic 会议";
            expect_table_now(w, cx, "after an edit, before the index is in");
        });
    });
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(read(ws).search_index);
    expect_table("when the index is in");
    EXPECT_EQ(found("zephyr"), 1u);
    EXPECT_EQ(found("quixotic"), 1u);
    // That document was the only one with the ringed letter in it, so a single hit would mean that
    // its old key still answers.
    EXPECT_EQ(found("ålpha"), 0u) << "the old title is gone";

    // Rows replaced before their index is in: only the latest rows' index is taken.
    const std::vector<store::DocRow> all = read(ws).rows;
    // The two sets differ in their texts alone, so an index made from the wrong set would show in
    // the queries that match text.
    std::vector<store::DocRow> bare = all;
    for (auto& r : bare) r.plain_text.clear();
    act(ws, [&](app::Workspace& w, auto& cx) {
        // Both calls stand in one update, so the second set replaces the first before the app has
        // been idle and the first index could be taken.
        w.set_rows(bare, cx);
        w.set_rows(all, cx);
    });
    ASSERT_TRUE(read(ws).search_index);
    expect_table("after rows replaced while their index was made");
}

// ---- confirmations ----

TEST_F(DialogTest, DeleteTitlesNameTheDocumentOrCountTheSelection) {
    auto blank = add_document("   ", "", 1000);
    auto plan = add_document("计划", "", 2000);
    open_library();
    auto ws = open_window();
    // A title of spaces shows the name for untitled documents, while an id without a row leaves
    // the name empty. The count is used for a single document when it comes from the batch, and
    // for two or more wherever they come from.
    const struct {
        const char* name;
        std::vector<std::string> ids;
        bool batch;
        bool english;
        std::string title;
    } cases[] = {
        {"blank title", {blank}, false, false, "是否删除： 未命名文档？"},
        {"unknown id", {"no-such"}, false, false, "是否删除： ？"},
        {"English over a Chinese title", {plan}, false, true, "Delete 计划?"},
        {"one from the batch", {plan}, true, false, "是否删除所选的 1 项？"},
        {"two from a menu", {plan, blank}, false, true, "Delete the 2 selected items?"},
    };
    for (const auto& c : cases) {
        // The wording follows the global language at the time of the call, so it has to be set
        // before confirm_texts.
        velto::settings::ENGLISH = c.english;
        auto texts = app::confirm_texts(read(ws), Delete{c.ids, c.batch});
        EXPECT_EQ(texts.title, c.title) << c.name;
        EXPECT_TRUE(texts.danger);
    }
}

TEST_F(DialogTest, SaveFailureButtonsReadLeftToRightAndEscapeDropsTheWaitingOperation) {
    auto id = add_document("A", "", 2000);
    auto other = add_document("B", "", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    // Changing the file behind the window makes the save of the typed "!" fail. Opening the other
    // document needs that save first, so the operation is held back and the dialog appears.
    change_on_disk(id, "Disk");
    type(ws, "!");
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(other, cx); });
    ASSERT_TRUE(read(ws).pending_confirm);
    auto cancel = t.bounds_of("confirm-cancel");
    auto discard = t.bounds_of("confirm-discard");
    auto retry = t.bounds_of("confirm-ok");
    ASSERT_TRUE(cancel && discard && retry);
    EXPECT_LT(cancel->origin.x, discard->origin.x);
    EXPECT_LT(discard->origin.x, retry->origin.x);
    keys("escape");
    EXPECT_FALSE(read(ws).pending_confirm);
    // Closing the dialog is not enough: a continuation left behind could still open the other
    // document after a later save.
    EXPECT_FALSE(read(ws).pending_continuation);
    EXPECT_EQ(*read(ws).open_id(), id) << "the document that was waiting never opens";
}

TEST_F(DialogTest, DoNotAskAgainCountsOnlyWhenConfirmed) {
    auto id = add_document("A", "", 2000);
    open_library();
    auto ws = open_window({.document_id = id});
    act(ws, [](app::Workspace& w, auto& cx) { w.request_refs_visibility(true, cx); });
    EXPECT_FALSE(t.bounds_of("confirm-no-ask")) << "showing has no such box";
    click("confirm-cancel");

    act(ws, [](app::Workspace& w, auto& cx) { w.request_refs_visibility(false, cx); });
    // Ticking the box changes the pending request alone. The dialog stays open and nothing is
    // written until it is confirmed.
    click("confirm-no-ask");
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_TRUE(std::get<app::confirm::References>(*read(ws).pending_confirm).no_ask);
    click("confirm-cancel");
    // The settings file need not exist yet, so its presence is tested first and the settings are
    // loaded only if it is there.
    EXPECT_FALSE(fs::exists(root / "settings.json") && store::load_settings(disk()).refs_hide_no_ask);
    EXPECT_FALSE(read(ws).row(id)->refs_hidden);

    // The earlier tick went away with the cancelled request. The new request starts with the box
    // clear, so it is ticked again before confirming.
    act(ws, [](app::Workspace& w, auto& cx) { w.request_refs_visibility(false, cx); });
    click("confirm-no-ask");
    click("confirm-ok");
    EXPECT_TRUE(store::load_settings(disk()).refs_hide_no_ask);
    EXPECT_TRUE(read(ws).row(id)->refs_hidden);
}

// ---- deleting to the trash ----

TEST_F(DialogTest, DeletingAParentWithItsChildTrashesThemAsOneGroup) {
    auto keep = add_document("Keep", "", 3000);
    auto parent = add_document("Parent", "", 2000);
    auto child = add_child("Child", parent, 1000);
    open_library();
    auto ws = open_window({.document_id = keep});
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.sidebar.batch = std::vector<std::string>{parent, child};
        // The child stands before its parent on purpose: the grouping must not depend on the order
        // in which the documents were picked.
        w.pending_confirm = Delete{{child, parent}, true};
        cx.notify();
    });
    click("confirm-ok");
    EXPECT_FALSE(read(ws).sidebar.batch) << "confirming ends batch mode";
    auto s = disk();
    ASSERT_TRUE(s.trash.contains(child));
    // Root names the document whose deletion took this one along; a document deleted in its own
    // right, like the parent below, has none.
    EXPECT_EQ(s.trash.at(child).root, parent) << "the child's own request is covered by its parent's";
    EXPECT_FALSE(s.trash.at(parent).root);
    ASSERT_EQ(read(ws).rows.size(), 1u);
    EXPECT_EQ(*read(ws).open_id(), keep);
    EXPECT_EQ(notice(ws), "删除成功");
}

TEST_F(DialogTest, DeletingTheOpenDocumentShowsTheNextAndTheLastMakesANewOne) {
    auto a = add_document("A", "", 2000);
    auto b = add_document("B", "", 1000);
    open_library();
    auto ws = open_window({.document_id = a});
    // Leaves an unsaved change in the document, so the deletion has to deal with an edited page
    // and not just a file on disk.
    type(ws, "!");
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({a}, cx); });
    EXPECT_EQ(*read(ws).open_id(), b);
    EXPECT_EQ(read(ws).page, app::PageKind::Document);
    EXPECT_EQ(disk_title(a), "<unreadable>") << "moved out of the documents";
    EXPECT_TRUE(fs::exists(root / "trash" / (a + ".xml")));

    // A window needs a document to show, so deleting the last row makes a new one. That leaves one
    // row with a new id, while the trash holds the two deleted documents and not the new one.
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({b}, cx); });
    ASSERT_EQ(read(ws).rows.size(), 1u);
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_NE(*read(ws).open_id(), b);
    EXPECT_EQ(disk().trash.size(), 2u);
}

TEST_F(DialogTest, DeletingIsRefusedWhileAnotherWindowShowsADescendant) {
    auto parent = add_document("Parent", "", 2000);
    auto child = add_child("Child", parent, 1000);
    open_library();
    auto first = open_window({.document_id = parent});
    auto second = open_window({.document_id = child});
    // Deleting a parent takes its child along, and the second window has the child open. The
    // request is refused as a whole: no file moves and both rows stay.
    act(first, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({parent}, cx); });
    EXPECT_EQ(notice(first), "请先关闭正在编辑这些文档的其他窗口，再删除");
    EXPECT_TRUE(disk().trash.empty());
    EXPECT_EQ(read(first).rows.size(), 2u);
}

TEST_F(DialogTest, DeletingWaitsForAFailedSaveOfTheOpenDocument) {
    auto a = add_document("A", "", 2000);
    auto b = add_document("B", "", 1000);
    open_library();
    auto ws = open_window({.document_id = a});
    change_on_disk(a, "Disk");
    type(ws, "!");
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({a}, cx); });
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_TRUE(disk().trash.empty()) << "nothing moves before the dialog is answered";
    // Discarding gives up the typed "!" and lets the waiting deletion go on by itself, without a
    // second request.
    click("confirm-discard");
    EXPECT_TRUE(disk().trash.contains(a));
    EXPECT_EQ(*read(ws).open_id(), b);
}

// ---- the trash page ----

TEST_F(DialogTest, RemainingTimeRoundsDaysUpAndWarnsInTheLastDay) {
    constexpr std::uint64_t DAY = 86'400;
    constexpr std::uint64_t deleted = 1'700'000'000;
    // Entries stay for 30 days. At 28 days and one second a little under two days are left, which
    // rounds up to 2. At exactly 29 days one full day is left and is still counted; with one hour
    // left, or long past the end, the warning takes over.
    const struct {
        std::uint64_t age;
        bool english;
        const char* text;
    } cases[] = {
        {29 * DAY + 23 * 3600, false, "即将彻底删除"},
        {28 * DAY + 1, false, "2 天"},
        {29 * DAY, true, "1 days"},
        {0, false, "30 天"},
        {40 * DAY, false, "即将彻底删除"},
    };
    for (const auto& c : cases) {
        velto::settings::ENGLISH = c.english;
        EXPECT_EQ(velto::trash::remaining_time_text(deleted, deleted + c.age), c.text) << c.age;
    }
    // A damaged deletion time never wraps.
    velto::settings::ENGLISH = false;
    // Adding 30 days to this time would pass the largest 64-bit value, so the end is held at
    // UINT64_MAX. That is not a multiple of 86,400, and the + 1 is the usual rounding up.
    EXPECT_EQ(velto::trash::remaining_time_text(UINT64_MAX - 5, 0), fmt::format("{} 天", UINT64_MAX / DAY + 1));
}

TEST_F(DialogTest, LocationNamesALiveParentElseMyDocuments) {
    // A single live row: "p" resolves to a title, and "gone" stands for a parent that is no longer
    // there. The spaces around the title must be trimmed in the result.
    std::vector<store::DocRow> rows(1);
    rows[0].id = "p";
    rows[0].title = "  父页  ";
    const std::vector<store::TrashEntry> entries{
        {.id = "a", .parent = "p"}, {.id = "b", .parent = "gone"}, {.id = "c"}};
    // The titles are looked up once for all entries, and each location is then read from that
    // result.
    const auto titles = app::trash_parent_titles(rows, entries);
    EXPECT_EQ(app::trash_location(entries[0], titles), "父页");
    EXPECT_EQ(app::trash_location(entries[1], titles), "我的文档") << "a parent deleted for good";
    EXPECT_EQ(app::trash_location(entries[2], titles), "我的文档");
}

TEST_F(DialogTest, RestoreAndPurgeGoThroughTheRowMenuAndTheDialog) {
    auto keep = add_document("Keep", "", 3000);
    auto back = add_document("Back", "", 2000);
    auto gone = add_document("Gone", "", 1000);
    open_library();
    auto ws = open_window({.document_id = keep});
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({back, gone}, cx); });
    act(ws, [](app::Workspace& w, auto& cx) { w.set_page(app::PageKind::Trash, cx); });
    ASSERT_EQ(read(ws).trash_rows.size(), 2u);
    ASSERT_TRUE(t.bounds_of(fw::ElementId("trash-row-" + back)));

    // A right press opens the menu; cancelling the dialog leaves the row.
    t.simulate_mouse_down(t.bounds_of(fw::ElementId("trash-row-" + back))->center(), fw::MouseButton::Right);
    t.run_until_idle();
    ASSERT_TRUE(read(ws).trash_menu);
    click("tm-restore");
    EXPECT_FALSE(read(ws).trash_menu);
    ASSERT_TRUE(read(ws).pending_confirm);
    click("confirm-cancel");
    EXPECT_EQ(read(ws).trash_rows.size(), 2u);

    // Choosing an item closed the menu, so it has to be opened again for the second try.
    t.simulate_mouse_down(t.bounds_of(fw::ElementId("trash-row-" + back))->center(), fw::MouseButton::Right);
    t.run_until_idle();
    click("tm-restore");
    click("confirm-ok");
    EXPECT_EQ(notice(ws), "恢复成功");
    EXPECT_EQ(read(ws).trash_rows.size(), 1u);
    EXPECT_TRUE(read(ws).row(back));

    // The row's own button leads to the same menu as the right press, with the same item ids.
    click(fw::ElementId("trash-more-" + gone));
    click("tm-purge");
    click("confirm-ok");
    EXPECT_EQ(notice(ws), "已彻底删除");
    EXPECT_TRUE(read(ws).trash_rows.empty());
    // The page keeps its header when its last row is gone, so the window does not fall back to a
    // document.
    EXPECT_TRUE(t.bounds_of("page-header"));
    EXPECT_FALSE(fs::exists(root / "trash" / (gone + ".xml")));
}

TEST_F(DialogTest, AFailedPurgeIsShownAsAnErrorNotice) {
    auto keep = add_document("Keep", "", 3000);
    auto gone = add_document("Gone", "", 1000);
    open_library();
    auto ws = open_window({.document_id = keep});
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({gone}, cx); });
    // Something that is not a file stands where the trashed file was.
    fs::remove(root / "trash" / (gone + ".xml"));
    // A folder with something inside cannot be removed as a file can, so the purge fails for real
    // and not through a stub.
    fs::create_directories(root / "trash" / (gone + ".xml") / "inside");
    act(ws, [&](app::Workspace& w, auto& cx) { w.purge_from_trash({gone}, cx); });
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    // Just the fixed beginning is compared, since the reason that follows it is not spelled out
    // here.
    EXPECT_TRUE(notice(ws).starts_with("删除失败：")) << notice(ws);
    EXPECT_EQ(read(ws).save_error, notice(ws));
}

// ---- document information ----

TEST_F(DialogTest, InformationSizesAndDatesInBothLanguages) {
    // Units change at 1024 and not at 1000: 1023 is still shown in bytes, without decimals, and
    // 1536 is one and a half times 1024.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {1023, "1023 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {5'242'880, "5.00 MB"}, {3ull << 30, "3.00 GB"}};
    for (const auto& s : sizes) EXPECT_EQ(app::docinfo::size_text(s.bytes), s.text);
    // Built from local time, so the expected day is the same in whatever time zone the test runs.
    const auto march5 = static_cast<std::uint64_t>(velto::time::local_to_unix(2024, 3, 5, 9, 30));
    velto::settings::ENGLISH = false;
    EXPECT_EQ(app::docinfo::date_text(march5), "2024年3月5日");
    velto::settings::ENGLISH = true;
    EXPECT_EQ(app::docinfo::date_text(march5), "2024-03-05");
}

TEST_F(DialogTest, AnEmptyDocumentCountsNothingAndThePanelCloses) {
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, auto& cx) { w.show_document_info(cx); });
    ASSERT_TRUE(t.bounds_of("doc-info"));
    EXPECT_EQ(read(ws).doc_info.words, 0u);
    EXPECT_EQ(read(ws).doc_info.characters, 0u);
    // The counts cover the text, the size covers the stored file, so an empty document has zero
    // words but not zero bytes.
    EXPECT_GT(read(ws).doc_info.size, 0u) << "the file itself";
    click("doc-info-close");
    EXPECT_FALSE(read(ws).info_open);
}

// ---- the export dialog and the shortcuts panel ----

TEST_F(DialogTest, ExportOptionsChooseTheScopeAndTheBackdropCloses) {
    auto id = add_document("A", "", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    act(ws, [&](app::Workspace& w, auto& cx) {
        // Sets the request directly, which is all the dialog needs to be drawn.
        w.export_request = id;
        cx.notify();
    });
    click("export-md-all");
    EXPECT_EQ(read(ws).export_scope, velto::transfer::ExportScope::AllContent);
    click("export-md-text");
    EXPECT_EQ(read(ws).export_scope, velto::transfer::ExportScope::TextOnly);
    // The press alone closes the dialog; no release is sent.
    t.simulate_mouse_down({5, 5});
    t.run_until_idle();
    EXPECT_FALSE(read(ws).export_request);
    EXPECT_FALSE(t.bounds_of("export-md"));
}

TEST_F(DialogTest, TheShortcutsPanelClosesFromItsButton) {
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, auto& cx) {
        w.shortcuts_open = true;
        cx.notify();
    });
    auto panel = t.bounds_of("shortcuts");
    ASSERT_TRUE(panel);
    EXPECT_FLOAT_EQ(panel->size.width, 314);
    click("shortcuts-close");
    EXPECT_FALSE(read(ws).shortcuts_open);
}

// ---- what the user sees ----

// A picture in the open document stays drawn whatever stands in front of
// it: the move dialog, the document information, another window of the
// program that took the activation. Pictures in both appearances.
TEST_F(DialogTest, AnImageStaysDrawnBehindDialogsAndOtherWindows) {
    fs::create_directories(root / "assets");
    const fs::path picture = root / "assets" / "dunes.png";
    {
        fw::Bitmap b{640, 360, {}};
        b.rgba.resize(std::size_t(b.width) * std::size_t(b.height) * 4);
        for (std::size_t i = 0; i < b.rgba.size(); i += 4) {
            // i counts bytes, four to a pixel, so i / 4 is the pixel and the remainder by the
            // width its column. Red then rises from 0 at the left to 254 at column 639, which
            // makes a stretched or cut picture easy to see.
            const std::size_t x = (i / 4) % std::size_t(b.width);
            b.rgba[i] = std::uint8_t(x * 255 / std::size_t(b.width));
            b.rgba[i + 1] = 120;
            b.rgba[i + 2] = 200;
            b.rgba[i + 3] = 255;
        }
        auto png = fw::png_encoder()(b);
        ASSERT_TRUE(png);
        // The stream is a temporary and is closed at the end of the statement, so the file is
        // complete before a document refers to it.
        std::ofstream(picture, std::ios::binary) << *png;
    }
    std::string id;
    {
        auto s = store::open_library_at(root);
        ASSERT_TRUE(s);
        model::Document doc = model::Document::create();
        doc.title = model::RichText::plain("Dunes");
        model::BlockKind::Image img;
        img.source = model::MediaSource{"src", picture.string()};
        // The picture goes in front of the blocks the new document already has, so it stands at
        // the top of the page.
        doc.blocks.insert(doc.blocks.begin(), model::Block::of_kind(model::BlockKind(std::move(img))));
        auto made = store::create_document_with(*s, doc);
        ASSERT_TRUE(made) << made.error();
        id = *made;
    }
    open_library();
    // The picture's primitive in a window's last frame.
    auto drawn = [&](const fw::Scene& scene) {
        // The width of 640 tells this picture from other images in the frame. Empty bounds do not
        // count, as a primitive without an area shows nothing.
        for (const fw::ImagePrimitive* p : scene.all<fw::ImagePrimitive>())
            if (p->bitmap && p->bitmap->width == 640 && !p->bounds.empty()) return true;
        return false;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        velto::theme::update_dark_mode(dark ? "dark" : "light");
        // The theme is set before the window opens, so its first frame already has the right
        // colours.
        auto ws = open_sized({1200, 1400}, {.document_id = id});
        // The picture decodes off the UI thread.
        for (int i = 0; i < 200 && !drawn(t.scene()); ++i) {
            t.advance_clock(20ms);
            redraw(ws);
        }
        ASSERT_TRUE(drawn(t.scene())) << "the picture never showed";
        // Kept because t.test_window() and t.scene() refer to the newer window once the second one
        // has opened.
        fw::TestWindow* main = t.test_window();
        main->simulate_active(true);
        t.run_until_idle();
        const auto fronts = modal_dialogs(id);
        for (const auto& front : std::span(fronts).first(2)) {
            act(ws, front.open);
            // Waits a second and a half on the test clock before looking, so a picture dropped
            // some time after the dialog opened is noticed too.
            t.advance_clock(1500ms);
            redraw(ws);
            EXPECT_TRUE(drawn(t.scene())) << front.name << ": the picture is gone behind the dialog";
            auto png =
                t.save_png(png_dir() / fmt::format("image-behind-{}-{}.png", front.name, dark ? "dark" : "light"));
            EXPECT_TRUE(png) << (png ? "" : png.error());
            act(ws, front.close);
        }
        // A second window in front, this one no longer active.
        (void)open_sized({640, 800}, {.quick_note = true});
        ASSERT_NE(t.test_window(), main);
        // The activation is moved by hand, first off this window and then onto the new one, so the
        // two are never active together.
        main->simulate_active(false);
        t.test_window()->simulate_active(true);
        t.advance_clock(1500ms);
        t.run_until_idle();
        redraw(ws);
        // Reads the frame of the first window; t.scene() would give the one in front, which does
        // not show the picture.
        EXPECT_TRUE(drawn(main->scene())) << "the picture is gone while another window is active";
    }
}

// The page's caret is neither drawn nor blinks while a dialog stands in
// front of it, whichever one holds the keyboard, and it comes back, blinking,
// once Escape has closed the dialog.
TEST_F(DialogTest, TheCaretIsHiddenAndStillBehindADialog) {
    const std::string id = add_document("Plan", "Buy the tickets", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    const auto editor = velto::editor::editor_of(*read(ws).editor());
    ASSERT_TRUE(editor);
    const velto::editor::BlockId block = page_editor(ws).core.document.blocks.front().id;
    // A press on the page would put the caret there and give it the keyboard.
    (void)editor->update(t.app(), [&](velto::editor::Editor& ed, velto::editor::EditorContext& cx) {
        // Byte 4 lies just before "the", away from the start of the line, so a caret drawn at the
        // default position would not be mistaken for it.
        ed.core.selection = velto::editor::Selection::caret({block, 4});
        ed.focus_self(cx);
        // Starts the blink afresh with the caret visible, which the half-second steps below count
        // on.
        ed.restart_cursor_blink(cx);
        cx.notify();
    });
    t.run_until_idle();
    // The page's own caret: the caret's ink, 2 px wide, where its text puts byte 4.
    auto page_caret = [&] {
        // Looks for the caret among the painted quads, since the editor's state alone would not
        // show whether it was drawn. Width, colour and left edge must match exactly, while the top
        // may lie anywhere within the line, as the caret can be shorter than the line is high.
        const auto& layout = page_editor(ws).layout->at(block);
        const fw::Point at = layout.position_for_index(4);
        const fw::Hsla ink = velto::ui::fw_color(velto::theme::token_color(velto::theme::UiToken::caret));
        for (const fw::Quad* q : t.scene().all<fw::Quad>())
            if (q->bounds.size.width == 2 && q->background == fw::Background(ink) && q->bounds.left() == at.x &&
                q->bounds.top() >= at.y && q->bounds.top() < at.y + layout.line_height)
                return true;
        return false;
    };
    ASSERT_TRUE(page_caret());
    for (const auto& dialog : modal_dialogs(id)) {
        SCOPED_TRACE(dialog.name);
        act(ws, dialog.open);
        ASSERT_TRUE(t.bounds_of(dialog.mask));
        // Two blinks' time: the caret never shows and no blink is due.
        for (int half = 0; half < 4; ++half) {
            EXPECT_FALSE(page_caret()) << "the caret shows behind the dialog";
            // Checks the timer as well as the picture: a task still running would go on waking the
            // app for a caret nobody sees.
            EXPECT_FALSE(page_editor(ws).blink_task) << "the caret still blinks behind the dialog";
            t.advance_clock(500ms);
            t.run_until_idle();
        }
        keys("escape");
        ASSERT_FALSE(t.bounds_of(dialog.mask)) << "Escape closes it";
        // Visible at once, without waiting for a phase: the blink begins anew with the caret
        // shown.
        EXPECT_TRUE(page_caret()) << "the caret is back";
        EXPECT_TRUE(page_editor(ws).blink_task) << "and blinks again";
        t.advance_clock(500ms);
        t.run_until_idle();
        EXPECT_FALSE(page_caret()) << "half a second later the blink hid it";
        // Half a second more brings the caret back, so the next dialog again starts from a visible
        // one.
        t.advance_clock(500ms);
        t.run_until_idle();
        ASSERT_TRUE(page_caret());
    }
}

// Every dialog's backdrop is black at a quarter in both appearances: it dims
// the window behind, where an adapted black would lighten it in the dark.
TEST_F(DialogTest, DialogBackdropsDimInBothAppearances) {
    const std::string id = add_document("Plan", "", 1000);
    open_library();
    auto ws = open_window();
    const auto dialogs = modal_dialogs(id);
    for (const auto& dialog : dialogs)
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(dialog.name) + (dark ? " dark" : " light"));
            velto::theme::update_dark_mode(dark ? "dark" : "light");
            act(ws, dialog.open);
            // The theme is not part of the workspace's state, so a frame in the new colours has to
            // be asked for.
            redraw(ws);
            const auto mask = t.bounds_of(dialog.mask);
            ASSERT_TRUE(mask);
            std::optional<fw::Background> fill;
            // The search does not stop at the first match: if several quads have exactly the
            // bounds of the mask, the last one in the scene counts.
            for (const fw::Quad* q : t.scene().all<fw::Quad>())
                if (q->bounds == *mask) fill = q->background;
            ASSERT_TRUE(fill) << "the backdrop is painted";
            // Hue, saturation and lightness are zero and the alpha is 0.25, compared exactly and
            // with the same value for light and dark.
            EXPECT_EQ(*fill, fw::Background(fw::Hsla{0, 0, 0, 0.25f}));
            if (dark) {
                auto png = t.save_png(png_dir() / fmt::format("backdrop-{}-dark.png", dialog.mask));
                EXPECT_TRUE(png) << (png ? "" : png.error());
            }
            // Each round closes its dialog, so the next one never finds two backdrops on top of
            // each other.
            act(ws, dialog.close);
        }
    velto::theme::update_dark_mode("light");
}

TEST_F(DialogTest, PicturesOfTheDialogsAndTheTrashPage) {
    auto keep = add_document("周报", "本周完成了搜索对话框。\n下周继续回收站。", 3000);
    auto parent = add_document("项目计划", "", 2000);
    auto child = add_child("会议记录", parent, 1000);
    auto old = add_document("Archive", "", 500);
    open_library();
    const struct {
        const char* name;
        bool dark;
        bool english;
    } looks[] = {
        {"light-zh", false, false}, {"dark-zh", true, false}, {"light-en", false, true}, {"dark-en", true, true}};
    // All four looks share one library, so the documents can be moved to the trash just once, in
    // the first look; the later looks find them there.
    bool trashed = false;
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        velto::settings::ENGLISH = look.english;
        velto::theme::update_dark_mode(look.dark ? "dark" : "light");
        auto ws = open_sized({1200, 760}, {.document_id = keep});
        auto shot = [&](const char* what) {
            auto png = t.save_png(png_dir() / fmt::format("{}-{}.png", what, look.name));
            EXPECT_TRUE(png) << (png ? "" : png.error());
        };
        keys("cmd-j");
        // One character that finds the weekly report both by its title and by its text.
        text("周");
        shot("search");
        keys("escape");
        act(ws, [](app::Workspace& w, auto& cx) { w.show_document_info(cx); });
        shot("doc-info");
        act(ws, [](app::Workspace& w, auto& cx) {
            w.info_open = false;
            cx.notify();
        });
        act(ws, [&](app::Workspace& w, auto& cx) { velto::transfer::open_export_dialog(w, keep, cx); });
        shot("export");
        act(ws, [](app::Workspace& w, auto& cx) {
            w.export_request.reset();
            cx.notify();
        });
        act(ws, [&](app::Workspace& w, auto& cx) { w.confirm_delete(parent, cx); });
        shot("confirm-delete");
        if (!trashed) {
            // Confirming takes the child along with its parent. The archive document is then
            // deleted on its own, so the trash page has an entry outside that group.
            click("confirm-ok");
            act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({old}, cx); });
            trashed = true;
        } else {
            // The parent is already in the trash in the later looks, so the dialog is opened for
            // its picture and then dismissed.
            click("confirm-cancel");
        }
        act(ws, [](app::Workspace& w, auto& cx) { w.set_page(app::PageKind::Trash, cx); });
        // Opens the row's menu first, so the picture shows the trash page with the menu on it.
        click(fw::ElementId("trash-more-" + old));
        shot("trash");
        // The window goes before the language and the theme change, so each look is drawn in a
        // fresh window.
        t.window()->remove_window();
        t.run_until_idle();
    }
    (void)child;
}

}  // namespace
}  // namespace workspace_test
