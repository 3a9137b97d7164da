/*
 * Turns a web address into a link when a space is typed after it. From the space it walks back to
 * the previous white space, trims trailing characters, then checks prefix and content before
 * setting the link on the remaining bytes. It returns true only if a link was set.
 */
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/editor/editor.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::editor {

using shortcut_text::char_after;
using shortcut_text::is_white;
using shortcut_text::NONE;

namespace {

bool is_trailing(char32_t c) {
    if (c == NONE) return false;
    char buf[4];
    std::size_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
    return !error && AUTOLINK_TRAILING.find(std::string_view(buf, n)) != std::string_view::npos;
}

}  // namespace

bool EditorCore::autolink_on_type() {
    const auto at = shortcut_caret();
    if (!at) return false;
    const auto [id, c] = *at;
    const RichText& rich = block(id)->text;
    const std::string_view s = rich.text;
    if (c == 0 || s[c - 1] != ' ') return false;
    // Offset of the typed space. For "go ", a 9-byte word and a space, the caret c is 13, h is 12
    // and the word starts at o = 3.
    const std::size_t h = c - 1;
    // The offset of the character before `i` and that character.
    auto step_back = [&](std::size_t i, char32_t& ch) {
        const utf8::Decoded before = utf8::decode_before(s, i);
        ch = before.c;
        return i - before.len;
    };
    std::size_t o = h;
    while (o > 0) {
        char32_t ch;
        const std::size_t prev = step_back(o, ch);
        if (is_white(ch)) break;
        o = prev;
    }
    std::size_t end = h;
    while (end > o) {
        char32_t ch;
        const std::size_t prev = step_back(end, ch);
        if (!is_trailing(ch)) break;
        end = prev;
    }
    if (end == o) return false;
    const std::string_view word = s.substr(o, end - o);
    const std::size_t n = word.size();
    // Only ASCII letters are lowered, so byte offsets still match word, and the link target keeps
    // its original case.
    std::string lowered(word);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    std::size_t p = 0;
    if (n > 7 && lowered.starts_with("https://")) {
        p = 8;
    } else if (n >= 7 && lowered.starts_with("http://")) {
        p = 7;
    } else if (n >= 4 && lowered.starts_with("www.")) {
        p = 4;
    } else {
        return false;
    }
    // At least two bytes must follow the prefix, and the loop below wants one alphabetic or
    // numeric character among them.
    if (n - p < 2) return false;
    bool alnum = false;
    for (std::size_t i = p; i < n;) {
        const char32_t ch = char_after(word, i);
        if (u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC) ||
            u_getIntPropertyValue(static_cast<UChar32>(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            alnum = true;
            break;
        }
        i += utf8::decode_at(word, i).len;
    }
    if (!alnum) return false;
    // A word that already has a link, code or an object in any run is left alone.
    for (const auto& run : rich.slice(o, o + n).runs)
        if (run.style.link || run.style.code || run.style.object) return false;
    const std::string target = lowered.starts_with("www.") ? "https://" + std::string(word) : std::string(word);
    checkpoint(EditKind::Structural);
    last_checkpoint.reset();
    text_block_mut(id)->set_typed_link(o, o + n, target);
    return true;
}

}  // namespace velto::editor
