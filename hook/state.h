// The library's state: the record shared by every process that loads the
// library, and the texts each process keeps for itself.
#pragma once
#include <cstdint>

#include "hook/contract.h"
#include "platform/handles.h"

struct StateBlock {
  HWND__* hostWindow;
  HHOOK__* hookHandle;
  int32_t attachCount;
  bool controlDown;
  bool capsDown;
  bool shiftDown;
  int32_t historyHead;
  int32_t skipCount;
  int32_t pendingAction;
  int32_t actionArg;
  int32_t tabSize;
  // The clipboard's sequence number when the pending action was armed: a
  // report of a change from before then (the library's own previous write,
  // reported late) is not the change the action waits for.
  uint32_t armedSequence;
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
extern char* outstandingCopy;

// Saves the module handle on process attach.
void OnProcessAttach(plat::ModuleHandle module);

// Back to the state of a freshly loaded library in a fresh desktop; for tests.
void ResetLibraryForTest();
