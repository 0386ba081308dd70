// The text the archive searches: the one folded form that the index holds
// and a query is compared in, the words of a query, and the full-text
// expression that finds the candidates for them.
//
// Folding gives each UTF-16 unit its upper case as the system's case mapping
// has it (platform/wide_case.h: CharUpperBuffW one unit at a time), which is
// how Windows compares texts ignoring case: Greek, Cyrillic and Latin letters
// with diacritics fold with their other case (Σ σ ς, Ж ж, É é) and keep their
// marks (e never matches é); scripts without case stay as they are, and a
// surrogate, either half, is never changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archive {

std::u16string FoldForSearch(std::u16string_view text);

// FoldForSearch of UTF-8 (as the archive stores a text) into `out`, whose
// room is used again from call to call; false for bytes that are no text.
bool FoldUtf8(std::string_view utf8, std::u16string& out);
// The same as UTF-8 (what the index holds), `room` used on the way.
bool FoldUtf8ToUtf8(std::string_view utf8, std::u16string& room, std::string& out);

// The words of a query, folded: its runs of units that are not white space.
std::vector<std::u16string> QueryWords(std::u16string_view query);

// Characters of a word as the index counts them: a surrogate pair is one.
std::size_t CharacterCount(std::u16string_view word);

// Words of this many characters or more are found through the trigram index;
// shorter ones only by reading the items.
constexpr std::size_t INDEXED_WORD_CHARACTERS = 3;

// The full-text (FTS5) expression that every item holding all the long words
// matches: each trigram of each word, quoted, joined by AND (the index keeps
// no positions, so a candidate is checked with ContainsAllWords). Empty when
// no word is long enough.
std::string TrigramExpression(const std::vector<std::u16string>& words);

// True when each of `words` stands somewhere in `folded` (FoldForSearch's).
bool ContainsAllWords(std::u16string_view folded, const std::vector<std::u16string>& words);

// UTF-8 of UTF-16 and back, exact: a lone surrogate keeps its unit (as the
// three bytes it would take) so that what was copied comes back unchanged.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);
// False for bytes that are no such UTF-8.
bool FromUtf8(std::string_view bytes, std::u16string& text);

}  // namespace archive
