// Folding, query words, trigram expressions and the check of a candidate.
#include "host/archive/search_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/wide_case.h"
#include "plugins/contract/wide_text.h"

namespace archive {

namespace {

// Prepares both sides of a search so that they compare unit for unit. Stored text and query words
// are folded through the same platform table; QueryWords cuts the query, TrigramExpression turns
// its longer words into an index expression, and ContainsAllWords checks a candidate's folded
// text. Folding maps one unit to one unit, so a UTF-16 length stays the same, while trigrams are
// cut by whole characters, which keeps surrogate pairs together.
bool IsWhite(char16_t c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units of the character that starts at `i`.
std::size_t CharacterUnits(std::u16string_view s, std::size_t i) {
  return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
}

// Ors all bytes together, eight at a time, and tests the top bits once at the end, since ASCII
// bytes are below 0x80. The memcpy allows any alignment; empty input counts as ASCII.
bool IsAscii(std::string_view bytes) {
  std::size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

void AppendQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::u16string FoldForSearch(std::u16string_view text) {
  const char16_t* upper = plat::WideCharTable().upper;
  std::u16string out(text);
  for (char16_t& c : out) c = upper[c];
  return out;
}

bool FoldUtf8(std::string_view utf8, std::u16string& out) {
  const char16_t* upper = plat::WideCharTable().upper;
  // UTF-8 never gives more UTF-16 units than it has bytes (three bytes make one unit, four make
  // two), so this room is enough for either path and is cut down after decoding.
  out.resize(utf8.size());
  if (IsAscii(utf8)) {
    for (std::size_t i = 0; i < utf8.size(); ++i) out[i] = upper[static_cast<unsigned char>(utf8[i])];
    return true;
  }
  const std::size_t units = plugin_text::Utf8ToUtf16(utf8.data(), utf8.size(), out.data());
  if (units == plugin_text::NOT_UTF8) return false;
  out.resize(units);
  for (char16_t& c : out) c = upper[c];
  return true;
}

bool FoldUtf8ToUtf8(std::string_view utf8, std::u16string& room, std::string& out) {
  const plat::WideTable& table = plat::WideCharTable();
  // Each folded unit is cut to one byte below, which FoldUtf8 never does, so ASCII input alone is
  // not enough here: the table's flag must hold too.
  if (table.asciiCaseOnly && IsAscii(utf8)) {
    out.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i)
      out[i] = static_cast<char>(table.upper[static_cast<unsigned char>(utf8[i])]);
    return true;
  }
  if (!FoldUtf8(utf8, room)) return false;
  out = ToUtf8(room);
  return true;
}

std::vector<std::u16string> QueryWords(std::u16string_view query) {
  std::vector<std::u16string> words;
  std::size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && IsWhite(query[i])) ++i;
    const std::size_t start = i;
    while (i < query.size() && !IsWhite(query[i])) ++i;
    if (i > start) words.push_back(FoldForSearch(query.substr(start, i - start)));
  }
  return words;
}

std::size_t CharacterCount(std::u16string_view word) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < word.size(); i += CharacterUnits(word, i)) ++n;
  return n;
}

std::string TrigramExpression(const std::vector<std::u16string>& words) {
  std::vector<std::string> trigrams;
  for (const std::u16string& word : words) {
    if (CharacterCount(word) < INDEXED_WORD_CHARACTERS) continue;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < word.size(); i += CharacterUnits(word, i)) starts.push_back(i);
    starts.push_back(word.size());
    // The word ABCD has starts 0, 1, 2, 3 and the end 4, so k takes 0 and 1 and gives ABC and BCD;
    // the end entry tells the last trigram where to stop.
    for (std::size_t k = 0; k + INDEXED_WORD_CHARACTERS < starts.size(); ++k) {
      const std::size_t from = starts[k], to = starts[k + INDEXED_WORD_CHARACTERS];
      trigrams.push_back(ToUtf8(std::u16string_view(word).substr(from, to - from)));
    }
  }
  // Sorting brings equal trigrams together for unique: AAAA gives AAA twice and one term is left.
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
  std::string expression;
  for (const std::string& t : trigrams) {
    if (!expression.empty()) expression += " AND ";
    AppendQuoted(expression, t);
  }
  return expression;
}

bool ContainsAllWords(std::u16string_view folded, const std::vector<std::u16string>& words) {
  for (const std::u16string& word : words) {
    if (folded.find(word) == std::u16string_view::npos) return false;
  }
  return true;
}

std::string ToUtf8(std::u16string_view text) {
  using plugin_text::LoneSurrogate;
  // Without a buffer the call only measures; both calls must treat lone surrogates alike, or the
  // size might not match.
  std::string out(plugin_text::Utf16ToUtf8(text.data(), text.size(), nullptr, LoneSurrogate::KEEP), '\0');
  plugin_text::Utf16ToUtf8(text.data(), text.size(), out.data(), LoneSurrogate::KEEP);
  return out;
}

bool FromUtf8(std::string_view bytes, std::u16string& text) {
  const std::size_t units = plugin_text::Utf8ToUtf16(bytes.data(), bytes.size(), nullptr);
  if (units == plugin_text::NOT_UTF8) return false;
  text.assign(units, u'\0');
  plugin_text::Utf8ToUtf16(bytes.data(), bytes.size(), text.data());
  return true;
}

// Empty text comes back both for empty input and for bytes that do not decode; the other overload
// tells the two apart.
std::u16string FromUtf8(std::string_view bytes) {
  std::u16string text;
  return FromUtf8(bytes, text) ? text : std::u16string();
}

}  // namespace archive
