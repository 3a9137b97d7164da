/*
 * Parses script text and step arguments, and works out the figures that steps, benchmarks and
 * recordings use. The functions keep no state between calls. Malformed input raises no error: it
 * turns into a default, a skipped word or an empty optional, so callers decide whether a step
 * still makes sense. The line and word splitters return views, and the text passed in must outlive
 * them.
 */
#include "src/devtools/script.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/utf8/utf8.hpp"

namespace velto::devtools {

namespace {

// Whole-text parses in the forms the script language accepts: a leading "+"
// is allowed, nothing may follow the number.
template <class T>
std::optional<T> parse_whole(std::string_view s, bool allow_minus) {
    // from_chars accepts a minus but no plus, so one plus is removed first: "+5" gives 5, while
    // "++5" is refused.
    if (s.starts_with('+')) s.remove_prefix(1);
    else if (!allow_minus && s.starts_with('-')) return std::nullopt;
    if (s.empty() || s.starts_with('+')) return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for T is refused like any other bad text, not clamped.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

template <class T>
std::optional<T> parse_finite(std::string_view s) {
    // from_chars reads "inf" and "nan" too; the language treats them as words.
    auto v = parse_whole<T>(s, true);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Only a plain space splits, and only the first one, so "a  b" leaves " b" as the rest. A missing
// rest stays distinct from an empty one, which lets callers supply a default.
std::pair<std::string_view, std::optional<std::string_view>> split_first_space(std::string_view s) {
    auto at = s.find(' ');
    if (at == std::string_view::npos) return {s, std::nullopt};
    return {s.substr(0, at), s.substr(at + 1)};
}

}  // namespace

std::vector<std::string_view> script_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The bound includes the end of the text, so text ending in a newline yields one last empty
    // line, which is dropped, and the loop ends through last.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        // A carriage return is removed only as part of a line ending; on a final line without a
        // newline it stays.
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        line = utf8::trim_start(line);
        if (!line.empty() && !line.starts_with('#')) out.push_back(line);
        if (last) break;
        start = end + 1;
    }
    return out;
}

StepLine split_step(std::string_view line) {
    auto [keyword, rest] = split_first_space(line);
    return {keyword, rest.value_or(std::string_view{})};
}

std::vector<std::string_view> words(std::string_view arguments) {
    std::vector<std::string_view> out;
    // Decodes whole characters, so spaces outside ASCII separate words too and no character is cut
    // in half.
    auto space_at = [&](std::size_t at) { return utf8::is_space(utf8::decode_at(arguments, at).c); };
    std::size_t i = 0;
    while (i < arguments.size()) {
        if (space_at(i)) {
            i += utf8::decode_at(arguments, i).len;
            continue;
        }
        std::size_t end = i;
        while (end < arguments.size() && !space_at(end)) end += utf8::decode_at(arguments, end).len;
        out.push_back(arguments.substr(i, end - i));
        i = end;
    }
    return out;
}

// Words that are not finite numbers are skipped and later ones move up: "1 a 2" gives 1 and 2.
std::vector<float> number_list(std::string_view arguments) {
    std::vector<float> out;
    for (auto word : words(arguments))
        if (auto v = parse_finite<float>(word)) out.push_back(*v);
    return out;
}

// Reads "10 20" as a position, "name 5 -3" as a name with two numbers, and "name" as a name alone,
// marked by the last field.
std::optional<PointerArgs> pointer_args(std::string_view arguments) {
    auto w = words(arguments);
    if (w.empty()) return std::nullopt;
    auto x = parse_finite<float>(w[0]);
    // A numeric first word settles the form: "10" or "10 abc" is refused, not taken as a name.
    if (x) {
        auto y = w.size() >= 2 ? parse_finite<float>(w[1]) : std::nullopt;
        if (!y) return std::nullopt;
        return PointerArgs{{}, *x, *y, false};
    }
    if (w.size() >= 3)
        if (auto dx = parse_finite<float>(w[1]), dy = parse_finite<float>(w[2]); dx && dy)
            return PointerArgs{std::string(w[0]), *dx, *dy, false};
    return PointerArgs{std::string(w[0]), 0, 0, true};
}

std::uint64_t wait_millis(std::string_view arguments) {
    // "250" and "+250" give 250; an empty, negative or fractional argument gives 100.
    return parse_whole<std::uint64_t>(utf8::trim_space(arguments), false).value_or(100);
}

int scroll_substeps(float ms) {
    // One substep per 16 ms, the length of the runner's tick, and at least one: 100 ms gives 6.25,
    // cut to 6. The upper limit is applied before the cast so that the value fits an int.
    double n = std::max(double(ms) * 0.0625, 1.0);
    return int(std::min(std::trunc(n), double(MAX_SCROLL_STEPS)));
}

// Cubic curve from 0 to 1, slow at both ends: 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives
// 0.9375.
double ease_in_out(double t) {
    if (t < 0.5) return 4 * t * t * t;
    double u = 2 - 2 * t;
    return 1 - 0.5 * u * u * u;
}

// Each delta is the difference between neighbouring points on the curve, so together they add up
// to -dy. For dy 100 in 4 substeps: -6.25, -43.75, -43.75, -6.25.
float scroll_delta(float dy, int i, int n) {
    auto at = [&](int k) { return k <= 0 ? 0.f : dy * float(ease_in_out(double(k) / double(n))); };
    return at(i - 1) - at(i);
}

BurstArgs burst_args(std::string_view arguments) {
    auto [name, count] = split_first_space(utf8::trim_space(arguments));
    // Only the upper end is limited; zero and negative counts pass through, and the runner then
    // takes no picture.
    int n = parse_whole<int>(count.value_or("10"), true).value_or(10);
    return {std::string(name), std::min(n, MAX_BURST_COUNT)};
}

BenchArgs bench_args(std::string_view arguments) {
    // The first word is always used up as the count: "50 key a" runs "key a" 50 times, and a bare
    // "50" runs "noop".
    auto [count_text, step] = split_first_space(utf8::trim_space(arguments));
    int count = parse_whole<int>(count_text, true).value_or(20);
    return {std::min(count, MAX_BENCH_COUNT), std::string(step.value_or("noop"))};
}

BenchStats bench_stats(std::vector<double> values) {
    // strong_order ranks NaN as well; a plain less-than would break the ordering std::sort relies
    // on if one turned up.
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return std::strong_order(a, b) == std::strong_ordering::less; });
    const double n = double(values.size());
    auto at = [&](double q) {
        // Picks the nearest rank without interpolating: with 20 values, 0.95 × 19 = 18.05 selects
        // index 18. With no values the index is 0, which is not below n, so the result is 0.
        double index = std::max(std::round(q * (n - 1)), 0.0);
        return index < n ? values[std::size_t(index)] : 0.0;
    };
    return {at(0.5), at(0.95), at(1.0)};
}

std::string bench_report(std::string_view step_line, const std::vector<BenchSample>& samples) {
    // Each column is sorted on its own, so the three p50 figures may come from different
    // iterations.
    auto column = [&](double BenchSample::*field) {
        std::vector<double> values;
        values.reserve(samples.size());
        for (const auto& s : samples) values.push_back(s.*field);
        auto st = bench_stats(std::move(values));
        return fmt::format("p50 {:.2f} p95 {:.2f} max {:.2f}", st.p50, st.p95, st.max);
    };
    return fmt::format("bench {} x{}: step [{}] frame [{}] editor render [{}] ms", step_line, samples.size(),
                       column(&BenchSample::step), column(&BenchSample::frame), column(&BenchSample::editor));
}

ClipArgs clip_args(std::string_view arguments) {
    auto [kind, rest] = split_first_space(utf8::trim_space(arguments));
    return {std::string(kind), std::string(utf8::trim_space(rest.value_or(std::string_view{})))};
}

// Pieces between bars are kept as they are, spaces and empty ones included. The result holds at
// least one path, an empty one for an empty argument.
std::vector<std::filesystem::path> pick_paths(std::string_view arguments) {
    std::string_view s = utf8::trim_space(arguments);
    std::vector<std::filesystem::path> out;
    for (;;) {
        auto bar = s.find('|');
        out.emplace_back(std::string(s.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        s.remove_prefix(bar + 1);
    }
    return out;
}

std::string default_shots_dir() {
    if (const char* v = std::getenv("KZV_SHOTS"); v && utf8::is_valid(v)) return v;
    // A fixed folder, so that a script's pictures are found where its notes say.
    return "/tmp";
}

std::string shot_path(std::string_view folder, std::string_view name) { return fmt::format("{}/{}.png", folder, name); }

// Two digits are a minimum: 7 becomes "-07" and 100 becomes "-100".
std::string burst_path(std::string_view folder, std::string_view name, int index) {
    return fmt::format("{}/{}-{:02}.png", folder, name, index);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    // Checked before the buffer is allocated; a file of exactly the limit is still accepted.
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // A file that grew meanwhile is cut at the size looked at; one that shrank is refused.
    if (in.gcount() != std::streamsize(size)) return std::nullopt;
    if (!utf8::is_valid(text)) return std::nullopt;
    return text;
}

double record_fps(const char* value) {
    if (!value || !utf8::is_valid(value)) return 30;
    auto v = parse_finite<double>(value);
    // Zero, negative and non-finite rates fall back to 30 like unreadable ones, so callers get a
    // rate above zero.
    return v && *v > 0 ? *v : 30;
}

std::string shortest_decimal(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same value,
    // whatever the locale: 29.97 stays "29.97".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc{}) return "30";
    return std::string(buf, end);
}

// Tells how often to write a frame so that the video catches up with the clock, frame k being due
// at k / fps. At 30 fps, 0.5 s and 10 written, frames 10 to 15 are due, which makes 6; asked again
// with 16 written, it gives 0.
std::uint64_t frames_due(double fps, double seconds, std::uint64_t written) {
    double due = fps * seconds;
    // Negated so that a NaN also ends here instead of reaching the integer cast.
    if (!(due >= double(written))) return 0;
    // A stall of hours is still bounded by what one frame may repeat.
    double last = std::min(std::floor(due), double(written) + 1e6);
    return std::uint64_t(last) - written + 1;
}

// Order matters to ffmpeg: the options before "-i" describe the raw frames on standard input,
// those after it the encoded file. Size and pixel format must match the bytes fed in, as raw video
// has no header. "-y" overwrites an existing output.
std::vector<std::string> ffmpeg_args(unsigned width, unsigned height, double fps, const std::string& output) {
    return {"-y",
            "-loglevel",
            "error",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgra",
            "-s",
            fmt::format("{}x{}", width, height),
            "-r",
            shortest_decimal(fps),
            "-i",
            "-",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-crf",
            "6",
            "-pix_fmt",
            "yuv444p",
            output};
}

}  // namespace velto::devtools
