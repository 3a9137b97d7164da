/*
 * Paints buttons, mentions, reminders and formulas inside text and checks the fills, icons,
 * shadows and boxes found in the scene, at rest and under a simulated mouse. Tests of exact
 * colours take with_buttons(), which adds fixed colour sets to the fake shaper, while those that
 * need real formula layout take real_services(). chip_box() reads a chip's box from the layout
 * map, and that box serves both as mouse target and as expected bounds. The link cache and the
 * theme mode live outside the fixture, so a test that uses them sets them before building one and
 * again at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "tests/src/text/element_fixture.hpp"

namespace velto::text {
namespace {

using namespace testing;

fw::Hsla chips_tok(theme::UiToken t) { return detail::to_fw(theme::token_color(t)); }
// Only the lightness varies, so each shade is a distinct colour that quads() can look up by
// equality.
fw::Hsla shade(float l) { return {0.6f, 0.5f, l, 1}; }

// Every role of a button's colour set told apart.
ButtonChipColors test_colors() {
    return {shade(0.1f), shade(0.2f), shade(0.3f), shade(0.4f), shade(0.5f), shade(0.6f), shade(0.7f)};
}

fw::Hsla with_opacity_of(fw::Hsla c, float k) { return detail::with_opacity(c, k); }

ElementFixture::MakeServices with_buttons() {
    return [](fw::App&) {
        // Starting from the fake services keeps the fixed text metrics; only the colour and
        // formula callbacks are added.
        TextServices sv = fake_services();
        sv.button_colors = [](std::string_view) { return test_colors(); };
        sv.reminder_chip_color = [](std::int64_t, std::int64_t) {
            return ReminderChipColors{shade(0.15f), shade(0.25f)};
        };
        sv.layout_formula = [](std::string_view, bool, float, fw::Hsla, std::uint32_t) -> std::optional<FormulaBox> {
            return std::nullopt;  // every non-empty formula is invalid here
        };
        return std::make_shared<const TextServices>(std::move(sv));
    };
}

model::InlineButton chips_button(std::string color, model::ButtonAction action = model::ButtonAction::OpenLink) {
    model::InlineButton b;
    b.label = "Go";
    b.color = std::move(color);
    b.action = action;
    return b;
}

fw::Bounds chip_box(const TextLayout& layout) {
    // Looks at the boxed chips first and falls back to the others. at(0) throws when the layout
    // has no chip, so a test cannot go on with an empty box.
    const auto& c = layout.boxed_chips.empty() ? layout.chips.at(0) : layout.boxed_chips.at(0);
    return fw::bounds(c.x, c.y, c.width, c.height);
}

// Follows one press from hover to a release outside the chip: the pressed look belongs to the
// press and not to the mouse position, and any release ends it.
TEST(ButtonChip, HoverPressAndReleaseElsewhere) {
    ElementFixture f({block(1, rich({plain("see "), object(chips_button("light-blue")), plain(" end")}))},
                     with_buttons());
    const fw::Bounds B = chip_box(f.state().layouts->at(1));
    const auto c = test_colors();
    // Reads the scene anew on each call, since every simulated event may paint another frame.
    auto shadows = [&] { return f.scene().all<fw::Shadow>().size(); };

    ASSERT_EQ(f.quads(c.background).size(), 1u);
    EXPECT_EQ(f.quads(c.background)[0].bounds, B);
    EXPECT_EQ(f.quads(c.background)[0].corner_radii.top_left, 5);
    EXPECT_EQ(shadows(), 1u);  // the flat one

    f.app.simulate_mouse_move(B.center());
    EXPECT_EQ(f.quads(c.hover_background).size(), 1u);
    // Under the mouse the single flat shadow gives way to the layers of the theme's small shadow.
    EXPECT_EQ(shadows(), theme::shadow_sm().size());
    EXPECT_EQ(f.app.test_window()->cursor(), fw::CursorStyle::PointingHand);

    f.app.simulate_mouse_down(B.center());
    // The press is recorded as block id and byte offset: "see " takes bytes 0 to 3, so the
    // button's character starts at 4.
    EXPECT_EQ(pressed_chip(), (PressedChip{1, 4}));
    EXPECT_EQ(f.quads(c.pressed_background).size(), 1u);
    // Still pressed while the chips_button is held away from the chip.
    f.app.simulate_mouse_move({700, 500}, fw::MouseButton::Left);
    EXPECT_EQ(f.quads(c.pressed_background).size(), 1u);

    f.app.simulate_mouse_up({700, 500});
    EXPECT_FALSE(pressed_chip());
    EXPECT_EQ(f.quads(c.background).size(), 1u);
    EXPECT_TRUE(f.quads(c.pressed_background).empty());
    // The mouse is still at (700, 500), away from the chip, so the cursor falls back to the arrow
    // as well.
    EXPECT_EQ(f.app.test_window()->cursor(), fw::CursorStyle::Arrow);
}

TEST(ButtonChip, DeepFollowPageStaysFlatAndDisabled) {
    ElementFixture f({block(1, rich({object(chips_button("deep-blue", model::ButtonAction::FollowPage))}))},
                     with_buttons());
    const fw::Bounds B = chip_box(f.state().layouts->at(1));
    const auto c = test_colors();
    // The first pass checks the chip at rest and the second with the mouse on it; both must find
    // the same pale fill and single shadow.
    for (bool hover : {false, true}) {
        if (hover) f.app.simulate_mouse_move(B.center());
        EXPECT_EQ(f.quads(c.pale_background).size(), 1u) << hover;
        EXPECT_TRUE(f.quads(c.hover_background).empty()) << hover;
        ASSERT_EQ(f.scene().all<fw::Shadow>().size(), 1u) << hover;
    }
}

TEST(ButtonChip, DoneTextStrikesTheButton) {
    auto e = block(1, rich({object(chips_button("light-blue"))}));
    e.style.done = true;
    ElementFixture f({e}, with_buttons());
    const fw::Bounds B = chip_box(f.state().layouts->at(1));
    auto line = f.quads(detail::to_fw(theme::rgb_color(0x737477)));
    ASSERT_EQ(line.size(), 1u);
    // The line is as wide as the chip and 1.6 px high, with 55 % of the height left over above it.
    // On a chip 21.6 px high it would start 11 px below the top.
    EXPECT_EQ(line[0].bounds, fw::bounds(B.origin.x, B.origin.y + (B.size.height - 1.6f) * 0.55f, B.size.width, 1.6f));
}

TEST(MentionChip, DeletedAndEmojiMentions) {
    // doc-gone has no entry here, which is what makes its chip a deleted mention. The other two
    // differ only in having an emoji or none.
    links::store_cached({{"doc-with-icon", {"Trip", std::string("🌍")}}, {"doc-plain", {"Plain", std::nullopt}}});
    model::DocMention gone{"doc-gone", ""}, icon{"doc-with-icon", ""}, plain_doc{"doc-plain", ""};
    ElementFixture f(
        {block(1, rich({object(gone)})), block(2, rich({object(icon)})), block(3, rich({object(plain_doc)}))},
        with_buttons());
    const fw::Bounds deleted = chip_box(f.state().layouts->at(1));

    auto pages = f.svgs("editor-icons/doc-blue.svg");
    ASSERT_EQ(pages.size(), 2u);  // the deleted one and the plain one; the emoji replaces the icon
    // Blocks paint from top to bottom, so the deleted mention of block 1 comes before the plain
    // one of block 3.
    EXPECT_EQ(pages[0].color, chips_tok(theme::UiToken::text_disabled));
    EXPECT_EQ(pages[1].color, chips_tok(theme::UiToken::primary_500));
    EXPECT_EQ(f.svgs("editor-icons/doc-blue-lines.svg").size(), 2u);

    // A deleted mention gets no hover background but the pointing hand.
    f.app.simulate_mouse_move(deleted.center());
    EXPECT_TRUE(f.quads(with_opacity_of(chips_tok(theme::UiToken::primary_500), 0.1f)).empty());
    EXPECT_EQ(f.app.test_window()->cursor(), fw::CursorStyle::PointingHand);

    // The same hover on a live mention does fill its whole box, which shows that the empty result
    // above comes from the deletion and not from a missed hover.
    const fw::Bounds live = chip_box(f.state().layouts->at(3));
    f.app.simulate_mouse_move(live.center());
    auto hover = f.quads(with_opacity_of(chips_tok(theme::UiToken::primary_500), 0.1f));
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0].bounds, live);
    links::store_cached({});
}

TEST(ReminderChip, NotifyingReminderShowsTheFilledBell) {
    model::Reminder on, off;
    // The other reminder keeps its default flag and must show the outlined bell.
    on.should_notify = true;
    ElementFixture f({block(1, rich({object(on)})), block(2, rich({object(off)}))}, with_buttons());
    auto filled = f.svgs("editor-icons/reminder-filled.svg");
    ASSERT_EQ(filled.size(), 1u);
    // The icon takes the second of the two colours that with_buttons() returns for a reminder.
    EXPECT_EQ(filled[0].color, shade(0.25f));
    EXPECT_EQ(f.svgs("editor-icons/reminder.svg").size(), 1u);
}

TEST(FormulaChip, InvalidAndEmptyFormulas) {
    // The first source is not blank, so it goes to layout_formula and is refused there. The second
    // holds only spaces and counts as empty, so it gets a box without the error icon.
    ElementFixture f({block(1, rich({object(model::InlineFormula{"\\bad{"})})),
                      block(2, rich({object(model::InlineFormula{"  "})}))},
                     with_buttons());
    auto icons = f.svgs("editor-icons/equation-error.svg");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].color, detail::to_fw(theme::rgb_color(0xFF9200)));
    EXPECT_EQ(icons[0].bounds.size, (fw::Size{14, 14}));
    // Both are placeholder boxes: grey at rest, darker under the mouse, darkest pressed.
    const fw::Hsla rest = detail::to_fw(theme::rgb_color(0xF7F7F7));
    EXPECT_EQ(f.quads(rest).size(), 2u);
    const fw::Bounds empty = chip_box(f.state().layouts->at(2));
    f.app.simulate_mouse_move(empty.center());
    EXPECT_EQ(f.quads(detail::to_fw(theme::rgb_color(0xDEDFE0))).size(), 1u);
    f.app.simulate_mouse_down(empty.center());
    EXPECT_EQ(f.quads(detail::to_fw(theme::rgb_color(0xC9CACB))).size(), 1u);
    f.app.simulate_mouse_up(empty.center());
    // The mouse still rests on the empty formula after the release, so that box keeps its hover
    // fill and only the invalid one in block 1 is back at the rest colour.
    EXPECT_EQ(f.quads(rest).size(), 1u);
}

std::shared_ptr<fw::TextSystem> shared_text_system() {
    // Built on the first call and then shared by every fixture that asks for it, so the math fonts
    // are registered once per process.
    static auto system = [] {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        (void)math::register_math_fonts(*ts);
        return ts;
    }();
    return system;
}

// Swaps the fake shaper for the standard services. Advances then depend on the fonts, so tests
// using this check chip kinds, icons and colours but no exact positions.
ElementFixture::MakeServices real_services() {
    return
        [](fw::App& app) { return std::make_shared<const TextServices>(standard_services(app, shared_text_system())); };
}

TEST(FormulaChip, ANewFormulaIsPendingThenLaidOutInTheBackground) {
    auto e = block(1, rich({plain("area "), object(model::InlineFormula{"\\pi r^{2}"}), plain(" ok")}));
    // What each render finds of the last frame's chip: pending, laid out or none.
    auto seen = std::make_shared<std::vector<std::string>>();
    // Captures the store pointer and not the view, because the view object is returned out of the
    // fixture's lambda after setup has run. The list is shared for the same reason: wrap goes on
    // using it in later frames.
    auto setup = [seen](TextsView& v) {
        v.wrap = [seen, store = v.store](std::vector<fw::AnyElement> children) {
            // wrap runs during render, before this frame's elements are measured, so the store
            // still holds the previous frame's result. That is why the first entry reads "none".
            std::string what = "none";
            if (auto it = store->entries.find(1);
                it != store->entries.end() && it->second->measured && !it->second->measured->chips.empty()) {
                const auto& kind = it->second->measured->chips[0]->kind;
                // A placeholder that is not pending stands for a formula that is empty or was
                // refused, so the two cases are told apart here.
                if (auto* p = std::get_if<FormulaPlaceholderChip>(&kind)) what = p->pending ? "pending" : "placeholder";
                else if (auto* fc = std::get_if<FormulaChip>(&kind)) what = fc->layout ? "formula" : "empty";
            }
            seen->push_back(what);
            auto column = fw::div().flex().flex_col().w(WIDTH);
            for (auto& c : children) column.child(std::move(c));
            return fw::into_any(std::move(column));
        };
    };
    ElementFixture f({e}, real_services(), setup);
    // As each entry describes the frame before it, one more render is needed to record the last
    // state.
    f.redraw();
    // The first frame did not wait: it drew a blank box while the engine ran
    // in the background; the next one has the formula.
    ASSERT_GE(seen->size(), 3u);
    EXPECT_EQ((*seen)[0], "none");
    EXPECT_EQ((*seen)[1], "pending");
    // Looks at the last entry and not at index 2, because the number of frames in between may
    // vary.
    EXPECT_EQ(seen->back(), "formula");
    EXPECT_EQ(math::engine_runs(), 0u);
    EXPECT_EQ(pending_formulas(), 0u);
    // The grey placeholder fill must be gone once the formula is drawn.
    EXPECT_TRUE(f.quads(detail::to_fw(theme::rgb_color(0xF7F7F7))).empty());
    EXPECT_FALSE(f.scene().all<fw::GlyphRunPrimitive>().empty());
}

// Builds six blocks that cover text marks, chips, formulas, selection with find marks, done text
// and an empty paragraph. Token colours are read while this runs, so the theme mode must be set
// before the call.
std::vector<BlockTextElement> sample() {
    using S = model::TextStyle;
    auto mark = [](std::string t, void (*fn)(S&)) { return styled(std::move(t), fn); };
    std::vector<BlockTextElement> out;
    out.push_back(block(1, rich({plain("Marks: "), mark("bold", [](S& s) { s.bold = true; }), plain(", "),
                                 mark("italic", [](S& s) { s.italic = true; }), plain(", "),
                                 mark("underlined", [](S& s) { s.underline = true; }), plain(", "),
                                 mark("a link", [](S& s) { s.link = "https://example.com"; }), plain(", "),
                                 mark("red text", [](S& s) { s.color = "red"; }), plain(", "),
                                 mark("highlighted", [](S& s) { s.background = "yellow"; }), plain(", "),
                                 mark("struck", [](S& s) { s.strikethrough = true; }), plain(" and "),
                                 mark("inline_code()", [](S& s) { s.code = true; }), plain("。中文标点，“引号”。")})));
    model::FileCard file;
    file.name = "report.pdf";
    model::Reminder reminder;
    reminder.expire_time = 1767225600000;
    reminder.should_notify = true;
    // The calling test caches doc-1 but not doc-gone, so the line shows one live and one deleted
    // mention.
    out.push_back(
        block(2, rich({plain("Buttons "), object(chips_button("light-blue")), plain(" "),
                       object(chips_button("deep-blue", model::ButtonAction::FollowPage)), plain(", a file "),
                       object(file), plain(", mentions "), object(model::DocMention{"doc-1", ""}), plain(" "),
                       object(model::DocMention{"doc-gone", ""}), plain(" and a reminder "), object(reminder)})));
    // One valid formula, one with an unclosed brace and one empty, so all three outcomes appear
    // side by side.
    out.push_back(
        block(3, rich({plain("Formulas "), object(model::InlineFormula{"E = mc^{2}"}), plain(", "),
                       object(model::InlineFormula{"\\frac{1}{"}), plain(" and "), object(model::InlineFormula{""})})));
    auto selected =
        block(4, model::RichText::plain("A selection over part of this line, and a find mark on this word."));
    // Bytes 2 to 11 cover the word "selection".
    selected.selection = ByteRange{2, 11};
    // The two ranges cover the two occurrences of "this"; the one at 55 is flagged as the current
    // match.
    selected.find_matches = {{55, 59, true}, {25, 29, false}};
    out.push_back(selected);
    auto done = block(5, rich({plain("A done item with a chips_button "), object(chips_button("light-green"))}));
    done.style.done = true;
    out.push_back(done);
    auto empty = block(6, model::RichText{});
    empty.placeholder = "输入文字，或按 / 插入内容";
    empty.caret = 0;
    empty.caret_visible = true;
    out.push_back(empty);
    for (auto& e : out) {
        e.style.font_size = 16;
        e.style.line_height = 26;
        e.style.color = chips_tok(theme::UiToken::text);
    }
    return out;
}

TEST(TextSample, PaintsLightAndDarkPngs) {
    links::store_cached({{"doc-1", {"项目计划", std::string("🚀")}}});
    for (bool dark : {false, true}) {
        // Must come before sample() and the fixture, as both take their colours from the active
        // theme.
        theme::update_dark_mode(dark ? "dark" : "light");
        auto setup = [](TextsView& v) {
            v.wrap = [](std::vector<fw::AnyElement> children) {
                auto column = fw::div().flex().flex_col().gap(8).w(WIDTH + 200);
                for (auto& c : children) column.child(std::move(c));
                return fw::into_any(
                    fw::div().size_full().p(20).bg(chips_tok(theme::UiToken::bg_body)).child(std::move(column)));
            };
        };
        ElementFixture f(sample(), real_services(), setup);
        // The first frame may still hold pending formula boxes, so another is drawn before the
        // picture is saved.
        f.redraw();
        EXPECT_EQ(math::engine_runs(), 0u);
        // Of the sample's formulas the unclosed fraction is the one that gives this icon. A
        // pending box has none, so finding it shows that the background layout has reported back.
        EXPECT_FALSE(f.svgs("editor-icons/equation-error.svg").empty());
        const auto out =
            std::filesystem::path(VELTO_TEST_OUTPUT) / (dark ? "text-sample-dark.png" : "text-sample-light.png");
        std::filesystem::create_directories(out.parent_path());
        // The picture is written for viewing and compared with nothing; the test fails only if
        // saving fails.
        auto saved = f.app.save_png(out);
        ASSERT_TRUE(saved) << saved.error();
    }
    theme::update_dark_mode("light");
    links::store_cached({});
}

}  // namespace
}  // namespace velto::text
