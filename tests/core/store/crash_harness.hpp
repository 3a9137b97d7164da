#pragma once

// The kill-at-random-moments run over the library's save path, shared by the
// short form in the tests and the long form in bench/. A child saves one
// growing document again and again exactly as the workspace saves it; the
// parent kills it with SIGKILL and then opens the library with the real
// reader, which must find a clean library holding the last completed save or
// the one that was being written.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "core/store/store.hpp"
#include "child_process.hpp"

namespace store_test {

inline constexpr std::string_view CRASH_DOC_ID = "5d0c8a3e-2f41-4b7a-9c65-0e1f2a3b4c5d";

// Save number `seq` of the document: its size climbs over 16 saves from a
// few hundred bytes to some 16 KB and starts again, so kills land both in
// small and in long writes. Ids are fixed so the parent can rebuild the
// exact bytes.
inline velto::model::Document crash_document(std::uint64_t seq) {
    using velto::model::Block;
    velto::model::Document doc;
    doc.title = velto::model::RichText::plain(fmt::format("crash {}", seq));
    const std::uint64_t paragraphs = seq % 16 + 1;
    for (std::uint64_t i = 0; i < paragraphs; ++i) {
        std::string text = fmt::format("{}:{} ", seq, i);
        const std::size_t filler = 400 + (i * 733) % 1200;
        constexpr std::string_view WORDS[] = {"保存", "中断", "测试", " abc ", "文档", "<&>", "\""};
        for (std::size_t k = 0; text.size() < filler; ++k) text += WORDS[(k + i) % std::size(WORDS)];
        Block block = Block::paragraph(text);
        block.id = i + 1;
        doc.blocks.push_back(std::move(block));
    }
    return doc;
}

inline std::string crash_xml(std::uint64_t seq) { return velto::docxml::write_document(crash_document(seq)); }

// The texts of the last few saves, so a round does not rebuild them.
class CrashTexts {
public:
    const std::string& of(std::uint64_t seq) {
        for (const auto& [n, text] : recent_)
            if (n == seq) return text;
        if (recent_.size() == 4) recent_.erase(recent_.begin());
        recent_.emplace_back(seq, crash_xml(seq));
        return recent_.back().second;
    }

private:
    std::vector<std::pair<std::uint64_t, std::string>> recent_;
};

inline void report(std::string_view line) {
    std::string text = std::string(line) + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(1, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The child: open the library as the application does, read the document
// for editing when it exists, then save save after save through the locked
// save path, reporting each completed save as "saved N". Never returns on
// success; SIGKILL ends it.
inline int crash_save_loop(const std::filesystem::path& root, std::uint64_t first) {
    auto store = velto::store::open_library_at(root);
    if (!store) {
        report("error " + store.error());
        return 1;
    }
    std::error_code ec;
    if (std::filesystem::exists(velto::store::doc_path(*store, CRASH_DOC_ID), ec)) {
        if (auto doc = velto::store::open_document(*store, CRASH_DOC_ID, false); !doc) {
            report("error " + doc.error());
            return 1;
        }
    }
    report("ready");
    for (std::uint64_t seq = first;; ++seq) {
        if (auto saved = velto::store::save_document_locked(*store, CRASH_DOC_ID, crash_document(seq)); !saved) {
            report("error " + saved.error());
            return 1;
        }
        report(fmt::format("saved {}", seq));
    }
}

struct CrashFigures {
    int kills = 0;
    // Kills after which the disk held the save that had not been reported.
    int in_flight = 0;
    // Kills after which a document temporary was left in "docs".
    int temporaries = 0;
    // Kills that came before the child had opened the library.
    int during_start = 0;
    std::uint64_t saves = 0;
    // The first fault found; the run stops there.
    std::optional<std::string> fault;
};

namespace detail {

// Opens the killed child's library with the real reader and checks it. The
// document must be save `last` (the last one reported) or `last + 1`;
// without a reported save it may also be missing. Answers the number of the
// save found on disk, or the fault.
inline std::expected<std::optional<std::uint64_t>, std::string> check_after_kill(const std::filesystem::path& root,
                                                                                 std::optional<std::uint64_t> last,
                                                                                 std::uint64_t next, CrashTexts& texts,
                                                                                 CrashFigures& figures) {
    namespace fs = std::filesystem;
    auto store = velto::store::open_library_at(root);
    if (!store) return std::unexpected("the library does not open: " + store.error());
    if (!store->warnings.empty()) return std::unexpected("the open warns: " + store->warnings.front());
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            return std::unexpected("an index was set aside: " + entry.path().string());
    }
    std::vector<velto::store::DocRow> rows = velto::store::load_library(*store);
    const fs::path file = velto::store::doc_path(*store, CRASH_DOC_ID);
    for (const auto& entry : fs::directory_iterator(root / "docs")) {
        std::string name = entry.path().filename().string();
        if (name == fmt::format("{}.xml.tmp", CRASH_DOC_ID)) {
            ++figures.temporaries;
        } else if (entry.path() != file) {
            return std::unexpected("a stray file in docs: " + name);
        }
    }
    for (const auto& row : rows) {
        if (row.id != CRASH_DOC_ID) return std::unexpected("a listed document that was never saved: " + row.id);
    }

    auto bytes = velto::store::read_file(file);
    if (!bytes) {
        if (!last && rows.empty()) return std::optional<std::uint64_t>{};
        return std::unexpected("the document is gone: " + bytes.error().message);
    }
    if (rows.size() != 1) return std::unexpected(fmt::format("{} rows listed for one document", rows.size()));
    if (!store->index.contains(std::string(CRASH_DOC_ID))) return std::unexpected("the document has no index row");
    std::optional<std::uint64_t> found;
    if (last && *bytes == texts.of(*last)) {
        found = *last;
    } else if (*bytes == texts.of(next)) {
        found = next;
        ++figures.in_flight;
    } else {
        return std::unexpected(fmt::format("the document is neither save {} nor save {} ({} bytes on disk)",
                                           last ? fmt::format("{}", *last) : std::string("none"), next, bytes->size()));
    }
    auto doc = velto::store::read_document(*store, CRASH_DOC_ID);
    if (!doc) return std::unexpected("the saved document does not parse: " + doc.error());
    if (rows.front().title != fmt::format("crash {}", *found))
        return std::unexpected("the listing shows the title " + rows.front().title);
    return found;
}

}  // namespace detail

// Runs `kills` rounds: fork the child, let it save for a random time of up
// to `window`, kill it, check the library. A tenth of the kills come
// without waiting for the child to have opened the library.
inline CrashFigures run_crash_rounds(const std::filesystem::path& root, int kills, std::uint32_t seed,
                                     std::chrono::microseconds window) {
    CrashFigures figures;
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> delay(0, window.count());
    std::optional<std::uint64_t> on_disk;
    CrashTexts texts;
    for (int round = 0; round < kills && !figures.fault; ++round) {
        const std::uint64_t first = on_disk ? *on_disk + 1 : 1;
        ChildProcess process(std::function<int()>([&] { return crash_save_loop(root, first); }));
        if (!process.started()) {
            figures.fault = "the child did not start";
            break;
        }
        std::vector<std::string> lines;
        if (random() % 10 == 0) {
            ++figures.during_start;
        } else {
            auto ready = process.read_line();
            if (!ready || *ready != "ready") {
                figures.fault = "the child did not get ready: " + ready.value_or("(nothing)");
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        int status = process.kill_and_wait();
        ++figures.kills;
        for (auto& line : process.read_all_lines()) lines.push_back(std::move(line));
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            figures.fault = "the child ended by itself: " + (lines.empty() ? std::string("(no output)") : lines.back());
            break;
        }
        std::optional<std::uint64_t> last = on_disk;
        for (const auto& line : lines) {
            if (line.starts_with("saved ")) {
                last = std::stoull(line.substr(6));
                ++figures.saves;
            } else if (line != "ready") {
                figures.fault = "the child reported: " + line;
            }
        }
        if (figures.fault) break;
        const std::uint64_t next = last ? *last + 1 : first;
        auto found = detail::check_after_kill(root, last, next, texts, figures);
        if (!found) {
            figures.fault = fmt::format("after kill {}: {}", figures.kills, found.error());
            break;
        }
        on_disk = *found;
    }
    return figures;
}

}  // namespace store_test
