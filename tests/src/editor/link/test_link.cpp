#include <gtest/gtest.h>

#include <string>

#include "src/editor/link/link.hpp"

namespace {

using namespace velto;
using link::is_valid_url;
using link::looks_like_email;
using link::normalize_url;

struct AddressCase {
    std::string text;
    bool valid;
    bool email;
    std::string normalized;
};

TEST(LinkRules, AddressesAndTheirCompletion) {
    const AddressCase cases[] = {
        {"example.com", true, false, "http://example.com"},
        {"Docs.Example.COM/a/b?q=1&r=2#top", true, false, "http://Docs.Example.COM/a/b?q=1&r=2#top"},
        {"a.abcdefghijklmno", true, false, "http://a.abcdefghijklmno"},  // 15-letter top-level name
        {"a.abcdefghijklmnop", false, false, "http://a.abcdefghijklmnop"},
        {"localhost", true, false, "http://localhost"},
        {"https://localhost:8080/api/v1", true, false, "https://localhost:8080/api/v1"},
        {"http://192.168.1.1", true, false, "http://192.168.1.1"},
        {"ftp://fileserver", true, false, "ftp://fileserver"},
        {"192.168.1.1", false, false, "http://192.168.1.1"},
        {"intranet", false, false, "http://intranet"},
        {"http://", false, false, "http://"},
        {"", false, false, "http://"},
        {"user@example.com", true, true, "mailto:user@example.com"},
        {"mailto:user@host.abcdefg", true, true, "mailto:user@host.abcdefg"},
        // Outside the e-mail list, but @ may stand in a host label.
        {"user@host.abcdefg", true, false, "http://user@host.abcdefg"},
        {"HTTPS://Example.com", true, false, "HTTPS://Example.com"},
        {"git://repo", true, false, "git://repo"},
        {"svn://x", true, false, "svn://x"},
        {"data:user@example.com", false, false, "http://data:user@example.com"},
        // Containing a VCS address is not being one.
        {"see svn://x", false, false, "http://see svn://x"},
        {"file:///x?git://y", false, false, "http://file:///x?git://y"},
        {"javascript:alert(1)//git://x", false, false, "http://javascript:alert(1)//git://x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_valid_url(c.text), c.valid);
        EXPECT_EQ(looks_like_email(c.text), c.email);
        EXPECT_EQ(normalize_url(c.text), c.normalized);
    }
}

TEST(LinkRules, FinderAcceptsOnlyKnownEndingsWithoutAScheme) {
    using link::Pattern;
    EXPECT_TRUE(link::matches(Pattern::UrlFind, "go to example.com now"));
    EXPECT_TRUE(link::matches(Pattern::UrlFind, "http://example.abc"));
    EXPECT_FALSE(link::matches(Pattern::UrlFind, "example.abc"));
    EXPECT_FALSE(link::matches(Pattern::UrlFind, "http://"));
}

TEST(LinkRules, LongAndHostileTextsAreNoAddress) {
    const std::string huge(100 * 1024, 'a');
    const std::string dotted = [] {
        std::string s;
        while (s.size() < 100 * 1024) s += "a.";
        return s + "com";
    }();
    for (const std::string& text : {huge, dotted, huge + "@example.com"}) {
        EXPECT_FALSE(is_valid_url(text));
        EXPECT_FALSE(looks_like_email(text));
        EXPECT_EQ(normalize_url(text), "http://" + text);
    }
    // Under the size bound, a text built to make the engine backtrack ends
    // with an answer.
    std::string near(8000, '-');
    near += "@";
    EXPECT_FALSE(is_valid_url(near));
    // Not UTF-8: no match, no fault.
    EXPECT_FALSE(is_valid_url("exa\xff\xfe.com"));
}

TEST(LinkRules, PercentEncoding) {
    EXPECT_EQ(link::percent_encode("a b/\u4e2d"), "a%20b%2F%E4%B8%AD");
    EXPECT_EQ(link::percent_encode("AZaz09!'()*-._~"), "AZaz09!'()*-._~");
    EXPECT_EQ(link::percent_encode("%&+"), "%25%26%2B");
}

model::RichText linked(std::initializer_list<std::tuple<std::string, std::optional<std::string>, bool>> pieces) {
    model::RichText t;
    for (const auto& [text, url, bold] : pieces) {
        model::TextStyle s;
        s.link = url;
        s.bold = bold;
        t.push_styled(text, s);
    }
    return t;
}

TEST(LinkRules, LinkRangeUnderAPosition) {
    // "ab" plain, "cd" + "ef" one link in two marks, "gh" another link.
    const auto text = linked({{"ab", std::nullopt, false},
                              {"cd", "http://x.com", false},
                              {"ef", "http://x.com", true},
                              {"gh", "http://y.com", false}});
    const link::LinkRange x{2, 6, "http://x.com"}, y{6, 8, "http://y.com"};
    const std::pair<std::size_t, std::optional<link::LinkRange>> cases[] = {
        {0, std::nullopt}, {1, std::nullopt}, {2, x}, {5, x}, {6, y}, {7, y}, {8, std::nullopt}, {99, std::nullopt},
    };
    for (const auto& [offset, want] : cases) EXPECT_EQ(link::link_range_at(text, offset), want) << offset;
    EXPECT_EQ(link::link_range_at(model::RichText{}, 0), std::nullopt);
}

TEST(LinkRules, OnlyWebAndMailAddressesOpen) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // Completed: a bare address by the link rules.
        {"example.com", "http://example.com"},
        {"  example.com/path?q=1  ", "http://example.com/path?q=1"},
        {"localhost:8080", "http://localhost:8080"},
        {"user@example.com", "mailto:user@example.com"},
        // Kept as stored, whatever the address rules say of the rest.
        {"  https://example.com/a  ", "https://example.com/a"},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"https://zh.wikipedia.org/wiki/中文", "https://zh.wikipedia.org/wiki/中文"},
        {"MAILTO:user@example.com", "MAILTO:user@example.com"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        // Other schemes are not completed into web addresses.
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"ftp://fileserver", std::nullopt},
        {"git://repo", std::nullopt},
        {"vscode://file/etc/passwd", std::nullopt},
        {"http:example.com", std::nullopt},
        {"http://", std::nullopt},
        {"mailto:", std::nullopt},
        // Bare words and hosts the rules refuse.
        {"word", std::nullopt},
        {"192.168.0.1", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"http://a.com\n--flag", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"a.com/" + std::string(link::MAX_ADDRESS_BYTES, 'x'), std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(link::openable_url(text), want) << text;
}

TEST(LinkRules, AddressesUpToTheLongestAreCheckedWhole) {
    // Long runs of one pattern piece once ran the matcher out of stack, and a
    // valid address read as none.
    const auto fill = [](std::string head, std::string_view unit, std::string_view tail) {
        while (head.size() + unit.size() + tail.size() <= link::MAX_ADDRESS_BYTES) head += unit;
        return head + std::string(tail);
    };
    const std::string cases[] = {
        fill("https://a.com/", "x", ""),
        fill("https://a.com/?", "k=v&", "k"),
        fill("https://a.com/", "%2F", ""),
        fill("https://", "a.", "com"),
        fill("", "a.", "com"),
        fill("mailto:", "a", "@b.com"),
        fill("", "a", "@b.com"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_TRUE(link::is_valid_url(text));
        EXPECT_TRUE(link::matches(link::Pattern::UrlFind, text));
    }
    ASSERT_EQ(cases[0].size(), link::MAX_ADDRESS_BYTES);
    EXPECT_FALSE(link::is_valid_url(cases[0] + "x")) << "one byte over the limit";
}

}  // namespace
