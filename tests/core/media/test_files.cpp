#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/media/media.hpp"
#include "tests/core/media/helpers.hpp"

namespace velto {
namespace {

using file::FileKind;
using namespace media_test;

TEST(FileKinds, ExtensionRules) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> ext;
    };
    // Only the last component counts, split at either slash and with trailing slashes dropped, so
    // the dot in docs.old gives readme no extension. A leading dot alone starts no extension. A
    // final dot gives an empty one, which differs from none: "notes." and "..." have it, while
    // ".." does not. Letter case is kept.
    const Case cases[] = {
        {"a.txt", "txt"},
        {"archive.tar.gz", "gz"},
        {".gitignore", std::nullopt},
        {"notes.", ""},
        {"..", std::nullopt},
        {"c", std::nullopt},
        {"dir/..", std::nullopt},
        {"C:\\docs\\report.docx", "docx"},
        {"C:\\docs.old\\readme", std::nullopt},
        {"a/b.md/", "md"},
        {"a\\b.PDF\\\\", "PDF"},
        {"x/.hidden", std::nullopt},
        {"", std::nullopt},
        {"...", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(file::extension_of(c.name), c.ext) << c.name;
}

TEST(FileKinds, KindsAndPreviewKinds) {
    struct Case {
        std::string_view name;
        FileKind kind;
        std::optional<FileKind> preview;
    };
    // The preview kind can be missing where the kind is known: an avi is a video that cannot be
    // previewed. Case is ignored, and only the last extension decides, so tar.gz is judged as gz.
    // A bare "c" is not code, and a trailing blank makes "mp4 " an unknown extension.
    const Case cases[] = {
        {"REPORT.PDF", FileKind::Pdf, FileKind::Pdf},
        {"Clip.MOV", FileKind::Video, FileKind::Video},
        {"archive.tar.gz", FileKind::Zip, std::nullopt},
        {"backup.tar", FileKind::Zip, std::nullopt},
        {"Makefile", FileKind::Other, std::nullopt},
        {".gitignore", FileKind::Other, std::nullopt},
        {"notes.", FileKind::Other, std::nullopt},
        {"c", FileKind::Other, std::nullopt},
        {"main.c", FileKind::Code, FileKind::Code},
        {"main.h", FileKind::Code, FileKind::Code},
        {"movie.avi", FileKind::Video, std::nullopt},
        {"voice.opus", FileKind::Audio, std::nullopt},
        {"song.mp3", FileKind::Audio, FileKind::Audio},
        {"photo.heic", FileKind::Image, FileKind::Image},
        {"data.json", FileKind::Code, FileKind::Code},
        {"page.html", FileKind::Code, FileKind::Code},
        {"app.toml", FileKind::Code, FileKind::Code},
        {"sheet.numbers", FileKind::Excel, FileKind::Excel},
        {"slides.key", FileKind::Ppt, FileKind::Ppt},
        {"doc.pages", FileKind::Word, FileKind::Word},
        {"readme.markdown", FileKind::Text, FileKind::Text},
        {"notes.backup", FileKind::Other, std::nullopt},
        {"C:\\docs\\report.docx", FileKind::Word, FileKind::Word},
        {"C:\\docs.old\\readme", FileKind::Other, std::nullopt},
        {"x.p\xFF", FileKind::Other, std::nullopt},
        {"x.mp4 ", FileKind::Other, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file::file_kind(c.name), c.kind) << c.name;
        EXPECT_EQ(file::playable_kind(c.name), c.preview) << c.name;
    }
    EXPECT_EQ(file::icon_glyph(FileKind::Other), file::icon_glyph(FileKind::Text));
    EXPECT_EQ(file::page_color(FileKind::Word), file::page_color(FileKind::Code));
}

TEST(FileKinds, LocalPathAndSizeText) {
    // Only a source of kind "path" can give a local path, and a web address under that kind does
    // not. The file need not exist.
    EXPECT_EQ(file::local_path({"token", "/a/b.pdf"}), std::nullopt);
    EXPECT_EQ(file::local_path({"path", "/no/such/file.pdf"}), fs::path("/no/such/file.pdf"));
    EXPECT_EQ(file::local_path({"path", "https://example.com/a.pdf"}), std::nullopt);

    // Units step by 1024 and show two decimals above bytes: 1536 / 1024 is 1.50KB. GB is the
    // largest unit, so 2048 GB is not turned into a larger one.
    const std::pair<std::uint64_t, std::string_view> sizes[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048576, "1.00MB"},
        {1572864, "1.50MB"},
        {3221225472ull, "3.00GB"},
        {2199023255552ull, "2048.00GB"},
    };
    for (auto [n, text] : sizes) EXPECT_EQ(file::size_text(n), text) << n;
}

TEST(Thumbnails, KeysFoldersAndLookup) {
    auto dir = scratch("thumbs");
    auto assets = dir / "assets";
    auto doc = dir / "report.pdf";
    write_file(doc, "%PDF-1.4");
    auto first = file::thumbnail_dir(doc, assets);
    EXPECT_EQ(first.parent_path(), assets / "thumbs");
    EXPECT_EQ(first.filename().string().size(), 16u);
    EXPECT_EQ(file::thumbnail_dir(doc, assets), first);  // no random seed
    EXPECT_EQ(file::thumbnail_key("p", std::nullopt), file::thumbnail_key("p", std::nullopt));
    // A change in the second number alone must already give another key.
    EXPECT_NE(file::thumbnail_key("p", std::pair{1ull, 2ll}), file::thumbnail_key("p", std::pair{1ull, 3ll}));
    // The text grows from 8 to 15 bytes, so the two states of the file differ even when both are
    // written within one clock tick.
    write_file(doc, "%PDF-1.4 longer");
    EXPECT_NE(file::thumbnail_dir(doc, assets), first);

    // Asked for again because the changed file now has another folder. That folder is not made
    // yet, and the lookup must answer with nothing instead of failing.
    auto folder = file::thumbnail_dir(doc, assets);
    EXPECT_EQ(file::find_thumbnail(folder), std::nullopt);
    fs::create_directories(folder);
    write_file(folder / "x.PNG", "upper case does not count");
    EXPECT_EQ(file::find_thumbnail(folder), std::nullopt);

    write_file(folder / "page.png", "png");
    EXPECT_EQ(file::find_thumbnail(folder), folder / "page.png");
}

// Writes an image for PDFs only, so any other kind acts as a thumbnailer that ran and produced
// nothing. The folder must exist before make() is called, since write_file does not create it.
class RecordingThumbnailer : public file::Thumbnailer {
public:
    void make(const fs::path& file, FileKind kind, const fs::path& folder) override {
        calls.push_back(file);
        if (kind == FileKind::Pdf) write_file(folder / "thumb.png", "png");
    }
    std::vector<fs::path> calls;
};

TEST(Thumbnails, MadeOnlyForRegularFilesAndOnlyOnce) {
    auto dir = scratch("make");
    auto assets = dir / "assets";
    write_file(dir / "a.pdf", "%PDF");
    write_file(dir / "b.docx", "doc");
    // A pipe with a PDF name passes any check by extension, yet reading it would block until
    // someone writes to it.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    RecordingThumbnailer t;
    auto made = file::make_thumbnail(t, dir / "a.pdf", assets);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->filename(), "thumb.png");
    // Answered from the image already made; the list of calls below holds a.pdf once.
    EXPECT_EQ(file::make_thumbnail(t, dir / "a.pdf", assets), made);
    EXPECT_EQ(file::make_thumbnail(t, dir / "b.docx", assets), std::nullopt);
    EXPECT_EQ(file::make_thumbnail(t, dir / "pipe.pdf", assets), std::nullopt);
    EXPECT_EQ(file::make_thumbnail(t, dir / "missing.pdf", assets), std::nullopt);
    // The docx reached the thumbnailer and gave no image, while the pipe and the missing file were
    // turned away before it.
    EXPECT_EQ(t.calls, (std::vector<fs::path>{dir / "a.pdf", dir / "b.docx"}));

    auto pdf = file::LinuxThumbnailer::command("-x.pdf", FileKind::Pdf, "/t/k");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->front(), "pdftoppm");
    // The "./" in front keeps a name that begins with a dash from being read as an option. The
    // last argument is a prefix, to which pdftoppm adds its own ending.
    EXPECT_EQ((*pdf)[pdf->size() - 2], "./-x.pdf");
    EXPECT_EQ(pdf->back(), "/t/k/thumb");
    auto video = file::LinuxThumbnailer::command("/v/clip.mp4", FileKind::Video, "/t/k");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->front(), "ffmpegthumbnailer");
    EXPECT_EQ(file::LinuxThumbnailer::command("/a.docx", FileKind::Word, "/t"), std::nullopt);
}

class SlowThumbnailer : public file::Thumbnailer {
public:
    void make(const fs::path&, FileKind, const fs::path& folder) override {
        int now = ++running;
        int seen = peak.load();
        // Raises the peak without a lock. A failed exchange reloads seen, so with now at 2 and
        // another thread having stored 3, the loop ends and the 3 stays.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
        // Holds the call open long enough for others to overlap with it; without the wait the peak
        // could stay at 1 whatever the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        write_file(folder / "t.png", "png");
        --running;
    }
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
};

TEST(Thumbnails, AtMostTwoAtOnce) {
    auto dir = scratch("bound");
    SlowThumbnailer t;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        auto file = dir / fmt::format("{}.pdf", i);
        write_file(file, "%PDF");
        // The path is captured by value because it ends with each turn of the loop. The
        // thumbnailer and the folder outlive the threads, which are joined below.
        threads.emplace_back([&t, file, &dir] { EXPECT_TRUE(file::make_thumbnail(t, file, dir / "assets")); });
    }
    for (auto& th : threads) th.join();
    EXPECT_LE(t.peak.load(), 2);
}

TEST(Preview, OpenerGetsAFileUrlAndNeverAProgram) {
    auto dir = scratch("preview");
    write_file(dir / "a b#1.pdf", "%PDF");
    write_file(dir / "run.sh", "#!/bin/sh\n");
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    write_file(dir / "app.Desktop", "[Desktop Entry]\n");
    std::vector<std::vector<std::string>> opened;
    // Records the command instead of running it, so the size of opened tells whether anything
    // would have been launched.
    auto opener = [&](std::vector<std::string> argv) { opened.push_back(std::move(argv)); };
    auto no_env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };

    ASSERT_TRUE(file::quick_look(dir / "a b#1.pdf", no_env, opener));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0][0], "xdg-open");
    EXPECT_EQ(opened[0][1], file::file_url(dir / "a b#1.pdf"));
    EXPECT_TRUE(opened[0][1].starts_with("file:///"));
    // The blank and the # must be escaped: a bare # would begin a fragment and cut the path short
    // at "a b".
    EXPECT_TRUE(opened[0][1].ends_with("/a%20b%231.pdf"));

    auto missing = file::quick_look(dir / "gone.pdf", no_env, opener);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), file::NOT_FOUND);
    // The script has its execute permission set, the desktop entry does not and is spelled with a
    // capital, yet both are refused with the same notice.
    for (auto name : {"run.sh", "app.Desktop"}) {
        auto r = file::quick_look(dir / name, no_env, opener);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), file::UNSAFE_NOTICE);
    }
    // Neither the missing file nor the two refused ones reached the opener.
    EXPECT_EQ(opened.size(), 1u);

    auto script = [](std::string_view n) -> std::optional<std::string> {
        if (n == "KZV_SCRIPT") return "";
        return std::nullopt;
    };
    testing::internal::CaptureStderr();
    // With KZV_SCRIPT present the path is printed as given and the call succeeds, though no such
    // file exists here. The opener is not used.
    EXPECT_TRUE(file::quick_look("C:\\a\\b.pdf", script, opener));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quicklook C:\\a\\b.pdf\n");
    EXPECT_EQ(opened.size(), 1u);
}

TEST(Attachments, StoredCopiesAndViewTypes) {
    auto dir = scratch("attach");
    auto assets = dir / "assets";
    // Makes an empty file and then sets its length, so only the name and size matter.
    auto make = [&](std::string name, std::uint64_t size) {
        auto p = dir / "src" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p).close();
        fs::resize_file(p, size);
        return p;
    };
    struct Case {
        std::string name;
        std::uint64_t size;
        std::uint8_t view;
    };
    // The limit itself is already too large: a PDF of 10 * 1024 * 1024 = 10,485,760 bytes gets 0,
    // one byte less gets 1. For mp4 the limit is 100 * 1024 * 1024, and the mp3 gets 1 even at
    // 200,000,000. The other extensions here get 0 even at 10 bytes.
    const Case cases[] = {
        {"a.pdf", 10'485'759, 1},  {"b.pdf", 10'485'760, 0}, {"c.mp4", 104'857'599, 1}, {"d.mp4", 104'857'600, 0},
        {"e.mp3", 200'000'000, 1}, {"f.avi", 10, 0},         {"g.ogg", 10, 0},          {"h.zip", 10, 0},
        {"i.png", 10, 0},          {"j.txt", 10, 0},         {"k.json", 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(file::initial_view_type(c.name, c.size), c.view) << c.name;

    auto src = make("report.pdf", 5);
    // Storing one file twice must give two independent copies, each in a folder of its own under
    // files, so both can keep the name report.pdf.
    auto first = file::store_attachment(src, assets);
    auto second = file::store_attachment(src, assets);
    ASSERT_TRUE(first && second);
    // These references point into first and second, which must stay in place while they are used.
    const auto& a = model::get<model::FileCard>(first->kind);
    const auto& b = model::get<model::FileCard>(second->kind);
    EXPECT_EQ(a.source.kind, "path");
    EXPECT_EQ(a.name, "report.pdf");
    EXPECT_EQ(a.view_type, 1);
    EXPECT_NE(a.source.value, b.source.value);
    for (const auto* card : {&a, &b}) {
        fs::path copy(card->source.value);
        EXPECT_EQ(copy.filename(), "report.pdf");
        EXPECT_EQ(copy.parent_path().parent_path(), assets / "files");
        EXPECT_EQ(copy.parent_path().filename().string().size(), 36u);
        EXPECT_EQ(fs::file_size(copy), 5u);
    }
    EXPECT_NE(first->id, second->id);

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A folder, a path ending in "..", a pipe and a missing file are no attachments and give no
    // block.
    for (auto bad : {dir / "src", dir / "src" / "..", dir / "pipe", dir / "missing.pdf"})
        EXPECT_EQ(file::store_attachment(bad, assets), std::nullopt) << bad;

    // The byte FF is allowed in a Linux file name but is not valid UTF-8. The card's name carries
    // the replacement character EF BF BD in its place.
    auto odd = make("n\xFFme.txt", 1);
    auto card = file::store_attachment(odd, assets);
    ASSERT_TRUE(card);
    EXPECT_EQ(model::get<model::FileCard>(card->kind).name, "n\xEF\xBF\xBDme.txt");

    std::vector<std::optional<model::Block>> results;
    results.push_back(std::nullopt);
    // Copied, not moved, because the id of first is compared below.
    results.push_back(*first);
    results.push_back(std::nullopt);
    auto batch = file::collect_attachments(std::move(results));
    // One failure is enough to set the flag, but it does not discard the blocks that succeeded;
    // the empty results leave no gap.
    EXPECT_TRUE(batch.any_failed);
    ASSERT_EQ(batch.blocks.size(), 1u);
    EXPECT_EQ(batch.blocks[0].id, first->id);
}

}  // namespace
}  // namespace velto
