// The long form of the library's crash test: kills a saving child with
// SIGKILL again and again (1,000 times unless told otherwise) and checks the
// library after every kill, on a real disk by default.
//
//   store_crash_soak [kills] [folder] [window-ms] [seed]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/core/store/crash_harness.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const auto window = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 200);
    const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::stoul(argv[4]) : 1);

    std::string tmpl = (base / "velto-crash-soak-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path root = tmpl;
    const auto start = std::chrono::steady_clock::now();
    store_test::CrashFigures figures = store_test::run_crash_rounds(root, kills, seed, window);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("folder %s, window %lld ms, seed %u\n", base.c_str(), static_cast<long long>(window.count()), seed);
    std::printf(
        "kills %d in %.1f s: saves completed %llu, disk held the unreported save %d times, "
        "document temporary left %d times, killed during start-up %d times\n",
        figures.kills, secs, static_cast<unsigned long long>(figures.saves), figures.in_flight, figures.temporaries,
        figures.during_start);
    if (figures.fault) {
        std::printf("FAULT: %s (library kept at %s)\n", figures.fault->c_str(), root.c_str());
        return 1;
    }
    std::printf("result: every kill left a library that opened cleanly with the last or the next save\n");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
