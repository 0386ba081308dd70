// The library's state: the record shared by every process that loads the
// library, and the texts each process keeps for itself. Data only: the
// library's life (attach, detach, the hook's installation) is hook/life.h.
#pragma once
#include <cstdint>

#include "contract/hook_contract.h"
#include "platform/handles.h"

// What two attached processes share. The keyboard hook runs in the process
// that installed it, so the modifier flags and every hot key's pending
// action belong to that process; the other only reads them. Fields that two
// processes may change (the attach count, the pending action) change with
// atomic operations.
struct StateBlock {
  HWND__* hostWindow;
  HHOOK__* hookHandle;
  int32_t attachCount;
  bool controlDown;
  bool capsDown;
  bool shiftDown;
  int32_t pendingAction;
  int32_t actionArg;
  int32_t tabSize;
  // The clipboard's sequence number when the pending action was armed: a
  // report of a change from before then (the library's own previous write,
  // reported late) is not the change the action waits for.
  uint32_t armedSequence;
  // When, in which window and by which process the action was armed: it
  // runs only in that process, on a change within its lifetime, while that
  // window still has the user's attention.
  uint32_t armedTick;
  HWND__* armedWindow;
  uint32_t armedProcess;
  // The process that installed the hook; a hook whose installer has exited
  // is gone with it.
  uint32_t hookProcess;
  // Shift, Alt and the Windows keys the user holds, left and right apart
  // (MODIFIER_* in hook/keyseq.h): what a shortcut the library sends must
  // lift first and press again afterwards.
  uint8_t heldModifiers;
  // Whether the last Caps Lock events may be Wine's synchronising pair
  // rather than the user's (CAPS_ECHO_* in hook/keyboard.cpp), and the time
  // stamp they had.
  uint8_t capsEcho;
  uint32_t capsEchoTime;
  // The clipboard's sequence numbers after the library's own latest changes
  // for its commands (IsOwnClipboardChange), a ring, the next slot at
  // ownChangeNext. Shared: every attached host hears of every change.
  uint32_t ownChanges[OWN_CHANGES_KEPT];
  uint32_t ownChangeNext;
};

// One copy for all processes: in the Windows build it lives in the shared
// data section ".Clip".
extern StateBlock clipState;

// Per-process data. Every store is a NUL-terminated UTF-16 string on this
// library's C heap (hook/text.h), owned by the library; null means empty.
// The copy handed to the host is the 8-bit ANSI form its contract asks for.
extern plat::ModuleHandle moduleHandle;
extern char16_t* HistoryRing[STORE_SLOTS];
extern char16_t* NumberedBuffers[STORE_SLOTS];
// The slot of the newest history entry (0-8), per process like the ring it
// points into.
extern int historyHead;
// The one copy handed to the host and not yet given back with
// FreeBufferData: 8-bit from GetBufferData, UTF-16 from GetBufferDataW.
extern void* outstandingCopy;
// Whether commands give the user's clipboard back (SetClipboardRestore); per
// process, like the hook that runs the commands; off after ClipInit.
extern bool clipboardRestore;
