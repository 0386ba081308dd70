// Deferred clipboard actions: what a hot key leaves pending until the host
// reports the clipboard change its injected cut or copy caused.
#pragma once

#include "hook/contract.h"

// Export: the host calls it after every change of the clipboard contents.
void ClipBoardUpdated();

// Carries out the pending action, if any, and resets its argument.
void RunPendingAction();

// Makes `action` the pending one (a later hot key replaces an earlier one)
// and notes the clipboard's change count, so that only a later change runs it.
void ArmAction(int action);
