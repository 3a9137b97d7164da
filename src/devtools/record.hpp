#pragma once
// Screen recording for developer scripts: a frame pump on the UI thread
// captures the window about every 12 ms, an encoder thread feeds the frames
// to `ffmpeg` at a constant rate, and a cursor log beside the video keeps
// the recording's start and the script's captions with their times.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"

namespace velto::devtools {

// The pump skips a capture while this many frames wait for the encoder.
inline constexpr std::size_t MAX_QUEUED_FRAMES = 8;

// Pixels row by row without padding, 4 bytes each: red, green, blue, alpha as
// captured; the encoder turns them into opaque blue, green, red, alpha.
struct CapturedFrame {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
};

struct FrameMessage {
    double seconds = 0;  // since the recording's start
    CapturedFrame frame;
};

// Frames from the pump to the encoder, first in first out. Either side may
// end it: the pump by closing, the encoder by leaving.
class FrameChannel {
public:
    // False once the encoder has left; the frame is dropped then.
    bool send(FrameMessage message);
    void close();
    // Blocks for the next frame; none once closed and drained.
    std::optional<FrameMessage> receive();
    void leave();
    bool left() const;
    std::size_t waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<FrameMessage> queue_;
    bool closed_ = false;
    bool left_ = false;
};

// Stores the last pointer position and, while a cursor log is open, appends
// "{seconds:.4} {x:.1} {y:.1} {event}" to it.
void log_cursor(float x, float y, std::string_view event);
fw::Point last_pointer();
// Whether a cursor log is open.
bool cursor_log_open();

// Starts recording `window` into `output`; the flag it returns stops it.
std::shared_ptr<bool> start_recording(fw::App& app, fw::WindowHandle window, const std::string& output);
// Sets the flag and closes the cursor log; the pump and the encoder wind
// down on their own.
void stop_recording(const std::shared_ptr<bool>& stop);

// One capture for the pump.
std::expected<CapturedFrame, std::string> capture_window_frame(fw::Window& window);

// The encoder thread's body: `ffmpeg` from the search path, fed from
// `channel` until it is closed, then "devtools: recorded {} ({} frames)".
void record_screen(std::shared_ptr<FrameChannel> channel, std::string output, double fps);
// Encoder threads still running (the quit step gives them a moment).
int encoders_running();

// RGBA to opaque BGRA, in place.
void to_bgra_opaque(std::vector<std::uint8_t>& pixels);
// Crops or pads (black) a frame to width × height, keeping its top-left.
void fit_frame(CapturedFrame& frame, unsigned width, unsigned height);

}  // namespace velto::devtools
