// UTF-8 and UTF-16 for the tests, benchmarks and test programs, written
// once and without the code under test: UTF-16 to UTF-8 and back, and the
// same UTF-16 units as std::u16string or std::wstring (wchar_t is a UTF-16
// unit on Windows). Portable: no <windows.h>. A lone surrogate becomes
// U+FFFD in UTF-8, as WideCharToMultiByte makes it; each broken UTF-8
// sequence (its longest well-formed start, or one stray byte) becomes one
// U+FFFD in UTF-16.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace textconv {

namespace detail {

inline void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <class Unit>
std::string Utf8OfUnits(std::basic_string_view<Unit> text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
  }
  return out;
}

template <class Text>
Text UnitsOfUtf8(std::string_view utf8) {
  Text out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    // The second byte's range also keeps out overlong forms, surrogates and
    // code points past U+10FFFF.
    size_t k = 1;
    for (; k < length && i + k < utf8.size(); ++k) {
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      const unsigned char low = k == 1 && b == 0xE0 ? 0xA0 : k == 1 && b == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = k == 1 && b == 0xED ? 0x9F : k == 1 && b == 0xF4 ? 0x8F : 0xBF;
      if (t < low || t > high) break;
      c = (c << 6) | (t & 0x3F);
    }
    i += k;
    // A broken sequence, as much of it as was well-formed, is one U+FFFD.
    if (length == 0 || k < length) {
      out += static_cast<typename Text::value_type>(0xFFFD);
    } else if (c >= 0x10000) {
      out += static_cast<typename Text::value_type>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<typename Text::value_type>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<typename Text::value_type>(c);
    }
  }
  return out;
}

}  // namespace detail

// The UTF-8 of a UTF-16 text.
inline std::string Utf8(std::u16string_view text) { return detail::Utf8OfUnits(text); }
inline std::string Utf8(std::wstring_view text) { return detail::Utf8OfUnits(text); }

// The UTF-16 of a UTF-8 text.
inline std::u16string Utf16(std::string_view utf8) { return detail::UnitsOfUtf8<std::u16string>(utf8); }
inline std::wstring WideOfUtf8(std::string_view utf8) { return detail::UnitsOfUtf8<std::wstring>(utf8); }

// The same UTF-16 units in the other string type.
inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace textconv
