// Deferred clipboard actions: what a hot key leaves pending until the host
// reports the clipboard change its injected cut or copy caused.
#pragma once

#include "platform/handles.h"

// The pending action's codes.
constexpr int ACT_UPPER_CASE = 101;
constexpr int ACT_LOWER_CASE = 102;
constexpr int ACT_INVERT_CASE = 103;
constexpr int ACT_CAPITALIZE = 104;
constexpr int ACT_INDENT = 105;
constexpr int ACT_OUTDENT = 106;
constexpr int ACT_COLLAPSE_BLANKS = 107;
constexpr int ACT_CAPTURE = 108;
constexpr int ACT_STORE_BUFFER = 110;
constexpr int ACT_NOTIFY_COPIED = 115;
constexpr int ACT_NOTIFY_CUT = 116;
constexpr int ACT_PREFIX_LINES = 117;
constexpr int ACT_SUFFIX_LINES = 118;

// Export: the host calls it after every change of the clipboard contents.
void ClipBoardUpdated();

// Carries out the pending action, if any, and resets its argument.
void RunPendingAction();

// Makes `action` the pending one (a later hot key replaces an earlier one),
// noting the clipboard's change count, the time, this process and
// `foreground`, the window the hot key was pressed in: only a later change,
// within PENDING_ACTION_LIFETIME_MS (hook/timing.h), while that window is
// still in front, runs it.
void ArmAction(int action, plat::WindowHandle foreground);

// The pending action, if any, is given up with its argument.
void DropPendingAction();

// True when the action, once run, pastes its result over the selection.
bool ActionPastes(int action);
