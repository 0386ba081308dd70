// The simulated ANSI code page: 1252 exactly as user32 classifies and
// converts its bytes (checked byte for byte against the real functions by a
// Wine test), and 932 as far as the library can tell it apart from 1252.
#include "platform/sim/ansi.h"

#include <initializer_list>

#include "platform/ansi.h"
#include "platform/sim/codepage.h"

namespace {

void SetAsciiLetters(plat::AnsiTable& t) {
  for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) {
    t.kind[c] = plat::ANSI_ALPHA | plat::ANSI_LOWER;
    t.kind[c - 32] = plat::ANSI_ALPHA;
    t.upper[c] = static_cast<uint8_t>(c - 32);
    t.lower[c - 32] = static_cast<uint8_t>(c);
  }
}

void SetPair(plat::AnsiTable& t, int upper, int lower) {
  t.kind[upper] = plat::ANSI_ALPHA;
  t.kind[lower] = plat::ANSI_ALPHA | plat::ANSI_LOWER;
  t.lower[upper] = static_cast<uint8_t>(lower);
  t.upper[lower] = static_cast<uint8_t>(upper);
}

plat::AnsiTable Build1252() {
  plat::AnsiTable t = {};
  SetAsciiLetters(t);
  SetPair(t, 0x8A, 0x9A);  // S caron
  SetPair(t, 0x8C, 0x9C);  // OE ligature
  SetPair(t, 0x8E, 0x9E);  // Z caron
  SetPair(t, 0x9F, 0xFF);  // Y diaeresis: its upper case lies below 0xC0
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) SetPair(t, c, c + 0x20);  // 0xD7 and 0xF7 are the multiply and divide signs
  }
  // Lower case whose upper case is not in the code page: f hook, feminine and
  // masculine ordinals, micro sign, sharp s.
  for (int c : {0x83, 0xAA, 0xB5, 0xBA, 0xDF}) t.kind[c] = plat::ANSI_ALPHA | plat::ANSI_LOWER;
  t.kind[0x88] = plat::ANSI_ALPHA;  // modifier circumflex: a letter of neither case
  plat::CompleteAnsiTable(t);
  return t;
}

plat::AnsiTable Build932() {
  plat::AnsiTable t = {};
  SetAsciiLetters(t);
  // Half-width katakana and their sound marks: letters without case.
  for (int c = 0xA6; c <= 0xDF; ++c) t.kind[c] = plat::ANSI_ALPHA;
  for (int c = 0; c < 256; ++c) {
    if (sim::Cp932LeadByte(static_cast<unsigned char>(c))) t.kind[c] = plat::ANSI_LEAD;
  }
  plat::CompleteAnsiTable(t);
  return t;
}

// Built on first use, so that code running before main finds them ready.
const plat::AnsiTable& Table1252() {
  static const plat::AnsiTable table = Build1252();
  return table;
}
const plat::AnsiTable& Table932() {
  static const plat::AnsiTable table = Build932();
  return table;
}
unsigned codePage = 1252;

// Full-width Latin letters, lead byte 0x82: A-Z trail 0x60-0x79, a-z trail
// 0x81-0x9A. The only double-byte letters the simulation changes; the real
// functions also change full-width Greek and Cyrillic.
constexpr uint8_t FULLWIDTH_LEAD = 0x82;
constexpr uint8_t FULLWIDTH_UPPER_FIRST = 0x60;
constexpr uint8_t FULLWIDTH_LOWER_FIRST = 0x81;
constexpr uint8_t FULLWIDTH_LETTERS = 26;

void ChangeCase(char* text, bool toUpper) {
  if (text == nullptr) return;
  const plat::AnsiTable& t = plat::AnsiCharTable();
  const uint8_t* map = toUpper ? t.upper : t.lower;
  for (auto* p = reinterpret_cast<uint8_t*>(text); *p != 0; ++p) {
    if ((t.kind[*p] & plat::ANSI_LEAD) == 0) {
      *p = map[*p];
      continue;
    }
    if (p[1] == 0) return;  // a lead byte without its trail byte stays as it is
    if (*p == FULLWIDTH_LEAD) {
      const uint8_t from = toUpper ? FULLWIDTH_LOWER_FIRST : FULLWIDTH_UPPER_FIRST;
      const uint8_t to = toUpper ? FULLWIDTH_UPPER_FIRST : FULLWIDTH_LOWER_FIRST;
      if (p[1] >= from && p[1] < from + FULLWIDTH_LETTERS) p[1] = static_cast<uint8_t>(p[1] - from + to);
    }
    ++p;
  }
}

}  // namespace

namespace sim {

void SimulateAnsiCodePage(unsigned cp) { codePage = cp == 932 ? 932 : 1252; }

}  // namespace sim

namespace plat {

const AnsiTable& AnsiCharTable() { return codePage == 932 ? Table932() : Table1252(); }

unsigned AnsiCodePage() { return codePage; }

void AnsiUpperInPlace(char* text) { ChangeCase(text, true); }
void AnsiLowerInPlace(char* text) { ChangeCase(text, false); }

}  // namespace plat
