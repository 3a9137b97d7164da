#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// Each target has a dictionary of quoted tokens; a raw control character
// in one (a tab, say) makes the engine warn on every execution.
TEST(FuzzCorpora, EveryTargetHasADictionaryWithoutControlCharacters) {
    for (std::string_view target : fuzz::target_names()) {
        const fs::path path = fs::path(VELTO_FIXTURES) / "fuzz" / (std::string(target) + ".dict");
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::size_t tokens = 0;
        for (std::string line; std::getline(in, line);) {
            const auto control =
                std::find_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            EXPECT_EQ(control, line.end()) << target << ": " << line;
            if (line.empty() || line.front() == '#') continue;
            EXPECT_TRUE(line.size() >= 2 && line.front() == '"' && line.back() == '"') << target << ": " << line;
            ++tokens;
        }
        EXPECT_GE(tokens, 10u) << target;
    }
}

TEST(FuzzCorpora, UnknownTargetsAreProblems) { EXPECT_NE(fuzz::check("nothing", ""), ""); }

}  // namespace
