// The case transforms on a `Rich Text Format` block (hook/transform_rich.h):
// one walk over the document's groups, control words copied as they are,
// the text of text groups changed through the UTF-16 case rules, read in
// the code page of its font or document and written back in it.
#include <cstdint>
#include <cstring>

#include "hook/transform_markup.h"
#include "hook/transform_rich.h"
#include "platform/codepage.h"

namespace {

// Font numbers below this have their own code page (\fcharset, \cpg in the
// font table); a font of a higher number is read in the document's.
constexpr int FONT_SLOTS = 1024;
// The most fallback characters a \uN may have (\ucN): writers use 0 to 2.
constexpr long UC_LIMIT = 16;
// A control word's name and parameter, as the format bounds them.
constexpr size_t NAME_LIMIT = 32;
constexpr size_t DIGIT_LIMIT = 10;
constexpr char16_t REPLACEMENT = 0xFFFD;

// What a control word means to the walk.
enum class Word : uint8_t {
  OTHER,
  DESTINATION,  // a group of no text
  FONT_TABLE,
  ANSICPG,
  DEFF,
  F,
  FCHARSET,
  CPG,
  PLAIN,
  UC,
  U,
  BIN,
  CHAR,  // stands for a character (`ch`)
};

struct WordRow {
  const char* name;
  Word word;
  char16_t ch;
};

// Sorted by name, for the binary search.
constexpr WordRow WORDS[] = {
    {"ansicpg", Word::ANSICPG, 0},
    {"bin", Word::BIN, 0},
    {"bullet", Word::CHAR, 0x2022},
    {"cell", Word::CHAR, '\t'},
    {"colorschememapping", Word::DESTINATION, 0},
    {"colortbl", Word::DESTINATION, 0},
    {"cpg", Word::CPG, 0},
    {"datastore", Word::DESTINATION, 0},
    {"deff", Word::DEFF, 0},
    {"emdash", Word::CHAR, 0x2014},
    {"emspace", Word::CHAR, 0x2003},
    {"endash", Word::CHAR, 0x2013},
    {"enspace", Word::CHAR, 0x2002},
    {"f", Word::F, 0},
    {"fcharset", Word::FCHARSET, 0},
    {"filetbl", Word::DESTINATION, 0},
    {"fldinst", Word::DESTINATION, 0},
    {"fonttbl", Word::FONT_TABLE, 0},
    {"generator", Word::DESTINATION, 0},
    {"info", Word::DESTINATION, 0},
    {"latentstyles", Word::DESTINATION, 0},
    {"ldblquote", Word::CHAR, 0x201C},
    {"line", Word::CHAR, '\n'},
    {"listoverridetable", Word::DESTINATION, 0},
    {"listtable", Word::DESTINATION, 0},
    {"listtext", Word::DESTINATION, 0},
    {"lquote", Word::CHAR, 0x2018},
    {"nestcell", Word::CHAR, '\t'},
    {"nestrow", Word::CHAR, '\n'},
    {"object", Word::DESTINATION, 0},
    {"page", Word::CHAR, '\n'},
    {"par", Word::CHAR, '\n'},
    {"pict", Word::DESTINATION, 0},
    {"plain", Word::PLAIN, 0},
    {"pntext", Word::DESTINATION, 0},
    {"pntxta", Word::DESTINATION, 0},
    {"pntxtb", Word::DESTINATION, 0},
    {"qmspace", Word::CHAR, 0x2005},
    {"rdblquote", Word::CHAR, 0x201D},
    {"revtbl", Word::DESTINATION, 0},
    {"row", Word::CHAR, '\n'},
    {"rquote", Word::CHAR, 0x2019},
    {"rsidtbl", Word::DESTINATION, 0},
    {"sect", Word::CHAR, '\n'},
    {"stylesheet", Word::DESTINATION, 0},
    {"tab", Word::CHAR, '\t'},
    {"themedata", Word::DESTINATION, 0},
    {"u", Word::U, 0},
    {"uc", Word::UC, 0},
    {"xmlnstbl", Word::DESTINATION, 0},
    {"zwj", Word::CHAR, 0x200D},
    {"zwnj", Word::CHAR, 0x200C},
};

constexpr size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// A control word's slot (it has a letter at least): its first, second and
// last letters and its length
// mixed into one byte, different for every word of WORDS (the compiler
// checks), so that a word is found, or found missing, with one look and one
// comparison.
constexpr unsigned WordSlot(const char* name, size_t n) {
  const unsigned second = n > 1 ? static_cast<unsigned char>(name[1]) : 0;
  return (static_cast<unsigned char>(name[0]) + static_cast<unsigned char>(name[n - 1]) + second * 13 +
          static_cast<unsigned>(n) * 34) &
         255;
}

struct WordIndex {
  uint8_t row[256];      // 1 + the word's row in WORDS; 0: none
  uint8_t length[256];   // its length
  uint64_t head[256];    // its first eight letters, the first in the low byte
  bool distinct = true;  // no two words share a slot
  constexpr WordIndex() : row(), length(), head() {
    for (size_t i = 0; i < WORD_COUNT; ++i) {
      size_t n = 0;
      while (WORDS[i].name[n] != 0) ++n;
      const unsigned slot = WordSlot(WORDS[i].name, n);
      if (row[slot] != 0) distinct = false;
      row[slot] = static_cast<uint8_t>(i + 1);
      length[slot] = static_cast<uint8_t>(n);
      for (size_t k = 0; k < n && k < 8; ++k)
        head[slot] |= static_cast<uint64_t>(static_cast<unsigned char>(WORDS[i].name[k])) << (8 * k);
    }
  }
};
constexpr WordIndex WORD_INDEX;
static_assert(WORD_INDEX.distinct, "two control words share a slot: choose WordSlot's factors anew");

// The word of WORDS that the `n` letters at `name` are, null when none;
// `end` bounds what may be read. A word of eight letters or fewer is
// compared in one piece where eight bytes can be read.
inline const WordRow* FindWord(const char* name, size_t n, const char* end) {
  const unsigned slot = WordSlot(name, n);
  if (WORD_INDEX.row[slot] == 0 || WORD_INDEX.length[slot] != n) return nullptr;
  const WordRow* row = &WORDS[WORD_INDEX.row[slot] - 1];
  if (n <= 8 && end - name >= 8) {
    uint64_t letters;
    memcpy(&letters, name, 8);
    const uint64_t mask = n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
    return ((letters ^ WORD_INDEX.head[slot]) & mask) == 0 ? row : nullptr;
  }
  for (size_t k = 0; k < n; ++k)
    if (row->name[k] != name[k]) return nullptr;
  return row;
}

// The code page of a font's \fcharset; 0 for the document's own.
unsigned CharsetCodePage(long charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

// Without branches: the letter's lower-case form among the 26.
bool IsLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Group {
  bool skip;       // no text: a destination's group
  bool fontTable;  // inside \fonttbl
  uint8_t uc;      // fallback characters after \uN
  int font;        // -1: none
};

// How a unit of text stands in the source, for writing its new value.
enum class Form { RAW, ESCAPED, UNICODE };

class RtfWalk {
 public:
  RtfWalk(const char* rtf, size_t size, rich::Letters& letters, rich::Output* out)
      : p_(rtf), end_(rtf + size), letters_(letters), out_(out) {}

  bool Run() {
    if (end_ - p_ < 5 || memcmp(p_, "{\\rtf", 5) != 0) return false;
    while (p_ < end_) {
      const char c = *p_;
      if (c == '{') {
        if (depth_ == RTF_DEPTH_LIMIT) return false;
        stack_[depth_ + 1] = depth_ == 0 ? Group{false, false, 1, -1} : stack_[depth_];
        ++depth_;
        ++p_;
      } else if (c == '}') {
        --depth_;
        ++p_;
        if (depth_ == 0) break;
      } else if (c == '\\') {
        if (!Control()) return false;
      } else if (c == '\r' || c == '\n') {
        ++p_;
      } else if (stack_[depth_].skip) {
        // A destination's bytes (a picture's hex) up to its next markup.
        // (RunEnd stops at 8-bit bytes too: those are passed over).
        do {
          p_ = rich::RunEnd<'\\', '{', '}'>(p_ + 1, end_);
        } while (p_ < end_ && *p_ != '\\' && *p_ != '{' && *p_ != '}');
      } else if (static_cast<unsigned char>(c) < 0x80) {
        if (!Run_()) return false;
      } else {
        if (!HighByte()) return false;
      }
    }
    if (depth_ != 0) return false;
    // After the document only what a clipboard block ends with.
    for (const char* q = p_; q < end_; ++q) {
      if (*q != 0 && *q != '\r' && *q != '\n' && *q != ' ') return false;
    }
    return true;
  }

 private:
  unsigned CodePage() {
    const int font = stack_[depth_].font;
    const unsigned cp = font >= 0 && font < FONT_SLOTS ? fontCp_[font] : 0;
    return cp != 0 ? cp : ansiCp_;
  }

  void UseCodePage(unsigned cp) {
    if (cp == cacheCp_) return;
    cacheCp_ = cp;
    memset(known_, 0, sizeof known_);
    memset(encoded_, 0, sizeof encoded_);
  }

  // The bytes of `c` in code page `cp` (room for two in `out`), 0 when it
  // has none: the system asked once for each character, as long as the
  // cache keeps it.
  size_t Encode(unsigned cp, char16_t c, char* out) {
    UseCodePage(cp);
    Encoded& e = encoded_[c & 0xFF];
    if (!e.known || e.c != c) {
      e.n = static_cast<uint8_t>(plat::WideToCodePage(cp, &c, 1, e.bytes, sizeof e.bytes));
      e.c = c;
      e.known = true;
    }
    // At most two bytes.
    if (e.n > 0) out[0] = e.bytes[0];
    if (e.n > 1) out[1] = e.bytes[1];
    return e.n;
  }
  bool Lead(unsigned cp, unsigned char b) {
    UseCodePage(cp);
    if ((known_[b] & 1) == 0) {
      known_[b] |= 1;
      if (plat::CodePageLeadByte(cp, b)) known_[b] |= 4;
    }
    return (known_[b] & 4) != 0;
  }
  // The character of one or two bytes; REPLACEMENT when they are none.
  char16_t Decode(unsigned cp, const unsigned char* bytes, size_t n) {
    UseCodePage(cp);
    if (n == 1 && (known_[bytes[0]] & 2) != 0) return single_[bytes[0]];
    char16_t u[2];
    const size_t units = plat::CodePageToWide(cp, reinterpret_cast<const char*>(bytes), n, u, 2);
    const char16_t c = units == 1 ? u[0] : REPLACEMENT;
    if (n == 1) {
      single_[bytes[0]] = c;
      known_[bytes[0]] |= 2;
    }
    return c;
  }

  // A plain run of ASCII text.
  bool Run_() {
    const char* q = rich::RunEnd<'\\', '{', '}', '\r', '\n'>(p_, end_);
    const char* from = p_;
    p_ = q;
    const size_t n = static_cast<size_t>(q - from);
    if (letters_.Runs()) {
      char* at = letters_.Changing() ? out_->At(from) : const_cast<char*>(from);
      return at != nullptr && letters_.AsciiRun(at, n);
    }
    // Unit by unit: the system's table moves some ASCII out of ASCII.
    for (size_t i = 0; i < n; ++i) {
      if (!Text(static_cast<unsigned char>(from[i]), from + i, from + i + 1, Form::RAW)) return false;
    }
    return true;
  }

  // An 8-bit byte of text, with its trail byte when it leads one.
  bool HighByte() {
    const unsigned cp = CodePage();
    unsigned char bytes[2] = {static_cast<unsigned char>(*p_), 0};
    size_t n = 1;
    if (Lead(cp, bytes[0]) && p_ + 1 < end_ && !EndsRunButHigh(p_[1])) {
      bytes[1] = static_cast<unsigned char>(p_[1]);
      n = 2;
    }
    const char* from = p_;
    p_ += n;
    return Character(cp, bytes, n, from, p_, Form::RAW);
  }
  static bool EndsRunButHigh(char c) { return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n'; }

  bool Character(unsigned cp, const unsigned char* bytes, size_t n, const char* from, const char* to, Form form) {
    const char16_t c = Decode(cp, bytes, n);
    if (c == REPLACEMENT) return letters_.Fixed(REPLACEMENT);
    return Text(c, from, to, form);
  }

  // A unit of text at [from, to): changed, and rewritten when it changed.
  bool Text(char16_t c, const char* from, const char* to, Form form) {
    char16_t changed = 0;
    if (!letters_.Unit(c, &changed)) return false;
    if (changed == c || !letters_.Changing()) return true;
    return Rewrite(changed, from, to, form);
  }

  // The new value written where it can be, in place when its bytes are as
  // many as the old ones.
  bool Rewrite(char16_t c, const char* from, const char* to, Form form) {
    const unsigned cp = CodePage();
    char bytes[2];
    const size_t n = form == Form::UNICODE ? 0 : Encode(cp, c, bytes);
    if (n == 1 && form == Form::ESCAPED && to - from == 4) {
      // A one-byte escape for a one-byte escape: only its two hex digits.
      char* at = out_->At(from);
      char hex[4];
      Escape(static_cast<unsigned char>(bytes[0]), hex);
      at[2] = hex[2];
      at[3] = hex[3];
      return true;
    }
    char spare[64];
    if (n > 0) {
      auto escaped = [form](unsigned char b) { return form == Form::ESCAPED || b == '\\' || b == '{' || b == '}' || b < 0x20; };
      size_t k = 0;
      for (size_t i = 0; i < n; ++i) k += escaped(static_cast<unsigned char>(bytes[i])) ? 4 : 1;
      char* at = out_->Room(from, to, k, spare);
      size_t w = 0;
      for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (escaped(b)) {
          w += Escape(b, at + w);
        } else {
          at[w++] = static_cast<char>(b);
        }
      }
      return out_->Put(from, to, at, k);
    }
    const long value = c > 32767 ? static_cast<long>(c) - 65536 : c;
    if (form == Form::UNICODE) {
      // The digits of \uN, then the fallback characters.
      char* at = out_->Room(from, to, rich::DecimalLength(value), spare);
      if (!out_->Put(from, to, at, rich::WriteDecimal(value, at))) return false;
      // Fallback question marks that stay as they are need no writing.
      const size_t k = Fallback(cp, c, spare);
      if (k == static_cast<size_t>(fallbackTo_ - fallbackFrom_)) {
        size_t same = 0;
        while (same < k && spare[same] == fallbackFrom_[same]) ++same;
        if (same == k) return true;
      }
      at = out_->Room(fallbackFrom_, fallbackTo_, k, spare);
      if (at != spare) Fallback(cp, c, at);
      return out_->Put(fallbackFrom_, fallbackTo_, at, k);
    }
    memcpy(spare, "\\u", 2);
    size_t k = 2 + rich::WriteDecimal(value, spare + 2);
    const uint8_t uc = stack_[depth_].uc;
    if (uc == 0) spare[k++] = ' ';
    k += Fallback(cp, c, spare + k);
    return out_->Replace(from, to, spare, k);
  }

  static size_t Escape(unsigned char b, char* out) {
    static const char HEX[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = '\'';
    out[2] = HEX[b >> 4];
    out[3] = HEX[b & 15];
    return 4;
  }

  // \ucN fallback characters for `c` into `out` (null: only counted): its
  // bytes when they are exactly N, N question marks otherwise. At most
  // UC_LIMIT of them, each one byte, or four as an escape when there are two.
  size_t Fallback(unsigned cp, char16_t c, char* out) {
    const uint8_t uc = stack_[depth_].uc;
    char bytes[2];
    const size_t n = Encode(cp, c, bytes);
    size_t k = 0;
    if (n == uc && n > 0) {
      for (size_t i = 0; i < n; ++i) {
        // A double-byte character's both bytes as escapes: its trail byte
        // may look like ASCII.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (n == 2 || b >= 0x80 || b < 0x20 || b == '\\' || b == '{' || b == '}') {
          if (out != nullptr) Escape(b, out + k);
          k += 4;
        } else {
          if (out != nullptr) out[k] = static_cast<char>(b);
          ++k;
        }
      }
      return k;
    }
    if (out != nullptr)
      for (uint8_t i = 0; i < uc; ++i) out[i] = '?';
    return uc;
  }

  // A control word or symbol at p_.
  bool Control() {
    if (p_ + 1 >= end_) return false;
    const char c = p_[1];
    Group& g = stack_[depth_];
    if (IsLetter(c)) return ControlWord(g);
    const char* from = p_;
    p_ += 2;
    switch (c) {
      case '\'': {
        if (end_ - p_ < 2) return false;
        const int hi = HexValue(p_[0]);
        const int lo = HexValue(p_[1]);
        if (hi < 0 || lo < 0) return false;
        p_ += 2;
        if (g.skip) return true;
        return Escaped(from, static_cast<unsigned char>(hi * 16 + lo));
      }
      case '*': g.skip = true; return true;
      case '\\':
      case '{':
      case '}': return g.skip || letters_.Fixed(static_cast<char16_t>(c));
      case '~': return g.skip || letters_.Fixed(0x00A0);
      case '_': return g.skip || letters_.Fixed(0x2011);
      case '-': return g.skip || letters_.Fixed(0x00AD);
      case '\r':
      case '\n': return g.skip || letters_.Fixed('\n');
      default: return true;
    }
  }

  // A \'hh escape of text at [from, p_), with the trail byte of a lead byte
  // (an escape or a plain byte after it).
  bool Escaped(const char* from, unsigned char b) {
    const unsigned cp = CodePage();
    unsigned char bytes[2] = {b, 0};
    size_t n = 1;
    if (Lead(cp, b) && p_ < end_) {
      if (end_ - p_ >= 4 && p_[0] == '\\' && p_[1] == '\'' && HexValue(p_[2]) >= 0 && HexValue(p_[3]) >= 0) {
        bytes[1] = static_cast<unsigned char>(HexValue(p_[2]) * 16 + HexValue(p_[3]));
        p_ += 4;
        n = 2;
      } else if (!EndsRunButHigh(*p_)) {
        bytes[1] = static_cast<unsigned char>(*p_);
        ++p_;
        n = 2;
      }
    }
    return Character(cp, bytes, n, from, p_, Form::ESCAPED);
  }

  bool ControlWord(Group& g) {
    const char* name = p_ + 1;
    const char* q = name;
    while (q < end_ && IsLetter(*q)) ++q;
    const size_t nameLength = static_cast<size_t>(q - name);
    if (nameLength > NAME_LIMIT) return false;
    bool hasParam = false;
    long param = 0;
    const char* digits = q;
    if (q < end_ && (*q == '-' || IsDigit(*q))) {
      const bool negative = *q == '-';
      if (negative) ++q;
      const char* first = q;
      // One digit past the limit is enough to refuse the word.
      const char* last = end_ - q > static_cast<ptrdiff_t>(DIGIT_LIMIT) ? q + DIGIT_LIMIT + 1 : end_;
      while (q < last && IsDigit(*q)) {
        param = param * 10 + (*q - '0');
        ++q;
      }
      if (q == first || static_cast<size_t>(q - first) > DIGIT_LIMIT) return false;
      if (negative) param = -param;
      hasParam = true;
    }
    const char* digitsEnd = q;
    if (q < end_ && *q == ' ') ++q;
    p_ = q;
    const WordRow* row = FindWord(name, nameLength, end_);
    if (row == nullptr) return true;
    switch (row->word) {
      case Word::OTHER: return true;
      case Word::DESTINATION: g.skip = true; return true;
      case Word::FONT_TABLE:
        g.skip = true;
        g.fontTable = true;
        return true;
      case Word::ANSICPG:
        if (hasParam && param > 0 && param < 65536) ansiCp_ = static_cast<unsigned>(param);
        return true;
      case Word::DEFF:
        if (hasParam) deff_ = static_cast<int>(param < 0 || param >= FONT_SLOTS ? -1 : param);
        if (depth_ == 1) g.font = deff_;
        return true;
      case Word::F:
        if (!hasParam) return true;
        if (g.fontTable) {
          fontDef_ = static_cast<int>(param < 0 || param >= FONT_SLOTS ? -1 : param);
        } else {
          g.font = static_cast<int>(param < 0 || param >= FONT_SLOTS ? -1 : param);
        }
        return true;
      case Word::FCHARSET:
        if (g.fontTable && fontDef_ >= 0 && hasParam) fontCp_[fontDef_] = CharsetCodePage(param);
        return true;
      case Word::CPG:
        if (g.fontTable && fontDef_ >= 0 && hasParam && param > 0 && param < 65536) {
          fontCp_[fontDef_] = static_cast<unsigned>(param);
        }
        return true;
      case Word::PLAIN: g.font = deff_; return true;
      case Word::UC:
        if (!hasParam || param < 0 || param > UC_LIMIT) return false;
        g.uc = static_cast<uint8_t>(param);
        return true;
      case Word::BIN:
        if (!hasParam || param < 0 || param > end_ - p_) return false;
        // The data starts right after the word's delimiter.
        p_ += param;
        return true;
      case Word::CHAR: return g.skip || letters_.Fixed(row->ch);
      case Word::U: return Unicode(g, hasParam, param, digits, digitsEnd);
    }
    return true;
  }

  // \uN and the fallback characters after it, which give the same character
  // to a reader that does not know \u and are skipped here.
  bool Unicode(const Group& g, bool hasParam, long param, const char* digits, const char* digitsEnd) {
    if (!hasParam || param < -32768 || param > 65535) return false;
    const char16_t c = static_cast<char16_t>(param < 0 ? param + 65536 : param);
    const char* q = p_;
    for (unsigned count = g.uc; count > 0 && q < end_;) {
      const char ch = *q;
      if (ch == '{' || ch == '}') break;
      if (ch == '\r' || ch == '\n') {
        ++q;
        continue;
      }
      --count;
      if (ch != '\\') {
        ++q;
        continue;
      }
      if (end_ - q < 2) return false;
      if (q[1] == '\'') {
        if (end_ - q < 4 || HexValue(q[2]) < 0 || HexValue(q[3]) < 0) return false;
        q += 4;
      } else if (IsLetter(q[1])) {
        // A control word as a fallback character: skipped whole, not
        // obeyed, as readers that know \u skip it; \bin, whose data would
        // have to be skipped with it, is more than a fallback can be.
        const char* n = q + 1;
        while (n < end_ && IsLetter(*n)) ++n;
        const WordRow* row = FindWord(q + 1, static_cast<size_t>(n - q - 1), end_);
        if (row != nullptr && row->word == Word::BIN) return false;
        if (static_cast<size_t>(n - q - 1) > NAME_LIMIT) return false;
        if (n < end_ && *n == '-') ++n;
        while (n < end_ && IsDigit(*n)) ++n;
        if (n < end_ && *n == ' ') ++n;
        q = n;
      } else {
        q += 2;
      }
    }
    const char* fallbackFrom = p_;
    p_ = q;
    if (g.skip) return true;
    fallbackFrom_ = fallbackFrom;
    fallbackTo_ = q;
    return Text(c, digits, digitsEnd, Form::UNICODE);
  }

  const char* p_;
  const char* const end_;
  rich::Letters& letters_;
  rich::Output* const out_;
  int depth_ = 0;
  Group stack_[RTF_DEPTH_LIMIT + 1] = {};
  unsigned ansiCp_ = 1252;
  int deff_ = -1;
  int fontDef_ = -1;
  unsigned fontCp_[FONT_SLOTS] = {};
  // Of the code page last used: bit 1 lead byte known, 2 character known,
  // 4 is a lead byte.
  unsigned cacheCp_ = 0;
  uint8_t known_[256] = {};
  char16_t single_[256] = {};
  // A character's bytes in that code page, by the character's low byte.
  struct Encoded {
    char16_t c;
    bool known;
    uint8_t n;
    char bytes[2];
  };
  Encoded encoded_[256] = {};
  const char* fallbackFrom_ = nullptr;
  const char* fallbackTo_ = nullptr;
};

bool Walk(const char* rtf, size_t size, bool changing, CaseChange change, RichBytes* result, RichReading* reading) {
  if (result != nullptr) *result = RichBytes{nullptr, 0};
  if (reading != nullptr) *reading = RichReading{nullptr, 0};
  if (rtf == nullptr || size > RICH_TEXT_LIMIT_BYTES) return false;
  rich::Reading text(reading != nullptr ? size : 0);
  if (reading != nullptr && !text.Ok()) return false;
  rich::Letters letters(changing, change, reading != nullptr ? &text : nullptr);
  if (!changing) {
    RtfWalk walk(rtf, size, letters, nullptr);
    if (!walk.Run()) return false;
  } else {
    rich::Output out(rtf, size);
    if (!out.Ok()) return false;
    RtfWalk walk(rtf, size, letters, &out);
    if (!walk.Run() || !out.Finish(result)) return false;
  }
  if (reading != nullptr) text.Finish(reading);
  return true;
}

}  // namespace

bool ChangeRtfCase(const char* rtf, size_t size, CaseChange change, RichBytes* result, RichReading* reading) {
  if (result == nullptr) return false;
  return Walk(rtf, size, true, change, result, reading);
}

bool ReadRtfText(const char* rtf, size_t size, RichReading* reading) {
  if (reading == nullptr) return false;
  return Walk(rtf, size, false, CaseChange::UPPER, nullptr, reading);
}
