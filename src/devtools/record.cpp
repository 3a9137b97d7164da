/*
 * Records a window as video by handing captured frames from the app's timer callbacks to a
 * detached thread that pipes raw pixels into ffmpeg. start_recording opens the cursor log, starts
 * that thread and then the pump, which sends frames into a FrameChannel until the stop flag is
 * set. The end travels the same way: the pump closes the channel, the encoder drains what is
 * queued and closes ffmpeg's input. An encoder that fails leaves the channel instead, and the pump
 * stops capturing. Pointer position, cursor log and encoder count are process-wide, so one cursor
 * log is open at a time.
 */
#include "src/devtools/record.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "src/devtools/script.hpp"

extern char** environ;

namespace velto::devtools {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Kept apart from the cursor log so the position is remembered while nothing is being recorded.
struct PointerSlot {
    std::mutex mutex;
    fw::Point position;
};

struct CursorLog {
    std::mutex mutex;
    struct Open {
        SteadyClock::time_point start;
        std::FILE* file = nullptr;
    };
    std::optional<Open> open;
};

PointerSlot& pointer_slot() {
    static PointerSlot slot;
    return slot;
}

CursorLog& cursor_log() {
    static CursorLog log;
    return log;
}

// Swaps the slot's file for `next` (none closes it); the caller holds no lock.
void replace_cursor_log(std::optional<CursorLog::Open> next) {
    auto& log = cursor_log();
    std::lock_guard lock(log.mutex);
    if (log.open && log.open->file) std::fclose(log.open->file);
    // Closing and replacing happen under one lock, so log_cursor can't write to a file that has
    // just been closed.
    log.open = next;
}

std::atomic<int>& running_encoders() {
    static std::atomic<int> n{0};
    return n;
}

// A pipe may take only part of a frame: if 4096 of 10000 bytes go through, the loop goes on with
// the remaining 5904. False means the reader is gone or the write failed.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// `ffmpeg` with its standard input on a pipe; its output and errors are ours.
struct Encoder {
    pid_t pid = -1;
    int input = -1;
};

std::expected<Encoder, std::string> spawn_ffmpeg(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 0 loses the close-on-exec flag while both originals keep it. ffmpeg
    // therefore never holds the write end, which would keep it from seeing the end of its input.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with nothing blocked and SIGPIPE at its default,
    // whatever this thread set up.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    std::vector<char*> argv;
    std::string program = "ffmpeg";
    argv.push_back(program.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    // posix_spawnp returns the error number itself, so the message comes from rc and not from
    // errno.
    if (rc != 0) {
        ::close(fds[1]);
        return std::unexpected(std::string(std::strerror(rc)));
    }
    return Encoder{pid, fds[1]};
}

// Runs the frame pump until its stop flag is set.
struct Pump {
    fw::WindowHandle window;
    std::shared_ptr<FrameChannel> channel;
    std::shared_ptr<bool> stop;
    fw::Instant start;

    // The timer callback holds the shared pointer, which keeps the pump alive between turns. A
    // stopped turn schedules nothing, so the pump is then released.
    static void turn(const std::shared_ptr<Pump>& self, fw::App& app) {
        if (*self->stop) {
            self->channel->close();
            return;
        }
        // Nothing is captured for an encoder that has gone, or while it lags.
        if (!self->channel->left() && self->channel->waiting() < MAX_QUEUED_FRAMES) {
            double seconds = std::chrono::duration<double>(app.now() - self->start).count();
            auto frame = self->window.update(app, [](fw::Window& w, fw::App&) { return capture_window_frame(w); });
            // The encoder may leave between the check above and this send; the frame is then
            // dropped, so the result doesn't matter.
            if (frame && *frame) (void)self->channel->send({seconds, std::move(**frame)});
        }
        app.after(std::chrono::milliseconds(12), [self](fw::App& app) { turn(self, app); }).detach();
    }
};

// The frame pump: captures every 12 ms until its stop flag is set, then
// closes the channel so the encoder finishes.
void pump_frames(fw::App& app, fw::WindowHandle window, std::shared_ptr<FrameChannel> channel,
                 std::shared_ptr<bool> stop, fw::Instant start) {
    Pump::turn(std::make_shared<Pump>(Pump{window, std::move(channel), std::move(stop), start}), app);
}

}  // namespace

// Refuses messages once either side has ended. The queue has no limit of its own; the pump checks
// MAX_QUEUED_FRAMES before it captures.
bool FrameChannel::send(FrameMessage message) {
    {
        std::lock_guard lock(mutex_);
        if (left_ || closed_) return false;
        queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
}

void FrameChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

// Blocks until there is a message or the channel is closed. Closing discards nothing: with two
// frames queued, two more calls return them and the third returns nullopt.
std::optional<FrameMessage> FrameChannel::receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    FrameMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

// Called for the receiving side, so there is no waiting receiver to wake. Clearing the queue frees
// the pixels at once.
void FrameChannel::leave() {
    std::lock_guard lock(mutex_);
    left_ = true;
    queue_.clear();
}

bool FrameChannel::left() const {
    std::lock_guard lock(mutex_);
    return left_;
}

std::size_t FrameChannel::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void log_cursor(float x, float y, std::string_view event) {
    {
        auto& slot = pointer_slot();
        std::lock_guard lock(slot.mutex);
        slot.position = {x, y};
    }
    auto& log = cursor_log();
    std::lock_guard lock(log.mutex);
    if (!log.open || !log.open->file) return;
    double seconds = std::chrono::duration<double>(SteadyClock::now() - log.open->start).count();
    // At 1.5 s, a move to (10, 20.5) is logged as "1.5000 10.0 20.5 move".
    auto line = fmt::format("{:.4f} {:.1f} {:.1f} {}\n", seconds, x, y, event);
    // A failed write costs the line, never the recording.
    (void)std::fwrite(line.data(), 1, line.size(), log.open->file);
    (void)std::fflush(log.open->file);
}

fw::Point last_pointer() {
    auto& slot = pointer_slot();
    std::lock_guard lock(slot.mutex);
    return slot.position;
}

bool cursor_log_open() {
    auto& log = cursor_log();
    std::lock_guard lock(log.mutex);
    return log.open && log.open->file;
}

std::shared_ptr<bool> start_recording(fw::App& app, fw::WindowHandle window, const std::string& output) {
    auto stop = std::make_shared<bool>(false);
    const auto start = SteadyClock::now();
    // Frames are timed by the app's clock and cursor lines by the steady clock. Both starts are
    // read together so the two timelines share nearly the same zero.
    const fw::Instant app_start = app.now();
    std::FILE* file = std::fopen((output + ".cursor").c_str(), "wb");
    replace_cursor_log(file ? std::optional<CursorLog::Open>(CursorLog::Open{start, file}) : std::nullopt);
    fw::Point p = last_pointer();
    // Gives the log a starting position even if the pointer never moves.
    log_cursor(p.x, p.y, "move");

    auto channel = std::make_shared<FrameChannel>();
    const double fps = record_fps(std::getenv("KZV_RECORD_FPS"));
    // Counted before the thread exists, so nobody sees the encoder as done early.
    ++running_encoders();
    try {
        std::thread([channel, output, fps] {
            record_screen(channel, output, fps);
            --running_encoders();
        }).detach();
    } catch (const std::system_error& e) {
        --running_encoders();
        std::fprintf(stderr, "devtools: cannot start the recorder: %s\n", e.what());
        // Without a thread nobody would drain the queue; leaving makes the pump skip every capture
        // until it is stopped.
        channel->leave();
    }
    pump_frames(app, window, channel, stop, app_start);
    return stop;
}

// Returns without waiting for the video: the pump sees the flag at its next turn, and
// encoders_running tells when the encoder is done. The flag is a plain bool, so call this on the
// thread that runs the app's timers.
void stop_recording(const std::shared_ptr<bool>& stop) {
    if (stop) *stop = true;
    replace_cursor_log(std::nullopt);
}

std::expected<CapturedFrame, std::string> capture_window_frame(fw::Window& window) {
    // The window system's own capture is not offered here; the framework's is.
    if (std::getenv("KZV_WINDOW_CAPTURE") != nullptr)
        return std::unexpected(std::string("window-system capture is not available on this platform"));
    auto bitmap = window.capture();
    if (!bitmap) return std::unexpected(bitmap.error());
    return CapturedFrame{unsigned(bitmap->width), unsigned(bitmap->height), std::move(bitmap->rgba)};
}

// Works in place on RGBA input: {10, 20, 30, 40} becomes {30, 20, 10, 255}.
void to_bgra_opaque(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }
}

// Crops or pads at the right and bottom without scaling. An 800x600 frame fitted to 1000x500 keeps
// its first 500 rows, each followed by 200 zeroed pixels.
void fit_frame(CapturedFrame& frame, unsigned width, unsigned height) {
    if (frame.width == width && frame.height == height) return;
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4, 0);
    const std::size_t copy_w = std::min(width, frame.width), copy_h = std::min(height, frame.height);
    for (std::size_t y = 0; y < copy_h; ++y)
        std::memcpy(out.data() + y * width * 4, frame.pixels.data() + y * frame.width * 4, copy_w * 4);
    frame.width = width;
    frame.height = height;
    frame.pixels = std::move(out);
}

void record_screen(std::shared_ptr<FrameChannel> channel, std::string output, double fps) {
    // A dying ffmpeg must cost only the recording: writes fail with EPIPE
    // here instead of killing the program.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // The mask belongs to this thread alone, and a SIGPIPE raised by write goes to the writing
    // thread, so it stays pending here until it is discarded.
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    auto discard_pending_pipe = [&] {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {}
    };

    std::optional<Encoder> encoder;
    unsigned width = 0, height = 0;
    std::uint64_t written = 0;
    bool failed = false;
    while (auto message = channel->receive()) {
        CapturedFrame& frame = message->frame;
        if (!encoder) {
            // The first frame fixes the video size, since raw input has no way to announce a
            // change; later frames are fitted to it.
            width = frame.width;
            height = frame.height;
            auto spawned = spawn_ffmpeg(ffmpeg_args(width, height, fps, output));
            if (!spawned) {
                std::fprintf(stderr, "ffmpeg: %s\n", spawned.error().c_str());
                failed = true;
                break;
            }
            encoder = *spawned;
        }
        // Fitting comes before the conversion so that the zeroed padding also becomes opaque.
        fit_frame(frame, width, height);
        to_bgra_opaque(frame.pixels);
        // One captured frame is written as often as frames_due asks, or not at all, which turns
        // uneven capture times into a steady rate.
        for (std::uint64_t n = frames_due(fps, message->seconds, written); n > 0; --n, ++written)
            if (!write_all(encoder->input, frame.pixels.data(), frame.pixels.size())) {
                failed = true;
                break;
            }
        if (failed) break;
    }
    // Leaving before the wait below stops further captures while ffmpeg finishes the file.
    channel->leave();
    if (encoder) {
        ::close(encoder->input);
        // An ended ffmpeg is reaped without waiting; a healthy one finishes
        // the file once its input ends.
        if (failed) (void)::waitpid(encoder->pid, nullptr, WNOHANG);
        else
            while (::waitpid(encoder->pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    discard_pending_pipe();
    if (!failed)
        std::fprintf(stderr, "devtools: recorded %s (%llu frames)\n", output.c_str(), (unsigned long long)written);
}

// Drops only after record_screen has returned, so after a successful recording ffmpeg has already
// exited by then.
int encoders_running() { return running_encoders().load(); }

}  // namespace velto::devtools
