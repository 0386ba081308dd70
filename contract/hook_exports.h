// The exports of CorvellaHook.dll, listed once. Each row gives the function's
// name, its MSVC-decorated name (the name a host finds it by), the name
// MinGW's g++ gives the same declaration (the .def file maps the first to the
// second), the result type and the parameters. The library declares its
// exports from this list, the build writes the .def file from it, and every
// loader — the host's and the tests' — is made from it; a row whose mangled
// name does not match its signature fails the DLL's link.
//
// The decorated names encode the exact parameter and result types: change a
// signature and its two names change with it.
//
// The nine of the first contract, then:
//  - SetClipboardRestore: with `on`, a command that needs the clipboard for
//    its own work gives the user's clipboard back once its paste has been
//    taken; off after every ClipInit, so a host that never calls it gets the
//    nine exports' behaviour exactly;
//  - GetBufferDataW: the whole UTF-16 text of a store (ids as GetBufferData),
//    the one outstanding copy that FreeBufferData frees;
//  - SetBufferDataW: as SetBufferData, every character kept;
//  - IsOwnClipboardChange: whether the clipboard change that left `sequence`
//    (GetClipboardSequenceNumber) was the library's own traffic for a
//    command — the cut or copy a command asked the application for, the
//    text it put there or offered for its paste, the user's clipboard given
//    back — rather than a copy the user meant to keep. Caps+C, Caps+X and
//    the user's own Control+C and Control+X are the user's. A host that keeps
//    a clipboard history reads the sequence number when it hears of a
//    change, calls ClipBoardUpdated (which may take that change as a
//    command's cut and mark it), and then asks. The library remembers the
//    numbers of its latest OWN_CHANGES_KEPT changes (contract/hook_contract.h),
//    and whatever its window owns on the clipboard is its own too;
//  - PasteBlocks: pastes a content the host hands over (a history item's
//    text, an image) exactly as a buffer's paste: the blocks offered on the
//    clipboard, the user's clipboard given back afterwards with restoring on,
//    Control+V injected into the window in front. False, with nothing done,
//    while a command waits for its cut or copy, or when the clipboard cannot
//    be had;
//  - CommandAwaitsClipboard: whether a command (of any attached process)
//    waits for the cut or copy it asked the application for. A host that
//    reads the clipboard on a thread of its own keeps off it meanwhile: an
//    application whose cut finds the clipboard open loses the cut text (an
//    edit control deletes the selection all the same), and the command then
//    takes a later change for its cut. Callable from any thread.
#pragma once

#include "platform/handles.h"

// The 16-bit unit of the wide exports: wchar_t on Windows, where the
// decorated names say wchar_t; the native build, whose wchar_t is 32 bits,
// passes the same UTF-16 units as char16_t.
#ifdef _WIN32
using HookWideChar = wchar_t;
#else
using HookWideChar = char16_t;
#endif

// One block of a content for PasteBlocks: the clipboard format's number and
// the block's bytes exactly as a reader gets them (CF_UNICODETEXT with its
// terminating NUL, CF_DIB, a registered format such as "PNG"). Only read.
struct HookClipBlock {
  unsigned format;
  const void* data;
  unsigned long size;
};
// The most blocks one PasteBlocks takes.
constexpr int HOOK_PASTE_BLOCKS_MAX = 8;

// clang-format off
#define CORVELLA_HOOK_EXPORTS(X) \
  X(ClipInit,         "?ClipInit@@YAHPAUHWND__@@@Z", "_Z8ClipInitP6HWND__",   int,   (HWND__* window)) \
  X(ClipTerm,         "?ClipTerm@@YAXXZ",            "_Z8ClipTermv",          void,  ()) \
  X(GetClipState,     "?GetClipState@@YA_NXZ",       "_Z12GetClipStatev",     bool,  ()) \
  X(SetTabSize,       "?SetTabSize@@YAXJ@Z",         "_Z10SetTabSizel",       void,  (long size)) \
  X(GetBufferData,    "?GetBufferData@@YAPADH@Z",    "_Z13GetBufferDatai",    char*, (int id)) \
  X(SetBufferData,    "?SetBufferData@@YAXHPAD@Z",   "_Z13SetBufferDataiPc",  void,  (int id, char* text)) \
  X(FreeBufferData,   "?FreeBufferData@@YA_NXZ",     "_Z14FreeBufferDatav",   bool,  ()) \
  X(PasteBuffer,      "?PasteBuffer@@YA_NH@Z",       "_Z11PasteBufferi",      bool,  (int id)) \
  X(ClipBoardUpdated, "?ClipBoardUpdated@@YAXXZ",    "_Z16ClipBoardUpdatedv", void,  ()) \
  X(SetClipboardRestore, "?SetClipboardRestore@@YAX_N@Z", "_Z19SetClipboardRestoreb", void, (bool on)) \
  X(GetBufferDataW,   "?GetBufferDataW@@YAPA_WH@Z",  "_Z14GetBufferDataWi",   HookWideChar*, (int id)) \
  X(SetBufferDataW,   "?SetBufferDataW@@YAXHPB_W@Z", "_Z14SetBufferDataWiPKw", void, (int id, const HookWideChar* text)) \
  X(PasteBlocks,      "?PasteBlocks@@YA_NPBUHookClipBlock@@H@Z", "_Z11PasteBlocksPK13HookClipBlocki", bool, (const HookClipBlock* blocks, int count)) \
  X(IsOwnClipboardChange, "?IsOwnClipboardChange@@YA_NI@Z", "_Z20IsOwnClipboardChangej", bool, (unsigned sequence)) \
  X(CommandAwaitsClipboard, "?CommandAwaitsClipboard@@YA_NXZ", "_Z22CommandAwaitsClipboardv", bool, ())
// clang-format on

// The exports as a loader holds them: one typed pointer each, null until found.
struct HookExports {
#define CORVELLA_EXPORT_POINTER(name, decorated, mangled, result, params) result(*name) params = nullptr;
  CORVELLA_HOOK_EXPORTS(CORVELLA_EXPORT_POINTER)
#undef CORVELLA_EXPORT_POINTER
};

// Fills every pointer of `exports` through `find`, which takes a decorated
// name and returns the address (a `void (*)()`, as GetProcAddress's FARPROC
// is) or null. Calls `missing` with the decorated name of every export not
// found; true when all were.
template <class Find, class Missing>
bool FindHookExports(HookExports& exports, Find find, Missing missing) {
  bool all = true;
#define CORVELLA_EXPORT_FIND(name, decorated, mangled, result, params) \
  exports.name = reinterpret_cast<decltype(exports.name)>(find(decorated)); \
  if (!exports.name) {                                                     \
    all = false;                                                           \
    missing(decorated);                                                    \
  }
  CORVELLA_HOOK_EXPORTS(CORVELLA_EXPORT_FIND)
#undef CORVELLA_EXPORT_FIND
  return all;
}

// The decorated names in the list's order, for loaders that look one up by
// itself.
namespace hook_export {
#define CORVELLA_EXPORT_NAME(name, decorated, mangled, result, params) constexpr char name[] = decorated;
CORVELLA_HOOK_EXPORTS(CORVELLA_EXPORT_NAME)
#undef CORVELLA_EXPORT_NAME
}  // namespace hook_export
