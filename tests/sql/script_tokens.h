// An independent reading of an Oracle script as the database and SQL*Plus
// see it, for checking that formatting kept a script's meaning: words,
// numbers, bind and substitution variables, quoted literals (doubled quotes,
// q-quoting, a prefix glued to its quote), "--" comments and single
// characters. White space is dropped. It shares no code with the formatter.
#ifndef CORVELLA_TESTS_SQL_SCRIPT_TOKENS_H
#define CORVELLA_TESTS_SQL_SCRIPT_TOKENS_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "plugins/sql/keyword_table.h"

namespace script {

enum class Kind { Word, Number, Literal, Comment, Char };

struct Token {
  Kind kind;
  std::string prefix;  // Word: the word; Literal: a word glued in front, as in N'..'
  std::string text;    // everything else of the token, byte for byte
  bool glued = false;  // no white space between it and the token before
  std::size_t at = 0;  // where it begins, for messages
};

inline bool Space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool Letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
inline bool WordPart(unsigned char c) { return Letter(c) || Digit(c) || c == '_' || c == '$' || c == '#'; }
inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    std::size_t end = 0;  // where the last token ended
    while (i_ < s_.size()) {
      unsigned char c = At(i_);
      std::size_t count = out.size();
      std::size_t at = i_;
      if (Space(c)) {
        ++i_;
      } else if (c == '-' && At(i_ + 1) == '-') {
        std::size_t b = i_;
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
        out.push_back({Kind::Comment, "", s_.substr(b, i_ - b)});
      } else if (c == '\'' || c == '"') {
        out.push_back({Kind::Literal, "", Quoted(false)});
      } else if (Letter(c) || c == '_' || (c == '$' && (At(i_ + 1) == '$' || Letter(At(i_ + 1))))) {
        std::string word = Run(WordPart);
        unsigned char next = At(i_);
        if (i_ < s_.size() && (next == '\'' || next == '"')) {
          std::string w = Lower(word);
          out.push_back({Kind::Literal, word, Quoted(w == "q" || w == "nq")});
        } else {
          out.push_back({Kind::Word, word, ""});
        }
      } else if (Digit(c)) {
        out.push_back({Kind::Number, "", Number()});
      } else {
        ++i_;
        out.push_back({Kind::Char, "", std::string(1, char(c))});
      }
      if (out.size() > count) {
        out.back().at = at;
        out.back().glued = at > 0 && at == end;
        end = i_;
      }
    }
    return out;
  }

 private:
  unsigned char At(std::size_t k) const { return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0; }

  template <typename Pred>
  std::string Run(Pred pred) {
    std::size_t b = i_;
    while (i_ < s_.size() && pred(At(i_))) ++i_;
    return s_.substr(b, i_ - b);
  }

  // Digits with their exponent, and whatever word characters stick to
  // them (1f, 10K). A period is a token of its own: the layout puts no
  // blank in front of one, so "1 .5" becomes "1.5" (neither spacing is
  // valid SQL between two numbers); what must hold is that no fraction or
  // exponent is split.
  std::string Number() {
    std::size_t b = i_;
    Run(Digit);
    if ((At(i_) == 'e' || At(i_) == 'E') &&
        (Digit(At(i_ + 1)) || ((At(i_ + 1) == '+' || At(i_ + 1) == '-') && Digit(At(i_ + 2))))) {
      i_ += 2;
      Run(Digit);
    }
    Run(WordPart);
    return s_.substr(b, i_ - b);
  }

  std::string Quoted(bool alternative) {
    std::size_t b = i_;
    char quote = s_[i_++];
    if (alternative) {
      if (i_ >= s_.size()) return s_.substr(b);
      char open = s_[i_++];
      char close = open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open == '(' ? ')' : open;
      for (; i_ + 1 < s_.size(); ++i_)
        if (s_[i_] == close && s_[i_ + 1] == quote) {
          i_ += 2;
          return s_.substr(b, i_ - b);
        }
      i_ = s_.size();
      return s_.substr(b);
    }
    for (;;) {
      std::size_t q = s_.find(quote, i_);
      if (q == std::string::npos) {
        i_ = s_.size();
        return s_.substr(b);
      }
      i_ = q + 1;
      if (At(i_) != quote || i_ >= s_.size()) return s_.substr(b, i_ - b);
      ++i_;
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

inline std::vector<Token> Tokens(const std::string& text) { return Lexer(text).Run(); }

// A word may change only by becoming the lower-case form of a keyword.
inline bool SameWord(const std::string& before, const std::string& after) {
  static const std::unordered_set<std::string> keywords(SqlKeywordTable, SqlKeywordTable + SQL_KEYWORD_COUNT);
  if (before == after) return true;
  std::string lower = Lower(before);
  return after == lower && keywords.count(lower) != 0;
}

inline bool SameToken(const Token& a, const Token& b) {
  if (a.kind != b.kind || a.text != b.text) return false;
  return a.prefix.empty() ? b.prefix.empty() : SameWord(a.prefix, b.prefix);
}

inline std::string Show(const Token& t) { return t.prefix + t.text; }

inline bool IsChar(const Token& t, char c) { return t.kind == Kind::Char && t.text.size() == 1 && t.text[0] == c; }

// Whether white space may come or go between tokens k-1 and k of `a` (the
// input) as it did in `b`. A bind variable (:name, :1, and ":=") is one
// unit: what was glued to a ':' stays glued, while a ':' that stood apart may
// come to stand right before the next token, as the layout puts it ("Note:
// see" in prose of REM lines and block comments becomes "Note :see"). A
// substitution (&name, &&name, emp_&suffix) keeps its spacing either way.
inline bool SpacingKept(const std::vector<Token>& a, const std::vector<Token>& b, std::size_t k) {
  if (k == 0) return true;
  const Token& prev = a[k - 1];
  auto isName = [&](std::size_t i) { return i < a.size() && (a[i].kind == Kind::Word || a[i].kind == Kind::Number); };
  // A '&' followed by a name, or "&&" followed by one.
  auto substitution = [&](std::size_t i) {
    return IsChar(a[i], '&') &&
           ((isName(i + 1) && a[i + 1].glued) ||
            (i + 2 < a.size() && IsChar(a[i + 1], '&') && a[i + 1].glued && isName(i + 2) && a[i + 2].glued));
  };
  bool name = isName(k) || IsChar(a[k], '&');
  if (IsChar(prev, ':') && (name || IsChar(a[k], '='))) return !a[k].glued || b[k].glued;
  if (IsChar(prev, '&') && (isName(k) || substitution(k)) && (substitution(k - 1) || a[k].glued != b[k].glued))
    return a[k].glued == b[k].glued;
  if (IsChar(a[k], '&') && (prev.kind == Kind::Word || prev.kind == Kind::Number) && k + 1 < a.size()) {
    const Token& next = a[k + 1];
    if (next.glued && (next.kind == Kind::Word || next.kind == Kind::Number || IsChar(next, '&')))
      return a[k].glued == b[k].glued;
  }
  return true;
}

inline std::string Difference(const std::string& before, const std::string& after) {
  std::vector<Token> a = Tokens(before);
  std::vector<Token> b = Tokens(after);
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    const char* what = nullptr;
    if (!SameToken(a[k], b[k]))
      what = "' became '";
    else if (!SpacingKept(a, b, k))
      what = b[k].glued ? "' was glued to the token before in '" : "' came apart from the token before in '";
    if (what)
      return "token " + std::to_string(k) + " at byte " + std::to_string(a[k].at) + ": '" + Show(a[k]) + what +
             Show(b[k]) + "' near '" + before.substr(a[k].at, 40) + "'";
  }
  if (a.size() != b.size()) return "token count " + std::to_string(a.size()) + " became " + std::to_string(b.size());
  return std::string();
}

}  // namespace script

#endif
