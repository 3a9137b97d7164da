#include "framework/platform/test/test_services.hpp"

namespace fw {}  // namespace fw
