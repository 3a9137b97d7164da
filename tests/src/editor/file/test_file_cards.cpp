// File cards: the presentation, highlight, toolbar and geometry rules as
// tables, the safe copy, and cards on a real page with fake probes: the UI
// thread never touches the disk, presses check afresh, imports land in one
// step, and a saved copy says when it failed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_platform.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/ui/widgets.hpp"
#include "core/i18n/i18n.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Builds a file card block; the last two arguments carry the cases the tests need. View 0 asks for
// the compact card and view 1 for the preview. Kind "path" makes the second argument a local file,
// while "token" makes it a reference with no file behind it, which is therefore not probed.
Block card_block(std::string name, std::string path, std::uint8_t view, std::string kind = "path") {
    return Block::of_kind(BlockKind(model::FileCard{{std::move(kind), std::move(path)}, std::move(name), view}));
}

// Every card draws pieces with the same names, so the block id is part of the key. Without it a
// lookup could not tell the "file-card" of one block from that of another.
fw::ElementId eid(std::string_view name, BlockId id) {
    return fw::ElementId(std::string(name), static_cast<std::int64_t>(id));
}

// Empties the folder before handing it out, since files left by an earlier run would upset the
// checks that count entries or expect stored names to be free.
fs::path temp_folder(std::string_view name) {
    auto dir = test_library() / "files" / std::string(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The stream is a temporary, so it is closed and flushed at the end of the statement and the file
// is complete before the next line runs. Binary mode and the length of the view keep embedded zero
// bytes.
void write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
// A file that is missing or can't be opened reads as an empty string, so comparing two reads only
// proves something when one of the files is known to have content.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ---- rules

TEST(FileToolbarLayout, ButtonsWidthsAndTheLitViewFollowThePreviewKind) {
    // One row per kind of toolbar. The ids are compared as an ordered list, so the left to right
    // order of the buttons is part of the rule, and the lit list names the button for the view
    // actually shown, not the one stored.
    struct Case {
        std::string_view name;
        std::uint8_t view;
        std::vector<std::string_view> ids;
        std::vector<std::string_view> lit;
        float width;
    };
    // The widths grow by 32 px for each button: 115 with three, 147 with four and 179 with five,
    // the divider's share staying the same. The zip and avi rows store view 1 but still light
    // "ftb-card", because those names have no preview to show.
    const Case cases[] = {
        {"report.zip", 1, {"ftb-download", "divider", "ftb-text", "ftb-card"}, {"ftb-card"}, 115},
        {"talk.mp3", 0, {"ftb-download", "divider", "ftb-text", "ftb-card", "ftb-preview"}, {"ftb-card"}, 147},
        {"paper.pdf",
         1,
         {"ftb-full", "ftb-download", "divider", "ftb-text", "ftb-card", "ftb-preview"},
         {"ftb-preview"},
         179},
        {"clip.avi", 1, {"ftb-download", "divider", "ftb-text", "ftb-card"}, {"ftb-card"}, 115},
    };
    for (const auto& c : cases) {
        const auto t = file::toolbar_layout(c.name, c.view);
        EXPECT_EQ(t.ids, c.ids) << c.name;
        EXPECT_EQ(t.highlighted, c.lit) << c.name;
        EXPECT_EQ(t.width, c.width) << c.name;
    }
    // The popover offers the same buttons apart from full view, and takes no view because a chip
    // in text has none: a text file gets three buttons plus the preview, 147 px, and an archive
    // gets 115 px.
    EXPECT_EQ(file::popover_layout("notes.txt").width, 147);
    EXPECT_EQ(file::popover_layout("archive.rar").width, 115);
    EXPECT_EQ(file::popover_layout("archive.rar").ids.size(), 4u);  // three buttons and the bar
}

TEST(FileCardPresentation, PreviewOnlyForAnExistingFileOfAPreviewKind) {
    using file::Presentation;
    // All three inputs must agree before anything richer than the compact card is drawn: the file
    // exists, the view is 1 and the name is of a kind that can be previewed.
    struct Case {
        std::string_view name;
        bool exists;
        std::uint8_t view;
        Presentation want;
    };
    // The near misses matter most here. An mp3 gets the audio player but an ogg stays compact, an
    // mp4 previews but an avi does not, and a pdf that is gone falls back to the compact card even
    // with view 1 stored.
    const Case cases[] = {
        {"report.zip", true, 1, Presentation::Compact}, {"report.zip", true, 0, Presentation::Compact},
        {"talk.mp3", true, 1, Presentation::Audio},     {"talk.mp3", true, 0, Presentation::Compact},
        {"song.ogg", true, 1, Presentation::Compact},   {"clip.mp4", true, 1, Presentation::Preview},
        {"clip.mp4", true, 0, Presentation::Compact},   {"clip.avi", true, 1, Presentation::Compact},
        {"paper.pdf", false, 1, Presentation::Compact}, {"photo.png", true, 1, Presentation::Preview},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file::presentation(c.exists, c.view, c.name), c.want) << c.name << " view " << int(c.view);
}

TEST(FilePreviewGeometry, WidthCapMinimumsAndTheSixHundredPixelCut) {
    // Here width is the outer frame, inner is what remains after a 1 px border on each side,
    // picture is the scaled height of the content, and box is the height really given to it after
    // the minimum and the cut.
    struct Case {
        file::FileKind kind;
        float avail;
        std::optional<fw::Size> natural;
        float width, inner, picture, box;
    };
    // First row: an image is capped at 818 px, leaving 816 inside; 816 * 1000 / 400 gives a
    // picture 2040 px high, cut to a box of 600. Second row: 816 * 100 / 1000 = 81.6, raised to
    // the minimum of 120. The video row is not capped at 818 and has a higher minimum: 998 * 100 /
    // 1600 = 62.375 becomes 160. With no known size the shape is 16:9, so 498 px gives 280.125. In
    // the last row the inner width stops at 0 instead of going to -1.
    const Case cases[] = {
        {file::FileKind::Image, 1000, fw::Size{400, 1000}, 818, 816, 2040, 600},
        {file::FileKind::Image, 1000, fw::Size{1000, 100}, 818, 816, 81.6f, 120},
        {file::FileKind::Video, 1000, fw::Size{1600, 100}, 1000, 998, 62.375f, 160},
        {file::FileKind::Pdf, 500, std::nullopt, 500, 498, 498 * 9 / 16.f, 280.125f},
        // A zero or broken size counts as unknown, never a division by zero.
        {file::FileKind::Pdf, 500, fw::Size{0, 100}, 500, 498, 498 * 9 / 16.f, 280.125f},
        {file::FileKind::Pdf, 1, fw::Size{10, 10}, 1, 0, 0, 120},
    };
    // The float comparison allows for rounding, which the scaled heights such as 81.6 need.
    for (const auto& c : cases) {
        const auto g = file::preview_geometry(c.kind, c.avail, c.natural);
        EXPECT_FLOAT_EQ(g.width, c.width);
        EXPECT_FLOAT_EQ(g.inner, c.inner);
        EXPECT_FLOAT_EQ(g.picture, c.picture);
        EXPECT_FLOAT_EQ(g.box, c.box);
    }
}

TEST(FileCardHighlight, RulesApplyInOrder) {
    using file::FileCardHighlight;
    using file::HighlightFacts;
    // Each row sets just the facts it is about and leaves the others at their defaults, so a new
    // fact added to the struct does not disturb the existing rows.
    struct Case {
        std::string_view what;
        HighlightFacts facts;
        FileCardHighlight want;
    };
    // The rows with several facts set fix the order of the rules. Selection by block or range wins
    // first, and a caret counts only outside a preview. Suppressed hover then hides both the menu
    // and hover states, a menu open on this card beats hover, and a menu open on another block
    // turns hover off.
    const Case cases[] = {
        {"caret on the card", {.caret_on_card = true}, FileCardHighlight::Selected},
        {"caret ignored in a preview", {.preview_render = true, .caret_on_card = true}, FileCardHighlight::Plain},
        {"block selection, also in a preview",
         {.preview_render = true, .in_block_selection = true},
         FileCardHighlight::Selected},
        {"range", {.in_range = true}, FileCardHighlight::Selected},
        {"menu beats hover", {.menu_open_here = true, .menu_open = true, .hovered = true}, FileCardHighlight::MenuOpen},
        {"another block's menu hides hover", {.menu_open = true, .hovered = true}, FileCardHighlight::Plain},
        {"hover", {.hovered = true}, FileCardHighlight::Hovered},
        {"read mode hides menu and hover",
         {.hover_suppressed = true, .menu_open_here = true, .menu_open = true, .hovered = true},
         FileCardHighlight::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(file::card_highlight(c.facts), c.want) << c.what;
}

TEST(FileToolbarPosition, AboveUnlessAtTheTopAndKeptInside) {
    // The visible area runs from x 100 to 900 and from y 50 to 650. It starts away from the origin
    // so that a rule which forgot to add the offset would fail.
    const fw::Bounds visible{{100, 50}, {800, 600}};
    // Centred above the card.
    EXPECT_EQ(file::toolbar_position({{300, 300}, {400, 66}}, visible, 115), (fw::Point{442.5f, 250}));
    // At the top edge: below the card.
    EXPECT_EQ(file::toolbar_position({{300, 60}, {400, 66}}, visible, 115), (fw::Point{442.5f, 134}));
    // Near the right edge: 8 px inside.
    EXPECT_EQ(file::toolbar_position({{820, 300}, {400, 66}}, visible, 179).x, 900 - 179 - 8);
    // Near the left edge: 8 px inside.
    EXPECT_EQ(file::toolbar_position({{0, 300}, {50, 66}}, visible, 179).x, 108);
}

TEST(FileCopy, SameBytesThroughATemporaryFileAndNothingLeftOnFailure) {
    const auto dir = temp_folder("copy");
    // The explicit length of 3 keeps the zero byte, which would otherwise end the literal after
    // "a". The long tail makes the copy 200,003 bytes, more than a small buffer holds in one go.
    write(dir / "src.bin", std::string("a\0b", 3) + std::string(200'000, 'x'));
    // The destination already has content, so the copy has to replace a file and not merely create
    // one.
    write(dir / "dest.bin", "old");
    ASSERT_TRUE(file::copy_file_atomic(dir / "src.bin", dir / "dest.bin"));
    EXPECT_EQ(read(dir / "dest.bin"), read(dir / "src.bin"));

    // A missing source and a FIFO fail at once and leave the destination.
    EXPECT_FALSE(file::copy_file_atomic(dir / "missing", dir / "dest.bin"));
    // Opening a FIFO for reading normally waits until a writer appears. There is no writer here,
    // so a copy that simply opened its source would hang the test instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(file::copy_file_atomic(dir / "fifo", dir / "dest.bin"));
    EXPECT_EQ(read(dir / "dest.bin"), read(dir / "src.bin"));

    // A destination that cannot be written (a missing folder here, which also
    // holds for root; a read-only one otherwise).
    EXPECT_FALSE(file::copy_file_atomic(dir / "src.bin", dir / "missing" / "out.bin"));
    // Root is not held back by permission bits, so as root the copy into the read-only folder
    // would succeed and the expectation would be wrong.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(file::copy_file_atomic(dir / "src.bin", dir / "ro" / "out.bin"));
        // Write permission is given back so that the next run can clear the folder; entries can't
        // be removed from a directory that is not writable.
        fs::permissions(dir / "ro", fs::perms::owner_all);
    }
    // Ordinary entries add 1 and names starting with a dot add 100. Only src.bin, dest.bin, the
    // fifo and perhaps ro are expected, a total of at most 4, so reaching 100 means a hidden file
    // was left.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir))
        entries += e.path().filename().string().starts_with(".") ? 100 : 1;
    EXPECT_LT(entries, 100u) << "a temporary file was left behind";
}

// ---- cards on the page

// Fake probes that answer from a table and count calls, noting any call on
// the UI thread.
struct FakeDisk {
    // Guards the file table and the list of opened paths, which probes use from background
    // threads. Tests touch both directly, after running the app until idle, when no probe is at
    // work.
    std::mutex mutex;
    std::unordered_map<std::string, file::FileStatus> files;
    // The counters are atomic because probes may raise them from several threads while the test
    // thread reads them.
    std::atomic<int> status_calls = 0;
    std::atomic<int> thumbnail_jobs = 0;
    std::atomic<int> ui_thread_calls = 0;
    std::vector<std::string> opened;
    // Taken when the object is built, so it must be created on the test's own thread, which plays
    // the UI thread. Built elsewhere, the count of UI thread calls would mean nothing.
    std::thread::id ui = std::this_thread::get_id();

    // The lambdas keep a plain pointer to this object, so it has to outlive every editor state
    // that holds the probes.
    file::FileProbes probes() {
        file::FileProbes p;
        // The calling thread is noted before the lock is taken. A path not in the table gets a
        // default status, which reads as "no regular file", so tests model a deleted file by
        // leaving it out or erasing it.
        p.status = [this](const fs::path& path) {
            ++status_calls;
            if (std::this_thread::get_id() == ui) ++ui_thread_calls;
            std::lock_guard lock(mutex);
            auto it = files.find(path.native());
            return it == files.end() ? file::FileStatus{} : it->second;
        };
        // Nothing is ever found in the cache, so each wanted thumbnail has to go through the job
        // below, where it is counted.
        p.cached_thumbnail = [](const fs::path&) { return std::optional<fs::path>(); };
        // Every job ends without a picture. Previews therefore reach their failed state, which
        // lets the tests check the icon and that a failure is not tried again.
        p.make_thumbnail = [this](const fs::path&) {
            ++thumbnail_jobs;
            return std::optional<fs::path>();
        };
        p.picture_size = [](const fs::path&) { return std::optional<fw::Size>(fw::Size{1000, 500}); };
        // Records the path and reports success, since an empty expected holds the void value. No
        // outside program is started by a test.
        p.open_preview = [this](const fs::path& path) -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            opened.push_back(path.string());
            return {};
        };
        return p;
    }
};

struct CardFixture {
    // Declared before the editor so that it is destroyed after it; members go in reverse order,
    // and the probes inside the editor point at this object.
    std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
    std::unique_ptr<EditorFixture> f;

    // The second argument lists the files that "exist", with their sizes. They go into the table
    // before the fakes are installed, so the first probe of each path already sees them.
    explicit CardFixture(std::vector<Block> blocks, std::vector<std::pair<std::string, std::uint64_t>> present = {}) {
        for (auto& [path, size] : present) disk->files[path] = {true, size};
        Document d = doc_of(std::move(blocks));
        f = std::make_unique<EditorFixture>(std::move(d));
        // The first frame ran with the real probes: start again with the fakes.
        auto fresh = std::make_shared<file::FileViewState>();
        fresh->probes = disk->probes();
        f->ed().files = fresh;
        f->update([](Editor&, EditorContext& cx) { cx.notify(); });
        f->t.run_until_idle();
    }
    Editor& ed() { return f->ed(); }
    fw::TestApp& t() { return f->t; }
    BlockId id(std::size_t i) { return f->id(i); }
    // Both levels can be empty: there may be no toast, or a toast without a message. Either way
    // the test sees "nothing said".
    std::optional<std::string> toast() {
        if (!ed().image.toast || !ed().image.toast->message) return std::nullopt;
        return *ed().image.toast->message;
    }
};

TEST(FileCards, EachPresentationDrawsItsPiecesFromProbedFacts) {
    // Seven cards cover the different outcomes: a missing file, the audio player, an audio and a
    // video kind without a player or preview, a video preview, a token and a plain archive.
    CardFixture c({card_block("gone.pdf", "/f/gone.pdf", 0), card_block("talk.mp3", "/f/talk.mp3", 1),
                   card_block("song.ogg", "/f/song.ogg", 1), card_block("clip.mp4", "/f/clip.mp4", 1),
                   card_block("clip.avi", "/f/clip.avi", 1), card_block("cloud.pdf", "tok123", 1, "token"),
                   card_block("report.zip", "/f/report.zip", 1)},
                  {{"/f/report.zip", 1023},
                   {"/f/talk.mp3", 1024},
                   {"/f/song.ogg", 1572864},
                   {"/f/clip.mp4", 10},
                   {"/f/clip.avi", 10}});
    EXPECT_EQ(c.disk->ui_thread_calls.load(), 0) << "a probe ran on the UI thread";
    EXPECT_EQ(c.disk->status_calls.load(), 6) << "one probe per local path; the token has none";
    struct Want {
        std::size_t index;
        std::string_view piece;
    };
    // The token card asks for view 1 and has a pdf name, yet it is drawn compact, because without
    // a local path the file can't be known to exist.
    const Want wants[] = {{0, "file-card"}, {1, "file-audio"}, {2, "file-card"}, {3, "file-preview"},
                          {4, "file-card"}, {5, "file-card"},  {6, "file-card"}};
    for (const auto& w : wants) EXPECT_TRUE(c.t().bounds_of(eid(w.piece, c.id(w.index)))) << w.index << " " << w.piece;
    // No thumbnail for the video: no picture, so no play button over it.
    EXPECT_FALSE(c.t().bounds_of(eid("file-play-video", c.id(3))));
    EXPECT_TRUE(c.t().bounds_of(eid("file-mute", c.id(1))));
    EXPECT_TRUE(c.ed().file_card_rects->contains(c.id(0)));
    EXPECT_TRUE(c.ed().files->audio_progress_rects->contains(c.id(1)));
    // The video's thumbnail was asked for once and failed: the 64 px icon.
    EXPECT_EQ(c.disk->thumbnail_jobs.load(), 1);
    EXPECT_TRUE(std::holds_alternative<file::thumb::Failed>(c.ed().files->thumbnails.at("/f/clip.mp4")));
    EXPECT_FALSE(c.ed().files->file_status.at("/f/gone.pdf").regular);
}

TEST(FileCards, TwoCardsOfOneFileProbeAndThumbnailOnce) {
    CardFixture c(
        {card_block("a.pdf", "/f/a.pdf", 1), card_block("a.pdf", "/f/a.pdf", 1), card_block("b.pdf", "/f/b.pdf", 1)},
        {{"/f/a.pdf", 5}, {"/f/b.pdf", 5}});
    // Status and thumbnails are kept by path and not by block: three cards over two files cost two
    // probes and two jobs.
    EXPECT_EQ(c.disk->status_calls.load(), 2);
    EXPECT_EQ(c.disk->thumbnail_jobs.load(), 2);
    // Drawing again asks nothing more.
    c.f->update([](Editor&, EditorContext& cx) { cx.notify(); });
    EXPECT_EQ(c.disk->status_calls.load(), 2);
}

TEST(FileCards, PressesOpenTheSelectedCardAndCheckTheFileAfresh) {
    CardFixture c({para("before"), card_block("report.zip", "/f/report.zip", 0)}, {{"/f/report.zip", 10}});
    const BlockId card = c.id(1);
    // Presses the card's body and looks its bounds up again each time, as a press may have changed
    // the layout. A failed assertion in here leaves only this lambda, not the test.
    auto press_card = [&](fw::Modifiers m = {}, int clicks = 1) {
        auto b = c.t().bounds_of(eid("file-card", card));
        ASSERT_TRUE(b);
        const fw::Point at{b->left() + 20, b->top() + 20};
        c.t().simulate_mouse_down(at, fw::MouseButton::Left, m, clicks);
        c.t().simulate_mouse_up(at, fw::MouseButton::Left, m, clicks);
        c.t().run_until_idle();
    };
    // The caret starts outside the card, so this press moves the selection onto it. Opening needs
    // a plain single press on a card that is already selected, which the next steps take apart.
    press_card();
    EXPECT_TRUE(c.disk->opened.empty()) << "a first press only selects the card";
    EXPECT_EQ(c.ed().core.selection.head.block, card);
    press_card(fw::Modifiers{.shift = true});
    press_card({}, 2);
    EXPECT_TRUE(c.disk->opened.empty()) << "Shift and a double press never open it";
    press_card();
    ASSERT_EQ(c.disk->opened.size(), 1u);
    EXPECT_EQ(c.disk->opened[0], "/f/report.zip");

    // Deleted since it was drawn: the press finds out.
    c.disk->files.erase("/f/report.zip");
    ASSERT_TRUE(c.t().simulate_click(eid("file-open", card)));
    c.t().run_until_idle();
    EXPECT_EQ(c.toast(), i18n::tr("文件不存在"));
    EXPECT_EQ(c.disk->opened.size(), 1u);
}

TEST(FileCards, ReadModeOpensOnTheFirstPress) {
    CardFixture c({card_block("report.zip", "/f/report.zip", 0)}, {{"/f/report.zip", 10}});
    // Read mode has no selecting step, so the press that would only select a card while editing
    // opens it here.
    c.f->update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    auto b = c.t().bounds_of(eid("file-card", c.id(0)));
    ASSERT_TRUE(b);
    c.t().simulate_mouse_down({b->left() + 20, b->top() + 20});
    c.t().simulate_mouse_up({b->left() + 20, b->top() + 20});
    c.t().run_until_idle();
    EXPECT_EQ(c.disk->opened.size(), 1u);
}

TEST(FileCards, AudioPlayCannotPlayAndMuteFlips) {
    CardFixture c({card_block("talk.mp3", "/f/talk.mp3", 1)}, {{"/f/talk.mp3", 10}});
    const BlockId card = c.id(0);
    // A full copy of the document, taken before the clicks, so the comparison at the end covers
    // every block.
    const Document before = c.f->doc();
    ASSERT_TRUE(c.t().simulate_click(eid("file-play", card)));
    c.t().run_until_idle();
    EXPECT_EQ(c.toast(), i18n::tr("无法播放该音频"));
    ASSERT_TRUE(c.t().simulate_click(eid("file-mute", card)));
    c.t().run_until_idle();
    // Muting belongs to the editor and not to the card's block. The button's id changes with the
    // state, which is why the redraw is checked through "file-unmute".
    EXPECT_TRUE(c.ed().audio_muted);
    EXPECT_TRUE(c.t().bounds_of(eid("file-unmute", card)));
    EXPECT_EQ(c.f->doc(), before) << "nothing here edits the document";
}

TEST(FileToolbar, ShowsOverTheCaretCardAndTurnsItIntoTextAndBack) {
    CardFixture c({para("before"), card_block("report.zip", "/f/report.zip", 0)}, {{"/f/report.zip", 10}});
    const BlockId card = c.id(1);
    // The toolbar follows the caret, so the caret has to sit on the card, and the page be drawn
    // again, before the toolbar has any bounds.
    c.f->caret(card, 0);
    c.f->update([](Editor&, EditorContext& cx) { cx.notify(); });
    const auto bar = c.t().bounds_of("file-toolbar");
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->size.width, 115);
    EXPECT_FALSE(c.t().bounds_of("ftb-full"));
    EXPECT_FALSE(c.t().bounds_of("ftb-preview"));

    // A block selection hides it.
    c.f->update([&](Editor& e, EditorContext& cx) {
        // A selection that starts and ends on the same block still counts as a block selection,
        // even though the caret has not moved.
        e.core.block_selection = BlockSelection{card, card};
        cx.notify();
    });
    EXPECT_FALSE(c.t().bounds_of("file-toolbar"));
    c.f->update([&](Editor& e, EditorContext& cx) {
        // The selection must go before the next step, because a hidden toolbar has no "ftb-text"
        // button to click.
        e.core.block_selection.reset();
        cx.notify();
    });

    ASSERT_TRUE(c.t().simulate_click("ftb-text"));
    c.t().run_until_idle();
    const Block& para_block = c.f->doc().blocks[1];
    EXPECT_EQ(para_block.tag(), BlockTag::Paragraph);
    // The card became a chip at the very start of its paragraph, so it is looked up at offset 0.
    // The object found is what the popover is drawn for.
    const auto object = c.ed().core.file_object_at(para_block.id, 0);
    ASSERT_TRUE(object);
    EXPECT_FALSE(c.t().bounds_of("file-toolbar"));

    // The chip's popover turns it back into a card.
    std::optional<fw::AnyElement> pop;
    c.f->update([&](Editor& e, EditorContext& cx) {
        pop = e.render_file_card_popover(para_block.id, 0, *object, *c.t().window(), cx);
    });
    ASSERT_TRUE(pop) << "the chip is laid out, so the popover has an anchor";
    c.f->update([&](Editor& e, EditorContext& cx) {
        // Changes the document core directly, so after_edit has to follow for the editor to catch
        // up with the change.
        ASSERT_TRUE(e.core.inline_to_card(para_block.id, 0, 0));
        e.after_edit(cx);
    });
    EXPECT_EQ(c.f->doc().blocks[1].tag(), BlockTag::File);
}

// A card drawn first in its card view and switched to the preview from its
// toolbar: the preview asks for the picture it never had (and shows the file
// icon when there is none), and the card and its toolbar stay where they were
// on screen, both ways, whether or not the preview still fits below the card.
TEST(FileToolbar, SwitchingTheViewKeepsTheCardInPlaceAndEndsWithAPictureOrTheIcon) {
    struct Case {
        std::string_view what;
        // Also the index of the card, since blocks count from zero: with 14 paragraphs in front
        // the card is block 14.
        std::size_t paragraphs_before;
        float wheel;  // scrolled by before the switch
    };
    const Case cases[] = {
        {"room below", 14, -300},
        {"near the bottom of the window", 22, -300},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Block> blocks;
        for (std::size_t i = 0; i < k.paragraphs_before; ++i) blocks.push_back(para(fmt::format("line {}", i)));
        blocks.push_back(card_block("meeting-notes.md", "/f/meeting-notes.md", 0));
        // The paragraphs after the card make the page long enough to scroll, so that a card held
        // in place is not just a page that had nowhere to go.
        for (int i = 0; i < 30; ++i) blocks.push_back(para(fmt::format("after {}", i)));
        CardFixture c(std::move(blocks), {{"/f/meeting-notes.md", 2048}});
        const BlockId card = c.id(k.paragraphs_before);
        c.t().simulate_scroll({450, 350}, {0, k.wheel});
        c.t().run_until_idle();
        c.f->caret(card, 0);
        c.f->update([](Editor&, EditorContext& cx) { cx.notify(); });
        c.t().run_until_idle();
        const auto compact = c.t().bounds_of(eid("file-card", card));
        ASSERT_TRUE(compact);
        // The card must be wholly in view before the switch. If it were partly hidden, a scroll to
        // reveal it would be proper and the comparison of positions below would prove nothing.
        ASSERT_GT(compact->top(), 100) << "the card is drawn below the window's top";
        ASSERT_LT(compact->bottom(), 700);
        EXPECT_EQ(c.disk->thumbnail_jobs.load(), 0) << "the card view wants no picture";

        // 50 px above the card's frame, which lies 1 px inside its border.
        auto toolbar_on = [&](fw::Bounds on) {
            const auto bar = c.t().bounds_of("file-toolbar");
            ASSERT_TRUE(bar);
            EXPECT_NEAR(bar->top(), on.top() + 1 - 50, 0.5) << "the toolbar sits above its card";
        };
        toolbar_on(*compact);

        ASSERT_TRUE(c.t().simulate_click("ftb-preview"));
        c.t().run_until_idle();
        EXPECT_EQ(model::get<model::FileCard>(c.f->doc().blocks[k.paragraphs_before].kind).view_type, 1);
        const auto preview = c.t().bounds_of(eid("file-preview", card));
        ASSERT_TRUE(preview);
        // The preview is taller than the card, so the extra height has to go downwards while the
        // top edge stays put.
        EXPECT_NEAR(preview->top(), compact->top(), 0.5) << "the page scrolled";
        toolbar_on(*preview);
        EXPECT_EQ(c.disk->thumbnail_jobs.load(), 1);
        // The entry must be there and be the failed one. A missing entry would mean the picture
        // was never asked for, and a pending one would keep the spinner on screen.
        ASSERT_TRUE(c.ed().files->thumbnails.contains("/f/meeting-notes.md"));
        EXPECT_TRUE(std::holds_alternative<file::thumb::Failed>(c.ed().files->thumbnails.at("/f/meeting-notes.md")));
        EXPECT_FALSE(c.t().bounds_of("file-thumb-loading")) << "the spinner still turns";
        const auto icon = c.t().bounds_of(eid("file-thumb-icon", card));
        ASSERT_TRUE(icon);
        EXPECT_FLOAT_EQ(icon->size.width, 64);

        ASSERT_TRUE(c.t().simulate_click("ftb-card"));
        c.t().run_until_idle();
        const auto back = c.t().bounds_of(eid("file-card", card));
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->top(), compact->top(), 0.5);
        toolbar_on(*back);
        EXPECT_EQ(c.disk->thumbnail_jobs.load(), 1) << "a failed thumbnail is not made again";

        // Undone, the preview comes back with the caret on the card: the page
        // scrolls no more than it takes to show the card whole.
        ASSERT_TRUE(c.t().simulate_keystrokes("cmd-z"));
        c.t().run_until_idle();
        const auto undone = c.t().bounds_of(eid("file-preview", card));
        ASSERT_TRUE(undone);
        EXPECT_LE(undone->bottom(), 700);
        EXPECT_GT(undone->top(), 100) << "the card was put at the window's top";
    }
}

TEST(FileImport, OneBatchOneInsertionOneToastAtTheCaretOrBeforeTheFirstBlock) {
    const auto dir = temp_folder("import");
    write(dir / "report.pdf", "pdf bytes");
    fs::create_directories(dir / "other");
    // A second file with the same name but other bytes, so that the stored copies can be told
    // apart by their content.
    write(dir / "other" / "report.pdf", "other pdf");
    fs::create_directories(dir / "folder");
    CardFixture c({para("first"), para("second")});
    // The title is not a block, so there is no block to insert after and the cards go in front of
    // the first one.
    c.f->caret(0, 0);  // the title
    c.f->update([&](Editor& e, EditorContext& cx) {
        // The folder comes first in the batch and can't be imported. The two files after it must
        // still arrive, in the order given, with one toast for the failure.
        e.import_attached_files({dir / "folder", dir / "report.pdf", dir / "other" / "report.pdf"}, std::nullopt, cx);
    });
    c.t().run_until_idle();
    const auto& blocks = c.f->doc().blocks;
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_EQ(blocks[0].tag(), BlockTag::File);
    ASSERT_EQ(blocks[1].tag(), BlockTag::File);
    EXPECT_EQ(blocks[2].text.text, "first");
    const auto& a = model::get<model::FileCard>(blocks[0].kind);
    const auto& b = model::get<model::FileCard>(blocks[1].kind);
    EXPECT_EQ(a.name, "report.pdf");
    EXPECT_NE(a.source.value, b.source.value) << "same names are stored side by side";
    EXPECT_EQ(read(b.source.value), "other pdf");
    EXPECT_EQ(c.toast(), i18n::tr("文件读取失败"));
    // The caret ends in the block that follows the new cards, which is the old first paragraph.
    EXPECT_EQ(c.ed().core.selection.head.block, blocks[2].id);
    // One undo step takes both cards away.
    c.f->update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(c.f->doc().blocks.size(), 2u);
}

TEST(FileSaveCopy, ChosenDestinationGetsTheBytesAndFailuresSaySo) {
    const auto dir = temp_folder("save");
    write(dir / "a.bin", "attached bytes");
    CardFixture c({card_block("a.bin", (dir / "a.bin").string(), 0), card_block("t.pdf", "tok", 0, "token")},
                  {{(dir / "a.bin").string(), 14}});
    // The file to be saved really exists on disk, so the status probe is switched to the real one.
    // The other probes stay fake.
    c.ed().files->probes.status = file::FileProbes::real().status;
    // A copy and not a reference, because it is used again after further updates of the editor.
    const auto card = model::get<model::FileCard>(c.f->doc().blocks[0].kind);
    auto& services = c.t().platform().services();
    // The first run until idle lets the save get as far as its dialog, and the second lets the
    // copy finish after the answer. Without the first there might be no prompt to answer yet.
    auto save_to = [&](const fs::path& destination) {
        c.f->update([&](Editor& e, EditorContext& cx) { e.save_file_copy(card, cx); });
        c.t().run_until_idle();
        ASSERT_TRUE(services.answer_new_path_prompt(std::optional<fs::path>(destination)));
        c.t().run_until_idle();
    };

    save_to(dir / "copy.bin");
    EXPECT_EQ(read(dir / "copy.bin"), "attached bytes");
    EXPECT_FALSE(c.toast());

    // A token opens no dialog.
    c.f->update([&](Editor& e, EditorContext& cx) {
        e.save_file_copy(model::get<model::FileCard>(c.f->doc().blocks[1].kind), cx);
    });
    c.t().run_until_idle();
    EXPECT_EQ(c.toast(), i18n::tr("文件不存在"));
    EXPECT_FALSE(services.has_new_path_prompt());

    // The dialog suggests the card's name; cancel says nothing.
    c.ed().image.toast.reset();
    c.f->update([&](Editor& e, EditorContext& cx) { e.save_file_copy(card, cx); });
    c.t().run_until_idle();
    ASSERT_TRUE(services.has_new_path_prompt());
    EXPECT_EQ(services.new_path_prompt()->suggested_name, "a.bin");
    // An empty optional stands for a cancelled dialog.
    ASSERT_TRUE(services.answer_new_path_prompt(std::optional<fs::path>()));
    c.t().run_until_idle();
    EXPECT_FALSE(c.toast());

    // A destination that cannot be written: the error toast.
    c.ed().image.toast.reset();
    save_to(dir / "missing" / "x.bin");
    ASSERT_TRUE(c.toast());
    // The message ends in a reason that depends on the system, so only its first 6 bytes are
    // compared. In Chinese these are two whole characters, as each takes 3 bytes in UTF-8, and
    // they lie before the placeholder.
    EXPECT_TRUE(c.toast()->starts_with(i18n::tr("保存失败：{}").substr(0, 6))) << *c.toast();
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A read-only folder (not for root, who may write anywhere): no temporary file either.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        save_to(dir / "ro" / "x.bin");
        ASSERT_TRUE(c.toast());
        EXPECT_TRUE(c.toast()->starts_with(i18n::tr("保存失败：{}").substr(0, 6))) << *c.toast();
        // Opens the folder again so that a later run can clear it away.
        fs::permissions(dir / "ro", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(dir / "ro"));
    }
}

TEST(FileCards, PageWithEveryPresentationLooksRight) {
    // Real fonts and pictures, for a picture worth looking at.
    static const auto text_system = [] {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        return ts;
    }();
    const fs::path photo = fs::path(VELTO_FIXTURES) / "../../assets/guides/assets/guides/sample-photo.jpg";
    // Every presentation, with the caret on the first card; and a document
    // card switched to its preview from the toolbar, whose thumbnail fails.
    struct Page {
        std::string_view name;
        // A function and not a list, because each picture needs a fresh set of blocks: the fixture
        // takes them over. Two pages, two themes and two languages make eight pictures.
        std::function<std::vector<Block>()> blocks;
        std::vector<std::pair<std::string, std::uint64_t>> present;
        // A button to click once the page is drawn, or nothing if the page is to be pictured as it
        // stands.
        std::optional<std::string_view> then_press;
    };
    const Page pages[] = {
        {"file-cards",
         [&] {
             return std::vector<Block>{
                 para("Files"), card_block("report.zip", "/f/report.zip", 0), card_block("talk.mp3", "/f/talk.mp3", 1),
                 card_block("gone.docx", "/f/gone.docx", 0), card_block("sample-photo.jpg", photo.string(), 1)};
         },
         {{"/f/report.zip", 1572864}, {"/f/talk.mp3", 4096}, {photo.string(), 2048}},
         std::nullopt},
        {"file-preview-failed",
         [] {
             return std::vector<Block>{para("Files"), card_block("meeting-notes.md", "/f/meeting-notes.md", 0)};
         },
         {{"/f/meeting-notes.md", 2048}},
         "ftb-preview"},
    };
    for (const Page& page : pages) {
        for (bool dark : {false, true}) {
            for (bool english : {false, true}) {
                // Theme and language are global, so they are set before the fixture builds its
                // editor and draws its first frame.
                theme::DARK_MODE.store(dark);
                i18n::ENGLISH.store(english);
                CardFixture c(page.blocks(), page.present);
                text::install_app_services(text::standard_services(c.t().app(), fw::installed_text_system()));
                // The fake gives every picture the size 1000 by 500, which would stretch the real
                // photo to the wrong shape.
                c.ed().files->probes.picture_size = file::FileProbes::real().picture_size;
                // Block 1 is the first card on both pages. The caret there brings up the toolbar,
                // which the second page needs for its "ftb-preview" click.
                c.f->caret(c.id(1), 0);
                c.f->update([](Editor& e, EditorContext& cx) {
                    // Text laid out before the real text services were installed is dropped, or
                    // the picture would show the old layout with the new fonts.
                    e.text_store->entries.clear();
                    cx.notify();
                });
                c.t().window()->refresh();
                c.t().run_until_idle();
                if (page.then_press) {
                    ASSERT_TRUE(c.t().simulate_click(*page.then_press));
                    c.t().run_until_idle();
                    // The thumbnail job is still the fake one that makes nothing, so the preview
                    // must settle on the icon before the picture is taken.
                    EXPECT_TRUE(c.t().bounds_of(eid("file-thumb-icon", c.id(1))));
                }
                // The name carries all three choices, for example "file-cards-dark-en.png", so
                // that no picture overwrites another.
                const auto png = fs::path(VELTO_TEST_OUTPUT) /
                                 fmt::format("{}-{}-{}.png", page.name, dark ? "dark" : "light", english ? "en" : "zh");
                fs::create_directories(png.parent_path());
                auto saved = c.t().save_png(png);
                EXPECT_TRUE(saved) << saved.error();
                // The services are global too, so the fake ones go back before the next fixture is
                // built or another test runs.
                text::install_app_services(text::testing::fake_services());
            }
        }
    }
    // Later tests in the same process expect the light theme and Chinese text, and would otherwise
    // inherit the last round's dark and English.
    theme::DARK_MODE.store(false);
    i18n::ENGLISH.store(false);
}

}  // namespace
}  // namespace velto::editor
