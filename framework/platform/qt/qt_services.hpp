#pragma once
// Qt and D-Bus backed desktop services (private to framework/platform/qt).

#include <memory>

#include "framework/app/services.hpp"

namespace fw::platform::qt {

class QtServices : public PlatformServices {
public:
    ~QtServices() override = default;
};

std::unique_ptr<QtServices> make_services();

}  // namespace fw::platform::qt
