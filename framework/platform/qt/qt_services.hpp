#pragma once
// Qt and D-Bus backed desktop services (private to framework/platform/qt).

#include <cstddef>
#include <functional>
#include <memory>

#include "framework/app/platform.hpp"
#include "framework/app/services.hpp"

namespace fw::platform::qt {

class QtServices : public PlatformServices {
public:
    ~QtServices() override = default;
};

std::unique_ptr<QtServices> make_services();

// The desktop's light or dark preference, kept current.
Appearance system_appearance();
// `fn` runs on the UI thread whenever the preference changes; the returned id
// removes it again.
std::size_t watch_appearance(std::function<void(Appearance)> fn);
void unwatch_appearance(std::size_t id);

}  // namespace fw::platform::qt
