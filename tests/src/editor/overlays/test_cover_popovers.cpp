// The built-in covers and the two cover popovers on the editor's own page:
// the assets and their sizes, the panel's height, the menu opened from the
// cover button, the gallery, the tabs, and pictures of the panel.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/assets/assets.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/editor/cover/cover_buttons.hpp"
#include "src/editor/overlays/cover_popovers.hpp"
#include "src/text/element.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

// Checks the built-in cover images and the two popovers behind the cover button. The asset tests
// expand the group table into names, one per group and number counted from 1, and hold the
// embedded files against that list. The page tests go through CoverFixture, which presses and
// scrolls like a pointer, then read the result from the overlay, the document's cover, the undo
// history and the bounds of drawn elements. The language, the dark mode and the image decoder are
// shared by the whole process, so a test that changes one sets it back at its end.
std::vector<std::string> all_cover_names() {
    std::vector<std::string> names;
    for (const cover::CoverGroup& g : cover::COVER_GROUPS)
        for (std::uint32_t n = 1; n <= g.count; ++n) names.push_back(std::string(g.asset) + "-" + std::to_string(n));
    return names;
}

// ---- the assets

TEST(CoverAssets, EveryNameHasAFullImageAndAThumbnailThatDecodeAtTheirSizes) {
    struct Kind {
        std::string_view prefix;
        int width, height;
        std::size_t budget;
    };
    // The byte budgets are 122,880 for a full image and 12,288 for a thumbnail. A thumbnail file
    // is 236 × 128, twice the 118 × 64 box the gallery draws it in.
    const Kind kinds[] = {{"covers/", 2000, 400, 120 * 1024}, {"covers/thumb/", 236, 128, 12 * 1024}};
    const auto names = all_cover_names();
    // The groups hold 8, 6, 6 and 6 covers, 26 in all. A fixed total also keeps the loops below
    // from passing on an empty table.
    ASSERT_EQ(names.size(), 26u);
    for (const std::string& name : names) {
        EXPECT_EQ(cover::builtin_cover_path(name), "covers/" + name + ".jpg");
        for (const Kind& k : kinds) {
            const std::string path = std::string(k.prefix) + name + ".jpg";
            const auto bytes = fw::assets::load(path);
            ASSERT_TRUE(bytes) << path;
            EXPECT_LE(bytes->size(), k.budget) << path;
            // The decoder takes a string view, so the raw bytes are viewed as characters. The view
            // only borrows them, and bytes has to outlive the call.
            const auto bitmap = fw::platform::qt::decode_image(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            ASSERT_TRUE(bitmap) << path;
            EXPECT_EQ(bitmap->width, k.width) << path;
            EXPECT_EQ(bitmap->height, k.height) << path;
        }
    }
    // Nothing else hides under covers/: every embedded file is one of the names.
    std::set<std::string> expected;
    for (const std::string& name : names) {
        expected.insert("covers/" + name + ".jpg");
        expected.insert("covers/thumb/" + name + ".jpg");
    }
    std::set<std::string> embedded;
    // The prefix also takes in covers/thumb/, so both kinds of file land in one set. Comparing
    // sets ignores the listing order and fails both on a missing file and on a stray one.
    for (std::string_view p : fw::assets::list("covers/")) embedded.emplace(p);
    EXPECT_EQ(embedded, expected);
}

TEST(CoverAssets, RandomGroupComesFromTheTwoLowBitsOfTheLastByte) {
    std::array<std::uint8_t, 16> group{};
    const std::array<std::uint8_t, 16> zero{};
    const char* want[] = {"gradient-1", "aurora-1", "landscape-1", "geometry-1"};
    for (std::uint8_t low = 0; low < 4; ++low) {
        // With low = 2 the byte is 0xF2, whose two low bits are 2, and that gives landscape-1. The
        // high bits are all set to show that they change nothing, and the second argument stays
        // the same so that only the group varies.
        group[15] = static_cast<std::uint8_t>(0xF0 | low);
        group[0] = 0x03;  // the first byte has no say
        EXPECT_EQ(cover::builtin_cover_name(group, zero), want[low]) << int(low);
    }
}

// ---- the panel's height

TEST(CoverPanel, HeightFollowsTheRoomBelowTheButton) {
    struct Case {
        float room, height;
    };
    // Between the limits the height is the room less 17: 300 gives 283 and 137.5 gives 120.5. It
    // is held to 120 from below and 520 from above, so the limits are met at rooms of exactly 137
    // and 537, and a negative room still gives 120.
    const Case cases[] = {{-50, 120}, {0, 120},   {136, 120}, {137, 120}, {137.5f, 120.5f},
                          {300, 283}, {536, 519}, {537, 520}, {2000, 520}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(overlays::cover_panel_height(c.room), c.height) << c.room;
}

// ---- on the page

Document with_cover() {
    // The image's size is unknown to the page, so a test that needs the move row has to put a size
    // into the editor's cache itself.
    Document d = doc_of({para("x")}, "T");
    d.cover = model::DocumentCover{"missing-cover.png", 0, 0};
    return d;
}

// An editor page whose elements are addressed by id. The helpers read the window's current frame,
// so a change made outside click needs its own run until idle before they are asked.
struct CoverFixture : EditorFixture {
    using EditorFixture::EditorFixture;
    // The pointer rests on the element for a frame first, as a hand does:
    // the cover's buttons take presses only once the hover has shown them.
    void click(const fw::ElementId& id) {
        // The lookup fails when the element was not drawn. A fatal assertion in here ends only
        // click; the calling test records the failure and carries on.
        const auto b = t.bounds_of(id);
        ASSERT_TRUE(b) << id.name << id.index.value_or(-1);
        t.simulate_mouse_move(b->center());
        t.run_until_idle();
        ASSERT_TRUE(t.simulate_click(id)) << id.name << id.index.value_or(-1);
        t.run_until_idle();
    }
    // Having bounds means being laid out, not being in view: the gallery's last row has bounds
    // while it is still scrolled out of the panel.
    bool shown(const fw::ElementId& id) { return t.bounds_of(id).has_value(); }
    bool cover_menu_open() { return ed().overlay.is<popover::CoverMenu>(); }
};

// One page is taken through the menu's states in turn, so each step starts from the overlay the
// step before it left.
TEST(CoverMenu, CoverButtonTogglesItAndTheMoveRowWaitsForTheImageSize) {
    CoverFixture f(with_cover());
    ASSERT_TRUE(f.shown("cover-edit"));
    f.click("cover-edit");
    ASSERT_TRUE(f.cover_menu_open());
    EXPECT_TRUE(f.shown("cover-pick"));
    EXPECT_FALSE(f.shown("cover-move")) << "the image has not been decoded";
    EXPECT_TRUE(f.shown("cover-remove"));
    const auto button = *f.t.bounds_of("cover-edit");
    const auto menu = *f.t.bounds_of("cover-menu");
    EXPECT_FLOAT_EQ(menu.right(), button.right()) << "right-aligned under a cover";
    EXPECT_GT(menu.top(), button.top());
    EXPECT_GE(menu.size.width, f.t.bounds_of("cover-remove")->size.width) << "it takes its rows' width";
    EXPECT_GT(f.t.bounds_of("cover-remove")->size.width, 100) << "the rows are not squeezed";

    f.update([](Editor& e, EditorContext& cx) {
        // The size is filed under the cover's own image name, which is how the menu finds it. The
        // notify asks for a new frame, and the move row then appears in the menu that is already
        // open.
        e.cover_ui.size_cache = {{"missing-cover.png", fw::Size{2000, 400}}};
        cx.notify();
    });
    EXPECT_TRUE(f.shown("cover-move"));
    f.click("cover-move");
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_TRUE(f.ed().cover_ui.edit.repositioning());
    // Leaves the repositioning begun above, so the next steps start from the ordinary page.
    f.click("cover-cancel");

    f.click("cover-edit");
    ASSERT_TRUE(f.cover_menu_open());
    // A press outside the menu closes it too, so this would catch a button whose press closes the
    // menu and whose click then opens it again.
    f.click("cover-edit");
    EXPECT_TRUE(f.ed().overlay.is_none()) << "a second press closes it";
    EXPECT_FALSE(f.shown("cover-menu"));

    // A press on the page beside the menu reaches the page and closes it.
    f.click("cover-edit");
    ASSERT_TRUE(f.cover_menu_open());
    // The menu is right-aligned, so the page lies free 60 px to its left. There is no element id
    // to aim at here, hence the bare mouse events.
    const fw::Point beside{f.t.bounds_of("cover-menu")->left() - 60, f.t.bounds_of("cover-menu")->center().y};
    f.t.simulate_mouse_down(beside);
    f.t.simulate_mouse_up(beside);
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());

    f.click("cover-edit");
    f.click("cover-pick");
    // The overlay holds one popover at a time, so the panel takes the menu's place. Its number is
    // the tab: 0 is the gallery, 1 the upload.
    EXPECT_EQ(f.ed().overlay, popover::CoverPanel{0});
    f.click("cover-edit");
    EXPECT_TRUE(f.ed().overlay.is_none()) << "the button closes the panel as well";
}

TEST(CoverMenu, RemoveClearsTheCoverInOneUndoStep) {
    CoverFixture f(with_cover());
    const auto history = f.core().history.size();
    f.click("cover-edit");
    f.click("cover-remove");
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_FALSE(f.doc().cover);
    // The size is compared with the one taken before the menu opened, so this also shows that
    // opening the menu records nothing.
    EXPECT_EQ(f.core().history.size(), history + 1);
    f.keys("cmd-z");
    EXPECT_TRUE(f.doc().cover);
}

TEST(CoverPanel, GalleryPickSetsTheCoverInOneUndoStepAndKeepsThePanelOpen) {
    CoverFixture f(doc_of({para("x")}, "T"));
    f.click("add-doc-cover");
    ASSERT_EQ(f.ed().overlay, popover::CoverPanel{0});
    EXPECT_EQ(f.t.bounds_of("cover-panel")->size.width, 540);
    // Four groups, two rows of four each: the ids run 1-8, 101-106, ...
    for (std::int64_t id : {1, 8, 101, 106, 201, 206, 301, 306}) EXPECT_TRUE(f.shown({"cover-thumb", id})) << id;
    // An id is 100 times the group, counted from 0, plus the cover's number. So 9 and 107 are one
    // past the last cover of the first and second groups.
    EXPECT_FALSE(f.shown({"cover-thumb", 9}));
    EXPECT_FALSE(f.shown({"cover-thumb", 107}));
    const auto first = *f.t.bounds_of({"cover-thumb", 1});
    const auto fourth = *f.t.bounds_of({"cover-thumb", 4});
    const auto fifth = *f.t.bounds_of({"cover-thumb", 5});
    // Four thumbnails take 472 px of the panel's 540; a fifth would need 590, which is why it
    // starts a new row.
    EXPECT_EQ(first.size, (fw::Size{118, 64}));
    EXPECT_FLOAT_EQ(fourth.top(), first.top());
    EXPECT_GT(fifth.top(), first.top()) << "the fifth wraps";

    // Taken with the panel already open, so the one step counted below belongs to the pick alone.
    const auto history = f.core().history.size();
    f.click({"cover-thumb", 102});
    ASSERT_TRUE(f.doc().cover);
    EXPECT_EQ(f.ed().overlay, popover::CoverPanel{0}) << "a thumbnail leaves the panel open";
    EXPECT_EQ(f.core().history.size(), history + 1);
    EXPECT_EQ(f.doc().cover->x, 0);
    EXPECT_EQ(f.doc().cover->y, 0);
    f.keys("cmd-z");
    EXPECT_FALSE(f.doc().cover);
}

TEST(CoverPanel, ThumbnailsDrawTheirDecodedImages) {
    CoverFixture f(doc_of({para("x")}, "T"));
    f.update([](Editor& e, EditorContext& cx) {
        // Opens the panel without a press, so the overlay state alone must be enough to start the
        // thumbnails' decoding.
        e.overlay = popover::CoverPanel{0};
        cx.notify();
    });
    // Once the background jobs have answered, each thumbnail draws its image
    // (before, a plain tile in its place).
    const auto inside = [&](std::int64_t id) {
        const auto b = f.t.bounds_of({"cover-thumb", id});
        std::size_t n = 0;
        // An image counts when its centre lies in the thumbnail, so one that overhangs its box
        // still does. Expecting exactly one also catches an image drawn twice.
        for (const fw::ImagePrimitive* img : f.t.scene().all<fw::ImagePrimitive>())
            if (b && b->contains(img->bounds.center())) ++n;
        return n;
    };
    f.t.run_until_idle();
    EXPECT_EQ(inside(1), 1u);
    EXPECT_EQ(inside(8), 1u);
}

TEST(CoverPanel, TheWheelScrollsTheGalleryAndNotThePage) {
    std::vector<Block> blocks;
    // Sixty lines make the page itself scrollable. On a short page the last check would hold even
    // if the wheel went through the panel.
    for (int i = 0; i < 60; ++i) blocks.push_back(para("line " + std::to_string(i)));
    CoverFixture f(doc_of(std::move(blocks), "T"));
    f.click("add-doc-cover");
    const auto page_before = f.t.bounds_of("add-doc-cover");
    const auto last_before = f.t.bounds_of({"cover-thumb", 306});
    ASSERT_TRUE(page_before && last_before);
    f.t.simulate_scroll(f.t.bounds_of({"cover-thumb", 1})->center(), {0, -300});
    f.t.run_until_idle();
    // The offset turns negative as the content moves up. The scroll handle lives in the popover's
    // own state, so it is read from the overlay.
    EXPECT_LT(std::get<popover::CoverPanel>(f.ed().overlay).gallery.handle->offset().y, 0) << "the gallery moved";
    EXPECT_LT(f.t.bounds_of({"cover-thumb", 306})->top(), last_before->top());
    EXPECT_EQ(f.t.bounds_of("add-doc-cover"), page_before) << "the page beneath did not";
}

// A thumbnail whose decoding fails (or has not answered yet) keeps its
// plain tile and still picks its cover.
TEST(CoverPanel, UndecodedThumbnailsShowAPlainTileAndStillPick) {
    CoverFixture f(doc_of({para("x")}, "T"));
    // After the fixture: the test app installs the real decoder.
    fw::set_image_decoder([](std::string_view) -> std::expected<fw::Bitmap, std::string> {
        // Every image is refused, whatever its bytes, so no thumbnail can get a bitmap.
        return std::unexpected(std::string("refused"));
    });
    f.click("add-doc-cover");
    const auto thumb = f.t.bounds_of({"cover-thumb", 1});
    ASSERT_TRUE(thumb);
    for (const fw::ImagePrimitive* img : f.t.scene().all<fw::ImagePrimitive>())
        EXPECT_FALSE(thumb->contains(img->bounds.center())) << "no image while none decoded";
    bool tile = false;
    // Only a solid, not fully transparent background with exactly the thumbnail's bounds counts as
    // the tile.
    for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
        if (auto* c = std::get_if<fw::Hsla>(&q->background); c && c->a > 0 && q->bounds == *thumb) tile = true;
    EXPECT_TRUE(tile) << "a plain tile fills the thumbnail's box";
    // The decoder is set for the whole process. It has to be back before the pick, which checks
    // the full image, and for the tests that follow.
    fw::platform::qt::install_image_decoder();
    f.click({"cover-thumb", 1});
    EXPECT_TRUE(f.doc().cover) << "the full image is checked on its own, not through the thumbnail";
}

TEST(CoverPanel, TabsSwapTheHeaderActionsAndUploadCloses) {
    CoverFixture f(doc_of({para("x")}, "T"));
    f.click("add-doc-cover");
    EXPECT_TRUE(f.shown("cover-random"));
    EXPECT_TRUE(f.shown("cover-panel-remove"));
    EXPECT_TRUE(f.shown("cover-gallery"));
    f.click("cover-tab-upload");
    EXPECT_EQ(f.ed().overlay, popover::CoverPanel{1});
    EXPECT_FALSE(f.shown("cover-random")) << "the upload tab shows Remove alone";
    EXPECT_TRUE(f.shown("cover-panel-remove"));
    EXPECT_FALSE(f.shown("cover-gallery"));
    f.click("cover-upload");
    EXPECT_TRUE(f.ed().overlay.is_none());

    // The panel was closed on the upload tab, yet it opens on the gallery again; otherwise there
    // would be no Random button to press.
    f.click("add-doc-cover");
    f.click("cover-random");
    EXPECT_TRUE(f.doc().cover) << "a random built-in cover";
    EXPECT_EQ(f.ed().overlay, popover::CoverPanel{0}) << "Random leaves it open";
    f.click("cover-panel-remove");
    EXPECT_FALSE(f.doc().cover);
    EXPECT_TRUE(f.ed().overlay.is_none());
}

TEST(CoverPanel, EnglishLabelsAndGroupTitles) {
    // The lookup key is the Chinese text itself, so a label reworded in the interface needs the
    // same change in this table.
    i18n::ENGLISH.store(true);
    const std::pair<std::string_view, std::string_view> labels[] = {
        {"选择图片", "Choose image"},
        {"调整图片位置", "Reposition image"},
        {"移除封面", "Remove cover"},
        {"官方图库", "Gallery"},
        {"本地上传", "Upload"},
        {"随机", "Random"},
        {"移除", "Remove"},
        {"上传图片", "Upload image"},
        {"推荐使用尺寸为 2,000 × 400 的图片，显示效果最佳", "For best results, use a 2,000 × 400 image."},
    };
    for (const auto& [zh, en] : labels) EXPECT_EQ(i18n::tr(zh), en) << zh;
    // Read by group index below, so it needs one title for each group, in the table's order.
    const std::string_view titles[] = {"Gradients", "Aurora", "Mountains", "Geometry"};
    for (std::size_t g = 0; g < cover::COVER_GROUPS.size(); ++g)
        EXPECT_EQ(i18n::tr(cover::COVER_GROUPS[g].label), titles[g]);
    i18n::ENGLISH.store(false);
}

TEST(CoverPanelLook, Screens) {
    // The initialiser runs once and the static keeps the text system alive for the rest of the
    // process. It must be installed before the loop, where each fixture's services are built on
    // it.
    static const auto text_system = [] {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        return ts;
    }();
    struct Shot {
        bool dark, english;
        std::uint8_t tab;  // 2: the gallery scrolled to its end; 3: the cover menu
        const char* name;
    };
    const Shot shots[] = {{false, false, 0, "gallery-light-zh"}, {true, false, 0, "gallery-dark-zh"},
                          {false, true, 0, "gallery-light-en"},  {false, false, 2, "gallery-scrolled-light-zh"},
                          {true, true, 1, "upload-dark-en"},     {false, false, 3, "menu-light-zh"},
                          {true, true, 3, "menu-dark-en"}};
    const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "cover_png";
    std::filesystem::create_directories(dir);
    for (const Shot& s : shots) {
        // Both switches are set before the fixture exists, so its first frame already has the
        // right colours and language.
        theme::DARK_MODE = s.dark;
        i18n::ENGLISH = s.english;
        CoverFixture f(s.tab == 3 ? with_cover() : doc_of({para("x")}, "T"));
        text::install_app_services(text::standard_services(f.t.app(), fw::installed_text_system()));
        f.click(s.tab == 3 ? "cover-edit" : "add-doc-cover");
        if (s.tab == 1) f.click("cover-tab-upload");
        if (s.tab == 2) {  // the gallery scrolled to its end
            f.t.simulate_scroll(f.t.bounds_of({"cover-thumb", 1})->center(), {0, -1000});
            f.t.run_until_idle();
        }
        f.t.run_until_idle();
        // Only the saving is checked; how the picture looks is left to whoever opens it.
        EXPECT_TRUE(f.t.save_png(dir / (std::string(s.name) + ".png"))) << s.name;
    }
    theme::DARK_MODE = false;
    i18n::ENGLISH = false;
}

}  // namespace
}  // namespace velto::editor::testing
