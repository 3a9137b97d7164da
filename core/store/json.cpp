/*
 * Turns JSON bytes into a tree of Value nodes, converts nodes to scalars and records, and prints
 * JSON text in one fixed layout. parse_strict feeds the parser's SAX events to a TreeBuilder,
 * whose stack of open containers grows into the finished tree. The to_ functions and read_record
 * then take that tree apart and answer a mismatch with an error text. On the way out, ObjectWriter
 * and write_value append to a string the caller owns, and the level they are given sets the
 * indentation.
 */
#include "core/store/json.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velto::store::json {

namespace {

using nlohmann::json;

// Each callback answers true to go on or false to stop the parse. For {"a":[1]} the object is
// pushed, "a" goes into its keys, the array is pushed and takes the 1; the end events then pop the
// array into the object's items and the object into root_.
class TreeBuilder {
public:
    // Stays empty when a callback stops the parse without a reason; parse_strict then supplies a
    // general text.
    std::string error;

    bool null() { return add(Value{}); }
    bool boolean(bool b) {
        Value v;
        v.kind = Value::Kind::boolean;
        v.boolean = b;
        return add(std::move(v));
    }
    bool number_integer(json::number_integer_t n) {
        Value v;
        v.kind = Value::Kind::number_integer;
        v.number_integer = n;
        return add(std::move(v));
    }
    bool number_unsigned(json::number_unsigned_t n) {
        Value v;
        v.kind = Value::Kind::number_unsigned;
        v.number_unsigned = n;
        return add(std::move(v));
    }
    // The source text is kept beside the double so that write_value can repeat it exactly: 1.50
    // stays 1.50. Integers too large for 64 bits arrive here too.
    bool number_float(json::number_float_t f, const json::string_t& raw) {
        Value v;
        v.kind = Value::Kind::number_float;
        v.number_float = f;
        v.text = raw;
        return add(std::move(v));
    }
    bool string(json::string_t& s) {
        Value v;
        v.kind = Value::Kind::string;
        v.text = std::move(s);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value::Kind::object); }
    // The value of this key is the next one added to the same container, which keeps keys and
    // items parallel.
    bool key(json::string_t& k) {
        stack_.back().keys.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::Kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        if (error.empty()) error = ex.what();
        return false;
    }

    Value take() { return std::move(root_); }

private:
    // Containers begun but not yet ended, outermost first.
    std::vector<Value> stack_;
    Value root_;

    bool open(Value::Kind kind) {
        // Checked before the push, so 512 open containers are allowed and the 513th is refused.
        // Recursive work on a parsed tree, such as write_value, is bounded by the same limit.
        if (stack_.size() >= MAX_DEPTH) {
            error = fmt::format("nesting deeper than {} levels", MAX_DEPTH);
            return false;
        }
        Value v;
        v.kind = kind;
        stack_.push_back(std::move(v));
        return true;
    }
    bool close() {
        // The container must leave the stack before add runs, or it would be added to itself
        // instead of its parent.
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return add(std::move(v));
    }
    bool add(Value v) {
        // Nothing is open, so this is the top-level value: a lone scalar or the outermost
        // container just closed.
        if (stack_.empty()) {
            root_ = std::move(v);
        } else {
            stack_.back().items.push_back(std::move(v));
        }
        return true;
    }
};

std::string type_error(const Value& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

}  // namespace

std::expected<Value, std::string> parse_strict(std::string_view bytes) {
    // nlohmann skips a byte-order mark on its own; the files never carry one.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("unexpected byte-order mark"));
    TreeBuilder builder;
    bool ok = false;
    try {
        // The last argument makes the parser demand the end of the input after the value, so "{}
        // x" fails.
        ok = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        return std::unexpected(std::string(ex.what()));
    }
    if (!ok) return std::unexpected(builder.error.empty() ? std::string("malformed JSON") : builder.error);
    return builder.take();
}

std::string_view describe(const Value& v) {
    switch (v.kind) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return "a boolean";
    case Value::Kind::number_unsigned:
    case Value::Kind::number_integer: return "an integer";
    case Value::Kind::number_float: return "a floating point number";
    case Value::Kind::string: return "a string";
    case Value::Kind::array: return "a sequence";
    case Value::Kind::object: return "a map";
    }
    return "a value";
}

std::expected<bool, std::string> to_bool(const Value& v) {
    if (v.kind != Value::Kind::boolean) return std::unexpected(type_error(v, "a boolean"));
    return v.boolean;
}

// Only integer forms count: 3.0 and 1e3 are floats to the parser and are refused although they are
// whole.
std::expected<std::uint64_t, std::string> to_u64(const Value& v) {
    if (v.kind == Value::Kind::number_unsigned) return v.number_unsigned;
    // "-0" arrives as a signed zero; it is still a valid unsigned value.
    if (v.kind == Value::Kind::number_integer && v.number_integer >= 0)
        return static_cast<std::uint64_t>(v.number_integer);
    if (v.kind == Value::Kind::number_integer)
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected u64", v.number_integer));
    return std::unexpected(type_error(v, "u64"));
}

std::expected<std::uint32_t, std::string> to_u32(const Value& v) {
    auto n = to_u64(v);
    if (!n) return std::unexpected(n.error());
    // 4294967295 still passes; 4294967296 is refused rather than wrapped to 0.
    if (*n > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected u32", *n));
    return static_cast<std::uint32_t>(*n);
}

std::expected<float, std::string> to_f32(const Value& v) {
    switch (v.kind) {
    // Integers are accepted and rounded to the nearest float where needed: 16777217 becomes
    // 16777216.
    case Value::Kind::number_unsigned: return static_cast<float>(v.number_unsigned);
    case Value::Kind::number_integer: return static_cast<float>(v.number_integer);
    case Value::Kind::number_float:
        // Out of float range the cast would be undefined; such a value
        // reads as infinite, which the callers treat as unusable.
        if (v.number_float > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
        if (v.number_float < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(v.number_float);
    default: return std::unexpected(type_error(v, "f32"));
    }
}

std::expected<std::string, std::string> to_string(const Value& v) {
    if (v.kind != Value::Kind::string) return std::unexpected(type_error(v, "a string"));
    return v.text;
}

std::expected<void, std::string> read_record(
    const Value& v, std::string_view record_name, std::span<const std::string_view> fields,
    std::span<const bool> required,
    const std::function<std::expected<void, std::string>(std::size_t, const Value&)>& on_field) {
    if (v.kind == Value::Kind::array) {
        // Too many values are refused before any is handed to on_field.
        if (v.items.size() > fields.size()) {
            return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", v.items.size(),
                                               record_name, fields.size()));
        }
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (auto r = on_field(i, v.items[i]); !r) return r;
        }
        // An array can only lack fields at its end. With required {true, true, false}, one value
        // fails at index 1, while two values pass.
        for (std::size_t i = v.items.size(); i < fields.size(); ++i) {
            if (required[i])
                return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", v.items.size(),
                                                   record_name, fields.size()));
        }
        return {};
    }
    if (v.kind != Value::Kind::object) return std::unexpected(type_error(v, record_name));
    std::vector<bool> seen(fields.size(), false);
    for (std::size_t m = 0; m < v.keys.size(); ++m) {
        // An unknown key matches no field and its value is not looked at. A repeat is caught
        // before on_field could overwrite the first value.
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (v.keys[m] != fields[f]) continue;
            if (seen[f]) return std::unexpected(fmt::format("duplicate field `{}`", fields[f]));
            seen[f] = true;
            if (auto r = on_field(f, v.items[m]); !r) return r;
            break;
        }
    }
    // Checked after the last member, so members may come in any order.
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (required[f] && !seen[f]) return std::unexpected(fmt::format("missing field `{}`", fields[f]));
    }
    return {};
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string format_f32(float value) {
    if (!std::isfinite(value)) return "null";
    std::string s = fmt::format("{}", value);
    // A whole number prints without a point, so 280 becomes 280.0; 1e+20 already has its exponent
    // and is left alone.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

void ObjectWriter::key(std::string_view name) {
    // The opening brace comes with the first key, which lets finish write "{}" for an object
    // without members. At level 1 a key is indented by four spaces.
    out_ += empty_ ? "{\n" : ",\n";
    empty_ = false;
    out_.append(static_cast<std::size_t>(2 * (level_ + 1)), ' ');
    out_ += quote(name);
    out_ += ": ";
}

void ObjectWriter::finish() {
    if (empty_) {
        out_ += "{}";
        return;
    }
    // Call this once, after the last value. The brace lines up with the line that began the
    // object, and no line feed follows, so a comma can.
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * level_), ' ');
    out_ += '}';
}

// The first character goes where the text now ends, behind a key or an indent already written;
// only the lines after it are indented here.
void write_value(std::string& out, const Value& v, int level) {
    switch (v.kind) {
    case Value::Kind::null: out += "null"; return;
    case Value::Kind::boolean: out += v.boolean ? "true" : "false"; return;
    case Value::Kind::number_unsigned: out += fmt::format("{}", v.number_unsigned); return;
    case Value::Kind::number_integer: out += fmt::format("{}", v.number_integer); return;
    // A float that was not parsed has no source text and is formatted from the double.
    case Value::Kind::number_float: out += v.text.empty() ? fmt::format("{}", v.number_float) : v.text; return;
    case Value::Kind::string: out += quote(v.text); return;
    case Value::Kind::object: {
        ObjectWriter w(out, level);
        for (std::size_t i = 0; i < v.keys.size(); ++i) {
            w.key(v.keys[i]);
            write_value(out, v.items[i], level + 1);
        }
        w.finish();
        return;
    }
    case Value::Kind::array: {
        if (v.items.empty()) {
            out += "[]";
            return;
        }
        // At level 0 an array of 1 and 2 becomes "[", "  1,", "  2" and "]" on four lines.
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            out += i == 0 ? "[\n" : ",\n";
            out.append(static_cast<std::size_t>(2 * (level + 1)), ' ');
            write_value(out, v.items[i], level + 1);
        }
        out += '\n';
        out.append(static_cast<std::size_t>(2 * level), ' ');
        out += ']';
        return;
    }
    }
}

}  // namespace velto::store::json
