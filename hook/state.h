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
};

// One copy for all processes: in the Windows build it lives in the shared
// data section ".Clip".
extern StateBlock clipState;

// Per-process data. Every text is a NUL-terminated string on this library's
// C heap, owned by the library; null means empty.
extern plat::ModuleHandle moduleHandle;
extern char* HistoryRing[STORE_SLOTS];
extern char* NumberedBuffers[STORE_SLOTS];
extern char* outstandingCopy;

// Saves the module handle on process attach.
void OnProcessAttach(plat::ModuleHandle module);

// Back to the state of a freshly loaded library in a fresh desktop; for tests.
void ResetLibraryForTest();
