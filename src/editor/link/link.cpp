#define PCRE2_CODE_UNIT_WIDTH 8
#include "src/editor/link/link.hpp"

#include <pcre2.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "core/utf8/utf8.hpp"

namespace velto::link {

namespace {

// The patterns' ASCII word boundary: with UTF on and UCP off, \b looks at
// ASCII word characters only.
constexpr std::string_view ASCII_BOUNDARY = "\\b";

constexpr std::string_view IPV4 =
    "(?:(?:[0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}(?:2[0-4][0-9]|25[0-5]|1[0-9]{2}|[1-9][0-9]|[0-9])";
constexpr std::string_view LABELS = "(?:[\\-A-Z0-9_+~#@]+\\.)+";
constexpr std::string_view ANY_TLD = "[a-z\\-]{2,15}";
constexpr std::string_view SINGLE_LABEL = "[\\-A-Z0-9_+#@]+";
constexpr std::string_view EMAIL_TLDS =
    "com|org|net|int|edu|gov|mil|ac|ad|ae|af|ag|ai|al|am|an|ao|aq|ar|as|at|au|aw|ax|az|ba|bb|bd|be|bf|bg|bh|bi|bj|bm|"
    "bn|bo|br|bs|bt|bv|bw|by|bz|ca|cc|cf|cg|ch|ci|ck|cl|cm|cn|co|cr|cu|cv|cw|cx|cy|cz|de|dj|dk|dm|do|dz|ec|ee|eg|eh|er|"
    "es|et|eu|fi|fj|fk|fm|fo|fr|ga|gb|gd|ge|gf|gh|gi|gl|gm|gn|gp|gr|gs|gt|gu|gw|gy|hk|hm|hn|hr|ht|hu|id|ie|il|im|in|io|"
    "iq|ir|is|it|jm|jo|jp|ke|kg|kh|ki|km|kn|kp|kr|kw|ky|kz|la|lb|lc|li|lk|lr|ls|lt|lu|lv|ly|ma|mc|md|me|mf|mg|mh|mk|ml|"
    "mm|mn|mo|mp|mq|mr|ms|mt|mu|mv|mw|mx|my|mz|na|nc|ne|nf|ng|ni|nl|no|np|nr|nu|nz|om|pa|pe|pf|pg|ph|pk|pl|pm|pn|pr|ps|"
    "pt|pw|py|qa|re|ro|rs|ru|rw|sa|sb|sc|sd|se|sg|sh|si|sj|sk|sl|sm|sn|so|sr|ss|st|su|sv|sx|sy|sz|tc|td|tf|tg|th|tj|tk|"
    "tl|tm|tn|to|tp|tr|tt|tv|tw|tz|ua|ug|uk|um|us|uy|uz|va|vc|ve|vg|vi|vn|vu|wf|ws|ye|yt|za|zm|zw|site|top|wtf|xxx|xyz|"
    "cloud|engineering|help|one";
constexpr std::string_view EMAIL_HEAD = "[0-9A-Za-z_.!#$%&'*+,\\-./=?^`{|}~]+@[A-Za-z0-9_.\\-]+\\.";

// Backtracking budget per match; a pathological text ends as "no match".
constexpr std::uint32_t MATCH_LIMIT = 1'000'000;
// Enough for the longest address (MAX_ADDRESS_BYTES) in every pattern.
constexpr std::size_t JIT_STACK_BYTES = 2 * 1024 * 1024;

template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (out.append(parts), ...);
    return out;
}

std::string path() {
    return cat("(?:[/#?](?:[\\-A-Z0-9@:_+.~#?&'/=;$,!*\\[\\](){}^|<>]|", PERCENT, ")*(?:[\\-A-Z0-9&@#/=~()_|]|",
               PERCENT, ")?)?");
}
std::string bounded_path() { return cat(ASCII_BOUNDARY, path()); }
std::string local() {
    return cat("(?:(?:", SCHEMES, "://)?localhost", PORT, "|", SCHEMES, "://", IPV4, PORT, ")", bounded_path());
}
std::string single_hosts() {
    return cat(SCHEMES, "://", SINGLE_LABEL, PORT, path(), "|", SCHEMES, "://", SINGLE_LABEL, PORT, bounded_path());
}
std::string body_full() {
    return cat("(?:", SCHEMES, "://)?", LABELS, ANY_TLD, PORT, bounded_path(), "|", local(), "|", single_hosts());
}
std::string body_find() {
    return cat("(?:", SCHEMES, "://", LABELS, ANY_TLD, "|", LABELS, "(?:com|cn|tk|de|net|org|uk|info|nl|ru|hk))", PORT,
               bounded_path(), "|", local(), "|", single_hosts());
}
std::string email(bool whole) {
    return cat("(?i)^(?:mailto:", EMAIL_HEAD, ANY_TLD, "|", EMAIL_HEAD, "(?:", EMAIL_TLDS, "))", ASCII_BOUNDARY,
               whole ? "$" : "");
}

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct DataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

struct Compiled {
    std::unique_ptr<pcre2_code, CodeFree> code;
};

Compiled compile(const std::string& source) {
    int error = 0;
    PCRE2_SIZE at = 0;
    // UTF without UCP: classes and \b stay ASCII, as the patterns mean; a
    // text that is not UTF-8 is checked per match and simply does not match.
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), PCRE2_UTF, &error, &at, nullptr);
    if (code) (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return {std::unique_ptr<pcre2_code, CodeFree>(code)};
}

const Compiled& compiled(Pattern pattern) {
    // Each one is built on its first use and shared from then on.
    constexpr std::size_t COUNT = static_cast<std::size_t>(Pattern::SchemeStart) + 1;
    static std::array<std::once_flag, COUNT> once;
    static std::array<Compiled, COUNT> built;
    const auto i = static_cast<std::size_t>(pattern);
    std::call_once(once[i], [&] { built[i] = compile(pattern_source(pattern)); });
    return built[i];
}

struct JitStackFree {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// The JIT's default 32 KiB stack runs out on a path of a couple of thousand
// characters, and a long valid address would read as none. Each thread gets
// its own stack, as a stack is not shared between matches running at once.
pcre2_jit_stack* thread_jit_stack(void*) {
    thread_local const std::unique_ptr<pcre2_jit_stack, JitStackFree> stack(
        pcre2_jit_stack_create(32 * 1024, JIT_STACK_BYTES, nullptr));
    return stack.get();
}

pcre2_match_context* limited_context() {
    static const std::unique_ptr<pcre2_match_context, ContextFree> context = [] {
        std::unique_ptr<pcre2_match_context, ContextFree> c(pcre2_match_context_create(nullptr));
        if (c) {
            pcre2_set_match_limit(c.get(), MATCH_LIMIT);
            pcre2_jit_stack_assign(c.get(), thread_jit_stack, nullptr);
        }
        return c;
    }();
    return context.get();
}

bool starts_with_data(std::string_view text) {
    return text.size() >= 5 && utf8::ascii_lower(text.substr(0, 5)) == "data:";
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme a text starts with ("javascript" of "javascript:x"): a letter,
// then letters, digits, '+' or '-', then a colon. A dotted name is a host,
// and a colon before a digit is a port ("localhost:8080").
std::optional<std::string_view> own_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(text[0])) return std::nullopt;
    const std::string_view name = text.substr(0, colon);
    for (const char c : name)
        if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-') return std::nullopt;
    if (colon + 1 < text.size() && ascii_digit(text[colon + 1])) return std::nullopt;
    return name;
}

}  // namespace

std::string pattern_source(Pattern pattern) {
    switch (pattern) {
    case Pattern::EmailStart: return email(false);
    case Pattern::EmailFull: return email(true);
    case Pattern::UrlFull: return cat("(?i)^(?:", body_full(), ")$");
    case Pattern::UrlFind: return cat("(?i)", body_find());
    // Anchored: a text that merely contains "git://" is no VCS address.
    case Pattern::VcsUrl: return "(?i)^(?:vscode|svn|git)://.";
    case Pattern::SchemeStart: break;
    }
    return cat("(?i)^(?:", SCHEMES, "|mailto):");
}

bool matches(Pattern pattern, std::string_view text) {
    if (text.size() > MAX_ADDRESS_BYTES) return false;
    const Compiled& c = compiled(pattern);
    if (!c.code) return false;
    const std::unique_ptr<pcre2_match_data, DataFree> data(pcre2_match_data_create_from_pattern(c.code.get(), nullptr));
    if (!data) return false;
    const int rc = pcre2_match(c.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                               limited_context());
    return rc >= 0;
}

bool is_valid_url(std::string_view text) {
    if (!starts_with_data(text) && matches(Pattern::EmailFull, text)) return true;
    return matches(Pattern::UrlFull, text);
}

bool looks_like_email(std::string_view text) { return !starts_with_data(text) && matches(Pattern::EmailStart, text); }

std::string normalize_url(std::string_view text) {
    if (matches(Pattern::VcsUrl, text) || matches(Pattern::SchemeStart, text)) return std::string(text);
    return cat(looks_like_email(text) ? "mailto:" : "http://", text);
}

std::optional<LinkRange> link_range_at(const model::RichText& text, std::size_t offset) {
    std::optional<LinkRange> open;
    std::size_t at = 0;
    const auto holds = [&](const LinkRange& r) { return offset >= r.start && offset < r.end; };
    for (const auto& run : text.runs) {
        const std::size_t end = at + static_cast<std::size_t>(run.len);
        const auto& url = run.style.link;
        if (open && (!url || *url != open->url)) {
            if (holds(*open)) return open;
            open.reset();
        }
        if (url) {
            if (!open) open = LinkRange{at, end, *url};
            else open->end = end;
        }
        at = end;
    }
    if (open && holds(*open)) return open;
    return std::nullopt;
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                          std::string_view("!'()*-._~").find(ch) != std::string_view::npos;
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> openable_url(std::string_view text) {
    const std::string_view trimmed = utf8::trim_space(text);
    if (trimmed.empty() || trimmed.size() > MAX_ADDRESS_BYTES) return std::nullopt;
    // White space or control bytes inside would let the opener read more
    // than one argument or another address than the one shown.
    for (const char ch : trimmed)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return std::nullopt;
    if (const auto scheme = own_scheme(trimmed)) {
        // An address that names its scheme keeps it: completing
        // "javascript:x" into "http://javascript:x" would open something else.
        const std::string name = utf8::ascii_lower(*scheme);
        const std::string_view rest = trimmed.substr(scheme->size() + 1);
        const bool web = (name == "http" || name == "https") && rest.starts_with("//") && rest.size() > 2;
        if (web || (name == "mailto" && !rest.empty())) return std::string(trimmed);
        return std::nullopt;
    }
    // Without a scheme only what the link rules take for an address is
    // completed; a bare word is no address.
    if (!is_valid_url(trimmed)) return std::nullopt;
    return normalize_url(trimmed);
}

}  // namespace velto::link
