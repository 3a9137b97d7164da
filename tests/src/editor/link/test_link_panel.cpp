#include <fstream>
#include <tuple>

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "tests/src/editor/editor_fixture.hpp"
#include "tests/src/editor/link/linked_text.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

// The editor's own panel, insert choices and drops, not the recording host's.
struct PanelFixture : EditorFixture {
    explicit PanelFixture(Document doc) : EditorFixture(std::move(doc)) {}
    void set_field(const fw::Entity<input::TextField>& field, std::string_view text) {
        (void)field.update(t.app(), [&](input::TextField& fld, fw::Context<input::TextField>& cx) {
            input::text_field_replace_range(fld, cx, 0, fld.text.size(), text);
        });
        t.run_until_idle();
    }
    // The open panel's address or text field.
    fw::Entity<input::TextField> url_field() { return std::get<popover::LinkPanel>(ed().overlay).url.entity; }
    fw::Entity<input::TextField> text_field() { return std::get<popover::LinkPanel>(ed().overlay).text.entity; }
    std::string field(const fw::Entity<input::TextField>& f) { return f.read(t.app()).text; }
    bool focused(const fw::Entity<input::TextField>& f) { return f.read(t.app()).focus_handle.is_focused(*t.window()); }
    bool confirm() {
        bool closed = false;
        update([&](Editor& e, EditorContext& cx) { closed = e.confirm_link_panel(cx); });
        return closed;
    }
    std::optional<std::string> link_at(std::size_t block, std::size_t offset) {
        return doc().blocks[block].text.style_at(offset + 1).link;
    }
};

TEST(LinkPanel, OpeningFocusesByWhatIsSelected) {
    PanelFixture f(
        doc_of({para("hello world"), linked_para("x ", "a.com", "a.com"), linked_para("", "site", "b.com")}));
    // A selected word: only the address is asked for.
    f.select({f.id(0), 0}, {f.id(0), 5});
    f.keys("ctrl-k");
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::LinkPanel>());
    EXPECT_TRUE(std::get<popover::LinkPanel>(f.ed().overlay).url_only);
    EXPECT_TRUE(f.focused(f.url_field()));
    f.keys("escape");

    // A bare caret outside links: both rows, the text field first.
    f.caret(f.id(0), 7);
    f.update([](Editor& e, EditorContext& cx) { e.edit_link_at_selection(cx); });
    EXPECT_FALSE(std::get<popover::LinkPanel>(f.ed().overlay).url_only);
    EXPECT_TRUE(f.focused(f.text_field()));

    // Inside a link whose text is its address: the whole link, text selected.
    f.caret(f.id(1), 4);
    f.update([](Editor& e, EditorContext& cx) { e.edit_link_at_selection(cx); });
    const auto& panel = std::get<popover::LinkPanel>(f.ed().overlay);
    EXPECT_EQ(std::tuple(panel.block, panel.start, panel.end), std::tuple(f.id(1), std::uint64_t{2}, std::uint64_t{7}));
    EXPECT_EQ(f.field(f.url_field()), "a.com");
    EXPECT_TRUE(f.focused(f.text_field()));
    // Otherwise the address field.
    f.caret(f.id(2), 1);
    f.update([](Editor& e, EditorContext& cx) { e.edit_link_at_selection(cx); });
    EXPECT_EQ(f.field(f.text_field()), "site");
    EXPECT_TRUE(f.focused(f.url_field()));
}

TEST(LinkPanel, ConfirmPaths) {
    struct Case {
        std::string url, text;
        bool closes;
        std::string want_text;
        std::optional<std::string> want_link;
    };
    const Case cases[] = {
        {"example.com", "", true, "ab example.com", "http://example.com"},
        {"  example.com  ", "site", true, "ab site", "http://example.com"},
        {"user@example.com", "mail", true, "ab mail", "mailto:user@example.com"},
        {"not an address", "x", false, "ab ", std::nullopt},
        {"", "x", false, "ab ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PanelFixture f(doc_of({para("ab ")}));
        f.caret(f.id(0), 3);
        f.update([&](Editor& e, EditorContext& cx) { e.open_link_panel(f.id(0), 3, 3, false, cx); });
        f.set_field(f.url_field(), c.url);
        f.set_field(f.text_field(), c.text);
        EXPECT_EQ(f.confirm(), c.closes);
        EXPECT_EQ(f.text(0), c.want_text);
        if (c.closes) {
            EXPECT_TRUE(f.ed().overlay.is_none());
            EXPECT_EQ(f.link_at(0, 3), c.want_link);
            EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), c.want_text.size()}));
            f.focus();
            f.keys("ctrl-z");
            EXPECT_EQ(f.text(0), "ab ") << "one undo step";
        } else {
            // The panel keeps what was typed.
            EXPECT_TRUE(f.ed().overlay.is<overlays::popover::LinkPanel>());
            EXPECT_EQ(f.field(f.url_field()), c.url);
            EXPECT_EQ(f.field(f.text_field()), c.text);
        }
    }
}

TEST(LinkPanel, UnchangedConfirmClosesWithoutAnUndoStepAndRemoveUnlinks) {
    PanelFixture f(doc_of({linked_para("", "site", "http://b.com")}));
    f.caret(f.id(0), 1);
    const auto history = f.core().history.size();
    f.update([](Editor& e, EditorContext& cx) { e.edit_link_at_selection(cx); });
    (void)f.url_field().update(f.t.app(), [](input::TextField&, fw::Context<input::TextField>& cx) {
        cx.emit(input::TextFieldEvent::Submit);
    });
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_EQ(f.core().history.size(), history);
    f.update([&](Editor& e, EditorContext& cx) { e.remove_link(f.id(0), 0, 4, cx); });
    EXPECT_EQ(f.link_at(0, 0), std::nullopt);
}

TEST(LinkPanel, SelectionAcrossBlocksLinksTheStartBlocksPart) {
    PanelFixture f(doc_of({para("first"), para("second")}));
    f.select({f.id(0), 2}, {f.id(1), 3});
    f.update([](Editor& e, EditorContext& cx) { e.edit_link_at_selection(cx); });
    const auto& panel = std::get<popover::LinkPanel>(f.ed().overlay);
    EXPECT_EQ(std::tuple(panel.block, panel.start, panel.end), std::tuple(f.id(0), std::uint64_t{2}, std::uint64_t{5}));
    f.set_field(f.url_field(), "example.com");
    EXPECT_TRUE(f.confirm());
    EXPECT_EQ(f.text(0), "first");
    EXPECT_EQ(f.link_at(0, 2), std::optional<std::string>("http://example.com"));
    EXPECT_EQ(f.doc().blocks[1].text.style_at(1).link, std::nullopt);
}

TEST(LinkOpening, ClickOpensOnlyWebAndMailAddresses) {
    // A bare address is completed as a web address; other schemes stay shut.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"example.com", "http://example.com"}, {"mailto:a@b.com", "mailto:a@b.com"},
        {"file:///etc/passwd", std::nullopt},  {"vscode://x", std::nullopt},
        {"ftp://host", std::nullopt},
    };
    for (const auto& [url, opened] : cases) {
        PanelFixture f(doc_of({para("x")}));
        f.update([&](Editor& e, EditorContext& cx) { e.open_link(url, cx); });
        EXPECT_EQ(f.services().opened_urls, opened ? std::vector<std::string>{*opened} : std::vector<std::string>{})
            << url;
        if (!opened) {
            ASSERT_TRUE(f.ed().image.toast) << url;
            EXPECT_EQ(f.ed().image.toast->level, ToastLevel::Error);
        }
    }
}

struct CardFixture : PanelFixture {
    CardFixture()
        : PanelFixture(
              doc_of({linked_para("see ", "one", "http://a.com"), linked_para("and ", "two", "http://b.com")})) {
        t.window()->refresh();
        t.run_until_idle();
    }
    std::optional<fw::Point> point_on(std::size_t block, std::size_t start, std::size_t end) {
        const auto& layouts = *ed().layout;
        auto it = layouts.find(id(block));
        if (it == layouts.end()) return std::nullopt;
        auto rects = it->second.rects_for_range(start, end);
        if (rects.empty()) return std::nullopt;
        return rects[0].center();
    }
    void hover(std::optional<fw::Point> p) {
        update([&](Editor& e, EditorContext& cx) { e.track_link_hover(p, cx); });
    }
    void region(LinkCardPart r, bool on) {
        update([&](Editor& e, EditorContext& cx) { e.set_link_hover(r, on, cx); });
    }
    void wait(int ms) {
        t.advance_clock(std::chrono::milliseconds(ms));
        t.run_until_idle();
    }
    std::optional<LinkTarget> shown() { return ed().link_hover.shown; }
};

TEST(LinkCard, ShowsAfterASecondAndStaysWhileThePointerIsOnIt) {
    CardFixture f;
    const auto on_one = f.point_on(0, 4, 7), on_two = f.point_on(1, 4, 7);
    ASSERT_TRUE(on_one && on_two);
    const LinkTarget one{f.id(0), 4, 7}, two{f.id(1), 4, 7};

    f.hover(on_one);
    f.wait(900);
    f.hover(std::nullopt);
    f.wait(2000);
    EXPECT_EQ(f.shown(), std::nullopt) << "0.9 s is not enough";

    f.hover(on_one);
    f.wait(1000);
    EXPECT_EQ(f.shown(), one);
    EXPECT_EQ(f.ed().link_hover.cards_shown, 1u);
    // Onto the card and back: it stays.
    f.hover(std::nullopt);
    f.region(LinkCardPart::Card, true);
    f.wait(1500);
    EXPECT_EQ(f.shown(), one);
    f.region(LinkCardPart::Card, false);
    f.hover(on_one);
    f.wait(1500);
    EXPECT_EQ(f.shown(), one);
    // Another link: the first card stays until the second shows.
    f.hover(on_two);
    f.wait(900);
    EXPECT_EQ(f.shown(), one);
    f.wait(100);
    EXPECT_EQ(f.shown(), two);
    // Leaving everything: gone a second later, kept when the pointer comes back in time.
    f.hover(std::nullopt);
    f.wait(900);
    f.hover(on_two);
    f.wait(1500);
    EXPECT_EQ(f.shown(), two);
    f.hover(std::nullopt);
    f.wait(1000);
    EXPECT_EQ(f.shown(), std::nullopt);
}

TEST(LinkCard, MoreMenuClosesAFifthOfASecondAfterItIsLeft) {
    CardFixture f;
    f.hover(f.point_on(0, 4, 7));
    f.wait(1000);
    ASSERT_TRUE(f.shown());
    f.region(LinkCardPart::Card, true);
    f.region(LinkCardPart::MoreButton, true);
    EXPECT_TRUE(f.ed().link_hover.more_open);
    // From the button to the menu within 0.2 s.
    f.region(LinkCardPart::MoreButton, false);
    f.wait(150);
    f.region(LinkCardPart::MoreMenu, true);
    f.region(LinkCardPart::Card, false);
    f.wait(1500);
    EXPECT_TRUE(f.ed().link_hover.more_open);
    EXPECT_TRUE(f.shown()) << "the menu lies outside the card and keeps it";
    f.region(LinkCardPart::MoreMenu, false);
    f.wait(199);
    EXPECT_TRUE(f.ed().link_hover.more_open);
    f.wait(1);
    EXPECT_FALSE(f.ed().link_hover.more_open);
}

// Another window's change closes the panel that had the keys: the next key
// is typed into the page, not into the dropped field; keys elsewhere in the
// window stay where they are.
TEST(LinkPanel, AnotherWindowsChangeClosesThePanelAndGivesTheKeysBack) {
    for (bool page_had_keys : {false, true}) {
        SCOPED_TRACE(page_had_keys ? "the page had the keys" : "the panel's field had the keys");
        PanelFixture f(doc_of({para("hello")}));
        f.caret(f.id(0), 5);
        f.update([&](Editor& e, EditorContext& cx) { e.open_link_panel(f.id(0), 0, 5, false, cx); });
        ASSERT_TRUE(f.focused(f.url_field()) || f.focused(f.text_field()));
        if (page_had_keys) f.focus();
        EditorCore other = f.core().clone();
        other.selection = Selection::caret({other.document.blocks[0].id, 5});
        other.insert_text("!");
        f.update([&](Editor& e, EditorContext& cx) { e.load_core_state(other, cx); });
        f.t.run_until_idle();
        EXPECT_TRUE(f.ed().overlay.is_none());
        EXPECT_TRUE(f.ed().focused(*f.t.window()));
        f.caret(f.id(0), 6);
        f.type("?");
        EXPECT_EQ(f.text(0), "hello!?");
    }
}

TEST(LinkCard, NoCardWhileThePanelIsOpen) {
    CardFixture f;
    f.update([&](Editor& e, EditorContext& cx) { e.open_link_panel(f.id(1), 0, 0, false, cx); });
    f.hover(f.point_on(0, 4, 7));
    f.wait(2000);
    EXPECT_EQ(f.shown(), std::nullopt);
}

// A small PNG file under the test library.
std::filesystem::path write_file(const std::string& name, std::size_t size, bool png) {
    static const unsigned char header[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
        0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    const auto dir = test_library() / "inbox";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary);
    if (png) out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::string filler(size > sizeof header ? size - sizeof header : 0, '\0');
    out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    return path;
}

std::size_t asset_count() {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(test_library() / "assets", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) ++n;
    return n;
}

TEST(InsertChoices, LinkOpensThePanelAndImageTheDialog) {
    PanelFixture f(doc_of({para("/")}));
    f.caret(f.id(0), 1);
    f.update([](Editor& e, EditorContext&) { e.slash_menu = {true, e.core.document.blocks[0].id, 0, 1, 0}; });
    f.update([](Editor& e, EditorContext& cx) {
        e.apply_slash_item(menus::SlashKind::Link, 0, std::nullopt, model::ButtonAction::OpenLink, cx);
    });
    EXPECT_EQ(f.text(0), "");
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::LinkPanel>());
    EXPECT_FALSE(std::get<popover::LinkPanel>(f.ed().overlay).url_only);

    f.update([](Editor& e, EditorContext& cx) {
        e.apply_slash_item(menus::SlashKind::Image, 0, std::nullopt, model::ButtonAction::OpenLink, cx);
    });
    ASSERT_TRUE(f.services().has_path_prompt());
    const auto* options = f.services().path_prompt();
    EXPECT_FALSE(options->multiple);
    EXPECT_FALSE(options->directories);
    EXPECT_EQ(options->prompt, std::optional<std::string>(i18n::tr("插入图片")));
    ASSERT_TRUE(f.services().answer_path_prompt(std::vector<std::filesystem::path>{write_file("p.png", 0, true)}));
    f.t.run_until_idle();
    ASSERT_EQ(f.doc().blocks.size(), 2u);
    EXPECT_EQ(f.doc().blocks[0].tag(), model::BlockTag::Image);
}

// Both ways of picking a picture open the dialog on the accepted image
// files, named in the interface language, with every file as the second choice.
TEST(InsertChoices, PictureDialogsShowImageFilesFirst) {
    struct Case {
        const char* what;
        std::function<void(PanelFixture&)> open;
    };
    const Case cases[] = {
        {"the slash menu's image",
         [](PanelFixture& f) {
             f.update([](Editor& e, EditorContext& cx) {
                 e.apply_slash_item(menus::SlashKind::Image, 0, std::nullopt, model::ButtonAction::OpenLink, cx);
             });
         }},
        {"the cover's upload",
         [](PanelFixture& f) {
             for (const char* id : {"add-doc-cover", "cover-tab-upload", "cover-upload"}) {
                 const auto b = f.t.bounds_of(id);
                 ASSERT_TRUE(b) << id;
                 f.t.simulate_mouse_move(b->center());
                 f.t.run_until_idle();
                 ASSERT_TRUE(f.t.simulate_click(id)) << id;
                 f.t.run_until_idle();
             }
         }},
    };
    const bool was_english = i18n::ENGLISH.load();
    for (const bool english : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (english ? " in English" : " in Chinese"));
            i18n::ENGLISH.store(english);
            PanelFixture f(doc_of({para("")}));
            f.caret(f.id(0), 0);
            c.open(f);
            ASSERT_TRUE(f.services().has_path_prompt());
            const auto* options = f.services().path_prompt();
            EXPECT_EQ(options->extensions, (std::vector<std::string>{std::begin(image::IMAGE_EXTENSIONS),
                                                                     std::end(image::IMAGE_EXTENSIONS)}));
            EXPECT_EQ(options->filter_name, english ? "Image files" : "图片文件");
            EXPECT_EQ(options->all_files_name, std::optional<std::string>(english ? "All files" : "所有文件"));
            ASSERT_TRUE(f.services().answer_path_prompt(std::vector<std::filesystem::path>{}));
            f.t.run_until_idle();
        }
    i18n::ENGLISH.store(was_english);
}

TEST(InsertChoices, PickedImagesAreCheckedBeforeReading) {
    struct Case {
        std::filesystem::path path;
        std::string_view message;
    };
    const Case cases[] = {
        {write_file("big.png", image::MAX_IMAGE_BYTES + 1, true), image::SIZE_MESSAGE},
        {test_library(), image::SIZE_MESSAGE},  // a folder
        {test_library() / "missing.png", image::SIZE_MESSAGE},
    };
    for (const auto& c : cases) {
        PanelFixture f(doc_of({para("")}));
        f.update([](Editor& e, EditorContext& cx) { e.choose_image_file(cx); });
        f.t.run_until_idle();
        ASSERT_TRUE(f.services().answer_path_prompt(std::vector<std::filesystem::path>{c.path}));
        f.t.run_until_idle();
        EXPECT_EQ(f.doc().blocks.size(), 1u);
        ASSERT_TRUE(f.ed().image.toast) << c.path;
        EXPECT_EQ(*f.ed().image.toast->message, c.message);
    }
}

// The pictures go first after the target, in drop order, then the other
// files' cards; the large first picture is read last, so the order cannot
// come from which worker ends first.
TEST(FileDrops, ImagesGoFirstAfterTheTargetThenTheCards) {
    const auto a = write_file("one.png", 8 << 20, true), b = write_file("two.PNG", 0, true);
    const auto pdf = write_file("doc.pdf", 10, false);
    struct Case {
        const char* what;
        std::optional<std::pair<std::size_t, bool>> line;  // block, after
    };
    const Case cases[] = {{"the caret's block", std::nullopt},
                          {"a line after a", std::pair{0, true}},
                          {"a line before b", std::pair{1, false}}};
    for (const Case& c : cases) {
        PanelFixture f(doc_of({para("a"), para("b")}));
        f.caret(f.id(0), 0);
        f.update([&](Editor& e, EditorContext& cx) {
            if (c.line) e.image.drop_line = std::pair{f.id(c.line->first), c.line->second};
            e.drop_files({a, pdf, b}, cx);
        });
        f.t.run_until_idle();
        const auto& blocks = f.doc().blocks;
        ASSERT_EQ(blocks.size(), 5u) << c.what;
        const model::BlockTag tags[] = {model::BlockTag::Paragraph, model::BlockTag::Image, model::BlockTag::Image,
                                        model::BlockTag::File, model::BlockTag::Paragraph};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(blocks[i].tag(), tags[i]) << c.what << " " << i;
        EXPECT_EQ(f.text(0), "a");
        EXPECT_EQ(f.text(4), "b");
        EXPECT_NE(blocks[1].kind, blocks[2].kind) << "two different pictures";
        EXPECT_EQ(f.core().selection.head.block, f.id(3)) << "the caret ends on the card, inserted last";
    }
}

TEST(FileDrops, RefusedImagesAndReadModeCopyNothing) {
    PanelFixture f(doc_of({para("a"), para("b")}));
    f.caret(f.id(0), 0);
    const auto a = write_file("one.png", 0, true), b = write_file("two.PNG", 0, true);
    const auto pdf = write_file("doc.pdf", 10, false), big = write_file("big.png", image::MAX_IMAGE_BYTES + 1, true);
    f.update([&](Editor& e, EditorContext& cx) { e.drop_files({a, pdf, b}, cx); });
    f.t.run_until_idle();
    ASSERT_EQ(f.doc().blocks.size(), 5u);

    const auto stored = asset_count();
    EXPECT_GE(stored, 2u) << "the dropped images are in the library";
    f.update([&](Editor& e, EditorContext& cx) { e.drop_files({big}, cx); });
    f.t.run_until_idle();
    EXPECT_EQ(f.doc().blocks.size(), 5u);
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, image::SIZE_MESSAGE);

    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    f.update([&](Editor& e, EditorContext& cx) { e.drop_files({a}, cx); });
    f.t.run_until_idle();
    EXPECT_EQ(f.doc().blocks.size(), 5u);
    EXPECT_EQ(asset_count(), stored);
    EXPECT_EQ(*f.ed().image.toast->message, i18n::tr(READ_MODE_NOTICE));
}

TEST(FileDrops, AnEmptyDocumentGetsTheImagesAppended) {
    PanelFixture f(doc_of({}, "title"));
    f.update([&](Editor& e, EditorContext& cx) { e.drop_files({write_file("solo.png", 0, true)}, cx); });
    f.t.run_until_idle();
    ASSERT_EQ(f.doc().blocks.size(), 1u);
    EXPECT_EQ(f.doc().blocks[0].tag(), model::BlockTag::Image);
}

}  // namespace
