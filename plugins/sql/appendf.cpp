// The counted string's printf engine. Two passes over the format with the
// same reading of every conversion: the first adds up an upper bound of the
// output, the second writes into room of that size, so that the text is
// never formatted twice into a growing heap buffer.
#include "plugins/sql/rstring.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/locale.h"

namespace {

// Output bounds up to this size are formatted in a buffer on the stack and
// appended; larger ones straight into the string's grown block, so that a
// many-megabyte "%#s" never needs a stack of that size.
constexpr int STACK_BUFFER_SIZE = 4096;
// The date and time calls write into a work buffer of this size; a longer
// text prints nothing, as the failed call it is.
constexpr int LOCALE_BUFFER_SIZE = 512;
// The longest '#' picture of "%D" and "%T"; a longer one prints nothing.
// Wine's date and time calls refuse or cut pictures past 127 characters, so
// nothing longer works everywhere.
constexpr int PICTURE_MAX = 127;
// The block header in front of a "%#s" or "%#S" argument: length first.
constexpr int HEADER_SIZE = 12;

enum class Size { Default, Short, Long, Wide, Int64 };

struct Conversion {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  int hashes = 0;
  int width = 0;
  int precision = -1;  // none
  Size size = Size::Default;
  char letter = 0;  // 0: the format ended inside the conversion
  const char* picture = nullptr;
  int pictureLength = 0;
  bool pictureTooLong = false;

  // The argument, as the letter and size read it.
  long long integer = 0;
  unsigned long long unsignedInteger = 0;
  double real = 0;
  const void* pointer = nullptr;
  char16_t wideChar = 0;
  char narrowChar = 0;

  bool wide() const {
    switch (letter) {
      case 'c':
      case 's':
        return size == Size::Long || size == Size::Wide;
      case 'C':
      case 'S':
        return size != Size::Short;
      default:
        return false;
    }
  }
};

bool IsSigned(char letter) { return letter == 'd' || letter == 'i'; }

bool IsInteger(char letter) { return letter != 0 && std::strchr("diouxXp", letter) != nullptr; }

bool IsReal(char letter) { return letter != 0 && std::strchr("eEfgG", letter) != nullptr; }

// Saturates, so that an absurd width becomes a bound too large to reserve
// rather than a wrapped one.
int ReadNumber(const char*& f) {
  long long n = 0;
  while (*f >= '0' && *f <= '9') {
    n = n * 10 + (*f++ - '0');
    if (n > INT_MAX) n = INT_MAX;
  }
  return int(n);
}

// Reads one conversion after its '%' and takes its argument; both passes
// call it, so they take the same arguments. Returns the format position
// after the conversion.
const char* ReadConversion(const char* f, va_list* args, Conversion& c) {
  for (;; ++f) {
    if (*f == '-')
      c.left = true;
    else if (*f == '+')
      c.plus = true;
    else if (*f == ' ')
      c.space = true;
    else if (*f == '0')
      c.zero = true;
    else if (*f == '#')
      ++c.hashes;
    else
      break;
  }
  if (*f == '*') {
    ++f;
    int w = va_arg(*args, int);
    if (w < 0) {
      c.left = true;
      w = w == INT_MIN ? INT_MAX : -w;
    }
    c.width = w;
  } else {
    c.width = ReadNumber(f);
  }
  if (*f == '.') {
    ++f;
    if (*f == '*') {
      ++f;
      const int p = va_arg(*args, int);
      c.precision = p < 0 ? -1 : p;
    } else {
      c.precision = ReadNumber(f);
    }
  }
  for (;;) {
    if (*f == 'h') {
      c.size = Size::Short;
      ++f;
    } else if (*f == 'l') {
      // "ll" is the 64-bit size as the Windows C run-time reads it.
      if (f[1] == 'l') {
        c.size = Size::Int64;
        f += 2;
      } else {
        c.size = Size::Long;
        ++f;
      }
    } else if (*f == 'w') {
      c.size = Size::Wide;
      ++f;
    } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
      c.size = Size::Int64;
      f += 3;
    } else {
      break;
    }
  }
  c.letter = *f;
  if (c.letter == 0) return f;
  ++f;

  switch (c.letter) {
    case 'd':
    case 'i':
      if (c.size == Size::Int64)
        c.integer = va_arg(*args, long long);
      else if (c.size == Size::Long)
        c.integer = va_arg(*args, long);
      else if (c.size == Size::Short)
        c.integer = short(va_arg(*args, int));
      else
        c.integer = va_arg(*args, int);
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (c.size == Size::Int64)
        c.unsignedInteger = va_arg(*args, unsigned long long);
      else if (c.size == Size::Long)
        c.unsignedInteger = va_arg(*args, unsigned long);
      else if (c.size == Size::Short)
        c.unsignedInteger = (unsigned short)(va_arg(*args, unsigned int));
      else
        c.unsignedInteger = va_arg(*args, unsigned int);
      break;
    case 'p':
      c.unsignedInteger = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
      c.real = va_arg(*args, double);
      break;
    case 'c':
    case 'C':
      // Characters travel promoted to int.
      if (c.wide())
        c.wideChar = char16_t(va_arg(*args, int));
      else
        c.narrowChar = char(va_arg(*args, int));
      break;
    case 's':
    case 'S':
    case 't':
    case 'n':
      c.pointer = va_arg(*args, const void*);
      break;
    case 'D':
    case 'T':
      c.pointer = va_arg(*args, const void*);
      if (c.hashes) {
        const char* end = std::strchr(f, '#');
        if (!end) end = f + std::strlen(f);
        c.picture = f;
        const std::ptrdiff_t n = end - f;
        c.pictureTooLong = n > PICTURE_MAX;
        c.pictureLength = c.pictureTooLong ? 0 : int(n);
        f = *end ? end + 1 : end;
      }
      break;
    default:
      // A letter the engine does not know: no argument, no output.
      break;
  }
  return f;
}

int HeaderLength(const void* text) {
  std::int32_t n;
  std::memcpy(&n, static_cast<const char*>(text) - HEADER_SIZE, sizeof n);
  return n < 0 ? 0 : n;
}

// Length of a C string, looking at no more than `limit` bytes when there is
// a limit: with a precision the text need not be terminated.
long long NarrowLength(const char* s, int limit) {
  if (limit < 0) return (long long)std::strlen(s);
  const void* nul = std::memchr(s, 0, std::size_t(limit));
  return nul ? static_cast<const char*>(nul) - s : limit;
}

long long WideLength(const char16_t* s, int limit) {
  long long n = 0;
  while ((limit < 0 || n < limit) && s[n] != 0) ++n;
  return n;
}

// The record of "%t": character pointer, 32-bit length, inline characters.
struct TextView {
  const char* chars;
  int length;
};

TextView ReadRecord(const void* record) {
  if (!record) return {nullptr, 0};
  const counted_text* r = static_cast<const counted_text*>(record);
  const int n = r->length < 0 ? 0 : r->length;
  const char* chars = r->chars ? r->chars : reinterpret_cast<const char*>(&r->length) + sizeof r->length;
  return {chars, n};
}

plat::SystemTime ReadTime(const void* p) {
  plat::SystemTime t;
  std::memcpy(&t, p, sizeof t);
  return t;
}

// Calls the date or time text of the locale, with the picture made a C string.
int LocaleText(const Conversion& c, char* out, int size) {
  if (!c.pointer || c.pictureTooLong) return 0;
  char picture[PICTURE_MAX + 1];
  const char* pic = nullptr;
  if (c.picture) {
    std::memcpy(picture, c.picture, std::size_t(c.pictureLength));
    picture[c.pictureLength] = 0;
    pic = picture;
  }
  const plat::SystemTime t = ReadTime(c.pointer);
  return c.letter == 'D' ? plat::LocaleDateText(t, pic, out, size) : plat::LocaleTimeText(t, pic, out, size);
}

// The format of a real conversion for the C library; '#' has no effect.
void RealFormat(const Conversion& c, char* out) {
  *out++ = '%';
  if (c.left) *out++ = '-';
  if (c.plus) *out++ = '+';
  if (c.space) *out++ = ' ';
  if (c.zero) *out++ = '0';
  *out++ = '*';
  *out++ = '.';
  *out++ = '*';
  *out++ = c.letter;
  *out = 0;
}

int RealPrecision(const Conversion& c) { return c.precision < 0 ? 6 : c.precision; }

long long Raise(long long n, int width) { return n < width ? width : n; }

// Capped by a non-zero precision, raised to the width.
long long TextAllowance(long long n, const Conversion& c) {
  if (c.precision > 0 && n > c.precision) n = c.precision;
  return Raise(n, c.width);
}

// Characters that conversion `c` may produce at most.
long long Allowance(const Conversion& c) {
  const char letter = c.letter;
  if (IsInteger(letter)) {
    const long long base = c.size == Size::Int64 ? 64 : 32;
    const long long asked = (long long)c.width + (c.precision < 0 ? 0 : c.precision);
    // Past the base allowance the digits can fill width plus precision,
    // and a sign comes on top of them.
    return asked < base ? base : asked + 1;
  }
  if (IsReal(letter)) {
    const long long asked = (long long)c.width + RealPrecision(c);
    long long n = asked < 128 ? 128 : asked + 1;
    // A large value in 'f' has more digits than any fixed allowance; the
    // C library's own count is exact.
    char format[16];
    RealFormat(c, format);
    const int exact = std::snprintf(nullptr, 0, format, c.width, RealPrecision(c), c.real);
    if (exact > n) n = exact;
    return n;
  }
  switch (letter) {
    case 'c':
    case 'C': {
      // One 16-bit character may take several bytes of the code page; the
      // character is never cut by a precision.
      const long long n = c.wide() ? 2 * plat::AnsiMaxCharBytes() : 2;
      return Raise(n, c.width);
    }
    case 's':
    case 'S': {
      if (!c.pointer) return Raise(1, c.width);
      // With a precision at most that many characters are looked at: the
      // text need not be terminated then.
      const int limit = c.precision;
      long long n;
      if (c.hashes && !c.wide())
        n = HeaderLength(c.pointer);
      else if (c.hashes)
        n = (long long)HeaderLength(c.pointer) * plat::AnsiMaxCharBytes();
      else if (c.wide())
        n = WideLength(static_cast<const char16_t*>(c.pointer), limit) * plat::AnsiMaxCharBytes();
      else
        n = NarrowLength(static_cast<const char*>(c.pointer), limit);
      return TextAllowance(n < 1 ? 1 : n, c);
    }
    case 't': {
      const TextView v = ReadRecord(c.pointer);
      return v.length < 1 ? 1 : v.length;
    }
    case 'D':
    case 'T': {
      const int n = LocaleText(c, nullptr, 0);
      return n < 1 ? 1 : n;
    }
    default:
      return 0;
  }
}

// Writes into room that the estimate reserved; it never writes past that
// room, whatever an argument does between the passes.
class Sink {
 public:
  Sink(char* out, int room) : out_(out), room_(room) {}

  void put(const char* p, long long n) {
    if (n > room_ - count_) n = room_ - count_;
    if (n > 0) {
      std::memcpy(out_ + count_, p, std::size_t(n));
      count_ += int(n);
    }
  }
  void fill(char c, long long n) {
    if (n > room_ - count_) n = room_ - count_;
    if (n > 0) {
      std::memset(out_ + count_, c, std::size_t(n));
      count_ += int(n);
    }
  }
  char* end() { return out_ + count_; }
  int left() const { return room_ - count_; }
  void advance(int n) { count_ += n < left() ? n : left(); }
  int count() const { return count_; }

 private:
  char* out_;
  int room_;
  int count_ = 0;
};

void PadBefore(Sink& out, const Conversion& c, long long n) {
  if (!c.left && n < c.width) out.fill(' ', c.width - n);
}

void PadAfter(Sink& out, const Conversion& c, long long n) {
  if (c.left && n < c.width) out.fill(' ', c.width - n);
}

void EmitInteger(Sink& out, const Conversion& c) {
  char letter = c.letter;
  int precision = c.precision;
  bool prefix = false;
  if (letter == 'p') {
    // Eight digits on the 32-bit platform: the full width of a pointer.
    letter = 'X';
    const int digits = int(2 * sizeof(void*));
    precision = precision < digits ? digits : precision;
  }
  unsigned long long magnitude = c.unsignedInteger;
  char sign = 0;
  if (IsSigned(letter)) {
    magnitude = c.integer < 0 ? 0ULL - (unsigned long long)c.integer : (unsigned long long)c.integer;
    sign = c.integer < 0 ? '-' : c.plus ? '+' : c.space ? ' ' : 0;
  }
  const unsigned base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
  const char* digitSet = letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  int n = 0;
  for (unsigned long long v = magnitude; v != 0; v /= base) digits[sizeof digits - 1 - n++] = digitSet[v % base];
  const char* first = digits + sizeof digits - n;

  long long zeros = precision > n ? precision - n : 0;
  if (precision < 0 && n == 0) zeros = 1;  // zero itself; only an explicit precision of 0 prints no digit
  if (c.hashes && letter == 'o' && zeros == 0 && (n == 0 || *first != '0')) zeros = 1;
  if (c.hashes && (letter == 'x' || letter == 'X') && magnitude != 0 && c.letter != 'p') prefix = true;

  long long body = (sign ? 1 : 0) + (prefix ? 2 : 0) + zeros + n;
  // The '0' flag fills with zeros behind sign and prefix, unless a
  // precision or '-' says otherwise.
  if (c.zero && !c.left && precision < 0 && body < c.width) {
    zeros += c.width - body;
    body = c.width;
  }
  PadBefore(out, c, body);
  if (sign) out.put(&sign, 1);
  if (prefix) {
    const char x[2] = {'0', letter};
    out.put(x, 2);
  }
  out.fill('0', zeros);
  out.put(first, n);
  PadAfter(out, c, body);
}

void EmitReal(Sink& out, const Conversion& c) {
  char format[16];
  RealFormat(c, format);
  // The C library writes a NUL behind the text; the estimate's starting 1
  // keeps room for it behind the last conversion.
  const int room = out.left();
  const int n = std::snprintf(out.end(), std::size_t(room), format, c.width, RealPrecision(c), c.real);
  if (n > 0) out.advance(n < room ? n : room - 1);
}

// 16-bit characters converted one at a time, no more bytes than `limit`
// (negative: no limit). With `out` null only counts.
long long EmitWide(Sink* out, const char16_t* s, long long count, bool terminated, int limit) {
  long long bytes = 0;
  char ansi[plat::ANSI_CHAR_BYTES_MAX];
  for (long long i = 0; terminated ? s[i] != 0 : i < count; ++i) {
    const int k = plat::AnsiFromChar16(s[i], ansi);
    if (limit >= 0 && bytes + k > limit) break;
    if (out) out->put(ansi, k);
    bytes += k;
  }
  return bytes;
}

void EmitText(Sink& out, const Conversion& c) {
  if (!c.pointer) {
    PadBefore(out, c, 0);
    PadAfter(out, c, 0);
    return;
  }
  if (c.wide()) {
    const char16_t* s = static_cast<const char16_t*>(c.pointer);
    const bool counted = c.hashes != 0;
    const long long count = counted ? HeaderLength(c.pointer) : 0;
    long long n = 0;
    if (!c.left && c.width > 0) n = EmitWide(nullptr, s, count, !counted, c.precision);
    PadBefore(out, c, n);
    n = EmitWide(&out, s, count, !counted, c.precision);
    PadAfter(out, c, n);
    return;
  }
  const char* s = static_cast<const char*>(c.pointer);
  long long n = c.hashes ? HeaderLength(c.pointer) : NarrowLength(s, c.precision);
  if (c.precision >= 0 && n > c.precision) n = c.precision;
  PadBefore(out, c, n);
  out.put(s, n);
  PadAfter(out, c, n);
}

void EmitChar(Sink& out, const Conversion& c) {
  char ansi[plat::ANSI_CHAR_BYTES_MAX];
  int n = 1;
  if (c.wide())
    n = plat::AnsiFromChar16(c.wideChar, ansi);
  else
    ansi[0] = c.narrowChar;
  PadBefore(out, c, n);
  out.put(ansi, n);
  PadAfter(out, c, n);
}

void EmitCount(const Sink& out, const Conversion& c) {
  if (!c.pointer) return;
  void* target = const_cast<void*>(c.pointer);
  switch (c.size) {
    case Size::Short:
      *static_cast<short*>(target) = short(out.count());
      break;
    case Size::Long:
      *static_cast<long*>(target) = out.count();
      break;
    case Size::Int64:
      *static_cast<long long*>(target) = out.count();
      break;
    default:
      *static_cast<int*>(target) = out.count();
      break;
  }
}

void Emit(Sink& out, const Conversion& c) {
  const char letter = c.letter;
  if (IsInteger(letter))
    EmitInteger(out, c);
  else if (IsReal(letter))
    EmitReal(out, c);
  else if (letter == 'c' || letter == 'C')
    EmitChar(out, c);
  else if (letter == 's' || letter == 'S')
    EmitText(out, c);
  else if (letter == 't') {
    const TextView v = ReadRecord(c.pointer);
    out.put(v.chars, v.length);
  } else if (letter == 'D' || letter == 'T') {
    char text[LOCALE_BUFFER_SIZE];
    const int n = LocaleText(c, text, LOCALE_BUFFER_SIZE);
    if (n > 0) out.put(text, n - 1);
  } else if (letter == 'n')
    EmitCount(out, c);
}

// Every pointer that the second pass reads or writes through.
void NotePointers(const Conversion& c, const void* pointers[2]) {
  pointers[0] = pointers[1] = nullptr;
  switch (c.letter) {
    case 's':
    case 'S':
    case 'n':
    case 'D':
    case 'T':
      pointers[0] = c.pointer;
      break;
    case 't':
      pointers[0] = c.pointer;
      if (c.pointer) pointers[1] = static_cast<const counted_text*>(c.pointer)->chars;
      break;
    default:
      break;
  }
}

struct ArgumentCopy {
  va_list args;
  explicit ArgumentCopy(va_list from) { va_copy(args, from); }
  ~ArgumentCopy() { va_end(args); }
  ArgumentCopy(const ArgumentCopy&) = delete;
  ArgumentCopy& operator=(const ArgumentCopy&) = delete;
};

struct Estimate {
  long long bound = 1;
  bool readsOwnBlock = false;
};

template <typename IsOwn>
Estimate EstimateOutput(const char* format, va_list from, IsOwn isOwn) {
  ArgumentCopy a(from);
  Estimate e;
  for (const char* f = format; *f;) {
    if (*f != '%') {
      ++e.bound;
      ++f;
      continue;
    }
    if (f[1] == '%') {
      ++e.bound;
      f += 2;
      continue;
    }
    Conversion c;
    f = ReadConversion(f + 1, &a.args, c);
    if (!c.letter) break;
    e.bound += 2LL * c.hashes + Allowance(c);
    const void* pointers[2];
    NotePointers(c, pointers);
    e.readsOwnBlock = e.readsOwnBlock || isOwn(pointers[0]) || isOwn(pointers[1]);
    // No string can hold more; stop adding before the sum could wrap.
    if (e.bound > INT_MAX) break;
  }
  return e;
}

int FormatOutput(const char* format, va_list from, char* out, int room) {
  ArgumentCopy a(from);
  Sink sink(out, room);
  for (const char* f = format; *f;) {
    if (*f != '%') {
      const char* run = f;
      while (*f && *f != '%') ++f;
      sink.put(run, f - run);
      continue;
    }
    if (f[1] == '%') {
      sink.put(f, 1);
      f += 2;
      continue;
    }
    Conversion c;
    f = ReadConversion(f + 1, &a.args, c);
    if (!c.letter) break;
    Emit(sink, c);
  }
  return sink.count();
}

}  // namespace

int rstring::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  struct End {
    va_list& a;
    ~End() { va_end(a); }
  } end{args};
  return vappendf(format, args);
}

int rstring::vappendf(const char* format, va_list args) {
  if (!format) return 0;
  // Reaches into the block: the characters, or (for a "%#s" of this very
  // string) the header in front of them.
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(chars_);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(header()) + std::uintptr_t(capacity());
  const Estimate e = EstimateOutput(format, args, [first, end](const void* p) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return p && a >= first && a < end + HEADER_SIZE;
  });
  if (e.bound > (long long)INT_MAX - length() - 13) throw std::bad_alloc();
  const int bound = int(e.bound);
  if (bound <= STACK_BUFFER_SIZE) {
    char buffer[STACK_BUFFER_SIZE];
    const int count = FormatOutput(format, args, buffer, bound);
    append(buffer, count);
    return count;
  }
  if (e.readsOwnBlock) {
    // The arguments point into this string's block: keep that block alive
    // while the text is written into a new one.
    const rstring keep(*this);
    return format_into_block(format, args, bound);
  }
  return format_into_block(format, args, bound);
}

int rstring::format_into_block(const char* format, va_list args, long long bound) {
  const int old = length();
  set_length(old + int(bound));
  const int count = FormatOutput(format, args, chars_ + old, int(bound));
  set_length(old + count);
  return count;
}
