#pragma once
// The developer script language: how a script file becomes step lines, and
// the small parsers, curves and statistics its steps use. Pure, so each rule
// is tested without a window.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::devtools {

// Script and clip files larger than this count as unreadable.
inline constexpr std::uintmax_t MAX_SCRIPT_FILE = 16u << 20;
// A bench never keeps more samples than this, whatever its count says.
inline constexpr int MAX_BENCH_COUNT = 100000;
// A burst never takes more shots than this.
inline constexpr int MAX_BURST_COUNT = 10000;
// A scroll never takes more sub-steps than this (about 27 minutes).
inline constexpr int MAX_SCROLL_STEPS = 100000;

// The step lines of a script: split at "\n" (a "\r" before it is dropped),
// leading white space removed, trailing kept; blank lines and lines whose
// first non-blank character is "#" are left out.
std::vector<std::string_view> script_lines(std::string_view text);

// A line's keyword is what comes before its first space (U+0020 only, a tab
// does not separate); the arguments are everything after it, untrimmed.
struct StepLine {
    std::string_view keyword;
    std::string_view arguments;
    bool operator==(const StepLine&) const = default;
};
StepLine split_step(std::string_view line);

// The runs of non-blank characters of `arguments`.
std::vector<std::string_view> words(std::string_view arguments);
// The arguments split at white space, each word read as a 32-bit float;
// other words, "inf", "nan" and out-of-range values are skipped.
std::vector<float> number_list(std::string_view arguments);

// `click`, `rclick` and `find`: a point of the window ("x y"), or an element
// named by its id with an optional offset ("id dx dy") from its top-left
// corner (its centre without one). None when the words are neither.
struct PointerArgs {
    std::string element;  // empty for a point
    float x = 0, y = 0;
    bool centre = false;
    bool operator==(const PointerArgs&) const = default;
};
std::optional<PointerArgs> pointer_args(std::string_view arguments);

// `wait`: whole milliseconds with an optional "+"; anything else gives 100.
std::uint64_t wait_millis(std::string_view arguments);

// `scroll`: one sub-step per 16 ms of `ms`, at least one, at most
// MAX_SCROLL_STEPS.
int scroll_substeps(float ms);
// Cubic ease-in-out of t in [0, 1].
double ease_in_out(double t);
// The vertical wheel delta of sub-step `i` (1-based) of `n` for a scroll by
// `dy`: the deltas of one scroll add up to -dy.
float scroll_delta(float dy, int i, int n);

// `burst name [count]`: the count is a signed 32-bit number, 10 when absent
// or unparsable, clamped to MAX_BURST_COUNT.
struct BurstArgs {
    std::string name;
    int count = 10;
    bool operator==(const BurstArgs&) const = default;
};
BurstArgs burst_args(std::string_view arguments);

// `bench [count] [step line]`: without a space the whole text is the count
// and the step is "noop"; an empty or unparsable count gives 20; the count is
// clamped to MAX_BENCH_COUNT.
struct BenchArgs {
    int count = 20;
    std::string step_line = "noop";
    bool operator==(const BenchArgs&) const = default;
};
BenchArgs bench_args(std::string_view arguments);

// One benchmark iteration in milliseconds.
struct BenchSample {
    double step = 0;
    double frame = 0;
    double editor = 0;
};
// The median, 95th percentile and maximum of one column (0 without values).
struct BenchStats {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
    bool operator==(const BenchStats&) const = default;
};
BenchStats bench_stats(std::vector<double> values);
// "bench {step line} x{n}: step [...] frame [...] editor render [...] ms"
std::string bench_report(std::string_view step_line, const std::vector<BenchSample>& samples);

// `clip kind file`: the kind and the trimmed path (empty without a space).
struct ClipArgs {
    std::string kind;
    std::string path;
    bool operator==(const ClipArgs&) const = default;
};
ClipArgs clip_args(std::string_view arguments);

// `pick a|b`: the trimmed arguments split at every "|", each path untrimmed
// and possibly empty.
std::vector<std::filesystem::path> pick_paths(std::string_view arguments);

// Where screenshots go: KZV_SHOTS when set and valid UTF-8, else "/tmp".
std::string default_shots_dir();
std::string shot_path(std::string_view folder, std::string_view name);
std::string burst_path(std::string_view folder, std::string_view name, int index);

// A whole file as UTF-8 text; none when it is missing, unreadable, larger
// than `limit` bytes or not valid UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path, std::uintmax_t limit = MAX_SCRIPT_FILE);

// The recording's frame rate from KZV_RECORD_FPS's value: a finite decimal
// above 0, else 30.
double record_fps(const char* value);
// The shortest decimal text that reads back as `v` ("30", "29.97").
std::string shortest_decimal(double v);
// How many times a frame taken `seconds` after the start is written when
// `written` frames went before it at `fps`: every slot due by then.
std::uint64_t frames_due(double fps, double seconds, std::uint64_t written);
// The `ffmpeg` argument list for raw BGRA frames of w × h at `fps`.
std::vector<std::string> ffmpeg_args(unsigned width, unsigned height, double fps, const std::string& output);

}  // namespace velto::devtools
