// The KaTeX bridge: one duktape heap per thread, made on first use, holding
// the embedded KaTeX script. Strings cross as CESU-8, which is what duktape
// speaks inside, so characters beyond the BMP reach KaTeX as surrogate pairs
// the way a browser would hand them over.

#include <duktape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "framework/assets/assets.hpp"
#include "src/math/math.hpp"

namespace velto::math {

namespace {

constexpr std::string_view KATEX_ASSET = "katex/katex.min.js";

// Duktape has no Array.prototype.fill, which KaTeX's arrays use.
constexpr std::string_view FILL_POLYFILL = R"JS(
(function () {
  if (typeof Array.prototype.fill === 'function') return;
  function toInteger(v) {
    v = Number(v);
    if (v !== v) return 0;
    if (v === 0 || !isFinite(v)) return v;
    return v < 0 ? Math.ceil(v) : Math.floor(v);
  }
  Object.defineProperty(Array.prototype, 'fill', {
    configurable: true, writable: true, enumerable: false,
    value: function fill(value) {
      if (this === null || this === undefined)
        throw new TypeError('Array.prototype.fill called on null or undefined');
      var o = Object(this);
      var len = Math.min(Math.max(toInteger(o.length), 0), 9007199254740991);
      var start = toInteger(arguments[1]);
      var k = start < 0 ? Math.max(len + start, 0) : Math.min(start, len);
      var end = arguments[2] === undefined ? len : toInteger(arguments[2]);
      var last = end < 0 ? Math.max(len + end, 0) : Math.min(end, len);
      for (; k < last; k++) o[k] = value;
      return o;
    }
  });
})();
)JS";

// Also encodes a lone surrogate half, as three bytes, and utf8_to_cesu8 relies on that. There is
// no range check, so callers pass values up to 0x10FFFF. For example, U+20AC takes the third
// branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one sequence at `i`, surrogates included (CESU-8 carries them);
// damaged bytes read as U+FFFD, one byte at a time.
char32_t decode_at(std::string_view s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    // The bounds test comes first, so a sequence cut off by the end of the text fails here instead
    // of being read past the end.
    auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Lead bytes C0 and C1 are left out because they could only spell values below 0x80, which
    // must be one byte.
    if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
        char32_t cp = ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
        i += 2;
        return cp;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
        char32_t cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        // Refuses overlong forms such as E0 80 80. Surrogates pass, and the two converters decide
        // what to do with them.
        if (cp >= 0x800) {
            i += 3;
            return cp;
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        char32_t cp = ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            i += 4;
            return cp;
        }
    }
    // Stepping over one byte keeps the callers' loops moving. A truncated E2 82 therefore yields
    // two U+FFFD.
    ++i;
    return 0xFFFD;
}

std::string utf8_to_cesu8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = decode_at(s, i);
        // Surrogates are not valid in UTF-8. If they were let through, two encoded halves would
        // come back from cesu8_to_utf8 joined into a character the source never held.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // U+1D465 leaves 0xD465, whose upper bits 0x35 and lower ten bits 0x65 become D835 and
            // DC65. Four bytes grow to six, so the reserve above is only a starting size.
            cp -= 0x10000;
            append_utf8(out, 0xD800 + (cp >> 10));
            append_utf8(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_utf8(out, cp);
        }
    }
    return out;
}

std::string cesu8_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = decode_at(s, i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Looks ahead with a copy of the position. `i` moves only when a low half follows, so
            // D835 before the letter a gives U+FFFD and the a is still decoded on the next turn.
            std::size_t j = i;
            char32_t low = j < s.size() ? decode_at(s, j) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i = j;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    return out;
}

// Duktape does not allow its fatal handler to return, so this ends the process. It is reached by
// errors raised outside a protected call.
void fatal(void*, const char* message) {
    std::fprintf(stderr, "formula engine: fatal error: %s\n", message ? message : "");
    std::abort();
}

struct Engine {
    duk_context* ctx = nullptr;
    std::string failure;  // set when the heap could not be prepared; never retried
    bool started = false;
    std::uint64_t runs = 0;

    // The heap may exist even when `failure` is set, so the pointer alone decides whether there is
    // something to free.
    ~Engine() {
        if (ctx) duk_destroy_heap(ctx);
    }

    bool start() {
        // Set before any step that can fail, so a failed start also counts as started and later
        // calls only report `failure`.
        started = true;
        auto script = fw::assets::load_text(KATEX_ASSET);
        if (!script) {
            failure = "公式引擎缺失";
            return false;
        }
        ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal);
        if (!ctx) {
            failure = "公式引擎无法启动";
            return false;
        }
        auto eval = [&](std::string_view code) {
            if (duk_peval_lstring_noresult(ctx, code.data(), code.size()) == 0) return true;
            failure = fmt::format("公式引擎无法启动：{}", duk_safe_to_string(ctx, -1));
            duk_pop(ctx);
            return false;
        };
        // The polyfill goes in before the script, so `fill` exists by the time KaTeX calls it.
        if (!eval(FILL_POLYFILL) || !eval(*script)) return false;
        duk_get_global_string(ctx, "katex");
        bool ok = duk_is_object(ctx, -1);
        duk_pop(ctx);
        if (!ok) failure = "公式引擎无法启动";
        return ok;
    }
};

// A Duktape heap must not be used by two threads at once, so each thread loads its own script and
// frees its heap when it exits. The reference must not be handed to another thread.
Engine& engine() {
    thread_local Engine e;
    return e;
}

// KaTeX takes seconds on the UI thread for groups nested a few hundred deep,
// and the HTML it writes for them nests past what the reader accepts anyway.
constexpr int MAX_GROUP_DEPTH = 128;

// Measures the deepest run of open braces, not their number: {a}{b} reaches 1. Depth 128 passes
// and the 129th open brace is refused.
bool nests_too_deep(std::string_view source) {
    int depth = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\\') {
            ++i;  // an escaped brace is a character, not a group
        } else if (c == '{') {
            if (++depth > MAX_GROUP_DEPTH) return true;
        } else if (c == '}') {
            // Stopping at zero keeps stray closing braces from offsetting later open ones.
            depth = std::max(depth - 1, 0);
        }
    }
    return false;
}

}  // namespace

// Counts for the calling thread only. Formulas KaTeX rejects are included, those turned away
// before the call are not.
std::uint64_t engine_runs() { return engine().runs; }

std::expected<std::string, std::string> render_formula_html(std::string_view source, bool display) {
    Engine& e = engine();
    if (!e.started) e.start();
    if (!e.failure.empty()) return std::unexpected(e.failure);
    if (nests_too_deep(source)) return std::unexpected(std::string("公式嵌套过深"));
    ++e.runs;
    duk_context* ctx = e.ctx;
    // The heap is reused for every formula, so the stack height is restored at the end whatever
    // the call left behind.
    duk_idx_t top = duk_get_top(ctx);
    duk_get_global_string(ctx, "katex");
    duk_get_prop_string(ctx, -1, "renderToString");
    // The prefix gives inline formulas display-style sizes too; `display` then only sets KaTeX's
    // displayMode option.
    std::string text = utf8_to_cesu8(std::string("\\displaystyle ").append(source));
    duk_push_lstring(ctx, text.data(), text.size());
    duk_push_object(ctx);
    duk_push_boolean(ctx, display);
    duk_put_prop_string(ctx, -2, "displayMode");
    // Makes KaTeX raise an error for a bad formula, which the protected call turns into the error
    // result, instead of returning markup that shows the source in colour.
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, "throwOnError");
    duk_push_string(ctx, "html");
    duk_put_prop_string(ctx, -2, "output");
    std::expected<std::string, std::string> result;
    // Takes the function and its two arguments off the stack and leaves one value, either the
    // result or the error.
    if (duk_pcall(ctx, 2) != 0) {
        result = std::unexpected(fmt::format("公式有误：{}", duk_safe_to_string(ctx, -1)));
    } else if (!duk_is_string(ctx, -1)) {
        result = std::unexpected(std::string("公式有误"));
    } else {
        duk_size_t len = 0;
        // The characters belong to Duktape's string, so they are converted into a separate string
        // before the stack is reset.
        const char* s = duk_get_lstring(ctx, -1, &len);
        result = cesu8_to_utf8(std::string_view(s, len));
    }
    duk_set_top(ctx, top);
    return result;
}

// A font that cannot be loaded is skipped; it is an error here only when none is left. The spans
// merely view the asset bytes.
std::expected<void, std::string> register_math_fonts(fw::TextSystem& text) {
    std::vector<std::span<const std::byte>> fonts;
    for (auto path : fw::assets::list("fonts/katex/")) {
        if (!path.ends_with(".ttf")) continue;
        if (auto bytes = fw::assets::load(path)) fonts.push_back(*bytes);
    }
    if (fonts.empty()) return std::unexpected(std::string("公式字体缺失"));
    return text.add_fonts(fonts);
}

}  // namespace velto::math
