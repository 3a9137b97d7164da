/*
 * Draws the home page's card grid in a test window and checks what reaches the scene: preview
 * text, covers, rounded corners, pointer reactions and redraws. Typically a test writes document
 * files into a temporary library, fills the matching rows and opens the window, whose host
 * callback hands rows, state and card cache to the grid renderer at each draw. The cache builds
 * previews in jobs started while drawing, so the window has to run until idle before a preview can
 * be looked for. Later changes to rows, theme or language show after a refresh and another idle
 * run.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/store/store.hpp"
#include "core/time/time.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/home/grid.hpp"
#include "src/math/math.hpp"
#include "src/text/element.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::home;
using model::Block;

namespace {

namespace fs = std::filesystem;

// Root view of the test window. It points at the fixture's rows instead of copying them, so a test
// can edit a row, refresh the window and see the change; the rows must therefore outlive the view.
struct GridViewHarness {
    std::shared_ptr<HomeState> state;
    std::vector<DocRow>* rows;
    std::shared_ptr<const HomeHost> host;
    fw::AnyElement render(fw::Window& w, fw::Context<GridViewHarness>&) {
        HomeFrame frame;
        frame.rows = rows;
        // Has to agree with open(), which computes the grid geometry for a page with no sidebar
        // and a sidebar width of 0.
        frame.sidebar_visible = false;
        return fw::into_any(fw::div()
                                .size_full()
                                .flex_row()
                                .bg(ui::surface_fill())
                                .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                .child(render_home(state, frame, host, w)));
    }
};

// Creation and modification share one value, so sorting by either date gives the same order; the
// tests pass falling values to fix the order of the cards.
DocRow grid_view_row(std::string id, std::string title, std::uint64_t modified) {
    DocRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.created = r.modified = modified;
    return r;
}

model::Document document(std::string title, std::vector<Block> blocks) {
    model::Document d;
    d.title = model::RichText::plain(title);
    for (auto& b : blocks) d.blocks.push_back(std::move(b));
    return d;
}

Block text_block(model::BlockKind kind, std::string text) {
    Block b = Block::of_kind(std::move(kind));
    b.text = model::RichText::plain(text);
    return b;
}

// Climbs two levels from the fixtures directory: /repo/tests/fixtures gives
// /repo/assets/branding/app-icon.png. A trailing slash in the macro would use up one of the two
// steps, because parent_path() then removes just the slash.
fs::path app_icon() { return fs::path(VELTO_FIXTURES).parent_path().parent_path() / "assets/branding/app-icon.png"; }

class GridView : public ui::kit_test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Process id and test name together keep test processes that run at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() / ("velto-grid-view-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, then builds the tree up
        // front, since an ofstream creates no directories.
        fs::remove_all(dir);
        fs::create_directories(dir / "docs");
    }
    void TearDown() override {
        fs::remove_all(dir);
        KitTest::TearDown();
    }
    // Stores a document under the path the store gives for this id. The stream is a temporary, so
    // it is flushed and closed by the end of the statement and a following draw reads the complete
    // file.
    void write(const std::string& id, const model::Document& d) {
        std::ofstream(store::doc_path_in(dir, id)) << docxml::write_document(d);
    }
    // Opens the grid and draws its first frame; the previews are not back yet.
    void open(fw::Size size = {1000, 800}) {
        // Filled through a non-const pointer and then published as the const host. The callbacks
        // capture the fixture rather than h, because a host holding a shared pointer to itself
        // would not be freed.
        auto h = std::make_shared<HomeHost>();
        h->open_document = [this](fw::App&, const std::string& id) { opened.push_back(id); };
        h->card_grid = [this](const std::vector<const DocRow*>& sorted, fw::Window& w) {
            auto frame = std::make_shared<GridFrame>();
            frame->sorted = sorted;
            // Built again at each draw from the current rows, so a renamed or re-parented row
            // counts from the next refresh on.
            frame->children = std::make_shared<const ChildIndex>(rows);
            frame->library_root = dir;
            // Taken from the live viewport, so the cards follow a simulated resize without the
            // view being opened again.
            frame->geometry = grid_geometry(w.viewport_size().width, false, 0, sorted.size());
            return render_grid(state, std::move(frame), cache, host);
        };
        // Must be set before the view opens: the harness copies this pointer, and the first draw
        // already passes it to the grid.
        host = h;
        t.open_view<GridViewHarness>(size, [&](fw::Window&, fw::Context<GridViewHarness>&) {
            return GridViewHarness{state, &rows, host};
        });
    }
    // Shapes the text as the app would and looks for its glyph ids as one unbroken sequence among
    // the glyphs painted at that size. The weight takes part in the shaping but is not compared
    // with what was painted.
    bool shows(std::string_view text, float size, fw::Bounds area, float weight = 400) {
        fw::TextRun run;
        run.len = text.size();
        run.font.weight = weight;
        const auto line = ui::kit_test::text_system()->shape_line(text, size, std::span(&run, 1));
        std::vector<std::uint32_t> want, painted;
        for (auto& r : line.runs)
            for (auto& g : r.glyphs) want.push_back(g.id);
        // Runs are joined in paint order, so a text split over several runs is still found. A run
        // counts by its origin: one that starts outside the area is ignored even if it reaches in.
        // Sizes get a tolerance because scaled previews have fractional ones.
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (area.contains(g->origin) && std::abs(g->font_size - size) < 0.01f)
                for (auto& glyph : g->glyphs) painted.push_back(glyph.id);
        // An empty sequence is found at once by std::search, so without the first test a text that
        // shapes to no glyphs would pass as shown.
        return !want.empty() && std::search(painted.begin(), painted.end(), want.begin(), want.end()) != painted.end();
    }
    // Goes by the top-left corner of the illustration, which is enough to tell which card it
    // belongs to.
    bool blank_illustration(fw::Bounds area) {
        for (auto* s : t.scene().all<fw::SvgPrimitive>())
            if (s->path == "illus/blank-doc.svg" && area.contains(s->bounds.origin)) return true;
        return false;
    }
    // Bounds alone do not prove that the button can be seen, so the answer depends on its ellipsis
    // icon being painted inside them.
    bool more_visible(const std::string& id) {
        auto b = t.bounds_of(fmt::format("home-gmore-{}", id));
        if (!b) return false;
        for (auto* s : t.scene().all<fw::SvgPrimitive>())
            if (s->path == "icons/ellipsis.svg" && b->contains(s->bounds.center())) return true;
        return false;
    }

    fs::path dir;
    std::vector<DocRow> rows;
    std::shared_ptr<HomeState> state = std::make_shared<HomeState>();
    // googletest builds a new fixture object for each test, so the job count of this cache starts
    // afresh and can be compared with exact numbers.
    std::shared_ptr<CardCache> cache = std::make_shared<CardCache>();
    std::shared_ptr<const HomeHost> host;
    std::vector<std::string> opened;
};

TEST_F(GridView, CardsArriveFromTheirJobsAndFailedReadsKeepTheWindowDrawing) {
    // Four kinds of file for one grid: a readable document, one with an empty title and no blocks,
    // a FIFO and a file cut off inside its title tag.
    write("plan", document("Plan", {text_block(model::kinds::Paragraph{}, "first line of the plan")}));
    std::ofstream(store::doc_path_in(dir, "empty")) << "<title></title>";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // preview job that simply opened it would hang, and the idle run below would not come back.
    ASSERT_EQ(::mkfifo(store::doc_path_in(dir, "pipe").c_str(), 0600), 0);
    std::ofstream(store::doc_path_in(dir, "junk")) << "<title>never closed";
    rows = {grid_view_row("plan", "Plan", 40), grid_view_row("empty", "", 30), grid_view_row("pipe", "Piped", 20),
            grid_view_row("junk", "", 10)};
    open();

    // The first frame: titles only, no blank card before the document is known.
    const fw::Bounds plan = bounds("home-card-plan");
    // 1000 - 48 - 48 leaves 904 px for four columns, so a card is 226 px wide and 226 * 66 / 59,
    // about 252.8 px, tall.
    EXPECT_NEAR(plan.size.width, (1000.f - 48 - 48) / 4, 0.01);
    EXPECT_NEAR(plan.size.height, plan.size.width * 66 / 59, 0.01);
    EXPECT_TRUE(shows("Plan", 14, plan, 700));
    EXPECT_FALSE(blank_illustration(bounds("home-card-empty")));
    // The first draw starts one job per row, including those whose read is going to fail.
    EXPECT_EQ(cache->jobs_started(), 4u);

    t.run_until_idle();
    // The body text may be painted at either of two base sizes, 16 or the paragraph metric, each
    // shrunk by the preview scale.
    EXPECT_TRUE(
        shows("first", 16 * PREVIEW_SCALE, bounds("home-card-plan")) ||
        shows("first", block_text_metrics(Block::paragraph("")).size * PREVIEW_SCALE, bounds("home-card-plan")));
    // A readable file always holds a paragraph, so an untitled one is no blank card.
    EXPECT_FALSE(blank_illustration(bounds("home-card-empty")));
    // A FIFO and a damaged file end as the title-only and the blank card.
    EXPECT_TRUE(shows("Piped", 14, bounds("home-card-pipe"), 700));
    // The FIFO's row has a title and keeps a title-only card; the damaged file's row has none, and
    // that is the case that ends in the blank illustration.
    EXPECT_FALSE(blank_illustration(bounds("home-card-pipe")));
    EXPECT_TRUE(blank_illustration(bounds("home-card-junk")));

    // Redraws reuse the previews.
    t.window()->refresh();
    t.run_until_idle();
    // Still four, so the two failed reads are remembered as well and are not tried again at each
    // redraw.
    EXPECT_EQ(cache->jobs_started(), 4u);
}

// A save while a preview is being built: the older result is dropped and
// only then does the newer fingerprint get its own job.
TEST_F(GridView, OneJobPerDocumentAndStaleResultsDropped) {
    write("a", document("A", {text_block(model::kinds::Paragraph{}, "body")}));
    const auto path = store::doc_path_in(dir, "a");
    // A cache of its own, with no window drawing from it, so the lookups below are the only thing
    // that can start jobs.
    CardCache c;
    EXPECT_FALSE(c.lookup(t.app(), "a", 1, path, {}, false).preview);
    // The fingerprint moves from 1 to 2 while the job for 1 is pending. The lookup notes the new
    // one but starts nothing, so the count stays at 1.
    EXPECT_FALSE(c.lookup(t.app(), "a", 2, path, {}, false).preview);
    EXPECT_EQ(c.jobs_started(), 1u);
    t.run_until_idle();
    // The job for 1 has finished, yet its result no longer fits and is not handed out. This lookup
    // finds no job running and starts the one for 2.
    EXPECT_FALSE(c.lookup(t.app(), "a", 2, path, {}, false).preview);
    EXPECT_EQ(c.jobs_started(), 2u);
    t.run_until_idle();
    const auto current = c.lookup(t.app(), "a", 2, path, {}, false);
    ASSERT_TRUE(current.preview);
    EXPECT_TRUE(current.current);
    EXPECT_EQ(current.preview->blocks.size(), 1u);
    // Another change shows the previous preview until its successor arrives.
    const auto stale = c.lookup(t.app(), "a", 3, path, {}, false);
    EXPECT_EQ(stale.preview, current.preview);
    EXPECT_FALSE(stale.current);
    EXPECT_EQ(c.jobs_started(), 3u);
    // Lets the third job finish while the local cache still exists.
    t.run_until_idle();
}

TEST_F(GridView, RenamedSubDocumentRebuildsItsParentsCard) {
    // The list block holds no titles itself; the parent's preview has to take them from the rows
    // that name it as their parent.
    Block list = Block::of_kind(model::kinds::SubPageList{});
    write("parent", document("Parent", {std::move(list)}));
    rows = {grid_view_row("parent", "Parent", 50), grid_view_row("kid", "Old name", 40)};
    rows[1].parent = "parent";
    open();
    t.run_until_idle();
    const float size = block_text_metrics(Block::paragraph("")).size * PREVIEW_SCALE;
    EXPECT_TRUE(shows("Old", size, bounds("home-card-parent"), 500));
    // Remembered instead of written as a number, so the check below concerns just the jobs that
    // the rename causes.
    const auto jobs = cache->jobs_started();

    // Neither file nor modification time changes here. The parent is rebuilt only if its
    // fingerprint covers the titles of its sub-documents.
    rows[1].title = "New name";
    t.window()->refresh();
    t.run_until_idle();
    // Exactly one more: the parent's preview is built again, while the renamed row starts no job
    // for its own card.
    EXPECT_EQ(cache->jobs_started(), jobs + 1);
    EXPECT_TRUE(shows("New", size, bounds("home-card-parent"), 500));
}

TEST_F(GridView, PointerOnCards) {
    write("a", document("Alpha", {}));
    write("b", document("Beta", {}));
    rows = {grid_view_row("a", "Alpha", 20), grid_view_row("b", "Beta", 10)};
    open();
    t.run_until_idle();

    // The more button shows only over its card.
    EXPECT_FALSE(more_visible("a"));
    t.simulate_mouse_move(bounds("home-card-a").center());
    t.run_until_idle();
    EXPECT_TRUE(more_visible("a"));
    EXPECT_FALSE(more_visible("b"));

    // Its press opens the grid_view_row menu under it without opening the document.
    ASSERT_TRUE(t.simulate_click("home-gmore-a"));
    t.run_until_idle();
    // The button lies on top of the card, so its click must not also reach the card's own handler,
    // which would open the document.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(state->row_menu.target, "a");
    EXPECT_TRUE(state->row_menu.below_button);
    const fw::Bounds more = bounds("home-gmore-a");
    // The menu hangs 2 px under the button's bottom edge.
    EXPECT_FLOAT_EQ(state->row_menu.anchor.y, more.bottom() + 2);
    // It stays visible while the menu is open, with the pointer elsewhere.
    t.simulate_mouse_move(bounds("home-card-b").center());
    t.run_until_idle();
    EXPECT_TRUE(more_visible("a"));

    // A right press anchors the menu at the pointer; a click opens the document.
    const fw::Point at = bounds("home-card-b").center();
    t.simulate_mouse_down(at, fw::MouseButton::Right);
    t.simulate_mouse_up(at, fw::MouseButton::Right);
    t.run_until_idle();
    EXPECT_EQ(state->row_menu.target, "b");
    EXPECT_FALSE(state->row_menu.below_button);
    EXPECT_EQ(state->row_menu.anchor, at);
    ASSERT_TRUE(t.simulate_click("home-card-b"));
    t.run_until_idle();
    // This one comparison covers the whole test: neither the more button nor the right press
    // opened anything, and the left click opened its document once.
    EXPECT_EQ(opened, (std::vector<std::string>{"b"}));
}

TEST_F(GridView, CoverFillsTheFrameAroundTheSheet) {
    const fs::path cover = app_icon();
    // Stops here if the icon is not where app_icon() looks, instead of failing later with a
    // confusing image count.
    ASSERT_TRUE(fs::exists(cover));
    auto with_cover = document("Covered", {});
    with_cover.cover = model::DocumentCover{cover.string(), 0, 0};
    write("c", with_cover);
    auto fifo_cover = document("Piped cover", {});
    fifo_cover.cover = model::DocumentCover{(dir / "cover-pipe").string(), 0, 0};
    // A cover path that exists but would block its reader, the same trap as a document that is a
    // FIFO.
    ASSERT_EQ(::mkfifo((dir / "cover-pipe").c_str(), 0600), 0);
    write("f", fifo_cover);
    rows = {grid_view_row("c", "Covered", 20), grid_view_row("f", "Piped cover", 10)};
    open();
    t.run_until_idle();
    const fw::Bounds card = bounds("home-card-c");
    std::vector<fw::Bounds> images;
    for (auto* img : t.scene().all<fw::ImagePrimitive>()) images.push_back(img->bounds);
    ASSERT_EQ(images.size(), 1u);  // the FIFO named as a cover is never opened
    // The cover is painted over the full card and the sheet is laid on top, so the visible frame
    // is simply what the sheet leaves free.
    EXPECT_EQ(images[0], card);
    // The white sheet covers all of it but the 4 px frame.
    bool sheet = false;
    // Recognises the sheet by its left edge: some path command must end 4 px inside the card's
    // left side and more than 4 px below its top. The other sides are not measured.
    for (auto* p : t.scene().all<fw::PathPrimitive>())
        for (auto& c : p->commands)
            if (std::abs(c.to.x - (card.left() + 4)) < 0.01f && c.to.y > card.top() + 4) sheet = true;
    EXPECT_TRUE(sheet);
}

// The masks over a card's square corners take the home page's own fill, so
// the corners read as cut in either appearance.
TEST_F(GridView, CornerMasksTakeThePageFill) {
    write("a", document("Alpha", {}));
    rows = {grid_view_row("a", "Alpha", 20)};
    open();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        // The appearance is global to the process, so it is set back to light after the loop;
        // otherwise the next test would start dark.
        theme::update_dark_mode(appearance);
        t.window()->refresh();
        t.run_until_idle();
        const fw::Bounds card = bounds("home-card-a");
        // Each mask reaches a pixel past the card's corner.
        const fw::Point corners[] = {{card.left() - 1, card.top() - 1},
                                     {card.right() + 1, card.top() - 1},
                                     {card.right() + 1, card.bottom() + 1},
                                     {card.left() - 1, card.bottom() + 1}};
        // Each corner is masked by a path that touches the point 1 px diagonally outside the card
        // once, so four matches mean four masks.
        int masks = 0;
        for (auto* p : t.scene().all<fw::PathPrimitive>())
            for (auto& c : p->commands)
                for (fw::Point corner : corners)
                    if (std::abs(c.to.x - corner.x) < 0.01f && std::abs(c.to.y - corner.y) < 0.01f) {
                        ++masks;
                        // The expected colour is computed after the switch, under the same
                        // appearance in which the frame was drawn.
                        EXPECT_EQ(p->color, ui::rgb_color(0xFFFFFF));
                    }
        // The colour check sits inside the match, so without this count a scene with no masks at
        // all would pass.
        EXPECT_EQ(masks, 4);
    }
    theme::update_dark_mode("light");
}

// A card with a cover looks cut at its rounded corners and nothing more: at
// 1x and 2x, and where the cards fall between pixels, no pixel outside the
// rounded corner (within the card or just past its edges) takes the
// cover's colour.
TEST_F(GridView, CoverCardsShowNoLineOutsideTheirRoundedCorners) {
    fw::Bitmap red;
    red.width = red.height = 64;
    red.rgba.assign(64 * 64 * 4, 0);
    // Makes every pixel an opaque (230, 0, 0). Red then stands far above green, which the pixel
    // test below uses to recognise the cover.
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
        red.rgba[i] = 230;
        red.rgba[i + 3] = 255;
    }
    auto png = fw::platform::qt::encode_png(red);
    ASSERT_TRUE(png);
    const fs::path cover = dir / "red.png";
    std::ofstream(cover, std::ios::binary) << *png;
    auto covered = document("Covered", {});
    covered.cover = model::DocumentCover{cover.string(), 0, 0};
    write("c", covered);
    // The same cover on two neighbouring cards tests two horizontal positions, and so two
    // different pixel fractions, in one capture.
    write("d", covered);
    rows = {grid_view_row("c", "Covered", 20), grid_view_row("d", "Covered too", 10)};
    // By the sum in the first test, four columns in 997 px come to 225.25 px each, so card edges
    // fall between pixels; 1000 px gives a whole 226.
    open({997, 800});
    for (float scale : {1.f, 2.f})
        for (float width : {997.f, 1000.f}) {
            SCOPED_TRACE(fmt::format("{}x, {} wide", scale, width));
            t.test_window()->simulate_resize({width, 800}, scale);
            redraw();
            t.run_until_idle();
            auto shot = fw::platform::qt::capture_scene(t.scene());
            ASSERT_TRUE(shot) << shot.error();
            // One picture per scale is enough, and the file name carries just the scale, so the
            // second width would overwrite the first.
            if (width == 997.f) {
                EXPECT_TRUE(t.save_png(fs::path(VELTO_TEST_OUTPUT) / fmt::format("home-cover-corners-{}x.png", scale)));
            }
            for (const char* id : {"home-card-c", "home-card-d"}) {
                const fw::Bounds card = bounds(id);
                // Device pixels whose centre lies outside the rounded
                // rectangle of radius 20 and at most 1.5 px past the card.
                const float r = 20;
                int reddish = 0, looked = 0;
                // The scan covers the card plus 1.5 px on each side, turned into device pixels and
                // rounded outwards so that no partly covered pixel is missed.
                const int x0 = int(std::floor((card.left() - 1.5f) * scale)),
                          x1 = int(std::ceil((card.right() + 1.5f) * scale));
                const int y0 = int(std::floor((card.top() - 1.5f) * scale)),
                          y1 = int(std::ceil((card.bottom() + 1.5f) * scale));
                for (int py = y0; py < y1; ++py)
                    for (int px = x0; px < x1; ++px) {
                        // Centre of the device pixel in layout units: at 2x, pixel 10 has its
                        // centre at 10.5 / 2 = 5.25.
                        const float x = (float(px) + 0.5f) / scale, y = (float(py) + 0.5f) / scale;
                        // Clamping gives the nearest point of the card shrunk by the radius, so
                        // distance minus radius says how far a pixel lies outside the rounded
                        // shape. For a card at (0, 0), its corner point clamps to (20, 20), is
                        // 28.3 away, and so lies 8.3 outside.
                        const float cx = std::clamp(x, card.left() + r, card.right() - r);
                        const float cy = std::clamp(y, card.top() + r, card.bottom() - r);
                        const float outside = std::hypot(x - cx, y - cy) - r;
                        // Only the corners: along the straight edges the card's own edge is drawn.
                        const bool corner = (x < card.left() + r || x > card.right() - r) &&
                                            (y < card.top() + r || y > card.bottom() - r);
                        // Leaves out a band of 1.5 device pixels along the arc, where antialiasing
                        // may rightly blend in some cover. The range tests keep the index below
                        // inside the bitmap when the margin passes the window's edge.
                        if (!corner || outside < 1.5f / scale || px < 0 || py < 0 || px >= int(shot->width) ||
                            py >= int(shot->height))
                            continue;
                        const std::uint8_t* p =
                            &shot->rgba[(std::size_t(py) * std::size_t(shot->width) + std::size_t(px)) * 4];
                        ++looked;
                        // White and greys have equal red and green. A share a of the cover over
                        // white gives a difference of 230 * a, so anything above about 2.6 percent
                        // counts as reddish.
                        if (int(p[0]) - int(p[1]) > 6) ++reddish;
                    }
                // Shows that the filters left pixels to judge; with none looked at, the zero below
                // would mean nothing.
                EXPECT_GT(looked, 0) << id;
                EXPECT_EQ(reddish, 0) << id << ": " << reddish << " of " << looked << " corner pixels show the cover";
            }
        }
    t.test_window()->simulate_resize({997, 800}, 1);
    // These two pictures are for looking at; no pixel of the dark appearance is checked here. The
    // loop ends in dark, hence the reset after it.
    for (bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        redraw();
        EXPECT_TRUE(t.save_png(fs::path(VELTO_TEST_OUTPUT) /
                               fmt::format("home-cover-corners-{}.png", dark ? "dark" : "light")));
    }
    theme::update_dark_mode("light");
}

// The glyphs painted inside `area`, in paint order, with where they sit.
struct PaintedGlyphs {
    // One id per glyph but one origin per run, so the two lists generally differ in length and are
    // compared separately.
    std::vector<std::uint32_t> ids;
    std::vector<fw::Point> origins;
};
PaintedGlyphs glyphs_in(const fw::Scene& scene, fw::Bounds area) {
    PaintedGlyphs out;
    for (auto* g : scene.all<fw::GlyphRunPrimitive>()) {
        if (!area.contains(g->origin)) continue;
        out.origins.push_back(g->origin);
        for (auto& glyph : g->glyphs) out.ids.push_back(glyph.id);
    }
    return out;
}

// Scroll frames paint a card's content from what it painted before; any
// input of its look draws it anew.
TEST_F(GridView, RedrawnCardsPaintAsBuiltUntilTheirLookChanges) {
    // A formula is laid out as the card is drawn, so it keeps its look too.
    auto formula = Block::paragraph("");
    // The last character is U+FFFC, the object replacement character, three bytes long in UTF-8.
    // The run lengths below count bytes: 7 for "Energy " and 3 for the character that carries the
    // formula.
    formula.text = model::RichText::plain("Energy \xEF\xBF\xBC");
    model::TextStyle f;
    f.object = model::InlineObject{model::InlineFormula{"E=mc^2"}, "<latex>E=mc^2</latex>"};
    formula.text.runs = {{{}, 7}, {f, 3}};
    write("a", document("Alpha", {text_block(model::kinds::Heading{2, false}, "Heading line"),
                                  text_block(model::kinds::Bulleted{}, "first point"),
                                  text_block(model::kinds::Paragraph{}, "a closing paragraph"), formula}));
    std::ofstream(store::doc_path_in(dir, "b")) << "<title>damaged";
    rows = {grid_view_row("a", "Alpha", 20), grid_view_row("b", "", 10)};
    open();
    t.run_until_idle();
    const fw::Bounds card = bounds("home-card-a");
    const PaintedGlyphs built = glyphs_in(t.scene(), card);
    const std::size_t primitives = t.scene().primitives.size();
    ASSERT_FALSE(built.ids.empty());
    // One kept raster for each of the two cards, the damaged one included.
    ASSERT_EQ(cache->rasters_kept(), 2u);

    t.window()->refresh();
    t.run_until_idle();
    const PaintedGlyphs replayed = glyphs_in(t.scene(), card);
    // Glyphs must match exactly, but positions get a small tolerance, as a replay may round them
    // differently.
    EXPECT_EQ(replayed.ids, built.ids);
    ASSERT_EQ(replayed.origins.size(), built.origins.size());
    for (std::size_t i = 0; i < built.origins.size(); ++i) {
        EXPECT_NEAR(replayed.origins[i].x, built.origins[i].x, 1e-3);
        EXPECT_NEAR(replayed.origins[i].y, built.origins[i].y, 1e-3);
    }
    // Counts the whole scene, so a replay that loses or doubles something other than text, such as
    // a fill or a path, is noticed too.
    EXPECT_EQ(t.scene().primitives.size(), primitives);

    // A new title and a theme change each draw the card from its blocks again.
    rows[0].title = "Renamed";
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_TRUE(shows("Renamed", 14, bounds("home-card-a"), 700));
    // Uses the card bounds measured at the start, which still hold because the window size has not
    // changed.
    auto colours = [&] {
        std::vector<fw::Hsla> out;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (card.contains(g->origin)) out.push_back(g->color);
        return out;
    };
    const auto light = colours();
    theme::update_dark_mode("dark");
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_NE(colours(), light);
    theme::update_dark_mode("light");

    // So does the interface language: the blank card's words follow it.
    const bool english = settings::ENGLISH;
    // The scene on hand was drawn in dark, and the next refresh brings both the light theme and
    // the other language. Glyph ids do not depend on colour, so a difference still comes from the
    // words.
    const auto words = glyphs_in(t.scene(), bounds("home-card-b")).ids;
    settings::ENGLISH = !english;
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_NE(glyphs_in(t.scene(), bounds("home-card-b")).ids, words);
    settings::ENGLISH = english;
}

// A grid of the block kinds, saved for a look in both appearances and languages.
TEST_F(GridView, PaintsSampleGrids) {
    auto heading = text_block(model::kinds::Heading{1, false}, "Quarterly goals");
    auto bullets = text_block(model::kinds::Bulleted{}, "Ship the grid");
    bullets.children.push_back(text_block(model::kinds::Bulleted{}, "nested item"));
    auto done = text_block(model::kinds::Todo{true}, "Write tests");
    auto open_todo = text_block(model::kinds::Todo{false}, "Measure frames");
    model::kinds::Code code_kind;
    code_kind.language = "cpp";
    auto code = text_block(code_kind, "int main() {\n  return 0;\n}\n");
    model::Table table;
    table.widths = {120, 120};
    table.header_rows = 1;
    for (int r = 0; r < 3; ++r) {
        std::vector<model::TableCell> cells;
        for (int c = 0; c < 2; ++c) {
            // The new cell already holds a block, and its text is replaced in place.
            auto cell = model::TableCell::create();
            cell.blocks[0].text = model::RichText::plain(fmt::format("r{}c{}", r, c));
            cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(cells));
    }
    model::kinds::Callout callout_kind;
    callout_kind.emoji = "💡";
    callout_kind.background = "yellow";
    callout_kind.border = "yellow";
    auto callout = Block::of_kind(callout_kind);
    callout.children.push_back(text_block(model::kinds::Paragraph{}, "Remember the budget"));
    model::ImageBlock image;
    image.source = {"src", "https://example.com/x.png"};
    image.caption = "A web picture";
    model::CountdownBlock countdown;
    // Three days and four hours in seconds, 273600, whereas the start time is given in
    // milliseconds.
    countdown.duration = 3 * 86400 + 4 * 3600;
    countdown.start_time = time::now_millis();
    countdown.color = "#FF8800";
    auto formula = Block::paragraph("");
    formula.text = model::RichText::plain("Energy \xEF\xBF\xBC");
    model::TextStyle f;
    f.object = model::InlineObject{model::InlineFormula{"E=mc^2"}, "<latex>E=mc^2</latex>"};
    formula.text.runs = {{{}, 7}, {f, 3}};
    auto covered = document("Trip photos", {text_block(model::kinds::Paragraph{}, "Pictures from the coast")});
    covered.cover = model::DocumentCover{(app_icon()).string(), 0, 0};
    write("h", document("Goals", {heading, text_block(model::kinds::Paragraph{}, "Plans for the next months.")}));
    write("l", document("Lists", {bullets, done, open_todo}));
    write("k", document("Code", {code}));
    write("t", document("Table", {Block::of_kind(table)}));
    write("o", document("Callout", {callout, Block::of_kind(model::kinds::Divider{})}));
    write("i", document("Image", {Block::of_kind(image)}));
    write("d", document("Countdown", {Block::of_kind(countdown)}));
    write("f", document("Formula", {formula}));
    write("c", covered);
    std::ofstream(store::doc_path_in(dir, "b")) << "<title>damaged";
    // Falling times from 100 to 91 keep the cards in the order in which they are listed.
    rows = {grid_view_row("h", "Goals", 100),      grid_view_row("l", "Lists", 99),
            grid_view_row("k", "Code", 98),        grid_view_row("t", "Table", 97),
            grid_view_row("o", "Callout", 96),     grid_view_row("i", "Image", 95),
            grid_view_row("d", "Countdown", 94),   grid_view_row("f", "Formula", 93),
            grid_view_row("c", "Trip photos", 92), grid_view_row("b", "", 91)};
    rows[0].icon = "🎯";
    (void)math::register_math_fonts(*ui::kit_test::text_system());
    // Installed before the window opens, so the first draw can already lay out the formula with
    // the test's text system.
    text::install_app_services(text::standard_services(t.app(), ui::kit_test::text_system()));
    // Ten cards in four columns make three rows, about 758 px of cards before any gaps, which
    // explains the taller window.
    open({1000, 960});
    const auto out_dir = fs::path(VELTO_TEST_OUTPUT);
    fs::create_directories(out_dir);
    for (bool dark : {false, true})
        for (bool en : {false, true}) {
            theme::update_dark_mode(dark ? "dark" : "light");
            settings::ENGLISH = en;
            t.window()->refresh();
            t.run_until_idle();
            // The damaged document is the oldest row, so its bounds show that the grid was laid
            // out down to its last card.
            EXPECT_TRUE(t.bounds_of("home-card-b"));
            const auto saved =
                t.save_png(out_dir / fmt::format("home-grid-{}-{}.png", dark ? "dark" : "light", en ? "en" : "zh"));
            ASSERT_TRUE(saved) << saved.error();
        }
    theme::update_dark_mode("light");
    // Replaces the installed services with empty ones while the app and text system they were
    // built from still exist.
    text::install_app_services(text::TextServices{});
}

}  // namespace
