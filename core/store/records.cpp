/*
 * Converts the document index, the trash index, the settings and the format marker between JSON
 * text and their structs. Reading goes through json::parse_strict and json::read_record, with
 * tables of field names whose positions are the case numbers in the callbacks. parse_index first
 * tries PlainIndexReader, one pass over the bytes without a tree, and falls back to the general
 * path when that gives up. An id that is_safe_id refuses loses its row when it is a key, and is
 * cleared when it is a parent or root. The writers leave out many values that equal a default, so
 * readers and writers must agree on names and defaults.
 */
#include "core/store/records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace velto::store {

namespace {

using json::Value;
using Result = std::expected<void, std::string>;

using json::assign;

// The match is exact, capitals included. An unknown name is an error that passes up through the
// row and the map, so one such row makes the whole index unreadable.
std::expected<PageWidth, std::string> to_page_width(const Value& v) {
    if (v.kind != Value::Kind::string)
        return std::unexpected(fmt::format("invalid type: {}, expected variant identifier", json::describe(v)));
    if (v.text == "standard") return PageWidth::standard;
    if (v.text == "wide") return PageWidth::wide;
    if (v.text == "full") return PageWidth::full;
    return std::unexpected(fmt::format("unknown variant `{}`, expected one of `standard`, `wide`, `full`", v.text));
}

// The positions are the case numbers in to_meta and in PlainIndexReader::meta, and the order of
// the values when the record is given as an array.
constexpr std::string_view META_FIELDS[] = {"hidden", "created", "modified"};
// to_info_row and PlainIndexReader::info_row both switch on these positions, so a new field needs
// a case in each. Moving a name would change the meaning of rows given as arrays, and created and
// modified must stay at 0 and 1 for the plain reader's test of required fields.
constexpr std::string_view INFO_ROW_FIELDS[] = {"created", "modified",         "pinned", "opened",
                                                "width",   "catalogue_closed", "parent", "order",
                                                "starred", "reading",          "info",   "refs_hidden"};

std::expected<Meta, std::string> to_meta(const Value& v) {
    // Nothing is required, so "{}" reads as a Meta with its defaults.
    static constexpr bool required[] = {false, false, false};
    Meta m;
    auto r = json::read_record(v, "struct Meta", META_FIELDS, required, [&](std::size_t f, const Value& x) -> Result {
        switch (f) {
        case 0: return assign(m.hidden, json::to_bool(x));
        case 1: return assign(m.created, json::to_bool(x));
        default: return assign(m.modified, json::to_bool(x));
        }
    });
    if (!r) return std::unexpected(r.error());
    return m;
}

std::expected<InfoRow, std::string> to_info_row(const Value& v) {
    // Parallel to INFO_ROW_FIELDS: only created and modified must be present.
    static constexpr bool required[] = {true,  true,  false, false, false, false,
                                        false, false, false, false, false, false};
    InfoRow row;
    auto r =
        json::read_record(v, "struct InfoRow", INFO_ROW_FIELDS, required, [&](std::size_t f, const Value& x) -> Result {
            switch (f) {
            case 0: return assign(row.created, json::to_u64(x));
            case 1: return assign(row.modified, json::to_u64(x));
            case 2: return assign(row.pinned, json::to_bool(x));
            case 3: return assign(row.opened, json::to_u64(x));
            case 4: return assign(row.width, to_page_width(x));
            case 5: return assign(row.catalogue_closed, json::to_bool(x));
            case 6:
                // Null means no parent. For the other fields of a row it is a type error.
                if (x.kind == Value::Kind::null) {
                    row.parent.reset();
                    return {};
                }
                return assign(row.parent, json::to_string(x));
            case 7: return assign(row.order, json::to_u64(x));
            case 8: return assign(row.starred, json::to_u64(x));
            case 9: return assign(row.reading, json::to_bool(x));
            case 10: return assign(row.info, to_meta(x));
            default: return assign(row.refs_hidden, json::to_bool(x));
            }
        });
    if (!r) return std::unexpected(r.error());
    // A refused parent costs the row only its parent, not the row itself or the file.
    if (row.parent && !is_safe_id(*row.parent)) row.parent.reset();
    return row;
}

// The entry wraps a complete index row under "meta", so the rules of to_info_row hold inside it. A
// missing root leaves the field unset, which is how the writer expresses it; a null is refused as
// a wrong type.
std::expected<Trashed, std::string> to_trashed(const Value& v) {
    static constexpr std::string_view fields[] = {"meta", "deleted", "root"};
    static constexpr bool required[] = {true, true, false};
    Trashed t;
    auto r = json::read_record(v, "struct Trashed", fields, required, [&](std::size_t f, const Value& x) -> Result {
        switch (f) {
        case 0: return assign(t.meta, to_info_row(x));
        case 1: return assign(t.deleted, json::to_u64(x));
        default: return assign(t.root, json::to_string(x));
        }
    });
    if (!r) return std::unexpected(r.error());
    if (t.root && !is_safe_id(*t.root)) t.root.reset();
    return t;
}

// A map of records keyed by document id; a repeated id keeps the last one.
template <class Map, class Convert>
std::expected<Map, std::string> to_map(std::string_view bytes, Convert convert) {
    auto tree = json::parse_strict(bytes);
    if (!tree) return std::unexpected(tree.error());
    // The outer value must be an object here, because the ids are its keys; the array form that
    // read_record accepts exists only for the records inside.
    if (tree->kind != Value::Kind::object)
        return std::unexpected(fmt::format("invalid type: {}, expected a map", json::describe(*tree)));
    Map map;
    map.reserve(tree->keys.size());
    for (std::size_t i = 0; i < tree->keys.size(); ++i) {
        // The record is converted before its id is checked, so a damaged record fails the file
        // even under an id that would be dropped.
        auto record = convert(tree->items[i]);
        if (!record) return std::unexpected(record.error());
        if (!is_safe_id(tree->keys[i])) continue;
        // Key and record are moved out, which is fine because the tree is local and each entry is
        // visited once.
        map.insert_or_assign(std::move(tree->keys[i]), std::move(*record));
    }
    return map;
}

// Reads the index in the form this program writes it (any JSON spacing)
// straight into its rows, without a tree of values. It gives up, answering
// nothing, at anything else: escapes and bytes past ASCII in strings, other
// number forms, unknown or repeated keys, rows as arrays, damage. The general
// reader then takes the file, so every file reads to the same rows, and
// damage is named, exactly as before.
class PlainIndexReader {
public:
    // Only a view is kept, and string() hands out views into it, so the bytes must outlive the
    // reader.
    explicit PlainIndexReader(std::string_view text) : text_(text) {}

    // Works once per reader, since the position is never set back.
    std::optional<DocIndex> index() {
        if (!eat('{')) return std::nullopt;
        DocIndex index;
        // The written form takes about 160 bytes a row.
        index.reserve(text_.size() / 128);
        if (!eat('}')) {
            // After a comma another member must follow: with a trailing comma string() finds no
            // quotation mark and the reader gives up.
            do {
                auto id = string();
                if (!id || !eat(':')) return std::nullopt;
                // The row is read even when its id is dropped below, both to step over it and to
                // give up on a damaged one, as to_map would fail on it.
                auto row = info_row();
                if (!row) return std::nullopt;
                if (is_safe_id(*id)) index.insert_or_assign(std::string(*id), std::move(*row));
            } while (eat(','));
            if (!eat('}')) return std::nullopt;
        }
        skip_space();
        // Text after the closing brace is left for the general reader to name.
        if (at_ != text_.size()) return std::nullopt;
        return index;
    }

private:
    std::string_view text_;
    // The next unread byte. It never passes text_.size(), which the substr call in word relies on,
    // as a start beyond the end would throw.
    std::size_t at_ = 0;

    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // A mismatch consumes white space at most, so a caller may try something else at the same
    // place, as object does with '}' and then a key.
    bool eat(char c) {
        skip_space();
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Compares a prefix only. For "truex" it accepts "true", and the x then fails at the next eat.
    bool word(std::string_view w) {
        skip_space();
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    std::optional<std::string_view> string() {
        if (!eat('"')) return std::nullopt;
        const std::size_t start = at_;
        for (; at_ < text_.size(); ++at_) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            // The old value of at_ gives the length, and the increment steps over the closing
            // mark. For "ab" with its opening mark at 0, start is 1, the closing mark is at 3, the
            // length is 2 and at_ ends at 4.
            if (c == '"') return text_.substr(start, at_++ - start);
            // Control characters are not allowed in JSON strings, escapes would need decoding and
            // bytes past ASCII a UTF-8 check; all three go to the general reader.
            if (c < 0x20 || c == '\\' || c >= 0x80) return std::nullopt;
        }
        return std::nullopt;
    }
    // Reads plain digits only. A minus sign leaves no digits and gives up here; for 1.5 the
    // reading stops at the point, which the next eat refuses.
    std::optional<std::uint64_t> number() {
        skip_space();
        const std::size_t start = at_;
        std::uint64_t value = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
            const auto digit = std::uint64_t(text_[at_] - '0');
            // Tested before multiplying, because unsigned overflow would wrap unnoticed. After
            // 1844674407370955161 a digit 5 still fits and gives the largest 64-bit value, while a
            // 6 is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        const std::size_t digits = at_ - start;
        // JSON allows a lone 0 but no leading zero, so 0 passes and 07 does not.
        if (digits == 0 || (digits > 1 && text_[start] == '0')) return std::nullopt;
        return value;
    }
    std::optional<bool> boolean() {
        if (word("true")) return true;
        if (word("false")) return false;
        return std::nullopt;
    }
    template <std::size_t N>
    static std::optional<std::size_t> field_of(std::string_view key, const std::string_view (&fields)[N]) {
        for (std::size_t f = 0; f < N; ++f)
            if (fields[f] == key) return f;
        return std::nullopt;
    }
    // The members of one object; `on_field` reads the value of field f.
    template <std::size_t N, class OnField>
    std::optional<unsigned> object(const std::string_view (&fields)[N], OnField on_field) {
        if (!eat('{')) return std::nullopt;
        // Bit f is set once field f was read, so a table may have no more names than an unsigned
        // has bits; the longest here has 12.
        unsigned seen = 0;
        // An empty object answers 0, which is a result and not the same as giving up.
        if (eat('}')) return seen;
        do {
            auto key = string();
            if (!key || !eat(':')) return std::nullopt;
            auto f = field_of(*key, fields);
            // With seen at 5, fields 0 and 2 are done; a second field 2 gives 5 >> 2 & 1 = 1 and
            // is turned away. Unknown keys end here too, though the general reader skips them.
            if (!f || (seen >> *f & 1u) != 0) return std::nullopt;
            seen |= 1u << *f;
            if (!on_field(*f)) return std::nullopt;
        } while (eat(','));
        if (!eat('}')) return std::nullopt;
        return seen;
    }
    // On an empty value the field keeps what it had, and the false makes object give up.
    template <class Field, class T>
    static bool put(Field& field, std::optional<T> value) {
        if (!value) return false;
        field = *value;
        return true;
    }
    std::optional<Meta> meta() {
        Meta m;
        auto seen = object(META_FIELDS, [&](std::size_t f) {
            // The conditional yields the chosen field itself, not a copy, so put writes into m.
            return put(f == 0 ? m.hidden : f == 1 ? m.created : m.modified, boolean());
        });
        if (!seen) return std::nullopt;
        return m;
    }
    std::optional<PageWidth> width() {
        auto name = string();
        // An empty optional equals none of the names, so a failed string() falls through to the
        // last return.
        if (name == "standard") return PageWidth::standard;
        if (name == "wide") return PageWidth::wide;
        if (name == "full") return PageWidth::full;
        return std::nullopt;
    }
    std::optional<InfoRow> info_row() {
        InfoRow row;
        // The answer's two lowest bits stand for created and modified. A row with only created
        // gives 1, which fails the test against 3 below and leaves the general reader to name the
        // missing field.
        auto seen = object(INFO_ROW_FIELDS, [&](std::size_t f) {
            switch (f) {
            case 0: return put(row.created, number());
            case 1: return put(row.modified, number());
            case 2: return put(row.pinned, boolean());
            case 3: return put(row.opened, number());
            case 4: return put(row.width, width());
            case 5: return put(row.catalogue_closed, boolean());
            case 6:
                // Null is tried first; when it does not match, the position is still in front of
                // the string.
                if (word("null")) {
                    row.parent.reset();
                    return true;
                }
                // The view is copied, as the row outlives the bytes; an empty optional passes
                // through transform unchanged.
                return put(row.parent, string().transform([](std::string_view p) { return std::string(p); }));
            case 7: return put(row.order, number());
            case 8: return put(row.starred, number());
            case 9: return put(row.reading, boolean());
            case 10: return put(row.info, meta());
            default: return put(row.refs_hidden, boolean());
            }
        });
        // Both times are required.
        if (!seen || (*seen & 3u) != 3u) return std::nullopt;
        // The same rule as in to_info_row, so both paths give the same row.
        if (row.parent && !is_safe_id(*row.parent)) row.parent.reset();
        return row;
    }
};

// There are three outcomes: null is a success holding no pair, a two-element array is a pair, and
// anything else is an error. A number beyond float range comes back infinite, and write_settings
// leaves such a pair out.
std::expected<std::optional<std::array<float, 2>>, std::string> to_size_pair(const Value& v) {
    if (v.kind == Value::Kind::null) return std::nullopt;
    if (v.kind != Value::Kind::array)
        return std::unexpected(fmt::format("invalid type: {}, expected a tuple of size 2", json::describe(v)));
    if (v.items.size() != 2)
        return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", v.items.size()));
    std::array<float, 2> pair{};
    for (std::size_t i = 0; i < 2; ++i) {
        auto f = json::to_f32(v.items[i]);
        if (!f) return std::unexpected(f.error());
        pair[i] = *f;
    }
    return pair;
}

// Begins right behind the key. At level 1 the numbers are indented by four spaces and the closing
// bracket by two. The pair must be finite, since format_f32 would otherwise write null, which
// to_size_pair refuses inside a pair.
void write_size_pair(std::string& out, const std::array<float, 2>& pair, int level) {
    const std::string indent(static_cast<std::size_t>(2 * (level + 1)), ' ');
    out += "[\n";
    out += indent + json::format_f32(pair[0]) + ",\n";
    out += indent + json::format_f32(pair[1]) + "\n";
    out.append(static_cast<std::size_t>(2 * level), ' ');
    out += ']';
}

// The positions are the case numbers in parse_settings. write_settings also uses the list to tell
// which kept members are its own; a field written there but absent here could appear twice.
constexpr std::string_view SETTINGS_FIELDS[] = {"quick_note_size", "sidebar_width", "refs_hide_no_ask",
                                                "home_list",       "home_sort",     "window_size"};

}  // namespace

std::string_view page_width_name(PageWidth w) {
    switch (w) {
    case PageWidth::wide: return "wide";
    case PageWidth::full: return "full";
    default: return "standard";
    }
}

// Accepts a single name without separators: "a..b" passes, while "a/b", ".." and the empty text do
// not.
bool is_safe_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // A plain loop: find_first_of searches the set once per character, and
    // the index asks this for every id and parent at start.
    return std::ranges::none_of(id, [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::expected<DocIndex, std::string> parse_index(std::string_view bytes) {
    // The attempt leaves the bytes as they are, so when it gives up the general reader starts
    // again from the beginning.
    if (auto plain = PlainIndexReader(bytes).index()) return std::move(*plain);
    return to_map<DocIndex>(bytes, to_info_row);
}

std::expected<TrashIndex, std::string> parse_trash_index(std::string_view bytes) {
    return to_map<TrashIndex>(bytes, to_trashed);
}

std::expected<Settings, std::string> parse_settings(std::string_view bytes) {
    auto tree = json::parse_strict(bytes);
    if (!tree) return std::unexpected(tree.error());
    // No field is required: "{}" gives the default settings.
    static constexpr bool required[] = {false, false, false, false, false, false};
    Settings s;
    auto r = json::read_record(*tree, "struct Settings", SETTINGS_FIELDS, required,
                               [&](std::size_t f, const Value& x) -> Result {
                                   switch (f) {
                                   case 0: return assign(s.quick_note_size, to_size_pair(x));
                                   case 1:
                                       // Null counts as not given and leaves the default in place.
                                       // The size pairs take their null inside to_size_pair
                                       // instead.
                                       if (x.kind == Value::Kind::null) return {};
                                       return assign(s.sidebar_width, json::to_f32(x));
                                   case 2: return assign(s.refs_hide_no_ask, json::to_bool(x));
                                   case 3: return assign(s.home_list, json::to_bool(x));
                                   case 4:
                                       if (x.kind == Value::Kind::null) return {};
                                       return assign(s.home_sort, json::to_string(x));
                                   default: return assign(s.window_size, to_size_pair(x));
                                   }
                               });
    if (!r) return std::unexpected(r.error());
    return s;
}

// The one field is required, so its index needs no switch. The number is returned as read; whether
// it is a supported format is not judged here.
std::expected<FormatMarker, std::string> parse_format_marker(std::string_view bytes) {
    auto tree = json::parse_strict(bytes);
    if (!tree) return std::unexpected(tree.error());
    static constexpr std::string_view fields[] = {"format"};
    static constexpr bool required[] = {true};
    FormatMarker m;
    auto r =
        json::read_record(*tree, "struct FormatMarker", fields, required,
                          [&](std::size_t, const Value& x) -> Result { return assign(m.format, json::to_u32(x)); });
    if (!r) return std::unexpected(r.error());
    return m;
}

// The caller has already written the key, so the row's brace goes right behind it. created,
// modified, pinned, opened and catalogue_closed are written in any case, the others only when they
// differ from the value tested.
void write_info_row(std::string& out, const InfoRow& row, int level) {
    json::ObjectWriter w(out, level);
    auto u64 = [&](std::string_view key, std::uint64_t v) {
        w.key(key);
        out += fmt::format("{}", v);
    };
    auto flag = [&](std::string_view key, bool v) {
        w.key(key);
        out += v ? "true" : "false";
    };
    u64("created", row.created);
    u64("modified", row.modified);
    flag("pinned", row.pinned);
    u64("opened", row.opened);
    // Leaving a member out relies on the reader's InfoRow starting with the same value; changing a
    // default there changes what existing files mean.
    if (row.width != PageWidth::standard) {
        w.key("width");
        out += json::quote(page_width_name(row.width));
    }
    flag("catalogue_closed", row.catalogue_closed);
    if (row.parent) {
        w.key("parent");
        out += json::quote(*row.parent);
    }
    if (row.order != 0) u64("order", row.order);
    if (row.starred != 0) u64("starred", row.starred);
    if (row.reading) flag("reading", true);
    // One differing flag is enough to write all three, so the nested object is complete whenever
    // it is present.
    if (row.info != Meta{}) {
        w.key("info");
        // One level deeper than the row, so its closing brace lines up with the row's keys.
        json::ObjectWriter m(out, level + 1);
        m.key("hidden");
        out += row.info.hidden ? "true" : "false";
        m.key("created");
        out += row.info.created ? "true" : "false";
        m.key("modified");
        out += row.info.modified ? "true" : "false";
        m.finish();
    }
    if (row.refs_hidden) flag("refs_hidden", true);
    w.finish();
}

std::string write_index(const DocIndex& index) {
    std::string out;
    // A rough guess per row, plus two for the braces; a longer index just makes the string grow.
    out.reserve(index.size() * 160 + 2);
    json::ObjectWriter w(out, 0);
    // Rows come out in the map's own iteration order; nothing is sorted here.
    for (const auto& [id, row] : index) {
        w.key(id);
        write_info_row(out, row, 1);
    }
    w.finish();
    return out;
}

std::string write_trash_index(const TrashIndex& trash) {
    std::string out;
    json::ObjectWriter w(out, 0);
    for (const auto& [id, entry] : trash) {
        w.key(id);
        // Three writers share one string: the map at level 0, the entry at 1 and its row at 2.
        // Each inner one must finish before the outer one starts its next key.
        json::ObjectWriter e(out, 1);
        e.key("meta");
        write_info_row(out, entry.meta, 2);
        e.key("deleted");
        out += fmt::format("{}", entry.deleted);
        if (entry.root) {
            e.key("root");
            out += json::quote(*entry.root);
        }
        e.finish();
    }
    w.finish();
    return out;
}

// Members of keep with names unknown to SETTINGS_FIELDS are copied behind the known ones, so
// settings this program does not know survive a rewrite. Known names come from s alone, even where
// s leaves them unset.
std::string write_settings(const Settings& s, const json::Value* keep) {
    std::string out;
    json::ObjectWriter w(out, 0);
    // A pair holding a null would make the whole file unreadable, so a pair
    // that is not finite is left unset instead.
    auto finite = [](const std::array<float, 2>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); };
    if (s.quick_note_size && finite(*s.quick_note_size)) {
        w.key("quick_note_size");
        write_size_pair(out, *s.quick_note_size, 1);
    }
    // Needs no finite test: a width that is not finite is written as null, which parse_settings
    // reads as not given.
    if (s.sidebar_width) {
        w.key("sidebar_width");
        out += json::format_f32(*s.sidebar_width);
    }
    // Only true is written; a missing flag reads as its default.
    if (s.refs_hide_no_ask) {
        w.key("refs_hide_no_ask");
        out += "true";
    }
    if (s.home_list) {
        w.key("home_list");
        out += "true";
    }
    if (s.home_sort) {
        w.key("home_sort");
        out += json::quote(*s.home_sort);
    }
    if (s.window_size && finite(*s.window_size)) {
        w.key("window_size");
        write_size_pair(out, *s.window_size, 1);
    }
    // A null pointer or a tree that is not an object adds nothing; settings given as an array have
    // no keys to copy.
    if (keep && keep->kind == json::Value::Kind::object) {
        for (std::size_t i = 0; i < keep->keys.size(); ++i) {
            bool known = false;
            for (auto f : SETTINGS_FIELDS) known = known || keep->keys[i] == f;
            if (known) continue;
            // A repeated unknown key is copied as often as it occurs, since the tree keeps
            // repeats.
            w.key(keep->keys[i]);
            json::write_value(out, keep->items[i], 1);
        }
    }
    w.finish();
    return out;
}

std::string write_format_marker(const FormatMarker& marker) {
    std::string out;
    json::ObjectWriter w(out, 0);
    w.key("format");
    out += fmt::format("{}", marker.format);
    w.finish();
    return out;
}

}  // namespace velto::store
