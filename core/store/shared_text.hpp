#pragma once
// A document's plain text as the rows, the listing's cache and the search
// index hold it: one buffer however many of them keep it, so a library's text
// lives once in memory. Copies share the buffer and never change it; a change
// made through one copy gives that copy a buffer of its own (unless it holds
// the only one), so a copy handed to another thread stays as it was.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace velto::store {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text);                                         // NOLINT(google-explicit-constructor)
    SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT(google-explicit-constructor)

    SharedText& operator=(std::string text) { return *this = SharedText(std::move(text)); }
    SharedText& operator=(std::string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const char* text) { return *this = SharedText(text); }

    // An empty text has a place too: a null data() is no text to callers that read it.
    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(""); }
    operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
    const std::string& str() const;

    bool empty() const { return !text_ || text_->empty(); }
    std::size_t size() const { return text_ ? text_->size() : 0; }
    const char* data() const { return view().data(); }
    std::string_view::const_iterator begin() const { return view().begin(); }
    std::string_view::const_iterator end() const { return view().end(); }
    char operator[](std::size_t i) const { return view()[i]; }
    std::size_t find(std::string_view part, std::size_t from = 0) const { return view().find(part, from); }

    void clear() { text_.reset(); }
    // The text to change in place, this copy's own.
    std::string& edit();
    SharedText& operator+=(std::string_view more) {
        edit() += more;
        return *this;
    }
    SharedText& operator+=(char c) {
        edit() += c;
        return *this;
    }
    SharedText& replace(std::size_t at, std::size_t count, std::string_view with) {
        edit().replace(at, count, with);
        return *this;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    // Never changed while another copy holds it.
    std::shared_ptr<std::string> text_;
};

}  // namespace velto::store
