#include <cstdio>

#include "core/store/files.hpp"
#include "core/update/update.hpp"

int main(int argc, char** argv) {
    // A restart that installs a downloaded update runs before anything else
    // and never opens the library.
    if (auto rc = velto::update::handle_apply_update(argc, argv)) return *rc;

    auto root = velto::store::library_root();
    std::fprintf(stderr, "velto.md: library folder %s\n", root.c_str());
    return 0;
}
