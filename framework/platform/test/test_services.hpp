#pragma once
// The test platform's desktop services: in-memory and inspectable.

#include "framework/app/services.hpp"

namespace fw {

class TestServices : public PlatformServices {
public:
    ~TestServices() override = default;
};

}  // namespace fw
