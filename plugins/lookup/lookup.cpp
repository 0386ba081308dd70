// Query URLs that say exactly what the clipboard held: the text is one query
// value whatever bytes it contains, so that '+', '&', '#', '%' or '?' in it
// search for themselves instead of changing the query, and bytes above 127
// reach the server in the UTF-8 that the URL announces.
#include "plugins/lookup/lookup.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/shell.h"
#include "plugins/contract/wide_text.h"
#include "plugins/lookup/heap.h"

namespace lookup {
namespace {

// The query must not travel in the clear.
constexpr char QUERY_SCHEME[] = "https://";

// The bytes that separate words in the text. Vertical tab is not one of them.
bool IsQuerySpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The unreserved characters of a URL, the only ones that stand for
// themselves in every part of it.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// Folds white space and percent-encodes `length` bytes of UTF-8 into `out`,
// or only counts when `out` is null; returns the packed length, which is at
// most three times `length`. Leading white space is dropped; after the first
// other byte every run of white space becomes one '+'.
size_t FoldAndEscape(const char* text, size_t length, char* out) {
  static const char HEX[] = "0123456789ABCDEF";
  size_t size = 0;
  bool atStart = true;
  bool afterSeparator = false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsQuerySpace(c)) {
      if (atStart || afterSeparator) continue;
      if (out) out[size] = '+';
      size += 1;
      afterSeparator = true;
      continue;
    }
    atStart = afterSeparator = false;
    if (IsUnreserved(c)) {
      if (out) out[size] = static_cast<char>(c);
      size += 1;
    } else {
      if (out) {
        out[size] = '%';
        out[size + 1] = HEX[c >> 4];
        out[size + 2] = HEX[c & 0xF];
      }
      size += 3;
    }
  }
  return size;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte a packed character stands for at `text`, and its length in the
// packed text: three for a %XX escape, one otherwise.
unsigned char PackedByte(const char* text, size_t* size) {
  if (text[0] == '%' && text[1] && text[2]) {
    const int high = HexValue(text[1]), low = HexValue(text[2]);
    if (high >= 0 && low >= 0) {
      *size = 3;
      return static_cast<unsigned char>(high << 4 | low);
    }
  }
  *size = 1;
  return static_cast<unsigned char>(text[0]);
}

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the longest start of `packed` (of `length` bytes) that is
// at most `room` bytes and ends between two whole characters of the text.
size_t WholeCharactersWithin(const char* packed, size_t length, size_t room) {
  if (length <= room) return length;
  size_t end = 0;
  size_t i = 0;
  while (i < length) {
    size_t size;
    PackedByte(packed + i, &size);
    size_t next = i + size;
    // The bytes that continue this character's UTF-8 go with it.
    while (next < length) {
      size_t more;
      if (!IsUtf8Continuation(PackedByte(packed + next, &more))) break;
      next += more;
    }
    if (next > room) break;
    end = i = next;
  }
  return end;
}

char* PackUtf8(const char* utf8, size_t length) {
  // At most three bytes out for one in, and the NUL: the size cannot wrap.
  if (length > (SIZE_MAX - 1) / 3) return nullptr;
  const size_t size = FoldAndEscape(utf8, length, nullptr);
  char* packed = Allocate(size + 1);
  if (packed) {
    FoldAndEscape(utf8, length, packed);
    packed[size] = '\0';
  }
  return packed;
}

size_t Length(const char* text) { return strlen(text); }
size_t Length(const char16_t* text) { return plugin_text::WideLength(text); }
char* AllocateText(const char*, size_t units) { return Allocate(units); }
char16_t* AllocateText(const char16_t*, size_t units) { return AllocateWide(units); }

// Both entry points' one routine: the copy, the query, the shell.
template <class Char>
Char* RunLookupOf(const LookupProfile& profile, const Char* text) noexcept {
  if (!text) return nullptr;
  const size_t length = Length(text);
  if (length == SIZE_MAX) return nullptr;
  Char* copy = AllocateText(text, length + 1);
  if (!copy) return nullptr;
  memcpy(copy, text, (length + 1) * sizeof(Char));

  char* packed = PackQueryText(text);
  char* url = packed ? BuildQueryUrl(profile, packed) : nullptr;
  // The shell's answer is of no use: it reports success before the browser
  // has even started, and a lookup without a browser still hands its text
  // back.
  if (url) plat::ShellExecuteFile(nullptr, "open", url, nullptr, nullptr, plat::SHOW_NORMAL);
  Release(packed);
  if (!url) {
    Release(copy);
    return nullptr;
  }
  Release(url);
  return copy;
}

}  // namespace

char* PackQueryText(const char* text) noexcept {
  const size_t length = strlen(text);
  // Every ANSI code page of Windows agrees with ASCII below 0x80, so such a
  // text is its own UTF-8.
  if (IsAscii(text, length)) return PackUtf8(text, length);
  if (length > SIZE_MAX / plat::UTF8_BYTES_PER_ANSI_BYTE) return nullptr;
  char* converted = Allocate(length * plat::UTF8_BYTES_PER_ANSI_BYTE);
  if (!converted) return nullptr;
  const size_t utf8Length = plat::AnsiToUtf8(text, length, converted);
  char* packed = utf8Length == 0 ? nullptr : PackUtf8(converted, utf8Length);
  Release(converted);
  return packed;
}

char* PackQueryText(const char16_t* text) noexcept {
  const size_t units = plugin_text::WideLength(text);
  if (units > SIZE_MAX / plugin_text::UTF8_BYTES_PER_UNIT) return nullptr;
  // A URL is read as UTF-8 by whoever receives it: a lone surrogate, which
  // no UTF-8 can carry, is asked for as the replacement character.
  char* converted = Allocate(units * plugin_text::UTF8_BYTES_PER_UNIT);
  if (!converted) return nullptr;
  const size_t utf8Length = plugin_text::Utf16ToUtf8(text, units, converted, plugin_text::LoneSurrogate::REPLACE);
  char* packed = PackUtf8(converted, utf8Length);
  Release(converted);
  return packed;
}

char* BuildQueryUrl(const LookupProfile& profile, const char* packed) noexcept {
  const char* const parts[] = {QUERY_SCHEME, profile.host, profile.head, packed, profile.tail};
  constexpr int QUERY = 3;
  size_t lengths[5];
  size_t fixed = 0;
  for (int i = 0; i < 5; ++i) {
    lengths[i] = strlen(parts[i]);
    if (i != QUERY) fixed += lengths[i];
  }
  if (fixed > MAX_QUERY_URL_BYTES) return nullptr;
  lengths[QUERY] = WholeCharactersWithin(packed, lengths[QUERY], MAX_QUERY_URL_BYTES - fixed);
  const size_t size = fixed + lengths[QUERY] + 1;
  char* url = Allocate(size);
  if (!url) return nullptr;
  char* p = url;
  for (int i = 0; i < 5; ++i) {
    memcpy(p, parts[i], lengths[i]);
    p += lengths[i];
  }
  *p = '\0';
  return url;
}

char* RunLookup(const LookupProfile& profile, const char* text) noexcept { return RunLookupOf(profile, text); }

char16_t* RunLookup(const LookupProfile& profile, const char16_t* text) noexcept { return RunLookupOf(profile, text); }

}  // namespace lookup
