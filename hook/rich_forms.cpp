// The rich forms of a case command's cut changed, and checked against the
// command's plain result before they are offered.
#include "hook/rich_forms.h"

#include <cstdlib>
#include <cstring>

#include "hook/text.h"
#include "hook/transform_rich.h"
#include "platform/clipboard.h"

namespace {

const char* const FORM_NAMES[RICH_FORM_COUNT] = {"Rich Text Format", "HTML Format"};

bool ChangeForm(RichForm form, const RichBytes& cut, CaseChange change, RichBytes* result, RichReading* reading) {
  return form == RichForm::RTF ? ChangeRtfCase(cut.data, cut.size, change, result, reading)
                               : ChangeHtmlCase(cut.data, cut.size, change, result, reading);
}

bool ReadForm(RichForm form, const RichBytes& cut, RichReading* reading) {
  return form == RichForm::RTF ? ReadRtfText(cut.data, cut.size, reading) : ReadHtmlText(cut.data, cut.size, reading);
}

// Whether a reading is the plain text, a CR LF or a lone CR of the text
// standing for the reading's LF.
bool ReadsAsPlain(const RichReading& reading, const char16_t* plain) {
  size_t i = 0;
  for (; *plain != 0; ++plain, ++i) {
    if (i == reading.length) return false;
    if (*plain == u'\r' && reading.text[i] == u'\n') {
      if (plain[1] == u'\n') ++plain;
      continue;
    }
    if (*plain != reading.text[i]) return false;
  }
  return i == reading.length;
}

// The plain transform of a NUL-terminated text in place.
void PlainChange(CaseChange change, char16_t* text) {
  switch (change) {
    case CaseChange::UPPER: UpperCase(text); break;
    case CaseChange::LOWER: LowerCase(text); break;
    case CaseChange::INVERT: InvertCase(text); break;
    case CaseChange::CAPITALIZE: Capitalize(text); break;
  }
}

// Whether the cut's reading before the change holds every character whole
// (no byte read as U+FFFD, which never changes) and `after` is its plain
// transform. The plain transforms stop at a NUL, so a reading with NULs in
// it is changed piece by piece, each NUL a non-letter between them.
bool ReadingFollowsItsOwn(RichForm form, const RichBytes& cut, CaseChange change, const RichReading& after) {
  RichReading before{};
  if (!ReadForm(form, cut, &before)) return false;
  bool same = before.length == after.length;
  for (size_t i = 0; same && i < before.length; ++i) same = before.text[i] != u'\uFFFD';
  if (same) {
    for (size_t from = 0; from <= before.length;) {
      PlainChange(change, before.text + from);
      const size_t piece = TextLength(before.text + from);
      from += piece + 1;
    }
    same = memcmp(before.text, after.text, before.length * sizeof(char16_t)) == 0;
  }
  free(before.text);
  return same;
}

}  // namespace

void PrepareRichForms(FormatBlock (&forms)[RICH_FORM_COUNT]) {
  for (size_t i = 0; i < RICH_FORM_COUNT; ++i)
    forms[i] = FormatBlock{plat::RegisterClipboardFormatByName(FORM_NAMES[i]), RichBytes{nullptr, 0}};
}

void ChangeRichForms(FormatBlock (&forms)[RICH_FORM_COUNT], CaseChange change, const char16_t* plainResult) {
  for (size_t i = 0; i < RICH_FORM_COUNT; ++i) {
    FormatBlock& block = forms[i];
    if (!block.bytes.data) continue;
    const RichForm form = static_cast<RichForm>(i);
    RichBytes changed{};
    RichReading reading{};
    bool trusted = ChangeForm(form, block.bytes, change, &changed, &reading);
    if (trusted && !(plainResult && ReadsAsPlain(reading, plainResult)))
      trusted = ReadingFollowsItsOwn(form, block.bytes, change, reading);
    free(reading.text);
    free(block.bytes.data);
    block.bytes = RichBytes{nullptr, 0};
    if (trusted)
      block.bytes = changed;
    else
      free(changed.data);
  }
}
