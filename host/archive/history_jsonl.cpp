// The JSON of one item: written with the escapes JSON needs, read by a
// small strict reader that knows only the shape it writes.
#include "host/archive/history_jsonl.h"

#include <cstdio>
#include <cstring>

#include "host/archive/image_pixels.h"
#include "host/archive/search_text.h"

namespace archive {

namespace {

// Turns an archived item into one line of JSON and back, with its time as UTC text. ItemToJsonLine
// appends to a single string through AppendJsonString and AppendBase64. ItemFromJsonLine moves a
// Reader over the line, fills the item as keys arrive, and judges which keys belong together after
// the closing brace, because their order is free. A Reader call that fails may leave the cursor
// midway, so the caller gives up at once; Eat is the exception and can be tried again with another
// character. A refused line can leave the item partly filled.
void AppendJsonString(std::string& out, std::u16string_view text) {
  static const char HEX[] = "0123456789abcdef";
  out += '"';
  // Collects units that need no escape, so ToUtf8 gets whole surrogate pairs. It must be flushed
  // before each escape, or the text would change order.
  std::u16string run;
  auto flush = [&] {
    out += ToUtf8(run);
    run.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      run += c;
      run += text[++i];
      continue;
    }
    if (c == '"' || c == '\\') {
      flush();
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      flush();
      out += "\\n";
    } else if (c == '\r') {
      flush();
      out += "\\r";
    } else if (c == '\t') {
      flush();
      out += "\\t";
    } else if (c < 0x20 || high || low || c == 0x2028 || c == 0x2029) {
      // A surrogate arriving here has no partner and no UTF-8 form, so it is kept as an escape.
      // U+2028 and U+2029 are legal in JSON, but some readers take them for line breaks.
      flush();
      out += "\\u";
      // Takes the four hexadecimal digits from the top: 0xD83D becomes d83d.
      for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(c >> shift) & 0xF];
    } else {
      run += c;
    }
  }
  flush();
  out += '"';
}

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the value with its quotes; no character of the alphabet needs an escape. The reservation
// counts four characters for each started group of three bytes, plus the two quotes.
void AppendBase64(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 2);
  out += '"';
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += BASE64[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    // One or two bytes remain, and the missing ones count as zero bits: "M" becomes TQ== and "Ma"
    // becomes TWE=.
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += BASE64[v >> 18];
    out += BASE64[(v >> 12) & 63];
    out += two ? BASE64[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += '"';
}

// Strict: whole groups of four, padding only at the end.
bool FromBase64(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // strchr would find the alphabet's terminator for a zero byte and give it the value 64, so
      // zero is sorted out first.
      const char* at = c ? std::strchr(BASE64, c) : nullptr;
      // Padding may stand in the last two places of the last group. Once pad is set a letter is
      // refused, so "TQ=A" fails at the A.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (!at || pad) {
        return false;
      }
      v = v << 6 | (at ? static_cast<uint32_t>(at - BASE64) : 0);
    }
    // Each padding character takes one byte off the group's three.
    bytes += static_cast<char>(v >> 16);
    if (pad < 2) bytes += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) bytes += static_cast<char>(v & 0xFF);
  }
  return true;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, which puts the leap day at the year's end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well: -1 falls in era -1, not 0, which keeps yoe within
  // 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Gives the days before a month counted from March: 0 for March, 306 for January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 itself: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  // Undoes the March start: January and February go back to the following civil year.
  y = yoe + era * 400 + (m <= 2);
}

// A cursor over text it does not own, so the line must outlive it. i_ never passes the end, which
// the substr calls rely on.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  // A line feed is not skipped, as an item is a single line.
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool Eat(char c) {
    SkipSpace();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipSpace();
    return i_ == s_.size();
  }
  // Copies stretches without escapes as UTF-8 in one go and decodes the escapes between them to
  // UTF-16 units.
  bool String(std::u16string& out) {
    out.clear();
    if (!Eat('"')) return false;
    std::size_t runStart = i_;
    auto flush = [&](std::size_t end) {
      std::u16string part;
      if (!FromUtf8(s_.substr(runStart, end - runStart), part)) return false;
      out += part;
      return true;
    };
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        if (!flush(i_)) return false;
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++i_;
        continue;
      }
      // Takes in the text before the backslash, then steps over it; a backslash as the last
      // character fails.
      if (!flush(i_) || ++i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case '/': out += u'/'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
          if (s_.size() - i_ < 4) return false;
          unsigned v = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= h - '0';
            else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
            else return false;
          }
          // Appended unit by unit, so a pair written as two escapes joins up again and a lone
          // surrogate survives.
          out += static_cast<char16_t>(v);
          break;
        }
        default:
          return false;
      }
      runStart = i_;
    }
    return false;
  }
  // A string without escapes (base64, a digest), taken as it stands.
  bool Plain(std::string& out) {
    if (!Eat('"')) return false;
    const std::size_t end = s_.find('"', i_);
    if (end == std::string_view::npos) return false;
    out.assign(s_.substr(i_, end - i_));
    i_ = end + 1;
    // A backslash refuses the value, since the quote found above might have been an escaped one.
    return out.find('\\') == std::string::npos;
  }
  // Reads at most ten digits, so v cannot overflow; an eleventh makes the last test fail. Of
  // "12.5" it takes 12 and leaves the rest for the caller's ',' or '}' test to refuse.
  bool Number(uint64_t& v) {
    SkipSpace();
    const std::size_t start = i_;
    v = 0;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && i_ - start < 10) v = v * 10 + (s_[i_++] - '0');
    return i_ > start && (i_ == s_.size() || s_[i_] < '0' || s_[i_] > '9');
  }
  bool Bool(bool& v) {
    SkipSpace();
    if (s_.substr(i_, 4) == "true") {
      i_ += 4, v = true;
      return true;
    }
    if (s_.substr(i_, 5) == "false") {
      i_ += 5, v = false;
      return true;
    }
    return false;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string FormatUtcTime(int64_t ms) {
  int64_t days = ms / 86400000, rest = ms % 86400000;
  // Division rounds towards zero, so times before 1970 need the day moved back: -1 becomes day -1
  // with 86399999 ms, that is 1969-12-31T23:59:59.999Z.
  if (rest < 0) rest += 86400000, --days;
  int64_t y, m, d;
  CivilFromDays(days, y, m, d);
  // Forty bytes also hold the nine-digit years, with a sign, that an int64_t of milliseconds can
  // reach.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600000),
                static_cast<long long>(rest / 60000 % 60), static_cast<long long>(rest / 1000 % 60),
                static_cast<long long>(rest % 1000));
  return buf;
}

bool ParseUtcTime(std::string_view t, int64_t& ms) {
  // YYYY-MM-DDThh:mm:ss.mmmZ, exactly.
  static const char SHAPE[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (t.size() != sizeof SHAPE - 1) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A 'd' in the shape stands for a digit and anything else for itself; num below relies on this
    // having passed.
    if (SHAPE[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != SHAPE[i]) return false;
  }
  auto num = [&](std::size_t at, std::size_t n) {
    int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (t[at + i] - '0');
    return v;
  };
  const int64_t y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  const int64_t days = DaysFromCivil(y, mo, d);
  int64_t cy, cm, cd;
  // Turning the days back into a date exposes a day its month lacks: 2027-02-30 comes back as 2
  // March, and 2 is not 30. ms stays untouched on failure.
  CivilFromDays(days, cy, cm, cd);
  if (cd != d) return false;  // the 31st of a shorter month
  ms = ((days * 24 + h) * 60 + mi) * 60000 + s * 1000 + num(20, 3);
  return true;
}

std::string ItemToJsonLine(const Item& item) {
  std::string out = "{";
  if (item.kind == ItemKind::FILES) {
    out += "\"paths\":[";
    bool first = true;
    for (const std::u16string& path : SplitPaths(item.text)) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, path);
    }
    out += ']';
  } else if (item.kind == ItemKind::IMAGE) {
    out += "\"image\":";
    AppendBase64(out, item.image.png);
    // The digest goes in without escaping, so it has to be plain hexadecimal digits, as
    // PixelDigest makes them.
    out += ",\"width\":" + std::to_string(item.image.width) + ",\"height\":" + std::to_string(item.image.height) +
           ",\"digest\":\"" + item.image.digest + "\",\"thumbnail\":";
    AppendBase64(out, item.image.thumbnail);
  } else {
    out += "\"text\":";
    AppendJsonString(out, item.text);
  }
  out += ",\"time\":\"" + FormatUtcTime(item.copiedMs) + "\",\"program\":";
  // The program's name is kept in UTF-8 and goes through UTF-16 because the escaping works on
  // UTF-16 units.
  AppendJsonString(out, FromUtf8(item.program));
  out += item.pinned ? ",\"pinned\":true}" : ",\"pinned\":false}";
  return out;
}

// Each key has a flag that refuses its second appearance. "program" and "pinned" may be absent and
// then keep the values of a fresh Item.
bool ItemFromJsonLine(std::string_view line, Item& item, std::string& why) {
  Reader r(line);
  item = Item();
  bool haveBody = false, haveTime = false, haveProgram = false, havePinned = false;
  bool haveWidth = false, haveHeight = false, haveDigest = false, haveThumbnail = false;
  uint64_t width = 0, height = 0;
  if (!r.Eat('{')) {
    why = "not a JSON object";
    return false;
  }
  bool first = true;
  // A comma before the closing brace fails, because a key must follow it. An empty object gets
  // through the loop and is refused below for its lack of a body.
  while (!r.Eat('}')) {
    if (!first && !r.Eat(',')) {
      why = "a ',' or '}' expected";
      return false;
    }
    first = false;
    std::u16string key;
    if (!r.String(key) || !r.Eat(':')) {
      why = "a key expected";
      return false;
    }
    if (key == u"text" || key == u"paths" || key == u"image") {
      // The three body keys share one flag, as an item has one kind.
      if (haveBody) {
        why = "more than one of \"text\", \"paths\" and \"image\", or one twice";
        return false;
      }
      haveBody = true;
      if (key == u"image") {
        item.kind = ItemKind::IMAGE;
        std::string text;
        uint32_t w, h;
        if (!r.Plain(text) || !FromBase64(text, item.image.png) || !PngHeaderSize(item.image.png, w, h)) {
          why = "\"image\" is not a PNG in base64";
          return false;
        }
        // Kept from the PNG's own header; the declared "width" and "height" may come before or
        // after and are compared at the end.
        item.image.width = w, item.image.height = h;
      } else if (key == u"text") {
        item.kind = ItemKind::TEXT;
        if (!r.String(item.text) || item.text.empty()) {
          why = "\"text\" is not a text";
          return false;
        }
      } else {
        item.kind = ItemKind::FILES;
        std::vector<std::u16string> paths;
        if (!r.Eat('[')) {
          why = "\"paths\" is not a list";
          return false;
        }
        while (!r.Eat(']')) {
          if (!paths.empty() && !r.Eat(',')) {
            why = "\"paths\" is not a list of strings";
            return false;
          }
          std::u16string path;
          // An empty path or one with a line feed is refused before the list is joined into a
          // single text.
          if (!r.String(path) || path.empty() || path.find(u'\n') != std::u16string::npos) {
            why = "\"paths\" holds something other than a path";
            return false;
          }
          paths.push_back(std::move(path));
        }
        if (paths.empty()) {
          why = "\"paths\" is empty";
          return false;
        }
        item.text = JoinPaths(paths);
      }
    } else if (key == u"width" || key == u"height") {
      bool& have = key == u"width" ? haveWidth : haveHeight;
      if (have || !r.Number(key == u"width" ? width : height)) {
        why = "\"" + ToUtf8(key) + "\" is not a number of pixels";
        return false;
      }
      have = true;
    } else if (key == u"digest") {
      if (haveDigest || !r.Plain(item.image.digest) || item.image.digest.size() != 32 ||
          item.image.digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        why = "\"digest\" is not 32 hexadecimal digits";
        return false;
      }
      haveDigest = true;
    } else if (key == u"thumbnail") {
      std::string text;
      uint32_t w, h;
      // The side limit is checked on the sizes in the PNG's header; the picture itself is not
      // decoded.
      if (haveThumbnail || !r.Plain(text) || !FromBase64(text, item.image.thumbnail) ||
          !PngHeaderSize(item.image.thumbnail, w, h) || w > THUMBNAIL_SIDE || h > THUMBNAIL_SIDE) {
        why = "\"thumbnail\" is not a small PNG in base64";
        return false;
      }
      haveThumbnail = true;
    } else if (key == u"time") {
      std::u16string t;
      if (haveTime || !r.String(t) || !ParseUtcTime(ToUtf8(t), item.copiedMs)) {
        why = "\"time\" is not a time like 2027-01-04T15:18:37.123Z";
        return false;
      }
      haveTime = true;
    } else if (key == u"program") {
      std::u16string p;
      if (haveProgram || !r.String(p)) {
        why = "\"program\" is not a string";
        return false;
      }
      item.program = ToUtf8(p);
      haveProgram = true;
    } else if (key == u"pinned") {
      if (havePinned || !r.Bool(item.pinned)) {
        why = "\"pinned\" is not true or false";
        return false;
      }
      havePinned = true;
    } else {
      why = "unknown key \"" + ToUtf8(key) + "\"";
      return false;
    }
  }
  if (!r.AtEnd()) {
    why = "something after the object";
    return false;
  }
  if (!haveBody || !haveTime) {
    why = haveBody ? "no \"time\"" : "no \"text\", \"paths\" or \"image\"";
    return false;
  }
  const bool image = item.kind == ItemKind::IMAGE;
  // For a picture all four flags must be set, for any other kind none of them.
  if (image != haveDigest || image != haveThumbnail || image != haveWidth || image != haveHeight) {
    why = image ? "an \"image\" without its \"width\", \"height\", \"digest\" and \"thumbnail\""
                : "\"width\", \"height\", \"digest\" or \"thumbnail\" without an \"image\"";
    return false;
  }
  // Compared in 64 bits, so a ten-digit number beyond 32 bits cannot wrap round to a match.
  if (image && (width != item.image.width || height != item.image.height)) {
    why = "\"width\" and \"height\" are not the PNG's";
    return false;
  }
  return true;
}

}  // namespace archive
