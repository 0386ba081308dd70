// One formatting pass over a script, and what it carries past a slash line
// when a long script is formatted in parts. Each token decides what goes in
// front of it from the previous token's class, the separator that token
// owes, three flags left by recent keywords, the stack of open parentheses
// and whether a word is a keyword; besides, the pass reads the script as
// SQL*Plus does (where a statement may begin, whether it is a PL/SQL block)
// so that command lines keep their lines and the layout never makes a line
// that SQL*Plus would read differently. Nothing is parsed.
#ifndef CORVELLA_SQL_PASS_H
#define CORVELLA_SQL_PASS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/sql/rstring.h"
#include "plugins/sql/sql_chars.h"
#include "plugins/sql/sql_formatter.h"
#include "plugins/sql/sql_output.h"
#include "plugins/sql/sql_roles.h"
#include "plugins/sql/sqlplus_lines.h"

namespace sql_layout {

enum class Separator { None, Blank, LineFeed };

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

// The state of one format call; none of it outlives the call.
class Pass {
 public:
  // `expected` is about how many bytes of the text the run will read.
  // A UTF-8 byte order mark at the start of the text goes to the start of
  // the output and is otherwise not there: the text begins behind it.
  Pass(const SqlFormatter& settings, const unsigned char* text, std::size_t size, std::size_t expected)
      : settings_(settings),
        bom_(size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF),
        begin_(text + (bom_ ? 3 : 0)),
        end_(text + size),
        start_(begin_),
        out_(expected) {}

  rstring Run();

  // Starts right behind a slash line that ends at `at`, as if the text
  // before it had been formatted and left `carried`. The output then begins
  // with the slash line's own characters, which seed() counts, so that every
  // rule that looks at the end of the output sees what it would have seen.
  void StartAfterSlashLine(const unsigned char* at, const Carried& carried) {
    start_ = at;
    bom_ = false;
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
  // '$' begins a word only before '$' or a letter: $if, $$plsql_unit.
  bool BeginsWord(const unsigned char* s) const {
    return SqlIs(*s, SQL_WORD_START) || (*s == '$' && end_ - s >= 2 && (s[1] == '$' || SqlIs(s[1], SQL_LETTER)));
  }
  bool StartsLine(Role role) const;
  bool IsKeyword(const unsigned char* b, int n, Role* role);
  bool CommandWordAtLineStart(const unsigned char* b, const unsigned char* e, int before);
  const unsigned char* Literal(const unsigned char* s);
  const unsigned char* BlockComment(const unsigned char* s);
  const unsigned char* Comment(const unsigned char* s);
  const unsigned char* JavaSource(const unsigned char* s);
  // The output so far, a region left alone put back as it stood.
  rstring Finish();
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
  bool bom_;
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
  // A region marked off: where it begins in the input, and where in the
  // output. The pass goes on through it as through any text, so that it
  // leaves behind what the text leaves; the region's output is then
  // replaced by its input.
  const unsigned char* offIn_ = nullptr;
  int offOut_ = 0;
  // Where a '(' glued so stands in the output: no blank goes in front of it
  // when a subquery opens there.
  int gluedParenAt_ = -1;
  // The settings' keyword set is the table's, which its perfect hash
  // answers for; any other set is asked about every word.
  const bool tableKeywords_ = settings_.keywords.table_only();

  // Where the last word ended in the input: a literal or '&' that starts
  // right there is glued to the word (N'...', q'[...]', emp_&suffix).
  const unsigned char* wordEnd_ = nullptr;
  // The last word as it stands in the input, for the prefix of q'[...]'.
  const unsigned char* wordBegin_ = nullptr;
};

}  // namespace sql_layout

#endif
