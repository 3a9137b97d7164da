#pragma once
// Desktop services a platform offers beyond its windows: the clipboard,
// opening addresses, file dialogs, displays, the menu bar and notifications.
// Nothing here names a Qt type; the test platform keeps a fake that tests can
// inspect. Views reach these through the App (app.hpp), which also makes the
// asynchronous answers arrive as tasks on the UI thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.hpp"
#include "framework/input/actions.hpp"

namespace fw {

// The flavour under which a text entry's metadata travels beside its text, so
// a copy inside the application round-trips what the text alone cannot carry
// while other programs still see the text.
inline constexpr const char* CLIPBOARD_METADATA_MIME = "application/x-velto-md-metadata";

// Text, with optional metadata: a JSON text written and read back as it is.
struct ClipboardString {
    std::string text;
    std::optional<std::string> metadata;
    bool operator==(const ClipboardString&) const = default;
};

enum class ImageFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff };

struct ClipboardImage {
    ImageFormat format = ImageFormat::Png;
    std::vector<std::uint8_t> bytes;  // the encoded file
    bool operator==(const ClipboardImage&) const = default;
};

struct ClipboardHtml {
    std::string html;
    bool operator==(const ClipboardHtml&) const = default;
};

using ClipboardEntry = std::variant<ClipboardString, ClipboardImage, ClipboardHtml>;

// What the clipboard holds: entries of different kinds side by side. The system
// clipboard keeps one entry of each kind; when an item holds several of a kind,
// the first one is written.
struct ClipboardItem {
    std::vector<ClipboardEntry> entries;
    bool operator==(const ClipboardItem&) const = default;

    static ClipboardItem from_text(std::string text, std::optional<std::string> metadata = std::nullopt);
    // Text for other programs plus the same content as HTML.
    static ClipboardItem from_html(std::string text, std::string html);

    // The first entry of each kind, if any.
    const ClipboardString* string_entry() const;
    const ClipboardImage* image_entry() const;
    const ClipboardHtml* html_entry() const;
    std::optional<std::string> text() const;
    std::optional<std::string> metadata() const;
    std::optional<std::string> html() const;
};

// The MIME type of a format ("image/png").
std::string_view image_mime_type(ImageFormat format);

// Accepts only an absolute address: a scheme followed by ':' and something,
// and for "file:" an absolute path. Which schemes may be opened is the caller's
// choice; this only refuses what no handler could take as meant.
std::expected<void, std::string> check_open_url(std::string_view url);

struct PathPromptOptions {
    bool files = true;
    bool directories = false;
    bool multiple = false;
    std::string title;                    // empty: the dialog's own
    std::optional<std::string> prompt;    // the confirm button's label
    std::filesystem::path directory;      // start folder; empty: the dialog's default
    std::vector<std::string> extensions;  // offered filter ("md", "txt"); empty: every file
    std::string filter_name;              // the extensions' filter's name ("Images"); empty: unnamed
    // The name of a second choice that shows every file; none: the
    // extensions' filter alone.
    std::optional<std::string> all_files_name;
    bool operator==(const PathPromptOptions&) const = default;
};

struct NewPathOptions {
    std::string title;
    std::optional<std::string> prompt;
    std::filesystem::path directory;
    std::string suggested_name;
    bool operator==(const NewPathOptions&) const = default;
};

// Chosen paths in the dialog's order; an empty list means cancelled.
using PathsAnswer = std::expected<std::vector<std::filesystem::path>, std::string>;
// The chosen path; nothing means cancelled.
using NewPathAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// Keeps a suggested file name a single name: separators become '_', so a name
// taken from a document cannot start the dialog in another folder.
std::string safe_file_name(std::string_view name);

struct Display {
    std::uint32_t id = 0;  // position in the platform's list at the time of asking
    std::string name;
    Bounds bounds;     // on the desktop, logical pixels
    Bounds work_area;  // without panels and docks
    float scale_factor = 1;
    bool primary = false;
    bool operator==(const Display&) const = default;
};

// The display that holds most of `bounds` (the nearest one when none overlaps);
// nothing for an empty list.
std::optional<Display> display_for_bounds(const std::vector<Display>& displays, const Bounds& bounds);
// `size` centred on the display's bounds; at the origin without a display.
Bounds centered_bounds(const std::optional<Display>& display, Size size);

// Editing commands a platform may tie a menu item to.
enum class OsAction : std::uint8_t { Cut, Copy, Paste, SelectAll, Undo, Redo };
// Submenus the platform fills itself.
enum class SystemMenuType : std::uint8_t { Services };

struct MenuAction {
    std::string label;
    ActionId action = 0;
    std::optional<OsAction> os_action;
    bool operator==(const MenuAction&) const = default;
};
struct MenuSeparator {
    bool operator==(const MenuSeparator&) const = default;
};
struct MenuSystemSubmenu {
    std::string label;
    SystemMenuType kind = SystemMenuType::Services;
    bool operator==(const MenuSystemSubmenu&) const = default;
};
using MenuItem = std::variant<MenuAction, MenuSeparator, MenuSystemSubmenu>;

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    bool operator==(const Menu&) const = default;
};

inline constexpr const char* NOTIFICATION_APP_NAME = "velto.md";
inline constexpr const char* NOTIFICATIONS_UNAVAILABLE = "桌面通知服务不可用";

struct Notification {
    std::string summary;
    std::string body;  // plain text
    bool operator==(const Notification&) const = default;
};
// The id the desktop gave the notification.
using NotificationAnswer = std::expected<std::uint32_t, std::string>;

// Notification servers that read markup in the body would take '<' and '&'
// from a document as tags; this keeps the text as it was written.
std::string escape_notification_markup(std::string_view text);

// Answers arrive on the UI thread. An implementation may answer from inside
// the call; the App then delivers the answer after the call has returned.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // What the clipboard holds now; nothing when it is empty.
    virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
    virtual void write_to_clipboard(const ClipboardItem& item) = 0;

    // Hands an absolute address to the desktop's handler (never a shell).
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
    // Shows the file or folder selected in the file manager.
    virtual std::expected<void, std::string> reveal_path(const std::filesystem::path& path) = 0;

    virtual void prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer)> answer) = 0;
    virtual void prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer)> answer) = 0;

    // Primary display first.
    virtual std::vector<Display> displays() = 0;

    // Replaces the menu bar; `chosen` runs when the user picks an action item.
    virtual void set_menus(const std::vector<Menu>& menus, std::function<void(ActionId)> chosen) = 0;

    // `done` (may be empty) learns whether the desktop took it.
    virtual void show_notification(const Notification& notification, std::function<void(NotificationAnswer)> done) = 0;

    // Hiding the other programs and showing them all again: desktops without
    // such a request (this one) ignore them.
    virtual void hide_other_apps() {}
    virtual void unhide_other_apps() {}
};

}  // namespace fw
