// A large library measured from outside, the way its owner waits: libraries
// of 1,000, 10,000 and 100,000 documents, written by the program's own store,
// each opened by the real program under an Xvfb of its own. Inputs go in
// through XTEST and the clock stops at the new pixels DAMAGE reports.
//
//   bench_library [--sizes 1000,10000,100000] [--keys 60] [--keep] [--fresh] [--program PATH]
//
// Every size runs the program twice. The first start takes no input until
// the library has loaded: the first frame with content after exec, the wall
// time, CPU time and peak memory to a fully loaded library (the process at
// rest), then wheel steps in home's card list. The second start types into
// the open document from its first frame on (the first 10 s apart from the
// rest), then turns the wheel in the sidebar, types into the search dialog,
// opens documents from it and turns the wheel in home's card grid.
//
// Each document: a title and 30 paragraphs (10 at 100,000) of about 100
// characters of English words and Chinese characters with one bold phrase, a
// heading every 10 paragraphs; one in ten is a child of another; the index
// times are spread over a year. The libraries are generated once into the
// build folder (--fresh writes them again) and copied for every start.
// --program runs another build of the program, to set two builds side by side.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pixels/outside.hpp"
#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "core/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using outside::Clock;
using outside::Figures;
using outside::Target;

constexpr auto INPUT_SPACING = 120ms;
constexpr auto EARLY_WINDOW = 10s;
// Bumped whenever the generated libraries change shape.
constexpr int LIBRARY_FORM = 1;

// ---- libraries ----

constexpr const char* WORDS[] = {"notes",  "river",   "garden", "window",  "paper",  "morning", "letter", "market",
                                 "winter", "station", "harbor", "lantern", "meadow", "thread",  "signal", "orchard",
                                 "bridge", "candle",  "forest", "engine",  "pocket", "silver",  "valley", "summer"};
constexpr const char* HAN[] = {"笔", "记", "文", "档", "河", "流", "花", "园", "窗", "纸", "早", "晨",
                               "信", "市", "冬", "站", "港", "灯", "草", "线", "桥", "林", "银", "夏"};

std::string paragraph_xml(std::mt19937& rng, int k) {
    auto word = [&] { return std::string(WORDS[rng() % std::size(WORDS)]); };
    std::string text;
    while (text.size() < 40) text += word() + " ";
    for (int i = 0; i < 8; ++i) text += HAN[rng() % std::size(HAN)];
    text += " <b>" + word() + " " + word() + "</b> ";
    while (text.size() < 110) text += word() + " ";
    for (int i = 0; i < 6; ++i) text += HAN[rng() % std::size(HAN)];
    return fmt::format("<p>{} {}</p>\n", k, text);
}

std::string document_xml(std::mt19937& rng, int i, int paragraphs) {
    std::string xml =
        fmt::format("<title>Note {} {} {}</title>\n", i, WORDS[rng() % std::size(WORDS)], HAN[rng() % std::size(HAN)]);
    for (int k = 0; k < paragraphs; ++k) {
        if (k % 10 == 0) xml += fmt::format("<h2>Section {}</h2>\n", k / 10 + 1);
        xml += paragraph_xml(rng, k);
    }
    return xml;
}

std::uintmax_t folder_bytes(const fs::path& root) {
    std::uintmax_t total = 0;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// Writes the library through the store, the way the program writes
// documents and its index, then spreads the rows over a year. The store
// flushes every file to the disk, so the library is written in memory
// (/dev/shm where there is one) and copied into place.
bool generate_at(const fs::path& root, int count);

bool generate(const fs::path& target, int count) {
    fs::path staging = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    staging /= fmt::format("velto-bench-library-{}", ::getpid());
    const bool made = generate_at(staging, count);
    if (made) {
        fs::remove_all(target);
        fs::create_directories(target.parent_path());
        fs::copy(staging, target, fs::copy_options::recursive);
    }
    fs::remove_all(staging);
    return made;
}

bool generate_at(const fs::path& root, int count) {
    fs::remove_all(root);
    auto opened = velto::store::open_library_at(root);
    if (!opened) {
        fmt::print(stderr, "cannot create {}: {}\n", root.string(), opened.error());
        return false;
    }
    velto::store::Store& store = *opened;
    const int paragraphs = count >= 100'000 ? 10 : 30;
    std::mt19937 rng{std::uint32_t(count)};
    std::vector<std::string> ids;
    constexpr int BATCH = 2000;
    for (int at = 0; at < count; at += BATCH) {
        std::vector<velto::model::Document> batch;
        for (int i = at; i < std::min(count, at + BATCH); ++i) {
            auto doc = velto::docxml::parse_document(document_xml(rng, i, paragraphs));
            if (!doc) {
                fmt::print(stderr, "generated document does not parse: {}\n", doc.error());
                return false;
            }
            batch.push_back(std::move(*doc));
        }
        for (auto& made : velto::store::create_documents_with(store, batch)) {
            if (!made) {
                fmt::print(stderr, "cannot write a document: {}\n", made.error());
                return false;
            }
            ids.push_back(*made);
        }
        store.remembered.clear();
    }
    const std::uint64_t now = store.now_secs();
    constexpr std::uint64_t YEAR = 365ull * 24 * 3600;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        velto::store::InfoRow& row = store.index[ids[i]];
        row.created = now - YEAR + rng() % YEAR;
        row.modified = std::min(now - 60, row.created + rng() % (24 * 3600));
        row.opened = row.modified;
        if (i % 10 == 9) row.parent = ids[rng() % i];
    }
    // The first document is the one touched last, so the program opens it.
    velto::store::InfoRow& first = store.index[ids.front()];
    first.parent.reset();
    first.modified = first.opened = now;
    if (auto w = velto::store::save_index(store); !w) {
        fmt::print(stderr, "cannot write the index: {}\n", w.error());
        return false;
    }
    std::ofstream(root / ".complete") << LIBRARY_FORM;
    return true;
}

bool library_ready(const fs::path& root) {
    std::ifstream in(root / ".complete");
    int form = 0;
    return in >> form && form == LIBRARY_FORM;
}

// ---- the process from outside ----

struct Usage {
    double cpu_s = 0;
    double peak_mb = 0;
};

Usage usage(pid_t pid) {
    Usage u;
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    std::getline(stat, line);
    // The fields after the command, which is in parentheses and may hold spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    if (fields.size() > 12)
        u.cpu_s = double(std::stoull(fields[11]) + std::stoull(fields[12])) / double(::sysconf(_SC_CLK_TCK));
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) u.peak_mb = std::stod(line.substr(6)) / 1024.0;
    return u;
}

// Whether the window shows content: text and icons, not a plain or unpainted surface.
bool shows_content(Target& t) {
    XImage* image = XGetImage(t.dpy, t.window, 0, 0, unsigned(t.width), unsigned(t.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::map<unsigned long, int> colours;
    long dark = 0, seen = 0;
    for (int y = 0; y < t.height; y += 3)
        for (int x = 0; x < t.width; x += 3) {
            unsigned long p = XGetPixel(image, x, y);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            if (colours.size() < 64) ++colours[p];
            if (r * 3 + g * 6 + b < 1400) ++dark;
            ++seen;
        }
    XDestroyImage(image);
    const double share = double(dark) / double(std::max(1L, seen));
    return colours.size() >= 24 && share > 0.0005 && share < 0.4;
}

std::string program = VELTO_MD_BINARY;

struct Run {
    outside::Server server;
    outside::Child app;
    Target target;
    Clock::time_point exec;
    double first_content_s = -1;
    void end() {
        outside::detach(target);
        app.stop();
        server.process.stop();
    }
};

// Starts the program on `library` and waits for the first frame with content.
std::optional<Run> start(const fs::path& dir, const fs::path& library) {
    Run run;
    fs::create_directories(dir / "config");
    auto server = outside::start_xvfb(dir / "xvfb.log");
    if (!server) return std::nullopt;
    run.server = *server;
    if (!outside::connect(run.target, run.server.display, Clock::now() + 20s)) {
        run.end();
        return std::nullopt;
    }
    run.exec = Clock::now();
    run.app = outside::spawn({program},
                             outside::environment({{"DISPLAY", run.server.display},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"VELTO_MD_HOME", library.string()},
                                                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                   {"KZV_NOBLINK", "1"}},
                                                  {"QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY"}),
                             dir / "app.log");
    const auto deadline = run.exec + 300s;
    std::optional<Window> window;
    while (!(window = outside::find_window(run.target.dpy))) {
        if (Clock::now() > deadline) {
            fmt::print(stderr, "velto-md did not come up (see {})\n", (dir / "app.log").string());
            run.end();
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    outside::watch(run.target, *window);
    for (;;) {
        const auto at = Clock::now();
        if (shows_content(run.target)) {
            run.first_content_s = std::chrono::duration<double>(at - run.exec).count();
            break;
        }
        if (!outside::next_damage(run.target, deadline)) {
            fmt::print(stderr, "velto-md showed no content (see {})\n", (dir / "app.log").string());
            run.end();
            return std::nullopt;
        }
    }
    return run;
}

// Waits until the process has rested (under 50 ms of CPU in a second) and
// answers the wall time from exec to the start of that rest.
double wait_for_rest(Run& run) {
    const auto limit = Clock::now() + 600s;
    double before = usage(run.app.pid).cpu_s;
    auto mark = Clock::now();
    while (Clock::now() < limit) {
        std::this_thread::sleep_for(1s);
        double now = usage(run.app.pid).cpu_s;
        if (now - before < 0.05) break;
        before = now;
        mark = Clock::now();
    }
    return std::chrono::duration<double>(mark - run.exec).count();
}

Figures inputs(Target& t, int count, const std::function<void(int)>& send) {
    Figures f;
    for (int i = 0; i < count; ++i) {
        const auto begin = Clock::now();
        outside::take(
            t, [&] { send(i); }, f);
        std::this_thread::sleep_until(begin + INPUT_SPACING);
    }
    f.sort();
    return f;
}

void letter(Target& t, int i) { outside::press_key(t, KeySym(XK_a + i % 26)); }

void type_text(Target& t, std::string_view text) {
    for (char c : text) {
        KeySym sym = c == ' ' ? XK_space : KeySym(c);
        outside::press_key(t, sym);
        std::this_thread::sleep_for(30ms);
    }
}

// The time from Enter to the last new pixels before a quiet 300 ms.
double until_still(Target& t, const std::function<void()>& send) {
    outside::settle(t, 300ms);
    const auto begin = Clock::now();
    send();
    auto last = begin;
    while (outside::next_damage(t, Clock::now() + 300ms)) last = Clock::now();
    return std::chrono::duration<double, std::milli>(last - begin).count();
}

struct SizeFigures {
    int documents = 0;
    double disk_mb = 0;
    double first_content_s = 0;
    double loaded_s = 0;
    double cpu_s = 0;
    double peak_mb = 0;
    Figures key_early, key_later, search_key, sidebar_wheel, grid_wheel, list_wheel;
    Figures open_from_search;
};

// The figures the first start gives: load, then home's list.
bool load_run(const fs::path& dir, const fs::path& library, int keys, SizeFigures& out) {
    velto::store::Store settings_at{};
    settings_at.root = library;
    velto::store::Settings list;
    list.home_list = true;
    (void)velto::store::save_settings(settings_at, list);
    auto run = start(dir, library);
    if (!run) return false;
    out.first_content_s = run->first_content_s;
    out.loaded_s = wait_for_rest(*run);
    Usage u = usage(run->app.pid);
    out.cpu_s = u.cpu_s;
    out.peak_mb = u.peak_mb;
    Target& t = run->target;
    outside::press_key(t, XK_Home, ControlMask | Mod1Mask);
    outside::settle(t, 500ms);
    outside::move_pointer(t, t.x + t.width * 2 / 3, t.y + t.height / 2);
    out.list_wheel = inputs(t, keys, [&](int) { outside::turn_wheel(t, 5); });
    run->end();
    return true;
}

// The figures the second start gives: typing from the first frame on, then the rest.
bool input_run(const fs::path& dir, const fs::path& library, int keys, SizeFigures& out) {
    auto run = start(dir, library);
    if (!run) return false;
    Target& t = run->target;
    const auto early_end = Clock::now() + EARLY_WINDOW;
    for (int i = 0; Clock::now() < early_end; ++i) {
        const auto begin = Clock::now();
        outside::take(
            t, [&] { letter(t, i); }, out.key_early);
        std::this_thread::sleep_until(begin + INPUT_SPACING);
    }
    out.key_early.sort();
    (void)wait_for_rest(*run);
    out.key_later = inputs(t, keys, [&](int i) { letter(t, i); });

    outside::move_pointer(t, t.x + 100, t.y + t.height / 2);
    outside::settle(t, 300ms);
    out.sidebar_wheel = inputs(t, keys, [&](int) { outside::turn_wheel(t, 5); });

    outside::press_key(t, XK_j, ControlMask);
    outside::settle(t, 500ms);
    constexpr std::string_view WORD = "notes";
    out.search_key = inputs(t, keys, [&](int i) {
        const auto at = std::size_t(i) % (2 * WORD.size());
        if (at < WORD.size()) outside::press_key(t, KeySym(WORD[at]));
        else outside::press_key(t, XK_BackSpace);
    });
    outside::press_key(t, XK_Escape);
    outside::settle(t, 300ms);

    for (int i = 0; i < 10; ++i) {
        outside::press_key(t, XK_j, ControlMask);
        outside::settle(t, 300ms);
        type_text(t, fmt::format("note {} ", (i * 7919 + 13) % out.documents));
        outside::settle(t, 300ms);
        out.open_from_search.ms.push_back(until_still(t, [&] { outside::press_key(t, XK_Return); }));
    }
    out.open_from_search.sort();

    outside::press_key(t, XK_Home, ControlMask | Mod1Mask);
    outside::settle(t, 500ms);
    outside::move_pointer(t, t.x + t.width * 2 / 3, t.y + t.height / 2);
    out.grid_wheel = inputs(t, keys, [&](int) { outside::turn_wheel(t, 5); });
    run->end();
    return true;
}

void print_figures(const SizeFigures& s, const SizeFigures& base) {
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    {
        fmt::print("\n{} documents, {:.0f} MB on disk (ratio to {} documents in brackets)\n", s.documents, s.disk_mb,
                   base.documents);
        auto scalar = [&](std::string_view name, double v, double b, std::string_view unit) {
            fmt::print("  {:<34} {:9.2f} {:<3} [{:5.2f}]\n", name, v, unit, ratio(v, b));
        };
        scalar("first frame with content", s.first_content_s, base.first_content_s, "s");
        scalar("fully loaded, wall", s.loaded_s, base.loaded_s, "s");
        scalar("fully loaded, CPU", s.cpu_s, base.cpu_s, "s");
        scalar("fully loaded, peak memory", s.peak_mb, base.peak_mb, "MB");
        fmt::print("  {:<34} {:>9} {:>9} {:>9} {:>9}   [med  p90  max]\n", "ms", "median", "p90", "max", "n");
        auto series = [&](std::string_view name, const Figures& f, const Figures& b) {
            fmt::print("  {:<34} {:9.2f} {:9.2f} {:9.2f} {:9}   [{:4.2f} {:4.2f} {:4.2f}]", name, f.median(), f.p90(),
                       f.max(), f.ms.size(), ratio(f.median(), b.median()), ratio(f.p90(), b.p90()),
                       ratio(f.max(), b.max()));
            if (f.missed) fmt::print("  (no pixels after {} inputs)", f.missed);
            fmt::print("\n");
        };
        series("key in the document, first 10 s", s.key_early, base.key_early);
        series("key in the document, after", s.key_later, base.key_later);
        series("key in the search dialog", s.search_key, base.search_key);
        series("open a document from search", s.open_from_search, base.open_from_search);
        series("wheel step, sidebar", s.sidebar_wheel, base.sidebar_wheel);
        series("wheel step, home grid", s.grid_wheel, base.grid_wheel);
        series("wheel step, home list", s.list_wheel, base.list_wheel);
    }
    std::fflush(stdout);
}

std::vector<int> parse_sizes(const std::string& list) {
    std::vector<int> sizes;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        sizes.push_back(std::max(1, std::atoi(list.substr(at, comma - at).c_str())));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{1000, 10'000, 100'000};
    int keys = 60;
    bool keep = false, fresh = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) sizes = parse_sizes(argv[++i]);
        else if (a == "--keys" && i + 1 < argc) keys = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") keep = true;
        else if (a == "--fresh") fresh = true;
        else if (a == "--program" && i + 1 < argc) program = argv[++i];
        else {
            fmt::print(stderr,
                       "usage: {} [--sizes 1000,10000,100000] [--keys 60] [--keep] [--fresh] [--program PATH]\n",
                       argv[0]);
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path libraries = BENCH_LIBRARIES;
    const fs::path root = fs::temp_directory_path() / fmt::format("velto-bench-library-{}", ::getpid());
    fmt::print("a large library from outside ({} inputs {} ms apart)\n", keys, INPUT_SPACING.count());
    std::fflush(stdout);
    std::vector<SizeFigures> all;
    for (int n : sizes) {
        const fs::path source = libraries / std::to_string(n);
        if (fresh || !library_ready(source)) {
            fmt::print("writing a library of {} documents into {}\n", n, source.string());
            std::fflush(stdout);
            if (!generate(source, n)) return 1;
        }
        SizeFigures s;
        s.documents = n;
        s.disk_mb = double(folder_bytes(source)) / 1e6;
        const fs::path dir = root / std::to_string(n);
        bool ok = true;
        for (const char* name : {"load", "input"}) {
            const fs::path library = dir / name / "library";
            fs::create_directories(library.parent_path());
            fs::copy(source, library, fs::copy_options::recursive);
            ok = ok && (std::string_view(name) == "load" ? load_run(dir / name, library, keys, s)
                                                         : input_run(dir / name, library, keys, s));
            if (!keep) fs::remove_all(library);
        }
        if (!ok) fmt::print(stderr, "the run at {} documents did not complete\n", n);
        all.push_back(std::move(s));
        print_figures(all.back(), all.front());
    }
    if (all.size() > 1) {
        fmt::print("\nall sizes\n");
        for (const SizeFigures& s : all) print_figures(s, all.front());
    }
    if (!keep) fs::remove_all(root);
    else fmt::print("files kept in {}\n", root.string());
    return 0;
}
