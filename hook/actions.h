// Deferred clipboard actions: what a hot key leaves pending until the host
// reports the clipboard change its injected cut or copy caused.
#pragma once

#include <cstdint>

#include "hook/contract.h"
#include "platform/handles.h"

// Export: the host calls it after every change of the clipboard contents.
void ClipBoardUpdated();

// Carries out the pending action, if any, and resets its argument.
void RunPendingAction();

// How long a pending action waits for the clipboard change its key sequence
// causes. A busy application under load takes a few hundred milliseconds to
// cut; a change that comes later is someone else's and must not be taken
// for the selection.
constexpr uint32_t PENDING_ACTION_LIFETIME_MS = 2000;

// Makes `action` the pending one (a later hot key replaces an earlier one),
// noting the clipboard's change count, the time, this process and
// `foreground`, the window the hot key was pressed in: only a later change,
// within the lifetime, while that window is still in front, runs it.
void ArmAction(int action, plat::WindowHandle foreground);
