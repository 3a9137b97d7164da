#include "framework/platform/qt/qt_services.hpp"

namespace fw::platform::qt {

std::unique_ptr<QtServices> make_services() { return std::make_unique<QtServices>(); }

}  // namespace fw::platform::qt
