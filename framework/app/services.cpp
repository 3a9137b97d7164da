#include "framework/app/services.hpp"

namespace fw {}  // namespace fw
