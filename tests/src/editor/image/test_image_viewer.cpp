// The image viewer opened over an editor: its image order, the fit rule,
// zoom, pan and closing by pointer and keys, the controls timer, the turned
// and cropped pictures, and saving a copy through the save dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "src/editor/handle.hpp"
#include "src/editor/image_viewer/image_viewer.hpp"
#include "src/ui/tooltip.hpp"
#include "src/workspace/workspace.hpp"
#include "tests/src/editor/image/image_fixture.hpp"

namespace velto::editor::testing {
namespace {

using lightbox::ViewerState;

// Reads in binary, so no byte is translated. A file that can't be opened gives an empty string and
// no error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Adds the viewer's key bindings to the editor fixture, which the tests need before they send keys
// to the viewer. The state comes back by reference, so a value read after an update is the current
// one; keep a copy to compare with an earlier value.
struct ViewerFixture : Fixture {
    explicit ViewerFixture(std::vector<Block> blocks) : Fixture(std::move(blocks)) {
        EXPECT_TRUE(app::bind_lightbox_keys(t.app()));
    }
    ViewerState& v() { return ed().image.viewer; }
    // Takes the index of a top-level block, not the image's place in the viewer's order. Images
    // nested in other blocks have to be opened by block id.
    void open(std::size_t i) {
        update([&](Editor& e, EditorContext& cx) { e.open_lightbox(id(i), cx); });
        settle(*this);
    }
    fw::TestServices& services() { return static_cast<fw::TestServices&>(t.platform().services()); }
};

// Writes the file anew on each call, so a name used twice ends up with the later size. The block
// gets no width or height of its own.
Block png_block(const std::string& name, int w, int h) {
    const fs::path p = scratch() / name;
    write_png(p, w, h);
    return image_block(p.string());
}

// ---- order

TEST(ImageViewer, CounterFollowsDocumentOrder) {
    // Puts one image in each kind of place: a grid column, a table cell, under a paragraph and at
    // the top level. The viewer has to walk into all of them and count them in one sequence.
    Block grid = Block::of_kind(BlockKind(BlockKind::Grid{}));
    Block column = Block::of_kind(BlockKind(BlockKind::Column{}));
    column.children.push_back(png_block("in-column.png", 40, 30));
    grid.children.push_back(std::move(column));
    Block table = Block::of_kind(BlockKind(BlockKind::Table{}));
    auto& t = model::get<BlockKind::Table>(table.kind);
    t.widths = {100};
    t.rows = {{model::TableCell{}}};
    t.rows[0][0].blocks.push_back(png_block("in-cell.png", 40, 30));
    Block parent = para("parent");
    parent.children.push_back(png_block("child.png", 40, 30));
    ViewerFixture f({std::move(grid), std::move(table), std::move(parent), png_block("last.png", 40, 30)});
    std::vector<BlockId> images;
    // The expected order comes from the document walk itself, not from a list written here. The
    // size check that follows shows that the walk reaches the table cell too.
    model::walk_blocks(f.doc().blocks, [&](const Block& b) {
        if (model::holds_alternative<BlockKind::Image>(b.kind)) images.push_back(b.id);
    });
    ASSERT_EQ(images.size(), 4u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Each image is opened over the viewer already showing the previous one, so the counter
        // must follow the new image without a close in between.
        f.update([&](Editor& e, EditorContext& cx) { e.open_lightbox(images[i], cx); });
        EXPECT_EQ(lightbox::toolbar(f.v()).counter, fmt::format("{}/4", i + 1));
    }
}

// With a single image there is nowhere to go in either direction, and the order doesn't wrap round
// to the same picture.
TEST(ImageViewer, OneImageDisablesBothArrows) {
    ViewerFixture f({png_block("single.png", 40, 30)});
    f.open(0);
    const auto bar = lightbox::toolbar(f.v());
    EXPECT_EQ(bar.counter, "1/1");
    EXPECT_FALSE(bar.prev);
    EXPECT_FALSE(bar.next);
}

// ---- fit, zoom and pan

struct FitCase {
    // Pixel size of the file, then the scale and pan expected in a view of 1200 x 800.
    int w, h;
    float scale;
    fw::Point pan;
};

// The fit takes the smaller of 0.95 of the view's width and 0.9 of its height in the first and
// third cases: 720 / 300 = 2.4 and 1140 / 1000 = 1.14. The tall picture at 0.52 is 2080 px high,
// so half of what overflows is (2080 - 800) / 2 = 640, and a pan of +640 brings its top into view.
TEST(ImageViewer, FitRule) {
    const FitCase cases[] = {
        {300, 300, 2.4f, {0, 0}},
        {1000, 4000, 0.52f, {0, 640}},  // its top at the top of the view
        {1000, 500, 1.14f, {0, 0}},     // under 800 px high: at most 2, here 0.95 of the width
    };
    for (const FitCase& c : cases) {
        ViewerFixture f({png_block(fmt::format("fit-{}x{}.png", c.w, c.h), c.w, c.h)});
        f.open(0);
        float zoom = 0;
        fw::Point pan, clamped;
        f.update([&](Editor& e, EditorContext&) {
            // The view size is put in by hand, and the fit and the clamp run inside the same
            // update. A paint in between would bring back the size of the real window.
            e.image.viewer.view = {1200, 800};
            e.fit_lightbox_image();
            zoom = e.image.viewer.zoom;
            pan = e.image.viewer.pan;
            // A tall image pans vertically only.
            e.image.viewer.pan = {500, -5000};
            e.clamp_lightbox_pan();
            clamped = e.image.viewer.pan;
        });
        EXPECT_NEAR(zoom, c.scale, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(pan.x, c.pan.x, 1e-3);
        EXPECT_NEAR(pan.y, c.pan.y, 1e-3);
        // Holds for all three cases, as none of the fitted pictures is wider than 1200: they come
        // to 720, 520 and 1140 px.
        EXPECT_EQ(clamped.x, 0);
        if (c.h == 4000) {
            EXPECT_NEAR(clamped.y, -640, 1e-3);
        }
    }
}

TEST(ImageViewer, ZoomLimitsToggleRotateAndRefit) {
    ViewerFixture f({png_block("zoom.png", 1000, 500)});
    f.open(0);
    // For 1000 x 500 in the 900 x 700 window the width decides: 0.855 against 1.26. The later
    // steps come back to this value.
    const float fitted = f.v().zoom;
    EXPECT_NEAR(fitted, std::min(0.95f * 900 / 1000, 0.9f * 700 / 500), 1e-3);  // the 900 x 700 window
    // Starting just below the upper limit, one click must end on exactly 5 and switch the zoom-in
    // control off.
    f.update([](Editor& e, EditorContext&) { e.image.viewer.zoom = 4.5f; });
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("lb-in")));
    f.t.run_until_idle();
    EXPECT_FLOAT_EQ(f.v().zoom, 5);
    EXPECT_FALSE(lightbox::toolbar(f.v()).zoom_in);
    // Three presses from just above the lower limit must end on 0.1, so a press at the limit
    // changes nothing more.
    f.update([](Editor& e, EditorContext&) { e.image.viewer.zoom = 0.105f; });
    for (int i = 0; i < 3; ++i) f.keys("down");
    EXPECT_FLOAT_EQ(f.v().zoom, 0.1f);
    // Back to fit, then actual size and back.
    f.keys("space");
    EXPECT_NEAR(f.v().zoom, fitted, 1e-4);
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("lb-size")));
    f.t.run_until_idle();
    EXPECT_FLOAT_EQ(f.v().zoom, 1);
    EXPECT_TRUE(lightbox::toolbar(f.v()).at_actual_size);
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("lb-size")));
    f.t.run_until_idle();
    EXPECT_NEAR(f.v().zoom, fitted, 1e-4);
    // A turn swaps the sides for the pan limits and keeps the scale.
    f.keys("r");
    // The turn keeps the scale even though the turned picture, 1000 x 0.855 = 855 px high, no
    // longer fits the 700 px window.
    EXPECT_EQ(f.v().rotation, 1);
    EXPECT_NEAR(f.v().zoom, fitted, 1e-4);
    f.update([](Editor& e, EditorContext&) {
        e.image.viewer.zoom = 1.2f;
        e.image.viewer.pan = {1000, 1000};
        e.clamp_lightbox_pan();
    });
    EXPECT_EQ(f.v().pan.x, 0);                           // 500 x 1.2 fits 900
    EXPECT_NEAR(f.v().pan.y, (1200.f - 700) / 2, 1e-3);  // 1000 x 1.2 overflows 700
    // A new viewport refits.
    f.update([](Editor& e, EditorContext&) { e.image.viewer.view = {10, 10}; });
    // The next paint finds the stored view different from the real window and fits again, now with
    // the turned sides of 500 x 1000: the smaller of 1.71 and 0.63 is 0.63, not the 0.855 from
    // before the turn.
    settle(f);
    EXPECT_FALSE(f.v().refit_pending);
    EXPECT_NEAR(f.v().zoom, std::min(0.95f * 900 / 500, 0.9f * 700 / 1000), 1e-3);
}

// ---- pointer, wheel, keys and closing

TEST(ImageViewer, ClickClosesButADragDoesNot) {
    struct Case {
        float dx;
        bool closes;
    };
    for (const Case c : {Case{50, false}, Case{3, true}}) {
        ViewerFixture f({png_block("click.png", 1000, 500)});
        f.open(0);
        // At zoom 3 the picture is 3000 x 1500 and overflows the window both ways, by enough that
        // the pan limits can't cut the 50 px drag short.
        f.update([](Editor& e, EditorContext&) { e.image.viewer.zoom = 3; });
        f.t.simulate_mouse_down({450, 300});
        f.t.simulate_mouse_move({450 + c.dx, 300 + c.dx}, fw::MouseButton::Left);
        f.t.simulate_mouse_up({450 + c.dx, 300 + c.dx});
        // A travel of 3 px on each axis still counts as a click and starts the closing; 50 px is a
        // drag and pans by the same distance. The closing time is checked rather than the open
        // flag, because the viewer fades before it is gone.
        EXPECT_EQ(f.v().closing.has_value(), c.closes) << c.dx;
        if (!c.closes) {
            EXPECT_NEAR(f.v().pan.x, c.dx, 1e-3);
        }
    }
}

// A scroll of 100 px doubles the zoom with control, multiplies it by 1.25 with super, and without
// either pans by 300, three times the distance. The pan stays at 0 while zooming although the
// pointer is 50 px above the window's centre, so the zoom does not follow the pointer.
TEST(ImageViewer, WheelZoomsWithCtrlOrSuperAndPansWithout) {
    struct Case {
        bool ctrl, super;
        float zoom;
        float pan_y;
    };
    const Case cases[] = {{true, false, 2, 0}, {false, true, 1.25f, 0}, {false, false, 1, 300}};
    for (const Case& c : cases) {
        ViewerFixture f({png_block("wheel.png", 2000, 4000)});
        f.open(0);
        // Opening fits a tall picture and may pan it to its top, so both values are set to a known
        // start. At zoom 1 the vertical limit is (4000 - 700) / 2 = 1650, which leaves room for
        // the 300.
        f.update([](Editor& e, EditorContext&) {
            e.image.viewer.zoom = 1;
            e.image.viewer.pan = {};
        });
        fw::Modifiers m;
        m.control = c.ctrl;
        m.platform = c.super;
        f.t.simulate_scroll({450, 300}, {0, 100}, fw::ScrollDelta::Unit::Pixels, m);
        f.t.run_until_idle();
        EXPECT_NEAR(f.v().zoom, c.zoom, 1e-4) << c.ctrl << c.super;
        EXPECT_NEAR(f.v().pan.y, c.pan_y, 1e-3) << c.ctrl << c.super;
    }
}

TEST(ImageViewer, EscapeTwiceClosesOnceAfterTheFade) {
    ViewerFixture f({png_block("escape.png", 100, 100)});
    f.open(0);
    f.keys("escape");
    ASSERT_TRUE(f.v().closing);
    // Kept as a copy to show that the second key does not restart the fade. The viewer must be
    // gone 200 ms after the first press, which is just 100 ms after the second.
    const fw::Instant first = *f.v().closing;
    f.t.advance_clock(std::chrono::milliseconds(100));
    f.keys("escape");
    EXPECT_EQ(*f.v().closing, first);
    f.t.advance_clock(std::chrono::milliseconds(100));
    settle(f);
    EXPECT_FALSE(f.v().open);
    EXPECT_FALSE(f.t.bounds_of(fw::ElementId("lightbox")));
}

// The pointer moves at 0 s and at 3 s. At 6 s the controls are still up, as the second move was 3
// s ago; at 8 s the five seconds are over. Had the second move not restarted the timer, the check
// at 6 s would fail.
TEST(ImageViewer, ControlsHideFiveSecondsAfterTheLastMove) {
    ViewerFixture f({png_block("controls.png", 100, 100)});
    f.open(0);
    EXPECT_FALSE(f.v().controls_shown);
    f.t.simulate_mouse_move({300, 300});
    f.t.run_until_idle();
    EXPECT_TRUE(f.v().controls_shown);
    f.t.advance_clock(std::chrono::seconds(3));
    f.t.simulate_mouse_move({310, 300});
    f.t.run_until_idle();
    f.t.advance_clock(std::chrono::seconds(3));
    f.t.run_until_idle();
    EXPECT_TRUE(f.v().controls_shown);
    f.t.advance_clock(std::chrono::seconds(2));
    f.t.run_until_idle();
    EXPECT_FALSE(f.v().controls_shown);
}

TEST(ImageViewer, ViewerKeysNeverEditThePage) {
    ViewerFixture f({para("text"), png_block("keys.png", 100, 100)});
    // The caret is left in the paragraph, where the same keys could type or move if they reached
    // the page.
    f.caret(f.id(0), 2);
    f.open(1);
    // A separate copy is needed, since a reference to the live document would follow any edit and
    // compare equal.
    const Document before = f.doc().clone();
    for (const char* key : {"r", "space", "left", "right", "up", "down"}) f.keys(key);
    EXPECT_EQ(f.doc().blocks, before.blocks);
    // Shows that the keys did arrive at the viewer; otherwise an unchanged page would prove
    // nothing.
    EXPECT_EQ(f.v().rotation, 1);
}

// ---- decoding

fw::Bitmap three_by_two() {
    // Gives each pixel a red value of ten times its index, row by row, so a pixel can be
    // recognised wherever a turn puts it.
    fw::Bitmap b;
    b.width = 3;
    b.height = 2;
    for (std::uint8_t i = 0; i < 6; ++i) b.rgba.insert(b.rgba.end(), {std::uint8_t(10 * i), 0, 0, 255});
    return b;
}
// Reads the first of the pixel's four bytes. There is no range check, so x and y must lie inside
// the bitmap.
std::uint8_t at(const fw::Bitmap& b, int x, int y) { return b.rgba[std::size_t((y * b.width + x) * 4)]; }

// One turn goes anticlockwise: the right column, 20 and 50, becomes the top row. Two turns reverse
// the pixel order, and three equal one turn clockwise. Odd turns swap width and height.
TEST(ViewerDecoding, QuarterTurnsPixelByPixel) {
    const fw::Bitmap b = three_by_two();  // values 0 10 20 / 30 40 50
    struct Case {
        std::uint8_t turns;
        int w, h;
        std::vector<std::uint8_t> rows;
    };
    const Case cases[] = {
        {1, 2, 3, {20, 50, 10, 40, 0, 30}},
        {2, 3, 2, {50, 40, 30, 20, 10, 0}},
        {3, 2, 3, {30, 0, 40, 10, 50, 20}},
    };
    for (const Case& c : cases) {
        const fw::Bitmap r = image::rotate_bitmap(b, c.turns);
        ASSERT_EQ(r.width, c.w);
        ASSERT_EQ(r.height, c.h);
        std::vector<std::uint8_t> got;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) got.push_back(at(r, x, y));
        EXPECT_EQ(got, c.rows) << int(c.turns);
    }
}

// The crop is left, top, right and bottom as fractions; the region is x, y, width and height in
// pixels. In the first case 250.25 becomes 250 and 300.5 becomes 301, and 301 + 300 ends exactly
// at the bottom, 601. In the third the start rounds to 100, the image's end, so the region is
// empty instead of being widened to a pixel outside.
TEST(ViewerDecoding, CropRegions) {
    struct Case {
        model::CropRect crop;
        std::uint32_t w, h;
        image::PixelRegion want;
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.75f, 1}, 1001, 601, {250, 301, 501, 300}},
        {{0, 0, 0.0001f, 0.0001f}, 100, 100, {0, 0, 1, 1}},  // a side of 0 becomes 1
        {{0.999f, 0.999f, 1, 1}, 100, 100, {100, 100, 0, 0}},
        {{0, 0, 1, 1}, 7, 5, {0, 0, 7, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(image::crop_region(c.crop, c.w, c.h), c.want);
}

TEST(ViewerDecoding, PixelBombAndFifoGiveNoPicture) {
    const fs::path bomb = scratch() / "viewer-bomb.png";
    std::ofstream(bomb, std::ios::binary) << pixel_bomb();
    // First the decoder alone, with the full crop and one turn. The viewer then has to cope with
    // the same refusal: no turned picture arrives and its loading element stays.
    EXPECT_FALSE(image::decode_viewer_image(bomb, {0, 0, 1, 1}, 1));
    ViewerFixture f({image_block(bomb.string(), 200, 100)});
    f.open(0);
    f.keys("r");
    settle(f);
    EXPECT_FALSE(f.v().rotated);
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("lb-loading")));
}

// Three turns are asked for with no settling between them, so results for earlier turns may still
// be on their way. The size alone can't tell the turns apart, as one and three both give 20 x 60.
// The recorded pair of block and turn count does.
TEST(ViewerDecoding, RotatingPastAPendingDecodeKeepsTheLast) {
    ViewerFixture f({png_block("turns.png", 60, 20)});
    f.open(0);
    f.keys("r");
    f.keys("r");
    f.keys("r");
    settle(f);
    ASSERT_TRUE(f.v().rotated);
    EXPECT_EQ(f.v().rotated_for, (std::pair<BlockId, std::uint8_t>{f.id(0), 3}));
    EXPECT_EQ(f.v().rotated->width, 20);
    EXPECT_EQ(f.v().rotated->height, 60);
}

// ---- saving a copy

struct DownloadCase {
    // Serves both as the extension of the source file and as the format handed to the encoder.
    std::string_view source;  // "jpg", "png"
    std::optional<model::CropRect> crop;
    std::string_view answer;  // file name chosen, "" cancels
    std::string_view suggested;
    std::string_view toast;                      // "" : none
    std::optional<std::pair<int, int>> written;  // decoded size; none: nothing written
    // Set for the whole picture, which is copied as it is. A cropped one is encoded again, so
    // there just the decoded size is compared.
    bool same_bytes = false;
};

// Each row goes through the dialog once: a whole copy, a crop written as a new file, a crop in a
// format that can't be written, a cancel, and a folder that doesn't exist. The crop keeps half of
// each side, so 40 x 20 becomes 20 x 10.
TEST(ViewerDownload, ThroughTheSaveDialog) {
    const DownloadCase cases[] = {
        {"jpg", std::nullopt, "copy.jpg", "image.jpg", "", std::pair{40, 20}, true},
        {"png", model::CropRect{0, 0, 0.5f, 0.5f}, "half.png", "image.png", "", std::pair{20, 10}, false},
        {"png", model::CropRect{0, 0, 0.5f, 0.5f}, "half.tga", "image.png", "无法保存为该格式", std::nullopt, false},
        {"png", std::nullopt, "", "image.png", "", std::nullopt, false},
        {"png", std::nullopt, "missing-folder/x.png", "image.png", "保存失败：", std::nullopt, false},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.answer);
        i18n::ENGLISH.store(false);
        const fs::path source = scratch() / fmt::format("download-source.{}", c.source);
        fw::Bitmap b;
        b.width = 40;
        b.height = 20;
        b.rgba.assign(40 * 20 * 4, 128);
        // The encoder is used on the next line, before any fixture exists, so the codecs have to
        // be in place by now.
        ensure_codecs();
        std::ofstream(source, std::ios::binary) << *fw::image_encoder()(b, c.source);
        Block block = image_block(source.string(), 200, 100);
        model::get<BlockKind::Image>(block.kind).crop = c.crop;
        ViewerFixture f({std::move(block)});
        f.open(0);
        ASSERT_TRUE(f.t.simulate_click(fw::ElementId("lb-download")));
        f.t.run_until_idle();
        ASSERT_TRUE(f.services().new_path_prompt());
        // The suggestion is "image" plus the extension of the picture's format; the source's own
        // name, download-source, doesn't show up in it.
        EXPECT_EQ(f.services().new_path_prompt()->suggested_name, c.suggested);
        const fs::path out_dir = scratch() / "saved";
        // Emptied for each case, so the file count below covers what this case alone has written.
        fs::remove_all(out_dir);
        fs::create_directories(out_dir);
        const fs::path dest = out_dir / c.answer;
        // No chosen name means the dialog was cancelled. The destination built above is then just
        // the folder and isn't passed on.
        ASSERT_TRUE(f.services().answer_new_path_prompt(c.answer.empty() ? fw::NewPathAnswer(std::nullopt)
                                                                         : fw::NewPathAnswer(dest)));
        settle(f);
        const auto& toast = f.ed().image.toast;
        if (c.toast.empty()) EXPECT_FALSE(toast);
        else ASSERT_TRUE(toast && toast->message->starts_with(c.toast)) << (toast ? *toast->message : "");
        std::size_t files = 0;
        // Counts in subfolders as well, so a failed or cancelled save must leave no file anywhere
        // below the folder.
        for (const auto& e : fs::recursive_directory_iterator(out_dir)) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, c.written ? 1u : 0u);
        if (!c.written) continue;
        const std::string bytes = read_all(dest);
        if (c.same_bytes) {
            EXPECT_EQ(bytes, read_all(source));
        }
        auto decoded = fw::image_decoder()(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.written->first);
        EXPECT_EQ(decoded->height, c.written->second);
    }
}

// The content decides first: GIF bytes under a .png name still give image.gif. Otherwise the
// extension counts, in lower case and in one spelling per format, jpeg as jpg and tif as tiff. An
// unknown or absent extension falls back to png.
TEST(ViewerDownload, SuggestedNames) {
    // The binary headers pass their length explicitly, as a string_view made from a plain literal
    // would end at the first zero byte.
    struct Case {
        std::string_view bytes;
        const char* source;
        std::string_view name;
    } const cases[] = {
        {std::string_view("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13), "/a/x.png", "image.gif"},
        {std::string_view("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00"
                          "\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00",
                          30),
         "", "image.bmp"},
        // Content that tells nothing leaves it to the name.
        {"not an image at all", "/a/x.QOI", "image.qoi"},
        {"not an image at all", "/a/x.jpeg", "image.jpg"},
        {"not an image at all", "/a/x.tif", "image.tiff"},
        {"not an image at all", "/a/x.txt", "image.png"},
        {"not an image at all", "", "image.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(image::suggested_copy_name(c.bytes, c.source), c.name) << c.source;
    // The check ignores case and accepts the long spelling. GIF can be suggested as a name
    // although it can't be written, which is why a cropped GIF is refused further down.
    EXPECT_TRUE(image::writable_extension("JPEG"));
    EXPECT_FALSE(image::writable_extension("tga"));
    EXPECT_FALSE(image::writable_extension("gif"));
}

// ---- through the editor the program makes

// A 2 x 1 GIF, written by hand: this platform's encoder writes none.
const std::string_view TINY_GIF(
    "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
    ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00;",
    35);

// Builds the editor through make_editor_handle instead of creating it directly, so the tests also
// cover what the handle sets up. The app is declared before the handle and is therefore destroyed
// after it.
struct ProgramEditor {
    fw::TestApp t;
    std::shared_ptr<app::EditorHandle> handle;

    explicit ProgramEditor(Document doc) {
        (void)test_library();
        ensure_codecs();
        text::install_app_services(text::testing::fake_services());
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        // Follows the registration of the actions, since the bindings are made against that
        // registry.
        EXPECT_TRUE(shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions()));
        EXPECT_TRUE(app::bind_lightbox_keys(t.app()));
        app::EditorInit init;
        init.id = "shown";
        init.document = std::move(doc);
        // The callback stores the handle while the window is being built; the focus call below
        // relies on it being set.
        t.open_window({900, 700}, [&](fw::Window& w, fw::App& app) {
            handle = make_editor_handle(std::move(init), w, app);
            return handle->view();
        });
        handle->focus(*t.window(), t.app());
        settle();
    }
    // The const is cast away so that tests can reach the editor with plain accessors. Changes
    // belong in update, which supplies a context and settles afterwards.
    Editor& ed() { return const_cast<Editor&>(editor_of(*handle)->read(t.app())); }
    template <class F>
    void update(F&& fn) {
        (void)editor_of(*handle)->update(t.app(), [&](Editor& e, EditorContext& cx) { fn(e, cx); });
        settle();
    }
    void settle() {
        // Several rounds, because work finished in one can make a further repaint necessary, and
        // that paint can start new work.
        for (int i = 0; i < 4; ++i) {
            (void)editor_of(*handle)->update(t.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
            t.run_until_idle();
        }
    }
    BlockId id(std::size_t i) { return ed().core.document.blocks[i].id; }
    fw::TestServices& services() { return static_cast<fw::TestServices&>(t.platform().services()); }
    std::optional<std::string> toast() {
        // A toast without a message counts as no toast, which also keeps the dereference below
        // valid.
        if (!ed().image.toast || !ed().image.toast->message) return std::nullopt;
        return *ed().image.toast->message;
    }
    // Clicks the viewer's download on the first image and answers the dialog.
    void download(const fs::path& dest) {
        update([&](Editor& e, EditorContext& cx) { e.open_lightbox(id(0), cx); });
        ASSERT_TRUE(t.simulate_click(fw::ElementId("lb-download")));
        t.run_until_idle();
        ASSERT_TRUE(services().new_path_prompt());
        ASSERT_TRUE(services().answer_new_path_prompt(fw::NewPathAnswer(dest)));
        settle();
    }
};

// A picture without a crop is copied byte for byte, so a GIF saved as copy.png still holds GIF
// data, and .dds works as a name although nothing is encoded. The cropped GIF would have to be
// encoded, so it ends in a message and no file.
TEST(ViewerDownload, EveryFormatIsCopiedWholeByteForByte) {
    struct Case {
        const char* source;  // file name in the scratch folder
        std::optional<model::CropRect> crop;
        const char* answer;
        std::string_view suggested;
        bool written;  // a byte copy when uncropped
    } const cases[] = {
        {"anim.gif", std::nullopt, "copy.gif", "image.gif", true},
        // The name chosen does not change a whole copy's bytes.
        {"anim.gif", std::nullopt, "copy.png", "image.gif", true},
        {"photo.jpg", std::nullopt, "copy.dds", "image.jpg", true},
        // A cropped picture needs a format this platform writes.
        {"anim.gif", model::CropRect{0, 0, 0.5f, 1}, "half.gif", "image.gif", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} as {}", c.source, c.answer));
        i18n::ENGLISH.store(false);
        const fs::path source = scratch() / c.source;
        if (fs::path(c.source).extension() == ".gif") {
            std::ofstream(source, std::ios::binary) << TINY_GIF;
        } else {
            fw::Bitmap b;
            b.width = 40;
            b.height = 20;
            b.rgba.assign(40 * 20 * 4, 128);
            std::ofstream(source, std::ios::binary) << *fw::image_encoder()(b, "jpg");
        }
        Block block = image_block(source.string(), 200, 100);
        model::get<BlockKind::Image>(block.kind).crop = c.crop;
        ProgramEditor f(doc_of({std::move(block)}));
        const fs::path out_dir = scratch() / "program-saved";
        fs::remove_all(out_dir);
        fs::create_directories(out_dir);
        // The same steps as the download helper, written out because the suggested name has to be
        // read while the dialog is still open.
        f.update([&](Editor& e, EditorContext& cx) { e.open_lightbox(f.id(0), cx); });
        ASSERT_TRUE(f.t.simulate_click(fw::ElementId("lb-download")));
        f.t.run_until_idle();
        ASSERT_TRUE(f.services().new_path_prompt());
        EXPECT_EQ(f.services().new_path_prompt()->suggested_name, c.suggested);
        ASSERT_TRUE(f.services().answer_new_path_prompt(fw::NewPathAnswer(out_dir / c.answer)));
        f.settle();
        EXPECT_EQ(fs::exists(out_dir / c.answer), c.written);
        if (c.written) {
            EXPECT_EQ(read_all(out_dir / c.answer), read_all(source));
            EXPECT_FALSE(f.toast());
        } else {
            EXPECT_EQ(f.toast(), std::string(image::CANNOT_SAVE_FORMAT));
        }
    }
}

// A library folder moved elsewhere: its documents still name the files by
// the old absolute paths, which are gone.
TEST(MovedLibrary, PicturesCoversAndFilesAreFoundInThisLibrary) {
    // The files exist in this library while the document names them under a folder that is gone.
    // Each lookup has to keep the part after the assets folder and join it to the present library.
    const fs::path assets = test_library() / "assets";
    const std::string picture = "5b0c1f7e-2a3d-4e5f-8a9b-0c1d2e3f4a5b.png";
    const std::string cover = "7d2e3f4a-5b6c-4d7e-8f90-a1b2c3d4e5f6.png";
    const std::string id = "9e8d7c6b-5a49-4382-a1b0-c9d8e7f6a5b4";
    // Creates the assets folder along with the attachment's own, so the pictures written next have
    // a place to go.
    fs::create_directories(assets / "files" / id);
    write_png(assets / picture, 40, 20);
    write_png(assets / cover, 64, 32);
    std::ofstream(assets / "files" / id / "report.pdf", std::ios::binary) << "%PDF-1.4\n";
    const std::string old = "/gone/somewhere/velto.md/assets/";

    Document doc = doc_of(
        {image_block(old + picture, 200, 100),
         Block::of_kind(BlockKind(model::FileCard{{"path", old + "files/" + id + "/report.pdf"}, "report.pdf", 0})),
         image_block(old + "not-here.png", 200, 100)});
    doc.cover = model::DocumentCover{old + cover, 0, 0};
    ProgramEditor f(std::move(doc));

    // The resolved path must be the one in this library, and the size of 40 x 20 can come just
    // from reading that file, as the block itself asks for 200 x 100.
    auto shown = f.ed().image_crop_rect(f.id(0));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->path, assets / picture);
    EXPECT_EQ(shown->size, (fw::Size{40, 20}));
    EXPECT_EQ(f.ed().cover_natural_size(old + cover), (fw::Size{64, 32}));

    // The file card's "save a copy" finds the attachment.
    const auto card = model::get<model::FileCard>(f.ed().core.document.blocks[1].kind);
    f.update([&](Editor& e, EditorContext& cx) { e.save_file_copy(card, cx); });
    EXPECT_FALSE(f.toast());
    ASSERT_TRUE(f.services().new_path_prompt());
    EXPECT_EQ(f.services().new_path_prompt()->suggested_name, "report.pdf");
    // The dialog is cancelled: that it opened with the right name and without a message shows that
    // the attachment was found. It has to be answered before the download below opens its own.
    ASSERT_TRUE(f.services().answer_new_path_prompt(fw::NewPathAnswer(std::nullopt)));
    f.settle();

    // The viewer's download copies this library's picture.
    const fs::path dest = scratch() / "moved-copy.png";
    // A copy left by an earlier run would make the comparison pass without anything being saved.
    fs::remove(dest);
    f.download(dest);
    EXPECT_EQ(read_all(dest), read_all(assets / picture));
}

TEST(ViewerLook, OpenViewerWithControls) {
    i18n::ENGLISH.store(false);
    ViewerFixture f({png_block("look-viewer.png", 600, 400)});
    LookFor look(f.t.app(), false);
    f.open(0);
    f.t.simulate_mouse_move({450, 300});
    // Long enough for the opened viewer to be drawn, yet well inside the five seconds after which
    // the controls would hide again.
    f.t.advance_clock(std::chrono::milliseconds(300));
    settle(f);
    EXPECT_TRUE(f.t.save_png(fs::path(VELTO_TEST_OUTPUT) / "image-viewer.png"));
}

// A photo-like picture: every pixel its own colour, none of them grey.
fw::Bitmap photo(int w, int h) {
    fw::Bitmap b;
    b.width = w;
    b.height = h;
    b.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &b.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Red follows x, green follows y and blue follows their sum. For 240 x 160 red runs
            // from 20 to 219 and green from 230 down to 32, away from both ends of the scale, so
            // dimming or brightening would show as a change.
            p[0] = std::uint8_t(20 + x * 200 / w);
            p[1] = std::uint8_t(230 - y * 200 / h);
            p[2] = std::uint8_t((x + y) % 256);
            p[3] = 255;
        }
    return b;
}

// The viewer's backdrop dims the page around the picture, never the picture:
// at its actual size every pixel of the shown photo is the file's own, in
// the light and the dark appearance alike, while the backdrop is darker in
// both than the page it covers.
TEST(ViewerLook, TheBackdropLeavesThePictureAsItIs) {
    ensure_codecs();
    const fw::Bitmap source = photo(240, 160);
    const fs::path file = scratch() / "viewer-photo.png";
    {
        auto bytes = fw::png_encoder()(source);
        ASSERT_TRUE(bytes);
        std::ofstream(file, std::ios::binary) << *bytes;
    }
    for (bool dark : {false, true}) {
        i18n::ENGLISH.store(dark);
        ViewerFixture f({image_block(file.string())});
        LookFor look(f.t.app(), dark);
        f.open(0);
        f.update([](Editor& e, EditorContext& cx) {
            // Zoom and flag are set together, so that the state matches what the actual-size
            // button leads to. The clamp then puts the small picture back in the centre.
            e.image.viewer.zoom = 1;
            e.image.viewer.actual_size = true;
            e.clamp_lightbox_pan();
            cx.notify();
        });
        f.t.advance_clock(std::chrono::milliseconds(400));
        settle(f);
        const char* name = dark ? "dark" : "light";
        EXPECT_TRUE(f.t.save_png(fs::path(VELTO_TEST_OUTPUT) / fmt::format("image-viewer-photo-{}.png", name)));
        const auto box = f.t.bounds_of(fw::ElementId("lb-pic-box"));
        ASSERT_TRUE(box) << name;
        // The sampling below takes one layout pixel for one pixel of the file, which holds just
        // when the box is exactly as wide as the photo.
        ASSERT_EQ(box->size.width, 240.f) << name;
        auto shot = fw::platform::qt::capture_scene(f.t.scene());
        ASSERT_TRUE(shot) << shot.error();
        // Pixels of the capture per layout pixel. A capture 1800 wide of the 900 px window gives
        // 2, and all positions are multiplied by it.
        const float scale = float(shot->width) / f.t.window()->viewport_size().width;
        std::size_t off = 0, checked = 0;
        // Samples every third pixel, 52 rows of 79, and stays two pixels clear of the edges, where
        // smoothing may blend in the backdrop.
        for (int y = 2; y < 158; y += 3)
            for (int x = 2; x < 238; x += 3) {
                // The added half aims at the middle of the pixel; its corner could round to the
                // neighbour.
                const int sx = int((box->left() + float(x) + 0.5f) * scale),
                          sy = int((box->top() + float(y) + 0.5f) * scale);
                const std::uint8_t* got =
                    &shot->rgba[(std::size_t(sy) * std::size_t(shot->width) + std::size_t(sx)) * 4];
                const std::uint8_t* want = &source.rgba[(std::size_t(y) * 240 + std::size_t(x)) * 4];
                ++checked;
                // Compares red, green and blue, allowing a difference of 2 for rounding. The break
                // counts a pixel once, however many of its channels are off.
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int(got[k]) - int(want[k])) > 2) {
                        ++off;
                        break;
                    }
            }
        EXPECT_EQ(off, 0u) << name << ": " << off << " of " << checked << " picture pixels altered";
        // The backdrop beside the picture is dimmed.
        const int bx = int((box->left() - 20) * scale), by = int((box->top() + 80) * scale);
        const std::uint8_t* backdrop = &shot->rgba[(std::size_t(by) * std::size_t(shot->width) + std::size_t(bx)) * 4];
        EXPECT_LT(int(backdrop[0]) + backdrop[1] + backdrop[2], 3 * 80) << name;
    }
    i18n::ENGLISH.store(false);
}

// The glyphs `text` shapes to in the tooltip's font, in order.
std::vector<std::uint32_t> glyphs_of(fw::TextSystem& ts, std::string_view text) {
    // Glyph ids belong to a font, so the family and the size of 12 have to match what the tooltip
    // uses; otherwise the ids differ even for the same text.
    fw::TextRun run;
    run.len = text.size();
    run.font.family = ".SystemUIFont";
    std::vector<std::uint32_t> out;
    for (const auto& r : ts.shape_line(text, 12, std::span(&run, 1)).runs)
        for (const auto& g : r.glyphs) out.push_back(g.id);
    return out;
}

// The toolbar's tooltips are the system's own texts, translated: the glyphs
// painted on the bubble are those of the expected label.
TEST(ViewerToolbar, TooltipsSpeakTheInterfaceLanguage) {
    struct Case {
        const char* id;
        std::string_view zh, en;
    };
    const Case cases[] = {{"lb-next", "下一张", "Next image"}, {"lb-out", "缩小", "Zoom out"},
                          {"lb-in", "放大", "Zoom in"},        {"lb-size", "原始尺寸", "Actual size"},
                          {"lb-rotate", "旋转", "Rotate"},     {"lb-download", "下载", "Download"}};
    for (bool english : {false, true}) {
        i18n::ENGLISH.store(english);
        // Two images, so that the next arrow has somewhere to lead from the first.
        ViewerFixture f({png_block("tips-a.png", 600, 400), png_block("tips-b.png", 60, 40)});
        LookFor look(f.t.app(), english);
        auto ts = fw::installed_text_system();
        ASSERT_TRUE(ts);
        f.open(0);
        for (const Case& c : cases) {
            const auto b = f.t.bounds_of(fw::ElementId(c.id));
            ASSERT_TRUE(b) << c.id;
            f.t.simulate_mouse_move(b->center());
            // Lets the tooltip's delay pass. Each stop also moves the pointer, which keeps the
            // controls from hiding during the tour of six buttons.
            f.t.advance_clock(std::chrono::milliseconds(600));
            settle(f);
            // The bubble has no id to ask for here, so it is found by its background colour among
            // the painted quads. If several match, the last one painted is taken.
            std::optional<fw::Bounds> bubble;
            for (const auto& p : f.t.scene().primitives)
                if (auto* q = std::get_if<fw::Quad>(&p.kind);
                    q && q->background == fw::Background{ui::tooltip_bubble_color()})
                    bubble = q->bounds;
            ASSERT_TRUE(bubble) << c.id;
            // Collects the glyphs of the runs that start inside the bubble, in paint order, so
            // text elsewhere in the window is left out.
            std::vector<std::uint32_t> shown;
            for (const fw::GlyphRunPrimitive* g : f.t.scene().all<fw::GlyphRunPrimitive>())
                if (bubble->contains(g->origin))
                    for (const auto& glyph : g->glyphs) shown.push_back(glyph.id);
            // Without this, a bubble with no text and a label that shapes to nothing would compare
            // equal.
            EXPECT_FALSE(shown.empty()) << c.id;
            EXPECT_EQ(shown, glyphs_of(*ts, english ? c.en : c.zh)) << c.id << (english ? " en" : " zh");
            if (std::string_view(c.id) == "lb-rotate") {
                EXPECT_TRUE(f.t.save_png(fs::path(VELTO_TEST_OUTPUT) /
                                         fmt::format("image-viewer-tip-{}.png", english ? "en-dark" : "zh-light")));
            }
        }
    }
    i18n::ENGLISH.store(false);
}

// An editor beside a sidebar and under a title bar, as the workspace puts it.
struct Offset {
    // The editor sits behind a 200 px sidebar and a 48 px bar. In the 1000 x 700 window it
    // therefore starts at (200, 48) and is 800 x 652.
    fw::Entity<Editor> editor;
    fw::AnyElement render(fw::Window&, fw::Context<Offset>&) {
        return fw::into_any(fw::div()
                                .size_full()
                                .flex()
                                .flex_row()
                                .child(fw::div().w(200).flex_none())
                                .child(fw::div()
                                           .flex_grow()
                                           .flex()
                                           .flex_col()
                                           .child(fw::div().h(48).flex_none())
                                           .child(fw::div().flex_grow().flex().child(fw::AnyView(editor)))));
    }
};

TEST(ViewerLook, CoversTheWindowWhereverTheEditorSits) {
    (void)test_library();
    text::install_app_services(text::testing::fake_services());
    fw::TestApp t;
    ASSERT_TRUE(shortcuts::register_actions(t.app().actions()));
    ASSERT_TRUE(app::bind_lightbox_keys(t.app()));
    Document doc = doc_of({png_block("offset.png", 600, 400)});
    auto host = t.open_view<Offset>({1000, 700}, [&](fw::Window& w, fw::Context<Offset>& cx) {
        return Offset{
            cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(std::move(doc), 0, w, ecx); })};
    });
    // A copy of the handle, taken once, lets the test drive the editor without going through its
    // host view.
    const fw::Entity<Editor> editor = host.read(t.app()).editor;
    t.run_until_idle();
    (void)editor.update(t.app(),
                        [](Editor& e, EditorContext& cx) { e.open_lightbox(e.core.document.blocks[0].id, cx); });
    t.advance_clock(std::chrono::milliseconds(300));
    t.run_until_idle();
    const fw::Bounds window = fw::bounds(0, 0, 1000, 700);
    // The whole window, not the editor's 800 x 652: the viewer has to be laid out beyond the view
    // that owns it.
    EXPECT_EQ(t.bounds_of(fw::ElementId("lightbox")), window);
    for (const char* id : {"lb-close", "lb-pill", "lb-pic-box"}) {
        const auto b = t.bounds_of(fw::ElementId(id));
        ASSERT_TRUE(b) << id;
        EXPECT_TRUE(b->left() >= 0 && b->top() >= 0 && b->right() <= window.right() && b->bottom() <= window.bottom())
            << id;
    }
    // Centred in the window, not in the editor.
    const auto pic = t.bounds_of(fw::ElementId("lb-pic-box"));
    ASSERT_TRUE(pic);
    // Centred in the editor, the picture would be at (600, 374) instead, far outside the tolerance
    // of one pixel.
    EXPECT_NEAR(pic->center().x, 500, 1);
    EXPECT_NEAR(pic->center().y, 350, 1);
    // The dimmed backdrop takes the press, not the sidebar beneath it.
    t.simulate_mouse_down({100, 300});
    t.simulate_mouse_up({100, 300});
    // Lets the fade after the click run out; until then the viewer still counts as open.
    t.advance_clock(std::chrono::milliseconds(300));
    t.run_until_idle();
    EXPECT_FALSE(editor.read(t.app()).image.viewer.open) << "a click on the backdrop closes the viewer";
}

}  // namespace
}  // namespace velto::editor::testing
