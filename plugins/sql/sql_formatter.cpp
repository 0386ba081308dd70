// The SQL formatter's single pass. Each token decides what goes in front of
// it from the previous token's class, the separator that token owes, three
// flags left by recent keywords, the stack of open parentheses and whether a
// word is a keyword; besides, the pass reads the script as SQL*Plus does
// (where a statement may begin, whether it is a PL/SQL block) so that
// command lines keep their lines and the layout never makes a line that
// SQL*Plus would read differently. Nothing is parsed.
#include "plugins/sql/sql_formatter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "plugins/sql/sql_chars.h"

namespace {

// The keywords that the layout rules name; every other word is None.
enum class Role {
  None,
  Select,
  Into,
  Where,
  Order,
  Having,
  Union,
  Set,
  For,
  Insert,
  Delete,
  Create,
  Alter,
  From,
  Update,
  And,
  Or,
  Between,
  If,
  Then,
  Else,
  Elsif,
};

// Case-insensitive equality with a lower-case literal of the same length.
bool Is(const unsigned char* p, const char* lower) {
  for (; *lower; ++p, ++lower)
    if (SqlFoldLower(*p) != static_cast<unsigned char>(*lower)) return false;
  return true;
}

Role RoleOf(const unsigned char* p, int n) {
  switch (n) {
    case 2:
      if (Is(p, "or")) return Role::Or;
      if (Is(p, "if")) return Role::If;
      break;
    case 3:
      if (Is(p, "for")) return Role::For;
      if (Is(p, "set")) return Role::Set;
      if (Is(p, "and")) return Role::And;
      break;
    case 4:
      if (Is(p, "into")) return Role::Into;
      if (Is(p, "from")) return Role::From;
      if (Is(p, "then")) return Role::Then;
      if (Is(p, "else")) return Role::Else;
      break;
    case 5:
      if (Is(p, "where")) return Role::Where;
      if (Is(p, "order")) return Role::Order;
      if (Is(p, "union")) return Role::Union;
      if (Is(p, "alter")) return Role::Alter;
      if (Is(p, "elsif")) return Role::Elsif;
      break;
    case 6:
      if (Is(p, "select")) return Role::Select;
      if (Is(p, "having")) return Role::Having;
      if (Is(p, "insert")) return Role::Insert;
      if (Is(p, "delete")) return Role::Delete;
      if (Is(p, "create")) return Role::Create;
      if (Is(p, "update")) return Role::Update;
      break;
    case 7:
      if (Is(p, "between")) return Role::Between;
      break;
  }
  return Role::None;
}

enum class Separator { None, Blank, LineFeed };

// The closing delimiter of an alternative-quoted literal q'[...]'.
unsigned char ClosingDelimiter(unsigned char open) {
  switch (open) {
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    case '(':
      return ')';
    default:
      return open;
  }
}

// SQL*Plus commands that a line can begin with, each with the fewest letters
// SQL*Plus takes as its abbreviation.
struct SqlPlusCommand {
  const char* name;
  int length;
  int fewest;
};
const SqlPlusCommand SQLPLUS_COMMANDS[] = {
    {"accept", 6, 3},    {"break", 5, 3},     {"btitle", 6, 3},   {"clear", 5, 2},      {"column", 6, 3},
    {"compute", 7, 4},   {"connect", 7, 4},   {"define", 6, 3},   {"describe", 8, 4},   {"disconnect", 10, 4},
    {"execute", 7, 4},   {"exit", 4, 4},      {"host", 4, 2},     {"pause", 5, 3},      {"print", 5, 3},
    {"prompt", 6, 3},    {"quit", 4, 4},      {"remark", 6, 3},   {"repfooter", 9, 4},  {"repheader", 9, 4},
    {"set", 3, 3},       {"show", 4, 3},      {"spool", 5, 3},    {"start", 5, 3},      {"store", 5, 5},
    {"timing", 6, 4},    {"ttitle", 6, 3},    {"undefine", 8, 5}, {"variable", 8, 3},   {"whenever", 8, 8},
};

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the n letters at p name a SQL*Plus command, in full or cut short.
bool IsSqlPlusCommand(const unsigned char* p, int n) {
  if (n < 2 || n > 10) return false;
  unsigned char first = SqlFoldLower(p[0]);
  for (const SqlPlusCommand& c : SQLPLUS_COMMANDS) {
    if (static_cast<unsigned char>(c.name[0]) != first || n < c.fewest || n > c.length) continue;
    int i = 1;
    while (i < n && SqlFoldLower(p[i]) == static_cast<unsigned char>(c.name[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

// After "set", these words make the line SQL (set transaction ..., set role
// ..., set constraints ...), not a SQL*Plus setting.
bool IsSetOfSql(const unsigned char* p, int n) {
  switch (n) {
    case 4:
      return Is(p, "role");
    case 10:
      return Is(p, "constraint");
    case 11:
      return Is(p, "transaction") || Is(p, "constraints");
  }
  return false;
}

// Where SQL*Plus stands in the first words of a statement while it decides
// whether the statement is a PL/SQL block (ended only by a slash line).
enum class BlockScan : unsigned char { Off, First, AfterCreate, AfterOr, AfterReplace, AfterEdition };

bool IsProgramUnit(const unsigned char* p, int n) {
  switch (n) {
    case 4:
      return Is(p, "type");
    case 7:
      return Is(p, "package") || Is(p, "trigger") || Is(p, "library");
    case 8:
      return Is(p, "function");
    case 9:
      return Is(p, "procedure");
  }
  return false;
}

bool IsEdition(const unsigned char* p, int n) {
  return (n == 11 && Is(p, "editionable")) || (n == 14 && Is(p, "noneditionable"));
}

// The first '\n' or '\r' from p on, or end. "--" comments are long runs of
// other bytes: eight of them are looked at in one step.
inline const unsigned char* LineBreakAt(const unsigned char* p, const unsigned char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // High bit of each byte that equals '\n' or '\r', and of no other.
    const std::uint64_t lf = w ^ (ones * '\n');
    const std::uint64_t cr = w ^ (ones * '\r');
    const std::uint64_t found = (~(((lf & low7) + low7) | lf) | ~(((cr & low7) + low7) | cr)) & ~low7;
    if (found) return p + __builtin_ctzll(found) / 8;
    p += 8;
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// Whether the n bytes at a (which has room for eight) are those at b, in a
// text that ends at end. Most words are short: those are one compare of
// eight bytes, the bytes past the word masked off, instead of a call.
inline bool SameWord(const unsigned char* a, const unsigned char* b, int n, const unsigned char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (n <= 8 && end - b >= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const std::uint64_t mask = n == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
    return ((x ^ y) & mask) == 0;
  }
#else
  (void)end;
#endif
  return std::memcmp(a, b, std::size_t(n)) == 0;
}

const char BLANKS[] = "                                                                ";
const int BLANKS_LENGTH = sizeof BLANKS - 1;

const int MEMO_SLOTS = 1024;
const int MEMO_WORD_MAX = 30;

// The output of one pass: characters go through a cursor straight into a
// block reserved for about as much text as the input, which becomes the
// result at the end. An append is then a compare and a store, where the
// string's own appends check its header and terminate it every time.
class Output {
 public:
  explicit Output(std::size_t expected) {
    std::size_t n = expected + expected / 8 + 64;
    if (n > std::size_t(RSTRING_MAX_LENGTH)) n = std::size_t(RSTRING_MAX_LENGTH);
    block_.reserve(int(n));
    Refresh(0);
  }

  int length() const { return int(end_ - begin_); }
  const char* c_str() const { return begin_; }
  // The last character, or 0 when there is none yet.
  unsigned char last() const { return end_ == begin_ ? 0 : static_cast<unsigned char>(end_[-1]); }

  void append(char c) {
    if (end_ == limit_) Grow(1);
    *end_++ = c;
  }
  void append(const char* p, int n) {
    if (limit_ - end_ < n) Grow(std::size_t(n));
    std::memcpy(end_, p, std::size_t(n));
    end_ += n;
  }
  // Room for n more characters, written at the pointer returned and then
  // counted with advance().
  char* end(int n) {
    if (limit_ - end_ < n) Grow(std::size_t(n));
    return end_;
  }
  void advance(int n) { end_ += n; }
  void set_length(int n) { end_ = begin_ + n; }
  void insert(int pos, char c) {
    append(c);
    std::memmove(begin_ + pos + 1, begin_ + pos, std::size_t(end_ - begin_ - pos - 1));
    begin_[pos] = c;
  }
  rstring Finish() {
    block_.set_length(length());
    return block_;
  }

 private:
  // The string's own limit; the room doubles each time it runs out.
  void Grow(std::size_t n) {
    const std::size_t used = std::size_t(end_ - begin_);
    if (n > std::size_t(RSTRING_MAX_LENGTH) - used) throw rstring_too_long();
    std::size_t room = 2 * std::size_t(limit_ - begin_);
    if (room < used + n) room = used + n;
    if (room > std::size_t(RSTRING_MAX_LENGTH)) room = std::size_t(RSTRING_MAX_LENGTH);
    block_.set_length(int(used));
    block_.reserve(int(room));
    Refresh(used);
  }
  void Refresh(std::size_t used) {
    begin_ = block_.data();
    end_ = begin_ + used;
    limit_ = begin_ + (block_.capacity() - BLOCK_OVERHEAD);
  }

  // What a block's capacity counts besides the characters: header and
  // terminator.
  static const int BLOCK_OVERHEAD = 13;

  rstring block_;
  char* begin_;
  char* end_;
  char* limit_;
};

// The state of one format call; none of it outlives the call.
// What the layout carries past a slash line besides what every slash line
// leaves behind: the open parentheses and the keyword flags.
struct Carried {
  std::vector<ParenKind> parens;
  bool betweenOpen = false;
  bool afterFor = false;
  bool afterDelete = false;
  bool operator==(const Carried& o) const {
    return parens == o.parens && betweenOpen == o.betweenOpen && afterFor == o.afterFor && afterDelete == o.afterDelete;
  }
};

class Pass {
 public:
  // `expected` is about how many bytes of the text the run will read.
  Pass(const SqlFormatter& settings, const unsigned char* text, std::size_t size, std::size_t expected)
      : settings_(settings), begin_(text), end_(text + size), start_(text), out_(expected) {}

  rstring Run();

  // Starts right behind a slash line that ends at `at`, as if the text
  // before it had been formatted and left `carried`. The output then begins
  // with the slash line's own characters, which seed() counts, so that every
  // rule that looks at the end of the output sees what it would have seen.
  void StartAfterSlashLine(const unsigned char* at, const Carried& carried) {
    start_ = at;
    Break();
    out_.append('/');
    seed_ = out_.length();
    pending_ = Separator::LineFeed;
    prev_ = TokenClass::SlashLine;
    parenStack_ = carried.parens;
    betweenOpen_ = carried.betweenOpen;
    afterFor_ = carried.afterFor;
    afterDelete_ = carried.afterDelete;
  }
  // Ends the run at the first of these line ends (sorted) at which a slash
  // line ends; stopped() tells which, or -1 when the run reached the end.
  void StopAt(const unsigned char* const* stops, int count) {
    stops_ = stops;
    stopCount_ = count;
  }
  int stopped() const { return stopped_; }
  int seed() const { return seed_; }
  Carried Carry() const { return Carried{parenStack_, betweenOpen_, afterFor_, afterDelete_}; }

 private:
  const unsigned char* Word(const unsigned char* s);
  const unsigned char* WordEnd(const unsigned char* s) const;
  // '$' begins a word only before '$' or a letter: $if, $$plsql_unit.
  bool BeginsWord(const unsigned char* s) const {
    return SqlIs(*s, SQL_WORD_START) || (*s == '$' && end_ - s >= 2 && (s[1] == '$' || SqlIs(s[1], SQL_LETTER)));
  }
  bool StartsLine(Role role) const;
  bool IsKeyword(const unsigned char* b, int n, Role* role);
  void ScanBlock(const unsigned char* b, int n);
  bool CommandWordAtLineStart(const unsigned char* b, const unsigned char* e, int before);
  const unsigned char* Literal(const unsigned char* s);
  const unsigned char* BlockComment(const unsigned char* s);
  const unsigned char* Comment(const unsigned char* s);
  bool AtInputLineStart(const unsigned char* s) const;
  const unsigned char* CommandLineEnd(const unsigned char* s, bool* open) const;
  bool IsSlashLine(const unsigned char* s, const unsigned char** lineEnd) const;
  bool RestOfLineBlank(const unsigned char* s) const;
  void CloseParen();
  void Ampersand(const unsigned char* s);
  void OtherChar(const unsigned char* s);

  // Every line break the formatter makes goes through here; line breaks
  // inside literals, comments and command lines are copied as they stand.
  void Break() {
    if (settings_.crlfLineBreaks) out_.append('\r');
    out_.append('\n');
  }
  void AppendPending();
  // The line feed that keeps a slash line's '/' alone on its line, and an
  // ordinary '/' at the end of its line there.
  void BreakAfterSlashLine() {
    if (prev_ == TokenClass::SlashLine || breakOwed_) Break();
  }
  bool OutputEndsLine() const {
    return out_.length() == 0 || out_.last() == '\n';
  }
  bool OutputAtLineStart() const;
  void Indent();
  void AppendWord(const unsigned char* b, int n, std::int32_t mode);
  bool TopIsPlain() const { return !parenStack_.empty() && parenStack_.back() == ParenKind::Plain; }
  // Every token but comments and command lines ends the statement's start.
  void Code() {
    atStatementStart_ = false;
    blockScan_ = BlockScan::Off;
  }
  void StatementEnds() {
    atStatementStart_ = true;
    blockScan_ = BlockScan::First;
  }

  const SqlFormatter& settings_;
  const unsigned char* const begin_;
  const unsigned char* const end_;
  const unsigned char* start_;
  const unsigned char* const* stops_ = nullptr;
  int stopCount_ = 0;
  int nextStop_ = 0;
  int stopped_ = -1;
  int seed_ = 0;

  Output out_;
  TokenClass prev_ = TokenClass::Start;
  Separator pending_ = Separator::None;
  std::vector<ParenKind> parenStack_;
  bool betweenOpen_ = false;
  bool afterFor_ = false;
  bool afterDelete_ = false;
  // SQL*Plus's reading: a command line can begin only where a statement
  // can, and inside a PL/SQL block only a slash line ends the statement.
  bool atStatementStart_ = true;
  bool inBlock_ = false;
  BlockScan blockScan_ = BlockScan::First;
  // The last token stands where a line of its own would make it mean
  // something else: a command word at a line's start (the next token is
  // glued to it), or an ordinary '/' that begins a line (the next token stays
  // on that line, or the '/' would stand alone as a slash line).
  bool glueNext_ = false;
  bool slashOpen_ = false;
  bool breakOwed_ = false;
  // Where a '(' glued so stands in the output: no blank goes in front of it
  // when a subquery opens there.
  int gluedParenAt_ = -1;
  // The keyword set's answers for the words seen so far in this call:
  // scripts repeat their words, and a repeated word then costs a compare
  // instead of a descent of the tree. The set itself is asked about every
  // new word, so the answers are its own. Only the lengths start out
  // cleared: a slot of length 0 is unused (words are never empty), and the
  // rest of a slot is written before it is read.
  struct Remembered {
    bool keyword;
    Role role;
    unsigned char chars[MEMO_WORD_MAX];
  };
  unsigned char memoLength_[MEMO_SLOTS] = {};
  static_assert(MEMO_SLOTS == 1 << 10, "the slot is the hash's top ten bits");
  Remembered memo_[MEMO_SLOTS];

  // Where the last word ended in the input: a literal or '&' that starts
  // right there is glued to the word (N'...', q'[...]', emp_&suffix).
  const unsigned char* wordEnd_ = nullptr;
  // The last word as it stands in the input, for the prefix of q'[...]'.
  const unsigned char* wordBegin_ = nullptr;
};

void Pass::AppendPending() {
  if (pending_ == Separator::Blank)
    out_.append(' ');
  else if (pending_ == Separator::LineFeed)
    Break();
}

bool Pass::OutputAtLineStart() const {
  const char* b = out_.c_str();
  const char* p = b + out_.length();
  while (p > b && p[-1] == ' ') --p;
  return p == b || p[-1] == '\n';
}

void Pass::Indent() {
  // Depth has no limit, so the blanks go in chunks.
  std::size_t blanks = 2 * parenStack_.size();
  while (blanks > 0) {
    int n = blanks < std::size_t(BLANKS_LENGTH) ? int(blanks) : BLANKS_LENGTH;
    out_.append(BLANKS, n);
    blanks -= n;
  }
}

void Pass::AppendWord(const unsigned char* b, int n, std::int32_t mode) {
  // The word goes from the input straight to the output, taking its case
  // on the way.
  if (mode != Lower && mode != Upper) {
    out_.append(reinterpret_cast<const char*>(b), n);
    return;
  }
  const unsigned char* fold = mode == Lower ? SQL_CHARS.lower.data() : SQL_CHARS.upper.data();
  char* p = out_.end(n);
  for (int i = 0; i < n; ++i) p[i] = char(fold[b[i]]);
  out_.advance(n);
}

bool Pass::StartsLine(Role role) const {
  // Right after ':' or a substitution '&' the word is a variable's name
  // (:new, &&order): a line break there would take the name away from it.
  if (prev_ == TokenClass::Colon) return false;
  bool parenAllowsBreak = !TopIsPlain();
  switch (role) {
    case Role::Select:
    case Role::Into:
    case Role::Where:
    case Role::Order:
    case Role::Having:
    case Role::Union:
    case Role::Set:
    case Role::For:
    case Role::Insert:
    case Role::Delete:
    case Role::Create:
    case Role::Alter:
      return true;
    case Role::From:
      return !afterDelete_;
    case Role::Update:
      return !afterFor_;
    case Role::And:
      return parenAllowsBreak && !betweenOpen_;
    case Role::Or:
      return parenAllowsBreak && prev_ != TokenClass::Word;
    case Role::If:
    case Role::Then:
    case Role::Else:
    case Role::Elsif:
      return settings_.breakOnControlKeywords;
    case Role::Between:
    case Role::None:
      break;
  }
  return false;
}

bool Pass::IsKeyword(const unsigned char* b, int n, Role* role) {
  if (n > MEMO_WORD_MAX) {
    bool keyword = settings_.keywords.contains(reinterpret_cast<const char*>(b), n);
    *role = keyword ? RoleOf(b, n) : Role::None;
    return keyword;
  }
  // Length and outer bytes pick the slot; the whole word must match.
  unsigned h = unsigned(n) * 0x9E3779B1u ^ (unsigned(b[0]) << 16 | unsigned(b[n - 1]) << 8 | b[n >> 1]);
  unsigned at = (h * 0x85EBCA6Bu) >> 22;
  Remembered& slot = memo_[at];
  if (memoLength_[at] != n || !SameWord(slot.chars, b, n, end_)) {
    slot.keyword = settings_.keywords.contains(reinterpret_cast<const char*>(b), n);
    slot.role = slot.keyword ? RoleOf(b, n) : Role::None;
    memoLength_[at] = static_cast<unsigned char>(n);
    std::memcpy(slot.chars, b, std::size_t(n));
  }
  *role = slot.role;
  return slot.keyword;
}

// Follows the first words of a statement: declare, begin, or create [or
// replace] [editionable | noneditionable] and a program unit begin a PL/SQL
// block.
void Pass::ScanBlock(const unsigned char* b, int n) {
  BlockScan next = BlockScan::Off;
  bool block = false;
  switch (blockScan_) {
    case BlockScan::First:
      block = (n == 7 && Is(b, "declare")) || (n == 5 && Is(b, "begin"));
      if (n == 6 && Is(b, "create")) next = BlockScan::AfterCreate;
      break;
    case BlockScan::AfterCreate:
      if (n == 2 && Is(b, "or")) {
        next = BlockScan::AfterOr;
        break;
      }
      [[fallthrough]];
    case BlockScan::AfterReplace:
      if (IsEdition(b, n)) next = BlockScan::AfterEdition;
      [[fallthrough]];
    case BlockScan::AfterEdition:
      block = IsProgramUnit(b, n);
      break;
    case BlockScan::AfterOr:
      if (n == 7 && Is(b, "replace")) next = BlockScan::AfterReplace;
      break;
    case BlockScan::Off:
      break;
  }
  if (block) inBlock_ = true;
  blockScan_ = next;
}

const unsigned char* Pass::WordEnd(const unsigned char* s) const {
  // Four bytes to one test of the end of the text.
  for (++s; end_ - s >= 4; s += 4) {
    if (!SqlIs(s[0], SQL_WORD)) return s;
    if (!SqlIs(s[1], SQL_WORD)) return s + 1;
    if (!SqlIs(s[2], SQL_WORD)) return s + 2;
    if (!SqlIs(s[3], SQL_WORD)) return s + 3;
  }
  while (s < end_ && SqlIs(*s, SQL_WORD)) ++s;
  return s;
}

// A word at a statement's start that the layout has just put at the start of
// an output line (after `before` characters of output) must not read as a
// SQL*Plus command there when it was none in the input. When it is glued to
// what follows (col:=1, REM***), or what follows is glued to it anyway
// (rem;), the next token is glued to it. Otherwise it did not begin its input
// line (commit; exit), and it goes back behind the token before it.
bool Pass::CommandWordAtLineStart(const unsigned char* b, const unsigned char* e, int before) {
  int n = int(e - b);
  for (int i = 0; i < n; ++i)
    if (!IsAsciiLetter(b[i])) return false;
  if (!IsSqlPlusCommand(b, n) || !OutputAtLineStart()) return false;
  const unsigned char* t = e;
  while (t < end_ && SqlIs(*t, SQL_SPACE)) ++t;
  if (n == 3 && Is(b, "set")) {
    const unsigned char* w = t;
    while (w < end_ && IsAsciiLetter(*w)) ++w;
    if (IsSetOfSql(t, int(w - t))) return false;
  }
  bool glued = e < end_ && !SqlIs(*e, SQL_SPACE);
  if (glued || (t < end_ && (*t == ',' || *t == '.' || *t == ';' || *t == '(' || *t == ')'))) {
    glueNext_ = true;
    return false;
  }
  out_.set_length(before);
  out_.append(' ');
  return true;
}

const unsigned char* Pass::Word(const unsigned char* s) {
  const unsigned char* b = s;
  s = WordEnd(s);
  // 1.5e-3: a run of digits that ends in one 'e' takes the exponent's sign
  // and digits, so the number is not split into "1.5e - 3".
  if (s - b >= 2 && (s[-1] == 'e' || s[-1] == 'E') && end_ - s >= 2 && (*s == '+' || *s == '-') &&
      SqlIs(s[1], SQL_DIGIT)) {
    const unsigned char* d = b;
    while (d < s - 1 && SqlIs(*d, SQL_DIGIT)) ++d;
    if (d == s - 1)
      for (s += 2; s < end_ && SqlIs(*s, SQL_WORD); ++s) {
      }
  }
  int n = int(s - b);

  // No keyword begins with '$', and none holds a byte above 127, which the
  // ordering compares exactly; such words are turned away by the set.
  Role role;
  bool keyword = IsKeyword(b, n, &role);

  int before = out_.length();
  bool startsLine = keyword && !slashOpen_ && StartsLine(role);
  if (startsLine) {
    if (prev_ != TokenClass::Start && prev_ != TokenClass::Comment) {
      if (role == Role::Select) {
        if (prev_ == TokenClass::OpenParen) {
          parenStack_.back() = ParenKind::Subquery;
          int at = out_.length() - 1;
          if (at > 0 && at != gluedParenAt_) out_.insert(at, ' ');
          Break();
        } else {
          Break();
          Break();
        }
      } else if (role == Role::Update || role == Role::Insert || role == Role::Delete || role == Role::Create ||
                 role == Role::Alter || role == Role::If) {
        Break();
        Break();
      } else {
        Break();
      }
    }
    Indent();
  } else if (pending_ != Separator::None) {
    AppendPending();
  } else if (prev_ != TokenClass::Start && prev_ != TokenClass::Comment && prev_ != TokenClass::Period &&
             prev_ != TokenClass::Colon && prev_ != TokenClass::OpenParen) {
    out_.append(' ');
  }
  slashOpen_ = breakOwed_ = false;
  glueNext_ = false;
  if (atStatementStart_) CommandWordAtLineStart(b, s, before);
  if (blockScan_ != BlockScan::Off) ScanBlock(b, n);
  atStatementStart_ = false;

  AppendWord(b, n, keyword ? settings_.keywordCase : settings_.identifierCase);

  if (keyword) {
    betweenOpen_ = role == Role::Between || (role == Role::And && betweenOpen_);
    afterFor_ = role == Role::For;
    afterDelete_ = role == Role::Delete;
  }
  pending_ = glueNext_ ? Separator::None : Separator::Blank;
  prev_ = TokenClass::Word;
  wordBegin_ = b;
  wordEnd_ = s;
  return s;
}

const unsigned char* Pass::Literal(const unsigned char* s) {
  unsigned char quote = *s;
  bool glued = s == wordEnd_;
  if (!glued) {
    if (pending_ != Separator::None)
      AppendPending();
    else if (prev_ == TokenClass::Other)
      out_.append(' ');
  }

  const unsigned char* t = s + 1;
  const unsigned char* w = wordBegin_;
  std::ptrdiff_t n = glued ? wordEnd_ - wordBegin_ : 0;
  // Only the single quote has the alternative form: q"..." is the word q and
  // a quoted identifier.
  bool alternative = glued && quote == '\'' &&
                     ((n == 1 && SqlFoldLower(w[0]) == 'q') ||
                      (n == 2 && SqlFoldLower(w[0]) == 'n' && SqlFoldLower(w[1]) == 'q'));
  if (alternative) {
    // q'<delimiter> ... <closing delimiter>': quotes inside mean nothing.
    if (t < end_) {
      unsigned char close = ClosingDelimiter(*t);
      for (++t;; ++t) {
        if (end_ - t < 2) {
          t = end_;
          break;
        }
        if (t[0] == close && t[1] == quote) {
          t += 2;
          break;
        }
      }
    }
  } else {
    // A doubled quote stands for one quote character and goes on.
    for (;;) {
      const void* q = std::memchr(t, quote, std::size_t(end_ - t));
      if (!q) {
        t = end_;
        break;
      }
      t = static_cast<const unsigned char*>(q) + 1;
      if (t == end_ || *t != quote) break;
      ++t;
    }
  }
  out_.append(reinterpret_cast<const char*>(s), int(t - s));
  pending_ = Separator::Blank;
  prev_ = TokenClass::Literal;
  glueNext_ = slashOpen_ = breakOwed_ = false;
  Code();
  return t;
}

// "/* ... */", hints included: copied as it stands and placed like a
// literal, but never glued to a word in front of it.
const unsigned char* Pass::BlockComment(const unsigned char* s) {
  if (pending_ != Separator::None)
    AppendPending();
  else if (prev_ == TokenClass::Other)
    out_.append(' ');
  const unsigned char* t = s + 2;
  for (;;) {
    const void* star = std::memchr(t, '*', std::size_t(end_ - t));
    if (!star) {
      t = end_;
      break;
    }
    t = static_cast<const unsigned char*>(star) + 1;
    if (t < end_ && *t == '/') {
      ++t;
      break;
    }
  }
  out_.append(reinterpret_cast<const char*>(s), int(t - s));
  pending_ = Separator::Blank;
  prev_ = TokenClass::Literal;
  glueNext_ = slashOpen_ = breakOwed_ = false;
  return t;
}

const unsigned char* Pass::Comment(const unsigned char* s) {
  if (pending_ != Separator::None)
    AppendPending();
  else if (slashOpen_)
    out_.append(' ');
  else if (prev_ != TokenClass::Start && prev_ != TokenClass::Comment && !glueNext_)
    Break();
  const unsigned char* t = LineBreakAt(s + 2, end_);
  const int n = int(t - s);
  // An output that the comment would take past the string's limit is
  // refused as an exhausted heap, not as too long, and a few bytes early:
  // the formatted append that comments went in with reckons room for a
  // terminator and its conversion besides, and fails that way.
  if (n + (settings_.crlfLineBreaks ? 5LL : 4LL) > (long long)RSTRING_MAX_LENGTH - out_.length()) throw std::bad_alloc();
  out_.append(reinterpret_cast<const char*>(s), n);
  Break();
  pending_ = Separator::None;
  prev_ = TokenClass::Comment;
  glueNext_ = slashOpen_ = breakOwed_ = false;
  return t;
}

bool Pass::AtInputLineStart(const unsigned char* s) const {
  while (s > begin_ && SqlIs(s[-1], SQL_BLANK)) --s;
  return s == begin_ || s[-1] == '\n' || s[-1] == '\r';
}

// The end of the SQL*Plus command line that begins at `s`, or null when the
// line is no command line. A line whose last mark is '-' goes on through the
// next line; *open tells that the last line so continued has no next line.
const unsigned char* Pass::CommandLineEnd(const unsigned char* s, bool* open) const {
  if (!AtInputLineStart(s)) return nullptr;
  if (*s != '@') {
    const unsigned char* w = s;
    while (w < end_ && IsAsciiLetter(*w)) ++w;
    int n = int(w - s);
    if (w < end_ && !SqlIs(*w, SQL_SPACE)) return nullptr;
    if (!IsSqlPlusCommand(s, n)) return nullptr;
    if (n == 3 && Is(s, "set")) {
      const unsigned char* t = w;
      while (t < end_ && SqlIs(*t, SQL_BLANK)) ++t;
      const unsigned char* u = t;
      while (u < end_ && IsAsciiLetter(*u)) ++u;
      if (IsSetOfSql(t, int(u - t))) return nullptr;
    }
  }
  *open = false;
  const unsigned char* e = s;
  for (;;) {
    const unsigned char* last = nullptr;
    while (e < end_ && *e != '\n' && *e != '\r') {
      if (!SqlIs(*e, SQL_BLANK)) last = e;
      ++e;
    }
    if (!last || *last != '-') return e;
    const unsigned char* next = e;
    if (next < end_) next += (*next == '\r' && end_ - next >= 2 && next[1] == '\n') ? 2 : 1;
    if (next == end_) {
      *open = true;
      return e;
    }
    e = next;
  }
}

bool Pass::IsSlashLine(const unsigned char* s, const unsigned char** lineEnd) const {
  const unsigned char* b = s;
  while (b > begin_ && SqlIs(b[-1], SQL_BLANK)) --b;
  if (b > begin_ && b[-1] != '\n' && b[-1] != '\r') return false;
  const unsigned char* e = s + 1;
  while (e < end_ && SqlIs(*e, SQL_BLANK)) ++e;
  if (e < end_ && *e != '\n' && *e != '\r') return false;
  *lineEnd = e;
  return true;
}

bool Pass::RestOfLineBlank(const unsigned char* s) const {
  while (s < end_ && SqlIs(*s, SQL_BLANK)) ++s;
  return s == end_ || *s == '\n' || *s == '\r';
}

void Pass::CloseParen() {
  // A ')' with nothing open closes an ordinary parenthesis.
  ParenKind kind = ParenKind::Plain;
  if (!parenStack_.empty()) {
    kind = parenStack_.back();
    parenStack_.pop_back();
  }
  if (((kind == ParenKind::Subquery && !betweenOpen_) || prev_ == TokenClass::SlashLine || breakOwed_) &&
      !glueNext_ && !slashOpen_)
    Break();
  out_.append(')');
  pending_ = betweenOpen_ ? Separator::None : Separator::Blank;
  prev_ = TokenClass::CloseParen;
}

// A substitution variable, &name or &&name: placed like a bind variable's
// ':' and kept glued to a word it directly follows.
void Pass::Ampersand(const unsigned char* s) {
  if (s != wordEnd_) {
    if (pending_ != Separator::None)
      AppendPending();
    else if (prev_ == TokenClass::Other)
      out_.append(' ');
  }
  out_.append('&');
  pending_ = Separator::None;
  prev_ = TokenClass::Colon;
}

void Pass::OtherChar(const unsigned char* s) {
  unsigned char c = *s;
  bool endsLine = false;
  if (pending_ == Separator::LineFeed && prev_ == TokenClass::Semicolon) {
    // "x; @file" and "x; /" (with nothing after the '/' on its line) would
    // read as a command line and a slash line at the start of a line. The
    // '/' also keeps the end of its line, or what follows would join it.
    endsLine = c == '/' && RestOfLineBlank(s + 1);
    if ((c == '@' && atStatementStart_) || endsLine) pending_ = Separator::Blank;
  }
  AppendPending();
  // Two '-' in a row would turn the rest of the line into a comment, "/*"
  // would open a block comment, "$$" would begin a word (conditional
  // compilation's $$name), and "&&" after a lone '&' would be read as a
  // substitution's "&&" next time.
  unsigned char last = out_.last();
  if ((last == c && (c == '-' || c == '$' || (c == '&' && prev_ == TokenClass::Other))) || (last == '/' && c == '*'))
    out_.append(' ');
  // An ordinary '/' that begins a line keeps the next token on that line:
  // alone there it would be a slash line.
  slashOpen_ = c == '/' && OutputEndsLine();
  glueNext_ = false;
  out_.append(char(c));
  pending_ = endsLine ? Separator::LineFeed : Separator::None;
  breakOwed_ = endsLine;
  prev_ = TokenClass::Other;
}

// Skips white space. Most runs are one blank or none; in longer ones
// (indentation) blanks go eight at a time.
inline const unsigned char* SkipSpace(const unsigned char* s, const unsigned char* end) {
  if (s == end || !SqlIs(*s, SQL_SPACE)) return s;
  ++s;
  while (s < end && SqlIs(*s, SQL_SPACE)) {
    std::uint64_t w = 0;
    if (end - s >= 8) std::memcpy(&w, s, 8);
    s += w == 0x2020202020202020ull ? 8 : 1;
  }
  return s;
}

rstring Pass::Run() {
  const unsigned char* s = start_;
  for (;;) {
    s = SkipSpace(s, end_);
    if (s == end_) break;
    unsigned char c = *s;
    bool hasNext = end_ - s >= 2;
    if (atStatementStart_ && (c == '@' || IsAsciiLetter(c))) {
      bool open;
      const unsigned char* e = CommandLineEnd(s, &open);
      if (e) {
        if (!OutputEndsLine()) Break();
        out_.append(reinterpret_cast<const char*>(s), int(e - s));
        // A continuation mark with no line after it: a line break here
        // would open the line it continues into.
        if (open) return out_.Finish();
        Break();
        pending_ = Separator::None;
        prev_ = TokenClass::Comment;
        glueNext_ = slashOpen_ = breakOwed_ = false;
        blockScan_ = BlockScan::First;
        s = e;
        continue;
      }
    }
    if (BeginsWord(s)) {
      s = Word(s);
      continue;
    }
    if (c == '\'' || c == '"') {
      s = Literal(s);
      // A text that ends in a literal gets no final line feed.
      if (s == end_) return out_.Finish();
      continue;
    }
    if (c == '-' && hasNext && s[1] == '-') {
      s = Comment(s);
      continue;
    }
    if (c == '/' && hasNext && s[1] == '*') {
      s = BlockComment(s);
      if (s == end_) return out_.Finish();
      continue;
    }
    const unsigned char* lineEnd;
    if (c == '/' && IsSlashLine(s, &lineEnd)) {
      Break();
      out_.append('/');
      pending_ = Separator::LineFeed;
      prev_ = TokenClass::SlashLine;
      glueNext_ = slashOpen_ = breakOwed_ = false;
      inBlock_ = false;
      StatementEnds();
      s = lineEnd;
      while (nextStop_ < stopCount_ && stops_[nextStop_] < lineEnd) ++nextStop_;
      if (nextStop_ < stopCount_ && stops_[nextStop_] == lineEnd) {
        stopped_ = nextStop_;
        return out_.Finish();
      }
      continue;
    }
    bool other = false;
    switch (c) {
      case ',':
        BreakAfterSlashLine();
        out_.append(',');
        pending_ = Separator::Blank;
        prev_ = TokenClass::Comma;
        break;
      case '.':
        BreakAfterSlashLine();
        out_.append('.');
        pending_ = Separator::None;
        prev_ = TokenClass::Period;
        break;
      case ':':
        if (pending_ != Separator::None)
          AppendPending();
        else if (prev_ == TokenClass::Other && !glueNext_)
          out_.append(' ');
        out_.append(':');
        pending_ = Separator::None;
        prev_ = TokenClass::Colon;
        break;
      case ';':
        BreakAfterSlashLine();
        out_.append(';');
        pending_ = Separator::LineFeed;
        prev_ = TokenClass::Semicolon;
        break;
      case '(':
        BreakAfterSlashLine();
        if (glueNext_) gluedParenAt_ = out_.length();
        parenStack_.push_back(ParenKind::Plain);
        out_.append('(');
        pending_ = Separator::None;
        prev_ = TokenClass::OpenParen;
        break;
      case ')':
        CloseParen();
        break;
      case '&':
        if (hasNext && (s[1] == '&' || BeginsWord(s + 1))) {
          Ampersand(s);
          break;
        }
        OtherChar(s);
        other = true;
        break;
      default:
        OtherChar(s);
        other = true;
        break;
    }
    if (!other) slashOpen_ = breakOwed_ = false;
    glueNext_ = false;
    Code();
    if (c == ';' && !inBlock_) StatementEnds();
    ++s;
  }
  Break();
  return out_.Finish();
}

}  // namespace

SqlFormatter::SqlFormatter()
    : breakOnControlKeywords(false), keywordCase(Lower), identifierCase(AsTyped), crlfLineBreaks(false) {}

rstring SqlFormatter::format(const char* text) const { return format(text, std::strlen(text)); }

namespace {

// The end of the first line at or after `from` that holds a lone '/', read
// without regard to literals or comments: a guess at a slash line, which the
// pass itself confirms or not.
const unsigned char* NextSlashLineEnd(const unsigned char* from, const unsigned char* begin,
                                      const unsigned char* end) {
  for (const unsigned char* p = from; p < end; ++p) {
    p = static_cast<const unsigned char*>(std::memchr(p, '/', std::size_t(end - p)));
    if (!p) return nullptr;
    const unsigned char* b = p;
    while (b > begin && SqlIs(b[-1], SQL_BLANK)) --b;
    if (b > begin && b[-1] != '\n' && b[-1] != '\r') continue;
    const unsigned char* e = p + 1;
    while (e < end && SqlIs(*e, SQL_BLANK)) ++e;
    if (e < end && (*e == '\n' || *e == '\r')) return e;
  }
  return nullptr;
}

}  // namespace

std::vector<SqlPiece> SqlFormatter::format_in_parts(const char* text, std::size_t size, int parts,
                                                    const SqlTaskRunner& runAll) const {
  if (size > std::size_t(RSTRING_MAX_LENGTH)) throw rstring_too_long();
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = t + size;
  std::vector<const unsigned char*> stops;
  for (int k = 1; k < parts; ++k) {
    const unsigned char* from = t + size / std::size_t(parts) * std::size_t(k);
    if (!stops.empty() && from <= stops.back()) from = stops.back() + 1;
    const unsigned char* b = NextSlashLineEnd(from, t, end);
    if (!b) break;
    stops.push_back(b);
  }
  // Every part starts as if the layout carried nothing past its slash line,
  // which is what it nearly always carries; the parts are then joined in
  // order, and one whose start was guessed wrong is done again from the
  // state the part before it really left.
  struct Part {
    rstring out;
    int seed = 0;
    int stopped = -1;  // index into stops, or -1 at the end of the text
    Carried carried;
    std::exception_ptr failure;
  };
  const int count = int(stops.size()) + 1;
  std::vector<Part> results(static_cast<std::size_t>(count));
  auto length = [&](int k) {
    const unsigned char* from = k > 0 ? stops[std::size_t(k - 1)] : t;
    const unsigned char* to = k < count - 1 ? stops[std::size_t(k)] : end;
    return to - from;
  };
  auto run = [&](int k, const Carried& carried) {
    Part& r = results[std::size_t(k)];
    Pass pass(*this, t, size, std::size_t(length(k)));
    if (k > 0) pass.StartAfterSlashLine(stops[std::size_t(k - 1)], carried);
    pass.StopAt(stops.data() + k, count - 1 - k);
    r.out = pass.Run();
    r.seed = pass.seed();
    r.stopped = pass.stopped() < 0 ? -1 : k + pass.stopped();
    r.carried = pass.Carry();
  };
  // The longest parts go first: a long one taken up last would finish
  // long after all the others.
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) order[std::size_t(k)] = k;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return length(a) > length(b); });
  runAll(count, [&](int i) {
    const int k = order[std::size_t(i)];
    try {
      run(k, Carried());
    } catch (...) {
      results[std::size_t(k)].failure = std::current_exception();
    }
  });
  std::vector<SqlPiece> pieces;
  long long total = 0;
  for (int k = 0;;) {
    Part& r = results[std::size_t(k)];
    if (r.failure) std::rethrow_exception(r.failure);
    pieces.push_back(SqlPiece{r.out, r.seed});
    total += r.out.length() - r.seed;
    if (total > RSTRING_MAX_LENGTH) throw rstring_too_long();
    if (r.stopped < 0) break;
    int next = r.stopped + 1;
    if (!(r.carried == Carried())) {
      results[std::size_t(next)].failure = nullptr;
      run(next, r.carried);
    }
    k = next;
  }
  return pieces;
}

rstring SqlFormatter::format(const char* text, std::size_t size) const {
  // Lengths inside rstring are 32-bit: a longer text cannot be held, let
  // alone formatted into one.
  if (size > std::size_t(RSTRING_MAX_LENGTH)) throw rstring_too_long();
  Pass pass(*this, reinterpret_cast<const unsigned char*>(text), size, size);
  return pass.Run();
}
