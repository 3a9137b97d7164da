// The second process of the library's crash, full-disk and two-instance
// tests. Each mode does what one running instance of the application would
// do and reports over its standard output, one line per step.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/resource.h>

#include <fmt/format.h>

#include "core/store/documents.hpp"
#include "core/store/files.hpp"
#include "core/store/store.hpp"
#include "crash_harness.hpp"
#include "store_fixture.hpp"

using namespace velto;
using store_test::CRASH_DOC_ID;
using store_test::report;

namespace {

model::Document titled(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

std::string outcome(const std::expected<void, std::string>& r) { return r ? "ok" : "error " + r.error(); }

// Writes beyond `limit` bytes fail with EFBIG instead of killing the
// process, as they do on a full disk.
void limit_file_size(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

int full_disk(const std::filesystem::path& root, std::string_view op, rlim_t limit, std::uint64_t seq) {
    auto store = store::open_library_at(root);
    if (!store) {
        report("error " + store.error());
        return 1;
    }
    if (op == "save" && !store::open_document(*store, CRASH_DOC_ID, false)) {
        report("error the document does not open");
        return 1;
    }
    auto run = [&]() -> std::expected<void, std::string> {
        if (op == "save") {
            auto saved = store::save_document_locked(*store, CRASH_DOC_ID, store_test::crash_document(seq));
            if (!saved) return std::unexpected(saved.error());
            return {};
        }
        if (op == "create") {
            auto id = store::create_document_with(*store, store_test::crash_document(seq));
            if (!id) return std::unexpected(id.error());
            return {};
        }
        return store_test::move_to_trash(*store, CRASH_DOC_ID);
    };
    limit_file_size(limit);
    report(outcome(run()));
    std::string line;
    if (std::getline(std::cin, line) && line == "retry") {
        limit_file_size(RLIM_INFINITY);
        report(outcome(run()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "full-disk" && argc == 6)
        return full_disk(argv[2], argv[3], static_cast<rlim_t>(std::stoull(argv[4])), std::stoull(argv[5]));

    if (mode == "hold-lock" && argc == 3) {
        // Holds the lock until told to go on, then saves a new document
        // under it, as one locked operation of a first instance.
        auto store = store::open_library_at(argv[2]);
        if (!store) return 1;
        auto guard = store::lock_library(*store);
        report(guard ? "locked" : "unlocked");
        std::string line;
        std::getline(std::cin, line);
        auto saved = store::save_document(*store, "first-instance", titled("第一个实例"));
        if (guard) guard->release();
        report(saved ? "released" : "error " + saved.error());
        return 0;
    }
    if (mode == "pin" && argc == 4) {
        auto store = store::open_library_at(argv[2]);
        if (!store) return 1;
        report("opened");
        report(outcome(store::set_pinned(*store, argv[3], true)));
        return 0;
    }
    if (mode == "create-pinned" && argc == 5) {
        // Many short locked operations, as a busy second instance makes.
        auto store = store::open_library_at(argv[2]);
        if (!store) return 1;
        const int count = std::stoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            auto id = store::create_document_with(*store, titled(fmt::format("{}-{}", argv[3], i)));
            if (!id) {
                report("error " + id.error());
                return 1;
            }
            if (auto pinned = store::set_pinned(*store, *id, true); !pinned) {
                report("error " + pinned.error());
                return 1;
            }
        }
        report("ok");
        return 0;
    }
    if (mode == "write-many" && argc == 6) {
        // The same file written again and again without the library lock,
        // as settings and preferences are.
        const std::string bytes(std::stoul(argv[5]), argv[3][0]);
        const int count = std::stoi(argv[4]);
        int failures = 0;
        std::string first_error;
        for (int i = 0; i < count; ++i) {
            if (auto w = store::write_atomic(argv[2], bytes); !w) {
                if (failures++ == 0) first_error = w.error();
            }
        }
        report(failures == 0 ? "ok" : fmt::format("error {} failed writes, the first: {}", failures, first_error));
        return 0;
    }
    std::cerr << "usage: store_crash_child MODE ARGS\n";
    return 2;
}
