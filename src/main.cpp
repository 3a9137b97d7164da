#include <cstdio>

#include "core/store/files.hpp"

int main() {
    auto root = velto::store::library_root();
    std::fprintf(stderr, "velto.md: library folder %s\n", root.c_str());
    return 0;
}
