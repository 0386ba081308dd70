// The case transforms on an `HTML Format` block (hook/transform_rich.h): its
// header read and its offsets recomputed, the HTML walked once, the text
// nodes of the fragment changed through the UTF-16 case rules and written
// back as UTF-8 or as the character references they were.
#include <cstdint>
#include <cstring>

#include "hook/transform_markup.h"
#include "hook/transform_rich.h"

namespace {

// Changes or only reads the text of an HTML clipboard block, and refuses the whole block when a
// part cannot be read for sure. Walk drives both uses: ReadHeader checks the offsets, HtmlWalk
// steps from StartHTML to EndHTML and hands the fragment's text to a shared Letters object, and
// changed characters go to an Output as replacements. During the walk Mark records where each
// offset lands in the result. WriteOffsets needs those records and the finished bytes, so it runs
// last. A read-only walk has no Output and leaves the header alone.
struct Entity {
  const char* name;
  char16_t ch;
};

// The named references the reader knows: HTML 4's 252 and &apos;, sorted by
// name (byte order) for the binary search.
constexpr Entity ENTITIES[] = {
    {"AElig", 0x00C6}, {"Aacute", 0x00C1}, {"Acirc", 0x00C2}, {"Agrave", 0x00C0}, {"Alpha", 0x0391},
    {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"Auml", 0x00C4}, {"Beta", 0x0392}, {"Ccedil", 0x00C7}, {"Chi", 0x03A7},
    {"Dagger", 0x2021}, {"Delta", 0x0394}, {"ETH", 0x00D0}, {"Eacute", 0x00C9}, {"Ecirc", 0x00CA},
    {"Egrave", 0x00C8}, {"Epsilon", 0x0395}, {"Eta", 0x0397}, {"Euml", 0x00CB}, {"Gamma", 0x0393},
    {"Iacute", 0x00CD}, {"Icirc", 0x00CE}, {"Igrave", 0x00CC}, {"Iota", 0x0399}, {"Iuml", 0x00CF},
    {"Kappa", 0x039A}, {"Lambda", 0x039B}, {"Mu", 0x039C}, {"Ntilde", 0x00D1}, {"Nu", 0x039D}, {"OElig", 0x0152},
    {"Oacute", 0x00D3}, {"Ocirc", 0x00D4}, {"Ograve", 0x00D2}, {"Omega", 0x03A9}, {"Omicron", 0x039F},
    {"Oslash", 0x00D8}, {"Otilde", 0x00D5}, {"Ouml", 0x00D6}, {"Phi", 0x03A6}, {"Pi", 0x03A0}, {"Prime", 0x2033},
    {"Psi", 0x03A8}, {"Rho", 0x03A1}, {"Scaron", 0x0160}, {"Sigma", 0x03A3}, {"THORN", 0x00DE}, {"Tau", 0x03A4},
    {"Theta", 0x0398}, {"Uacute", 0x00DA}, {"Ucirc", 0x00DB}, {"Ugrave", 0x00D9}, {"Upsilon", 0x03A5},
    {"Uuml", 0x00DC}, {"Xi", 0x039E}, {"Yacute", 0x00DD}, {"Yuml", 0x0178}, {"Zeta", 0x0396}, {"aacute", 0x00E1},
    {"acirc", 0x00E2}, {"acute", 0x00B4}, {"aelig", 0x00E6}, {"agrave", 0x00E0}, {"alefsym", 0x2135},
    {"alpha", 0x03B1}, {"amp", 0x0026}, {"and", 0x2227}, {"ang", 0x2220}, {"apos", 0x0027}, {"aring", 0x00E5},
    {"asymp", 0x2248}, {"atilde", 0x00E3}, {"auml", 0x00E4}, {"bdquo", 0x201E}, {"beta", 0x03B2},
    {"brvbar", 0x00A6}, {"bull", 0x2022}, {"cap", 0x2229}, {"ccedil", 0x00E7}, {"cedil", 0x00B8}, {"cent", 0x00A2},
    {"chi", 0x03C7}, {"circ", 0x02C6}, {"clubs", 0x2663}, {"cong", 0x2245}, {"copy", 0x00A9}, {"crarr", 0x21B5},
    {"cup", 0x222A}, {"curren", 0x00A4}, {"dArr", 0x21D3}, {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0x00B0},
    {"delta", 0x03B4}, {"diams", 0x2666}, {"divide", 0x00F7}, {"eacute", 0x00E9}, {"ecirc", 0x00EA},
    {"egrave", 0x00E8}, {"empty", 0x2205}, {"emsp", 0x2003}, {"ensp", 0x2002}, {"epsilon", 0x03B5},
    {"equiv", 0x2261}, {"eta", 0x03B7}, {"eth", 0x00F0}, {"euml", 0x00EB}, {"euro", 0x20AC}, {"exist", 0x2203},
    {"fnof", 0x0192}, {"forall", 0x2200}, {"frac12", 0x00BD}, {"frac14", 0x00BC}, {"frac34", 0x00BE},
    {"frasl", 0x2044}, {"gamma", 0x03B3}, {"ge", 0x2265}, {"gt", 0x003E}, {"hArr", 0x21D4}, {"harr", 0x2194},
    {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0x00ED}, {"icirc", 0x00EE}, {"iexcl", 0x00A1},
    {"igrave", 0x00EC}, {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x03B9}, {"iquest", 0x00BF},
    {"isin", 0x2208}, {"iuml", 0x00EF}, {"kappa", 0x03BA}, {"lArr", 0x21D0}, {"lambda", 0x03BB}, {"lang", 0x2329},
    {"laquo", 0x00AB}, {"larr", 0x2190}, {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A},
    {"lowast", 0x2217}, {"loz", 0x25CA}, {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x003C},
    {"macr", 0x00AF}, {"mdash", 0x2014}, {"micro", 0x00B5}, {"middot", 0x00B7}, {"minus", 0x2212}, {"mu", 0x03BC},
    {"nabla", 0x2207}, {"nbsp", 0x00A0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0x00AC},
    {"notin", 0x2209}, {"nsub", 0x2284}, {"ntilde", 0x00F1}, {"nu", 0x03BD}, {"oacute", 0x00F3}, {"ocirc", 0x00F4},
    {"oelig", 0x0153}, {"ograve", 0x00F2}, {"oline", 0x203E}, {"omega", 0x03C9}, {"omicron", 0x03BF},
    {"oplus", 0x2295}, {"or", 0x2228}, {"ordf", 0x00AA}, {"ordm", 0x00BA}, {"oslash", 0x00F8}, {"otilde", 0x00F5},
    {"otimes", 0x2297}, {"ouml", 0x00F6}, {"para", 0x00B6}, {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5},
    {"phi", 0x03C6}, {"pi", 0x03C0}, {"piv", 0x03D6}, {"plusmn", 0x00B1}, {"pound", 0x00A3}, {"prime", 0x2032},
    {"prod", 0x220F}, {"prop", 0x221D}, {"psi", 0x03C8}, {"quot", 0x0022}, {"rArr", 0x21D2}, {"radic", 0x221A},
    {"rang", 0x232A}, {"raquo", 0x00BB}, {"rarr", 0x2192}, {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C},
    {"reg", 0x00AE}, {"rfloor", 0x230B}, {"rho", 0x03C1}, {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019},
    {"sbquo", 0x201A}, {"scaron", 0x0161}, {"sdot", 0x22C5}, {"sect", 0x00A7}, {"shy", 0x00AD}, {"sigma", 0x03C3},
    {"sigmaf", 0x03C2}, {"sim", 0x223C}, {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211},
    {"sup", 0x2283}, {"sup1", 0x00B9}, {"sup2", 0x00B2}, {"sup3", 0x00B3}, {"supe", 0x2287}, {"szlig", 0x00DF},
    {"tau", 0x03C4}, {"there4", 0x2234}, {"theta", 0x03B8}, {"thetasym", 0x03D1}, {"thinsp", 0x2009},
    {"thorn", 0x00FE}, {"tilde", 0x02DC}, {"times", 0x00D7}, {"trade", 0x2122}, {"uArr", 0x21D1},
    {"uacute", 0x00FA}, {"uarr", 0x2191}, {"ucirc", 0x00FB}, {"ugrave", 0x00F9}, {"uml", 0x00A8}, {"upsih", 0x03D2},
    {"upsilon", 0x03C5}, {"uuml", 0x00FC}, {"weierp", 0x2118}, {"xi", 0x03BE}, {"yacute", 0x00FD}, {"yen", 0x00A5},
    {"yuml", 0x00FF}, {"zeta", 0x03B6}, {"zwj", 0x200D}, {"zwnj", 0x200C},};
constexpr size_t ENTITY_COUNT = sizeof ENTITIES / sizeof ENTITIES[0];
// The longest of those names.
constexpr size_t ENTITY_NAME_LIMIT = 8;

// 0 for a name the table does not have.
char16_t FindEntity(const char* name, size_t n) {
  // Binary search over [lo, hi). The name is a slice of the source without a NUL, so the
  // comparison is bounded by n. Case counts: "Dagger" and "dagger" are different entries.
  size_t lo = 0;
  size_t hi = ENTITY_COUNT;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const char* e = ENTITIES[mid].name;
    size_t i = 0;
    while (i < n && e[i] == name[i]) ++i;
    // e[i] is its NUL where the name is longer than the entry's.
    const int order = i < n ? static_cast<unsigned char>(e[i]) - static_cast<unsigned char>(name[i]) : (e[n] != 0 ? 1 : 0);
    // An entry that merely starts with the name is no match: for "sup" against "sup1" all three
    // characters agree, e[3] is '1', order is 1 and the search goes on to the left, where "sup"
    // stands.
    if (order == 0) return ENTITIES[mid].ch;
    if (order < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return 0;
}

// The table by character, for the name of a changed letter.
struct ByCharacter {
  // Indices into ENTITIES in rising order of character. A uint8_t holds indices up to 255, so a
  // table of more than 256 entries needs a wider type here.
  uint8_t order[ENTITY_COUNT];
  ByCharacter() {
    for (size_t i = 0; i < ENTITY_COUNT; ++i) {
      // Insertion sort: larger characters move one place up until the slot for entry i is free.
      // Only slots below i are read, and those are already filled.
      size_t k = i;
      for (; k > 0 && ENTITIES[order[k - 1]].ch > ENTITIES[i].ch; --k) order[k] = order[k - 1];
      order[k] = static_cast<uint8_t>(i);
    }
  }
};

// Searches through the sorted indices, which are built once, on the first call. Null means that
// the character has no name in the table, and Text then writes a numeric reference instead.
const char* EntityName(char16_t c) {
  static const ByCharacter index;
  size_t lo = 0;
  size_t hi = ENTITY_COUNT;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Entity& e = ENTITIES[index.order[mid]];
    if (e.ch == c) return e.name;
    if (e.ch < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// The elements whose start or end tag breaks the text (a block, a line
// break), sorted.
constexpr const char* BLOCKS[] = {
    "address", "article", "aside", "blockquote", "br", "caption", "dd", "details", "dialog", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
    "li", "main", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead",
    "tr", "ul",
};
constexpr size_t TAG_NAME_LIMIT = 16;

constexpr size_t BLOCK_COUNT = sizeof BLOCKS / sizeof BLOCKS[0];

// Where the names of each first letter start in BLOCKS.
struct BlockIndex {
  // The names of a letter are the range first[letter] to first[letter + 1]; the 27th value closes
  // the range of 'z'. For 'b' that is 3 to 5: "blockquote" and "br".
  uint8_t first[27];
  BlockIndex() : first() {
    // b only moves forward, which relies on BLOCKS being sorted. A letter without names gets the
    // same start as the next one, so its range is empty.
    size_t b = 0;
    for (int letter = 0; letter <= 26; ++letter) {
      while (b < BLOCK_COUNT && BLOCKS[b][0] - 'a' < letter) ++b;
      first[letter] = static_cast<uint8_t>(b);
    }
  }
};

// Compares without regard to ASCII case. The name must have at least one character, which Markup
// ensures by calling only after it has seen a letter.
bool IsBlock(const char* name, size_t n) {
  static const BlockIndex index;
  const int letter = (name[0] | 0x20) - 'a';
  if (n > TAG_NAME_LIMIT || letter < 0 || letter >= 26) return false;
  for (size_t b = index.first[letter]; b < index.first[letter + 1]; ++b) {
    const char* block = BLOCKS[b];
    // The range already settles the first letter, so comparing starts at the second. The loop
    // stops at a block name's NUL at the latest, and block[n] is looked at only when all n
    // characters agreed; "t" therefore does not match "tr".
    size_t i = 1;
    while (i < n && block[i] == ((name[i] >= 'A' && name[i] <= 'Z') ? name[i] + 32 : name[i])) ++i;
    if (i == n && block[n] == 0) return true;
  }
  return false;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The header's offsets, in the order of OFFSET_KEYS.
enum { START_HTML, END_HTML, START_FRAGMENT, END_FRAGMENT, START_SELECTION, END_SELECTION, OFFSETS };
constexpr const char* OFFSET_KEYS[OFFSETS] = {"StartHTML",     "EndHTML",        "StartFragment",
                                              "EndFragment",   "StartSelection", "EndSelection"};
// An offset's digits: the 32-bit offsets of the format.
constexpr size_t OFFSET_DIGITS = 10;

// One header offset, as read from the block and as it will be written. The field and width locate
// its digits, so that WriteOffsets can overwrite them in place.
struct Offset {
  bool present;
  size_t field;  // where its digits start
  size_t width;  // how many there are
  size_t value;
  size_t result;  // its value in the result, before the header's own change
};

struct Header {
  Offset offsets[OFFSETS];
  size_t end;  // where the header's lines end
};

// The header's lines: "Key:value" each, up to the first line that starts
// with anything else; the offsets in order and within the block.
bool ReadHeader(const char* block, size_t size, Header* h) {
  *h = Header{};
  bool version = false;
  size_t i = 0;
  while (i < size && IsAsciiLetter(block[i])) {
    const size_t key = i;
    while (i < size && IsAsciiLetter(block[i])) ++i;
    // A line that starts with a letter must be a complete "Key:value" line with a line end; a
    // missing colon or a block that stops inside the value is refused.
    if (i == size || block[i] != ':') return false;
    const size_t keyLength = i - key;
    const size_t value = ++i;
    while (i < size && block[i] != '\r' && block[i] != '\n') ++i;
    if (i == size) return false;
    const size_t valueEnd = i;
    // Takes CR, LF or CR LF as one line end.
    if (block[i] == '\r') ++i;
    if (i < size && block[i] == '\n') ++i;
    // The version line must be there, but its value is not looked at. Keys that are neither this
    // nor an offset are passed over.
    if (keyLength == 7 && memcmp(block + key, "Version", 7) == 0) version = true;
    for (int k = 0; k < OFFSETS; ++k) {
      if (strlen(OFFSET_KEYS[k]) != keyLength || memcmp(OFFSET_KEYS[k], block + key, keyLength) != 0) continue;
      Offset& o = h->offsets[k];
      const size_t width = valueEnd - value;
      // Refuses a repeated key, an empty value and one of more than ten characters.
      if (o.present || width == 0 || width > OFFSET_DIGITS) return false;
      size_t v = 0;
      for (size_t d = value; d < valueEnd; ++d) {
        // Digits only, so a value such as "-1" makes the whole header unreadable.
        if (!IsDigit(block[d])) return false;
        v = v * 10 + static_cast<size_t>(block[d] - '0');
      }
      o = Offset{true, value, width, v, 0};
    }
  }
  h->end = i;
  const Offset* o = h->offsets;
  // The selection's two offsets are optional, but one without the other is refused.
  if (!version || !o[START_HTML].present || !o[END_HTML].present || !o[START_FRAGMENT].present ||
      !o[END_FRAGMENT].present || o[START_SELECTION].present != o[END_SELECTION].present) {
    return false;
  }
  // Keeps the chain header end <= StartHTML <= StartFragment <= EndFragment <= EndHTML <= size.
  // HtmlWalk makes pointers from these values without checking again, and WriteOffsets relies on
  // every offset lying behind the header. Equal values are allowed, so a fragment may be empty.
  if (o[START_HTML].value < h->end || o[START_HTML].value > o[START_FRAGMENT].value ||
      o[START_FRAGMENT].value > o[END_FRAGMENT].value || o[END_FRAGMENT].value > o[END_HTML].value ||
      o[END_HTML].value > size) {
    return false;
  }
  // A selection has to lie within the fragment. It has no say in what is changed: the text is that
  // of the fragment.
  if (o[START_SELECTION].present &&
      (o[START_SELECTION].value < o[START_FRAGMENT].value || o[START_SELECTION].value > o[END_SELECTION].value ||
       o[END_SELECTION].value > o[END_FRAGMENT].value)) {
    return false;
  }
  return true;
}

// How a unit of text stands in the source, for writing its new value.
enum class Form { UTF8, DECIMAL, HEX, NAMED };

// One pass over the HTML. The block, header and letters are borrowed and must outlive the walk;
// `out` is null when the text is only read. Each step either moves p_ past what it has read or
// returns false, which ends the walk.
class HtmlWalk {
 public:
  HtmlWalk(const char* block, Header& header, rich::Letters& letters, rich::Output* out)
      : block_(block), header_(header), letters_(letters), out_(out) {
    const Offset* o = header.offsets;
    p_ = block + o[START_HTML].value;
    end_ = block + o[END_HTML].value;
    fragment_ = block + o[START_FRAGMENT].value;
    fragmentEnd_ = block + o[END_FRAGMENT].value;
  }

  bool Run() {
    // Sets next_ before the first step, since the steps use it as their limit, and records the
    // offsets that stand at StartHTML itself.
    Mark();
    while (true) {
      // p_ never passes the next offset: runs stop there and markup may
      // not cross it.
      if (p_ == next_) Mark();
      // Tested after Mark, so that offsets equal to EndHTML are recorded before the walk ends.
      if (p_ >= end_) return true;
      // Markup outside the fragment is parsed too, because a tag or comment has to be followed to
      // its end to know where the next one starts; its text is just not handed to the letters.
      const bool text = p_ >= fragment_ && p_ < fragmentEnd_;
      const char c = *p_;
      bool ok = true;
      if (c == '<') {
        ok = Markup(text);
      } else if (c == '&') {
        ok = Reference(text);
      } else if (static_cast<unsigned char>(c) < 0x80) {
        ok = AsciiRun(text);
      } else {
        ok = Utf8(text);
      }
      if (!ok) return false;
    }
  }

 private:
  // Notes where each offset that stands at p_ lands in the result, and
  // finds the next one.
  void Mark() {
    // Several offsets may stand at the same place, so all are compared. Position is asked before
    // anything at p_ is replaced, so the answer covers just the changes made before it.
    for (Offset& o : header_.offsets) {
      if (o.present && block_ + o.value == p_) o.result = out_ != nullptr ? out_->Position(p_) : o.value;
    }
    // The nearest offset after p_, or EndHTML when there is none. While p_ is before end_, next_
    // is therefore at least one byte ahead.
    next_ = end_;
    for (const Offset& o : header_.offsets) {
      if (o.present && block_ + o.value > p_ && block_ + o.value < next_) next_ = block_ + o.value;
    }
  }

  // [p_, to) is one piece of markup: it must not cross an offset.
  bool Skip(const char* to) {
    // Ending exactly on an offset is fine: Run then marks it. An offset inside a tag or a
    // reference would have no clear place in the result.
    if (to > next_) return false;
    p_ = to;
    return true;
  }

  // Where `what` (`n` bytes) next starts at or after `from`; null when not.
  const char* Find(const char* from, const char* what, size_t n) const {
    for (const char* q = from; end_ - q >= static_cast<ptrdiff_t>(n); ++q) {
      // Jumps to the next first byte and compares the rest only there, once enough bytes are known
      // to remain.
      q = static_cast<const char*>(memchr(q, what[0], static_cast<size_t>(end_ - q)));
      if (q == nullptr || end_ - q < static_cast<ptrdiff_t>(n)) return nullptr;
      if (memcmp(q, what, n) == 0) return q;
    }
    return nullptr;
  }

  bool Markup(bool text) {
    const char* q = p_ + 1;
    // Comments and CDATA sections come before the general "<!" case, because they may contain a
    // '>' that does not end them, as in "<!-- a > b -->".
    if (end_ - p_ >= 4 && memcmp(p_, "<!--", 4) == 0) {
      const char* close = Find(p_ + 4, "-->", 3);
      return close != nullptr && Skip(close + 3);
    }
    if (end_ - p_ >= 9 && memcmp(p_, "<![CDATA[", 9) == 0) {
      const char* close = Find(p_ + 9, "]]>", 3);
      return close != nullptr && Skip(close + 3);
    }
    if (q < end_ && (*q == '!' || *q == '?')) {
      const char* close = Find(q, ">", 1);
      return close != nullptr && Skip(close + 1);
    }
    const bool endTag = q < end_ && *q == '/';
    if (endTag) ++q;
    // So "a < b" stays readable. For "</" without a letter only the '<' is taken, and the '/' is
    // read as text in the next step.
    if (q == end_ || !IsAsciiLetter(*q)) {
      // A '<' that starts no markup is text.
      ++p_;
      return !text || letters_.Fixed('<');
    }
    const char* name = q;
    while (q < end_ && (IsAlnum(*q) || *q == '-' || *q == ':')) ++q;
    const size_t nameLength = static_cast<size_t>(q - name);
    // A '>' within quotes does not end the tag: in <a title="x > y"> the first one is skipped and
    // the second ends it.
    char quote = 0;
    for (; q < end_; ++q) {
      if (quote != 0) {
        if (*q == quote) quote = 0;
      } else if (*q == '"' || *q == '\'') {
        quote = *q;
      } else if (*q == '>') {
        break;
      }
    }
    // A tag that never closes makes the block unreadable.
    if (q == end_) return false;
    const bool selfClosing = q[-1] == '/';
    if (!Skip(q + 1)) return false;
    // A block tag counts as a line break between the texts around it. Other tags hand nothing to
    // the letters, so in "wo<b>rd</b>" the four letters follow each other directly.
    if (text && IsBlock(name, nameLength) && !letters_.Fixed('\n')) return false;
    if (endTag || selfClosing) return true;
    const bool script = nameLength == 6 && rich::SameWord(name, "script", 6);
    const bool style = nameLength == 5 && rich::SameWord(name, "style", 5);
    if (!script && !style) return true;
    // Raw text up to the element's end tag, which is then read as a tag.
    for (const char* r = p_; (r = Find(r, "</", 2)) != nullptr; r += 2) {
      // The length test comes first because the last test reads the byte after the name. That byte
      // keeps "</scripts>" from ending a script.
      if (end_ - r >= static_cast<ptrdiff_t>(2 + nameLength + 1) &&
          rich::SameWord(r + 2, script ? "script" : "style", nameLength) &&
          !IsAlnum(r[2 + nameLength])) {
        // Stops before the end tag, so the next step of Run reads it like any other tag. The raw
        // content in between is never handed to the letters.
        return Skip(r);
      }
    }
    return false;
  }

  bool AsciiRun(bool text) {
    // The run is bounded by next_, not by end_, so that Run can mark an offset in the middle of
    // plain text.
    const char* q = rich::RunEnd<'<', '&'>(p_, next_);
    const char* from = p_;
    p_ = q;
    if (!text) return true;
    const size_t n = static_cast<size_t>(q - from);
    // Hands over the whole run at once: in the output's bytes when changing, in the source's own
    // when only reading. Null from At ends the walk.
    if (letters_.Runs()) {
      char* at = letters_.Changing() ? out_->At(from) : const_cast<char*>(from);
      return at != nullptr && letters_.AsciiRun(at, n);
    }
    // Otherwise byte by byte through Text, whose Replace can also write a new value that takes
    // more bytes than the old one.
    for (size_t i = 0; i < n; ++i) {
      if (!Text(static_cast<unsigned char>(from[i]), from + i, from + i + 1, Form::UTF8)) return false;
    }
    return true;
  }

  // One UTF-8 sequence of two to four bytes: well formed, no surrogate, not
  // crossing an offset.
  bool Utf8(bool text) {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const size_t room = static_cast<size_t>(next_ - p_);
    uint32_t c = 0;
    size_t n = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms and F5 upwards would exceed U+10FFFF; like a stray
    // continuation byte they fall through to the refusal.
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
      n = 2, c = s[0] & 0x1F, least = 0x80;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
      n = 3, c = s[0] & 0x0F, least = 0x800;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
      n = 4, c = s[0] & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (room < n) return false;
    for (size_t i = 1; i < n; ++i) {
      if ((s[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 << 6 | 0x29 =
      // U+00E9.
      c = (c << 6) | (s[i] & 0x3F);
    }
    // `least` catches overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
    // F4 90 80 80 decodes to 0x110000 and fails the upper limit.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    const char* from = p_;
    p_ += n;
    if (!text) return true;
    return CodePoint(c, from, p_, Form::UTF8);
  }

  // A character of the text; one outside the Basic Multilingual Plane is two
  // units that no rule changes.
  bool CodePoint(uint32_t c, const char* from, const char* to, Form form) {
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which gives the units D83D and DE00. Nothing is replaced,
      // so the source keeps its own spelling of the character.
      return letters_.Fixed(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))) &&
             letters_.Fixed(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    return Text(static_cast<char16_t>(c), from, to, form);
  }

  // Takes one unit through the case rules; [from, to) is its spelling in the source, which a
  // changed value replaces in the same form.
  bool Text(char16_t c, const char* from, const char* to, Form form) {
    char16_t changed = 0;
    if (!letters_.Unit(c, &changed)) return false;
    // An unchanged unit keeps its source bytes exactly, including a reference's leading zeros.
    if (changed == c || !letters_.Changing()) return true;
    // Enough for the longest spelling: '&', a name of eight letters and ';' make ten bytes.
    char buf[16];
    size_t k = 0;
    // "&eacute;" changed to U+00C9 becomes "&Eacute;". A changed value without a name falls
    // through to the decimal form: U+0191 would be written "&#401;".
    const char* name = form == Form::NAMED ? EntityName(changed) : nullptr;
    if (form == Form::UTF8) {
      k = Utf8Bytes(changed, buf);
    } else if (name != nullptr) {
      buf[k++] = '&';
      const size_t n = strlen(name);
      memcpy(buf + k, name, n);
      k += n;
      buf[k++] = ';';
    } else if (form == Form::HEX) {
      static const char LOWER[] = "0123456789abcdef";
      static const char UPPER[] = "0123456789ABCDEF";
      // Keeps the look of the source: "&#xe9;" becomes "&#xc9;" and "&#XE9;" becomes "&#XC9;".
      const char* digits = upperHex_ ? UPPER : LOWER;
      buf[k++] = '&';
      buf[k++] = '#';
      buf[k++] = hexMark_;
      bool started = false;
      for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned d = (changed >> shift) & 15u;
        // Leading zeros are dropped; the test for shift 0 makes sure of at least one digit.
        if (d != 0 || started || shift == 0) {
          buf[k++] = digits[d];
          started = true;
        }
      }
      buf[k++] = ';';
    } else {
      buf[k++] = '&';
      buf[k++] = '#';
      k += rich::WriteDecimal(changed, buf + k);
      buf[k++] = ';';
    }
    return out_->Replace(from, to, buf, k);
  }

  // Three bytes are enough for any single unit. U+0178 takes the second branch: 0x178 >> 6 is 5
  // and the low six bits are 0x38, which gives C5 B8.
  static size_t Utf8Bytes(char16_t c, char* out) {
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      return 1;
    }
    if (c < 0x800) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }

  // A character reference: numeric (decimal or hex) or named, with its ';';
  // an '&' that starts none is text.
  bool Reference(bool text) {
    const char* from = p_;
    const char* q = p_ + 1;
    if (q < end_ && *q == '#') {
      ++q;
      const bool hex = q < end_ && (*q == 'x' || *q == 'X');
      if (hex) {
        hexMark_ = *q;
        ++q;
      }
      const char* digits = q;
      uint32_t c = 0;
      bool upper = false;
      while (q < end_ && (hex ? HexValue(*q) >= 0 : IsDigit(*q))) {
        // Tested before a ninth digit is added: eight digits, decimal or hex, fit into 32 bits, so
        // c cannot overflow.
        if (q - digits == 8) return false;
        c = c * (hex ? 16 : 10) + static_cast<uint32_t>(HexValue(*q));
        if (*q >= 'A' && *q <= 'F') upper = true;
        ++q;
      }
      if (q == digits || q == end_ || *q != ';') return false;
      // Zero, surrogates and values past U+10FFFF are refused, as Utf8 refuses bad sequences;
      // CodePoint relies on it.
      if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
      if (!Skip(q + 1)) return false;
      if (!text) return true;
      // Set just before use, since Text reads upperHex_ and hexMark_ for the reference at hand.
      upperHex_ = upper;
      return CodePoint(c, from, p_, hex ? Form::HEX : Form::DECIMAL);
    }
    const char* name = q;
    while (q < end_ && IsAlnum(*q) && static_cast<size_t>(q - name) <= ENTITY_NAME_LIMIT) ++q;
    // An '&' followed by no letter or digit, as in "a & b", is one character of text.
    if (q == name) {
      ++p_;
      return !text || letters_.Fixed('&');
    }
    // A name without its ';', or one the table lacks, cannot be read for sure.
    if (q == end_ || *q != ';') return false;
    // The scan takes at most nine characters, one more than the longest name, so an overlong name
    // finds no entry or no ';' behind it. "AT&T" is refused for its missing ';'.
    const char16_t c = FindEntity(name, static_cast<size_t>(q - name));
    if (c == 0 || !Skip(q + 1)) return false;
    if (!text) return true;
    return Text(c, from, p_, Form::NAMED);
  }

  const char* const block_;
  Header& header_;
  rich::Letters& letters_;
  rich::Output* const out_;
  const char* p_;
  const char* end_;
  const char* fragment_;
  const char* fragmentEnd_;
  const char* next_ = nullptr;
  bool upperHex_ = false;
  char hexMark_ = 'x';
};

// Writes the offsets' new values into the result's header: in their fields'
// widths, zero-padded, or all of them wider when one no longer fits there.
bool WriteOffsets(Header& h, RichBytes* result) {
  // Wider fields push everything behind the header back, which raises every offset and may make
  // another one too long, so the widths are worked out again with the new shift.
  size_t widths[OFFSETS] = {};
  size_t shift = 0;
  for (int round = 0; round < 3; ++round) {
    size_t grown = 0;
    for (int k = 0; k < OFFSETS; ++k) {
      const Offset& o = h.offsets[k];
      if (!o.present) continue;
      size_t digits = 1;
      for (size_t v = (o.result + shift) / 10; v != 0; v /= 10) ++digits;
      // A field that is too narrow gets the full ten digits and the others keep their width. With
      // width 3 and result 1002 the header grows by 7; the next round has 1009, still four digits,
      // so the growth stays 7 and the field becomes "0000001009".
      widths[k] = digits > o.width ? OFFSET_DIGITS : o.width;
      grown += widths[k] - o.width;
    }
    if (grown == shift) break;
    shift = grown;
  }
  char* data = result->data;
  size_t size = result->size;
  if (shift != 0) {
    // On failure the old bytes stay in `result`, and Walk frees them.
    auto* wider = static_cast<char*>(HeapAllocate(size + shift + 1));
    if (wider == nullptr) return false;
    // The header, field by field in their order in it, then the rest.
    size_t from = 0;
    size_t to = 0;
    // The old places are needed to copy from while h.offsets takes the new ones. They hold for the
    // result too, as nothing before StartHTML is replaced.
    Offset old[OFFSETS];
    memcpy(old, h.offsets, sizeof old);
    for (size_t pass = 0; pass < OFFSETS; ++pass) {
      int next = -1;
      // Header lines may come in any order, so each pass picks the nearest field not yet copied;
      // `from` lies behind the last one, which rules out those already done.
      for (int k = 0; k < OFFSETS; ++k) {
        if (old[k].present && old[k].field >= from && (next < 0 || old[k].field < old[next].field)) next = k;
      }
      if (next < 0) break;
      memcpy(wider + to, data + from, old[next].field - from);
      to += old[next].field - from;
      from = old[next].field + old[next].width;
      h.offsets[next].field = to;
      h.offsets[next].width = widths[next];
      to += widths[next];
    }
    // Copies one byte beyond `size` as well, so the finished result must have a readable byte
    // there.
    memcpy(wider + to, data + from, size - from + 1);
    free(data);
    data = wider;
    size += shift;
  }
  for (const Offset& o : h.offsets) {
    if (!o.present) continue;
    size_t v = o.result + shift;
    // Fills the field from its last digit to its first; once v is 0 the rest become zeros.
    for (size_t i = o.width; i-- > 0; v /= 10) data[o.field + i] = static_cast<char>('0' + v % 10);
  }
  result->data = data;
  result->size = size;
  return true;
}

bool Walk(const char* html, size_t size, bool changing, CaseChange change, RichBytes* result, RichReading* reading) {
  // Both outputs are emptied first, so a caller finds no stale pointer after a failure.
  if (result != nullptr) *result = RichBytes{nullptr, 0};
  if (reading != nullptr) *reading = RichReading{nullptr, 0};
  if (html == nullptr || size > RICH_TEXT_LIMIT_BYTES) return false;
  Header header;
  if (!ReadHeader(html, size, &header)) return false;
  rich::Reading text(reading != nullptr ? size : 0);
  if (reading != nullptr && !text.Ok()) return false;
  rich::Letters letters(changing, change, reading != nullptr ? &text : nullptr);
  if (!changing) {
    HtmlWalk walk(html, header, letters, nullptr);
    if (!walk.Run()) return false;
  } else {
    rich::Output out(html, size);
    if (!out.Ok()) return false;
    HtmlWalk walk(html, header, letters, &out);
    // Finish must come after the whole walk and before WriteOffsets, which works on the finished
    // bytes and may exchange them for a larger buffer.
    if (!walk.Run() || !out.Finish(result)) return false;
    if (!WriteOffsets(header, result)) {
      free(result->data);
      *result = RichBytes{nullptr, 0};
      return false;
    }
  }
  // Reached only on success, so the reading stays empty whenever the call fails.
  if (reading != nullptr) text.Finish(reading);
  return true;
}

}  // namespace

// The result is required and the reading is optional; with both, one walk fills them together.
bool ChangeHtmlCase(const char* html, size_t size, CaseChange change, RichBytes* result, RichReading* reading) {
  if (result == nullptr) return false;
  return Walk(html, size, true, change, result, reading);
}

bool ReadHtmlText(const char* html, size_t size, RichReading* reading) {
  if (reading == nullptr) return false;
  // The case passed here has no effect on the block: without `changing` there is no Output, and
  // Text returns before it writes.
  return Walk(html, size, false, CaseChange::UPPER, nullptr, reading);
}
