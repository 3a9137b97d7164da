/*
 * Carries out single script steps against a window. run_step picks a helper by keyword; the
 * helpers parse the arguments with the functions of script.hpp and then send events to the window
 * or fill the slots that stand in for the clipboard and file dialogs. Pointer steps share
 * pointer_point, which turns a point or an element id into window coordinates. Problems are
 * reported through say, and the step just ends, so the script can go on.
 */
#include "src/devtools/steps.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/app/elements.hpp"
#include "src/devtools/script.hpp"
#include "src/devtools/slots.hpp"

namespace velto::devtools {

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

namespace {

void key_step(std::string_view arguments, fw::Window& window) {
    // Only the presence of the variable counts; an empty value turns tracing on too.
    const bool trace = std::getenv("KZV_TRACE") != nullptr;
    for (std::string_view chord : words(arguments)) {
        auto stroke = fw::Keystroke::parse(chord);
        if (!stroke) {
            say(fmt::format("devtools: bad keystroke {}: {}", chord, stroke.error()));
            // A chord that does not parse is skipped, and the rest of the line is still sent.
            continue;
        }
        bool handled = window.dispatch_key(fw::KeyDownEvent{*stroke, false});
        if (trace)
            say(fmt::format("devtools: key {} handled={} focused={}", chord, handled, window.focused().has_value()));
    }
}

// Sends one key event per decoded code point, not per byte: "a é" is four bytes but gives the
// three keys "a", "space" and "é". The text is not trimmed, so leading and trailing spaces are
// typed as well.
void type_step(std::string_view text, fw::Window& window) {
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode_at(text, i);
        std::string ch(text.substr(i, d.len));
        i += d.len;
        fw::Keystroke k;
        // The space key goes by its name, while key_char keeps the character to be inserted.
        k.key = ch == " " ? std::string("space") : ch;
        k.key_char = ch;
        (void)window.dispatch_key(fw::KeyDownEvent{std::move(k), false});
    }
}

void clip_step(std::string_view arguments) {
    auto args = clip_args(arguments);
    // A file that cannot be read counts as empty content. The slot is filled all the same, so
    // later pastes still get the scripted clipboard and not the system's.
    std::string content = read_text_file(args.path).value_or(std::string{});
    fill_scripted_clipboard(args.kind, std::move(content));
}

// The window point a pointer step names; none, after saying why, when its
// element is not in the last frame.
std::optional<fw::Point> pointer_point(std::string_view arguments, const fw::Window& window) {
    auto args = pointer_args(arguments);
    if (!args) return std::nullopt;
    if (args->element.empty()) return fw::Point{args->x, args->y};
    auto b = window.bounds_of(fw::ElementId(args->element));
    if (!b) {
        say(fmt::format("devtools: no element {}", args->element));
        return std::nullopt;
    }
    // For an element at (100, 40) of size 60 by 20, the centre is (130, 50), while an offset of 5
    // 5 gives (105, 45).
    if (args->centre) return fw::Point{b->left() + b->size.width / 2, b->top() + b->size.height / 2};
    return fw::Point{b->left() + args->x, b->top() + args->y};
}

void click_step(std::string_view arguments, fw::Window& window, fw::MouseButton button) {
    auto p = pointer_point(arguments, window);
    if (!p) return;
    // The move comes first so that the window knows the pointer is at this point before the button
    // goes down.
    window.dispatch_input(fw::MouseMoveEvent{*p, std::nullopt, {}});
    window.dispatch_input(fw::MouseDownEvent{button, *p, {}, 1});
    window.dispatch_input(fw::MouseUpEvent{button, *p, {}, 1});
}

// The halves of a left-button drag, each its own step so that the script
// can look at the screen in between: `hover` moves with no button held,
// `press` moves there and presses, `drag` moves with the button held,
// `release` lets go there.
void pointer_step(std::string_view keyword, std::string_view arguments, fw::Window& window) {
    auto p = pointer_point(arguments, window);
    if (!p) return;
    const auto left = fw::MouseButton::Left;
    if (keyword == "hover") window.dispatch_input(fw::MouseMoveEvent{*p, std::nullopt, {}});
    if (keyword == "press") {
        window.dispatch_input(fw::MouseMoveEvent{*p, std::nullopt, {}});
        window.dispatch_input(fw::MouseDownEvent{left, *p, {}, 1});
    }
    if (keyword == "drag") window.dispatch_input(fw::MouseMoveEvent{*p, left, {}});
    if (keyword == "release") window.dispatch_input(fw::MouseUpEvent{left, *p, {}, 1});
}

// Says where an element is, so a script's reader (or a test) sees what is shown.
void find_step(std::string_view arguments, const fw::Window& window) {
    // The whole trimmed text is the id; an offset after it would be taken as part of the id.
    auto id = std::string(utf8::trim_space(arguments));
    if (auto b = window.bounds_of(fw::ElementId(id)))
        say(fmt::format("devtools: found {} at {} {} {} {}", id, b->left(), b->top(), b->size.width, b->size.height));
    else say(fmt::format("devtools: no element {}", id));
}

}  // namespace

void tick_window(fw::Window& window) {
    if (window.dirty()) window.draw();
}

void dispatch_scroll(fw::Window& window, float x, float y, float dy) {
    window.dispatch_input(fw::ScrollWheelEvent{{x, y}, {fw::ScrollDelta::Unit::Pixels, {0, dy}}, {}});
}

std::expected<void, std::string> capture_shot(fw::Window& window, const std::string& path) {
    auto bitmap = window.capture();
    if (!bitmap) return std::unexpected(bitmap.error());
    // The encoder is an installable function that may be empty, and calling an empty one would
    // throw.
    auto encode = fw::png_encoder();
    if (!encode) return std::unexpected(std::string("no PNG encoder is installed"));
    auto png = encode(*bitmap);
    if (!png) return std::unexpected(png.error());
    // The file is written only after capture and encoding have succeeded, so a failure in either
    // leaves whatever is at the path untouched.
    return store::write_atomic(path, *png);
}

// Each branch returns, so the message at the end is reached only by a keyword that none of them
// knows. A new keyword needs its branch above that line.
void run_step(std::string_view keyword, std::string_view arguments, fw::Window& window, fw::App& app) {
    (void)app;
    if (keyword == "key") return key_step(arguments, window);
    if (keyword == "type") return type_step(arguments, window);
    if (keyword == "clip") return clip_step(arguments);
    if (keyword == "pick") return queue_paths(pick_paths(arguments));
    if (keyword == "noop") return window.refresh();
    // Accepted here so that it is not reported as unknown; nothing is done to the window.
    if (keyword == "quit") return;
    if (keyword == "shot") {
        auto path = shot_path(default_shots_dir(), utf8::trim_space(arguments));
        if (auto r = capture_shot(window, path); !r) say(fmt::format("devtools: capture failed: {}", r.error()));
        return;
    }
    if (keyword == "wheel") {
        auto n = number_list(arguments);
        // The sign is flipped: "wheel 300 200 120" sends a vertical delta of -120 at (300, 200),
        // the same convention as scroll_delta. With fewer than three readable numbers nothing is
        // sent.
        if (n.size() >= 3) dispatch_scroll(window, n[0], n[1], -n[2]);
        return;
    }
    if (keyword == "click") return click_step(arguments, window, fw::MouseButton::Left);
    if (keyword == "rclick") return click_step(arguments, window, fw::MouseButton::Right);
    if (keyword == "find") return find_step(arguments, window);
    if (keyword == "hover" || keyword == "press" || keyword == "drag" || keyword == "release")
        return pointer_step(keyword, arguments, window);
    if (keyword == "resize") {
        auto n = number_list(arguments);
        if (n.size() >= 2) window.resize_content({n[0], n[1]});
        return;
    }
    say(fmt::format("devtools: unknown step {} {}", keyword, arguments));
}

}  // namespace velto::devtools
