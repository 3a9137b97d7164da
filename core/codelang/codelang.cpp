/*
 * Maps whatever a user or a file calls a programming language to the display name and id in one
 * fixed table. Queries are lower-cased once and then compared with each row's display name, id and
 * aliases. On top of that exact search sit two policies: one keeps an unknown name as it was
 * given, the other always ends at a table name by trying prefixes and then scattered letters. Row
 * order matters, because every search returns its first match.
 */
#include "core/codelang/codelang.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/utf8/utf8.hpp"

namespace velto::model {

namespace {

using namespace std::string_view_literals;

// Aliases are compared with the lowered query byte for byte, so they must be written in lower
// case; one with a capital could never match. Ids follow the same rule.
constexpr std::string_view A_PLAIN[] = {"plain"sv, "text"sv, "txt"sv};
constexpr std::string_view A_ASM[] = {"asm"sv};
constexpr std::string_view A_BASH[] = {"ash"sv, "csh"sv, "sh"sv, "tcsh"sv, "zsh"sv};
constexpr std::string_view A_CSHARP[] = {"cs"sv};
constexpr std::string_view A_CPP[] = {"cc"sv, "hh"sv};
constexpr std::string_view A_C[] = {"h"sv};
constexpr std::string_view A_COFFEE[] = {"coffee"sv};
constexpr std::string_view A_DELPHI[] = {"dfm"sv, "dpr"sv, "pas"sv, "pascal"sv};
constexpr std::string_view A_DIFF[] = {"patch"sv};
constexpr std::string_view A_DJANGO[] = {"jinja"sv};
constexpr std::string_view A_DOCKER[] = {"docker"sv};
constexpr std::string_view A_ERLANG[] = {"erl"sv};
constexpr std::string_view A_FORTRAN[] = {"f90"sv, "f95"sv};
constexpr std::string_view A_GO[] = {"golang"sv};
constexpr std::string_view A_HTTP[] = {"https"sv};
constexpr std::string_view A_HASKELL[] = {"hs"sv};
constexpr std::string_view A_JAVA[] = {"jsp"sv};
constexpr std::string_view A_JS[] = {"js"sv, "jsx"sv};
constexpr std::string_view A_KOTLIN[] = {"kt"sv};
constexpr std::string_view A_LATEX[] = {"math"sv, "tex"sv};
constexpr std::string_view A_MAKE[] = {"mak"sv, "mk"sv, "make"sv};
constexpr std::string_view A_MD[] = {"md"sv};
constexpr std::string_view A_OBJC[] = {"oc"sv, "objc"sv, "mm"sv};
constexpr std::string_view A_PERL[] = {"pl"sv, "pm"sv};
constexpr std::string_view A_PS[] = {"ps"sv, "ps1"sv};
constexpr std::string_view A_PROTO[] = {"proto"sv};
constexpr std::string_view A_PY[] = {"py"sv};
constexpr std::string_view A_RUBY[] = {"rb"sv};
constexpr std::string_view A_RUST[] = {"rs"sv};
constexpr std::string_view A_SOL[] = {"sol"sv};
constexpr std::string_view A_TOML[] = {"ini"sv};
constexpr std::string_view A_TS[] = {"ts"sv, "tsx"sv};
constexpr std::string_view A_VBS[] = {"vbs"sv};
constexpr std::string_view A_VERILOG[] = {"v"sv};
constexpr std::string_view A_VB[] = {"visualbasic"sv};
constexpr std::string_view A_XML[] = {"svg"sv};
constexpr std::string_view A_YAML[] = {"yml"sv};

// Unicode simple lower-case mapping, character by character.
std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    while (i < n) {
        std::int32_t start = i;
        UChar32 c;
        // Moves i past one character and sets c negative when the bytes are not valid UTF-8.
        U8_NEXT(p, i, n, c);
        if (c < 0) {
            // Malformed bytes are copied through unchanged, so bad input neither stops the loop
            // nor loses text.
            out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        if (c < 0x80) {
            // ASCII skips the Unicode lookup: 'Q' is 81 and becomes 113, 'q'.
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            continue;
        }
        c = u_tolower(c);
        // Four bytes hold any code point in UTF-8, and the simple mapping yields exactly one,
        // though its length may differ from the original's.
        char buf[4];
        std::int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, 4, c, err);
        (void)err;
        out.append(buf, static_cast<std::size_t>(len));
    }
    return out;
}

using utf8::ascii_lower;

// Whether `name` lower-cased in ASCII begins with the lower-case `prefix`;
// the table's names are compared without building lowered copies.
bool lowered_starts_with(std::string_view name, std::string_view prefix) {
    // Keeps name[i] in range below. An empty prefix passes and matches every name.
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(name[i]) != prefix[i]) return false;
    return true;
}

// Equal lengths turn the prefix test into equality. The second argument must already be
// lower-case.
bool lowered_equals(std::string_view name, std::string_view lowered) {
    return name.size() == lowered.size() && lowered_starts_with(name, lowered);
}

// Expects an already lowered query. The result views the table's own text, so it stays valid after
// the query is gone. For "h", no display name or id matches, and the alias in the C row gives "C".
std::optional<std::string_view> find_lowered(std::string_view q) {
    for (const auto& row : CODE_LANGUAGES) {
        if (lowered_equals(row.display, q) || row.id == q) return row.display;
        for (auto alias : row.aliases)
            if (alias == q) return row.display;
    }
    return std::nullopt;
}

}  // namespace

// The size must be kept in step with the rows: too many fail to compile, too few leave blank
// entries at the end that an empty query would match. Inserting or reordering rows can change
// which name a partial query resolves to.
const std::array<CodeLanguage, 71> CODE_LANGUAGES = {{
    {"Plain Text", "plaintext", A_PLAIN},
    {"ABAP", "abap", {}},
    {"Ada", "ada", {}},
    {"Apache", "apache", {}},
    {"Apex", "apex", {}},
    {"Assembly language", "assembly", A_ASM},
    {"Bash", "bash", A_BASH},
    {"C#", "csharp", A_CSHARP},
    {"C++", "cpp", A_CPP},
    {"C", "c", A_C},
    {"CMake", "cmake", {}},
    {"COBOL", "cobol", {}},
    {"CSS", "css", {}},
    {"CoffeeScript", "coffeescript", A_COFFEE},
    {"D", "d", {}},
    {"Dart", "dart", {}},
    {"Delphi", "delphi", A_DELPHI},
    {"Diff", "diff", A_DIFF},
    {"Django", "django", A_DJANGO},
    {"Dockerfile", "dockerfile", A_DOCKER},
    {"Erlang", "erlang", A_ERLANG},
    {"Fortran", "fortran", A_FORTRAN},
    {"Gherkin", "gherkin", {}},
    {"Go", "go", A_GO},
    {"GraphQL", "graphql", {}},
    {"Groovy", "groovy", {}},
    {"HTML", "html", {}},
    {"HTMLBars", "htmlbars", {}},
    {"HTTP", "http", A_HTTP},
    {"Haskell", "haskell", A_HASKELL},
    {"JSON", "json", {}},
    {"Java", "java", A_JAVA},
    {"JavaScript", "javascript", A_JS},
    {"Julia", "julia", {}},
    {"Kotlin", "kotlin", A_KOTLIN},
    {"LaTeX", "latex", A_LATEX},
    {"Lisp", "lisp", {}},
    {"Lua", "lua", {}},
    {"MATLAB", "matlab", {}},
    {"Makefile", "makefile", A_MAKE},
    {"Markdown", "markdown", A_MD},
    {"Nginx", "nginx", {}},
    {"Objective-C", "objectivec", A_OBJC},
    {"OpenGL Shading Language", "glsl", {}},
    {"PHP", "php", {}},
    {"Perl", "perl", A_PERL},
    {"PowerShell", "powershell", A_PS},
    {"Prolog", "prolog", {}},
    {"Properties", "properties", {}},
    {"ProtoBuf", "protobuf", A_PROTO},
    {"Python", "python", A_PY},
    {"R", "r", {}},
    {"Ruby", "ruby", A_RUBY},
    {"Rust", "rust", A_RUST},
    {"SAS", "sas", {}},
    {"SCSS", "scss", {}},
    {"SQL", "sql", {}},
    {"Scala", "scala", {}},
    {"Scheme", "scheme", {}},
    {"Shell", "shell", {}},
    {"Solidity", "solidity", A_SOL},
    {"Swift", "swift", {}},
    {"TOML", "toml", A_TOML},
    {"Thrift", "thrift", {}},
    {"TypeScript", "typescript", A_TS},
    {"VBScript", "vbscript", A_VBS},
    {"VHDL", "vhdl", {}},
    {"Verilog", "verilog", A_VERILOG},
    {"Visual Basic", "vb", A_VB},
    {"XML", "xml", A_XML},
    {"YAML", "yaml", A_YAML},
}};

// Exact lookup by display name, id or alias, in any letter case. Surrounding spaces are not
// trimmed, so " python" finds nothing.
std::optional<std::string_view> find_code_language(std::string_view language) { return find_lowered(lower(language)); }

// For showing a stored language: a known one gets its table spelling, so "py" becomes "Python",
// while an unknown one is returned exactly as given.
std::string code_language_display(std::string_view language) {
    if (utf8::trim_space(language).empty()) return std::string(PLAIN_TEXT_LANGUAGE);
    if (auto found = find_code_language(language)) return std::string(*found);
    return std::string(language);
}

// Unlike the display lookup, this never returns a name from outside the table's vocabulary; the
// attempts run from strictest to loosest.
std::string canonical_code_language(std::string_view language) {
    const std::string q = lower(language);
    // Must come before the table search, which has a Shell row of its own and would return
    // "Shell".
    if (q == "shell") return "Bash";
    if (auto found = find_lowered(q)) return std::string(*found);
    // Caught here because an empty query is a prefix of every name and would simply take the first
    // row.
    if (q.empty()) return std::string(PLAIN_TEXT_LANGUAGE);
    // Prefixes are tried on display names only, in table order: "pro" gives "Prolog", which stands
    // before "Properties" and "ProtoBuf".
    for (const auto& row : CODE_LANGUAGES)
        if (lowered_starts_with(row.display, q)) return std::string(row.display);
    // The table is ASCII, so matching bytes is matching characters.
    for (const auto& row : CODE_LANGUAGES) {
        // Counts how many query characters have been found in order, gaps allowed. "jvs" matches j
        // and v in "Java" but finds no s, so k stops at 2; "JavaScript" brings it to 3 and wins.
        std::size_t k = 0;
        for (char c : row.display)
            if (k < q.size() && ascii_lower(c) == q[k]) ++k;
        if (k == q.size()) return std::string(row.display);
    }
    return std::string(PLAIN_TEXT_LANGUAGE);
}

// Matches the exact display spelling, capitals included: "C++" gives "cpp", but "c++" is returned
// unchanged, like any other name not in the table.
std::string code_language_id(std::string_view display) {
    for (const auto& row : CODE_LANGUAGES)
        if (row.display == display) return std::string(row.id);
    return std::string(display);
}

}  // namespace velto::model
