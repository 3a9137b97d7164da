/*
 * Backs the desktop services with Qt and the session bus: clipboard, links, file dialogs,
 * displays, notifications and the light or dark preference. Palette events and the portal's
 * SettingChanged signal meet in State::refresh_appearance, which recomputes system_appearance()
 * and tells the watchers when the result differs from the last one reported. Replies to
 * asynchronous bus calls arrive through watchers parented to State::calls, so destroying the
 * services drops answers still pending. The free functions reach the current QtServices through a
 * static pointer that the constructor sets and the destructor clears; the appearance watchers live
 * in their own static map and outlast it.
 */
#include "framework/platform/qt/qt_services.hpp"

#include <map>

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QScreen>

#include <fmt/format.h>

#include "framework/platform/qt/qt_dbus.hpp"

namespace fw::platform::qt {
namespace {

// A function-local static, so watchers can register before a QtServices exists. The map is ordered
// by id, which makes registration order the calling order.
std::map<std::size_t, std::function<void(Appearance)>>& appearance_watchers() {
    static std::map<std::size_t, std::function<void(Appearance)>> watchers;
    return watchers;
}

// The services that answer for the appearance; null before the platform
// starts (the palette decides then).
QtServices*& current_services() {
    static QtServices* services = nullptr;
    return services;
}

Appearance palette_appearance() {
    // Without an application object there is no palette to ask.
    if (!qGuiApp) return Appearance::Light;
    // Lightness runs from 0 to 255: a window colour of 127 counts as dark, 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

QString to_qstring(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string to_std(const QString& s) { return s.toStdString(); }
// Paths go through QFile's file name encoding in both directions, so a path picked in a dialog
// turns back into the bytes the file system uses.
QString path_to_qstring(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}
std::filesystem::path path_from_qstring(const QString& s) {
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

Bounds to_bounds(const QRect& r) { return {{float(r.x()), float(r.y())}, {float(r.width()), float(r.height())}}; }

// Image flavours a paste looks for, best first.
constexpr ImageFormat IMAGE_READ_ORDER[] = {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Webp, ImageFormat::Gif,
                                            ImageFormat::Svg, ImageFormat::Bmp,  ImageFormat::Tiff};

// ServiceUnknown means nobody owns the notification name on the bus; it gets the same fixed text
// as a missing bus. Other errors carry the bus's own message.
NotificationAnswer notification_error(const QDBusError& e) {
    if (e.type() == QDBusError::ServiceUnknown) return std::unexpected(std::string(NOTIFICATIONS_UNAVAILABLE));
    return std::unexpected(fmt::format("桌面通知失败：{}", to_std(e.message())));
}

bool open_folder(const std::filesystem::path& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path_to_qstring(folder)));
}

}  // namespace

// Everything that needs Qt objects, kept out of the header.
struct QtServices::State {
    // Palette and theme changes reach the application object as events.
    struct PaletteFilter : QObject {
        std::function<void()> changed;
        // A filter on the application object sees the events of other objects too, hence the check
        // on `watched`.
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (watched == qGuiApp &&
                (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::ThemeChange) && changed)
                changed();
            // False lets the event travel on to its receiver.
            return false;
        }
    };

    // Empty when the session bus could not be reached; test it before making a call.
    std::optional<QDBusConnection> bus;
    std::optional<std::uint32_t> color_scheme;
    // The appearance watchers were last told, or the one found at construction.
    Appearance reported = Appearance::Light;
    std::unique_ptr<DbusSignalReceiver> setting_receiver;
    PaletteFilter palette_filter;
    // Parent of pending D-Bus watchers: they go with the services.
    QObject calls;
    // Dialogs delete themselves on close, which turns their QPointer null.
    std::vector<QPointer<QFileDialog>> dialogs;
    // Empty until GetCapabilities has answered.
    std::optional<bool> body_markup;  // the notification server reads markup
    std::vector<Menu> menus;
    std::function<void(ActionId)> menu_chosen;

    // One switch to dark can arrive twice, from the palette and from the portal. The first arrival
    // moves `reported` from Light to Dark and notifies; the second finds them equal and returns.
    void refresh_appearance() {
        Appearance now = system_appearance();
        if (now == reported) return;
        // Stored before the callbacks run, so a refresh triggered from inside a watcher does not
        // announce the same value again.
        reported = now;
        // A watcher may unwatch itself or another one while it runs.
        auto watchers = appearance_watchers();
        // The loop walks the copy and checks the live map: a watcher removed by an earlier one is
        // skipped, and one added meanwhile waits for the next change.
        for (auto& [id, fn] : watchers)
            if (appearance_watchers().contains(id) && fn) fn(now);
    }

    void take_color_scheme(std::optional<std::uint32_t> scheme) {
        color_scheme = scheme;
        refresh_appearance();
    }

    QDBusMessage read_message(const char* method) const {
        QDBusMessage m = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, PORTAL_SETTINGS, method);
        m << QString(APPEARANCE_NAMESPACE) << QString(COLOR_SCHEME_KEY);
        return m;
    }

    // Other errors, such as a timeout, must not count here, or a slow portal would be taken for an
    // old one.
    static bool unknown_method(const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ErrorMessage &&
               reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod";
    }

    // ReadOne first; portals older than it only know Read.
    void read_color_scheme() {
        const char* method = "ReadOne";
        // Blocks the constructor, so the short timeout applies to this call and to the fallback
        // below.
        QDBusMessage reply = bus->call(read_message(method), QDBus::Block, PORTAL_READ_TIMEOUT_MS);
        if (unknown_method(reply)) {
            method = "Read";
            reply = bus->call(read_message(method), QDBus::Block, PORTAL_READ_TIMEOUT_MS);
        }
        // Assigned directly rather than through take_color_scheme: the constructor sets `reported`
        // afterwards, so the first reading notifies nobody.
        if (reply.type() == QDBusMessage::ReplyMessage) color_scheme = color_scheme_from_reply(reply);
        else if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply")
            read_later(method);  // a portal still starting up answers late; that answer still counts
    }

    void read_later(const char* method) {
        // Asks again without the short timeout and without blocking.
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(read_message(method)), &calls);
        // Compared as text, since comparing the pointers would compare addresses. The retry with
        // "Read" makes this false, so the fallback happens at most once.
        bool read_one = std::string_view(method) == "ReadOne";
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, read_one](QDBusPendingCallWatcher* w) {
                             QDBusMessage reply = w->reply();
                             // Deletion is deferred because the watcher is still emitting the
                             // signal being handled.
                             w->deleteLater();
                             if (reply.type() == QDBusMessage::ReplyMessage)
                                 take_color_scheme(color_scheme_from_reply(reply));
                             else if (read_one && unknown_method(reply)) read_later("Read");
                         });
    }

    // Sends one notification; `done` later gets the id the server assigned or the error. Requires
    // a connected bus, which show_notification checks.
    void notify(const Notification& n, bool markup, std::function<void(NotificationAnswer)> done) {
        QDBusMessage m = QDBusMessage::createMethodCall(NOTIFICATIONS_SERVICE, NOTIFICATIONS_PATH,
                                                        NOTIFICATIONS_INTERFACE, "Notify");
        // A server that reads markup could take "<" in the body for a tag, while a plain one would
        // display the escapes literally.
        std::string body = markup ? escape_notification_markup(n.body) : n.body;
        // The C++ types decide the D-Bus signature: 0u goes out as an unsigned id, where a plain 0
        // would be signed and not match Notify. Id 0 replaces no earlier notification, and -1
        // leaves the expiry to the server.
        m << QString(NOTIFICATION_APP_NAME) << 0u << QString() << to_qstring(n.summary) << to_qstring(body)
          << QStringList() << QVariantMap() << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(m), &calls);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<std::uint32_t> reply = *w;
            w->deleteLater();
            if (done) done(reply.isError() ? notification_error(reply.error()) : NotificationAnswer(reply.value()));
        });
    }
};

QtServices::QtServices() : state_(std::make_unique<State>()) {
    current_services() = this;
    // Capturing the raw State pointer works because State sits on the heap and state_ is not
    // reassigned.
    state_->palette_filter.changed = [s = state_.get()] { s->refresh_appearance(); };
    if (qGuiApp) qGuiApp->installEventFilter(&state_->palette_filter);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        state_->bus = bus;
        // A signal that yields no scheme is ignored and the stored value stays, unlike a late read
        // reply, whose empty result overwrites it.
        state_->setting_receiver = std::make_unique<DbusSignalReceiver>([s = state_.get()](const QDBusMessage& m) {
            if (auto scheme = color_scheme_from_signal(m)) s->take_color_scheme(scheme);
        });
        // Subscribed before the first read, so a change made between the two is still heard.
        bus.connect(PORTAL_SERVICE, PORTAL_PATH, PORTAL_SETTINGS, "SettingChanged", state_->setting_receiver.get(),
                    SLOT(receive(QDBusMessage)));
        state_->read_color_scheme();
    }
    // Has to come after the read: this is the baseline later changes are measured against.
    state_->reported = system_appearance();
}

QtServices::~QtServices() {
    if (qGuiApp) qGuiApp->removeEventFilter(&state_->palette_filter);
    if (state_->bus && state_->setting_receiver)
        state_->bus->disconnect(PORTAL_SERVICE, PORTAL_PATH, PORTAL_SETTINGS, "SettingChanged",
                                state_->setting_receiver.get(), SLOT(receive(QDBusMessage)));
    // Dialogs still open answer nobody.
    for (auto& d : state_->dialogs)
        if (d) {
            // Disconnected first so that deleting the dialog cannot run its finished handler and
            // call the answer.
            QObject::disconnect(d, nullptr, nullptr, nullptr);
            delete d.data();
        }
    // A newer instance may have registered itself since; its pointer is left alone.
    if (current_services() == this) current_services() = nullptr;
}

bool QtServices::bus_connected() const { return state_->bus.has_value(); }
std::optional<std::uint32_t> QtServices::portal_color_scheme() const { return state_->color_scheme; }

std::unique_ptr<QtServices> make_services() { return std::make_unique<QtServices>(); }

// Gathers the flavours of one clipboard content into a single item: text, HTML and at most one
// image. Nothing usable gives nullopt.
std::optional<ClipboardItem> QtServices::read_from_clipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return std::nullopt;
    ClipboardItem item;
    bool has_metadata = data->hasFormat(CLIPBOARD_METADATA_MIME);
    // Metadata without text still makes a string entry, with empty text.
    if (data->hasText() || has_metadata) {
        ClipboardString s{to_std(data->text()), std::nullopt};
        if (has_metadata) s.metadata = data->data(CLIPBOARD_METADATA_MIME).toStdString();
        item.entries.push_back(std::move(s));
    }
    if (data->hasHtml()) item.entries.push_back(ClipboardHtml{to_std(data->html())});
    bool image = false;
    for (ImageFormat f : IMAGE_READ_ORDER) {
        QString mime = to_qstring(image_mime_type(f));
        if (!data->hasFormat(mime)) continue;
        QByteArray bytes = data->data(mime);
        // A flavour can be offered and yet deliver no bytes; the next one in the order is tried
        // then.
        if (bytes.isEmpty()) continue;
        item.entries.push_back(ClipboardImage{f, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        image = true;
        break;
    }
    if (!image && data->hasImage()) {
        // Only a decoded image (another Qt program's copy): hand it on as PNG.
        QImage img = qvariant_cast<QImage>(data->imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!img.isNull() && buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "PNG"))
            item.entries.push_back(
                ClipboardImage{ImageFormat::Png, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    if (item.entries.empty()) return std::nullopt;
    return item;
}

// The flavours go into one QMimeData, because a second setMimeData would replace the first. The
// image bytes are copied, so `item` need not outlive the call.
void QtServices::write_to_clipboard(const ClipboardItem& item) {
    auto* data = new QMimeData;
    if (const auto* s = item.string_entry()) {
        data->setText(to_qstring(s->text));
        if (s->metadata) data->setData(CLIPBOARD_METADATA_MIME, QByteArray::fromStdString(*s->metadata));
    }
    if (const auto* h = item.html_entry()) data->setHtml(to_qstring(h->html));
    if (const auto* i = item.image_entry())
        data->setData(to_qstring(image_mime_type(i->format)),
                      QByteArray(reinterpret_cast<const char*>(i->bytes.data()), qsizetype(i->bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);  // takes ownership
}

std::expected<QUrl, std::string> url_to_open(std::string_view url) {
    if (auto ok = check_open_url(url); !ok) return std::unexpected(ok.error());
    // Tolerant: "file://" + a path with spaces, as callers build it, is meant as written.
    QUrl q(to_qstring(url), QUrl::TolerantMode);
    // Something like "example.com/a" has no scheme and parses as a relative address, so it is
    // refused here if check_open_url let it pass.
    if (!q.isValid() || q.isRelative() || q.scheme().isEmpty())
        return std::unexpected(fmt::format("不是完整的链接地址：{}", url));
    return q;
}

std::expected<void, std::string> QtServices::open_url(std::string_view url) {
    auto q = url_to_open(url);
    if (!q) return std::unexpected(q.error());
    // The desktop's opener (portal or xdg-open) is started with an argument
    // list; nothing goes through a shell.
    if (!QDesktopServices::openUrl(*q)) return std::unexpected(fmt::format("无法打开链接：{}", url));
    return {};
}

// Success means the request was handed over. With a bus, the file manager's error arrives after
// the return and leads to the folder being opened, without telling the caller.
std::expected<void, std::string> QtServices::reveal_path(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::unexpected(fmt::format("不是绝对路径：{}", path.string()));
    if (!state_->bus) {
        if (!open_folder(path.parent_path()))
            return std::unexpected(fmt::format("无法打开文件夹：{}", path.parent_path().string()));
        return {};
    }
    QDBusMessage m =
        QDBusMessage::createMethodCall(FILE_MANAGER_SERVICE, FILE_MANAGER_PATH, FILE_MANAGER_INTERFACE, "ShowItems");
    m << QStringList{QUrl::fromLocalFile(path_to_qstring(path)).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(state_->bus->asyncCall(m), &state_->calls);
    // Without a file manager on the bus, the folder itself is opened.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder = path.parent_path()](QDBusPendingCallWatcher* w) {
                         if (w->isError()) open_folder(folder);
                         w->deleteLater();
                     });
    return {};
}

QString name_filter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (std::string_view e : extensions) {
        // One prefix is stripped, so "*.md", ".md" and "md" all become "md".
        if (e.starts_with("*.")) e.remove_prefix(2);
        else if (e.starts_with('.')) e.remove_prefix(1);
        // A space or a parenthesis would break the filter's syntax. A dot inside is refused as
        // well, so "tar.gz" is left out.
        bool ok = !e.empty() && std::all_of(e.begin(), e.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '+';
        });
        if (!ok) continue;
        // Filters match case-sensitively here; "A.MD" should still show.
        for (const QString& p : {"*." + to_qstring(e).toLower(), "*." + to_qstring(e).toUpper()})
            if (!patterns.contains(p)) patterns << p;
    }
    // Also reached when the extensions given were all rejected; the dialog then shows every file.
    if (patterns.isEmpty()) return {};
    return "(" + patterns.join(' ') + ")";
}

QStringList name_filters(const PathPromptOptions& options) {
    QString patterns = name_filter(options.extensions);
    // Without patterns the all-files choice is dropped too, as there is nothing to switch from.
    if (patterns.isEmpty()) return {};
    // The name "Markdown" with "md" gives "Markdown (*.md *.MD)"; without a name the parenthesised
    // patterns stand alone.
    QStringList filters{options.filter_name.empty() ? patterns : to_qstring(options.filter_name) + " " + patterns};
    if (options.all_files_name) filters << to_qstring(*options.all_files_name) + " (*)";
    return filters;
}

namespace {

// The dialog has no parent and frees itself on close; callers keep just a QPointer to it.
QFileDialog* new_dialog(const std::string& title, const std::optional<std::string>& prompt,
                        const std::filesystem::path& dir) {
    auto* dialog = new QFileDialog(nullptr, to_qstring(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dir.empty()) dialog->setDirectory(path_to_qstring(dir));
    if (prompt) dialog->setLabelText(QFileDialog::Accept, to_qstring(*prompt));
    return dialog;
}

}  // namespace

void QtServices::prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer)> answer) {
    QFileDialog* dialog = new_dialog(options.title, options.prompt, options.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Folder mode picks a single folder, so `multiple` has no effect here.
    if (options.directories && !options.files) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        // One dialog cannot pick files and folders at once; files win.
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        QStringList filters = name_filters(options);
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
    }
    // Finished fires on cancel as well, and the answer then gets an empty list. The selection is
    // read here, while the dialog still exists.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::vector<std::filesystem::path> paths;
        if (result == QDialog::Accepted)
            for (const QString& f : dialog->selectedFiles()) paths.push_back(path_from_qstring(f));
        if (answer) answer(std::move(paths));
    });
    state_->dialogs.emplace_back(dialog);
    // Drops entries of dialogs that have deleted themselves, which keeps the list from growing
    // with each prompt.
    std::erase_if(state_->dialogs, [](const QPointer<QFileDialog>& d) { return d.isNull(); });
    // Returns at once; the answer comes later from the event loop.
    dialog->open();
}

void QtServices::prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer)> answer) {
    QFileDialog* dialog = new_dialog(options.title, options.prompt, options.directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // selectFile also accepts paths, so the suggestion goes through safe_file_name first.
    if (!options.suggested_name.empty()) dialog->selectFile(to_qstring(safe_file_name(options.suggested_name)));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::optional<std::filesystem::path> path;
        QStringList files = dialog->selectedFiles();
        // The dialog can report a file name even when cancelled, so the result decides; otherwise
        // the answer is an empty optional.
        if (result == QDialog::Accepted && !files.isEmpty()) path = path_from_qstring(files.first());
        if (answer) answer(std::move(path));
    });
    state_->dialogs.emplace_back(dialog);
    std::erase_if(state_->dialogs, [](const QPointer<QFileDialog>& d) { return d.isNull(); });
    dialog->open();
}

std::vector<Display> QtServices::displays() {
    std::vector<Display> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    QList<QScreen*> screens = QGuiApplication::screens();
    // Moves the primary screen to the front. Ids are positions in this list: with screens A and B
    // and B primary, B gets 0 and A gets 1, so an id may shift when screens change.
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens)
        out.push_back(Display{std::uint32_t(out.size()), to_std(s->name()), to_bounds(s->geometry()),
                              to_bounds(s->availableGeometry()), float(s->devicePixelRatio()), s == primary});
    return out;
}

void QtServices::set_menus(const std::vector<Menu>& menus, std::function<void(ActionId)> chosen) {
    state_->menus = menus;
    state_->menu_chosen = std::move(chosen);
}

void QtServices::show_notification(const Notification& notification, std::function<void(NotificationAnswer)> done) {
    if (!state_->bus) {
        // Here `done` runs before show_notification returns; on the bus paths it runs later.
        if (done) done(std::unexpected(std::string(NOTIFICATIONS_UNAVAILABLE)));
        return;
    }
    if (state_->body_markup) {
        state_->notify(notification, *state_->body_markup, std::move(done));
        return;
    }
    // Asked once: whether the server reads markup decides how the body is sent.
    QDBusMessage caps = QDBusMessage::createMethodCall(NOTIFICATIONS_SERVICE, NOTIFICATIONS_PATH,
                                                       NOTIFICATIONS_INTERFACE, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(state_->bus->asyncCall(caps), &state_->calls);
    // The raw pointer stays valid in the handler, since the watcher is a child of State::calls and
    // goes with it.
    State* s = state_.get();
    // The notification is copied because the caller's reference ends before the reply; `mutable`
    // allows `done` to be moved on to notify.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [s, notification, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                         QDBusPendingReply<QStringList> reply = *w;
                         w->deleteLater();
                         // body_markup stays empty on an error, so the next notification asks
                         // again.
                         if (reply.isError()) {
                             if (done) done(notification_error(reply.error()));
                             return;
                         }
                         s->body_markup = reply.value().contains("body-markup");
                         s->notify(notification, *s->body_markup, std::move(done));
                     });
}

// Computed afresh on each call from the palette and the last scheme heard, so it also works with
// no services running.
Appearance system_appearance() {
    Appearance palette = palette_appearance();
    QtServices* s = current_services();
    return s ? appearance_from_scheme(s->portal_color_scheme(), palette) : palette;
}

// Ids start at 1. `fn` is not called with the current value; callers read system_appearance() for
// that.
std::size_t watch_appearance(std::function<void(Appearance)> fn) {
    static std::size_t next = 0;
    appearance_watchers().emplace(++next, std::move(fn));
    return next;
}

// An unknown id is ignored, and a watcher may call this while it runs.
void unwatch_appearance(std::size_t id) { appearance_watchers().erase(id); }

}  // namespace fw::platform::qt
