// The pass's handling of each kind of token, and its main loop. The helpers
// are inline: each serves one or two places of this file, in the formatter's
// inner loop, where a call per word costs a tenth of the time.
#include "plugins/sql/sql_pass.h"

#include <cstring>
#include <new>

#include "plugins/sql/sql_scan.h"
#include "plugins/sql/sql_verbatim.h"

namespace sql_layout {

namespace {

const char BLANKS[] = "                                                                ";
const int BLANKS_LENGTH = sizeof BLANKS - 1;

}  // namespace

inline void Pass::AppendPending() {
  if (pending_ == Separator::Blank)
    out_.append(' ');
  else if (pending_ == Separator::LineFeed)
    Break();
}

inline bool Pass::OutputAtLineStart() const {
  const char* b = out_.c_str();
  const char* p = b + out_.length();
  while (p > b && p[-1] == ' ') --p;
  return p == b || p[-1] == '\n';
}

inline void Pass::Indent() {
  // Depth has no limit, so the blanks go in chunks.
  std::size_t blanks = 2 * parenStack_.size();
  while (blanks > 0) {
    int n = blanks < std::size_t(BLANKS_LENGTH) ? int(blanks) : BLANKS_LENGTH;
    out_.append(BLANKS, n);
    blanks -= n;
  }
}

inline void Pass::AppendWord(const unsigned char* b, int n, std::int32_t mode) {
  // The word goes from the input straight to the output, taking its case
  // on the way.
  char* p = out_.end(n);
  CopyWord(p, out_.limit(), b, n, end_, mode == Lower || mode == Upper, mode == Upper);
  out_.advance(n);
}

inline bool Pass::StartsLine(Role role) const {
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

inline bool Pass::IsKeyword(const unsigned char* b, int n, Role* role) {
  if (tableKeywords_) {
    unsigned char head[KeywordHash::HEAD];
    WordHead(head, b, n, end_);
    const int k = KeywordSet::TableIndex(head, n, b);
    *role = KEYWORD_ROLES[std::size_t(k)];
    return k != SQL_KEYWORD_COUNT;
  }
  bool keyword = settings_.keywords.contains(reinterpret_cast<const char*>(b), n);
  *role = keyword ? RoleOf(b, n) : Role::None;
  return keyword;
}

// A word at a statement's start that the layout has just put at the start of
// an output line (after `before` characters of output) must not read as a
// SQL*Plus command there when it was none in the input. When it is glued to
// what follows (col:=1, REM***), or what follows is glued to it anyway
// (rem;), the next token is glued to it. Otherwise it did not begin its input
// line (commit; exit), and it goes back behind the token before it.
inline bool Pass::CommandWordAtLineStart(const unsigned char* b, const unsigned char* e, int before) {
  int n = int(e - b);
  for (int i = 0; i < n; ++i)
    if (!SqlIsAsciiLetter(b[i])) return false;
  if (!IsSqlPlusCommand(b, n) || !OutputAtLineStart()) return false;
  const unsigned char* t = e;
  while (t < end_ && SqlIs(*t, SQL_SPACE)) ++t;
  if (n == 3 && SqlWordIs(b, "set")) {
    const unsigned char* w = t;
    while (w < end_ && SqlIsAsciiLetter(*w)) ++w;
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

inline __attribute__((always_inline)) const unsigned char* Pass::Word(const unsigned char* s) {
  const unsigned char* b = s;
  s = WordEnd(s, end_);
  // 1.5e-3: a run of digits that ends in one 'e' takes the exponent's sign
  // and digits, so the number is not split into "1.5e - 3".
  if (end_ - s >= 2 && (*s == '+' || *s == '-') && s - b >= 2 && (s[-1] == 'e' || s[-1] == 'E') &&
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
  if (blockScan_ != BlockScan::Off) {
    bool block;
    blockScan_ = ScanBlock(blockScan_, b, n, &block);
    if (block) inBlock_ = true;
  }
  atStatementStart_ = false;

  // Bytes that would read as a byte order mark at the very start of the
  // output, where the input had none, go behind a line feed.
  if (out_.length() == 0 && !bom_ && n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) Break();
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

inline const unsigned char* Pass::Literal(const unsigned char* s) {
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
inline const unsigned char* Pass::BlockComment(const unsigned char* s) {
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

inline const unsigned char* Pass::Comment(const unsigned char* s) {
  const unsigned char* t = LineBreakAt(s + 2, end_);
  // The markers of a region left alone count only on lines of their own.
  if (AtInputLineStart(begin_, s)) {
    if (!offIn_ && IsRegionMarker(s, t, "off")) {
      if (!OutputEndsLine()) Break();
      offIn_ = s;
      offOut_ = out_.length();
    } else if (offIn_ && IsRegionMarker(s, t, "on")) {
      out_.set_length(offOut_);
      out_.append(reinterpret_cast<const char*>(offIn_), int(t - offIn_));
      offIn_ = nullptr;
      Break();
      pending_ = Separator::None;
      prev_ = TokenClass::Comment;
      glueNext_ = slashOpen_ = breakOwed_ = false;
      return t;
    }
  }
  if (pending_ != Separator::None)
    AppendPending();
  else if (slashOpen_)
    out_.append(' ');
  else if (prev_ != TokenClass::Start && prev_ != TokenClass::Comment && !glueNext_)
    Break();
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

// A Java source: one token from its first word to the slash line that
// ends it, on lines of its own.
const unsigned char* Pass::JavaSource(const unsigned char* s) {
  const unsigned char* t = JavaSourceEnd(begin_, end_, s);
  if (!OutputEndsLine()) Break();
  out_.append(reinterpret_cast<const char*>(s), int(t - s));
  pending_ = Separator::None;
  prev_ = TokenClass::Comment;
  glueNext_ = slashOpen_ = breakOwed_ = false;
  Code();
  return t;
}

rstring Pass::Finish() {
  if (offIn_) {
    out_.set_length(offOut_);
    out_.append(reinterpret_cast<const char*>(offIn_), int(end_ - offIn_));
  }
  return out_.Finish();
}

inline void Pass::CloseParen() {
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
inline void Pass::Ampersand(const unsigned char* s) {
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
    endsLine = c == '/' && RestOfLineBlank(s + 1, end_);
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

rstring Pass::Run() {
  if (bom_) out_.Hold(reinterpret_cast<const char*>(begin_ - 3), 3);
  const unsigned char* s = start_;
  for (;;) {
    s = SkipSpace(s, end_);
    if (s == end_) break;
    unsigned char c = *s;
    bool hasNext = end_ - s >= 2;
    if (atStatementStart_ && (c == '@' || SqlIsAsciiLetter(c))) {
      bool open;
      const unsigned char* e = CommandLineEnd(begin_, end_, s, &open);
      if (e) {
        if (!OutputEndsLine()) Break();
        out_.append(reinterpret_cast<const char*>(s), int(e - s));
        // A continuation mark with no line after it: a line break here
        // would open the line it continues into.
        if (open) return Finish();
        Break();
        pending_ = Separator::None;
        prev_ = TokenClass::Comment;
        glueNext_ = slashOpen_ = breakOwed_ = false;
        blockScan_ = BlockScan::First;
        s = e;
        continue;
      }
    }
    if (atStatementStart_ && (c | 0x20) == 'c' && IsJavaSource(s, end_)) {
      s = JavaSource(s);
      continue;
    }
    if (BeginsWord(s)) {
      s = Word(s);
      continue;
    }
    if (c == '\'' || c == '"') {
      s = Literal(s);
      // A text that ends in a literal gets no final line feed.
      if (s == end_) return Finish();
      continue;
    }
    if (c == '-' && hasNext && s[1] == '-') {
      s = Comment(s);
      continue;
    }
    if (c == '/' && hasNext && s[1] == '*') {
      s = BlockComment(s);
      if (s == end_) return Finish();
      continue;
    }
    const unsigned char* lineEnd;
    if (c == '/' && IsSlashLine(begin_, end_, s, &lineEnd)) {
      Break();
      out_.append('/');
      pending_ = Separator::LineFeed;
      prev_ = TokenClass::SlashLine;
      glueNext_ = slashOpen_ = breakOwed_ = false;
      inBlock_ = false;
      StatementEnds();
      s = lineEnd;
      while (nextStop_ < stopCount_ && stops_[nextStop_] < lineEnd) ++nextStop_;
      // A part never ends inside a region left alone: the next would not
      // know that it stands in one.
      if (!offIn_ && nextStop_ < stopCount_ && stops_[nextStop_] == lineEnd) {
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
  // A region left open runs to the end, as it stands.
  if (offIn_) return Finish();
  // The line feed that ends the text; without the empty last line, none
  // after a line that ends with its own.
  if (settings_.emptyLastLine || prev_ != TokenClass::Comment || out_.last() != '\n') Break();
  return out_.Finish();
}


}  // namespace sql_layout
