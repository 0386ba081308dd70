// The text transforms behind the case, indent, blank and affix hot keys, for
// ANSI text (char: the code page in use, one or two bytes a character) and
// for UTF-16 text (char16_t). Each works on one NUL-terminated heap string
// and knows nothing of the clipboard, the keyboard or the host.
//
// Ownership: the case transforms change the text in place; the caller keeps
// it. The other four take the text over and return the text to use from then
// on: either a new string from HeapAllocate, in which case the input has been
// freed, or the input itself, unchanged and not freed (a text shorter than
// two characters, nothing to do, or no memory for the result). The caller
// frees exactly the returned pointer.
//
// ANSI letters, their case and their other case are those of the ANSI code
// page in use (platform/ansi.h). In a double-byte code page a lead byte and
// its trail byte form one character that Invert and Capitalize do not change
// and count as a non-letter: the trail byte may have the value of an ASCII
// letter. UTF-16 letters and case are the system's Unicode ones
// (platform/wide_case.h), one code unit at a time; a surrogate is no letter,
// so a character outside the Basic Multilingual Plane is never split or
// changed. Blanks, line breaks and tabs are the same characters in both.
#pragma once
#include <cstddef>

// The largest indent or tab step, in characters, that IndentLines and
// CollapseBlanks make: a tabSize beyond ±MAX_TAB_SIZE asks for a result too
// large to make, handled as an allocation failure (input returned unchanged).
// SetTabSize takes any value; no editor has tab stops this wide.
constexpr int MAX_TAB_SIZE = 1024;

// The largest result, in bytes with its NUL, that a transform allocates; a
// larger one is an allocation failure. A 32-bit process cannot hold a block
// this large twice (input and result) in its 2 GiB of address space, and the
// clipboard could not take it either.
constexpr size_t MAX_RESULT_SIZE = 0x7FFFFFFF;

// Every letter to upper case, lower case, or the other case. A null text is
// left alone. The ANSI forms are the system's whole-string CharUpperA and
// CharLowerA, which in a double-byte code page also change double-byte
// letters; InvertCase changes single-byte letters only.
void UpperCase(char* text);
void UpperCase(char16_t* text);
void LowerCase(char* text);
void LowerCase(char16_t* text);
void InvertCase(char* text);
void InvertCase(char16_t* text);

// Upper-cases every letter that starts the text or follows a non-letter and
// lower-cases every other letter. A null text is left alone.
void Capitalize(char* text);
void Capitalize(char16_t* text);

// The four case changes by name, for text changed in pieces (rich text).
enum class CaseChange { UPPER, LOWER, INVERT, CAPITALIZE };

// The UTF-16 case transforms' rules for text that comes in pieces between
// markup: changed piece after piece, in order, the units come out as the
// transform of the joined text makes them. `afterLetter` carries
// Capitalize's word state from one unit or piece to the next; a text starts
// with it false, and a break that the markup stands for (a paragraph, a
// cell) sets it false.
char16_t ChangeCaseUnit(CaseChange change, char16_t c, bool& afterLetter);


// Puts one indent unit in front of the text and after every CR LF (also a
// final one). tabSize n > 0: n spaces; n < 0: -n tabs; 0: a plain copy.
char* IndentLines(char* text, int tabSize);
char16_t* IndentLines(char16_t* text, int tabSize);

// Removes one tab from the start of the text and one from the start of every
// line that follows an LF.
char* OutdentLines(char* text);
char16_t* OutdentLines(char16_t* text);

// Replaces every run of spaces and tabs by one step of tabSize: -n tabs for
// n < 0, or spaces up to the next multiple of n for n > 0 (columns restart
// after every CR and every LF). A tabSize of 0 returns the input.
char* CollapseBlanks(char* text, int tabSize);
char16_t* CollapseBlanks(char16_t* text, int tabSize);

// Puts `affix` in front of every line (`behind` false: the start of the text
// and after every CR LF) or before every CR LF (`behind` true).
char* AffixLines(char* text, const char* affix, bool behind);
char16_t* AffixLines(char16_t* text, const char16_t* affix, bool behind);

// (length + unit * copies + 1) characters of `charSize` bytes, the last one
// the NUL, in bytes; false when that overflows or exceeds MAX_RESULT_SIZE:
// the size rule of every new-text transform.
bool TransformResultSize(size_t length, size_t unit, size_t copies, size_t charSize, size_t* bytes);

// The same for ANSI text, one byte a character.
inline bool TransformResultSize(size_t length, size_t unit, size_t copies, size_t* size) {
  return TransformResultSize(length, unit, copies, 1, size);
}
