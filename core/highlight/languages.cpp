/*
 * Supplies the data that drives the rule-based scanner: word lists per language family, the sets
 * that bundle them, and a table row per language that pairs a set with comment, quote and sigil
 * characters. Data flows one way, from arrays into the spans of a WordSet, then by address into a
 * row, which a lookup by name hands out. Everything is constant, so there is no start-up order to
 * respect, and returned pointers and views stay good for the whole run. Languages share sets, so
 * editing one word can change the colouring of several.
 */
#include "core/highlight/highlight.hpp"

#include <algorithm>

namespace velto::highlight {
namespace {

// Serves seventeen table rows from C to PHP, so it is a union of their vocabularies: "rpc" from
// ProtoBuf, "guard" from Swift and "echo" from PHP are keywords in a C text too.
constexpr std::string_view c_like_keywords[] = {
    "abstract", "auto",    "break",     "case",      "catch",    "class",     "const",   "continue",   "default",
    "delete",   "do",      "else",      "enum",      "explicit", "export",    "extends", "extern",     "final",
    "finally",  "for",     "fun",       "func",      "function", "goto",      "if",      "implements", "import",
    "include",  "inline",  "interface", "internal",  "let",      "namespace", "new",     "object",     "operator",
    "override", "package", "private",   "protected", "public",   "return",    "sealed",  "sizeof",     "static",
    "struct",   "switch",  "template",  "this",      "throw",    "throws",    "try",     "typedef",    "typename",
    "union",    "using",   "val",       "var",       "virtual",  "volatile",  "while",   "when",       "yield",
    "async",    "await",   "guard",     "in",        "is",       "as",        "self",    "super",      "message",
    "service",  "rpc",     "returns",   "contract",  "pragma",   "echo",
};
// Several spellings of null and of the truth values stand side by side because no row using this
// set ignores case: "null" does not cover "NULL", nor "true" "True".
constexpr std::string_view c_like_literals[] = {
    "true", "false", "null", "nullptr", "NULL", "undefined", "nil", "None", "True", "False",
};
// Mixes C integer names, capitalised Kotlin and Swift names such as "Int", GLSL vectors and
// ProtoBuf widths such as "int32". The capitalised ones need entries because no C-like row sets
// capitalised_types.
constexpr std::string_view c_like_types[] = {
    "int",     "long",    "short",    "char", "float",  "double", "void", "bool",  "boolean", "byte",    "unsigned",
    "signed",  "string",  "String",   "Int",  "Double", "Float",  "Bool", "Unit",  "size_t",  "uint8_t", "uint32_t",
    "int32_t", "int64_t", "uint64_t", "vec2", "vec3",   "vec4",   "mat4", "int32", "int64",   "uint32",  "uint64",
};
// Words that introduce a declared name. Each one is also in c_like_keywords, and the other
// families keep the same pairing, so a word added here belongs in both lists.
constexpr std::string_view c_like_declarations[] = {
    "class", "struct", "interface", "enum", "fun", "func", "function", "message", "service", "contract",
};

// JSON and CoffeeScript share this list with JavaScript and TypeScript. Words that are special
// only in some positions, such as "get", "of" and "type", are listed without that condition, so a
// variable of that name is on the list as well.
constexpr std::string_view script_keywords[] = {
    "as",        "async",   "await",    "break",  "case",    "catch",      "class",     "const",    "continue",
    "debugger",  "default", "delete",   "do",     "else",    "enum",       "export",    "extends",  "finally",
    "for",       "from",    "function", "get",    "if",      "implements", "import",    "in",       "instanceof",
    "interface", "let",     "new",      "of",     "private", "protected",  "public",    "readonly", "return",
    "set",       "static",  "super",    "switch", "this",    "throw",      "try",       "type",     "typeof",
    "var",       "void",    "while",    "with",   "yield",   "declare",    "namespace", "abstract", "keyof",
};
constexpr std::string_view script_literals[] = {
    "true", "false", "null", "undefined", "NaN", "Infinity",
};
// TypeScript's lower-case type names. "void" is in script_keywords instead, and the capitalised
// "Object", "String", "Number" and "Boolean" are in script_builtins, so case alone separates the
// two lists.
constexpr std::string_view script_types[] = {
    "string", "number", "boolean", "any", "unknown", "never", "object", "bigint",
};
constexpr std::string_view script_builtins[] = {
    "console", "window",  "document", "Math",    "JSON",     "Promise",    "Object", "Array",
    "String",  "Number",  "Boolean",  "Symbol",  "Map",      "Set",        "Date",   "Error",
    "RegExp",  "require", "module",   "exports", "parseInt", "parseFloat",
};
// Only these three introduce a declared name; "enum", "type" and "namespace" are keywords without
// that role.
constexpr std::string_view script_declarations[] = {
    "function",
    "class",
    "interface",
};

// "self" and "Self" need separate entries, as the Rust row does not ignore case. "macro_rules"
// stands without its exclamation mark, because the lists hold bare words; macro calls belong to
// the row's rust_extras flag.
constexpr std::string_view rust_keywords[] = {
    "as",     "async", "await",  "break", "const",  "continue", "crate", "dyn",         "else",   "enum",
    "extern", "fn",    "for",    "if",    "impl",   "in",       "let",   "loop",        "match",  "mod",
    "move",   "mut",   "pub",    "ref",   "return", "self",     "Self",  "static",      "struct", "super",
    "trait",  "type",  "unsafe", "use",   "where",  "while",    "union", "macro_rules",
};
constexpr std::string_view rust_literals[] = {
    "true", "false", "Some", "None", "Ok", "Err",
};
// The Rust row does not set capitalised_types, so a standard type becomes known as a type to this
// set only by being listed here.
constexpr std::string_view rust_types[] = {
    "i8",    "i16", "i32", "i64", "i128", "isize", "u8",  "u16",    "u32",    "u64",    "u128",
    "usize", "f32", "f64", "str", "char", "bool",  "Box", "Option", "Result", "String", "Vec",
};
constexpr std::string_view rust_declarations[] = {
    "fn", "struct", "enum", "trait", "mod", "type", "union",
};

// The twenty-five reserved words of Go. Predeclared names such as "len", "int" or "nil" can be
// redefined in Go and are spread over the other lists.
constexpr std::string_view go_keywords[] = {
    "break", "case",   "chan",   "const",  "continue", "default", "defer",     "else", "fallthrough",
    "for",   "func",   "go",     "goto",   "if",       "import",  "interface", "map",  "package",
    "range", "return", "select", "struct", "switch",   "type",    "var",
};
constexpr std::string_view go_literals[] = {
    "true",
    "false",
    "nil",
    "iota",
};
constexpr std::string_view go_types[] = {
    "bool", "byte",   "error", "float32", "float64", "int",    "int8",   "int16",   "int32", "int64",
    "rune", "string", "uint",  "uint8",   "uint16",  "uint32", "uint64", "uintptr", "any",
};
constexpr std::string_view go_builtins[] = {
    "append", "cap", "close", "copy", "delete", "len", "make", "new", "panic", "print", "println", "recover",
};
constexpr std::string_view go_declarations[] = {
    "func",
};

// Python reserves "match" and "case" only in certain positions, but a word list knows no context,
// so a variable called "match" is on it too.
constexpr std::string_view python_keywords[] = {
    "and",    "as",   "assert", "async",  "await",    "break", "class", "continue", "def",
    "del",    "elif", "else",   "except", "finally",  "for",   "from",  "global",   "if",
    "import", "in",   "is",     "lambda", "nonlocal", "not",   "or",    "pass",     "raise",
    "return", "try",  "while",  "with",   "yield",    "match", "case",
};
constexpr std::string_view python_literals[] = {
    "True",
    "False",
    "None",
};
// Python's set has no type list, so "int", "str", "list" and other built-in types stand here
// beside the functions. "self" is a naming convention in Python, not a reserved word.
constexpr std::string_view python_builtins[] = {
    "print", "len",  "range", "int",        "str",       "float",  "list", "dict",   "set",
    "tuple", "open", "super", "isinstance", "enumerate", "zip",    "map",  "filter", "sorted",
    "sum",   "min",  "max",   "abs",        "type",      "object", "self",
};
constexpr std::string_view python_declarations[] = {
    "def",
    "class",
};

// Serves nine rows, so shell words stand beside Dockerfile instructions such as "FROM" and Perl
// words such as "sub" and "my". The instructions are in capitals only, and none of the nine rows
// ignores case.
constexpr std::string_view shell_keywords[] = {
    "if",  "then",     "else",   "elif",       "fi",     "for",    "while", "until", "do",  "done", "case", "esac",
    "in",  "function", "return", "local",      "export", "select", "FROM",  "RUN",   "CMD", "COPY", "ADD",  "ENV",
    "ARG", "WORKDIR",  "EXPOSE", "ENTRYPOINT", "USER",   "VOLUME", "LABEL", "sub",   "my",  "use",
};
constexpr std::string_view shell_literals[] = {
    "true",
    "false",
};
// "export" is in shell_keywords as well, the one word that this set holds in two lists, so its
// colour depends on which list is consulted first.
constexpr std::string_view shell_builtins[] = {
    "echo",   "cd",  "ls",    "cat",    "grep", "sed",  "awk",  "rm",    "cp",    "mv",  "mkdir", "export",
    "source", "set", "unset", "printf", "read", "exit", "sudo", "chmod", "chown", "git", "npm",   "curl",
};

// Written wholly in lower case, like the other SQL lists. The SQL row is the only one that sets
// case_insensitive, so one entry stands for "select" and "SELECT"; keep new words in lower case
// too.
constexpr std::string_view sql_keywords[] = {
    "select", "from",    "where",      "and",     "or",       "not",   "insert",  "into",   "values",
    "update", "set",     "delete",     "create",  "table",    "drop",  "alter",   "add",    "index",
    "join",   "left",    "right",      "inner",   "outer",    "on",    "group",   "by",     "order",
    "having", "limit",   "offset",     "as",      "distinct", "union", "all",     "case",   "when",
    "then",   "else",    "end",        "in",      "is",       "like",  "between", "exists", "primary",
    "key",    "foreign", "references", "default", "asc",      "desc",  "with",
};
constexpr std::string_view sql_literals[] = {
    "null",
    "true",
    "false",
};
constexpr std::string_view sql_types[] = {
    "int",      "integer",   "varchar", "text",    "char",  "date",
    "datetime", "timestamp", "boolean", "decimal", "float", "bigint",
};
constexpr std::string_view sql_builtins[] = {
    "count", "sum", "avg", "min", "max", "coalesce", "now", "concat",
};

// "require" and "attr_accessor" are methods in Ruby, not reserved words, but on this list they
// count as keywords, unlike "puts" and "print".
constexpr std::string_view ruby_keywords[] = {
    "alias",  "and",   "begin",  "break", "case",   "class",   "def",           "do",   "else",
    "elsif",  "end",   "ensure", "for",   "if",     "in",      "module",        "next", "not",
    "or",     "redo",  "rescue", "retry", "return", "self",    "super",         "then", "undef",
    "unless", "until", "when",   "while", "yield",  "require", "attr_accessor",
};
constexpr std::string_view ruby_literals[] = {
    "true",
    "false",
    "nil",
};
constexpr std::string_view ruby_builtins[] = {
    "puts",
    "print",
    "p",
};
constexpr std::string_view ruby_declarations[] = {
    "def",
    "class",
    "module",
};

constexpr std::string_view lua_keywords[] = {
    "and", "break", "do",  "else", "elseif", "end",    "for",  "function", "goto",  "if",
    "in",  "local", "not", "or",   "repeat", "return", "then", "until",    "while",
};
constexpr std::string_view lua_literals[] = {
    "true",
    "false",
    "nil",
};
constexpr std::string_view lua_builtins[] = {
    "print", "pairs", "ipairs", "require", "table", "string", "math", "type", "tostring", "tonumber",
};
constexpr std::string_view lua_declarations[] = {
    "function",
};

// The only list that CONFIG_RULES fills, shared by YAML, TOML and Properties.
constexpr std::string_view config_literals[] = {
    "true", "false", "null", "yes", "no",
};

// A fallback vocabulary for nineteen rows from R to Verilog. "if" and "If" both appear because
// none of these rows ignores case. A word that suits one language, such as "wire" for Verilog, is
// a keyword in all nineteen.
constexpr std::string_view generic_keywords[] = {
    "function", "end",    "if",   "else",  "elseif",   "for",      "while",        "return", "in",        "do",
    "then",     "module", "let",  "where", "case",     "of",       "import",       "begin",  "procedure", "program",
    "var",      "const",  "type", "query", "mutation", "fragment", "Dim",          "Sub",    "Function",  "End",
    "If",       "Then",   "Else", "For",   "Next",     "entity",   "architecture", "signal", "process",   "always",
    "assign",   "wire",   "reg",  "input", "output",   "define",   "lambda",
};
constexpr std::string_view generic_literals[] = {
    "true", "false", "TRUE", "FALSE", "NULL", "nothing", "Nothing", "nil",
};

}  // namespace

// The sets stand outside the unnamed namespace because other files refer to them: the header's
// extern declarations give them external linkage, which a constexpr object lacks by default. The
// five members have one type and are filled by position as keywords, literals, types, builtins and
// declarations, so two swapped lists would still compile. Each span takes its length from its
// array, so adding a word needs no other edit.
constexpr WordSet C_LIKE_RULES{c_like_keywords, c_like_literals, c_like_types, {}, c_like_declarations};
constexpr WordSet SCRIPT_RULES{script_keywords, script_literals, script_types, script_builtins, script_declarations};
// The empty fourth member keeps the place of the builtins; without it the declarations would land
// there.
constexpr WordSet RUST_RULES{rust_keywords, rust_literals, rust_types, {}, rust_declarations};
constexpr WordSet GO_RULES{go_keywords, go_literals, go_types, go_builtins, go_declarations};
constexpr WordSet PYTHON_RULES{python_keywords, python_literals, {}, python_builtins, python_declarations};
constexpr WordSet SHELL_RULES{shell_keywords, shell_literals, {}, shell_builtins, {}};
constexpr WordSet SQL_RULES{sql_keywords, sql_literals, sql_types, sql_builtins, {}};
constexpr WordSet RUBY_RULES{ruby_keywords, ruby_literals, {}, ruby_builtins, ruby_declarations};
constexpr WordSet LUA_RULES{lua_keywords, lua_literals, {}, lua_builtins, lua_declarations};
// With the other four lists empty, a bare word in a configuration text can match only a literal.
constexpr WordSet CONFIG_RULES{{}, config_literals, {}, {}, {}};
constexpr WordSet GENERIC_RULES{generic_keywords, generic_literals, {}, {}, {}};

namespace {

// Fields: line comment, block comments, quotes, sigils, word set,
// case-insensitive, Python extras, Rust extras, capitalised types.
constexpr Language LANGUAGES[] = {
    {"C", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"C++", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"C#", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Objective-C", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"OpenGL Shading Language", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"D", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Java", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Kotlin", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Swift", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Dart", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Scala", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Groovy", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Apex", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Solidity", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"ProtoBuf", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"Thrift", {"//", true, "\"'", "", &C_LIKE_RULES, false, false, false, false}},
    {"PHP", {"//", true, "\"'", "$", &C_LIKE_RULES, false, false, false, false}},
    {"JavaScript", {"//", true, "\"'`", "", &SCRIPT_RULES, false, false, false, false}},
    {"TypeScript", {"//", true, "\"'`", "", &SCRIPT_RULES, false, false, false, false}},
    {"CoffeeScript", {"//", true, "\"'`", "", &SCRIPT_RULES, false, false, false, false}},
    {"JSON", {"//", true, "\"'`", "", &SCRIPT_RULES, false, false, false, false}},
    {"Rust", {"//", true, "\"'", "", &RUST_RULES, false, false, true, false}},
    {"Go", {"//", true, "\"'`", "", &GO_RULES, false, false, false, false}},
    {"Python", {"#", false, "\"'", "", &PYTHON_RULES, false, true, false, false}},
    {"Bash", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Shell", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"PowerShell", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Dockerfile", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Makefile", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"CMake", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Nginx", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Apache", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"Perl", {"#", false, "\"'", "$", &SHELL_RULES, false, false, false, false}},
    {"SQL", {"--", true, "'\"`", "", &SQL_RULES, true, false, false, false}},
    {"Ruby", {"#", false, "\"'", "@$", &RUBY_RULES, false, false, false, true}},
    {"Lua", {"--", false, "\"'", "", &LUA_RULES, false, false, false, false}},
    {"YAML", {"#", false, "\"'", "", &CONFIG_RULES, false, false, false, false}},
    {"TOML", {"#", false, "\"'", "", &CONFIG_RULES, false, false, false, false}},
    {"Properties", {"#", false, "\"'", "", &CONFIG_RULES, false, false, false, false}},
    {"R", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Julia", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"SAS", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"COBOL", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"GraphQL", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"ABAP", {"#", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"MATLAB", {"%", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Erlang", {"%", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Prolog", {"%", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Haskell", {"--", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Ada", {"--", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"VHDL", {"--", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Lisp", {";", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Scheme", {";", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Fortran", {"!", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"VBScript", {"'", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Visual Basic", {"'", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Delphi", {"//", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
    {"Verilog", {"//", false, "\"", "", &GENERIC_RULES, false, false, false, false}},
};

}  // namespace

// A view of the table in its written order. The storage is static, so a caller may keep the view
// without copying the rows.
std::span<const Language> languages() { return LANGUAGES; }

// Walks the table from the top and compares whole names, so "C" is not taken for "C++". For "C#"
// it passes "C" and "C++" and stops at the third row. Names must be unique, since a second row
// with the same name would never be reached. The pointer leads into the table, so the caller does
// not own it.
const LanguageRules* language_rules(std::string_view name) {
    auto it = std::ranges::find(LANGUAGES, name, &Language::name);
    // A failed search yields the end position, which has no row behind it, so it must be tested
    // before the rules are taken.
    return it == std::end(LANGUAGES) ? nullptr : &it->rules;
}

}  // namespace velto::highlight
