// The library's life in a process: the attach that the DLL's entry point
// reports and the test reset. ClipInit, ClipTerm, GetClipState, SetTabSize
// and SetClipboardRestore, the host's side of it, are exports
// (hook/exports.h) and live in life.cpp too.
#pragma once

#include "platform/handles.h"

// Saves the module handle on process attach.
void OnProcessAttach(plat::ModuleHandle module);

// Back to the state of a freshly loaded library, hot keys waiting for their
// work included. Tests call it through ResetForTest (tests/support/reset.h),
// which resets the simulated desktop with it.
void ResetLibraryForTest();
