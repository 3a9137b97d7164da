#pragma once
// Desktop services a platform offers beyond its windows. Nothing here names a
// Qt type; the test platform keeps a fake that tests can inspect.

namespace fw {

class PlatformServices {
public:
    virtual ~PlatformServices() = default;
};

}  // namespace fw
