// Image blocks in an editor on the test platform: the state displays, the
// picture, web loading, resize and crop by mouse and keys, hover, opening
// the viewer, and files that must not be decoded.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/editor/image/image.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/image/image_fixture.hpp"

namespace velto::editor::testing {
namespace {

// ---- state displays

enum class Shown : std::uint8_t { Missing, NotDownloaded, Failed, Loading };

// Maps a state to an image source that leads to it. Missing and Loading both name files in the
// scratch folder that nothing here writes, so Loading needs a probe entry from the test as well.
// The same state gives the same string each time, which lets that string serve as the key into the
// probe map.
std::string source_for(Shown s) {
    switch (s) {
    case Shown::Missing: return (scratch() / "no-such.png").string();
    case Shown::NotDownloaded: return "https://example.invalid/never-fetched.png";
    case Shown::Failed: return "not-a-path";
    case Shown::Loading: return (scratch() / "probing.png").string();
    }
    // Reached just by a value outside the four enumerators. Without it such a value would run off
    // the end of a function that must return a string.
    return {};
}

// The cases sit in pairs on both sides of a limit: text appears between 58 and 59, the icon and
// the longer failure text between 162 and 163, and the full web text between 220 and 221. Moving a
// limit in the editor means moving its pair here. Each case builds its own editor, so no probe
// result carries over to the next.
TEST(ImageStates, TextsAndIconFollowTheBoxSize) {
    set_remote_images(false);
    i18n::ENGLISH.store(false);
    struct Case {
        // Used for both width and height, so the block is square and the table can't tell which of
        // the two sides a limit looks at.
        float side;
        Shown state;
        std::string_view text;  // "" : no text at all
        bool icon;
    };
    const Case cases[] = {
        {58, Shown::Missing, "", false},
        {58, Shown::Failed, "", false},
        {58, Shown::NotDownloaded, "", false},
        {59, Shown::Missing, "文件不存在", false},
        {59, Shown::Failed, "点击重试", false},
        {59, Shown::NotDownloaded, "点击重试", false},
        {162, Shown::Failed, "点击重试", false},
        {163, Shown::Failed, "加载失败，点击重试", true},
        {163, Shown::Missing, "文件不存在", true},
        {220, Shown::NotDownloaded, "加载失败，点击重试", true},
        {221, Shown::NotDownloaded, "未自动下载网络图片，点击加载", true},
        {221, Shown::Loading, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.side << " state " << int(c.state));
        Fixture f({image_block(source_for(c.state), c.side, c.side), para("after")});
        // A probe entry without a value stands for a check still under way. It is put in by hand
        // under the block's own source, because a real probe of the absent file would finish and
        // show another state. The notify asks for the repaint that draws the loading element.
        if (c.state == Shown::Loading) {
            f.update([&](Editor& e, EditorContext& cx) {
                e.image.probes->insert_or_assign(source_for(c.state), std::nullopt);
                cx.notify();
            });
            EXPECT_TRUE(f.t.bounds_of(fw::ElementId("img-loading")));
        }
        const fw::Bounds box = f.box(0);
        EXPECT_FLOAT_EQ(box.size.width, c.side);
        EXPECT_EQ(f.painted(), c.text);
        EXPECT_EQ(drew_svg(f.t, "image-broken"), c.icon);
    }
    // The setting outlives the test, so it is switched back for the tests that run after this one
    // in the same process.
    set_remote_images(true);
}

// The 240 px side lies above the largest limit of the size table, 221, so the long form of each
// text is expected. The language is switched before the fixture is built, so that the first paint
// already uses it.
TEST(ImageStates, EnglishTexts) {
    set_remote_images(false);
    i18n::ENGLISH.store(true);
    const std::pair<Shown, std::string_view> cases[] = {
        {Shown::Missing, "File not found"},
        {Shown::NotDownloaded, "Web image not downloaded. Load"},
        {Shown::Failed, "Could not load. Retry"},
    };
    for (const auto& [state, text] : cases) {
        Fixture f({image_block(source_for(state), 240, 240)});
        EXPECT_NE(f.painted().find(text), std::string::npos) << f.painted();
    }
    i18n::ENGLISH.store(false);
    set_remote_images(true);
}

// ---- loading a web image on request

TEST(ImageLoad, LoadLinkFetchesOnceThenShowsThePicture) {
    set_remote_images(false);
    i18n::ENGLISH.store(false);
    // The two nested lambdas capture by value. Sharing the counter through a pointer lets them and
    // the test see one int, where a plain int would be counted up in a copy.
    auto runs = std::make_shared<int>(0);
    Fixture f({image_block("https://example.invalid/photo.png", 300, 200)});
    f.update([&](Editor& e, EditorContext&) {
        // Replaces the editor's download step with the real download_web_image on a fake process
        // runner. The request logic is exercised, yet no process starts and no network is used.
        e.image.download = [runs](std::string_view address, const fs::path& dest) {
            image::DownloadContext ctx;
            ctx.run = [runs](const std::vector<std::string>& argv, std::size_t) {
                ++*runs;
                // The argument after "-o" is taken as the output path. Writing a 30 x 20 PNG there
                // imitates a download that succeeded, and the default ProcessOutput is returned as
                // its result.
                auto out = std::find(argv.begin(), argv.end(), "-o");
                if (out != argv.end()) write_png(*(out + 1), 30, 20);
                return std::expected<update::ProcessOutput, std::string>(update::ProcessOutput{});
            };
            // Static, so that one object serves both requests. Built anew in each call, it could
            // remember nothing about the first request when the second arrives.
            static image::WebDownloads downloads(2);
            return downloads.download_web_image(ctx, address, dest);
        };
    });
    EXPECT_NE(f.painted().find("点击加载"), std::string::npos);
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("img-retry")));
    settle(f);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(pictures(f.t), 1u);
    // A second request within 5 s is ignored.
    f.update([&](Editor& e, EditorContext& cx) { e.load_image_source("https://example.invalid/photo.png", cx); });
    // Settling before the count is read gives a wrongly started second run the time to show up;
    // without it the check could pass too early.
    settle(f);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(pictures(f.t), 1u);
    set_remote_images(true);
}

// ---- resize by the handles

struct ResizeCase {
    // Pointer travel from press to release in pixels, positive to the right.
    float dx;
    model::Alignment align;
    float want;  // < 0: the column width
};

// The picture is 800 x 400 shown 400 wide. A pull of 50.4 gives 450.4, kept as 450. A pull of 400
// asks for 800 and stops at the column. A pull of -420 asks for -20 and stops at 32. A centred
// image grows on both sides, so 50 px of travel adds 100 and gives 500.
TEST(ImageResize, HandleDragsKeepTheLimits) {
    const fs::path png = scratch() / "resize.png";
    write_png(png, 800, 400);
    const ResizeCase cases[] = {
        {50.4f, model::Alignment::Left, 450},
        {400, model::Alignment::Left, -1},
        {-420, model::Alignment::Left, 32},
        {50, model::Alignment::Center, 500},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.dx);
        Block b = image_block(png.string(), 400);
        b.align = c.align;
        Fixture f({std::move(b), para("x")});
        const float column = f.ed().image.column_widths.at(f.image(0));
        // The centred case needs room for 500 px. In a narrower column it would end at the column
        // limit and no longer show that the travel counts twice.
        ASSERT_GE(column, 500.f);
        // The pointer must be over the image and a frame must have run before the handle is looked
        // up by its id.
        f.t.simulate_mouse_move(f.box(0).center());
        f.t.run_until_idle();
        // Handle ids take four numbers per block: four times the block id plus the handle's index.
        // Index 0 is used here, and the expected widths show that pulling it right widens the
        // image.
        auto handle = f.t.bounds_of(image_eid("img-handle", 4 * f.image(0)));
        ASSERT_TRUE(handle);
        const std::size_t history = f.core().history.size();
        // Copied before the press, because the handle moves along with the edge while the image is
        // resized. All later positions are counted from this fixed point.
        const fw::Point start = handle->center();
        f.t.simulate_mouse_down(start);
        // Two moves, the first half way, check that the width follows the distance from the press
        // and not the sum of the moves. Added up, 25.2 and 50.4 would make 475.6 instead of 450.
        f.t.simulate_mouse_move({start.x + c.dx / 2, start.y}, fw::MouseButton::Left);
        f.t.simulate_mouse_move({start.x + c.dx, start.y}, fw::MouseButton::Left);
        f.t.simulate_mouse_up({start.x + c.dx, start.y});
        f.t.run_until_idle();
        EXPECT_FLOAT_EQ(*f.kind(0).width, c.want < 0 ? column : c.want);
        // The height keeps the picture's 2:1 shape at the limits too: the smallest width, 32, goes
        // with a height of 16.
        EXPECT_FLOAT_EQ(*f.kind(0).height, *f.kind(0).width / 2);
        // The drag as a whole adds one history entry, although the pointer moved twice while the
        // button was down.
        EXPECT_EQ(f.core().history.size(), history + 1);
        EXPECT_EQ(f.count(0), 1u);
    }
}

// A press and release on the same point must leave no trace: same width, no history entry and no
// event. The last of the four handles is used, index 3.
TEST(ImageResize, PressWithoutMovingChangesNothing) {
    const fs::path png = scratch() / "still.png";
    write_png(png, 800, 400);
    Fixture f({image_block(png.string(), 400), para("x")});
    f.t.simulate_mouse_move(f.box(0).center());
    f.t.run_until_idle();
    auto handle = f.t.bounds_of(image_eid("img-handle", 4 * f.image(0) + 3));
    ASSERT_TRUE(handle);
    const std::size_t history = f.core().history.size();
    // Emptied after the hover, so that the count at the end covers the press and release alone.
    f.events.clear();
    f.t.simulate_mouse_down(handle->center());
    f.t.simulate_mouse_up(handle->center());
    f.t.run_until_idle();
    EXPECT_FLOAT_EQ(*f.kind(0).width, 400);
    EXPECT_EQ(f.core().history.size(), history);
    EXPECT_EQ(f.count(0), 0u);
}

// ---- crop

TEST(ImageCrop, DragBoxArithmetic) {
    // A 200 x 100 box at (100, 100) in a 600 x 400 image.
    image::CropDrag base;
    base.start_origin = {100, 100};
    base.start_size = {200, 100};
    // Starting at the origin makes each case's target point equal to the distance dragged.
    base.start_pointer = {0, 0};
    base.image = {600, 400};
    struct Case {
        // Which edge follows the pointer on each axis: -1 for left or top, 1 for right or bottom,
        // 0 for an axis the pointer doesn't pull.
        std::int8_t ex, ey;
        bool move;
        fw::Point to;
        bool lock;
        std::optional<std::array<float, 4>> want;  // pixels: x, y, w, h
    };
    // With the lock the 2:1 shape holds. Pulling the right edge by 100 makes 300 x 150, and the 50
    // px of new height are split above and below, so y goes from 100 to 75. For the corner pulled
    // by (100, 10) the height of 110 sets the width to 220. A move stops at the image's edges: x
    // ends at 600 - 200 = 400 and y at 0. Where no locked box fits, no box comes back.
    const Case cases[] = {
        {1, 0, false, {100, 0}, false, std::array<float, 4>{100, 100, 300, 100}},
        {-1, 0, false, {400, 0}, false, std::array<float, 4>{268, 100, 32, 100}},  // stops 32 px left of the right edge
        {-1, 0, false, {-500, 0}, false, std::array<float, 4>{0, 100, 300, 100}},  // stops at the image's edge
        {0, 1, false, {0, 1000}, false, std::array<float, 4>{100, 100, 200, 300}},
        {1, 1, false, {50, 20}, false, std::array<float, 4>{100, 100, 250, 120}},
        {0, 0, true, {1000, -1000}, false, std::array<float, 4>{400, 0, 200, 100}},
        {1, 0, false, {100, 0}, true, std::array<float, 4>{100, 75, 300, 150}},    // centred on the old box
        {0, 1, false, {0, 250}, true, std::nullopt},                               // 600 x 300 would leave the image
        {1, 1, false, {100, 10}, true, std::array<float, 4>{100, 100, 220, 110}},  // wide: the height follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.ex) << "," << int(c.ey) << " move " << c.move << " lock " << c.lock);
        image::CropDrag d = base;
        d.edge_x = c.ex;
        d.edge_y = c.ey;
        d.move = c.move;
        auto got = image::drag_crop_box(d, c.to, c.lock);
        // Fatal on purpose: once both sides agree, a result in hand means the expected box exists
        // too, so reading it below is valid.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        const auto& w = *c.want;
        // The result holds left, top, right and bottom as fractions of the image. In the first
        // case left is 100/600 and right is 400/600, so the width comes to 0.5 x 600 = 300 px.
        EXPECT_NEAR((*got)[0] * 600, w[0], 1e-3);
        EXPECT_NEAR((*got)[1] * 400, w[1], 1e-3);
        EXPECT_NEAR(((*got)[2] - (*got)[0]) * 600, w[2], 1e-3);
        EXPECT_NEAR(((*got)[3] - (*got)[1]) * 400, w[3], 1e-3);
    }
}

// Block 0 is a 400 x 200 picture, shown 400 wide by default, so that one pixel on screen is one
// pixel of the file. Block 1 is a paragraph that gives the selection somewhere else to go.
struct CropFixture : Fixture {
    explicit CropFixture(std::optional<model::CropRect> crop = std::nullopt, float width = 400)
        : Fixture({cropped(crop, width), para("x")}) {}
    // Static because it runs while the base class is being built, when no member function of this
    // object may be called yet.
    static Block cropped(std::optional<model::CropRect> crop, float width) {
        const fs::path png = scratch() / "crop.png";
        write_png(png, 400, 200);
        Block b = image_block(png.string(), width);
        model::get<BlockKind::Image>(b.kind).crop = crop;
        return b;
    }
    // The caret goes onto the image first, since crop mode ends when the selection is elsewhere.
    // The call is a toggle, so crop mode must be off beforehand.
    void enter_crop() {
        caret(image(0), 0);
        update([&](Editor& e, EditorContext& cx) { e.toggle_image_crop(image(0), cx); });
        ASSERT_TRUE(ed().image.crop_on());
    }
};

// Enter stores the box with its fractions rounded to four decimals, 0.123456 becoming 0.1235, and
// leaves the selection on the image. Escape drops the box of the second round, so the crop saved
// in the first one stays.
TEST(ImageCrop, EnterSavesRoundedAndEscapeKeepsTheOldCrop) {
    CropFixture f;
    f.enter_crop();
    f.update([](Editor& e, EditorContext&) { e.image.crop_box = {0.123456f, 0, 1, 1}; });
    f.keys("enter");
    EXPECT_FALSE(f.ed().image.crop_on());
    ASSERT_TRUE(f.kind(0).crop);
    EXPECT_FLOAT_EQ(f.kind(0).crop->left, 0.1235f);
    EXPECT_EQ(f.core().selection.head.block, f.image(0));
    EXPECT_EQ(f.count(0), 1u);

    f.enter_crop();
    f.update([](Editor& e, EditorContext&) { e.image.crop_box = {0.5f, 0.5f, 1, 1}; });
    f.keys("escape");
    EXPECT_FALSE(f.ed().image.crop_on());
    EXPECT_FLOAT_EQ(f.kind(0).crop->left, 0.1235f);
    EXPECT_FLOAT_EQ(f.kind(0).crop->top, 0);
}

TEST(ImageCrop, MouseOnTheOverlay) {
    CropFixture f;
    f.enter_crop();
    // A press on the mask does nothing at all.
    f.update([](Editor& e, EditorContext&) { e.image.crop_box = {0.25f, 0, 1, 1}; });
    // The box leaves the left quarter of the picture outside, and this mask covers it. Mask ids
    // take four numbers per block.
    auto mask = f.t.bounds_of(image_eid("crop-mask", f.image(0) * 4 + 2));
    ASSERT_TRUE(mask);
    f.t.simulate_mouse_down(mask->center());
    f.t.simulate_mouse_up(mask->center());
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().image.crop_on());
    EXPECT_EQ(f.ed().image.crop_mode, CropMode::Idle);
    // Dragging the right edge handle narrows the box.
    auto right = f.t.bounds_of(image_eid("crop-grab", f.image(0) * 16 + 6));
    ASSERT_TRUE(right);
    // The drag covers 100 of the 400 px shown, a quarter of the picture, so the right edge goes
    // from 1 to 0.75.
    const fw::Point p{right->right() - 4, right->center().y};
    f.t.simulate_mouse_down(p);
    f.t.simulate_mouse_move({p.x - 100, p.y}, fw::MouseButton::Left);
    f.t.simulate_mouse_up({p.x - 100, p.y});
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().image.crop_mode, CropMode::Idle);
    EXPECT_NEAR(f.ed().image.crop_box[2], 0.75f, 1e-4);
    // A double press in the box saves it.
    auto inner = f.t.bounds_of(image_eid("crop-grab", f.image(0) * 16 + 9));
    ASSERT_TRUE(inner);
    // The press itself carries a click count of 2. Crop mode ends on that press, with no release
    // sent.
    f.t.simulate_mouse_down(inner->center(), fw::MouseButton::Left, {}, 2);
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().image.crop_on());
    ASSERT_TRUE(f.kind(0).crop);
    EXPECT_NEAR(f.kind(0).crop->right, 0.75f, 1e-4);
    // Saving keeps the scale: the box from 0.25 to 0.75 is half of the picture, so the width goes
    // from 400 to 200.
    EXPECT_NEAR(*f.kind(0).width, 200, 0.01);
}

TEST(ImageCrop, LeavingTheImageSavesAndDeletingItEndsCropMode) {
    {
        CropFixture f;
        f.enter_crop();
        // No crop method is called here. Changing the selection and notifying is enough for the
        // editor to notice that the image was left and to store the box.
        f.update([&](Editor& e, EditorContext& cx) {
            e.image.crop_box = {0.5f, 0, 1, 1};
            e.core.selection = Selection::caret({f.id(1), 0});
            cx.notify();
        });
        EXPECT_FALSE(f.ed().image.crop_on());
        ASSERT_TRUE(f.kind(0).crop);
        EXPECT_FLOAT_EQ(f.kind(0).crop->left, 0.5f);
    }
    {
        CropFixture f;
        f.enter_crop();
        // The block is erased straight from the document and not through an edit command, so the
        // change counter has to be raised by hand to mark the document as changed.
        f.update([&](Editor& e, EditorContext& cx) {
            e.core.document.blocks.erase(e.core.document.blocks.begin());
            ++e.core.change_counter;
            cx.notify();
        });
        EXPECT_FALSE(f.ed().image.crop_on());
    }
}

// The crop shows half of the width in 200 px, so the whole picture at that scale needs 200 / 0.5 =
// 400 px.
TEST(ImageCrop, ResetGivesTheWholeImageAtTheSameScale) {
    CropFixture f(model::CropRect{0.25f, 0, 0.75f, 1}, 200);
    f.update([&](Editor& e, EditorContext& cx) { e.reset_image_crop(f.image(0), cx); });
    EXPECT_FALSE(f.kind(0).crop);
    EXPECT_FLOAT_EQ(*f.kind(0).width, 400);
    EXPECT_EQ(f.count(0), 1u);
}

// ---- hover and opening

TEST(ImageHover, TheHoveredImageKeepsAMargin) {
    const fs::path png = scratch() / "hover.png";
    write_png(png, 200, 100);
    Fixture f({image_block(png.string(), 200, 100), para("gap"), image_block(png.string(), 200, 100)});
    const fw::Bounds a = f.box(0), b = f.box(2);
    f.t.simulate_mouse_move(a.center());
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().image.hovered_image, f.image(0));
    // Five pixels beyond the edge still count for the image already hovered. The same distance
    // beside the other image, which was not hovered, counts for neither, so the margin helps in
    // staying and not in entering.
    f.t.simulate_mouse_move({a.right() + 5, a.center().y});
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().image.hovered_image, f.image(0));
    f.t.simulate_mouse_move({b.right() + 5, b.center().y});
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().image.hovered_image, std::nullopt);
}

// The first case opens the viewer; each of the others changes one condition: shift held, a double
// click, or the caret in the paragraph. A new editor per case means the viewer starts closed.
TEST(ImageOpen, OnlyASinglePlainPressOnTheSelectedImageOpensTheViewer) {
    const fs::path png = scratch() / "open.png";
    write_png(png, 200, 100);
    struct Case {
        bool selected;
        bool shift;
        int clicks;
        bool opens;
    };
    const Case cases[] = {
        {true, false, 1, true}, {true, true, 1, false}, {true, false, 2, false}, {false, false, 1, false}};
    for (const Case& c : cases) {
        Fixture f({para("before"), image_block(png.string(), 200, 100)});
        if (c.selected) f.caret(f.image(1), 0);
        else f.caret(f.id(0), 0);
        fw::Modifiers m;
        m.shift = c.shift;
        f.t.simulate_mouse_down(f.box(1).center(), fw::MouseButton::Left, m, c.clicks);
        f.t.simulate_mouse_up(f.box(1).center(), fw::MouseButton::Left, m, c.clicks);
        f.t.run_until_idle();
        EXPECT_EQ(f.ed().image.viewer.open, c.opens) << c.selected << c.shift << c.clicks;
    }
}

// ---- files that must not be decoded

TEST(ImageDecoding, APixelBombShowsTheFailedState) {
    i18n::ENGLISH.store(false);
    const fs::path bomb = scratch() / "bomb.png";
    std::ofstream(bomb, std::ios::binary) << pixel_bomb();
    Fixture f({image_block(bomb.string(), 300, 200)});
    settle(f);
    EXPECT_EQ(pictures(f.t), 0u);
    // The text looked for ends both the short and the long failure message, so the check doesn't
    // depend on which one the box size selects.
    EXPECT_NE(f.painted().find("点击重试"), std::string::npos);
}

// Opening a FIFO to read waits until somebody opens it to write, and nobody does here. Four of
// them come before the real picture, so a loader that opened them could have its workers stuck and
// never reach the fifth block.
TEST(ImageDecoding, FifosNeverHoldTheRealPictureBack) {
    std::vector<Block> blocks;
    for (int i = 0; i < 4; ++i) {
        const fs::path fifo = scratch() / ("fifo-" + std::to_string(i) + ".png");
        // A FIFO left by an earlier run would make mkfifo fail, because it refuses a path that
        // exists.
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        blocks.push_back(image_block(fifo.string(), 100, 80));
    }
    const fs::path png = scratch() / "real.png";
    write_png(png, 120, 80);
    blocks.push_back(image_block(png.string(), 120, 80));
    Fixture f(std::move(blocks));
    settle(f);
    EXPECT_EQ(pictures(f.t), 1u);
}

// ---- the decode cache

TEST(ImageCacheRules, BucketsForgetAndBudget) {
    // The longer side times the scale goes up to a power of two: 300 gives 512, 300 at scale 2 is
    // 600 and gives 1024. An exact 256 stays 256, and an empty size gives 0.
    EXPECT_EQ(fw::size_bucket({300, 200}, 1), 512u);
    EXPECT_EQ(fw::size_bucket({256, 10}, 1), 256u);
    EXPECT_EQ(fw::size_bucket({300, 200}, 2), 1024u);
    EXPECT_EQ(fw::size_bucket({0, 0}, 1), 0u);
    fw::ImageCache cache;
    // Builds a loaded entry whose bitmap holds exactly the given number of bytes. The age counts
    // forward from the clock's zero, so a larger number means drawn more recently.
    auto loaded = [](std::size_t bytes, int age) {
        fw::ImageCache::Entry e;
        e.state = fw::ImageCache::State::Loaded;
        auto b = std::make_shared<fw::Bitmap>();
        b->rgba.resize(bytes);
        e.bitmap = b;
        e.last_drawn = fw::Instant{} + std::chrono::seconds(age);
        return e;
    };
    cache.entries["/a.png"][256] = loaded(100, 1);
    cache.entries["/a.png"][512] = loaded(100, 3);
    cache.entries["/b.png"][256] = loaded(100, 2);
    // Three entries of 100 bytes exceed the budget of 200 by one. The one drawn longest ago goes,
    // the 256 size of a.png, while the 512 size of the same file stays.
    cache.trim(200);
    EXPECT_FALSE(cache.find("/a.png", 256));
    EXPECT_TRUE(cache.find("/a.png", 512));
    EXPECT_TRUE(cache.find("/b.png", 256));
    // Forgetting a path removes all its sizes at once, which leaves the 100 bytes of b.png.
    cache.forget("/a.png");
    EXPECT_FALSE(cache.entries.contains("/a.png"));
    EXPECT_EQ(cache.loaded_bytes(), 100u);
}

// ---- look

TEST(ImageLook, PageWithEveryState) {
    set_remote_images(false);
    const fs::path png = scratch() / "look.png";
    write_png(png, 400, 200);
    for (bool dark : {false, true}) {
        i18n::ENGLISH.store(dark);  // both interface languages among the pictures
        Fixture f({image_block(png.string(), 240, 120), image_block(png.string(), 240, 120),
                   image_block(source_for(Shown::Missing), 240, 60),
                   image_block(source_for(Shown::NotDownloaded), 240, 60),
                   image_block(source_for(Shown::Failed), 240, 170), image_block(png.string(), 300, 150)});
        LookFor look(f.t.app(), dark);
        f.caret(f.image(1), 0);
        f.t.simulate_mouse_move(f.box(0).center());
        f.t.run_until_idle();
        f.update([&](Editor& e, EditorContext& cx) {
            e.toggle_image_crop(f.image(5), cx);
            e.image.crop_box = {0.2f, 0.1f, 0.8f, 0.9f};
        });
        settle(f);
        f.t.simulate_mouse_move(f.box(0).center());
        f.t.run_until_idle();
        // Saving the page is the sole check; whether it looks right is judged by eye from the two
        // images.
        EXPECT_TRUE(
            f.t.save_png(fs::path(VELTO_TEST_OUTPUT) / (dark ? "image-page-dark.png" : "image-page-light.png")));
    }
    i18n::ENGLISH.store(false);
    set_remote_images(true);
}

// The floating copy of dragged blocks draws an image block's picture, and
// its text shows no find marks (the page still does).
TEST(ImageDrag, TheDragImageDrawsThePictureAndNoFindMarks) {
    const fs::path png = scratch() / "dragged.png";
    write_png(png, 300, 200);
    Fixture f({para("before"), image_block(png.string()), para("after")});
    settle(f);
    ASSERT_EQ(pictures(f.t), 1u);
    f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
    f.type("before");
    settle(f);
    // The colour of the current match, taken through the same theme conversion as the page, so the
    // marks can be found in the scene by colour. The comparison below is made after rounding to 8
    // bits, which hides tiny float differences.
    const fw::Hsla current = ui::fw_color(theme::adapt_color(theme::Hsla{0.095425f, 1, 0.5f, 0.45f}));
    auto marks = [&] {
        std::size_t n = 0;
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (auto* c = std::get_if<fw::Hsla>(&q->background); c && fw::to_rgba8(*c) == fw::to_rgba8(current)) ++n;
        return n;
    };
    ASSERT_EQ(marks(), 1u) << "the page marks the match";

    struct Case {
        std::size_t block;
        std::size_t pictures, marks;
    };
    // Dragging the image adds a second picture, one on the page and one under the pointer.
    // Dragging the matching paragraph leaves one picture and still one mark; a second mark would
    // mean that the floating copy carries find marks.
    for (const Case c : {Case{1, 2, 1}, Case{0, 1, 1}}) {
        const BlockId id = f.id(c.block);
        const fw::Point at = f.ed().block_bounds->at(id).center();
        f.update([&](Editor& e, EditorContext& cx) {
            e.start_block_drag(id, at, cx);
            e.drag_blocks({at.x + 40, at.y + 90}, true, cx);
        });
        settle(f);
        ASSERT_TRUE(f.t.bounds_of(fw::ElementId("drag-preview"))) << c.block;
        EXPECT_FALSE(f.t.bounds_of(image_eid("block-stub", id))) << "no stand-in box";
        EXPECT_EQ(pictures(f.t), c.pictures) << c.block;
        EXPECT_EQ(marks(), c.marks) << c.block;
        // Ends the drag at the point where it began, before the next case looks up its block by
        // index again.
        f.update([&](Editor& e, EditorContext& cx) { e.finish_block_drag(at, cx); });
        settle(f);
    }
}

}  // namespace
}  // namespace velto::editor::testing
