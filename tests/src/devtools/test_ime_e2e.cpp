// Pinyin through a real input method into the real program: fcitx5 on an X
// server and a session bus of the test's own, keys sent through XTest as a
// keyboard sends them. What the program tells the input method (its caret
// rectangle and surrounding text) is read off the bus; what it draws, off
// the screen; what it keeps, from the saved library.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <regex>

#include "core/docxml/docxml.hpp"
#include "core/editor/editor.hpp"
#include "framework/platform/qt/painter.hpp"
#include "tests/src/devtools/e2e_process.hpp"

namespace {

using namespace velto::e2e;
using Clock = std::chrono::steady_clock;

// Every wait of the run shares this budget; CTest's own limit is above it.
// A loaded two-core machine needs most of it: the program runs under the
// sanitizers, and the input method loads its dictionaries as it starts.
constexpr auto BUDGET = 150s;

// A caret in a document's title is at least the title's type size high;
// one in body text or a dialog's field is well below it.
constexpr long TITLE_CARET_HEIGHT = 34;

// ---- what the bus carried ----

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One message between the program and the input method, in bus order.
struct ImeMessage {
    std::string member;
    std::vector<std::string> strings;
    std::vector<long> numbers;
};

// Reads dbus-monitor's text form: a header line per message naming its
// member, then one line per argument.
std::vector<ImeMessage> parse_monitor(const std::string& log) {
    static const std::regex member(R"(member=(\w+))");
    static const std::regex str(R"re(^\s*string "(.*)"$)re");
    static const std::regex num(R"(^\s*(?:int32|uint32|int64|uint64) (-?\d+)$)");
    std::vector<ImeMessage> out;
    std::istringstream in(log);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("method call") || line.starts_with("signal") || line.starts_with("method return") ||
            line.starts_with("error")) {
            ImeMessage msg;
            if (std::regex_search(line, m, member)) msg.member = m[1];
            out.push_back(std::move(msg));
        } else if (!out.empty() && std::regex_match(line, m, str)) {
            out.back().strings.push_back(m[1]);
        } else if (!out.empty() && std::regex_match(line, m, num)) {
            out.back().numbers.push_back(std::stol(m[1]));
        }
    }
    return out;
}

bool is_cursor_rect(const ImeMessage& m) {
    return (m.member == "SetCursorRect" || m.member == "SetCursorRectV2") && m.numbers.size() >= 4;
}

// The input method's preedit with its separators taken out ("shu'ru'fa").
std::string preedit_letters(const ImeMessage& m) {
    std::string s;
    for (const auto& part : m.strings) s += part;
    std::erase_if(s, [](char c) { return c == ' ' || c == '\''; });
    return s;
}

// ---- the screen ----

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;  // 0xRRGGBB
    bool operator==(const Shot&) const = default;
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
};

Box changed_area(const Shot& a, const Shot& b) {
    Box box{a.width, a.height, -1, -1};
    if (a.width != b.width || a.height != b.height) return box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.px[std::size_t(y) * a.width + x] != b.px[std::size_t(y) * a.width + x]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// ---- the run ----

class Session {
public:
    ~Session() {
        if (display_) XCloseDisplay(display_);
        app_.reset();
        monitor_.reset();
        fcitx_.reset();
        bus_.reset();
        xvfb_.reset();
        if (!::testing::Test::HasFailure()) fs::remove_all(root_);
    }

    // Everything the run needs before the program starts; the error names
    // what is missing.
    std::optional<std::string> start() {
        root_ = fs::temp_directory_path() / ("velto-ime-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (auto dir : {"library", "config", "home/.config/fcitx5/conf", "run", "shots"})
            fs::create_directories(root_ / dir);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        for (auto tool : {"Xvfb", "dbus-daemon", "dbus-monitor", "fcitx5", "xdotool"})
            if (!on_path(tool))
                return std::string("the input method cannot start: ") + tool +
                       " is not installed (scripts/setup installs fcitx5, fcitx5-chinese-addons, "
                       "fcitx5-frontend-qt6, xdotool, xvfb and dbus)";
        if (!fs::exists("/usr/share/fcitx5/addon/pinyin.conf"))
            return "the input method cannot start: fcitx5's pinyin is missing (scripts/setup installs "
                   "fcitx5-chinese-addons)";
        if (!qt_plugin_installed())
            return "the input method cannot start: Qt 6 has no fcitx5 plugin (scripts/setup installs "
                   "fcitx5-frontend-qt6)";
        write_profile();

        auto display = read_line_from({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                                      base_env(), "xvfb.log", xvfb_);
        if (!display) return "Xvfb did not start:\n" + slurp(root_ / "xvfb.log");
        display_name_ = ":" + *display;
        auto bus =
            read_line_from({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, base_env(), "bus.log", bus_);
        if (!bus) return "the session bus did not start:\n" + slurp(root_ / "bus.log");
        bus_address_ = *bus;
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) return "cannot open " + display_name_;

        monitor_ = Child::spawn({"dbus-monitor", "--address", bus_address_}, session_env(), root_ / "monitor.log");
        if (!monitor_ || !wait_until([&] { return slurp(root_ / "monitor.log").contains("NameAcquired"); }))
            return "dbus-monitor did not start:\n" + slurp(root_ / "monitor.log");
        std::vector<std::string> fcitx_env = session_env();
        for (const auto& kv :
             {"HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
              "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
              "XDG_CACHE_HOME=" + (root_ / "home/.cache").string()})
            fcitx_env.push_back(kv);
        fcitx_ = Child::spawn({"fcitx5", "--disable=all",
                               "--enable=xcb,dbus,dbusfrontend,classicui,keyboard,pinyin,pinyinhelper,punctuation"},
                              fcitx_env, root_ / "fcitx5.log");
        if (!fcitx_ ||
            !wait_until([&] { return slurp(root_ / "monitor.log").contains("string \"org.fcitx.Fcitx5\""); }))
            return "the input method cannot start: fcitx5 took no bus name:\n" + slurp(root_ / "fcitx5.log");
        return std::nullopt;
    }

    std::optional<std::string> start_app() {
        std::vector<std::string> env = session_env();
        for (const auto& kv :
             {"VELTO_MD_HOME=" + (root_ / "library").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
              std::string("QT_IM_MODULE=fcitx"), std::string("QT_QPA_PLATFORM=xcb"), std::string("KZV_NOBLINK=1"),
              // xkbcommon's start-up under xcb reads counted names past their end.
              std::string("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0")})
            env.push_back(kv);
        app_ = Child::spawn({VELTO_MD_BINARY}, env, root_ / "app.log");
        if (!app_) return std::string("cannot start ") + VELTO_MD_BINARY;
        // The program's window, once mapped, and its input context.
        if (!wait_until([&] { return (window_ = find_window()) != 0; }))
            return "the window never showed:\n" + slurp(root_ / "app.log");
        if (!wait_until([&] { return slurp(root_ / "monitor.log").contains("member=CreateInputContext"); }))
            return "the program never asked the input method for a context:\n" + slurp(root_ / "app.log");
        xdo({"windowfocus", "--sync", std::to_string(window_)});
        return std::nullopt;
    }

    // Keys as the keyboard sends them, to the focused window.
    void keys(std::initializer_list<std::string> chords) {
        std::vector<std::string> args{"key", "--delay", "40"};
        args.insert(args.end(), chords.begin(), chords.end());
        xdo(args);
    }
    void type(const std::string& letters) { xdo({"type", "--delay", "40", letters}); }
    void wheel_down(int notches) {
        Rect w = window_rect();
        xdo({"mousemove", std::to_string(w.x + w.w / 2), std::to_string(w.y + w.h / 2)});
        for (int i = 0; i < notches; ++i) xdo({"click", "5"});
    }

    std::vector<ImeMessage> messages() const { return parse_monitor(slurp(root_ / "monitor.log")); }

    // Waits for a message after the first `from` that `pred` accepts; its index.
    template <class Pred>
    std::optional<std::size_t> await(std::size_t from, Pred pred, Clock::duration most = Clock::duration::max()) {
        std::optional<std::size_t> found;
        wait_until(
            [&] {
                auto all = messages();
                for (std::size_t i = from; i < all.size(); ++i)
                    if (pred(all[i])) return bool(found = i);
                return false;
            },
            most);
        return found;
    }

    // The committed text, once the program has reported its own text back:
    // none when the input method committed nothing.
    std::optional<std::string> await_commit(std::size_t from, Clock::duration most = Clock::duration::max()) {
        auto at = await(
            from, [](const ImeMessage& m) { return m.member == "CommitString" && !m.strings.empty(); }, most);
        if (!at) return std::nullopt;
        return messages()[*at].strings[0];
    }

    // The last surrounding text the program reported after message `from`,
    // once it equals `text`.
    bool await_surrounding(std::size_t from, const std::string& text) {
        return wait_until([&] {
            std::optional<std::string> last;
            auto all = messages();
            for (std::size_t i = from; i < all.size(); ++i)
                if (all[i].member == "SetSurroundingText" && !all[i].strings.empty()) last = all[i].strings[0];
            return last == text;
        });
    }

    // Waits for a caret rectangle after message `from` that differs from the
    // last one before it: the focus or the caret moved.
    bool await_new_rect(std::size_t from) {
        auto all = messages();
        std::optional<std::vector<long>> old;
        for (std::size_t i = 0; i < std::min(from, all.size()); ++i)
            if (is_cursor_rect(all[i])) old = all[i].numbers;
        return await(from, [&](const ImeMessage& m) { return is_cursor_rect(m) && m.numbers != old; }).has_value();
    }

    // Waits for the caret in an empty title: after message `from`, a caret
    // rectangle of the title's height with no text around it. Any other move
    // of the caret (a field closing, the page scrolling) is not it.
    bool await_title_caret(std::size_t from) {
        return wait_until([&] {
            auto all = messages();
            std::optional<std::string> around;
            std::optional<long> height;
            for (std::size_t i = from; i < all.size(); ++i) {
                if (all[i].member == "SetSurroundingText" && !all[i].strings.empty()) around = all[i].strings[0];
                if (is_cursor_rect(all[i])) height = all[i].numbers[3];
            }
            return around == "" && height && *height >= TITLE_CARET_HEIGHT;
        });
    }

    // The caret rectangle the program reported last, in window coordinates.
    std::optional<Rect> last_cursor_rect(std::size_t before = std::size_t(-1)) const {
        auto all = messages();
        std::optional<Rect> r;
        for (std::size_t i = 0; i < std::min(before, all.size()); ++i)
            if (is_cursor_rect(all[i]))
                r = Rect{int(all[i].numbers[0]), int(all[i].numbers[1]), int(all[i].numbers[2]),
                         int(all[i].numbers[3])};
        if (!r) return r;
        Rect w = window_rect();
        r->x -= w.x;
        r->y -= w.y;
        return r;
    }

    // The window as it stands once it and the bus have both been quiet for
    // a moment (keys sent in a burst may still be on their way).
    Shot settled_shot() {
        Shot last = shot();
        std::size_t traffic = slurp(root_ / "monitor.log").size();
        for (auto until = std::min(deadline_, Clock::now() + 10s); Clock::now() < until;) {
            std::this_thread::sleep_for(200ms);
            Shot next = shot();
            std::size_t now = slurp(root_ / "monitor.log").size();
            if (next == last && now == traffic) break;
            last = std::move(next);
            traffic = now;
        }
        return last;
    }

    void save_png(const Shot& s, const std::string& name) const {
        fw::Bitmap b{s.width, s.height, {}};
        b.rgba.reserve(s.px.size() * 4);
        for (auto p : s.px)
            for (int shift : {16, 8, 0, -1}) b.rgba.push_back(shift < 0 ? 0xff : std::uint8_t(p >> shift));
        if (auto png = fw::platform::qt::encode_png(b)) {
            std::ofstream(fs::path(VELTO_TEST_OUTPUT) / name, std::ios::binary) << *png;
        }
    }

    // Quits through the menu command's key and waits for the program to end.
    std::optional<int> quit() {
        keys({"ctrl+q"});
        auto status = app_->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(left()));
        if (!status || !WIFEXITED(*status)) return std::nullopt;
        return WEXITSTATUS(*status);
    }

    const fs::path& root() const { return root_; }
    std::string app_log() const { return slurp(root_ / "app.log"); }
    std::string fcitx_log() const { return slurp(root_ / "fcitx5.log"); }

    // Polls `pred` until it holds, for at most `most` and never past the
    // run's budget.
    template <class Pred>
    bool wait_until(Pred pred, Clock::duration most = Clock::duration::max()) {
        const auto until = most >= deadline_ - Clock::now() ? deadline_ : Clock::now() + most;
        while (Clock::now() < until) {
            if (pred()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return pred();
    }

private:
    Clock::duration left() const { return std::max<Clock::duration>(deadline_ - Clock::now(), 0s); }

    static bool on_path(const std::string& tool) {
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        for (std::size_t at = 0; at <= path.size();) {
            std::size_t end = std::min(path.find(':', at), path.size());
            if (::access((fs::path(path.substr(at, end - at)) / tool).c_str(), X_OK) == 0) return true;
            at = end + 1;
        }
        return false;
    }

    static bool qt_plugin_installed() {
        std::error_code ec;
        for (const auto& lib : fs::directory_iterator("/usr/lib", ec))
            if (fs::exists(lib.path() / "qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so"))
                return true;
        return false;
    }

    // Pinyin as the group's input method, on from the first key, with no
    // cloud lookups (there is no network) and no predictions after a commit
    // (their window would stay over the text).
    void write_profile() const {
        std::ofstream(root_ / "home/.config/fcitx5/profile") << "[Groups/0]\nName=Default\nDefault Layout=us\n"
                                                                "DefaultIM=pinyin\n\n[Groups/0/Items/0]\n"
                                                                "Name=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\n"
                                                                "Name=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n";
        std::ofstream(root_ / "home/.config/fcitx5/config") << "[Behavior]\nActiveByDefault=True\nShareInputState=No\n";
        std::ofstream(root_ / "home/.config/fcitx5/conf/pinyin.conf") << "CloudPinyinEnabled=False\nPrediction=False\n";
    }

    std::vector<std::string> base_env() const {
        return environment({"DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "QT_", "XMODIFIERS=", "GTK_IM_MODULE=",
                            "XDG_RUNTIME_DIR=", "KZV_", "VELTO_MD_HOME=", "ASAN_OPTIONS="},
                           {"XDG_RUNTIME_DIR=" + (root_ / "run").string()});
    }
    std::vector<std::string> session_env() const {
        auto env = base_env();
        env.push_back("DISPLAY=" + display_name_);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
        return env;
    }

    // Starts a server that prints where it listens on descriptor 3.
    std::optional<std::string> read_line_from(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                              const std::string& log, std::optional<Child>& child) {
        int fds[2];
        if (::pipe(fds) != 0) return std::nullopt;
        child = Child::spawn(argv, env, root_ / log, fds[1]);
        ::close(fds[1]);
        std::string line;
        while (child && Clock::now() < deadline_ && !line.contains('\n')) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, std::size_t(n));
        }
        ::close(fds[0]);
        if (!line.contains('\n')) return std::nullopt;
        return line.substr(0, line.find('\n'));
    }

    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto rc = run(argv, session_env(), root_ / "xdotool.log");
        if (rc != 0) ADD_FAILURE() << "xdotool " << args[0] << " failed:\n" << slurp(root_ / "xdotool.log");
    }

    // The program's top-level window: the mapped child of the root that
    // carries its process id.
    Window find_window() {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", True);
        if (!pid_atom || !XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(display_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                                   &after, &data) == Success &&
                data) {
                if (n == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == app_->pid() && attrs.width > 400)
                    found = children[i];
                XFree(data);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Rect window_rect() const {
        XWindowAttributes attrs{};
        XGetWindowAttributes(display_, window_, &attrs);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, attrs.width, attrs.height};
    }

    // What the screen shows over the window, popups above it included
    // (there is no compositor, so they are part of the picture).
    Shot shot() const {
        Rect r = window_rect();
        Shot s;
        XImage* img = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, unsigned(r.w), unsigned(r.h),
                                AllPlanes, ZPixmap);
        if (!img) return s;
        s.width = r.w;
        s.height = r.h;
        s.px.resize(std::size_t(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) s.px[std::size_t(y) * r.w + x] = XGetPixel(img, x, y) & 0xffffff;
        XDestroyImage(img);
        return s;
    }

    fs::path root_;
    Clock::time_point deadline_ = Clock::now() + BUDGET;
    std::optional<Child> xvfb_, bus_, monitor_, fcitx_, app_;
    std::string display_name_, bus_address_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

// Near-black, as the caret and body text are drawn (the focus ring's blue
// is not).
bool ink(std::uint32_t px) { return (px >> 16 & 0xff) < 110 && (px >> 8 & 0xff) < 110 && (px & 0xff) < 110; }

// The reported rectangle lies on the caret as the window draws it: ink down
// most of its height at its left edge, and (`after_text`) glyphs just before it.
void expect_caret_at(const Shot& shot, const Rect& r, bool after_text, const std::string& what) {
    ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x < shot.width && r.y + r.h <= shot.height && r.h > 8)
        << what << ": the rectangle " << r.x << "," << r.y << " " << r.w << "x" << r.h << " is outside the window";
    auto at = [&](int x, int y) { return shot.px[std::size_t(y) * shot.width + std::clamp(x, 0, shot.width - 1)]; };
    int rows = 0, inked = 0, glyphs = 0;
    for (int y = r.y + 3; y < r.y + r.h - 3; ++y, ++rows) {
        bool hit = false;
        for (int x = r.x - 2; x <= r.x + 2; ++x) hit = hit || ink(at(x, y));
        inked += hit;
        for (int x = r.x - 24; x < r.x - 3; ++x) glyphs += ink(at(x, y));
    }
    EXPECT_GE(inked * 10, rows * 7) << what << ": no caret is drawn at " << r.x << "," << r.y;
    if (after_text) {
        EXPECT_GT(glyphs, 10) << what << ": no text is drawn just before " << r.x << "," << r.y;
    }
}

TEST(InputMethod, PinyinComposesIntoTheEditorAndTextFields) {
    Session s;
    if (auto err = s.start()) FAIL() << *err;
    if (auto err = s.start_app()) FAIL() << *err;

    // The input method loads its pinyin engine at the first key. The keys
    // that arrive meanwhile are handled in one burst once it has loaded,
    // and in that burst the space comes before the candidates are worked
    // out, so it commits the letters as typed ("nihao", or "niha" with the
    // last letter still pending). Warm it up in the search dialog's field,
    // which opens empty every time, until a word converts, so that what
    // follows tests the program rather than the input method's start.
    {
        std::size_t mark = s.messages().size();
        s.keys({"ctrl+j"});
        ASSERT_TRUE(s.await_new_rect(mark)) << "the search field never took the focus";
        std::optional<std::string> probe;
        for (int tries = 0; probe != "你好" && tries < 20; ++tries) {
            if (tries) {
                std::cout << "the input method is not ready yet: the space committed \"" << probe.value_or("")
                          << "\"\n";
                s.keys({"ctrl+a", "BackSpace"});
                std::this_thread::sleep_for(1s);
            }
            std::size_t from = s.messages().size();
            s.type("nihao");
            s.keys({"space"});
            probe = s.await_commit(from, 10s);
        }
        ASSERT_EQ(probe, "你好") << "the input method never converted pinyin\n" << s.fcitx_log();
    }

    // Composes `pinyin` and commits it with `commit_key`; the committed text.
    auto compose = [&](const std::string& pinyin, const std::string& commit_key) -> std::string {
        std::size_t from = s.messages().size();
        s.type(pinyin);
        s.keys({commit_key});
        auto text = s.await_commit(from);
        EXPECT_TRUE(text) << "the input method committed nothing for " << pinyin << "\n"
                          << s.app_log() << "\n"
                          << s.fcitx_log();
        return text.value_or("");
    };

    // The new document's title, a text field, straight from the search
    // dialog (which closes): the caret goes from the field to the title.
    ASSERT_TRUE(s.await_surrounding(0, "你好")) << "the search field does not hold the warm-up's word";
    std::size_t mark = s.messages().size();
    s.keys({"ctrl+n"});
    ASSERT_TRUE(s.await_title_caret(mark)) << "the new document's title never took the focus";
    mark = s.messages().size();
    EXPECT_EQ(compose("nihao", "space"), "你好");
    EXPECT_TRUE(s.await_surrounding(mark, "你好")) << "the title does not hold the commit";

    // The first paragraph; then a second candidate by its number key.
    mark = s.messages().size();
    s.keys({"Return"});
    ASSERT_TRUE(s.await_surrounding(mark, ""));
    EXPECT_EQ(compose("nihao", "space"), "你好");
    const std::string second = compose("zhongwen", "2");
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, "中文") << "the number key chose the first candidate";
    const std::string line1 = "你好" + second;
    EXPECT_TRUE(s.await_surrounding(mark, line1));

    // A committed word is undone whole, as a typed word is: after the pause
    // that ends the previous undo step, undo takes exactly the word.
    std::this_thread::sleep_for(velto::editor::MERGE_WINDOW + 300ms);
    mark = s.messages().size();
    EXPECT_EQ(compose("ceshi", "space"), "测试");
    EXPECT_TRUE(s.await_surrounding(mark, line1 + "测试"));
    s.keys({"ctrl+z"});
    EXPECT_TRUE(s.await_surrounding(mark, line1)) << "undo did not remove the committed word in one step";

    // A second line: the preedit shows at the caret, Escape drops it and
    // leaves the line as it was.
    mark = s.messages().size();
    s.keys({"Return"});
    ASSERT_TRUE(s.await_surrounding(mark, ""));
    const Shot empty_line = s.settled_shot();
    s.type("shurufa");
    auto preedit = s.await(mark, [](const ImeMessage& m) {
        return m.member == "UpdateFormattedPreedit" && preedit_letters(m) == "shurufa";
    });
    ASSERT_TRUE(preedit) << "no preedit for shurufa";
    const Shot composing = s.settled_shot();
    s.save_png(composing, "ime-composing.png");
    const Box drawn = changed_area(empty_line, composing);
    auto caret = s.last_cursor_rect();
    ASSERT_TRUE(caret);
    EXPECT_FALSE(drawn.empty()) << "the preedit is not drawn";
    // The candidates are placed by the composition's start, on its line.
    EXPECT_NEAR(caret->x, drawn.left, 4) << "the rectangle is not at the preedit";
    EXPECT_LE(caret->y, drawn.top + 8) << "the rectangle is not on the preedit's line";
    EXPECT_GE(caret->y + caret->h, drawn.top + 8) << "the rectangle is not on the preedit's line";
    s.keys({"Escape"});
    auto cleared = s.await(*preedit + 1, [](const ImeMessage& m) {
        return m.member == "UpdateFormattedPreedit" && preedit_letters(m).empty();
    });
    EXPECT_TRUE(cleared) << "Escape did not end the composition";
    const Shot cancelled = s.settled_shot();
    EXPECT_TRUE(changed_area(empty_line, cancelled).empty()) << "Escape left something of the composition drawn";

    // The candidate window follows the caret: the rectangle reported to the
    // input method lies on the word as it is drawn, on the second line...
    // (each after a first word, so the empty line's placeholder is gone).
    std::vector<std::string> kept;
    auto check_word = [&](const std::string& pinyin, const std::string& expected, const std::string& what) {
        const Shot before_shot = s.settled_shot();
        auto before = s.last_cursor_rect();
        ASSERT_TRUE(before) << what;
        expect_caret_at(before_shot, *before, true, what + ", before typing");
        std::size_t from = s.messages().size();
        const std::string committed = compose(pinyin, "space");
        EXPECT_EQ(committed, expected) << what;
        kept.push_back(committed);
        auto after_at = s.await(from, [&](const ImeMessage& m) {
            return m.member == "SetSurroundingText" && !m.strings.empty() && !committed.empty() &&
                   m.strings[0].ends_with(committed);
        });
        ASSERT_TRUE(after_at) << what;
        const Shot after_shot = s.settled_shot();
        auto after = s.last_cursor_rect();
        ASSERT_TRUE(after);
        expect_caret_at(after_shot, *after, true, what + ", after the commit");
        EXPECT_GT(after->x, before->x) << what;
    };
    kept.push_back(compose("shijie", "space"));
    check_word("zhongguo", "中国", "second line");

    // ...after the page scrolled to follow the caret down, and after the
    // wheel scrolled it back.
    s.keys({"--repeat", "30", "Return"});
    kept.push_back(compose("beijing", "space"));
    check_word("tianqi", "天气", "after following the caret");
    std::size_t up_mark = s.messages().size();
    s.keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"});
    EXPECT_TRUE(s.await(up_mark, [](const ImeMessage& m) { return is_cursor_rect(m); }));
    const Shot before_wheel = s.settled_shot();
    std::size_t wheel_mark = s.messages().size();
    s.wheel_down(1);
    EXPECT_TRUE(s.await(wheel_mark, [](const ImeMessage& m) { return is_cursor_rect(m); }))
        << "the program did not report its caret after the wheel scrolled the page";
    EXPECT_FALSE(changed_area(before_wheel, s.settled_shot()).empty()) << "the wheel did not scroll";
    kept.push_back(compose("shanghai", "space"));
    check_word("pengyou", "朋友", "after the wheel");

    // The search dialog's field.
    mark = s.messages().size();
    s.keys({"ctrl+j"});
    ASSERT_TRUE(s.await_new_rect(mark)) << "the search field never took the focus";
    mark = s.messages().size();
    EXPECT_EQ(compose("nihao", "space"), "你好");
    EXPECT_TRUE(s.await_surrounding(mark, "你好")) << "the search field does not hold the commit";
    s.keys({"Escape"});

    auto status = s.quit();
    ASSERT_TRUE(status) << "the program did not quit\n" << s.app_log();
    EXPECT_EQ(*status, 0) << s.app_log();

    // The saved document holds the commits and nothing of any preedit.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(s.root() / "library/docs")) {
        auto doc = velto::docxml::parse_document(slurp(entry.path()));
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error();
        if (doc->title.plain_text() == "你好") found.push_back(doc->plain_text());
    }
    ASSERT_EQ(found.size(), 1u);
    const std::string& text = found[0];
    EXPECT_TRUE(text.contains(line1)) << text;
    for (const auto& word : kept) EXPECT_TRUE(!word.empty() && text.contains(word)) << word << " in " << text;
    for (const char* word : {"测试", "输入法"}) EXPECT_FALSE(text.contains(word)) << text;
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; }))
        << "pinyin letters were saved: " << text;
}

}  // namespace
