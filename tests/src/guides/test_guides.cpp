/*
 * Checks the guide documents built into the program and their installation into a library folder.
 * The first tests read the guide table itself: its paths, pictures, PDF and index. The next ones
 * parse the documents and compare their references, control names and keys with what the program
 * holds. The last ones install into temporary folders and look at the staging folder
 * `.guides-pending`, the `.lock` file, refusals, failures and two processes at once. The ids and
 * the reading order at the top tie these groups together, and tests that need English names set a
 * global language flag and put it back.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/documents.hpp"
#include "core/store/records.hpp"
#include "core/store/store.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/assets/assets.hpp"
#include "src/guides/guides.hpp"
#include "src/settings/settings.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::guides {
namespace {

namespace fs = std::filesystem;

// These repeat entries of READING_ORDER under names, for the tests that look at a particular
// guide; an id has to change in both places.
constexpr std::string_view WELCOME = "4ea72c5a-82e0-54a4-88aa-3a9914755634";
constexpr std::string_view TABLES = "7012a014-8f62-5ad2-a811-6a75ddbfce29";
constexpr std::string_view IMAGES = "0c7532c1-edcc-534d-8efe-7bf6da8718ba";
constexpr std::string_view ORGANISE = "a9990a8f-54d2-50bf-aa14-94226d01fb8e";
constexpr std::string_view READING = "5239f11b-84a2-505b-9e9e-1c4b763c510b";
constexpr std::string_view MEETING = "c5f5a3e2-7bd6-5ad2-8b49-bc4e3f0e2c8f";
constexpr std::string_view EXPORT = "f3a86f08-fa7b-5d70-bf15-82f7629bd818";
constexpr std::string_view THEMES = "0c81100a-a7bb-57c7-9d69-ed30d9b9025c";

// Newest modification first, which is the order the installed library is checked against. A
// guide's position n here also fixes the times the index test expects for it.
const std::vector<std::string> READING_ORDER = {
    "4ea72c5a-82e0-54a4-88aa-3a9914755634", "3e98a021-e013-5d8f-b41f-5c3fbf3dbfc3",
    "fef343a5-4478-5c2a-9c3b-efa884d71ddb", "7012a014-8f62-5ad2-a811-6a75ddbfce29",
    "4ea21fc9-5061-5c03-a5a0-29465f895f0f", "0c7532c1-edcc-534d-8efe-7bf6da8718ba",
    "a9990a8f-54d2-50bf-aa14-94226d01fb8e", "5239f11b-84a2-505b-9e9e-1c4b763c510b",
    "c5f5a3e2-7bd6-5ad2-8b49-bc4e3f0e2c8f", "f3a86f08-fa7b-5d70-bf15-82f7629bd818",
    "0c81100a-a7bb-57c7-9d69-ed30d9b9025c", "33f7e56d-02b5-58f6-a842-e9f96c39a86a",
};

std::string read_bytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // difference only against bytes that are not empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below the root, relative path -> bytes (folders as "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // A sorted map, so two snapshots compare with == whatever order the folder walk gave.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        auto rel = fs::relative(e.path(), root).generic_string();
        out[rel] = e.is_directory() ? std::string("<dir>") : read_bytes(e.path());
    }
    return out;
}

const GuideFile* find_file(std::string_view path) {
    for (const auto& f : guide_files())
        if (f.path == path) return &f;
    return nullptr;
}

// A function that returns a value cannot use the ASSERT macros, so failures are recorded with
// EXPECT and an empty document lets the caller go on.
model::Document parsed(std::string_view id) {
    const auto* file = find_file(fmt::format("docs/{}.xml", id));
    EXPECT_NE(file, nullptr) << id;
    if (!file) return model::Document::create();
    auto doc = docxml::parse_document(file->bytes);
    EXPECT_TRUE(doc) << id;
    return doc ? *std::move(doc) : model::Document::create();
}

// Gives each test an empty folder of its own under /tmp and removes it afterwards.
class TempRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the six final characters into this array, so it must be a writable copy,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/velto-guides-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base_ = tmpl;
    }
    void TearDown() override {
        // Errors go into `ec` and are not thrown. The owner's rights on the folder are added back
        // first so that the removal can go ahead.
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    fs::path base_;
};

// ---- The table

TEST(GuideTable, PathsInOrderAllEmbedded) {
    // Order matters as well as content: entry i of the table is compared with entry i here, 21 in
    // all.
    const std::vector<std::string> expected = {
        "assets/guides/covers/landscape-2.jpg",
        "assets/guides/home.jpg",
        "assets/guides/meeting-notes.md",
        "assets/guides/velto-md-cheatsheet.pdf",
        "assets/guides/sample-photo.jpg",
        "assets/guides/slash.jpg",
        "assets/guides/toolbar.jpg",
        "docs/0c7532c1-edcc-534d-8efe-7bf6da8718ba.xml",
        "docs/0c81100a-a7bb-57c7-9d69-ed30d9b9025c.xml",
        "docs/33f7e56d-02b5-58f6-a842-e9f96c39a86a.xml",
        "docs/3e98a021-e013-5d8f-b41f-5c3fbf3dbfc3.xml",
        "docs/4ea21fc9-5061-5c03-a5a0-29465f895f0f.xml",
        "docs/4ea72c5a-82e0-54a4-88aa-3a9914755634.xml",
        "docs/5239f11b-84a2-505b-9e9e-1c4b763c510b.xml",
        "docs/7012a014-8f62-5ad2-a811-6a75ddbfce29.xml",
        "docs/a9990a8f-54d2-50bf-aa14-94226d01fb8e.xml",
        "docs/c5f5a3e2-7bd6-5ad2-8b49-bc4e3f0e2c8f.xml",
        "docs/f3a86f08-fa7b-5d70-bf15-82f7629bd818.xml",
        "docs/fef343a5-4478-5c2a-9c3b-efa884d71ddb.xml",
        "format.json",
        "index.json",
    };
    auto files = guide_files();
    ASSERT_EQ(files.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].path, expected[i]);
        EXPECT_TRUE(files[i].embedded) << files[i].path;
        EXPECT_FALSE(files[i].bytes.empty()) << files[i].path;
        auto asset = fw::assets::load_text("guides/" + expected[i]);
        ASSERT_TRUE(asset) << expected[i];
        EXPECT_EQ(*asset, files[i].bytes);
    }
    // Nothing else ships under guides/ that the table would leave out.
    EXPECT_EQ(fw::assets::list("guides/").size(), expected.size());
}

// The defaults stand for "no frame header found": a walk that gives up leaves both flags false and
// the size 0, which the picture test rejects.
struct JpegInfo {
    bool baseline = false;
    bool progressive = false;
    int width = 0;
    int height = 0;
};

// Walks the markers up to the first frame header.
JpegInfo jpeg_info(std::string_view b) {
    JpegInfo info;
    // Goes through unsigned char, since a plain char may be signed and 0xFF would then compare as
    // -1.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return info;
    std::size_t i = 2;
    // The frame header is read up to byte i + 8, so the loop stops while that is still inside the
    // data.
    while (i + 9 < b.size()) {
        if (byte(i) != 0xFF) return info;
        const unsigned char marker = byte(i + 1);
        // Big-endian, and it counts its own two bytes but not the two of the marker, hence the
        // step of 2 + len below: a length of 16 at offset 2 leads to offset 20.
        const std::size_t len = (std::size_t(byte(i + 2)) << 8) | byte(i + 3);
        // C0 starts a baseline frame and C2 a progressive one; other segments are stepped over.
        if (marker == 0xC0 || marker == 0xC2) {
            info.baseline = marker == 0xC0;
            info.progressive = marker == 0xC2;
            // Byte i + 4 is the sample precision, so height and width follow from i + 5. Bytes 04
            // and B0 make 4 * 256 + 176 = 1200, the widest the picture test allows.
            info.height = (byte(i + 5) << 8) | byte(i + 6);
            info.width = (byte(i + 7) << 8) | byte(i + 8);
            return info;
        }
        i += 2 + len;
    }
    return info;
}

TEST(GuideTable, ImagesAreSmallBaselineJpegsAndTheSamplesMatch) {
    for (const auto& f : guide_files()) {
        if (!f.path.ends_with(".jpg")) continue;
        auto info = jpeg_info(f.bytes);
        EXPECT_TRUE(info.baseline && !info.progressive) << f.path;
        EXPECT_GT(info.width, 0) << f.path;
        EXPECT_LE(info.width, 1200) << f.path;
        EXPECT_LE(f.bytes.size(), 80u * 1024u) << f.path;
    }
    ASSERT_NE(find_file("assets/guides/sample-photo.jpg"), nullptr);
    // The sample photo is a byte-for-byte copy of the cover, so replacing one means replacing
    // both.
    EXPECT_EQ(find_file("assets/guides/sample-photo.jpg")->bytes,
              find_file("assets/guides/covers/landscape-2.jpg")->bytes);
}

TEST(GuideTable, CheatSheetIsOnePageInBaseFonts) {
    const auto* pdf = find_file("assets/guides/velto-md-cheatsheet.pdf");
    ASSERT_NE(pdf, nullptr);
    std::string_view b = pdf->bytes;
    EXPECT_TRUE(b.starts_with("%PDF-"));
    EXPECT_TRUE(b.ends_with("%%EOF\n"));
    std::size_t pages = 0;
    // The search text is also the start of "/Type /Pages", the page tree's node, so the twelfth
    // character decides and that node is not counted.
    for (std::size_t at = b.find("/Type /Page"); at != std::string_view::npos; at = b.find("/Type /Page", at + 1))
        if (b.substr(at, 12) != "/Type /Pages") ++pages;
    EXPECT_EQ(pages, 1u);
    EXPECT_NE(b.find("/Count 1"), std::string_view::npos);
    // Standard fonts only: nothing embedded.
    EXPECT_EQ(b.find("/FontFile"), std::string_view::npos);
    EXPECT_NE(b.find("/BaseFont /Helvetica"), std::string_view::npos);
    // The cross-reference table points at the objects it names.
    const auto startxref = b.rfind("startxref\n");
    ASSERT_NE(startxref, std::string_view::npos);
    // The offset follows the ten characters of "startxref\n", and stoul stops at the line end
    // after the digits.
    const auto xref = std::stoul(std::string(b.substr(startxref + 10)));
    EXPECT_EQ(b.substr(xref, 4), "xref");
}

TEST(GuideTable, IndexAndFormatMarkerAreTheLibraryForm) {
    const auto* marker = find_file("format.json");
    ASSERT_NE(marker, nullptr);
    // Compared with the store's writer here and with a fixed text below, so a change in the
    // writer's form also shows.
    EXPECT_EQ(marker->bytes, store::write_format_marker(store::FormatMarker{}));
    EXPECT_EQ(marker->bytes, "{\n  \"format\": 1\n}");

    const auto* index = find_file("index.json");
    ASSERT_NE(index, nullptr);
    // ordered_json keeps the file's key order. The default json type would sort the ids, and
    // neither the order check nor the dump at the end would then say anything about the file.
    auto json = nlohmann::ordered_json::parse(index->bytes);
    ASSERT_EQ(json.size(), READING_ORDER.size());
    std::size_t n = 0;
    for (const auto& [id, row] : json.items()) {
        EXPECT_EQ(id, READING_ORDER[n]);
        std::vector<std::string> keys;
        for (const auto& [k, v] : row.items()) keys.push_back(k);
        const bool example = id == READING || id == MEETING;
        std::vector<std::string> want = {"created", "modified", "pinned", "opened"};
        if (example) want.push_back("parent");
        EXPECT_EQ(keys, want) << id;
        // created goes up by 1 per row and modified goes down by 60, so sorting by newest
        // modification gives the reading order: row 2 has modified 1793627272 - 120 = 1793627152.
        EXPECT_EQ(row["created"], 1'793'623'672u + n);
        EXPECT_EQ(row["modified"], 1'793'627'272u - 60 * n);
        EXPECT_EQ(row["opened"], 1'793'627'272u - 60 * n);
        EXPECT_EQ(row["pinned"], false);
        if (example) {
            EXPECT_EQ(row["parent"], ORGANISE);
        }
        ++n;
    }
    // Two-space pretty printing, as the library writes its own files.
    EXPECT_EQ(json.dump(2), index->bytes);
    auto parsed_index = store::parse_index(index->bytes);
    ASSERT_TRUE(parsed_index) << parsed_index.error();
    EXPECT_EQ(parsed_index->size(), 12u);
}

// ---- The documents

bool is_chinese(char32_t c) {
    // The ranges take in CJK punctuation, kana and full-width forms as well as ideographs: "，"
    // (U+FF0C) is caught, while "→" (U+2192) and "⌃" (U+2303) pass.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

TEST(GuideDocuments, ParseRoundTripAndHoldNoChinese) {
    for (const auto& id : READING_ORDER) {
        const auto* file = find_file(fmt::format("docs/{}.xml", id));
        ASSERT_NE(file, nullptr) << id;
        auto doc = docxml::parse_document(file->bytes);
        ASSERT_TRUE(doc) << id << ": " << doc.error();
        EXPECT_FALSE(doc->title.text.empty()) << id;
        // Written in the writer's own form, so an untouched guide saves unchanged.
        EXPECT_EQ(docxml::write_document(*doc), file->bytes) << id;
        std::string_view rest = file->bytes;
        for (std::size_t at = 0; at < rest.size();) {
            auto d = utf8::decode_at(rest, at);
            EXPECT_FALSE(is_chinese(d.c)) << id << " at byte " << at;
            // A decoded length of 0 would keep `at` in place for ever, so the step is at least one
            // byte.
            at += std::max<std::size_t>(d.len, 1);
        }
    }
}

TEST(GuideDocuments, EveryReferenceIsATableEntry) {
    std::set<std::string> ids(READING_ORDER.begin(), READING_ORDER.end());
    std::size_t references = 0;
    for (const auto& id : READING_ORDER) {
        auto doc = parsed(id);
        std::vector<std::string> paths;
        model::walk_blocks(doc.blocks, [&](const model::Block& b) { model::collect_asset_paths(b, paths); });
        // The cover belongs to the document and not to a block, so the walk does not reach it.
        if (doc.cover) paths.push_back(doc.cover->path);
        for (const auto& p : paths) {
            EXPECT_NE(find_file(p), nullptr) << id << " refers to " << p;
            EXPECT_TRUE(p.starts_with("assets/guides/")) << p;
        }
        references += paths.size();
        for (const auto& mention : doc.mentions()) EXPECT_TRUE(ids.contains(mention.doc_id)) << mention.doc_id;
    }
    // A lower bound, so the loops above cannot pass by finding nothing to check.
    EXPECT_GE(references, 8u);

    auto images = parsed(IMAGES);
    ASSERT_TRUE(images.cover);
    EXPECT_EQ(images.cover->path, "assets/guides/covers/landscape-2.jpg");
    EXPECT_FLOAT_EQ(images.cover->y, 0.45f);

    auto welcome = parsed(WELCOME);
    bool home = false;
    model::walk_blocks(welcome.blocks, [&](const model::Block& b) {
        if (const auto* img = model::get_if<model::ImageBlock>(&b.kind))
            home = home || img->source.value == "assets/guides/home.jpg";
    });
    EXPECT_TRUE(home);
}

TEST(GuideDocuments, OrganisingGuideListsTheTwoExamplePages) {
    auto doc = parsed(ORGANISE);
    std::size_t lists = 0;
    model::walk_blocks(doc.blocks, [&](const model::Block& b) { lists += b.tag() == model::BlockTag::SubPageList; });
    EXPECT_EQ(lists, 1u);
    // The list shows the children the index gives the page.
    auto index = store::parse_index(find_file("index.json")->bytes);
    ASSERT_TRUE(index);
    std::set<std::string> children;
    for (const auto& [id, row] : *index)
        if (row.parent && *row.parent == ORGANISE) children.insert(id);
    EXPECT_EQ(children, (std::set<std::string>{std::string(READING), std::string(MEETING)}));
}

// A control a guide sends the reader to is named as the program shows it in
// English: its menu rows, switches, settings sections and shortcut names.
// A name that only a menu bar would show is no use where no menu bar is drawn.
TEST(GuideDocuments, NameControlsAsTheProgramShowsThem) {
    const bool was = settings::ENGLISH.load();
    // Set before `cases` is built, because tr() and section_title() are called there and give the
    // text for the language in force. The old value is put back at the end, as the flag is global.
    settings::ENGLISH = true;
    auto section = [](settings::SettingsSection s) { return fmt::format("Settings → {}", settings::section_title(s)); };
    const struct {
        std::string_view guide;
        std::string shown;
    } cases[] = {
        {WELCOME, std::string(i18n::tr("我的文档"))},
        {ORGANISE, std::string(i18n::tr("移动到"))},
        {MEETING, std::string(i18n::tr("创建副本"))},
        {TABLES, std::string(i18n::tr("标题行"))},
        {EXPORT, std::string(i18n::tr("下载为"))},
        {EXPORT, shortcuts::action_label("workspace::ImportDoc")->en},
        {THEMES, shortcuts::action_label("workspace::ImportDoc")->en},
        {EXPORT, section(settings::SettingsSection::Library)},
        {THEMES, section(settings::SettingsSection::Appearance)},
        {THEMES, section(settings::SettingsSection::Shortcuts)},
    };
    for (const auto& c : cases) {
        const std::string text = parsed(c.guide).plain_text();
        EXPECT_NE(text.find(c.shown), std::string::npos) << c.guide << " does not name \"" << c.shown << "\"";
    }
    std::string guides_text;
    for (const auto& id : READING_ORDER) guides_text += parsed(id).plain_text();
    EXPECT_EQ(guides_text.find("Import as Document"), std::string::npos) << "a menu bar item";
    settings::ENGLISH = was;
}

// The keys the guides name are the default bindings as the shortcuts page shows them.
TEST(GuideDocuments, KeysAreTheShortcutsPageForms) {
    const bool was = settings::ENGLISH.load();
    settings::ENGLISH = true;
    // `chord` is the form the binding tables hold and `shown` the form the shortcuts page draws.
    struct Case {
        std::string_view action, chord, shown;
        // The workspace's own table, which only a running application binds.
        bool workspace = false;
    } cases[] = {
        {"editor::Bold", "cmd-b", "⌃ B"},
        {"editor::Italic", "cmd-i", "⌃ I"},
        {"editor::Underline", "cmd-u", "⌃ U"},
        {"editor::Strike", "cmd-shift-x", "⌃ ⇧ X"},
        {"editor::Link", "cmd-k", "⌃ K"},
        {"editor::Undo", "cmd-z", "⌃ Z"},
        {"editor::Redo", "cmd-shift-z", "⌃ ⇧ Z"},
        {"editor::TurnH1", "cmd-alt-1", "⌃ ⌥ 1"},
        {"editor::TurnH2", "cmd-alt-2", "⌃ ⌥ 2"},
        {"editor::TurnText", "cmd-alt-0", "⌃ ⌥ 0"},
        {"editor::TurnBullet", "cmd-shift-8", "⌃ ⇧ 8"},
        {"editor::TurnOrdered", "cmd-shift-7", "⌃ ⇧ 7"},
        {"editor::TurnTodo", "cmd-alt-t", "⌃ ⌥ T"},
        {"editor::ToggleTodo", "cmd-enter", "⌃ ↩"},
        {"editor::TurnCode", "cmd-alt-c", "⌃ ⌥ C"},
        {"editor::InsertDivider", "cmd-alt-s", "⌃ ⌥ S"},
        {"editor::InsertTable", "cmd-alt-a", "⌃ ⌥ A"},
        {"editor::PastePlain", "cmd-shift-v", "⌃ ⇧ V"},
        {"editor::SoftBreak", "shift-enter", "⇧ ↩"},
        {"workspace::NewDoc", "cmd-n", "⌃ N", true},
        {"workspace::FocusSearch", "cmd-j", "⌃ J", true},
        {"workspace::FindInDoc", "cmd-f", "⌃ F", true},
        {"workspace::ImportDoc", "cmd-shift-i", "⌃ ⇧ I", true},
        {"workspace::ToggleShortcuts", "cmd-/", "⌃ /"},
    };
    std::set<std::pair<std::string_view, std::string_view>> defaults;
    for (const auto& batch : shortcuts::editor_binding_batches())
        for (const auto& chord : batch) defaults.insert({chord.action, chord.chord});
    // ToggleShortcuts has the workspace prefix but not the workspace flag, so its chord must be
    // found among these defaults like the editor's own.
    for (const auto& chord : shortcuts::global_binding_specs()) defaults.insert({chord.action, chord.chord});

    std::string guides_text;
    for (const auto& id : READING_ORDER) guides_text += parsed(id).plain_text();
    const std::string themes = parsed(THEMES).plain_text();
    const std::string_view pdf = find_file("assets/guides/velto-md-cheatsheet.pdf")->bytes;
    for (const auto& c : cases) {
        if (!c.workspace) {
            EXPECT_TRUE(defaults.contains({c.action, c.chord})) << c.action;
        }
        // Turns the table's chord into the one used here: "cmd" comes out as ⌃, so cmd-shift-x is
        // shown as ⌃ ⇧ X.
        auto local = shortcuts::localize_sequence_text(c.action, c.chord);
        ASSERT_TRUE(local) << c.action;
        EXPECT_EQ(shortcuts::sequence_display_text(*local), c.shown) << c.action;
        EXPECT_NE(themes.find(c.shown), std::string::npos) << c.action << " not on the shortcuts guide";
        // The cheat sheet's base font has no modifier marks, so it carries the
        // word form wherever that is plain text.
        const std::string words = shortcuts::sequence_hint_text(*local);
        // In UTF-8 every byte of a non-ASCII character has the high bit set, so this holds for
        // pure ASCII only. Word forms that still contain a sign are not looked for in the PDF.
        const bool latin = std::all_of(words.begin(), words.end(), [](char ch) { return (ch & 0x80) == 0; });
        if (latin) {
            EXPECT_NE(pdf.find(words), std::string_view::npos) << words << " not on the cheat sheet";
        }
    }
    // No key is named in another form anywhere.
    EXPECT_EQ(guides_text.find("Ctrl"), std::string::npos);
    EXPECT_EQ(std::string_view(pdf).find("Ctrl"), std::string_view::npos);
    settings::ENGLISH = was;
}

// ---- Installing

using InstallTest = TempRoot;

void expect_installed(const fs::path& root) {
    for (const auto& f : guide_files()) EXPECT_EQ(read_bytes(root / f.path), f.bytes) << f.path;
    EXPECT_FALSE(fs::exists(root / ".guides-pending"));
    // needs_install gives an error or an answer: the ASSERT rules out the error, and then the
    // answer must be "no".
    auto again = needs_install(root);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
}

void expect_library_opens(const fs::path& root) {
    auto store = store::open_library_at(root);
    ASSERT_TRUE(store) << store.error();
    // Warnings are taken after opening and again after loading, so one from either step fails the
    // test.
    EXPECT_TRUE(store->take_warnings().empty());
    auto rows = store::load_library(*store);
    EXPECT_TRUE(store->take_warnings().empty());
    ASSERT_EQ(rows.size(), 12u);
    // The modified values lie 60 apart and leave no ties, so newest first is exactly the reading
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.modified > b.modified; });
    std::vector<std::string> order;
    for (const auto& r : rows) {
        order.push_back(r.id);
        EXPECT_FALSE(r.title.empty()) << r.id;
        EXPECT_FALSE(r.pinned);
        const bool example = r.id == READING || r.id == MEETING;
        EXPECT_EQ(r.parent, example ? std::optional<std::string>(std::string(ORGANISE)) : std::nullopt) << r.id;
    }
    EXPECT_EQ(order, READING_ORDER);
}

TEST_F(InstallTest, FixtureRoots) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& root);
        // Says whether files are expected, not whether the call succeeds: install_guides returns
        // success in each case here.
        bool installs;
    } cases[] = {
        {"missing", [](const fs::path&) {}, true},
        {"empty", [](const fs::path& r) { fs::create_directories(r); }, true},
        {"only .lock", [](const fs::path& r) { write_bytes(r / ".lock", ""); }, true},
        {"unrelated file", [](const fs::path& r) { write_bytes(r / "notes.txt", "mine"); }, false},
        {"unrelated folder", [](const fs::path& r) { fs::create_directories(r / "docs"); }, false},
        {"leftover staging beside own docs",
         [](const fs::path& r) {
             // A leftover staging folder makes the install go ahead although the root already has
             // a document. The staged files are stale or broken: "{" is not valid JSON, so the
             // finished index has to come from the table.
             write_bytes(r / "docs" / "mine.xml", "<title>Mine</title>\n");
             write_bytes(r / ".guides-pending" / "docs" / "stale.xml", "half");
             write_bytes(r / ".guides-pending" / "index.json", "{");
             write_bytes(r / ".guides-pending" / "assets" / "guides" / "old.jpg", "stale");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the "missing" case neither the case folder nor the root exists, so the install has to
        // create both levels.
        const fs::path root = base_ / c.name / "Velto.md";
        c.make(root);
        // Walking a folder that does not exist would throw, so a missing root counts as an empty
        // map.
        const auto before = fs::exists(root) ? snapshot(root) : std::map<std::string, std::string>{};
        auto done = install_guides(root);
        ASSERT_TRUE(done) << done.error();
        EXPECT_FALSE(fs::exists(root / ".guides-pending"));
        if (!c.installs) {
            // Declining is a success that leaves no trace: the snapshot includes dot files, so not
            // even a .lock may appear. An empty docs folder is already enough to keep the guides
            // out.
            EXPECT_EQ(snapshot(root), before);
            continue;
        }
        if (std::string_view(c.name).starts_with("leftover")) {
            // The root's own docs folder stays as it was; the rest is moved in.
            EXPECT_EQ(read_bytes(root / "docs" / "mine.xml"), "<title>Mine</title>\n");
            // The one entry is mine.xml: neither the guides' documents nor the staged stale.xml
            // came in.
            EXPECT_EQ(std::distance(fs::directory_iterator(root / "docs"), fs::directory_iterator()), 1);
            EXPECT_FALSE(fs::exists(root / "assets" / "guides" / "old.jpg"));
            for (const auto& f : guide_files())
                if (!f.path.starts_with("docs/")) {
                    EXPECT_EQ(read_bytes(root / f.path), f.bytes) << f.path;
                }
            continue;
        }
        expect_installed(root);
        expect_library_opens(root);
        // A second start finds a library and leaves it alone.
        const auto installed = snapshot(root);
        ASSERT_TRUE(install_guides(root));
        EXPECT_EQ(snapshot(root), installed);
    }
}

TEST_F(InstallTest, EmptiedLibraryGetsTheGuidesAgain) {
    const fs::path root = base_ / "lib";
    ASSERT_TRUE(install_guides(root));
    // .lock stays behind and by itself still counts as an empty root.
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != ".lock") fs::remove_all(e.path());
    ASSERT_TRUE(install_guides(root));
    expect_installed(root);
}

TEST_F(InstallTest, FailureKeepsTheUsersFilesAndReleasesTheLock) {
    const fs::path root = base_ / "lib";
    const std::string doc = "<title>My plans</title>\n<p>Do not lose this.</p>\n";
    const std::string index =
        "{\n  \"11111111-2222-3333-4444-555555555555\": {\n    \"created\": 5,\n"
        "    \"modified\": 6,\n    \"pinned\": true,\n    \"opened\": 6\n  }\n}";
    write_bytes(root / "docs" / "11111111-2222-3333-4444-555555555555.xml", doc);
    write_bytes(root / "index.json", index);
    // A plain file of this name makes it impossible to create the staging folder, which forces the
    // failure before anything reaches the user's files.
    write_bytes(root / ".guides-pending", "a file where the staging folder goes");
    auto before = snapshot(root);

    auto done = install_guides(root);
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(".guides-pending"), std::string::npos) << done.error();
    auto after = snapshot(root);
    // Taking the lock creates its file; nothing else appears or changes.
    after.erase(".lock");
    EXPECT_EQ(after, before);

    // The lock was released: the library opens and lists in this process.
    auto store = store::open_library_at(root);
    ASSERT_TRUE(store) << store.error();
    auto rows = store::load_library(*store);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "My plans");
    // The flag comes from the index and the title from the document, so the two checks show that
    // both files are still readable.
    EXPECT_TRUE(rows[0].pinned);
    EXPECT_EQ(read_bytes(root / "docs" / "11111111-2222-3333-4444-555555555555.xml"), doc);
}

TEST_F(InstallTest, StagingLinkLeadingOutOfTheLibraryIsNotFollowed) {
    const fs::path root = base_ / "lib";
    const fs::path outside = base_ / "elsewhere";
    fs::create_directories(root);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root / ".guides-pending");
    // The install fails and writes nothing through the link: the target stays empty, and the link
    // itself is neither removed nor replaced.
    EXPECT_FALSE(install_guides(root));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(root / ".guides-pending"));
}

TEST_F(InstallTest, RootThatCannotBeAFolderFails) {
    // A path below a regular file cannot be created, so both calls on it must give an error.
    write_bytes(base_ / "plain", "not a folder");
    auto done = install_guides(base_ / "plain" / "Velto.md");
    ASSERT_FALSE(done);
    EXPECT_FALSE(done.error().empty());
    EXPECT_FALSE(fs::exists(base_ / "plain" / "Velto.md"));
    // Tests for the error, not for a "no"; the answer itself would be read with a dereference, as
    // expect_installed() does.
    EXPECT_FALSE(needs_install(base_ / "plain" / "Velto.md"));
}

TEST_F(InstallTest, TwoProcessesAtOnceInstallOneSet) {
    const fs::path root = base_ / "lib";
    fs::create_directories(root);
    // Nothing is ever written to this pipe. A read blocks while any write end is open and returns
    // 0 once all are closed, so each child has to close its inherited write end or it would wait
    // for itself.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (auto& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // A child reports by its exit code, because a gtest failure recorded in it would not reach
        // the parent. It leaves with _exit, which skips exit handlers and does not flush output
        // buffers copied from the parent.
        if (child == 0) {
            ::close(gate[1]);
            char c;
            // Both start together once the parent closes the gate.
            while (::read(gate[0], &c, 1) > 0) {}
            ::_exit(install_guides(root) ? 0 : 1);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (auto child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Both must exit with 0: the process that comes second finds the guides in place, and that
        // counts as success.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expect_installed(root);
    std::set<std::string> top;
    // The set is compared exactly, so .guides-pending or any other extra entry beside these five
    // fails the test.
    for (const auto& e : fs::directory_iterator(root)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{".lock", "assets", "docs", "format.json", "index.json"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "docs"), fs::directory_iterator()), 12);
}

}  // namespace
}  // namespace velto::guides
