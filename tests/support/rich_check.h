// The rich case transforms (hook/transform_rich.h) as strings, and the
// one-result rule they keep, for the tests and the fuzzers: the reading of a
// changed block is the plain UTF-16 transform of the reading before, and
// reading the changed block again gives the same.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hook/transform_rich.h"
#include "hook/transforms.h"
#include "tests/support/cf_html.h"

// The plain transform of a text, as the command changes CF_UNICODETEXT.
inline std::u16string PlainCase(std::u16string text, CaseChange change) {
  text.push_back(0);
  switch (change) {
    case CaseChange::UPPER: UpperCase(&text[0]); break;
    case CaseChange::LOWER: LowerCase(&text[0]); break;
    case CaseChange::INVERT: InvertCase(&text[0]); break;
    case CaseChange::CAPITALIZE: Capitalize(&text[0]); break;
  }
  text.pop_back();
  return text;
}

// A text with NULs in it: the transforms stop at the first one, so a
// reading is changed piece by piece between them, the word state starting
// afresh after each NUL as it would after any other non-letter.
inline std::u16string PlainCaseOfReading(const std::u16string& text, CaseChange change) {
  std::u16string out;
  size_t from = 0;
  while (true) {
    const size_t nul = text.find(u'\0', from);
    out += PlainCase(text.substr(from, nul == std::u16string::npos ? std::u16string::npos : nul - from), change);
    if (nul == std::u16string::npos) return out;
    out += u'\0';
    from = nul + 1;
  }
}

enum class RichFormat { RTF, HTML };

struct RichRun {
  bool ok = false;
  std::string bytes;
  std::u16string reading;
};

inline RichRun ChangeRich(RichFormat format, const std::string& in, CaseChange change) {
  RichBytes bytes{};
  RichReading reading{};
  RichRun run;
  run.ok = format == RichFormat::RTF ? ChangeRtfCase(in.data(), in.size(), change, &bytes, &reading)
                                     : ChangeHtmlCase(in.data(), in.size(), change, &bytes, &reading);
  if (run.ok) {
    run.bytes.assign(bytes.data, bytes.size);
    run.reading.assign(reading.text, reading.length);
  }
  free(bytes.data);
  free(reading.text);
  return run;
}

inline RichRun ReadRich(RichFormat format, const std::string& in) {
  RichReading reading{};
  RichRun run;
  run.ok = format == RichFormat::RTF ? ReadRtfText(in.data(), in.size(), &reading)
                                     : ReadHtmlText(in.data(), in.size(), &reading);
  if (run.ok) run.reading.assign(reading.text, reading.length);
  free(reading.text);
  return run;
}

// What is wrong with a change's result, empty when nothing: a change
// refused where the block reads, or a reading that breaks the one-result
// rule.
inline std::string OneResultFault(RichFormat format, const std::string& in, CaseChange change, const RichRun& run) {
  const RichRun before = ReadRich(format, in);
  if (!run.ok) return before.ok ? "the change refused a block that reads" : "";
  if (!before.ok) return "the change took a block that does not read";
  if (run.reading != PlainCaseOfReading(before.reading, change)) return "the reading is not the plain result";
  const RichRun after = ReadRich(format, run.bytes);
  if (!after.ok) return "the result does not read";
  if (after.reading != run.reading) return "the result reads otherwise than its reading";
  return "";
}
