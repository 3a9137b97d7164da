// The bar over an image as a user meets it: a caret on the picture shows it,
// its buttons crop, reset, caption and align, and it keeps out of the way of
// drags, the viewer and other selections.

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "tests/src/editor/image/image_fixture.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace {

using namespace velto;
using namespace velto::overlays::testing;
namespace fs = std::filesystem;

// The lambda runs once, on the first call, so the PNG is written a single time and later calls
// hand back the same path. Its 400 by 200 size is the 2:1 shape that picture() assumes.
const fs::path& photo() {
    static const fs::path p = [] {
        const fs::path path = scratch() / "toolbar-photo.png";
        write_png(path, 400, 200);
        return path;
    }();
    return p;
}

// The stored height is half the width, matching the 2:1 photo: 400 gives 200. With no width the
// height stays empty as well. The crop is written into the finished block because image_block() is
// not given one.
Block picture(std::string source, std::optional<float> width = 400,
              std::optional<model::CropRect> crop = std::nullopt) {
    Block b = image_block(std::move(source), width, width ? std::optional<float>(*width / 2) : std::nullopt);
    model::get<BlockKind::Image>(b.kind).crop = crop;
    return b;
}

// A test window holding the given blocks, with helpers that read the painted frame and the
// document. Blocks are addressed by their index in the document, so the picture is index 1 in
// these tests.
struct ImageBar : Menu {
    explicit ImageBar(std::vector<Block> blocks) : Menu(doc_of(std::move(blocks))) {
        // Probes of the files finish, then the picture is laid out once more.
        for (int i = 0; i < 3; ++i) settle();
    }
    // Reads the rectangle recorded by the latest layout, so call it after settle(). An image
    // without one fails the test and yields empty bounds instead of dereferencing the end
    // iterator.
    fw::Bounds image_rect(std::size_t i) {
        auto it = ed().image_rects->find(id(i));
        EXPECT_NE(it, ed().image_rects->end());
        return it == ed().image_rects->end() ? fw::Bounds{} : it->second;
    }
    // Puts the caret at offset 0 of the block and draws again, since the bar can be looked up only
    // in a frame painted after the caret moved.
    void caret_on(std::size_t i) {
        caret(id(i), 0);
        settle();
    }
    const BlockKind::Image& kind(std::size_t i) { return model::get<BlockKind::Image>(doc().blocks[i].kind); }
    // The size of the whole history. Tests compare it with an earlier reading, because its value
    // at the start is no part of what they check.
    std::size_t undo_steps() { return core().history.size(); }
    // The icon colour of a button, as painted.
    std::optional<fw::Hsla> icon_colour(const fw::ElementId& id) {
        // An icon is matched to its button by position: the first SVG whose centre lies inside the
        // button's bounds. The result is empty when the button is not shown or holds no icon, so
        // callers that dereference it need a visible button.
        auto b = bounds(id);
        if (!b) return std::nullopt;
        for (const fw::SvgPrimitive* icon : t.scene().all<fw::SvgPrimitive>())
            if (b->contains(icon->bounds.center())) return icon->color;
        return std::nullopt;
    }
};

TEST(ImageToolbar, ACaretOnTheImageShowsTheBarAboveItOrBelowNearTheTop) {
    std::vector<Block> blocks{para("above"), picture(photo().string())};
    // Forty more paragraphs make the page long enough to scroll the image up to the top edge later
    // in the test.
    for (int i = 0; i < 40; ++i) blocks.push_back(para("more"));
    ImageBar m(std::move(blocks));
    EXPECT_FALSE(m.shown("image-toolbar")) << "the caret is in a paragraph";
    m.caret_on(1);
    const auto bar = m.bounds("image-toolbar");
    ASSERT_TRUE(bar);
    const fw::Bounds image = m.image_rect(1);
    // The bar's top sits 50 px over the image's top. That distance is also the limit used below:
    // with less room than this, the bar goes under the image.
    EXPECT_NEAR(bar->top(), image.top() - 50, 0.5f);
    EXPECT_NEAR(bar->size.width, 188, 0.5f) << "crop, divider, caption, divider and three alignments";
    EXPECT_NEAR(bar->center().x, image.center().x, 0.5f);
    for (const char* id : {"itb-crop", "itb-caption", "itb-left", "itb-center", "itb-right"})
        EXPECT_TRUE(m.shown(id)) << id;
    EXPECT_FALSE(m.shown("itb-reset")) << "no crop yet";

    // Scrolled until the image's top is less than 50 px under the page's top.
    const float area_top = m.ed().page_list->viewport().top();
    // The distance is chosen to leave the image's top 20 px under the page's top. If it starts 100
    // px down, the page scrolls by -80. The assertion after it confirms that the scroll really
    // went far enough.
    m.ed().page_list->scroll_by(-(image.top() - area_top - 20));
    m.settle();
    // The rectangle has to be read again, as the one taken before the scroll no longer says where
    // the image is.
    const fw::Bounds moved = m.image_rect(1);
    ASSERT_LT(moved.top() - area_top, 50);
    const auto below = m.bounds("image-toolbar");
    ASSERT_TRUE(below);
    EXPECT_NEAR(below->top(), moved.bottom() + 8, 0.5f);
}

TEST(ImageToolbar, CropResetCaptionAndAlignEachTakeOneUndoStep) {
    ImageBar m({para("above"), picture(photo().string()), para("below")});
    m.caret_on(1);
    // Taken after the caret is placed, so only the presses below count. Every later check uses
    // ++steps, which raises the expected number by one and carries it on to the next check.
    std::size_t steps = m.undo_steps();

    m.press("itb-crop");
    ASSERT_TRUE(m.ed().image.crop_on());
    EXPECT_TRUE(same_colour(*m.icon_colour("itb-crop"), ui::fw_color(theme::token_color(theme::UiToken::primary))));
    // The crop box is set directly in place of a drag. Its edges are fractions of the image: 0.25
    // to 0.75 keeps the middle half of the width, and 0 to 1 the full height.
    m.update([](Editor& e, EditorContext& cx) {
        e.image.crop_box = {0.25f, 0, 0.75f, 1};
        cx.notify();
    });
    m.settle();
    EXPECT_TRUE(m.shown("itb-reset")) << "the box is not the whole image";
    // The same button leaves crop mode and writes the box into the block. Entering, changing the
    // box and leaving add one undo step together, which the count below checks.
    m.press("itb-crop");
    EXPECT_FALSE(m.ed().image.crop_on());
    ASSERT_TRUE(m.kind(1).crop);
    EXPECT_FLOAT_EQ(m.kind(1).crop->left, 0.25f);
    EXPECT_EQ(m.undo_steps(), ++steps);
    EXPECT_TRUE(m.shown("image-toolbar")) << "the caret stays on the image";

    m.press("itb-reset");
    EXPECT_FALSE(m.kind(1).crop);
    EXPECT_EQ(m.undo_steps(), ++steps);
    EXPECT_FALSE(m.shown("itb-reset"));

    m.press("itb-center");
    EXPECT_EQ(m.doc().blocks[1].align, model::Alignment::Center);
    EXPECT_EQ(m.undo_steps(), ++steps);
    EXPECT_TRUE(same_colour(*m.icon_colour("itb-center"), ui::fw_color(theme::token_color(theme::UiToken::primary))));
    EXPECT_FALSE(same_colour(*m.icon_colour("itb-left"), ui::fw_color(theme::token_color(theme::UiToken::primary))));
    // A copy, not a reference, so that the comparison after the second press is against the old
    // state.
    const Document before = m.doc();
    m.press("itb-center");
    EXPECT_EQ(m.doc(), before) << "the same alignment again changes nothing";
    EXPECT_EQ(m.undo_steps(), ++steps) << "but is still one step";

    m.press("itb-caption");
    // The caption button does two things: it gives the block a caption, even if empty, and moves
    // the focus to it.
    EXPECT_EQ(m.ed().caption_focused_image, m.id(1));
    EXPECT_TRUE(m.kind(1).caption) << "an empty caption to type into";
    EXPECT_TRUE(m.shown("image-toolbar")) << "the bar stays while the caption is edited";
    EXPECT_EQ(m.doc().blocks[0].text.text, "above") << "no press reached the page";
}

TEST(ImageToolbar, ButtonsFollowTheSource) {
    // Cropping needs a picture that could be loaded, while the caption and alignment buttons show
    // in every case. Reset depends on what the crop cuts off, not on whether one is stored: a crop
    // of 0, 0, 1, 1 shows no reset button.
    const struct {
        const char* name;
        Block block;
        bool crop;
        bool reset;
    } cases[] = {
        {"local", picture(photo().string()), true, false},
        {"local, cropped", picture(photo().string(), 200, model::CropRect{0, 0, 0.5f, 1}), true, true},
        {"local, stored crop is the whole image", picture(photo().string(), 400, model::CropRect{0, 0, 1, 1}), true,
         false},
        {"missing file", picture((scratch() / "not-there.png").string()), false, false},
        {"web image not downloaded", picture("https://example.invalid/p.png"), false, false},
    };
    // Web images stay undownloaded: nothing here reaches the network.
    set_remote_images(false);
    for (const auto& c : cases) {
        ImageBar m({para("above"), c.block, para("below")});
        m.caret_on(1);
        ASSERT_TRUE(m.shown("image-toolbar")) << c.name;
        EXPECT_EQ(m.shown("itb-crop"), c.crop) << c.name;
        EXPECT_EQ(m.shown("itb-reset"), c.reset) << c.name;
        EXPECT_TRUE(m.shown("itb-caption")) << c.name;
        EXPECT_TRUE(m.shown("itb-right")) << c.name;
    }
    set_remote_images(true);
}

TEST(ImageToolbar, AnImageUnder32PixelsUnroundedCannotBeCropped) {
    // 31.6 wide rounds to 32, but the crop toggle compares the real width.
    ImageBar m({para("above"), picture(photo().string(), 31.6f), para("below")});
    m.caret_on(1);
    // The button is there but painted in the disabled colour, so the press below lands on a real
    // target and must do nothing.
    ASSERT_TRUE(m.shown("itb-crop"));
    EXPECT_TRUE(
        same_colour(*m.icon_colour("itb-crop"), ui::fw_color(theme::token_color(theme::UiToken::text_disabled))));
    m.press("itb-crop");
    EXPECT_FALSE(m.ed().image.crop_on());
    EXPECT_TRUE(m.shown("image-toolbar")) << "the press stayed on the bar";
}

TEST(ImageToolbar, HiddenWhileSomethingElseHoldsTheImage) {
    // Each entry writes the editor state that a drag, selection or popover would leave behind,
    // without simulating the gesture itself.
    const struct {
        const char* name;
        std::function<void(Editor&, BlockId)> set;
    } cases[] = {
        {"the crop box is moved",
         [](Editor& e, BlockId b) {
             e.image.crop_block = b;
             e.image.crop_mode = CropMode::Move;
         }},
        {"a crop handle is dragged",
         [](Editor& e, BlockId b) {
             e.image.crop_block = b;
             e.image.crop_mode = CropMode::Edges;
         }},
        {"the image is resized", [](Editor& e, BlockId) { e.image.resize.state = ResizeState::Pressed; }},
        {"a block selection", [](Editor& e, BlockId b) { e.core.select_block(b); }},
        {"a popover is open", [](Editor& e, BlockId b) { e.overlay = popover::BlockMenu{b}; }},
    };
    for (const auto& c : cases) {
        ImageBar m({para("above"), picture(photo().string()), para("below")});
        m.caret_on(1);
        // The bar must be visible first; otherwise its absence after the change would prove
        // nothing.
        ASSERT_TRUE(m.shown("image-toolbar")) << c.name;
        m.update([&](Editor& e, EditorContext& cx) {
            c.set(e, m.id(1));
            cx.notify();
        });
        m.settle();
        EXPECT_FALSE(m.shown("image-toolbar")) << c.name;
    }
}

TEST(ImageToolbar, CropModeKeepsTheBarOnItsImage) {
    ImageBar m({para("above"), picture(photo().string()), para("below")});
    m.caret_on(1);
    m.press("itb-crop");
    ASSERT_TRUE(m.ed().image.crop_on());
    // The bar is measured again while crop mode is on, to show that it keeps the same 50 px
    // distance as before.
    const auto bar = m.bounds("image-toolbar");
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->top(), m.image_rect(1).top() - 50, 0.5f);
    EXPECT_FALSE(m.shown("itb-reset")) << "the box starts as the whole image";
}

// ---- pictures

TEST(ImageToolbarPictures, LightDarkChineseEnglish) {
    // The language is a global that outlives the window, so its value is kept here and put back
    // after the loops.
    const bool was_english = i18n::ENGLISH.load();
    for (const bool english : {false, true})
        for (const bool dark : {false, true}) {
            i18n::ENGLISH.store(english);
            // The paragraphs start empty and get their text only after LookFor is in place. The
            // crop keeps the left 80% of the picture.
            ImageBar m({para(""), picture(photo().string(), 400, model::CropRect{0, 0, 0.8f, 1}), para("")});
            const LookFor look(m.t.app(), dark);
            // Texts first laid out with the real fonts.
            m.update([&](Editor& e, EditorContext& cx) {
                e.core.document.blocks[0].text = RichText::plain(english ? "A paragraph above" : "图片上方的段落");
                e.core.document.blocks[2].text = RichText::plain(english ? "And one below" : "下方的段落");
                // The texts were written straight into the document, past the editing calls, so
                // the change counter is raised by hand.
                ++e.core.change_counter;
                cx.notify();
            });
            m.caret_on(1);
            m.press("itb-center");
            ASSERT_TRUE(m.shown("image-toolbar"));
            // The pointer rests on the caption button for 1.5 s before saving, so the picture
            // includes that button's hover state.
            m.hover("itb-caption");
            m.t.advance_clock(std::chrono::milliseconds(1500));
            m.settle();
            // The theme is part of the name and only Chinese gets a suffix: image-toolbar-light is
            // English, image-toolbar-dark-zh is Chinese.
            m.save(std::string("image-toolbar-") + (dark ? "dark" : "light") + (english ? "" : "-zh"));
        }
    i18n::ENGLISH.store(was_english);
}

}  // namespace
