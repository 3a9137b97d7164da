#include "framework/platform/qt/qt_services.hpp"

#include <map>

#include <QGuiApplication>
#include <QPalette>

namespace fw::platform::qt {
namespace {

std::map<std::size_t, std::function<void(Appearance)>>& appearance_watchers() {
    static std::map<std::size_t, std::function<void(Appearance)>> watchers;
    return watchers;
}

}  // namespace

std::unique_ptr<QtServices> make_services() { return std::make_unique<QtServices>(); }

Appearance system_appearance() {
    // The palette's window colour tells when nothing better is known.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

std::size_t watch_appearance(std::function<void(Appearance)> fn) {
    static std::size_t next = 0;
    appearance_watchers().emplace(++next, std::move(fn));
    return next;
}

void unwatch_appearance(std::size_t id) { appearance_watchers().erase(id); }

}  // namespace fw::platform::qt
