// The routine behind both web lookup plug-ins: copy the clipboard text, turn
// it into a query URL, and hand that to the shell. The plug-ins differ only
// in their LookupProfile.
#pragma once
#include <cstddef>

namespace lookup {

// The longest URL handed to the shell, in bytes. Windows takes 2,048, but
// Wine's shell overruns a buffer of its own on a URL of 984 bytes or more
// and ends the calling process — for a plug-in, the host. Search engines
// read no query that long anyway.
constexpr size_t MAX_QUERY_URL_BYTES = 900;

struct LookupProfile {
  const char* title;  // what GetTitle returns
  const char* host;
  const char* head;  // path and query up to the place of the text
  const char* tail;  // what follows the text; may be empty
};

extern const LookupProfile PROFILE_WEB_SEARCH;
extern const LookupProfile PROFILE_DICT;

// The text as one query value: converted from the ANSI code page to UTF-8;
// leading white space dropped and every later run of it one '+'; every byte
// outside A-Z a-z 0-9 - . _ ~ percent-encoded. A new block from Allocate, or
// null when memory is short.
char* PackQueryText(const char* text) noexcept;
// The same for UTF-16: its UTF-8, with a lone surrogate as U+FFFD.
char* PackQueryText(const char16_t* text) noexcept;

// "https://", host, head, the packed text and tail, in one new block of at
// most MAX_QUERY_URL_BYTES and its NUL; null when memory is short. A packed
// text too long for it is cut after its last whole character that fits:
// never inside a %XX escape, never between the bytes of one UTF-8
// character.
char* BuildQueryUrl(const LookupProfile& profile, const char* packed) noexcept;

// ProcessBuffer of a lookup plug-in: opens the query URL for `text` and
// returns an unchanged copy of it, or null (and opens nothing) when memory
// for the copy, the packed text or the URL cannot be had.
char* RunLookup(const LookupProfile& profile, const char* text) noexcept;
// ProcessBufferW: the same for UTF-16 text, to the same URL as the text's
// ANSI form would give wherever the code page holds the text.
char16_t* RunLookup(const LookupProfile& profile, const char16_t* text) noexcept;

}  // namespace lookup
