// Key to pixels, measured the way a user waits: the real program, started
// under its own Xvfb with a library holding one generated document, gets keys
// through XTEST, and the clock stops when the X server reports new pixels on
// its window through DAMAGE. A plain QTextEdit window holding the same
// content as HTML, under a second Xvfb, is the yardstick; both run at once,
// taking each input in turn, and the figures are printed side by side.
//
//   bench_key_to_pixels [--sizes 500,5000,20000] [--keys 60] [--only key,arrow,enter,wheel,table]
//                       [--velto-only] [--keep]
//
// --only runs the named scenarios alone and --velto-only leaves the yardstick
// out, for a profiler attached to the program.
//
// Scenarios: typing a letter at the end of N paragraphs for each size; at
// 5,000 paragraphs also an arrow key, Enter (a new block) and a wheel step;
// and a letter typed in the first cell of the last row of a 200 x 20 table.
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/pixels/outside.hpp"

namespace {

namespace fs = std::filesystem;
using outside::Clock;
using namespace std::chrono_literals;

using outside::Child;
using outside::Figures;
using outside::Server;
using outside::Target;
using outside::attach;
using outside::detach;
using outside::environment;
using outside::settle;
using outside::spawn;
using outside::start_xvfb;

constexpr auto KEY_SPACING = 120ms;
constexpr int TABLE_ROWS = 200, TABLE_COLUMNS = 20;

// ---- documents ----

// About 100 characters with a bold phrase; the markup reads the same in both forms.
std::string paragraph_text(int i) {
    return fmt::format(
        "Paragraph {} carries ordinary words about notes and <b>a bold phrase</b> in the middle of plain text here.",
        i);
}

struct Document {
    std::string xml;   // the program's own file form
    std::string html;  // the same content for QTextEdit
};

Document paragraphs(int n) {
    Document d;
    d.xml = "<title>Bench</title>\n";
    d.html = "<html><body>\n";
    for (int i = 0; i < n; ++i) {
        if (i % 50 == 0) {
            d.xml += fmt::format("<h2>Heading {}</h2>\n", i / 50 + 1);
            d.html += fmt::format("<h2>Heading {}</h2>\n", i / 50 + 1);
            continue;
        }
        d.xml += "<p>" + paragraph_text(i) + "</p>\n";
        d.html += "<p>" + paragraph_text(i) + "</p>\n";
    }
    d.html += "</body></html>\n";
    return d;
}

Document table(int rows, int columns) {
    Document d;
    d.xml = "<title>Bench</title>\n<p>A table follows.</p>\n<table>\n  <colgroup>";
    d.html = "<html><body><p>A table follows.</p><table border=\"1\" cellspacing=\"0\">\n";
    for (int c = 0; c < columns; ++c) d.xml += "<col width=\"120\"/>";
    d.xml += "</colgroup>\n  <tbody>\n";
    for (int r = 0; r < rows; ++r) {
        d.xml += "    <tr>";
        d.html += "<tr>";
        for (int c = 0; c < columns; ++c) {
            d.xml += fmt::format("<td><p>r{}c{}</p></td>", r, c);
            d.html += fmt::format("<td>r{}c{}</td>", r, c);
        }
        d.xml += "</tr>\n";
        d.html += "</tr>\n";
    }
    d.xml += "  </tbody>\n</table>\n";
    d.html += "</table></body></html>\n";
    return d;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A library with one document, opened last so the program starts on it.
void write_library(const fs::path& library, const std::string& xml) {
    const std::string id = "6d1c5a8e-0b4f-4c7e-9a51-3f2e8d7c6b5a";
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    write_file(library / "format.json", "{\n  \"format\": 1\n}");
    write_file(library / "docs" / (id + ".xml"), xml);
    write_file(library / "index.json",
               fmt::format("{{\"{}\": {{\"created\": {}, \"modified\": {}, \"pinned\": false, \"opened\": {}}}}}", id,
                           now.count(), now.count(), now.count()));
}

enum class Input { Letter, Arrow, Enter, Wheel };

void send(Target& t, Input input, int i) {
    switch (input) {
    case Input::Letter: outside::press_key(t, KeySym(XK_a + i % 26)); break;
    case Input::Arrow: outside::press_key(t, XK_Left); break;
    case Input::Enter: outside::press_key(t, XK_Return); break;
    // Button 4 turns the wheel one notch up (the caret, and the view, start at the end).
    case Input::Wheel: outside::turn_wheel(t, 4); break;
    }
}

// One input: the clock runs from sending it to the first new pixels.
void take(Target& t, Input input, int i, Figures& f) {
    outside::take(
        t, [&] { send(t, input, i); }, f);
}

Figures measure(Target& t, Input input, int count) {
    Figures f;
    settle(t, 300ms);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        take(t, input, i, f);
        std::this_thread::sleep_until(start + KEY_SPACING);
    }
    f.sort();
    return f;
}

// Both programs take the same inputs in turn, half a spacing apart, each
// still one per spacing: a change in the host's speed during the run weighs
// on both alike.
std::pair<Figures, Figures> measure_both(Target& a, Target& b, Input input, int count) {
    std::pair<Figures, Figures> f;
    settle(a, 300ms);
    settle(b, 300ms);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        take(a, input, i, f.first);
        std::this_thread::sleep_until(start + KEY_SPACING / 2);
        take(b, input, i, f.second);
        std::this_thread::sleep_until(start + KEY_SPACING);
    }
    f.first.sort();
    f.second.sort();
    return f;
}

// ---- the two programs ----

struct Scenario {
    std::string name;
    Input input;
};

struct Session {
    Server server;
    Child app;
    Target target;
    fs::path dir;
    void end() {
        detach(target);
        app.stop();
        server.process.stop();
    }
};

// The caret to the end, then a sign that the page is up. In the table the
// end is the last row's last cell, far out of view sideways; the caret steps
// back to the end of that row's first cell, in view as QTextEdit's is.
std::string place_script(bool in_table) {
    std::string script = "key cmd-end\n";
    if (in_table) {
        std::string lefts;
        for (int c = TABLE_COLUMNS - 1; c > 0; --c) {
            const auto steps = fmt::format("r{}c{}", TABLE_ROWS - 1, c).size() + 1;
            for (std::size_t k = 0; k < steps; ++k) lefts += " left";
        }
        script += "key" + lefts + "\n";
    }
    return script + "shot ready\n";
}

std::optional<Session> start_program(const fs::path& dir, const std::string& xml, bool in_table) {
    Session s;
    s.dir = dir;
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "shots");
    write_library(dir / "library", xml);
    write_file(dir / "place.script", place_script(in_table));
    auto server = start_xvfb(dir / "xvfb.log");
    if (!server) return std::nullopt;
    s.server = *server;
    s.app = spawn({VELTO_MD_BINARY},
                  environment({{"DISPLAY", s.server.display},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"VELTO_MD_HOME", (dir / "library").string()},
                               {"XDG_CONFIG_HOME", (dir / "config").string()},
                               {"KZV_SCRIPT", (dir / "place.script").string()},
                               {"KZV_SHOTS", (dir / "shots").string()},
                               {"KZV_NOBLINK", "1"}},
                              {"QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY"}),
                  dir / "app.log");
    fs::path shot = dir / "shots" / "ready.png";
    auto t = attach(
        s.server.display, [&] { return fs::exists(shot); }, 180s);
    if (!t) {
        fmt::print(stderr, "velto-md did not come up (see {})\n", (dir / "app.log").string());
        s.end();
        return std::nullopt;
    }
    s.target = *t;
    return s;
}

std::optional<Session> start_textedit(const fs::path& dir, const std::string& html, bool in_table) {
    Session s;
    s.dir = dir;
    fs::create_directories(dir);
    write_file(dir / "doc.html", html);
    auto server = start_xvfb(dir / "xvfb-textedit.log");
    if (!server) return std::nullopt;
    s.server = *server;
    std::vector<std::string> argv{TEXTEDIT_BINARY, (dir / "doc.html").string()};
    if (in_table) argv.push_back("table");
    s.app = spawn(argv,
                  environment({{"DISPLAY", s.server.display}, {"QT_QPA_PLATFORM", "xcb"}},
                              {"QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY"}),
                  dir / "textedit.log");
    auto t = attach(
        s.server.display, [] { return true; }, 180s);
    if (!t) {
        fmt::print(stderr, "the QTextEdit window did not come up\n");
        s.end();
        return std::nullopt;
    }
    s.target = *t;
    return s;
}

void row(const std::string& name, const Figures& a, const Figures& b) {
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    fmt::print("{:<26} {:6.2f} {:6.2f} {:6.2f} {:7.2f} | {:6.2f} {:6.2f} {:6.2f} {:7.2f} | {:5.2f} {:5.2f}", name,
               a.min(), a.median(), a.p90(), a.max(), b.min(), b.median(), b.p90(), b.max(),
               ratio(a.median(), b.median()), ratio(a.p90(), b.p90()));
    if (a.missed || b.missed) fmt::print("  (no pixels after {} / {} inputs)", a.missed, b.missed);
    fmt::print("\n");
    std::fflush(stdout);
}

// Runs `scenarios` in order against one document in both programs.
bool velto_only = false;

std::vector<std::pair<Figures, Figures>> compare(const fs::path& dir, const Document& doc,
                                                 const std::vector<Scenario>& scenarios, int count, bool in_table) {
    std::vector<std::pair<Figures, Figures>> out(scenarios.size());
    if (scenarios.empty()) return out;
    auto velto = start_program(dir / "velto-md", doc.xml, in_table);
    auto edit = velto_only ? std::nullopt : start_textedit(dir / "textedit", doc.html, in_table);
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        if (velto && edit) out[i] = measure_both(velto->target, edit->target, scenarios[i].input, count);
        else if (velto) out[i].first = measure(velto->target, scenarios[i].input, count);
        else if (edit) out[i].second = measure(edit->target, scenarios[i].input, count);
    }
    if (velto) velto->end();
    if (edit) edit->end();
    for (std::size_t i = 0; i < scenarios.size(); ++i) row(scenarios[i].name, out[i].first, out[i].second);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{500, 5000, 20000};
    int count = 60;
    bool keep = false;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at < list.size();) {
                std::size_t comma = list.find(',', at);
                sizes.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (a == "--keys" && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--only" && i + 1 < argc) {
            std::string list = argv[++i];
            for (std::size_t at = 0; at < list.size();) {
                std::size_t comma = list.find(',', at);
                only.push_back(list.substr(at, comma - at));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (a == "--velto-only") {
            velto_only = true;
        } else if (a == "--keep") {
            keep = true;
        } else {
            fmt::print(stderr,
                       "usage: {} [--sizes 500,5000,20000] [--keys 60] [--only key,arrow,enter,wheel,table] "
                       "[--velto-only] [--keep]\n",
                       argv[0]);
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    fs::path root = fs::temp_directory_path() / fmt::format("velto-key-to-pixels-{}", ::getpid());
    fs::remove_all(root);
    fmt::print("key to pixels, ms ({} inputs {} ms apart)\n", count, KEY_SPACING.count());
    fmt::print("{:<26} {:^29} | {:^29} | ratio\n", "", "velto-md min med p90 max", "QTextEdit min med p90 max");
    auto wanted = [&](const char* name) { return only.empty() || std::ranges::find(only, name) != only.end(); };
    double key_5000 = 0;
    for (int n : sizes) {
        std::vector<Scenario> scenarios;
        if (wanted("key")) scenarios.push_back({fmt::format("key, {} paragraphs", n), Input::Letter});
        if (n == 5000) {
            if (wanted("arrow")) scenarios.push_back({"arrow, 5000 paragraphs", Input::Arrow});
            if (wanted("enter")) scenarios.push_back({"enter, 5000 paragraphs", Input::Enter});
            if (wanted("wheel")) scenarios.push_back({"wheel step, 5000 paragraphs", Input::Wheel});
        }
        if (scenarios.empty()) continue;
        auto figures = compare(root / std::to_string(n), paragraphs(n), scenarios, count, false);
        if (wanted("key") && (n == 5000 || key_5000 == 0)) key_5000 = figures[0].first.median();
    }
    if (!wanted("table")) {
        if (!keep) fs::remove_all(root);
        return 0;
    }
    auto t = compare(root / "table", table(TABLE_ROWS, TABLE_COLUMNS),
                     {{fmt::format("key, {} x {} table", TABLE_ROWS, TABLE_COLUMNS), Input::Letter}}, count, true);
    if (key_5000 > 0)
        fmt::print("table key / paragraph key (velto-md medians): {:.2f}\n", t[0].first.median() / key_5000);
    if (!keep) fs::remove_all(root);
    else fmt::print("files kept in {}\n", root.string());
    return 0;
}
