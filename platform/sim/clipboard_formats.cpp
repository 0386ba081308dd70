// The simulated clipboard itself: opening and closing, its formats and the
// blocks they hold, registered format names, the sequence number, and the
// formats the system makes from each other on request (the text formats and
// CF_LOCALE, CF_DIB and CF_DIBV5).
#include <algorithm>
#include <cstring>

#include "tests/support/clipboard_blocks.h"
#include "platform/sim/clipboard_state.h"
#include "platform/sim/codepage.h"
#include "platform/sim/desktop.h"

namespace simclip {

constexpr unsigned LAST_REGISTERED_FORMAT = 0xFFFF;

Clipboard board;
std::vector<std::string> misuses;

void DropSynthesized() {
  for (auto& entry : board.synthesized) Release(entry.second);
  board.synthesized.clear();
}

void PutFormat(unsigned format, plat::GlobalHandle handle) {
  auto it = board.formats.find(format);
  if (it != board.formats.end() && it->second != handle && it->second) Release(it->second);
  DropSynthesized();
  if (it == board.formats.end()) board.order.push_back(format);
  board.formats[format] = handle;
  if (Block* block = Find(handle)) block->onClipboard = true;
  ++board.sequence;
}

void EmptyFormats() {
  for (auto& entry : board.formats)
    if (entry.second) Release(entry.second);
  board.formats.clear();
  board.order.clear();
  DropSynthesized();
  // Another application's write leaves no owner the tests know of; the
  // library's own empty sets its opener as owner (EmptyOpenClipboard).
  board.owner = nullptr;
  ++board.sequence;
}

const Block* FormatBlock(unsigned format) {
  auto it = board.formats.find(format);
  return it == board.formats.end() ? nullptr : Find(it->second);
}

namespace {

constexpr unsigned CF_DIB_FORMAT = 8, CF_DIBV5_FORMAT = 17;
// BITMAPINFOHEADER and BITMAPV5HEADER: the second begins with the fields of
// the first, its own size first of all.
constexpr size_t DIB_HEADER_SIZE = 40, DIBV5_HEADER_SIZE = 124;
// What the system gives for CF_LOCALE beside text: the input locale, en-US.
constexpr uint32_t SYSTEM_LOCALE = 0x0409;

bool IsTextFormat(unsigned format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

bool OwnerHas(unsigned format) { return board.formats.count(format) != 0; }

// The owner's format that the system converts `format` from: for text,
// CF_UNICODETEXT when the owner put it there, else an 8-bit one; for an
// image, the other image format. 0 when there is none.
unsigned SourceFormat(unsigned format) {
  if (IsTextFormat(format) || format == CF_LOCALE) {
    for (unsigned text : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
      if (OwnerHas(text)) return text;
    return 0;
  }
  if (format == CF_DIB_FORMAT) return OwnerHas(CF_DIBV5_FORMAT) ? CF_DIBV5_FORMAT : 0;
  if (format == CF_DIBV5_FORMAT) return OwnerHas(CF_DIB_FORMAT) ? CF_DIB_FORMAT : 0;
  return 0;
}

uint32_t HeaderField(const Block& block) {
  return block.size < 4 ? 0 : clipblock::ReadU32(block.data.get());
}

// The image of `block` with its header made the other kind, the colours and
// bits after it unchanged; empty when the block holds no whole header.
std::string ConvertedImage(const Block& block, size_t from, size_t to) {
  if (block.size < from || HeaderField(block) != from) return std::string();
  const char* data = block.data.get();
  std::string bytes(data, DIB_HEADER_SIZE);
  bytes.resize(to, '\0');
  bytes[0] = static_cast<char>(to);
  bytes.append(data + from, block.size - from);
  return bytes;
}

std::string LowerAscii(const char* name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool CanSynthesize(unsigned format) { return board.synthesize && !OwnerHas(format) && SourceFormat(format) != 0; }

plat::GlobalHandle ReadableBlock(unsigned format) {
  auto it = board.formats.find(format);
  if (it != board.formats.end()) {
    if (it->second) return it->second;
    // Delayed: the owner is asked, as WM_RENDERFORMAT asks it.
    auto other = board.delayedByOthers.find(format);
    if (other != board.delayedByOthers.end()) {
      if (!WaitForRender(format)) return nullptr;
      plat::GlobalHandle block = BlockOf(other->second);
      board.delayedByOthers.erase(other);
      if (block) {
        Find(block)->onClipboard = true;
        it->second = block;
      }
      return block;
    }
    if (board.owner == sim::LIBRARY_WINDOW && board.render && !WorkerWaitsOnItsCaller(board.owner)) {
      board.rendering = true;
      board.render(format);
      board.rendering = false;
    }
    it = board.formats.find(format);
    return it != board.formats.end() ? it->second : nullptr;
  }
  if (!CanSynthesize(format)) return nullptr;
  auto made = board.synthesized.find(format);
  if (made != board.synthesized.end()) return made->second;
  // A delayed source is rendered first, as the system asks its owner for it.
  if (!ReadableBlock(SourceFormat(format))) return nullptr;
  plat::GlobalHandle handle = BlockOf(SynthesizedBytes(format));
  if (handle) {
    Find(handle)->onClipboard = true;
    board.synthesized.emplace(format, handle);
  }
  return handle;
}

std::string BlockText(const Block& block) {
  if (block.size == 0) return std::string();
  const char* data = block.data.get();
  const void* nul = memchr(data, 0, block.size);
  return std::string(data, nul ? static_cast<const char*>(nul) - data : block.size);
}

std::u16string BlockWideText(const Block& block) { return clipblock::Utf16LeText(block.data.get(), block.size); }

// The owner's text converted through the code page (1252 here, also standing
// in for the OEM code page), the input locale beside it, an image with the
// other header.
std::string SynthesizedBytes(unsigned format) {
  const unsigned source = SourceFormat(format);
  const Block* block = FormatBlock(source);
  if (!block) return std::string();
  if (format == CF_LOCALE) {
    std::string bytes;
    clipblock::AppendU32(bytes, SYSTEM_LOCALE);
    return bytes;
  }
  if (format == CF_DIBV5_FORMAT) return ConvertedImage(*block, DIB_HEADER_SIZE, DIBV5_HEADER_SIZE);
  if (format == CF_DIB_FORMAT) return ConvertedImage(*block, DIBV5_HEADER_SIZE, DIB_HEADER_SIZE);
  if (source == CF_UNICODETEXT) {
    std::string bytes;
    for (char16_t c : BlockWideText(*block)) bytes.push_back(sim::Cp1252Byte(c));
    bytes.push_back('\0');
    return bytes;
  }
  const std::string text = BlockText(*block);
  if (format != CF_UNICODETEXT) return text + '\0';
  std::u16string wide;
  for (char c : text) wide.push_back(sim::Cp1252Character(static_cast<unsigned char>(c)));
  return clipblock::Utf16LeBytes(wide);
}

unsigned RegisterFormat(const char* name) {
  if (!name || !*name) return 0;
  std::string key = LowerAscii(name);
  auto it = board.registered.find(key);
  if (it != board.registered.end()) return it->second;
  if (board.nextRegistered > LAST_REGISTERED_FORMAT) return 0;
  board.registered.emplace(std::move(key), board.nextRegistered);
  return board.nextRegistered++;
}

}  // namespace simclip

using namespace simclip;

namespace plat {

bool OpenClipboardOwnedBy(WindowHandle owner) {
  ++board.openCalls;
  if (sim::InsideHook()) Misuse("OpenClipboard inside the hook procedure");
  if (board.heldElsewhere || board.readerOpen || WorkerHoldsClipboard()) return false;
  if (board.heldForOpens > 0) {
    --board.heldForOpens;
    return false;
  }
  // Windows lets the thread that has the clipboard open open it again; the
  // library never needs to, so it is a fault here.
  if (board.openHere) Misuse("OpenClipboard while already open");
  board.openHere = true;
  board.opener = owner;
  board.emptiedUnowned = false;
  return true;
}

bool CloseOpenClipboard() {
  if (!board.openHere) {
    Misuse("CloseClipboard while not open");
    return false;
  }
  for (const auto* formats : {&board.formats, &board.synthesized})
    for (const auto& entry : *formats)
      if (const Block* block = Find(entry.second); block && block->locks > 0)
        Misuse("CloseClipboard with a clipboard block still locked");
  board.openHere = false;
  board.opener = nullptr;
  board.emptiedUnowned = false;
  return true;
}

WindowHandle ClipboardOwnerWindow() { return board.owner; }

bool EmptyOpenClipboard() {
  if (!board.openHere) {
    Misuse("EmptyClipboard while not open");
    return false;
  }
  EmptyFormats();
  // Emptying makes the opener's window the owner.
  board.owner = board.opener;
  board.emptiedUnowned = board.opener == nullptr;
  return true;
}

bool ClipboardFormatAvailable(unsigned format) { return board.formats.count(format) != 0 || CanSynthesize(format); }

uint32_t ClipboardSequenceNumber() { return board.sequence; }

GlobalHandle ClipboardData(unsigned format) {
  if (!board.openHere) {
    Misuse("GetClipboardData while not open");
    return nullptr;
  }
  return ReadableBlock(format);
}

unsigned NextClipboardFormat(unsigned format) {
  if (!board.openHere) {
    Misuse("EnumClipboardFormats while not open");
    return 0;
  }
  // The owner's formats in the order they were set, then those the system
  // makes on request, as Windows and Wine list them: CF_LOCALE and the
  // missing text formats by number, then the missing image formats.
  std::vector<unsigned> order = board.order;
  for (unsigned made : {CF_LOCALE, CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT, CF_DIB_FORMAT, CF_DIBV5_FORMAT})
    if (CanSynthesize(made)) order.push_back(made);
  if (format == 0) return order.empty() ? 0 : order.front();
  auto it = std::find(order.begin(), order.end(), format);
  return it == order.end() || it + 1 == order.end() ? 0 : *(it + 1);
}

WindowHandle ClipboardOpenerWindow() {
  if (board.openHere) return board.opener;
  if (board.heldElsewhere) return board.heldWith;
  return board.readerOpen ? board.reader : nullptr;
}

void SetClipboardRenderHandler(void (*render)(unsigned format)) { board.render = render; }

GlobalHandle SetClipboardBlock(unsigned format, GlobalHandle handle) {
  if (board.rendering) {
    // The owner's answer to a request for delayed data: the block goes in
    // the format's place, without another change of the clipboard.
    Block* block = Find(handle);
    if (!block) return nullptr;
    auto it = board.formats.find(format);
    if (it == board.formats.end() || it->second) {
      Misuse("SetClipboardData while rendering a format that is not delayed");
      return nullptr;
    }
    it->second = handle;
    block->onClipboard = true;
    return handle;
  }
  if (!board.openHere) {
    Misuse("SetClipboardData while not open");
    return nullptr;
  }
  Block* block = Find(handle);
  if (handle && !block) {
    Misuse("SetClipboardData with an unknown block");
    return nullptr;
  }
  if (block && block->onClipboard) Misuse("SetClipboardData with a block the clipboard owns");
  if (block && block->locks > 0) Misuse("SetClipboardData with a locked block");
  if (board.emptiedUnowned) {
    // As Windows documents it: no owner after EmptyClipboard, no data.
    Misuse("SetClipboardData after EmptyClipboard on a clipboard opened with no owner window");
    return nullptr;
  }
  if (board.refuseData) return nullptr;
  PutFormat(format, handle);
  return handle;
}

unsigned RegisterClipboardFormatByName(const char* name) { return RegisterFormat(name); }

}  // namespace plat
