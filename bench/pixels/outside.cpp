/*
 * Runs programs as child processes on a private X server, sends them synthetic input and times the
 * repaint that follows. start_xvfb() yields a display name, attach() connects to it and picks a
 * window, and take() then times one input at a time into a Figures. Target carries the connection,
 * the window and its damage object from call to call. Figures must be sorted before its values are
 * read, and detach() and Child::stop() end a run.
 */
#include "bench/pixels/outside.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>

extern char** environ;

namespace outside {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Allows about a second after SIGTERM, 50 checks 20 ms apart, before SIGKILL and a blocking wait.
// The guard matters because kill() takes 0 and negative ids as groups of processes. Setting pid to
// -1 once the child is reaped makes a second call do nothing.
void Child::stop() {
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

std::vector<std::string> environment(const std::map<std::string, std::string>& set,
                                     const std::vector<std::string>& drop) {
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

// The child sends its output to the log, puts keep_fd on descriptor 3 and becomes argv[0]. A
// failed exec shows only as exit status 127, not in the returned Child; a failed fork leaves pid
// at -1, which stop() ignores.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
            int keep_fd) {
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
    // Waiting in 200 ms slices lets the deadline be checked while nothing arrives. The number may
    // come in pieces, so "9" and then "9\n" are joined and give display ":99".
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

std::optional<Window> find_window(Display* dpy) {
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    // XQueryTree lists children from bottom to top, so keeping the last match picks the topmost
    // window that qualifies.
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
        if (a.map_state == IsViewable && a.c_class == InputOutput && a.width >= 600 && a.height >= 400)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

bool connect(Target& t, const std::string& display, Clock::time_point deadline) {
    while (!(t.dpy = XOpenDisplay(display.c_str()))) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    int error_base = 0, major = 0, minor = 0, ev = 0, err = 0;
    if (!XDamageQueryExtension(t.dpy, &t.damage_base, &error_base) ||
        !XTestQueryExtension(t.dpy, &ev, &err, &major, &minor)) {
        fmt::print(stderr, "the X server lacks DAMAGE or XTEST\n");
        return false;
    }
    return true;
}

bool next_damage(Target& t, Clock::time_point deadline) {
    for (;;) {
        // Xlib may already hold events it has read, which poll() on the socket would not report,
        // so its queue is emptied before each wait. Events of other kinds are dropped here.
        while (XPending(t.dpy)) {
            XEvent e;
            XNextEvent(t.dpy, &e);
            if (e.type == t.damage_base + XDamageNotify) {
                // The damage object reports only when its region goes from empty to non-empty, so
                // without this no later paint would raise an event.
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

void settle(Target& t, std::chrono::milliseconds quiet, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    // Each damage event starts a new quiet period. The last one may begin just before the limit,
    // so the call can run over it by up to `quiet`.
    while (Clock::now() < end && next_damage(t, Clock::now() + quiet)) {}
}

void watch(Target& t, Window window) {
    t.window = window;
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
}

std::optional<Target> attach(const std::string& display, const std::function<bool()>& ready,
                             std::chrono::seconds limit) {
    Target t;
    auto deadline = Clock::now() + limit;
    if (!connect(t, display, deadline)) return std::nullopt;
    std::optional<Window> w;
    // ready() is asked only on rounds where a window was found.
    while (!(w = find_window(t.dpy)) || !ready()) {
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
    watch(t, *w);
    settle(t, 1500ms);
    return t;
}

void detach(Target& t) {
    if (!t.dpy) return;
    if (t.damage) XDamageDestroy(t.dpy, t.damage);
    XCloseDisplay(t.dpy);
    t.dpy = nullptr;
}

// Modifiers go down first and come up last, so the key arrives with them held: Control and Shift
// give Control down, Shift down, key down, key up, Control up, Shift up.
void press_key(Target& t, KeySym sym, unsigned modifiers_mask) {
    const std::pair<unsigned, KeySym> modifiers[] = {
        {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}, {ShiftMask, XK_Shift_L}};
    for (auto [mask, key] : modifiers)
        if (modifiers_mask & mask) XTestFakeKeyEvent(t.dpy, XKeysymToKeycode(t.dpy, key), True, CurrentTime);
    KeyCode code = XKeysymToKeycode(t.dpy, sym);
    XTestFakeKeyEvent(t.dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(t.dpy, code, False, CurrentTime);
    for (auto [mask, key] : modifiers)
        if (modifiers_mask & mask) XTestFakeKeyEvent(t.dpy, XKeysymToKeycode(t.dpy, key), False, CurrentTime);
    XFlush(t.dpy);
}

void turn_wheel(Target& t, int button) {
    XTestFakeButtonEvent(t.dpy, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(t.dpy, unsigned(button), False, CurrentTime);
    XFlush(t.dpy);
}

void move_pointer(Target& t, int x, int y) {
    XTestFakeMotionEvent(t.dpy, -1, x, y, CurrentTime);
    XSync(t.dpy, False);
}

// Nearest-rank percentile over sorted values: with 10 of them, q = 0.9 gives ceil(9) - 1, index 8.
// The clamps keep q = 0 at the first value and a q above 1 at the last.
double Figures::at(double q) const {
    if (ms.empty()) return 0;
    auto i = std::size_t(std::max(0.0, std::ceil(q * double(ms.size())) - 1));
    return ms[std::min(i, ms.size() - 1)];
}

void Figures::sort() { std::ranges::sort(ms); }

void take(Target& t, const std::function<void()>& send, Figures& f) {
    constexpr auto DAMAGE_TIMEOUT = 2000ms;
    while (XPending(t.dpy)) {
        XEvent e;
        XNextEvent(t.dpy, &e);
    }
    // A region left non-empty by an earlier paint would keep the next one from being reported.
    // XSync waits until the server has handled this, so that round trip stays out of the time.
    XDamageSubtract(t.dpy, t.damage, None, None);
    XSync(t.dpy, False);
    auto start = Clock::now();
    send();
    // An input without damage within two seconds counts only in `missed`, so the percentiles cover
    // answered inputs alone.
    if (next_damage(t, start + DAMAGE_TIMEOUT))
        f.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    else ++f.missed;
}

}  // namespace outside
