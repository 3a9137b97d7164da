/*
 * Pins the text of the index, trash index, settings and format marker by writing records to
 * expected strings and parsing strings back into records. The readers follow one pattern: a
 * malformed value fails the whole text with an error, an unknown key is passed over, and an id
 * that could leave the folder is dropped. Round trips compare whole records, so a field that the
 * writer or reader forgets shows up as a difference. Everything here works on strings in memory,
 * with no library folder.
 */
#include "core/store/records.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace velto;
using store::InfoRow;

TEST(Records, NewRowIsWrittenWithItsFiveKeys) {
    InfoRow row;
    row.created = 1700000000;
    row.modified = 1700000005;
    std::string out;
    // These five keys are written even when they hold their defaults, here pinned, opened and
    // catalogue_closed. The other fields are left out while unset, which keeps the rows of a large
    // index short.
    store::write_info_row(out, row, 0);
    EXPECT_EQ(out,
              "{\n"
              "  \"created\": 1700000000,\n"
              "  \"modified\": 1700000005,\n"
              "  \"pinned\": false,\n"
              "  \"opened\": 0,\n"
              "  \"catalogue_closed\": true\n"
              "}");
}

TEST(Records, FullRowIsWrittenInFieldOrder) {
    // All twelve keys of a row show up in the output, so this also pins their order. The quote
    // inside the parent id checks escaping: p"1 has to be written as p\"1.
    InfoRow row{.created = 1,
                .modified = 2,
                .pinned = true,
                .opened = 3,
                .width = store::PageWidth::wide,
                .catalogue_closed = false,
                .parent = "p\"1",
                .order = 4000,
                .starred = 5,
                .reading = true,
                .info = {.hidden = true, .created = false, .modified = false},
                .refs_hidden = true};
    store::DocIndex index{{"a", row}};
    EXPECT_EQ(store::write_index(index),
              "{\n"
              "  \"a\": {\n"
              "    \"created\": 1,\n"
              "    \"modified\": 2,\n"
              "    \"pinned\": true,\n"
              "    \"opened\": 3,\n"
              "    \"width\": \"wide\",\n"
              "    \"catalogue_closed\": false,\n"
              "    \"parent\": \"p\\\"1\",\n"
              "    \"order\": 4000,\n"
              "    \"starred\": 5,\n"
              "    \"reading\": true,\n"
              "    \"info\": {\n"
              "      \"hidden\": true,\n"
              "      \"created\": false,\n"
              "      \"modified\": false\n"
              "    },\n"
              "    \"refs_hidden\": true\n"
              "  }\n"
              "}");
    auto back = store::parse_index(store::write_index(index));
    ASSERT_TRUE(back.has_value()) << back.error();
    // Reading the text back must give an equal index, which also shows that the escaped quote is
    // undone.
    EXPECT_EQ(*back, index);
}

TEST(Records, OtherFilesGoldenText) {
    // An empty map is written as a bare pair of braces with no line break inside.
    EXPECT_EQ(store::write_index({}), "{}");
    EXPECT_EQ(store::write_trash_index({}), "{}");
    EXPECT_EQ(store::write_format_marker({}), "{\n  \"format\": 1\n}");

    // A trash entry nests the document's old row under "meta", written by the same rules as in the
    // index but one level deeper.
    store::TrashIndex trash{{"d", store::Trashed{.meta = {.created = 7, .modified = 8}, .deleted = 9, .root = "r"}}};
    EXPECT_EQ(store::write_trash_index(trash),
              "{\n"
              "  \"d\": {\n"
              "    \"meta\": {\n"
              "      \"created\": 7,\n"
              "      \"modified\": 8,\n"
              "      \"pinned\": false,\n"
              "      \"opened\": 0,\n"
              "      \"catalogue_closed\": true\n"
              "    },\n"
              "    \"deleted\": 9,\n"
              "    \"root\": \"r\"\n"
              "  }\n"
              "}");

    // Settings that are unset are left out, so a default object gives an empty one.
    EXPECT_EQ(store::write_settings({}), "{}");
    // The values cover how floats are printed: a whole number keeps a decimal point (420.0), 0.1f
    // comes out as the short 0.1 and not as its longer double value, and 1e20f uses an exponent.
    // In the string the line break is escaped while the Chinese text stays as it is.
    store::Settings s{.quick_note_size = std::array{420.0f, 0.1f},
                      .sidebar_width = 280.0f,
                      .refs_hide_no_ask = true,
                      .home_list = true,
                      .home_sort = "标题\n",
                      .window_size = std::array{1280.0f, 1e20f}};
    EXPECT_EQ(store::write_settings(s),
              "{\n"
              "  \"quick_note_size\": [\n"
              "    420.0,\n"
              "    0.1\n"
              "  ],\n"
              "  \"sidebar_width\": 280.0,\n"
              "  \"refs_hide_no_ask\": true,\n"
              "  \"home_list\": true,\n"
              "  \"home_sort\": \"标题\\n\",\n"
              "  \"window_size\": [\n"
              "    1280.0,\n"
              "    1e+20\n"
              "  ]\n"
              "}");
    auto back = store::parse_settings(store::write_settings(s));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(Records, NonFiniteFloatsReadBackAsUnset) {
    // JSON has no way to write infinity. As a single value it becomes null, which reads back as
    // unset; a pair with one infinite member is left out entirely, even though its other member is
    // finite.
    store::Settings s{.quick_note_size = std::array{std::numeric_limits<float>::infinity(), 1.0f},
                      .sidebar_width = std::numeric_limits<float>::infinity()};
    std::string text = store::write_settings(s);
    EXPECT_EQ(text, "{\n  \"sidebar_width\": null\n}");
    auto back = store::parse_settings(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, store::Settings{});
}

TEST(Records, IndexReaderAcceptsWhatTheRulesAllow) {
    struct Case {
        const char* text;
        InfoRow row;
    };
    // Keys may come in any order, a null parent means none, and unknown keys may hold nested
    // values. A row may also be an array read by position, where the fields after the first two
    // can be missing: [1, 2, true, 4, "full"] sets created, modified, pinned, opened and width. If
    // an id occurs twice, the later row replaces the earlier one as a whole. The largest 64-bit
    // number is kept exactly, and -0 reads as 0.
    const Case cases[] = {
        {R"({"a": {"created": 1, "modified": 2}})", {.created = 1, .modified = 2}},
        {R"( {"a": {"modified": 2, "created": 1, "parent": null, "unknown": [1, {"x": null}]}} )"
         "\n\t",
         {.created = 1, .modified = 2}},
        {R"({"a": {"created": 1, "modified": 2, "info": {"hidden": true}}})",
         {.created = 1, .modified = 2, .info = {.hidden = true}}},
        {R"({"a": [1, 2, true, 4, "full"]})",
         {.created = 1, .modified = 2, .pinned = true, .opened = 4, .width = store::PageWidth::full}},
        {R"({"a": {"created": 9, "modified": 9}, "a": {"created": 1, "modified": 2, "parent": "p"}})",
         {.created = 1, .modified = 2, .parent = "p"}},
        {R"({"a": {"created": 18446744073709551615, "modified": -0}})",
         {.created = 18446744073709551615ull, .modified = 0}},
    };
    for (const auto& c : cases) {
        auto index = store::parse_index(c.text);
        ASSERT_TRUE(index.has_value()) << c.text << ": " << index.error();
        // The case with "a" written twice must also end with a single row.
        ASSERT_EQ(index->size(), 1u) << c.text;
        EXPECT_EQ(index->at("a"), c.row) << c.text;
    }
}

// The index as written, in other spacing, and in forms only the general
// reader takes (escapes, bytes past ASCII, unknown keys, rows as arrays,
// signed zero): each reads to the same rows.
TEST(Records, IndexReaderGivesTheSameRowsForEveryFormOfTheFile) {
    using Index = store::DocIndex;
    InfoRow full{.created = 1,
                 .modified = 2,
                 .pinned = true,
                 .opened = 3,
                 .width = store::PageWidth::wide,
                 .catalogue_closed = false,
                 .parent = "p",
                 .order = 4,
                 .starred = 5,
                 .reading = true,
                 .info = {.hidden = true, .created = true, .modified = false},
                 .refs_hidden = true};
    const InfoRow plain{.created = 1, .modified = 2};
    struct Case {
        std::string text;
        Index index;
    };
    const Case cases[] = {
        {store::write_index(Index{{"a", full}, {"b", plain}}), Index{{"a", full}, {"b", plain}}},
        {R"({"a":{"created":1,"modified":2,"pinned":true,"opened":3,"width":"wide","catalogue_closed":false,)"
         R"("parent":"p","order":4,"starred":5,"reading":true,"info":{"hidden":true,"created":true,)"
         R"("modified":false},"refs_hidden":true}})",
         Index{{"a", full}}},
        {"{}", Index{}},
        {" {\r\n\t} \n", Index{}},
        {R"({"a": {"created": 1, "modified": 2, "parent": null, "info": {}}})", Index{{"a", plain}}},
        {R"({"a": {"created": 0, "modified": 2, "width": "standard"}})", Index{{"a", {.modified = 2}}}},
        {R"({"\u0061": {"created": 1, "modified": 2}})", Index{{"a", plain}}},
        {R"({"笔记": {"created": 1, "modified": 2, "parent": "上级"}})",
         Index{{"笔记", {.created = 1, .modified = 2, .parent = "上级"}}}},
        {R"({"a": {"created": 1, "modified": 2, "later": {"x": [1, 2.5]}}})", Index{{"a", plain}}},
        {R"({"a": [1, 2], "b": {"created": 1, "modified": -0}})", Index{{"a", plain}, {"b", {.created = 1}}}},
        {R"({"a": {"created": 9, "modified": 9}, "a": {"created": 1, "modified": 2}})", Index{{"a", plain}}},
        {R"({"a": {"created": 1, "modified": 2, "parent": ".."}, "..": {"created": 1, "modified": 2}})",
         Index{{"a", plain}}},
    };
    for (const auto& c : cases) {
        auto index = store::parse_index(c.text);
        ASSERT_TRUE(index.has_value()) << c.text << ": " << index.error();
        EXPECT_EQ(*index, c.index) << c.text;
    }

    // Many rows of every shape read back as written.
    Index many;
    // The different divisors make optional fields come and go in many combinations. Row 0 is
    // pinned, has the parent "parent-0" and is starred, for instance, while row 1 has none of
    // these.
    for (std::uint64_t i = 0; i < 5000; ++i) {
        InfoRow row{.created = i * 977, .modified = i * 1013 + 1, .pinned = i % 7 == 0, .opened = i % 3 ? i : 0};
        // The cast relies on 0, 1 and 2 each being a PageWidth that the writer can name and the
        // reader knows. A value outside that set would not survive the round trip.
        row.width = static_cast<store::PageWidth>(i % 3);
        row.catalogue_closed = i % 5 != 0;
        // No row has an id of the form "parent-N". The reader must keep such a parent all the
        // same, since it does not check that the parent exists.
        if (i % 10 == 0) row.parent = "parent-" + std::to_string(i / 10);
        // These values need more than 32 bits, so a reader that narrows them on the way would fail
        // the comparison.
        row.order = i % 4 ? 0 : 1'700'000'000'000 + i;
        row.starred = i % 11 ? 0 : 1'700'000'000 + i;
        row.reading = i % 13 == 0;
        row.info = {.hidden = i % 2 == 0, .created = i % 3 == 0, .modified = i % 4 != 0};
        row.refs_hidden = i % 17 == 0;
        many.emplace("doc-" + std::to_string(i), row);
    }
    auto back = store::parse_index(store::write_index(many));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, many);
}

TEST(Records, IndexReaderRefusesMalformedFiles) {
    // One bad value refuses the whole text, so damage is never mistaken for a smaller index. A
    // byte order mark, text after the closing brace and invalid UTF-8 all count. Names are case
    // sensitive ("Wide"), null is not a flag, and 18446744073709551616 is one more than 64 bits
    // hold. A key repeated within a row is an error, although a repeated id is not. A row array
    // needs at least two elements and may have at most twelve; the long one here has thirteen.
    const char* cases[] = {
        "",
        "   ",
        "\xEF\xBB\xBF{}",
        "{} x",
        "[]",
        R"({"a": {"created": 1}})",
        R"({"a": {"created": 1, "modified": 2, "created": 3}})",
        R"({"a": {"created": 1, "modified": 2, "width": "Wide"}})",
        R"({"a": {"created": -1, "modified": 2}})",
        R"({"a": {"created": 1.5, "modified": 2}})",
        R"({"a": {"created": 18446744073709551616, "modified": 2}})",
        R"({"a": {"created": 1, "modified": 2, "pinned": null}})",
        R"({"a": {"created": 1, "modified": 2, "pinned": 1}})",
        R"({"a": {"created": 1, "modified": 2, "info": null}})",
        R"({"a": {"created": 1, "modified": 2, "info": {"hidden": true, "hidden": false}}})",
        R"({"a": {"created": 1, "modified": 2, "unknown": [1, }})",
        R"({"a": [1]})",
        R"({"a": [1, 2, false, 0, "standard", true, null, 0, 0, false, {}, false, 99]})",
        "{\"a\": {\"created\": 1, \"modified\": 2, \"parent\": \"\xFF\"}}",
    };
    for (const char* text : cases) EXPECT_FALSE(store::parse_index(text).has_value()) << text;
}

TEST(Records, DeepNestingIsAnErrorNotACrash) {
    // Without a depth limit, a reader that calls itself for each bracket would run out of stack on
    // 100000 of them. The nesting sits under an unknown key, so skipped values need the limit too.
    std::string deep = "{\"a\": {\"created\": 1, \"modified\": 2, \"x\": " + std::string(100000, '[') +
                       std::string(100000, ']') + "}}";
    EXPECT_FALSE(store::parse_index(deep).has_value());
    // A hundred levels must still pass, so the limit cannot be set so low that it refuses ordinary
    // data.
    std::string fine =
        "{\"a\": {\"created\": 1, \"modified\": 2, \"x\": " + std::string(100, '[') + std::string(100, ']') + "}}";
    EXPECT_TRUE(store::parse_index(fine).has_value());
}

TEST(Records, UnsafeIdsAreNeverKept) {
    // Ids become file names, so separators, a NUL character, ".", ".." and the empty id are
    // refused. A bad id loses its row, while a bad parent is only cleared: of the nine rows "ok"
    // and "kid" remain, and "ok" loses its parent.
    auto index = store::parse_index(
        R"({"ok": {"created": 1, "modified": 1, "parent": "../../etc"},
            "../escape": {"created": 1, "modified": 1},
            "a/b": {"created": 1, "modified": 1},
            "a\\b": {"created": 1, "modified": 1},
            "a\u0000b": {"created": 1, "modified": 1},
            ".": {"created": 1, "modified": 1},
            "..": {"created": 1, "modified": 1},
            "": {"created": 1, "modified": 1},
            "kid": {"created": 1, "modified": 1, "parent": "ok"}})");
    ASSERT_TRUE(index.has_value()) << index.error();
    EXPECT_EQ(index->size(), 2u);
    EXPECT_EQ(index->at("ok").parent, std::nullopt);
    EXPECT_EQ(index->at("kid").parent, "ok");

    // The trash follows the same rule: the entry "t" stays without its bad root, and "/abs" is
    // dropped.
    auto trash = store::parse_trash_index(
        R"({"t": {"meta": {"created": 1, "modified": 1}, "deleted": 5, "root": "../x"},
            "/abs": {"meta": {"created": 1, "modified": 1}, "deleted": 5}})");
    ASSERT_TRUE(trash.has_value()) << trash.error();
    ASSERT_EQ(trash->size(), 1u);
    EXPECT_EQ(trash->at("t").root, std::nullopt);
}

TEST(Records, TrashSettingsAndMarkerReaders) {
    // "meta" is required. A null root is an error, although a null parent in a row is accepted.
    EXPECT_FALSE(store::parse_trash_index(R"({"t": {"deleted": 5}})").has_value());
    EXPECT_FALSE(
        store::parse_trash_index(R"({"t": {"meta": {"created": 1, "modified": 1}, "deleted": 5, "root": null}})")
            .has_value());

    EXPECT_FALSE(store::parse_settings(R"({"quick_note_size": [1, 2, 3]})").has_value());
    EXPECT_FALSE(store::parse_settings(R"({"quick_note_size": "big"})").has_value());
    // Null is refused for a flag but accepted for the optional values in the next text, where it
    // means unset. That text also shows that a whole number such as 300 is accepted for a float.
    EXPECT_FALSE(store::parse_settings(R"({"home_list": null})").has_value());
    auto s = store::parse_settings(
        R"({"quick_note_size": null, "sidebar_width": 300, "home_sort": null, "later": {"x": 1}})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(*s, store::Settings{.sidebar_width = 300.0f});

    // 1e300 is too large for a float and turns into infinity instead of failing. Written out
    // again, it would become null.
    auto huge = store::parse_settings(R"({"sidebar_width": 1e300})");
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(std::isinf(*huge->sidebar_width));

    // The format is an unsigned 32-bit number. One more than its maximum must be refused and not
    // wrap round to 0, which would pass as a valid format.
    EXPECT_EQ(store::parse_format_marker(R"({"format": 4294967295})").value().format, 4294967295u);
    EXPECT_FALSE(store::parse_format_marker(R"({"format": 4294967296})").has_value());
    EXPECT_FALSE(store::parse_format_marker(R"({"format": -1})").has_value());
    EXPECT_FALSE(store::parse_format_marker(R"({"version": 1})").has_value());
    EXPECT_FALSE(store::parse_format_marker(R"({"format": "1"})").has_value());
}

TEST(Records, UnknownSettingsSurviveARewrite) {
    // The tree stands for the settings file as it was before the save, with one known key and two
    // unknown ones.
    auto tree = store::json::parse_strict(R"({"home_list": true, "later": {"deep": [1, 2.50, "x"]}, "flag": false})");
    ASSERT_TRUE(tree.has_value());
    store::Settings s{.sidebar_width = 200.5f};
    // Only unknown keys are taken from the tree. home_list is known and unset in the new settings,
    // so its old value true must not come back. The others follow the known keys in their old
    // order, and 2.50 keeps its spelling, so numbers are copied as text and not recomputed.
    EXPECT_EQ(store::write_settings(s, &*tree),
              "{\n"
              "  \"sidebar_width\": 200.5,\n"
              "  \"later\": {\n"
              "    \"deep\": [\n"
              "      1,\n"
              "      2.50,\n"
              "      \"x\"\n"
              "    ]\n"
              "  },\n"
              "  \"flag\": false\n"
              "}");
}
