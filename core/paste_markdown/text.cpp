#include "core/paste_markdown/detail.hpp"

#include <unicode/uchar.h>

#include "core/docxml/detail.hpp"

namespace velto::paste::detail {

Decoded decode_at(std::string_view text, std::size_t at) {
  Decoded d;
  d.c = docxml::decode_at(text, at, d.len);
  return d;
}

Decoded decode_before(std::string_view text, std::size_t end) {
  std::size_t start = 0;
  char32_t c = docxml::decode_before(text, end, start);
  return {c, end - start};
}

bool is_white_space(char32_t c) { return docxml::is_unicode_space(c); }

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    Decoded d = decode_at(text, i);
    if (!is_white_space(d.c)) break;
    i += d.len;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    Decoded d = decode_before(text, end);
    if (!is_white_space(d.c)) break;
    end -= d.len;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return docxml::trim_unicode_space(text); }

bool starts_with_icase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && docxml::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

std::string valid_utf8(std::string text) {
  if (utf8::is_valid(text)) return text;
  return utf8::repair(text);
}

}  // namespace velto::paste::detail
