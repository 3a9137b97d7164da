/*
 * Checks how web images are fetched: the command line, the temporary file, the cached result and
 * the sharing of work between threads. Tests that download build a Fixture, whose folder holds a
 * script run in place of curl, the image it serves and the log it appends to. The script finds
 * body and log beside itself, so no network is needed and tests do not mix. Counting log lines
 * afterwards tells how often a download really ran.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/media/media.hpp"
#include "tests/core/media/helpers.hpp"

namespace velto {
namespace {

using namespace media_test;

// A stand-in for curl: logs its arguments, waits when asked, and writes
// the body named by the address's last component into the -o file.
constexpr std::string_view FAKE_CURL = R"(#!/bin/sh
dir=$(dirname "$0")
out=""; url=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out="$2"; shift ;;
    --url) url="$2"; shift ;;
  esac
  shift
done
echo "$out" >> "$dir/log"
case "$url" in
  *slow*) sleep 0.3 ;;
esac
case "$url" in
  *fail*) printf 'partial' > "$out"; exit 22 ;;
  *text*) printf 'not an image' > "$out"; exit 0 ;;
esac
cp "$dir/body" "$out"
exit 0
)";

struct Fixture {
    fs::path dir;
    image::DownloadContext ctx;

    explicit Fixture(std::string_view name) : dir(scratch(name)) {
        write_file(dir / "curl", FAKE_CURL);
        fs::permissions(dir / "curl", fs::perms::owner_all);
        // A real PNG header, since a body that is not an image makes the download fail.
        write_file(dir / "body", png_bytes(10, 10));
        ctx.curl = (dir / "curl").string();
    }
    // One line per run of the script, in order; empty when it has not run, as the log does not
    // exist yet.
    std::vector<std::string> log() const {
        std::ifstream in(dir / "log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The folder must exist, or the iterator throws.
    std::vector<fs::path> leftovers(const fs::path& folder) const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() == ".part") out.push_back(e.path());
        }
        return out;
    }
};

TEST(Download, ArgumentsNeverLetTheAddressBeAnOption) {
    image::DownloadContext ctx;
    // An address that begins with a dash would be read by curl as an option. Placed right after
    // --url it is taken as that option's value, so the whole list is compared in order.
    auto args = image::curl_arguments(ctx, "/c/remote/x.1.part", "-K/etc/passwd");
    std::vector<std::string> want = {"curl",         "-fsSL",   "--max-time",         "60",
                                     "--globoff",    "--proto", "=http,https",        "--proto-redir",
                                     "=http,https",  "-o",      "/c/remote/x.1.part", "--url",
                                     "-K/etc/passwd"};
    EXPECT_EQ(args, want);
}

TEST(Download, TemporaryFileIsCheckedThenRenamedOrRemoved) {
    Fixture fx("temp");
    image::WebDownloads downloads(4);
    auto remote = fx.dir / "assets" / "remote";  // created by the first download
    struct Case {
        std::string address;
        bool ok;
    };
    // The good address comes first because it creates the remote folder that leftovers() walks.
    // The second fails by exit status after writing part of a body; the third exits with 0 but
    // delivers text, so the status alone cannot decide success.
    std::vector<Case> cases = {
        {"https://example.com/good.png", true},
        {"https://example.com/fail.png", false},
        {"https://example.com/text.png", false},
    };
    for (const auto& c : cases) {
        auto dest = remote / image::cache_name(c.address);
        EXPECT_EQ(downloads.download_web_image(fx.ctx, c.address, dest), c.ok) << c.address;
        EXPECT_EQ(fs::exists(dest), c.ok) << c.address;
        EXPECT_TRUE(fx.leftovers(remote).empty()) << c.address;
    }
    auto log = fx.log();
    // The cases have three different addresses, so none can be answered from the cache and each
    // adds one line.
    ASSERT_EQ(log.size(), 3u);
    // Each job wrote beside its destination under a name of its own.
    for (std::size_t i = 0; i < log.size(); ++i) {
        fs::path part(log[i]);
        EXPECT_EQ(part.parent_path(), remote);
        EXPECT_EQ(part.extension(), ".part");
        EXPECT_TRUE(part.filename().string().starts_with(image::cache_name(cases[i].address) + "."));
    }
    EXPECT_NE(log[0], fx.log()[1]);

    // The cached file is found without running curl again.
    auto good = cases[0].address;
    EXPECT_TRUE(downloads.download_web_image(fx.ctx, good, remote / image::cache_name(good)));
    // Still three lines, where another run would have made four.
    EXPECT_EQ(fx.log().size(), 3u);

    // A missing curl is a failed download, not a crash.
    image::DownloadContext none{(fx.dir / "no-curl").string()};
    EXPECT_FALSE(downloads.download_web_image(none, "https://example.com/x.png", remote / "x"));
}

TEST(Download, OneJobPerAddressInFlight) {
    Fixture fx("inflight");
    image::WebDownloads downloads(4);
    const std::string address = "https://example.com/slow.png";
    auto dest = fx.dir / "remote" / image::cache_name(address);
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    // The script sleeps 0.3 seconds for this address, which gives the other threads time to arrive
    // while the first job runs. All three must report success from a single run.
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (downloads.download_web_image(fx.ctx, address, dest)) ++succeeded;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(succeeded, 3);
    EXPECT_EQ(fx.log().size(), 1u);
}

TEST(Download, BoundedNumberAtOnce) {
    Fixture fx("bounded");
    // curl records how many copies run at the same moment.
    write_file(fx.dir / "curl", std::string(R"(#!/bin/sh
dir=$(dirname "$0")
for a; do case "$prev" in -o) out="$a" ;; esac; prev="$a"; done
mkdir "$dir/running.$$"
ls -d "$dir"/running.* | wc -l >> "$dir/log"
sleep 0.2
rmdir "$dir/running.$$"
cp "$dir/body" "$out"
)"));
    image::WebDownloads downloads(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value because the loop changes it while threads run. Distinct
        // addresses keep the jobs from being joined into one.
        threads.emplace_back([&, i] {
            auto address = fmt::format("https://example.com/{}.png", i);
            EXPECT_TRUE(downloads.download_web_image(fx.ctx, address, fx.dir / "remote" / image::cache_name(address)));
        });
    }
    for (auto& t : threads) t.join();
    auto log = fx.log();
    ASSERT_EQ(log.size(), 5u);
    // Only the upper limit is checked; a slow machine may never reach two. stoi skips blanks that
    // wc may put before the number.
    for (const auto& line : log) EXPECT_LE(std::stoi(line), 2) << line;
}

}  // namespace
}  // namespace velto
