// Reading a DIB block field by field with every size checked before it is
// used (all arithmetic in 64 bits, products tested before they are made),
// and writing the one form a paste offers.
#include "host/archive/dib.h"

#include <cstring>
#include <new>

namespace archive {

namespace {

// Decodes a clipboard bitmap block into top-down rows of four-byte blue, green, red, alpha pixels,
// and encodes such pixels back into a block. ReadDib moves one offset past the header, the masks
// and the palette to the rows; the order matters, since each check makes the next read or
// subtraction valid. Once the sizes agree and the memory is there, the pixel loop tests nothing
// but palette indexes. Channel turns masked bits into 0..255 for the packed formats. DibFromPixels
// chooses its format by the hasAlpha flag that ReadDib settles after the last row.
constexpr uint32_t BI_RGB_CODE = 0;
constexpr uint32_t BI_BITFIELDS_CODE = 3;
constexpr uint32_t INFO_HEADER = 40, V2_HEADER = 52, V3_HEADER = 56, V4_HEADER = 108, V5_HEADER = 124;

// Joins four bytes, lowest first, so any offset works whatever its alignment: 28 00 00 00 gives
// 40. The uint8_t casts keep bytes above 7F from sign-extending over the others. The caller must
// know that at + 4 bytes exist.
uint32_t U32(std::string_view b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(std::string_view b, std::size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

void Put32(std::string& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b += static_cast<char>((v >> (8 * k)) & 0xFF);
}
void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

// One colour channel of a packed pixel: where its bits stand and how many.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // False for a mask with a hole in it.
  bool Set(uint32_t m) {
    // Strips the zeros below the mask, then its ones; anything left lies beyond a hole. 0x03E0
    // gives shift 5, bits 5 and nothing left; 0x0500 gives shift 8, one bit, and leaves 2, so it
    // is refused.
    mask = m, shift = 0, bits = 0;
    // An empty mask must leave here, as the loop that strips zeros would never end on it.
    if (m == 0) return true;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
    return m == 0;
  }
  // The channel's value on 0..255: eight bits or more keep their top eight;
  // fewer are spread over the range (five bits' 31 becomes 255).
  uint8_t Of(uint32_t pixel) const {
    // Needs a mask that is not empty: with bits at 0, top would be 0 and the division below would
    // fail. ReadDib refuses empty colour masks and asks alpha only under alphaMask.
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    // Half of top is added to round to nearest: five bits' 16 becomes (4080 + 15) / 31 = 132.
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
  }
};

ImageVerdict Broken(std::string& why, const char* what) {
  why = what;
  return ImageVerdict::BROKEN;
}

}  // namespace

ImageVerdict ReadDib(std::string_view block, uint64_t limit, Pixels& pixels, std::string& why) {
  // Cleared first, so that a refused block leaves no earlier picture or reason behind.
  pixels = Pixels();
  why.clear();
  const uint64_t size = block.size();
  if (size < 4) return Broken(why, "the bitmap is shorter than its header");
  const uint32_t header = U32(block, 0);
  if (header != INFO_HEADER && header != V2_HEADER && header != V3_HEADER && header != V4_HEADER &&
      header != V5_HEADER)
    return Broken(why, "the bitmap's header has a size no bitmap header has");
  // The smallest accepted header is 40 bytes, so past this check the fixed fields read below,
  // which end at byte 36, are inside the block.
  if (size < header) return Broken(why, "the bitmap is shorter than its header");
  const int32_t width = static_cast<int32_t>(U32(block, 4));
  const int32_t signedHeight = static_cast<int32_t>(U32(block, 8));
  const uint16_t planes = U16(block, 12), bitCount = U16(block, 14);
  const uint32_t compression = U32(block, 16), sizeImage = U32(block, 20), colorsUsed = U32(block, 32);
  // A negative height marks top-down rows. INT32_MIN is refused because its positive counterpart
  // does not fit an int32_t.
  if (width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
    return Broken(why, "the bitmap's width or height is not a size");
  if (planes != 1) return Broken(why, "the bitmap has more than one plane");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return Broken(why, "the bitmap's bit count is not one of 1, 4, 8, 16, 24, 32");
  if (compression != BI_RGB_CODE && compression != BI_BITFIELDS_CODE)
    return Broken(why, "the bitmap is compressed");
  const bool fields = compression == BI_BITFIELDS_CODE;
  if (fields && bitCount != 16 && bitCount != 32) return Broken(why, "the bitmap has colour masks, which its bit count cannot have");
  const bool topDown = signedHeight < 0;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = topDown ? uint64_t(-int64_t(signedHeight)) : uint64_t(signedHeight);

  // The masks: inside a V2 header and larger, after a plain one.
  uint64_t offset = header;
  Channel red, green, blue, alpha;
  bool masksOk = true;
  if (fields) {
    if (header == INFO_HEADER) {
      // With a plain header the three masks lie behind it, at bytes 40 to 51, which the header
      // check has not covered.
      if (size < offset + 12) return Broken(why, "the bitmap is shorter than its colour masks");
      masksOk = red.Set(U32(block, 40)) && green.Set(U32(block, 44)) && blue.Set(U32(block, 48));
      offset += 12;
    } else {
      // The colour masks stand at the same offsets here but belong to the header, so offset stays.
      // A V2 header ends at byte 52; reading an alpha mask there would take palette or pixel bytes
      // for one.
      masksOk = red.Set(U32(block, 40)) && green.Set(U32(block, 44)) && blue.Set(U32(block, 48)) &&
                alpha.Set(header >= V3_HEADER ? U32(block, 52) : 0);
    }
    if (!masksOk) return Broken(why, "the bitmap's colour masks have holes");
    const uint32_t all = red.mask | green.mask | blue.mask | alpha.mask;
    const bool overlap = (red.mask & green.mask) || (red.mask & blue.mask) || (green.mask & blue.mask) ||
                         (alpha.mask & (red.mask | green.mask | blue.mask));
    // An empty alpha mask is allowed, an empty colour mask is not. At 16 bits a mask reaching
    // above bit 15 would select bits the pixel does not have.
    if (!red.mask || !green.mask || !blue.mask || overlap || (bitCount == 16 && (all >> 16)))
      return Broken(why, "the bitmap's colour masks do not fit its pixels");
  } else if (bitCount == 16) {
    // The layout of 16 bits without masks: five bits each, with the top bit ignored.
    red.Set(0x7C00), green.Set(0x03E0), blue.Set(0x001F);
  }

  // The palette: for eight bits and fewer the colours; above, an optional
  // list of the colours most used, which only has to be stepped over.
  uint64_t paletteEntries = colorsUsed;
  if (bitCount <= 8) {
    const uint32_t most = 1u << bitCount;
    if (colorsUsed > most) return Broken(why, "the bitmap's palette is larger than its bit count allows");
    // Zero stands for a full table: 256 entries, 1024 bytes, at eight bits.
    if (colorsUsed == 0) paletteEntries = most;
  }
  const uint64_t paletteAt = offset;
  offset += paletteEntries * 4;  // at most 2^34 + 124: no overflow
  // Also keeps size - offset below from wrapping round.
  if (offset > size) return Broken(why, "the bitmap is shorter than its palette");

  // Rows are padded to whole four-byte units: five pixels of 24 bits are 120 bits, hence 16 bytes
  // and not 15.
  const uint64_t stride = (w * bitCount + 31) / 32 * 4;  // w < 2^31: no overflow
  // Dividing avoids the product that could overflow; staying under half the range leaves room for
  // rows + 12 below.
  if (stride > (UINT64_MAX >> 1) / h) return Broken(why, "the bitmap's rows do not fit in memory");
  const uint64_t rows = stride * h;
  uint64_t available = size - offset;
  // Some programs repeat a V4 or V5 header's masks after it, as a plain
  // header has them: stepped over when they are there and the rows still fit.
  if (fields && header >= V4_HEADER && available >= rows + 12 && U32(block, offset) == red.mask &&
      U32(block, offset + 4) == green.mask && U32(block, offset + 8) == blue.mask && paletteEntries == 0) {
    // Both move together, so the size checks below and rowsStart speak of the same bytes.
    offset += 12;
    available -= 12;
  }
  // Zero means the size was not declared. A larger one passes if the block holds it.
  if (sizeImage != 0 && sizeImage < rows) return Broken(why, "the bitmap's declared image size is smaller than its rows");
  if (sizeImage > available) return Broken(why, "the bitmap declares more bytes than it holds");
  if (rows > available) return Broken(why, "the bitmap holds fewer bytes than its rows need");

  uint64_t bytes = 0;
  // The limit is on the decoded size, which can far exceed the block: eight one-bit pixels take a
  // row of 4 bytes here and 32 bytes decoded.
  if (!PixelBytesWithin(w, h, limit, bytes)) {
    why = TooLargeReason(w, h, limit);
    return ImageVerdict::TOO_LARGE;
  }
  try {
    pixels.bgra.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    pixels = Pixels();
    why = "there is no memory for the picture's pixels";
    return ImageVerdict::TOO_LARGE;
  }
  pixels.width = static_cast<uint32_t>(w), pixels.height = static_cast<uint32_t>(h);

  const uint8_t* palette = reinterpret_cast<const uint8_t*>(block.data()) + paletteAt;
  const uint8_t* rowsStart = reinterpret_cast<const uint8_t*>(block.data()) + offset;
  const bool alphaByte = bitCount == 32 && !fields;
  const bool alphaMask = fields && alpha.mask != 0;
  bool anyAlpha = false;
  for (uint64_t y = 0; y < h; ++y) {
    // Bottom-up blocks store the last row first: of three rows, output row 0 comes from stored row
    // 2.
    const uint8_t* src = rowsStart + (topDown ? y : h - 1 - y) * stride;
    uint8_t* out = pixels.bgra.data() + y * w * 4;
    if (alphaByte) {  // the common screenshot: the row as it stands
      std::memcpy(out, src, static_cast<std::size_t>(w * 4));
      // Stops looking at the first alpha that is not zero, for the rest of the picture too.
      for (uint64_t x = 0; x < w && !anyAlpha; ++x) anyAlpha = out[x * 4 + 3] != 0;
      continue;
    }
    for (uint64_t x = 0; x < w; ++x, out += 4) {
      switch (bitCount) {
        case 1: case 4: case 8: {
          const uint64_t bit = x * bitCount;
          // The leftmost pixel sits in the highest bits. At four bits, x = 3 starts at bit 12:
          // byte 1, shifted by 8 - 4 - 4 = 0, the low half.
          const unsigned index = (src[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
          // Happens when the palette is shorter than the full table, such as index 16 with 16
          // colours at eight bits. The rows already decoded are dropped.
          if (index >= paletteEntries) {
            pixels = Pixels();
            return Broken(why, "a pixel names a colour the bitmap's palette lacks");
          }
          // A palette entry is four bytes, blue, green, red and one that is not alpha, so three
          // are copied.
          std::memcpy(out, palette + index * 4, 3);
          out[3] = 0xFF;
          break;
        }
        case 24:
          std::memcpy(out, src + x * 3, 3);
          out[3] = 0xFF;
          break;
        default: {
          const uint32_t v = bitCount == 16 ? uint32_t(src[x * 2]) | uint32_t(src[x * 2 + 1]) << 8
                                            : uint32_t(src[x * 4]) | uint32_t(src[x * 4 + 1]) << 8 |
                                                  uint32_t(src[x * 4 + 2]) << 16 | uint32_t(src[x * 4 + 3]) << 24;
          out[0] = blue.Of(v), out[1] = green.Of(v), out[2] = red.Of(v);
          out[3] = alphaMask ? alpha.Of(v) : 0xFF;
          anyAlpha |= alphaMask && out[3] != 0;
        }
      }
    }
  }
  pixels.hasAlpha = anyAlpha;
  // Can be decided only after the last row; otherwise a picture with an unused fourth byte would
  // come out wholly transparent.
  if ((alphaByte || alphaMask) && !anyAlpha)
    for (std::size_t i = 3; i < pixels.bgra.size(); i += 4) pixels.bgra[i] = 0xFF;
  return ImageVerdict::OK;
}

std::string DibFromPixels(const Pixels& pixels) {
  const uint32_t bits = pixels.hasAlpha ? 32 : 24;
  const uint64_t stride = (uint64_t(pixels.width) * bits + 31) / 32 * 4;
  const uint64_t rows = stride * pixels.height;
  std::string b;
  b.reserve(static_cast<std::size_t>(INFO_HEADER + rows));
  Put32(b, INFO_HEADER);
  Put32(b, pixels.width);
  Put32(b, pixels.height);  // positive: bottom-up, the form every reader takes
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  Put32(b, BI_RGB_CODE);
  Put32(b, static_cast<uint32_t>(rows));
  // Four zero fields bring the 24 bytes written so far to the 40 the header declares.
  for (int k = 0; k < 4; ++k) Put32(b, 0);  // resolution, palette
  // Sizes the block before the rows are placed from the end backwards, and leaves the row padding
  // zero.
  b.resize(static_cast<std::size_t>(INFO_HEADER + rows), '\0');
  const std::size_t bpp = bits / 8;
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* src = pixels.bgra.data() + std::size_t(y) * pixels.width * 4;
    char* dst = &b[static_cast<std::size_t>(INFO_HEADER + (pixels.height - 1 - y) * stride)];
    // At 24 bits three bytes are copied, which drops the alpha; the order is already the block's.
    for (uint32_t x = 0; x < pixels.width; ++x) std::memcpy(dst + x * bpp, src + std::size_t(x) * 4, bpp);
  }
  return b;
}

}  // namespace archive
