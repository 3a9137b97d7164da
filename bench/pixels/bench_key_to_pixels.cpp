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
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto KEY_SPACING = 120ms;
constexpr auto DAMAGE_TIMEOUT = 2000ms;
constexpr int TABLE_ROWS = 200, TABLE_COLUMNS = 20;

// ---- processes ----

struct Child {
    pid_t pid = -1;
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Our environment with `set` laid over it; names in `drop` are left out.
std::vector<std::string> environment(const std::map<std::string, std::string>& set,
                                     const std::vector<std::string>& drop = {}) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (set.contains(name) || std::ranges::find(drop, name) != drop.end()) continue;
        out.push_back(entry);
    }
    for (auto& [k, v] : set) out.push_back(k + "=" + v);
    return out;
}

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
            int keep_fd = -1) {
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (keep_fd >= 0 && keep_fd != 3) {
            ::dup2(keep_fd, 3);
        }
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        ::execvpe(a[0], a.data(), e.data());
        ::_exit(127);
    }
    return c;
}

// An X server of our own; its display number comes back through -displayfd.
struct Server {
    Child process;
    std::string display;
};

std::optional<Server> start_xvfb(const fs::path& log) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    Server s;
    s.process = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                      environment({}), log, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && ::poll(&p, 1, 200) >= 0) {
        char buf[32];
        if (!(p.revents & POLLIN)) continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, std::size_t(n));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        s.process.stop();
        return std::nullopt;
    }
    s.display = ":" + number;
    return s;
}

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

// ---- X side ----

struct Target {
    Display* dpy = nullptr;
    Window window = 0;
    int damage_base = 0;
    Damage damage = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level window of the size the programs open at.
std::optional<Window> find_window(Display* dpy) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
        if (a.map_state == IsViewable && a.c_class == InputOutput && a.width >= 600 && a.height >= 400)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

bool next_damage(Target& t, Clock::time_point deadline) {
    for (;;) {
        while (XPending(t.dpy)) {
            XEvent e;
            XNextEvent(t.dpy, &e);
            if (e.type == t.damage_base + XDamageNotify) {
                XDamageSubtract(t.dpy, t.damage, None, None);
                XFlush(t.dpy);
                return true;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(t.dpy), POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
}

// Waits until the window has shown no new pixels for `quiet`.
void settle(Target& t, std::chrono::milliseconds quiet, std::chrono::seconds limit = 60s) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end && next_damage(t, Clock::now() + quiet)) {}
}

std::optional<Target> attach(const std::string& display, const std::function<bool()>& ready,
                             std::chrono::seconds limit) {
    Target t;
    auto deadline = Clock::now() + limit;
    while (!(t.dpy = XOpenDisplay(display.c_str()))) {
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
    int error_base = 0, major = 0, minor = 0, ev = 0, err = 0;
    if (!XDamageQueryExtension(t.dpy, &t.damage_base, &error_base) ||
        !XTestQueryExtension(t.dpy, &ev, &err, &major, &minor)) {
        fmt::print(stderr, "the X server lacks DAMAGE or XTEST\n");
        return std::nullopt;
    }
    std::optional<Window> w;
    while (!(w = find_window(t.dpy)) || !ready()) {
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
    t.window = *w;
    XWindowAttributes a;
    XGetWindowAttributes(t.dpy, t.window, &a);
    t.x = a.x;
    t.y = a.y;
    t.width = a.width;
    t.height = a.height;
    t.damage = XDamageCreate(t.dpy, t.window, XDamageReportNonEmpty);
    XSetInputFocus(t.dpy, t.window, RevertToPointerRoot, CurrentTime);
    // The pointer rests in the middle, where the wheel is turned.
    XTestFakeMotionEvent(t.dpy, -1, t.x + t.width / 2, t.y + t.height / 2, CurrentTime);
    XSync(t.dpy, False);
    settle(t, 1500ms);
    return t;
}

enum class Input { Letter, Arrow, Enter, Wheel };

void send(Target& t, Input input, int i) {
    auto key = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(t.dpy, sym);
        XTestFakeKeyEvent(t.dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(t.dpy, code, False, CurrentTime);
    };
    switch (input) {
    case Input::Letter: key(KeySym(XK_a + i % 26)); break;
    case Input::Arrow: key(XK_Left); break;
    case Input::Enter: key(XK_Return); break;
    case Input::Wheel:
        // Button 4 turns the wheel one notch up (the caret, and the view, start at the end).
        XTestFakeButtonEvent(t.dpy, 4, True, CurrentTime);
        XTestFakeButtonEvent(t.dpy, 4, False, CurrentTime);
        break;
    }
    XFlush(t.dpy);
}

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    double at(double q) const {
        if (ms.empty()) return 0;
        auto i = std::size_t(std::max(0.0, std::ceil(q * double(ms.size())) - 1));
        return ms[std::min(i, ms.size() - 1)];
    }
    double min() const { return ms.empty() ? 0 : ms.front(); }
    double median() const { return at(0.5); }
    double p90() const { return at(0.9); }
    double max() const { return ms.empty() ? 0 : ms.back(); }
};

// One input: the clock runs from sending it to the first new pixels.
void take(Target& t, Input input, int i, Figures& f) {
    while (XPending(t.dpy)) {
        XEvent e;
        XNextEvent(t.dpy, &e);
    }
    XDamageSubtract(t.dpy, t.damage, None, None);
    XSync(t.dpy, False);
    auto start = Clock::now();
    send(t, input, i);
    if (next_damage(t, start + DAMAGE_TIMEOUT))
        f.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    else ++f.missed;
}

Figures measure(Target& t, Input input, int count) {
    Figures f;
    settle(t, 300ms);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        take(t, input, i, f);
        std::this_thread::sleep_until(start + KEY_SPACING);
    }
    std::ranges::sort(f.ms);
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
    std::ranges::sort(f.first.ms);
    std::ranges::sort(f.second.ms);
    return f;
}

void detach(Target& t) {
    if (!t.dpy) return;
    XDamageDestroy(t.dpy, t.damage);
    XCloseDisplay(t.dpy);
    t.dpy = nullptr;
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
