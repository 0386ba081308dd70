// The simulated user locale: English (United States), as Wine sets it up
// under LC_ALL=C, with its default forms "M/d/yyyy" and "h:mm:ss tt" and the
// picture letters of GetDateFormatA and GetTimeFormatA. 16-bit characters go
// to the simulated ANSI code page (1252, or 932 for the characters the
// simulation knows there).
#include "platform/locale.h"

#include <cstring>
#include <string>

#include "platform/ansi.h"
#include "platform/sim/codepage.h"

namespace {

const char* const MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
const char* const DAYS[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The system takes the weekday from the date, whatever wDayOfWeek says.
int DayOfWeek(int y, int m, int d) {
  static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7;
}

// The years a FILETIME can hold, which is what the system checks a date by.
bool ValidDate(const plat::SystemTime& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

bool ValidTime(const plat::SystemTime& t) {
  return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59 && t.wMilliseconds <= 999;
}

void Number(std::string& out, int value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) out.append(static_cast<size_t>(digits) - s.size(), '0');
  out += s;
}

// Runs of a picture letter, and text in single quotes ('' inside or outside
// quotes is one quote), as both calls read their pictures.
template <typename Field>
std::string Expand(const char* picture, Field field) {
  std::string out;
  for (const char* p = picture; *p != 0;) {
    if (*p == '\'') {
      ++p;
      if (*p == '\'') {
        out += '\'';
        ++p;
        continue;
      }
      while (*p != 0) {
        if (*p == '\'') {
          if (p[1] != '\'') {
            ++p;
            break;
          }
          ++p;
        }
        out += *p++;
      }
      continue;
    }
    const char c = *p;
    int run = 0;
    while (*p == c) ++p, ++run;
    if (!field(out, c, run)) out.append(static_cast<size_t>(run), c);
  }
  return out;
}

int Deliver(const std::string& text, char* out, int size) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed || out == nullptr) return 0;
  std::memcpy(out, text.c_str(), static_cast<size_t>(needed));
  return needed;
}

}  // namespace

namespace plat {

int LocaleDateText(const SystemTime& t, const char* picture, char* out, int size) {
  if (size < 0 || !ValidDate(t)) return 0;
  const std::string text = Expand(picture ? picture : "M/d/yyyy", [&](std::string& o, char c, int run) {
    switch (c) {
      case 'd':
        if (run <= 2) Number(o, t.wDay, run);
        else if (run == 3) o.append(DAYS[DayOfWeek(t.wYear, t.wMonth, t.wDay)], 3);
        else o += DAYS[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
        return true;
      case 'M':
        if (run <= 2) Number(o, t.wMonth, run);
        else if (run == 3) o.append(MONTHS[t.wMonth - 1], 3);
        else o += MONTHS[t.wMonth - 1];
        return true;
      case 'y':
        if (run <= 2) Number(o, t.wYear % 100, run);
        else Number(o, t.wYear, 4);
        return true;
      default:
        return false;
    }
  });
  return Deliver(text, out, size);
}

int LocaleTimeText(const SystemTime& t, const char* picture, char* out, int size) {
  if (size < 0 || !ValidTime(t)) return 0;
  const std::string text = Expand(picture ? picture : "h:mm:ss tt", [&](std::string& o, char c, int run) {
    const int twelve = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    switch (c) {
      case 'h': Number(o, twelve, run >= 2 ? 2 : 1); return true;
      case 'H': Number(o, t.wHour, run >= 2 ? 2 : 1); return true;
      case 'm': Number(o, t.wMinute, run >= 2 ? 2 : 1); return true;
      case 's': Number(o, t.wSecond, run >= 2 ? 2 : 1); return true;
      case 't': o.append(t.wHour < 12 ? "AM" : "PM", run >= 2 ? 2 : 1); return true;
      default: return false;
    }
  });
  return Deliver(text, out, size);
}

int AnsiMaxCharBytes() { return AnsiCodePage() == 932 ? 2 : 1; }

int AnsiFromChar16(char16_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (AnsiCodePage() == 932) {
    // Half-width katakana are single bytes; hiragana run without gaps from
    // 0x829F. Everything else is beyond what the simulation knows.
    if (c >= 0xFF61 && c <= 0xFF9F) {
      out[0] = static_cast<char>(c - 0xFF61 + 0xA1);
      return 1;
    }
    if (c >= 0x3041 && c <= 0x3093) {
      out[0] = static_cast<char>(0x82);
      out[1] = static_cast<char>(c - 0x3041 + 0x9F);
      return 2;
    }
    out[0] = '?';
    return 1;
  }
  if (c >= 0xA0 && c <= 0xFF) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  for (int b = 0x80; b < 0xA0; ++b) {
    if (sim::Cp1252Character(static_cast<unsigned char>(b)) == c) {
      out[0] = static_cast<char>(b);
      return 1;
    }
  }
  out[0] = '?';
  return 1;
}

}  // namespace plat
