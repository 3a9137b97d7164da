#pragma once
// D-Bus pieces of the desktop services (private to framework/platform/qt): the
// names of the desktop interfaces we speak to, the readers of their replies,
// and a receiver that turns a D-Bus signal into a callback.

#include <cstdint>
#include <functional>
#include <optional>

#include <QDBusMessage>
#include <QObject>

#include "framework/app/platform.hpp"

namespace fw::platform::qt {

inline constexpr const char* PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
inline constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
inline constexpr const char* PORTAL_SETTINGS = "org.freedesktop.portal.Settings";
inline constexpr const char* APPEARANCE_NAMESPACE = "org.freedesktop.appearance";
inline constexpr const char* COLOR_SCHEME_KEY = "color-scheme";

inline constexpr const char* NOTIFICATIONS_SERVICE = "org.freedesktop.Notifications";
inline constexpr const char* NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
inline constexpr const char* NOTIFICATIONS_INTERFACE = "org.freedesktop.Notifications";

inline constexpr const char* FILE_MANAGER_SERVICE = "org.freedesktop.FileManager1";
inline constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
inline constexpr const char* FILE_MANAGER_INTERFACE = "org.freedesktop.FileManager1";

// The colour-scheme number of a Settings.ReadOne reply (a variant holding the
// number) or of the older Settings.Read reply (a variant holding a variant
// holding it). Nothing for an error reply or any other shape.
std::optional<std::uint32_t> color_scheme_from_reply(const QDBusMessage& reply);
// The number a SettingChanged signal carries when it is the colour scheme.
std::optional<std::uint32_t> color_scheme_from_signal(const QDBusMessage& signal);
// 1 asks for dark, 2 for light; 0 (no preference), other numbers and nothing
// leave it to the palette.
Appearance appearance_from_scheme(std::optional<std::uint32_t> scheme, Appearance palette);

// QtDBus delivers signals only to slots; this one hands them to a function.
class DbusSignalReceiver : public QObject {
    Q_OBJECT
public:
    explicit DbusSignalReceiver(std::function<void(const QDBusMessage&)> fn) : fn_(std::move(fn)) {}

public Q_SLOTS:
    void receive(const QDBusMessage& message) {
        if (fn_) fn_(message);
    }

private:
    std::function<void(const QDBusMessage&)> fn_;
};

}  // namespace fw::platform::qt
