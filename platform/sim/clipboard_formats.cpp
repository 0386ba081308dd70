// The simulated clipboard itself: opening and closing, its formats and the
// blocks they hold, registered format names, the sequence number, and the
// text formats the system makes from each other on request.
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
  board.formats[format] = handle;
  if (Block* block = Find(handle)) block->onClipboard = true;
  ++board.sequence;
}

void EmptyFormats() {
  for (auto& entry : board.formats)
    if (entry.second) Release(entry.second);
  board.formats.clear();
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

bool IsTextFormat(unsigned format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

// The owner's text format that the system converts from: CF_UNICODETEXT when
// the owner put it there, else an 8-bit one. 0 when there is none.
unsigned SourceTextFormat() {
  if (board.formats.count(CF_UNICODETEXT)) return CF_UNICODETEXT;
  if (board.formats.count(CF_TEXT)) return CF_TEXT;
  if (board.formats.count(CF_OEMTEXT)) return CF_OEMTEXT;
  return 0;
}

std::string LowerAscii(const char* name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool CanSynthesize(unsigned format) {
  return board.synthesize && IsTextFormat(format) && !board.formats.count(format) && SourceTextFormat() != 0;
}

plat::GlobalHandle ReadableBlock(unsigned format) {
  auto it = board.formats.find(format);
  if (it != board.formats.end()) {
    if (it->second) return it->second;
    // Delayed: the owner is asked, as WM_RENDERFORMAT asks it.
    auto other = board.delayedByOthers.find(format);
    if (other != board.delayedByOthers.end()) {
      plat::GlobalHandle block = BlockOf(other->second);
      board.delayedByOthers.erase(other);
      if (block) {
        Find(block)->onClipboard = true;
        it->second = block;
      }
      return block;
    }
    if (board.owner == sim::LIBRARY_WINDOW && board.render) {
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
  if (!ReadableBlock(SourceTextFormat())) return nullptr;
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
// in for the OEM code page).
std::string SynthesizedBytes(unsigned format) {
  const unsigned source = SourceTextFormat();
  const Block* block = FormatBlock(source);
  if (!block) return std::string();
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
  if (board.heldElsewhere || board.readerOpen) return false;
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
  // The owner's formats, then those the system makes on request.
  std::vector<unsigned> order;
  for (const auto& entry : board.formats) order.push_back(entry.first);
  for (unsigned text : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
    if (CanSynthesize(text)) order.push_back(text);
  if (format == 0) return order.empty() ? 0 : order.front();
  for (size_t i = 0; i + 1 < order.size(); ++i)
    if (order[i] == format) return order[i + 1];
  return 0;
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
