#pragma once
// The real platform over Qt. This header names no Qt type, so any module may
// create it.

#include <memory>

#include "framework/app/platform.hpp"

namespace fw::platform::qt {

// Creates the Qt application object on first use (the UI thread is the
// calling thread).
std::unique_ptr<Platform> make_platform();

}  // namespace fw::platform::qt
