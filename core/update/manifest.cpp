/*
 * Turns an update manifest from JSON text into values that may be acted on. read_manifest feeds
 * the text to the JSON library's event parser, whose events fill a Manifest through ManifestReader
 * and stop at the first repeated key or misplaced value. validate_manifest then judges the
 * content: the address and the signature's comment must both carry the package name that follows
 * from the version. parse_version and compare_versions give the number lists by which versions are
 * checked and ordered.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <nlohmann/json.hpp>

#include "core/update/update.hpp"

namespace velto::update {

// Splits at the dots, so "1.10.2" gives 1, 10, 2. Each part may begin with one plus and must then
// be digits alone; an empty part, as in "1..2", "1." or an empty text, refuses the whole version.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.starts_with('+')) part.remove_prefix(1);
        if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::uint64_t value = 0;
        // from_chars reports a number past 64 bits as an error, so a huge part refuses the version
        // instead of wrapping round.
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Missing numbers count as 0: 1.2 equals 1.2.0, and 1.10 is above 1.9 because 10 > 9. An empty
// list ranks as all zeros.
std::strong_ordering compare_versions(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0;
        std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

// The manifest's address and signature comment are compared with this name, and package_version
// takes it apart again, so they have to change together.
std::string installer_file_name(std::string_view version) {
    return fmt::format("velto-md-{}-{}.AppImage", version, PLATFORM_ID);
}

namespace {

using nlohmann::json;

// The order is a contract: field_ is a position in this list, the handlers test 0, 1 and 3 for
// strings and 2 for the size, and a manifest written as an array gives its values in this order.
constexpr std::array<std::string_view, 4> FIELDS = {"version", "url", "size", "signature"};

// Reads the manifest strictly from parser events: the DOM parser would keep
// the last of two equal keys and accept wrong types silently.
class ManifestReader final : public nlohmann::json_sax<json> {
public:
    Manifest manifest;
    std::string error;

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("boolean"); }
    // The parser sends only negative integers here and the rest to number_unsigned, so this
    // refuses a size below zero.
    bool number_integer(number_integer_t v) override {
        if (depth_ == 1 && field_ == 2) return fail(fmt::format("invalid value: integer `{}`, expected u64", v));
        return scalar("integer");
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (depth_ == 1 && field_ == 2) {
            manifest.size = v;
            return take();
        }
        return scalar("integer");
    }
    bool number_float(number_float_t, const string_t&) override { return scalar("floating point"); }
    bool string(string_t& v) override {
        if (depth_ == 1 && (field_ == 0 || field_ == 1 || field_ == 3)) {
            (field_ == 0 ? manifest.version : field_ == 1 ? manifest.url : manifest.signature) = std::move(v);
            return take();
        }
        return scalar("string");
    }
    bool binary(binary_t&) override { return scalar("bytes"); }

    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        // Keys deeper down belong to ignored values and may repeat.
        if (depth_ != 1) return true;
        if (!seen_keys_.insert(k).second) return fail(fmt::format("duplicate field `{}`", k));
        auto it = std::ranges::find(FIELDS, std::string_view(k));
        field_ = it == FIELDS.end() ? -1 : static_cast<int>(it - FIELDS.begin());
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        if (error.empty()) error = ex.what();
        return false;
    }

    bool finish() {
        // Absent fields show only once parsing is over. An array of two values gives "invalid
        // length 2"; an object names its first absent field in FIELDS order.
        for (std::size_t i = 0; i < FIELDS.size(); ++i) {
            if (!have_[i]) {
                return fail(array_ ? fmt::format("invalid length {}, expected 4 elements", next_index_)
                                   : fmt::format("missing field `{}`", FIELDS[i]));
            }
        }
        return true;
    }

private:
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // A value at depth 1 fills the current field or, under an unknown key,
    // is ignored; anything at the top that is not the record is a type error.
    bool scalar(std::string_view what) {
        if (depth_ == 0) return fail(fmt::format("invalid type: {}, expected struct Manifest", what));
        if (depth_ == 1 && field_ >= 0) return fail(fmt::format("invalid type: {}, expected {}", what, expected()));
        // In an array field_ is -1 only after four values have been taken, so a fifth is reported
        // as length 5.
        if (depth_ == 1 && array_) return fail(fmt::format("invalid length {}, expected 4 elements", next_index_ + 1));
        return true;
    }

    std::string_view expected() const { return field_ == 2 ? "u64" : "a string"; }

    bool take() {
        have_[static_cast<std::size_t>(field_)] = true;
        advance_array();
        return true;
    }

    void advance_array() {
        if (!array_) return;
        ++next_index_;
        field_ = next_index_ < 4 ? next_index_ : -1;
    }

    bool open(bool is_array) {
        if (depth_ == 0) {
            array_ = is_array;
            field_ = is_array ? 0 : -1;
        } else if (depth_ == 1 && (field_ >= 0 || array_)) {
            if (field_ < 0) return fail(fmt::format("invalid length {}, expected 4 elements", next_index_ + 1));
            return fail(fmt::format("invalid type: {}, expected {}", is_array ? "sequence" : "map", expected()));
        }
        // Ignored values nest as deep as the parser allows; only count them.
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 1 && !array_) field_ = -1;
        return true;
    }

    int depth_ = 0;
    int field_ = -1;
    bool array_ = false;
    int next_index_ = 0;
    std::array<bool, 4> have_{};
    std::set<std::string> seen_keys_;
};

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
    // The JSON library would skip this mark, so it has to be refused before parsing.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("unexpected byte-order mark at line 1 column 1");
    ManifestReader reader;
    bool ok = false;
    try {
        // The last argument makes the parser refuse anything after the JSON value.
        ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (!ok || !reader.finish()) return std::unexpected(reader.error.empty() ? "invalid manifest" : reader.error);
    return std::move(reader.manifest);
}

// The error is just the name of the failing field, for the caller to put into a message. The
// signature is only parsed here; checking it against the key needs the package itself.
std::expected<void, std::string> validate_manifest(const Manifest& m, bool override_in_force) {
    if (!parse_version(m.version)) return std::unexpected("version");
    const auto name = installer_file_name(m.version);
    if ((!override_in_force && !m.url.starts_with("https://")) || !m.url.ends_with("/" + name)) {
        return std::unexpected("url");
    }
    if (m.size < 1 || m.size > MAX_PACKAGE_SIZE) return std::unexpected("size");
    auto sig = parse_signature(m.signature);
    // Ties the signature to this version and platform, since one made for another package names
    // that package.
    if (!sig || sig->trusted_comment != name) return std::unexpected("signature");
    return {};
}

}  // namespace velto::update
