#pragma once
// Qt and D-Bus backed desktop services (private to framework/platform/qt).
//
// The clipboard is read afresh on every call. Dialogs are the widgets'
// QFileDialog opened without a nested event loop (or the desktop's own, when
// Qt's platform theme offers one). The light or dark preference comes from the
// desktop portal's colour-scheme setting, watched for changes, with the
// palette's lightness when the portal or the session bus is missing or has no
// preference. Notifications and revealing files go over the session bus.
//
// Menu bar: windows draw their own caption, and this desktop has no menu bar
// of its own for such windows, so the menus are only kept; the application
// draws them from App::menus().

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "framework/app/platform.hpp"
#include "framework/app/services.hpp"

namespace fw::platform::qt {

class QtServices : public PlatformServices {
public:
    // Connects to the session bus and reads the colour scheme, waiting at most
    // PORTAL_READ_TIMEOUT_MS for the portal; a later answer still counts.
    QtServices();
    ~QtServices() override;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    static constexpr int PORTAL_READ_TIMEOUT_MS = 250;

    std::optional<ClipboardItem> read_from_clipboard() override;
    void write_to_clipboard(const ClipboardItem& item) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;
    void prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer)> answer) override;
    void prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer)> answer) override;
    std::vector<Display> displays() override;
    void set_menus(const std::vector<Menu>& menus, std::function<void(ActionId)> chosen) override;
    void show_notification(const Notification& notification, std::function<void(NotificationAnswer)> done) override;

    // Whether the session bus could be reached.
    bool bus_connected() const;
    // The portal's colour scheme as last heard; nothing when unknown.
    std::optional<std::uint32_t> portal_color_scheme() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

std::unique_ptr<QtServices> make_services();

// The desktop's light or dark preference, kept current.
Appearance system_appearance();
// `fn` runs on the UI thread whenever the preference changes; the returned id
// removes it again.
std::size_t watch_appearance(std::function<void(Appearance)> fn);
void unwatch_appearance(std::size_t id);

// The address as Qt will open it, or why it will not.
std::expected<QUrl, std::string> url_to_open(std::string_view url);
// The file dialog's filter for these extensions ("md" or ".md" or "*.md"):
// "(*.md *.MD)"; names with characters a filter cannot hold are left out, and
// an empty result means every file.
QString name_filter(const std::vector<std::string>& extensions);
// The filters an open dialog offers, first selected: the named extensions'
// filter, then every file when the options name that choice. Empty: no
// filter, every file shows.
QStringList name_filters(const PathPromptOptions& options);

}  // namespace fw::platform::qt
