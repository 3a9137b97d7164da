/*
 * Platform-independent helpers behind the desktop services: they make and query clipboard items,
 * check addresses before opening, clean file names, choose and centre on displays, and escape
 * notification text. They share no mutable state and can be called in any order. Failures come
 * back as values: an error text from the address check, an empty optional or a null pointer from
 * the lookups.
 */
#include "framework/app/services.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace fw {

ClipboardItem ClipboardItem::from_text(std::string text, std::optional<std::string> metadata) {
    return ClipboardItem{{ClipboardString{std::move(text), std::move(metadata)}}};
}

// The text entry carries no metadata, so metadata() on such an item is empty.
ClipboardItem ClipboardItem::from_html(std::string text, std::string html) {
    return ClipboardItem{{ClipboardString{std::move(text), std::nullopt}, ClipboardHtml{std::move(html)}}};
}

namespace {

// The pointer leads into the vector, so it holds only while the entries stay unchanged; null when
// no entry has the kind.
template <class E>
const E* first_entry(const std::vector<ClipboardEntry>& entries) {
    for (const auto& e : entries)
        if (const auto* p = std::get_if<E>(&e)) return p;
    return nullptr;
}

// Searched by value, so the order is free. A format added to the enum needs a row and a larger
// count here, or image_mime_type falls back to PNG.
constexpr std::array<std::pair<ImageFormat, std::string_view>, 7> IMAGE_MIME_TYPES{{
    {ImageFormat::Png, "image/png"},
    {ImageFormat::Jpeg, "image/jpeg"},
    {ImageFormat::Webp, "image/webp"},
    {ImageFormat::Gif, "image/gif"},
    {ImageFormat::Svg, "image/svg+xml"},
    {ImageFormat::Bmp, "image/bmp"},
    {ImageFormat::Tiff, "image/tiff"},
}};

// Plain ranges rather than cctype calls, so the result does not depend on the locale and negative
// char values are fine.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const ClipboardString* ClipboardItem::string_entry() const { return first_entry<ClipboardString>(entries); }
const ClipboardImage* ClipboardItem::image_entry() const { return first_entry<ClipboardImage>(entries); }
const ClipboardHtml* ClipboardItem::html_entry() const { return first_entry<ClipboardHtml>(entries); }

std::optional<std::string> ClipboardItem::text() const {
    if (const auto* s = string_entry()) return s->text;
    return std::nullopt;
}

// Looks at the first text entry only; metadata on a later one is not found.
std::optional<std::string> ClipboardItem::metadata() const {
    if (const auto* s = string_entry()) return s->metadata;
    return std::nullopt;
}

std::optional<std::string> ClipboardItem::html() const {
    if (const auto* h = html_entry()) return h->html;
    return std::nullopt;
}

std::string_view image_mime_type(ImageFormat format) {
    for (auto [f, mime] : IMAGE_MIME_TYPES)
        if (f == format) return mime;
    return "image/png";
}

std::expected<void, std::string> check_open_url(std::string_view url) {
    if (url.empty()) return std::unexpected(std::string("链接地址为空"));
    // The cast keeps UTF-8 bytes of 0x80 and up from turning negative where char is signed, which
    // would count them as control characters.
    if (std::any_of(url.begin(), url.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
        return std::unexpected(std::string("链接地址含有控制字符"));
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ). One letter is a
    // drive ("C:\\x"), not a scheme.
    std::size_t colon = 0;
    while (colon < url.size() && url[colon] != ':') {
        char c = url[colon];
        bool ok = colon == 0 ? is_ascii_alpha(c)
                             : (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.');
        if (!ok) break;
        ++colon;
    }
    // The scan stops at the colon, at a character no scheme may have, or at the end. "C:\x" stops
    // at 1 and is too short, "ab c:x" stops at the space, and "mailto:" has nothing after its
    // colon; all three are refused.
    if (colon < 2 || colon >= url.size() || url[colon] != ':' || colon + 1 == url.size())
        return std::unexpected(fmt::format("不是完整的链接地址：{}", url));
    std::string scheme(url.substr(0, colon));
    // Lower case, so that "FILE:" gets the path check below as well.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme == "file") {
        std::string_view rest = url.substr(colon + 1);
        bool absolute = false;
        if (rest.starts_with("//")) {
            // file://host/path: only the local machine.
            std::string_view after = rest.substr(2);
            std::size_t slash = after.find('/');
            std::string_view host = after.substr(0, slash);
            absolute = slash != std::string_view::npos && (host.empty() || host == "localhost");
        } else {
            absolute = rest.starts_with('/');
        }
        if (!absolute) return std::unexpected(fmt::format("不是绝对的文件路径：{}", url));
    }
    return {};
}

// Works byte by byte, which is fine for UTF-8 because neither replaced byte occurs inside a longer
// character. "a/b" becomes "a_b" and ".." becomes "_"; an empty name stays empty.
std::string safe_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\0') c = '_';
    if (out == "." || out == "..") out = "_";
    return out;
}

std::optional<Display> display_for_bounds(const std::vector<Display>& displays, const Bounds& bounds) {
    if (displays.empty()) return std::nullopt;
    const Display* best = nullptr;
    float best_area = 0;
    for (const auto& d : displays) {
        Bounds overlap = d.bounds.intersect(bounds);
        float area = overlap.size.width * overlap.size.height;
        // Strictly greater, so equal overlaps go to the earlier display and an overlap of zero
        // area never wins.
        if (area > best_area) {
            best_area = area;
            best = &d;
        }
    }
    if (best) return *best;
    // Off every display (or empty bounds): the one nearest to its centre.
    Point c = bounds.center();
    float best_distance = std::numeric_limits<float>::infinity();
    for (const auto& d : displays) {
        // Zero while the centre lies between the two edges, otherwise the gap to the nearer one:
        // for a display from 0 to 1920, a centre at 2000 gives 80.
        float dx = std::max({d.bounds.left() - c.x, 0.f, c.x - d.bounds.right()});
        float dy = std::max({d.bounds.top() - c.y, 0.f, c.y - d.bounds.bottom()});
        float distance = std::hypot(dx, dy);
        if (distance < best_distance) {
            best_distance = distance;
            best = &d;
        }
    }
    // With a NaN centre no distance compares below infinity, so the first display is the answer.
    return best ? *best : displays.front();
}

Bounds centered_bounds(const std::optional<Display>& display, Size size) {
    if (!display) return {{0, 0}, size};
    const Bounds& b = display->bounds;
    // Half the leftover space goes on each side: 800 wide on a 1920 display starting at 1920 gives
    // 2480. A size larger than the display starts before its edge, as nothing is clamped.
    return {{b.origin.x + (b.size.width - size.width) / 2, b.origin.y + (b.size.height - size.height) / 2}, size};
}

// Reads the input once and writes to a separate string, so the ampersands it adds are not escaped
// again.
std::string escape_notification_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace fw
