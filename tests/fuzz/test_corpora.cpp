#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/checks.hpp"

using namespace velto;
namespace fs = std::filesystem;

namespace {

// Every fuzz target's seed corpus passes the target's own check, so the long
// runs by hand start from inputs the code takes, and the corpus stays a test.
TEST(FuzzCorpora, EverySeedPassesItsTargetsCheck) {
    for (std::string_view target : fuzz::target_names()) {
        const fs::path dir = fs::path(VELTO_FIXTURES) / "fuzz" / target;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        std::vector<fs::path> seeds;
        for (const auto& entry : fs::directory_iterator(dir)) seeds.push_back(entry.path());
        std::sort(seeds.begin(), seeds.end());
        EXPECT_GE(seeds.size(), 3u) << target;
        for (const auto& path : seeds) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(fuzz::check(target, bytes.str()), "") << target << ": " << path.filename();
        }
    }
}

TEST(FuzzCorpora, UnknownTargetsAreProblems) { EXPECT_NE(fuzz::check("nothing", ""), ""); }

}  // namespace
