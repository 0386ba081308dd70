// Which of the listed clipboard formats the system makes by itself. The system
// converts within three families — the text formats (CF_TEXT, CF_OEMTEXT,
// CF_UNICODETEXT, with CF_LOCALE beside them), the images (CF_BITMAP, CF_DIB,
// CF_DIBV5, CF_PALETTE) and the metafiles (CF_METAFILEPICT, CF_ENHMETAFILE) —
// and EnumClipboardFormats lists the owner's formats in the order they were
// set, then the ones it would make: CF_LOCALE and the missing text formats by
// number, then the missing image formats by number (checked under Wine;
// Windows documents the owner's order with the conversions after it).
// Nothing else tells them apart: an owner that sets CF_UNICODETEXT and then
// CF_TEXT lists as 13 1 16 7, one that sets CF_UNICODETEXT alone as
// 13 16 1 7. A CF_LOCALE that the owner set itself lists as the made one
// does and is taken for it.
#include "platform/clipboard.h"

namespace {

constexpr unsigned CF_BITMAP_ID = 2, CF_METAFILEPICT_ID = 3, CF_DIB_ID = 8, CF_PALETTE_ID = 9,
                   CF_ENHMETAFILE_ID = 14, CF_DIBV5_ID = 17;

// The family a format is made within (0: none).
int Family(unsigned format) {
  switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT:
    case CF_LOCALE:
      return 1;
    case CF_BITMAP_ID:
    case CF_DIB_ID:
    case CF_PALETTE_ID:
    case CF_DIBV5_ID:
      return 2;
    case CF_METAFILEPICT_ID:
    case CF_ENHMETAFILE_ID:
      return 3;
    default:
      return 0;
  }
}

// Where the system lists a format it makes, within its family.
unsigned Place(unsigned format) { return format == CF_LOCALE ? 0 : format + 1; }

// Whether formats[owned…] can all be what the system makes from
// formats[…owned): each of a family that the owner's formats hold a source
// of (CF_LOCALE is made from text, never text from it), in the system's
// order within its family.
bool MadeFrom(const unsigned* formats, size_t owned, size_t count) {
  bool source[4] = {false, false, false, false};
  for (size_t i = 0; i < owned; ++i)
    if (formats[i] != CF_LOCALE) source[Family(formats[i])] = true;
  unsigned last[4] = {0, 0, 0, 0};
  bool seen[4] = {false, false, false, false};
  for (size_t i = owned; i < count; ++i) {
    const int family = Family(formats[i]);
    if (family == 0 || !source[family]) return false;
    if (seen[family] && Place(formats[i]) <= last[family]) return false;
    seen[family] = true;
    last[family] = Place(formats[i]);
  }
  return true;
}

}  // namespace

namespace plat {

size_t OwnerFormatCount(const unsigned* formats, size_t count) {
  // The owner put at least one format there: the first listed.
  for (size_t owned = count < 1 ? count : 1; owned < count; ++owned)
    if (MadeFrom(formats, owned, count)) return owned;
  return count;
}

}  // namespace plat
