// One archived item as one line of JSON (UTF-8), for export and import:
//   {"text":"…","time":"2027-01-04T15:18:37.123Z","program":"notepad.exe","pinned":false}
//   {"paths":["C:\\a.txt","C:\\b.txt"],"time":…,"program":…,"pinned":…}
//   {"image":"iVBORw0…","width":3840,"height":2160,"digest":"…","thumbnail":"iVBORw0…",
//    "time":…,"program":…,"pinned":…}
// A picture's "image" is its PNG in base64 (RFC 4648, padded), byte for byte
// as the archive keeps it; "width" and "height" are the PNG's, "digest" the
// 32 hexadecimal digits of its pixels (PixelDigest: what tells the same
// picture copied again), "thumbnail" the list's small PNG in base64.
// A lone surrogate of a copied text is written as its \uXXXX escape, so the
// line stays valid UTF-8 and the text comes back unit for unit.
#pragma once

#include <string>
#include <string_view>

#include "host/archive/archive.h"

namespace archive {

// The line, without its line break.
std::string ItemToJsonLine(const Item& item);
// Reads a line made by ItemToJsonLine (keys in any order, "program" and
// "pinned" optional); false with `why` set for anything else.
bool ItemFromJsonLine(std::string_view line, Item& item, std::string& why);

// Milliseconds since 1970 UTC as "YYYY-MM-DDThh:mm:ss.mmmZ", and back.
std::string FormatUtcTime(int64_t ms);
bool ParseUtcTime(std::string_view text, int64_t& ms);

}  // namespace archive
