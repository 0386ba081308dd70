// The simulated clipboard's state, shared by the files that make it up:
// global memory (global_memory.cpp), the clipboard's formats and the text
// formats it makes from each other (clipboard_formats.cpp), file lists
// (file_list.cpp), the worker threads that read it (worker.cpp) and the
// control API for tests (clipboard_control.cpp).
// Internal to the simulation; tests use platform/sim/clipboard.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clipboard.h"
#include "platform/sim/clipboard.h"

namespace simclip {

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};

struct Block {
  // Exactly `size` bytes of their own, so that ASan sees any overread; null
  // for a zero-size block.
  std::unique_ptr<char, FreeDeleter> data;
  size_t size = 0;
  int locks = 0;
  bool onClipboard = false;
  // The names of a file list, parsed on the first query after the block was
  // last locked or unlocked (a lock is the only way to change its bytes).
  bool namesParsed = false;
  std::vector<std::u16string> names;
};

struct Memory {
  std::unordered_map<plat::GlobalHandle, std::unique_ptr<Block>> blocks;
  int allocCountdown = -1;
  bool failLock = false;
};

struct Clipboard {
  // A format set with a null block (delayed rendering) maps to null.
  std::map<unsigned, plat::GlobalHandle> formats;
  // Text formats the system made from the owner's text on demand; they go
  // with the next change of the clipboard.
  std::map<unsigned, plat::GlobalHandle> synthesized;
  bool synthesize = true;
  std::map<std::string, unsigned> registered;
  unsigned nextRegistered = 0xC000;
  unsigned sequence = 0;
  bool openHere = false;
  // The window the clipboard was opened with, and whether it was emptied in
  // that session while that window was null: Windows then refuses
  // SetClipboardData until the clipboard is closed.
  plat::WindowHandle opener = nullptr;
  bool emptiedUnowned = false;
  int openCalls = 0;
  bool heldElsewhere = false;
  plat::WindowHandle heldWith = nullptr;
  int heldForOpens = 0;
  plat::WindowHandle owner = nullptr;
  bool refuseData = false;
  // Another program reading: the window it opened the clipboard with.
  bool readerOpen = false;
  plat::WindowHandle reader = nullptr;
  // While the owner renders a delayed format for a reader, it may set data
  // without opening the clipboard.
  bool rendering = false;
  void (*render)(unsigned format) = nullptr;
  // Formats another owner put there without data, and what it renders for
  // them on request.
  std::map<unsigned, std::string> delayedByOthers;
  // How long another owner takes to render a delayed format (sim::RENDER_NEVER:
  // it never returns); none, at once.
  std::map<unsigned, uint32_t> renderTimes;
  // The owner's formats in the order they were first set, as the system
  // enumerates them.
  std::vector<unsigned> order;
  std::vector<sim::ClipboardRead> reads;
};

// A worker thread of this process (plat::RunOnWorker): its work runs at once,
// on its own clock, and the caller's clock moves by the time it waited.
struct Worker {
  bool running = false;
  bool failStart = false;
  uint32_t elapsed = 0;  // time the work's renders took
  bool stuck = false;    // it waits for a renderer that never returns
};
// A worker the caller stopped waiting for: it holds the clipboard open until
// its work ends — at `until`, or, stuck, until the renderer returns — and
// then discards what it made.
struct Abandoned {
  void (*discard)(void*);
  void* context;
  bool stuck;
  uint32_t until;
};
struct Workers {
  Worker current;
  std::vector<Abandoned> abandoned;
};

extern Memory memory;
extern Clipboard board;
extern Workers workers;
// Misuses of the clipboard or of global memory since the last reset.
extern std::vector<std::string> misuses;

inline void Misuse(std::string what) { misuses.push_back(std::move(what)); }

// Global memory (global_memory.cpp).
Block* Find(plat::GlobalHandle handle);
// A block of `size` bytes, not yet filled; null when memory runs out.
plat::GlobalHandle NewBlock(size_t size);
plat::GlobalHandle BlockOf(const std::string& bytes);
void Release(plat::GlobalHandle handle);

// Formats (clipboard_formats.cpp).
// The clipboard's half of a format change: the old block of the format goes.
void PutFormat(unsigned format, plat::GlobalHandle handle);
void EmptyFormats();
void DropSynthesized();
const Block* FormatBlock(unsigned format);
bool CanSynthesize(unsigned format);
// What the system hands out for `format` when it has to make it, with its NUL.
std::string SynthesizedBytes(unsigned format);
// The block of `format` as a reader gets it: a delayed format is rendered by
// its owner first, a text format is made from another on request. Null when
// there is none (or the owner rendered nothing).
plat::GlobalHandle ReadableBlock(unsigned format);
// A text block's characters up to its first NUL (or its end).
std::string BlockText(const Block& block);
std::u16string BlockWideText(const Block& block);
unsigned RegisterFormat(const char* name);

// Worker threads (worker.cpp).
// The thread that reads delayed `format` of another owner waits for its
// render: false when the renderer never returns.
bool WaitForRender(unsigned format);
// A worker that asks a window of the thread waiting for it (the library's)
// has that window's procedure run in the middle of the command that waits:
// a misuse. True when the caller is such a worker (it gets no answer).
bool WorkerWaitsOnItsCaller(plat::WindowHandle window);
// True while an abandoned worker still holds the clipboard open; those whose
// work has ended by now discard what they made and let go.
bool WorkerHoldsClipboard();
// The renderers return: every abandoned worker ends.
void EndAbandonedWorkers();

}  // namespace simclip
