// How the archive keeps a picture: its item's row holds the picture's size
// and digest as its body (so the same picture again is found as the same
// text is), its PNG and thumbnail stand in a table of their own keyed by the
// item's id (thumbnail first, so that a list reads it without the picture),
// and its searchable text is the word "image" and its program's name.
#pragma once

#include <string>
#include <string_view>

#include "host/archive/archive.h"

namespace archive {

// The table and the triggers that keep it with its item (gone with it,
// renumbered with it, counted in the totals). Made when missing, so a
// history begun before pictures were kept takes them from now on.
extern const char IMAGE_SCHEMA[];

// "3840x2160 <digest>", and back.
std::string ImageBody(const Image& image);
bool ReadImageBody(std::string_view body, Image& image);

// What a search finds a picture by, as UTF-8: "image " and its program.
std::string ImageSearchText(std::string_view program);
// The text a search looks in: a text's own, a file list's paths, a
// picture's ImageSearchText.
std::u16string SearchableText(const Item& item);

}  // namespace archive
