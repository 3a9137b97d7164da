// The Qt services on the offscreen platform, with the session bus pointing
// nowhere (the test's environment): the real clipboard and file dialogs, the
// readers of the portal's replies, and the fallbacks without a bus.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileDialog>
#include <QImage>
#include <QPalette>

#include "framework/app/app.hpp"
#include "framework/platform/qt/qt_dbus.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "framework/platform/qt/qt_services.hpp"

namespace fs = std::filesystem;
namespace qt = fw::platform::qt;

namespace {

// One App on the Qt platform serves the whole suite, so the clipboard and the palette carry over
// from test to test. A test that changes them must set the state it relies on itself, and put the
// palette back when done.
class QtServicesTest : public ::testing::Test {
protected:
    // The App has to exist before a test touches the clipboard, a widget or the palette, since Qt
    // needs its application object for those.
    static void SetUpTestSuite() { app_ = std::make_unique<fw::App>(qt::make_platform()); }
    static void TearDownTestSuite() { app_.reset(); }
    fw::App& app() { return *app_; }
    // The cast is unchecked. It holds because app_ is built from qt::make_platform() and nothing
    // else.
    qt::QtServices& services() { return static_cast<qt::QtServices&>(app_->services()); }

    // The file dialog the services opened, as the user sees it.
    static QFileDialog* open_dialog() {
        // Top-level widgets include hidden ones, so a dialog already answered could still be
        // listed here; the visibility test leaves only the one waiting for the user.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    static std::unique_ptr<fw::App> app_;
};
std::unique_ptr<fw::App> QtServicesTest::app_;

TEST_F(QtServicesTest, ClipboardRoundTripsTextMetadataHtmlAndImages) {
    // In a raw string the backslashes stay as written, so the metadata holds \" twice and is
    // itself wrapped in quotes, as a JSON string would be. It has to come back byte for byte.
    std::string metadata = R"("<title/><p>富文本 \"quoted\"</p>")";
    app().write_to_clipboard(fw::ClipboardItem::from_text("纯文本 😀\nline 2", metadata));
    auto item = app().read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "纯文本 😀\nline 2");
    EXPECT_EQ(item->metadata(), metadata);
    EXPECT_FALSE(item->html());
    // Other programs see the text only.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "纯文本 😀\nline 2");

    // A write replaces the whole item: the metadata stored with the previous text must be gone
    // when this one is read.
    app().write_to_clipboard(fw::ClipboardItem::from_html("Title", "<h1>Title</h1>"));
    item = app().read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Title");
    EXPECT_EQ(item->html(), "<h1>Title</h1>");
    EXPECT_FALSE(item->metadata());

    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded here so that the test owns the exact PNG bytes to compare with later.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "PNG"));
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    app().write_to_clipboard(fw::ClipboardItem{{fw::ClipboardImage{fw::ImageFormat::Png, bytes}}});
    item = app().read_from_clipboard();
    ASSERT_TRUE(item && item->image_entry());
    EXPECT_EQ(item->image_entry()->format, fw::ImageFormat::Png);
    // Byte equality shows that the image is not decoded and encoded again between the write and
    // the read.
    EXPECT_EQ(item->image_entry()->bytes, bytes);
    EXPECT_FALSE(item->text());

    // Another program takes the clipboard: what is read is its content, with
    // none of our metadata left over.
    app().write_to_clipboard(fw::ClipboardItem::from_text("ours", "\"meta\""));
    // This goes straight to Qt, past the App, as a copy made in another program would.
    QGuiApplication::clipboard()->setText("theirs");
    item = app().read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "theirs");
    EXPECT_FALSE(item->metadata());

    // A decoded image only (another Qt program's copy) arrives as PNG.
    QGuiApplication::clipboard()->setImage(img);
    item = app().read_from_clipboard();
    ASSERT_TRUE(item && item->image_entry());
    EXPECT_EQ(item->image_entry()->format, fw::ImageFormat::Png);
    QImage back;
    ASSERT_TRUE(back.loadFromData(item->image_entry()->bytes.data(), int(item->image_entry()->bytes.size()), "PNG"));
    // Only the size is compared, 3 by 2 pixels: the PNG was encoded on the way, so there are no
    // original bytes to match.
    EXPECT_EQ(back.size(), img.size());

    // An empty clipboard reads as no item at all, not as an item without entries. Writing an item
    // without entries has the same effect, and the "x" before it makes sure there was something to
    // clear.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(app().read_from_clipboard());
    app().write_to_clipboard(fw::ClipboardItem::from_text("x"));
    app().write_to_clipboard({});
    EXPECT_FALSE(app().read_from_clipboard());
}

TEST_F(QtServicesTest, FileDialogsAnswerWithoutBlockingTheLoop) {
    fs::path dir = fs::path(VELTO_TEST_OUTPUT) / "qt-dialogs";
    // Files from an earlier run must not be there: the folder holds just a.md and b.md, which the
    // dialog needs because it accepts existing files only.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"a.md", "b.md"}) std::ofstream(dir / name) << "x";

    std::vector<fw::PathsAnswer> opened;
    fw::PathPromptOptions options;
    options.multiple = true;
    options.prompt = "导入";
    options.directory = dir;
    options.extensions = {"md"};
    // The callback holds `opened` by reference, and detach() lets the request go on without the
    // returned task being kept.
    app().prompt_for_paths(options, [&](fw::PathsAnswer a, fw::App&) { opened.push_back(std::move(a)); }).detach();
    QFileDialog* d = open_dialog();  // open() returned: the dialog waits for the user
    ASSERT_TRUE(d);
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "导入");
    EXPECT_EQ(d->nameFilters(), QStringList{"(*.md *.MD)"});
    // Several names are given to the dialog as one string, each in quotes and separated by a
    // space.
    d->selectFile("\"a.md\" \"b.md\"");
    // QFileDialog makes accept() protected, while it is public in QDialog. The call through the
    // base is virtual and still runs the file dialog's own checks.
    static_cast<QDialog*>(d)->accept();  // the confirm button
    // No events are processed in between, so the answer must arrive from within accept().
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0]);
    EXPECT_EQ(*opened[0], (std::vector<fs::path>{dir / "a.md", dir / "b.md"}));

    app().prompt_for_paths(options, [&](fw::PathsAnswer a, fw::App&) { opened.push_back(std::move(a)); }).detach();
    // The first dialog is hidden by now, so the search finds the second one.
    ASSERT_TRUE((d = open_dialog()));
    d->reject();
    ASSERT_EQ(opened.size(), 2u);
    // Cancelling is a successful answer with an empty list, not an error.
    EXPECT_TRUE(opened[1] && opened[1]->empty());  // cancelled

    std::optional<fw::NewPathAnswer> saved;
    fw::NewPathOptions save;
    save.directory = dir;
    save.suggested_name = "导出/笔记.md";
    app().prompt_for_new_path(save, [&](fw::NewPathAnswer a, fw::App&) { saved = std::move(a); }).detach();
    ASSERT_TRUE((d = open_dialog()));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    static_cast<QDialog*>(d)->accept();  // the confirm button
    // Three layers are opened here: the callback ran, the answer is no error, and the user did not
    // cancel. The path lies below them.
    ASSERT_TRUE(saved && *saved && **saved);
    // The slash in the suggested name became an underscore, so the file lands in `dir` itself and
    // not in a subfolder.
    EXPECT_EQ(***saved, dir / "导出_笔记.md");
}

TEST_F(QtServicesTest, DisplaysListThePrimaryFirst) {
    auto displays = app().displays();
    ASSERT_FALSE(displays.empty());
    EXPECT_TRUE(displays.front().primary);
    EXPECT_FALSE(displays.front().bounds.empty());
    EXPECT_EQ(app().primary_display(), displays.front());
}

TEST_F(QtServicesTest, WithoutABusThePaletteDecidesAndNotificationsSayWhy) {
    // The rest of the test means nothing with a live session bus, so it stops here if there is
    // one.
    ASSERT_FALSE(services().bus_connected());
    EXPECT_FALSE(services().portal_color_scheme());

    std::vector<fw::Appearance> seen;
    // The watcher writes to the local `seen` through a reference, so it has to be removed before
    // the test returns.
    std::size_t watch = qt::watch_appearance([&](fw::Appearance a) { seen.push_back(a); });
    QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    // The window colour alone is changed: a grey of 0x20 out of 0xff is enough to count as dark.
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(qt::system_appearance(), fw::Appearance::Dark);
    QGuiApplication::setPalette(original);
    // This expects the platform's starting palette to be a light one.
    EXPECT_EQ(qt::system_appearance(), fw::Appearance::Light);
    qt::unwatch_appearance(watch);
    // Two palette changes give two calls, in order, and neither needed a pass of the event loop.
    EXPECT_EQ(seen, (std::vector<fw::Appearance>{fw::Appearance::Dark, fw::Appearance::Light}));

    std::optional<fw::NotificationAnswer> answer;
    app().show_notification({"提醒", "10:00"}, [&](fw::NotificationAnswer a, fw::App&) { answer = a; }).detach();
    // The failure may be delivered through the event loop. The loop stops at the first answer and
    // gives up after 100 passes, so a lost answer fails the test and does not hang it.
    for (int i = 0; i < 100 && !answer; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(), fw::NOTIFICATIONS_UNAVAILABLE);
}

TEST(QtUrls, OnlyAbsoluteAddressesReachTheOpener) {
    // Raw spaces in a file address are accepted and come back as spaces in the local path.
    EXPECT_EQ(qt::url_to_open("file:///home/me/My Notes/a b.md")->toLocalFile().toStdString(),
              "/home/me/My Notes/a b.md");
    EXPECT_EQ(qt::url_to_open("https://example.com/路径?q=1")->host().toStdString(), "example.com");
    // Refused are the empty string, paths without a scheme, a file address with a relative path,
    // and a host with a space in it.
    for (const char* bad : {"", "notes/a.md", "/abs/path", "file:rel", "http://exa mple.com/"})
        EXPECT_FALSE(qt::url_to_open(bad)) << bad;
}

TEST(QtFileFilter, ExtensionsBecomeOneFilter) {
    // Each extension is listed in lower and upper case, after a leading dot or "*." is dropped:
    // ".Markdown" gives "*.markdown *.MARKDOWN".
    EXPECT_EQ(qt::name_filter({"md", ".Markdown", "*.txt"}), "(*.md *.MD *.markdown *.MARKDOWN *.txt *.TXT)");
    EXPECT_EQ(qt::name_filter({"7z"}), "(*.7z *.7Z)");
    // Qt separates patterns by spaces and encloses them in parentheses, so an extension holding
    // either would break the filter and is left out.
    EXPECT_EQ(qt::name_filter({"a b", "x)", "*", ""}), "");  // nothing usable: every file
}

TEST(QtFileFilter, ANamedFilterComesFirstAndEveryFileSecond) {
    fw::PathPromptOptions options;
    options.extensions = {"png", "jpg"};
    EXPECT_EQ(qt::name_filters(options), QStringList{"(*.png *.PNG *.jpg *.JPG)"}) << "unnamed, alone";
    options.filter_name = "图片文件";
    options.all_files_name = "所有文件";
    EXPECT_EQ(qt::name_filters(options), (QStringList{"图片文件 (*.png *.PNG *.jpg *.JPG)", "所有文件 (*)"}));
    // With no usable extension left, the two names are ignored as well, since a choice between
    // equal filters would be pointless.
    options.extensions = {"a b"};
    EXPECT_TRUE(qt::name_filters(options).isEmpty()) << "nothing usable: every file, no choice";
}

// Replies as the bus hands them over: ReadOne wraps the number in one variant,
// Read in two.
QDBusMessage reply_with(const QVariant& v) {
    // Qt builds a reply from the call it answers; the value becomes the only argument.
    return QDBusMessage::createMethodCall("a.b", "/", "a.b", "ReadOne").createReply(QVariantList{v});
}
// Each call adds one D-Bus variant layer, so nesting calls sets the depth.
QVariant variant_of(const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); }

TEST(PortalReplies, ColourSchemeIsReadFromEitherReplyShape) {
    EXPECT_EQ(qt::color_scheme_from_reply(reply_with(variant_of(1u))), 1u);
    EXPECT_EQ(qt::color_scheme_from_reply(reply_with(variant_of(variant_of(2u)))), 2u);
    EXPECT_EQ(qt::color_scheme_from_reply(reply_with(variant_of(0u))), 0u);
    // A signed number is accepted as long as it is not negative.
    EXPECT_EQ(qt::color_scheme_from_reply(reply_with(variant_of(int(1)))), 1u);
    EXPECT_FALSE(qt::color_scheme_from_reply(reply_with(variant_of(int(-1)))));
    EXPECT_FALSE(qt::color_scheme_from_reply(reply_with(variant_of(QString("dark")))));
    // One or two layers are unwrapped, five are not: the depth is bounded, and a value nested too
    // deeply counts as no answer.
    EXPECT_FALSE(
        qt::color_scheme_from_reply(reply_with(variant_of(variant_of(variant_of(variant_of(variant_of(1u))))))));
    EXPECT_FALSE(
        qt::color_scheme_from_reply(QDBusMessage::createError("org.freedesktop.portal.Error.NotFound", "none")));
    // A reply without arguments must give no value; reading its first argument unchecked would go
    // out of range.
    EXPECT_FALSE(qt::color_scheme_from_reply(QDBusMessage::createMethodCall("a.b", "/", "a.b", "X").createReply()));

    // The signal's arguments go in the order namespace, key, value. The reader has to match the
    // first two before it trusts the third.
    auto changed = [](const char* ns, const char* key, QVariant v) {
        QDBusMessage m = QDBusMessage::createSignal(qt::PORTAL_PATH, qt::PORTAL_SETTINGS, "SettingChanged");
        m << QString(ns) << QString(key) << v;
        return m;
    };
    EXPECT_EQ(qt::color_scheme_from_signal(changed("org.freedesktop.appearance", "color-scheme", variant_of(1u))), 1u);
    EXPECT_FALSE(qt::color_scheme_from_signal(changed("org.freedesktop.appearance", "accent-color", variant_of(1u))));
    EXPECT_FALSE(qt::color_scheme_from_signal(changed("org.gnome.desktop.interface", "color-scheme", variant_of(1u))));

    using fw::Appearance;
    // 1 means dark and 2 means light. With 0, an unknown number such as 7, or no value, the second
    // argument is returned, so the caller's fallback decides.
    EXPECT_EQ(qt::appearance_from_scheme(1u, Appearance::Light), Appearance::Dark);
    EXPECT_EQ(qt::appearance_from_scheme(2u, Appearance::Dark), Appearance::Light);
    EXPECT_EQ(qt::appearance_from_scheme(0u, Appearance::Dark), Appearance::Dark);
    EXPECT_EQ(qt::appearance_from_scheme(7u, Appearance::Light), Appearance::Light);
    EXPECT_EQ(qt::appearance_from_scheme(std::nullopt, Appearance::Dark), Appearance::Dark);
}

}  // namespace
