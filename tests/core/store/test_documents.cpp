/*
 * Runs the store's document calls against real folders: creating, listing, saving, renaming, row
 * updates, sizes, trash, batches and the cache of parsed files. Each test owns a fresh library
 * folder with one open store. Where a change has to reach the disk, a second store is opened on
 * the same folder and asked, since the first would answer from memory. Files the store did not
 * write are put straight into "docs", so they start without an index row. Stamps come from the
 * shared fake clock, which stands still unless a test moves it.
 */
#include <sys/stat.h>

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;
using store::Store;

namespace {

model::Document documents_titled(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

// The pointer goes into the caller's vector and holds only while that vector is unchanged. Null
// means the id is not listed, so a caller asserts on it before reading the row.
const store::DocRow* find_row(const std::vector<store::DocRow>& rows, std::string_view id) {
    for (const auto& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

// The order of the members matters: the folder must exist before the store opens in it, and as
// members are destroyed in reverse, the store is gone before the folder is removed.
struct DocumentsLibrary {
    TempDir dir;
    Store s = open_at(dir.path);
    fs::path file(std::string_view id) const { return store::doc_path(s, id); }
};

}  // namespace

TEST(Documents, CreateGivesUuidFileAndRow) {
    DocumentsLibrary lib;
    auto id = store::create_document_with(lib.s, documents_titled("计划"));
    ASSERT_TRUE(id.has_value()) << id.error();
    // The fixed 4 and the [89ab] are the version and variant digits of a random (version 4) UUID.
    // Letters must be lower case.
    EXPECT_TRUE(
        std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << *id;
    const auto& row = lib.s.index.at(*id);
    EXPECT_EQ(row.created, fake_now_secs());
    EXPECT_EQ(row.modified, fake_now_secs());
    auto back = store::read_document(lib.s, *id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title.text, "计划");
    // Compares the whole row as read back from the folder, so a field that stayed only in memory
    // would show here.
    EXPECT_EQ(open_at(lib.dir.path).index.at(*id), row);

    auto empty = store::create_empty_document(lib.s);
    ASSERT_TRUE(empty.has_value());
    EXPECT_NE(empty->first, *id);
    EXPECT_EQ(empty->second.blocks.size(), 1u);
}

// Two files can be listed, the created one and "stray". Three are unreadable and get named in the
// warning. "upper.XML" and "notes.txt" are neither listed nor warned about: the extension has to
// be exactly ".xml", in lower case.
TEST(Documents, ListingCoversStrayDamagedAndForeignFiles) {
    DocumentsLibrary lib;
    auto good = store::create_document_with(lib.s, documents_titled("好"));
    ASSERT_TRUE(good.has_value());
    write_file(lib.file("stray"), docxml::write_document(documents_titled("野")));
    write_file(lib.file("broken"), "<title>never closed");
    write_file(lib.file("latin1"), "<title>caf\xE9</title>");
    write_file(lib.dir.path / "docs" / "upper.XML", "<title>x</title>");
    write_file(lib.dir.path / "docs" / "notes.txt", "x");
    fs::create_directories(lib.dir.path / "docs" / "folder.xml");
    // Two rows without a listable document: one has an unreadable file, the other no file at all.
    // Both must outlive the listing, so that a file that becomes readable again still finds its
    // pin, parent and dates.
    lib.s.index["latin1"] = store::InfoRow{.created = 3, .modified = 3};
    lib.s.index["missing-file"] = store::InfoRow{.created = 4, .modified = 4};
    ASSERT_TRUE(store::save_index(lib.s).has_value());
    // A file without a row takes both its dates from its modification time. 1'600'000'000 is far
    // from the fake clock's 1'750'000'000, so a row stamped with the current time would fail the
    // checks below.
    fs::last_write_time(lib.file("stray"), std::chrono::file_clock::from_sys(
                                               std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000))));

    auto rows = store::load_library(lib.s);
    EXPECT_EQ(rows.size(), 2u) << "neither the Latin-1 file, the folder nor the cut-off file poses as a document";
    ASSERT_NE(find_row(rows, *good), nullptr);
    EXPECT_EQ(find_row(rows, *good)->title, "好");
    const auto* stray = find_row(rows, "stray");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->title, "野");
    EXPECT_EQ(stray->created, 1'600'000'000u);
    EXPECT_EQ(stray->modified, 1'600'000'000u);
    EXPECT_EQ(find_row(rows, "broken"), nullptr);
    EXPECT_EQ(lib.s.take_warnings(),
              std::vector<std::string>{"3 个文档文件无法读取，已跳过且未做改动：broken.xml, folder.xml, latin1.xml"});
    // Skipping must not touch the file, and opening it must fail rather than hand out an empty
    // document that a later save would write over it.
    EXPECT_EQ(read_file(lib.file("broken")), "<title>never closed");
    EXPECT_FALSE(store::open_document(lib.s, "broken", false).has_value());

    // The listing itself saved the row it made for "stray": nothing else in the test writes the
    // index after save_index.
    Store disk = open_at(lib.dir.path);
    EXPECT_EQ(disk.index.at("stray").created, 1'600'000'000u);
    EXPECT_TRUE(disk.index.contains("latin1"));
    EXPECT_TRUE(disk.index.contains("missing-file"));
    EXPECT_FALSE(disk.index.contains("upper"));
}

// A FIFO nobody writes to would hold the reader forever; a device or a
// folder under a document's name is no document either.
TEST(Documents, ReadsRefuseWhatIsNotAPlainFile) {
    DocumentsLibrary lib;
    fs::create_directories(lib.dir.path / "docs");
    ASSERT_EQ(::mkfifo(lib.file("fifo").c_str(), 0600), 0);
    // The link leads to a device that never reaches its end, so a check that looked only at the
    // link and then read on would not come back.
    fs::create_symlink("/dev/zero", lib.file("device"));
    fs::create_directories(lib.file("folder"));
    for (const char* id : {"fifo", "device", "folder"}) {
        SCOPED_TRACE(id);
        auto read = store::read_document(lib.s, id);
        ASSERT_FALSE(read.has_value());
        // The error has to name the path, so that the user can find the file in question.
        EXPECT_NE(read.error().find(lib.file(id).string()), std::string::npos);
        EXPECT_FALSE(store::open_document(lib.s, id, false).has_value());
    }
    // A plain file in the same folder still reads, so the refusals above come from the kind of
    // file and not from the folder.
    auto good = store::create_document_with(lib.s, documents_titled("好"));
    ASSERT_TRUE(good.has_value());
    auto read = store::read_document(lib.s, *good);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->title.text, "好");
}

TEST(Documents, SaveRefusesToOverwriteAnotherInstancesChange) {
    DocumentsLibrary lib;
    auto id = store::create_document_with(lib.s, documents_titled("一"));
    ASSERT_TRUE(id.has_value());
    // Saving twice passes: the remembered text is the first save's.
    ASSERT_TRUE(store::save_document_locked(lib.s, *id, documents_titled("二")).has_value());
    ASSERT_TRUE(store::save_document_locked(lib.s, *id, documents_titled("三")).has_value());

    // A second store on the same folder plays the other instance. It opens the document first, as
    // its own save is also checked against the text it last knew. After that save the disk holds
    // "别处" while lib.s still remembers "三", and this difference is what the next save must notice.
    Store other = open_at(lib.dir.path);
    ASSERT_TRUE(store::open_document(other, *id, false).has_value());
    ASSERT_TRUE(store::save_document_locked(other, *id, documents_titled("别处")).has_value());
    const std::string theirs = read_file(lib.file(*id));

    auto refused = store::save_document_locked(lib.s, *id, documents_titled("这里"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "文档已被另一个实例修改，未覆盖磁盘内容。请先将当前内容导出，再重新打开文档");
    EXPECT_EQ(read_file(lib.file(*id)), theirs);
    // The same content as the other instance saved goes through.
    EXPECT_TRUE(store::save_document_locked(lib.s, *id, documents_titled("别处")).has_value());

    // A window that only mirrors another window's state does not move the base.
    ASSERT_TRUE(store::open_document(other, *id, true).has_value());

    // A missing file counts as a change too. If the save went through, it would bring back in
    // "docs" a document that the other instance has put in the trash.
    ASSERT_TRUE(store_test::move_to_trash(other, *id).has_value());
    auto gone = store::save_document_locked(lib.s, *id, documents_titled("这里"));
    EXPECT_FALSE(gone.has_value());
    EXPECT_FALSE(fs::exists(lib.file(*id)));
}

TEST(Documents, RenameReplacesTheTitleWithPlainText) {
    DocumentsLibrary lib;
    auto id = store::create_document_with(lib.s, documents_titled("旧"));
    ASSERT_TRUE(id.has_value());
    // The clock is moved back right after the call and before the first ASSERT. A failing ASSERT
    // leaves the test at once, and the shared clock would stay 5 seconds ahead for the tests that
    // follow.
    fake_now_ms() += 5000;
    auto row = store::rename_document(lib.s, *id, "新 名");
    fake_now_ms() -= 5000;
    ASSERT_TRUE(row.has_value()) << row.error();
    EXPECT_EQ(row->modified, fake_now_secs() + 5);
    auto doc = store::read_document(lib.s, *id);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->title, model::RichText::plain("新 名"));
    EXPECT_FALSE(store::rename_document(lib.s, "no-such", "x").has_value());
}

TEST(Documents, RowUpdatesReachTheIndexFile) {
    DocumentsLibrary lib;
    auto id = store::create_document_with(lib.s, documents_titled("t"));
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(store::set_pinned(lib.s, *id, true).has_value());
    // Starring answers the time it stored, in seconds; taking the star away further down answers
    // 0.
    EXPECT_EQ(store::set_starred(lib.s, *id, true).value(), fake_now_secs());
    ASSERT_TRUE(store::set_catalogue_open(lib.s, *id, true).has_value());
    ASSERT_TRUE(store::set_width(lib.s, *id, store::PageWidth::full).has_value());
    ASSERT_TRUE(store::set_reading(lib.s, *id, true).has_value());
    ASSERT_TRUE(store::set_refs_hidden(lib.s, *id, true).has_value());
    ASSERT_TRUE(store::set_info(lib.s, *id, store::Meta{.hidden = true}).has_value());
    auto moved = store::move_document(lib.s, *id, "parent-id");
    ASSERT_TRUE(moved.has_value());
    // The order is the clock in milliseconds, 1'750'000'000'000 here, while the created, modified,
    // starred and opened stamps are in seconds. Comparing one with the other would be off by a
    // factor of 1000.
    EXPECT_EQ(moved->order, static_cast<std::uint64_t>(fake_now_ms()));

    store::InfoRow row = open_at(lib.dir.path).index.at(*id);
    EXPECT_TRUE(row.pinned);
    // The row keeps the opposite of what the setter takes: set_catalogue_open with true gives
    // catalogue_closed false.
    EXPECT_FALSE(row.catalogue_closed);
    EXPECT_EQ(row.width, store::PageWidth::full);
    EXPECT_TRUE(row.reading && row.refs_hidden && row.info.hidden);
    EXPECT_EQ(row.parent, "parent-id");

    EXPECT_EQ(store::set_starred(lib.s, *id, false).value(), 0u);
    ASSERT_TRUE(store::move_document(lib.s, *id, std::nullopt).has_value());
    // The raw text is searched because a parsed row could not tell an absent key from one holding
    // its default. A cleared star and parent leave the file, while the order stays, as a move to
    // the top level sets one as well.
    std::string text = read_file(lib.dir.path / "index.json");
    EXPECT_EQ(text.find("\"starred\""), std::string::npos);
    EXPECT_EQ(text.find("\"parent\""), std::string::npos);
    EXPECT_NE(text.find("\"order\""), std::string::npos);

    auto unknown = store::move_document(lib.s, "no-such", std::nullopt);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "文档不存在");
    // An unknown id must not add a row or alter the file, so the index is compared as text before
    // and after.
    const std::string before = read_file(lib.dir.path / "index.json");
    EXPECT_EQ(store::mark_opened(lib.s, "no-such"), std::nullopt);
    EXPECT_EQ(read_file(lib.dir.path / "index.json"), before);
    auto opened = store::mark_opened(lib.s, *id);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->opened, fake_now_secs());
}

TEST(Documents, ImportAndStorageSize) {
    DocumentsLibrary lib;
    ::setenv("VELTO_MD_HOME", lib.dir.path.c_str(), 1);
    model::Document doc = documents_titled("图");
    for (const char* src : {"assets/a.png", "assets/a.png", "https://example.org/b.png", "assets/missing.png"}) {
        auto block = model::Block::paragraph("");
        block.kind = model::ImageBlock{.source = {"src", src}};
        doc.blocks.push_back(block);
    }
    write_file(lib.dir.path / "assets" / "a.png", std::string(100, 'x'));
    // Stored as an import stores what it read.
    auto made = store::create_documents_with(lib.s, std::vector{doc});
    ASSERT_EQ(made.size(), 1u);
    auto& id = made.front();
    ASSERT_TRUE(id.has_value()) << id.error();
    auto imported = store::read_document(lib.s, *id);
    ASSERT_TRUE(imported.has_value());
    // The 200 is "a.png" with its 100 bytes counted once for each of the two blocks that name it.
    // The web image and the missing file add nothing.
    EXPECT_EQ(store::document_storage_size(lib.s, *id, *imported), fs::file_size(lib.file(*id)) + 200);

    // A block naming a folder, or a link to one, adds nothing; a link to a file adds the file.
    fs::create_directories(lib.dir.path / "assets" / "folder.png");
    fs::create_symlink(lib.dir.path / "assets" / "folder.png", lib.dir.path / "assets" / "dirlink.png");
    fs::create_symlink(lib.dir.path / "assets" / "a.png", lib.dir.path / "assets" / "filelink.png");
    // These blocks are added to the document in memory only, so the file's own size stays the
    // same. The sum grows from 200 to 300 through "filelink.png" alone; the folder, the link to it
    // and the device add 0.
    for (const char* src : {"assets/folder.png", "assets/dirlink.png", "/dev/zero", "assets/filelink.png"}) {
        auto block = model::Block::paragraph("");
        block.kind = model::ImageBlock{.source = {"src", src}};
        imported->blocks.push_back(block);
    }
    EXPECT_EQ(store::document_storage_size(lib.s, *id, *imported), fs::file_size(lib.file(*id)) + 300);
    ::unsetenv("VELTO_MD_HOME");
}

TEST(Documents, TrashListingShowsStoredTitleAndIcon) {
    DocumentsLibrary lib;
    // The spaces around the title are there to show that the trash listing gives the stored title
    // untrimmed.
    model::Document doc = documents_titled("  留着  ");
    doc.icon = "📒";
    auto id = store::create_document_with(lib.s, doc);
    ASSERT_TRUE(id.has_value());
    // "junk" was never saved through the store and does not parse, yet it can be trashed. Its
    // entry then shows an empty title and no icon instead of dropping out of the listing.
    write_file(lib.file("junk"), "not a document");
    ASSERT_TRUE(store_test::move_to_trash(lib.s, *id).has_value());
    ASSERT_TRUE(store_test::move_to_trash(lib.s, "junk").has_value());
    auto listing = store::purge_trash(lib.s);
    ASSERT_EQ(listing.size(), 2u);
    for (const auto& e : listing) {
        // Entries are matched by id, so the test does not depend on the order of the listing.
        if (e.id == *id) {
            EXPECT_EQ(e.title, "  留着  ");
            EXPECT_EQ(e.icon, "📒");
        } else {
            EXPECT_EQ(e.title, "");
            EXPECT_EQ(e.icon, std::nullopt);
        }
    }
}

TEST(Documents, BatchCreateAndMoveWriteTheIndexOnce) {
    DocumentsLibrary lib;
    std::vector<model::Document> docs{documents_titled("一"), documents_titled("二"), documents_titled("三")};
    auto made = store::create_documents_with(lib.s, docs);
    ASSERT_EQ(made.size(), 3u);
    for (const auto& id : made) ASSERT_TRUE(id) << id.error();
    // Answers come in the order of the documents handed in, so the second id belongs to the second
    // title.
    EXPECT_EQ(store::read_document(lib.s, *made[1])->title.text, "二");
    const Store reopened = open_at(lib.dir.path);
    for (const auto& id : made) EXPECT_EQ(reopened.index.at(*id), lib.s.index.at(*id));

    // Moving two under the first, with an unknown id between them.
    const std::vector<std::string> ids{*made[1], "no-such-document", *made[2]};
    // Each id gets its own answer at its own position. The unknown one in the middle fails alone,
    // and the id after it is still moved.
    auto moved = store::move_documents(lib.s, ids, std::string_view(*made[0]));
    ASSERT_EQ(moved.size(), 3u);
    ASSERT_TRUE(moved[0]);
    EXPECT_EQ(moved[0]->parent, *made[0]);
    EXPECT_EQ(moved[1].error(), "文档不存在");
    ASSERT_TRUE(moved[2]);
    // The fake clock stands still during the batch, so a bare time stamp would give both the same
    // order. The store has to tell them apart itself.
    EXPECT_LT(moved[0]->order, moved[2]->order) << "the batch keeps its order among the new siblings";
    EXPECT_EQ(open_at(lib.dir.path).index.at(*made[2]).parent, *made[0]);

    // Without a parent the document goes back to the top level, and the row's parent is cleared
    // rather than set to an empty id.
    auto top = store::move_documents(lib.s, std::vector<std::string>{*made[1]}, std::nullopt);
    ASSERT_TRUE(top[0]);
    EXPECT_FALSE(top[0]->parent);
}

// Enough files that the listing shares them out over threads: its rows are
// the folder's files read one by one, in folder order, with or without the
// cache and with the cache filled ahead, and damaged files are told once.
TEST(Documents, ListingOnAllCoresEqualsReadingTheFolderFileByFile) {
    DocumentsLibrary lib;
    std::vector<model::Document> docs;
    for (int i = 0; i < 300; ++i) {
        model::Document doc = documents_titled("第 " + std::to_string(i) + " 篇");
        doc.blocks.front().text = model::RichText::plain("正文 " + std::to_string(i * 7));
        docs.push_back(std::move(doc));
    }
    for (const auto& made : store::create_documents_with(lib.s, docs)) ASSERT_TRUE(made);
    // Together with the 300 created documents this makes 340 readable files and 40 broken ones,
    // mixed in one folder.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        write_file(lib.file("stray-" + n), docxml::write_document(documents_titled("野 " + n)));
        write_file(lib.file("broken-" + n), "<title>never closed " + n);
    }

    std::vector<std::pair<std::string, std::string>> expected;
    // The expected rows are taken in the order the folder iterator gives, unsorted. The listing
    // must put its threads' results back into that order. Nothing may add or remove files between
    // here and the last comparison, or the order could shift.
    for (const auto& entry : fs::directory_iterator(lib.dir.path / "docs")) {
        auto id = store::listed_id(entry.path());
        // Holds for the broken files too, as an id comes from the file's name. Only reading the
        // file sorts those out.
        ASSERT_TRUE(id);
        if (auto doc = store::read_document(lib.s, *id)) expected.emplace_back(*id, doc->title.text);
    }
    ASSERT_EQ(expected.size(), 340u);
    auto listing = [](const std::vector<store::DocRow>& rows) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : rows) out.emplace_back(r.id, r.title);
        return out;
    };

    const auto cold = store::load_library(lib.s);
    EXPECT_EQ(listing(cold), expected);
    // The names are sorted as text and not by number, so "broken-10" follows "broken-1". Only the
    // first three are given, with the full count in front.
    EXPECT_EQ(lib.s.take_warnings(),
              std::vector<std::string>{
                  "40 个文档文件无法读取，已跳过且未做改动：broken-0.xml, broken-1.xml, broken-10.xml …"});
    for (const auto& r : cold) {
        ASSERT_TRUE(lib.s.index.contains(r.id)) << "a listed file without a row gets one";
        EXPECT_EQ(r.info_row(), lib.s.index.at(r.id));
    }

    store::ParsedFiles cache;
    // This listing starts with an empty cache and fills it; the next one finds every readable file
    // in it. Both are compared with the cold rows in full, order included.
    EXPECT_EQ(store::load_library(lib.s, &cache), cold);
    EXPECT_EQ(cache.size(), 340u) << "damaged files are not kept";
    EXPECT_EQ(store::load_library(lib.s, &cache), cold) << "from the warm cache";
    // Takes only the folder and no store, so it can run before or beside an open one. The listing
    // then accepts its result as if it were its own cache.
    store::ParsedFiles ahead = store::parse_library_files(lib.dir.path);
    EXPECT_EQ(ahead.size(), 340u);
    EXPECT_EQ(store::load_library(lib.s, &ahead), cold) << "from files parsed ahead";
    EXPECT_TRUE(lib.s.take_warnings().empty()) << "once per start";
}

// A library's text is held by the rows, the listing's cache and the search
// index made from a copy of the rows: one buffer for all of them, and a text
// changed through one of them leaves the others as they were.
TEST(Documents, RowsAndTheListingsCacheHoldEachTextOnce) {
    DocumentsLibrary lib;
    std::vector<model::Document> docs;
    for (int i = 0; i < 40; ++i) {
        model::Document doc = documents_titled("篇 " + std::to_string(i));
        doc.blocks.front().text = model::RichText::plain("正文 text " + std::to_string(i));
        docs.push_back(std::move(doc));
    }
    for (const auto& made : store::create_documents_with(lib.s, docs)) ASSERT_TRUE(made);
    store::ParsedFiles cache;
    // The first listing fills the cache and the second is served from it, so the rows looked at
    // below are the ones that came out of the cache.
    const auto cold = store::load_library(lib.s, &cache);
    auto rows = store::load_library(lib.s, &cache);
    ASSERT_EQ(rows, cold);
    ASSERT_EQ(rows.size(), 40u);
    for (const auto& r : rows) {
        ASSERT_TRUE(cache.contains(r.id));
        EXPECT_TRUE(r.plain_text.view().starts_with("正文 text ")) << r.plain_text;
        // Equal text would prove nothing about memory, so the addresses are compared.
        EXPECT_EQ(r.plain_text.data(), cache.at(r.id).plain_text.data()) << "one buffer for the row and the cache";
    }
    const auto copy = rows;
    EXPECT_EQ(copy[3].plain_text.data(), rows[3].plain_text.data());

    // A string of its own, since the row it is taken from is changed on the next line.
    const std::string before(rows[3].plain_text);
    // Append, replace, assign and clear are four separate ways to change a text. Each must first
    // part from the shared buffer, or the edit would show in the copy and in the cache as well.
    rows[3].plain_text += " typed";
    // The length is counted in bytes: the two characters take 6 in UTF-8, so a length of 2 would
    // cut the first one apart.
    rows[4].plain_text.replace(0, std::string_view("正文").size(), "Body");
    rows[5].plain_text = "retyped";
    rows[6].plain_text.clear();
    EXPECT_EQ(rows[3].plain_text, before + " typed");
    EXPECT_TRUE(rows[4].plain_text.view().starts_with("Body text ")) << rows[4].plain_text;
    EXPECT_TRUE(rows[6].plain_text.empty());
    EXPECT_NE(rows[6].plain_text.data(), nullptr) << "an empty text is still a place to read";
    EXPECT_EQ(copy, cold) << "the copy kept every text";
    for (const auto& r : copy) EXPECT_EQ(cache.at(r.id).plain_text, r.plain_text) << "the cache kept every text";
    // The cache still serves the original texts after the edits, so a row changed in memory does
    // not leak into a later listing.
    EXPECT_EQ(store::load_library(lib.s, &cache), cold);
}

// Files parsed ahead, off the store, and then changed before the listing
// that takes them as its cache: it reads whatever changed again.
TEST(Documents, FilesParsedAheadGiveWayToChangesMadeSince) {
    DocumentsLibrary lib;
    std::vector<model::Document> docs{documents_titled("甲"), documents_titled("乙"), documents_titled("丙")};
    std::vector<std::string> ids;
    for (auto& made : store::create_documents_with(lib.s, docs)) ids.push_back(*made);
    // With "../index" the path would lead out of "docs", and an empty id names no document. Both
    // are passed over without an error.
    const std::string unsafe[] = {"../index", ""};
    EXPECT_TRUE(store::parse_document_files(lib.dir.path, unsafe).empty());
    // An id without a file is left out of the result, so one entry comes back for two ids.
    EXPECT_EQ(store::parse_document_files(lib.dir.path, std::vector<std::string>{ids[0], "gone"}).size(), 1u);

    // Taken before the changes below, so it is out of date in four ways when the listing gets it:
    // one document renamed, one trashed, one added and one rewritten in place.
    store::ParsedFiles cache = store::parse_library_files(lib.dir.path);
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.at(ids[2]).title, "丙");
    ASSERT_TRUE(store::rename_document(lib.s, ids[0], "改名"));
    ASSERT_TRUE(move_to_trash(lib.s, ids[1]));
    auto fresh = store::create_document_with(lib.s, documents_titled("新"));
    ASSERT_TRUE(fresh);
    // Rewritten in place by another program, its size unchanged.
    const std::string before = read_file(lib.file(ids[2]));
    std::string after = before;
    // Both characters take 3 bytes in UTF-8, so the file keeps its size and a check of the size
    // alone would miss the change.
    after.replace(after.find("丙"), std::string_view("丙").size(), "丁");
    ASSERT_EQ(after.size(), before.size());
    const auto written = fs::last_write_time(lib.file(ids[2]));
    {
        // Opening for reading and writing does not truncate or replace the file, so it stays the
        // same file under the same name. The inner block closes the stream before the time is set
        // below; a later flush would overwrite that time.
        std::fstream out(lib.file(ids[2]), std::ios::in | std::ios::out | std::ios::binary);
        out << after;
    }
    // A clock too coarse to tell the two writes apart is no test.
    fs::last_write_time(lib.file(ids[2]), written + std::chrono::seconds(1));

    std::map<std::string, std::string> titles;
    for (const auto& r : store::load_library(lib.s, &cache)) titles[r.id] = r.title;
    EXPECT_EQ(titles, (std::map<std::string, std::string>{{ids[0], "改名"}, {ids[2], "丁"}, {*fresh, "新"}}));
    // Three parsed ahead, less the trashed one, plus the new one. The listing both adds to the
    // cache it is given and drops what is no longer in the folder.
    EXPECT_EQ(cache.size(), 3u) << "the trashed file left the cache";
}
