#pragma once
// Pieces shared by the HTML paste's sources: the tag-name table, attribute
// and child walks over the parsed tree, number readers; not part of the interface.

#include <gumbo.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/paste_html/paste_html.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste::detail {

using utf8::ascii_lower;

// A fixed table of short ASCII names (tag names), asked millions of times in
// a large paste: each name up to 16 bytes is packed into two words and found
// by one multiply-hash probe, without hashing bytes one by one. A name's
// number is its place in the order the names were given.
template <std::size_t SLOTS>
class NameTable {
public:
    NameTable() = default;
    NameTable(std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) insert(name);
    }
    static constexpr std::size_t NOT_FOUND = SIZE_MAX;
    std::size_t find(std::string_view name) const {
        // The keys are padded with zero bytes, so a name holding one would
        // pass for the shorter name before it ("ul\0" for "ul"); no known
        // name holds one.
        if (name.empty() || name.size() > 16 || name.find('\0') != std::string_view::npos) return NOT_FOUND;
        const Key key = pack(name);
        for (std::size_t at = slot(key);; at = (at + 1) & (SLOTS - 1)) {
            if (!used_[at]) return NOT_FOUND;
            if (keys_[at] == key) return numbers_[at];
        }
    }
    bool contains(std::string_view name) const { return find(name) != NOT_FOUND; }
    // The next number goes to `name`; a name given twice keeps its first.
    void insert(std::string_view name) {
        const std::size_t number = count_++;
        if (name.empty() || name.size() > 16) return;
        // Half full at most, so every probe ends at an empty slot.
        if (count_ > SLOTS / 2) std::abort();
        const Key key = pack(name);
        std::size_t at = slot(key);
        while (used_[at] && !(keys_[at] == key)) at = (at + 1) & (SLOTS - 1);
        if (used_[at]) return;
        keys_[at] = key;
        numbers_[at] = static_cast<std::uint16_t>(number);
        used_[at] = true;
    }

private:
    static_assert((SLOTS & (SLOTS - 1)) == 0 && SLOTS <= 65536);
    struct Key {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Key&) const = default;
    };
    static Key pack(std::string_view name) {
        char bytes[16] = {};
        std::memcpy(bytes, name.data(), name.size());
        Key key;
        std::memcpy(&key.a, bytes, 8);
        std::memcpy(&key.b, bytes + 8, 8);
        return key;
    }
    static std::size_t slot(const Key& key) {
        const std::uint64_t h = (key.a * 0x9E3779B97F4A7C15ull) ^ (key.b * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h >> (64 - std::countr_zero(SLOTS)));
    }
    std::array<Key, SLOTS> keys_{};
    std::array<std::uint16_t, SLOTS> numbers_{};
    std::array<bool, SLOTS> used_{};
    std::size_t count_ = 0;
};

// The sets of tag names the walk and the pass ask about hold under 64 names.
using NameSet = NameTable<128>;

// An attribute's value as the parser holds it (not repaired): for matching
// only, never for text that reaches a block.
inline std::optional<std::string_view> raw_attribute(const HtmlNode* node, std::string_view name) {
    if (!node || node->type != GUMBO_NODE_ELEMENT) return std::nullopt;
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        const char* attribute_name = attribute->name;
        if (!attribute_name || std::strncmp(attribute_name, name.data(), name.size()) != 0 ||
            attribute_name[name.size()] != '\0')
            continue;
        return attribute->value ? std::string_view(attribute->value) : std::string_view{};
    }
    return std::nullopt;
}

// Which of the attributes the walk reads on every element the element
// carries, found in one pass: most elements carry none of them, and those
// skip the searches for each.
struct WalkedAttributes {
    bool style = false;
    bool align = false;
    bool classes = false;

    explicit WalkedAttributes(const HtmlNode* node) {
        if (!node || node->type != GUMBO_NODE_ELEMENT) return;
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const char* name = static_cast<const GumboAttribute*>(attributes.data[i])->name;
            if (!name) continue;
            style = style || std::strcmp(name, "style") == 0;
            align = align || std::strcmp(name, "align") == 0;
            classes = classes || std::strcmp(name, "class") == 0;
        }
    }
};

inline bool is_element(const HtmlNode* node) {
    return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// The parser's number for an element's name, GUMBO_TAG_UNKNOWN for other
// nodes and for names it does not know: comparing numbers spares building
// the name of every row and cell of a large table.
inline GumboTag tag_of(const HtmlNode* node) { return is_element(node) ? node->v.element.tag : GUMBO_TAG_UNKNOWN; }

inline bool is_text_node(const HtmlNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// A text node's text. Gumbo builds ill-formed UTF-8 from some numeric
// character references ("&#11111111111" gives a lone byte), so every text it
// hands out is repaired before it reaches a block: without a copy when it is
// already well formed, as nearly every text is; a repaired copy otherwise.
class ParserText {
public:
    explicit ParserText(const HtmlNode* node) {
        const std::string_view raw = node->v.text.text ? std::string_view(node->v.text.text) : std::string_view{};
        if (utf8::is_valid(raw)) {
            view_ = raw;
        } else {
            repaired_ = utf8::repair(raw);
            view_ = repaired_;
        }
    }
    ParserText(const ParserText&) = delete;
    ParserText& operator=(const ParserText&) = delete;
    std::string_view view() const { return view_; }

private:
    std::string repaired_;
    std::string_view view_;
};

inline const GumboVector* children_of(const HtmlNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (is_element(node)) return &node->v.element.children;
    return nullptr;
}

// Pushes the node's children onto a walk's stack so that the first child is
// popped first: pre-order without recursion.
inline void push_children(std::vector<const HtmlNode*>& stack, const HtmlNode* node) {
    if (const GumboVector* children = children_of(node))
        for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<const HtmlNode*>(children->data[i]));
}

// The node's children in order, read in place: a walk over a large table
// asks for the children of every row and cell.
class ChildNodes {
public:
    explicit ChildNodes(const HtmlNode* node) {
        if (const GumboVector* children = children_of(node)) {
            data_ = children->data;
            size_ = children->length;
        }
    }
    struct iterator {
        void* const* at = nullptr;
        const HtmlNode* operator*() const { return static_cast<const HtmlNode*>(*at); }
        iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const iterator&) const = default;
    };
    iterator begin() const { return {data_}; }
    iterator end() const { return {data_ + size_}; }

private:
    void* const* data_ = nullptr;
    std::size_t size_ = 0;
};

inline ChildNodes child_nodes(const HtmlNode* node) { return ChildNodes(node); }

inline bool is_class_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Whether a class attribute holds the token, without splitting it.
inline bool has_class_token(std::string_view classes, std::string_view token) {
    if (token.empty()) return false;
    for (std::size_t at = classes.find(token); at != std::string_view::npos; at = classes.find(token, at + 1)) {
        const std::size_t end = at + token.size();
        if ((at == 0 || is_class_space(classes[at - 1])) && (end == classes.size() || is_class_space(classes[end])))
            return true;
    }
    return false;
}

inline std::vector<std::string_view> class_tokens(std::string_view classes) {
    std::vector<std::string_view> out;
    std::string_view rest = classes;
    auto space = is_class_space;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && space(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !space(rest[i])) ++i;
        if (i > start) out.push_back(rest.substr(start, i - start));
    }
    return out;
}

// The class tokens the walk reads: a callout, the marker of documents whose
// text is taken as written, and a code block's language (any other token
// beside "hljs", or one of the prefixes).
inline constexpr std::string_view CALLOUT_CLASS = "callout-block";
inline constexpr std::string_view VERBATIM_CLASS = "lark-doc";
inline constexpr std::string_view HIGHLIGHT_CLASS = "hljs";
inline constexpr std::string_view LANGUAGE_CLASS_PREFIXES[] = {"language-", "lang-", "highlight-source-",
                                                               "data-lark-language-"};

// Whether a class attribute's value, as written in the HTML, may hold a token
// the walk reads; a value with character references may hold any.
inline bool class_may_be_read(std::string_view written) {
    if (written.find('&') != std::string_view::npos) return true;
    for (std::size_t i = 0; i < written.size();) {
        while (i < written.size() && is_class_space(written[i])) ++i;
        const std::size_t start = i;
        while (i < written.size() && !is_class_space(written[i])) ++i;
        const std::string_view token = written.substr(start, i - start);
        if (token == CALLOUT_CLASS || token == VERBATIM_CLASS || token == HIGHLIGHT_CLASS) return true;
        for (std::string_view prefix : LANGUAGE_CLASS_PREFIXES)
            if (token.starts_with(prefix)) return true;
    }
    return false;
}

// Asks for a large region to be backed by 2 MB pages. The first write to a
// fresh page is much of what a large paste costs, and a 2 MB page is taken
// in one fault where 4 KB pages take 512; the part of the region that fills
// no whole 2 MB page is left as it is. Only a hint: nothing fails without it.
inline void advise_large_pages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const std::uintptr_t last = (begin + bytes) & ~(LARGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// reserve() for a large list of blocks, its room backed by large pages.
template <typename T>
void reserve_large(std::vector<T>& list, std::size_t count) {
    list.reserve(count);
    advise_large_pages(list.data(), list.capacity() * sizeof(T));
}

inline constexpr unsigned MAX_PASTE_THREADS = 4;
// Set on the threads of run_side_by_side, whose tasks then run their own
// parts one after the other rather than start more threads.
inline thread_local bool on_paste_thread = false;

// Runs task(0) … task(count - 1) on a few threads, this one among them; the
// first exception a task throws is thrown again here once all have stopped.
template <typename Task>
void run_side_by_side(std::size_t count, const Task& task) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto work = [&] {
        const bool was_on = std::exchange(on_paste_thread, true);
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
        on_paste_thread = was_on;
    };
    const std::size_t threads_wanted =
        on_paste_thread
            ? 1
            : std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PASTE_THREADS));
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t k = 1; k < threads_wanted; ++k) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads, or none: the tasks left run here.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

// Elements pasted as nothing, content included.
bool is_dropped_name(std::string_view name);

// 0-15 for an ASCII hex digit, else -1.
int hex_digit(char c);
// A finite decimal number between Unicode white space, with an optional
// leading "+".
std::optional<float> read_float(std::string_view text);

}  // namespace velto::paste::detail
