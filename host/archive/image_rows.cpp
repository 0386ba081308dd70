// The picture's row, its table and its searchable text.
#include "host/archive/image_rows.h"

#include <cstdlib>

#include "host/archive/search_text.h"

namespace archive {

// Gives a picture its stored and searchable forms: a row in images, a body of size and digest, and
// a text to match. The triggers chain: deleting an items row of kind 2 deletes its images row,
// which fires images_removed and takes the blobs' bytes off the totals.
const char IMAGE_SCHEMA[] = R"(
CREATE TABLE IF NOT EXISTS images(
  id INTEGER PRIMARY KEY,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  thumbnail BLOB NOT NULL,
  png BLOB NOT NULL);
CREATE TRIGGER IF NOT EXISTS images_added AFTER INSERT ON images BEGIN
  UPDATE totals SET bytes = bytes + octet_length(new.thumbnail) + octet_length(new.png);
END;
CREATE TRIGGER IF NOT EXISTS images_removed AFTER DELETE ON images BEGIN
  UPDATE totals SET bytes = bytes - octet_length(old.thumbnail) - octet_length(old.png);
END;
CREATE TRIGGER IF NOT EXISTS items_image_removed AFTER DELETE ON items WHEN old.kind = 2 BEGIN
  DELETE FROM images WHERE id = old.id;
END;
CREATE TRIGGER IF NOT EXISTS items_image_renumbered AFTER UPDATE OF id ON items WHEN old.kind = 2 BEGIN
  UPDATE images SET id = new.id WHERE id = old.id;
END;
)";

std::string ImageBody(const Image& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height) + " " + image.digest;
}

// Each strtoul stops at the first character that is no digit, which must be the separator:
// "3840x2160 ab12" gives 3840, 2160 and "ab12". The image is left untouched until both separators
// are found.
bool ReadImageBody(std::string_view body, Image& image) {
  // strtoul needs a terminating zero, which a string_view does not promise.
  const std::string text(body);
  char* end = nullptr;
  const unsigned long w = std::strtoul(text.c_str(), &end, 10);
  if (*end != 'x') return false;
  const unsigned long h = std::strtoul(end + 1, &end, 10);
  if (*end != ' ') return false;
  image.width = static_cast<uint32_t>(w), image.height = static_cast<uint32_t>(h);
  image.digest = end + 1;
  return true;
}

std::string ImageSearchText(std::string_view program) { return "image " + std::string(program); }

std::u16string SearchableText(const Item& item) {
  return item.kind == ItemKind::IMAGE ? FromUtf8(ImageSearchText(item.program)) : item.text;
}

}  // namespace archive
