// How the system lists the clipboard's formats (EnumClipboardFormats) after
// an owner has set some in a given order, as Wine 8 lists them: the owner's
// in the order set, then those it makes from them — CF_LOCALE and the
// missing text formats by number, then the missing image formats by number.
// The same table checks the real clipboard under Wine, the simulated one,
// and plat::OwnerFormatCount, which tells the owner's from the made ones.
#pragma once
#include <cstddef>
#include <vector>

namespace formats {

constexpr unsigned TEXT = 1, BITMAP = 2, OEMTEXT = 7, DIB = 8, UNICODETEXT = 13, LOCALE = 16, DIBV5 = 17;

struct Listing {
  const char* name;
  std::vector<unsigned> set;     // what the owner sets, in order
  std::vector<unsigned> listed;  // what the system lists then
  size_t owned;                  // how many of those OwnerFormatCount gives as the owner's
};

// `registered`: the number of a registered format (any name).
inline std::vector<Listing> Listings(unsigned registered) {
  const unsigned R = registered;
  return {
      {"Unicode", {UNICODETEXT}, {UNICODETEXT, LOCALE, TEXT, OEMTEXT}, 1},
      {"Ansi", {TEXT}, {TEXT, LOCALE, OEMTEXT, UNICODETEXT}, 1},
      {"Oem", {OEMTEXT}, {OEMTEXT, LOCALE, TEXT, UNICODETEXT}, 1},
      {"UnicodeThenAnsi", {UNICODETEXT, TEXT}, {UNICODETEXT, TEXT, LOCALE, OEMTEXT}, 2},
      {"AnsiThenUnicode", {TEXT, UNICODETEXT}, {TEXT, UNICODETEXT, LOCALE, OEMTEXT}, 2},
      {"UnicodeRegisteredAnsi", {UNICODETEXT, R, TEXT}, {UNICODETEXT, R, TEXT, LOCALE, OEMTEXT}, 3},
      {"RegisteredThenUnicode", {R, UNICODETEXT}, {R, UNICODETEXT, LOCALE, TEXT, OEMTEXT}, 2},
      // An owner's own CF_LOCALE lists as the made one would: taken for it.
      {"UnicodeAndLocale", {UNICODETEXT, LOCALE}, {UNICODETEXT, LOCALE, TEXT, OEMTEXT}, 1},
      {"Dib", {DIB}, {DIB, BITMAP, DIBV5}, 1},
      {"DibV5", {DIBV5}, {DIBV5, BITMAP, DIB}, 1},
      {"DibThenDibV5", {DIB, DIBV5}, {DIB, DIBV5, BITMAP}, 2},
      {"DibUnicodeRegistered", {DIB, UNICODETEXT, R},
       {DIB, UNICODETEXT, R, LOCALE, TEXT, OEMTEXT, BITMAP, DIBV5}, 3},
      {"Registered", {R}, {R}, 1},
  };
}

}  // namespace formats
