#pragma once
// The outside view shared by the benchmarks that start the real program: an
// Xvfb of their own, the program as a child process, inputs through XTEST
// and new pixels through DAMAGE.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outside {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    void stop();
};

// Our environment with `set` laid over it; names in `drop` are left out.
std::vector<std::string> environment(const std::map<std::string, std::string>& set,
                                     const std::vector<std::string>& drop = {});
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& log,
            int keep_fd = -1);

// An X server of our own; its display number comes back through -displayfd.
struct Server {
    Child process;
    std::string display;
};
std::optional<Server> start_xvfb(const std::filesystem::path& log);

struct Target {
    Display* dpy = nullptr;
    Window window = 0;
    int damage_base = 0;
    Damage damage = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level window of the size the programs open at.
std::optional<Window> find_window(Display* dpy);
// Connects to the display, waiting for it; checks for DAMAGE and XTEST.
bool connect(Target& t, const std::string& display, Clock::time_point deadline);
bool next_damage(Target& t, Clock::time_point deadline);
// Waits until the window has shown no new pixels for `quiet`.
void settle(Target& t, std::chrono::milliseconds quiet, std::chrono::seconds limit = std::chrono::seconds(60));
// Waits for the program's window and `ready`, then watches the window.
std::optional<Target> attach(const std::string& display, const std::function<bool()>& ready,
                             std::chrono::seconds limit);
// Watches `window` (already found on a connected target) and gives it the input focus.
void watch(Target& t, Window window);
void detach(Target& t);

void press_key(Target& t, KeySym sym, unsigned modifiers_mask = 0);
void turn_wheel(Target& t, int button);
void move_pointer(Target& t, int x, int y);

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    double at(double q) const;
    double min() const { return ms.empty() ? 0 : ms.front(); }
    double median() const { return at(0.5); }
    double p90() const { return at(0.9); }
    double max() const { return ms.empty() ? 0 : ms.back(); }
    void sort();
};

// One input: the clock runs from sending it to the first new pixels.
void take(Target& t, const std::function<void()>& send, Figures& f);

}  // namespace outside
