#pragma once
// The strict JSON reading and exact pretty-printing shared by the library's
// files and the preferences. nlohmann's DOM drops repeated keys and folds
// number kinds together, so files are read through its SAX interface into
// this small tree, which keeps both.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::store::json {

struct Value {
    enum class Kind : std::uint8_t {
        null,
        boolean,
        number_unsigned,
        number_integer,
        number_float,
        string,
        array,
        object
    };
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t number_unsigned = 0;
    std::int64_t number_integer = 0;
    double number_float = 0;
    // The string value, or the number's source text for a float.
    std::string text;
    // Array elements, or object member values in file order.
    std::vector<Value> items;
    // Object keys, parallel to items; repeats are kept.
    std::vector<std::string> keys;

    bool operator==(const Value&) const = default;
};

// Nesting deeper than this is refused rather than followed.
inline constexpr std::size_t MAX_DEPTH = 512;

// One JSON value with only JSON white space around it. A byte-order mark,
// trailing text, bad UTF-8 or nesting past MAX_DEPTH is an error.
std::expected<Value, std::string> parse_strict(std::string_view bytes);

// What kind of value this is, in the reader's words ("a string", "null").
std::string_view describe(const Value& v);

std::expected<bool, std::string> to_bool(const Value& v);
std::expected<std::uint64_t, std::string> to_u64(const Value& v);
std::expected<std::uint32_t, std::string> to_u32(const Value& v);
std::expected<float, std::string> to_f32(const Value& v);
std::expected<std::string, std::string> to_string(const Value& v);

// Stores a value that was read into its field, or passes the error on.
template <class Field, class T>
std::expected<void, std::string> assign(Field& field, std::expected<T, std::string> value) {
    if (!value) return std::unexpected(value.error());
    field = std::move(*value);
    return {};
}

// Reads a record given as an object (members by key, unknown keys skipped,
// a repeated known key refused) or as an array of its values in declaration
// order. `on_field` receives the field's index into `fields`. Missing fields
// that `required` marks are an error; others are left to their defaults.
std::expected<void, std::string> read_record(
    const Value& v, std::string_view record_name, std::span<const std::string_view> fields,
    std::span<const bool> required,
    const std::function<std::expected<void, std::string>(std::size_t, const Value&)>& on_field);

// A JSON string literal: quotation mark, backslash and control characters
// escaped, everything else copied as it is.
std::string quote(std::string_view text);

// The shortest text that reads back to the same float, always with a
// fraction or an exponent (280.0, 0.5); null when not finite.
std::string format_f32(float value);

// Writes an object member by member in the files' layout: two spaces per
// level, "key": value, no line feed after the closing brace, "{}" when empty.
class ObjectWriter {
public:
    ObjectWriter(std::string& out, int level) : out_(out), level_(level) {}
    // Starts a member; the caller appends its value.
    void key(std::string_view name);
    void finish();
    int level() const { return level_; }

private:
    std::string& out_;
    int level_;
    bool empty_ = true;
};

// Writes any value in the same layout, arrays one element per line.
void write_value(std::string& out, const Value& v, int level);

}  // namespace velto::store::json
