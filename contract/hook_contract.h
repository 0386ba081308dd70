// What the hot-key library shares with everything around it — the host that
// loads it, the simulated desktop and the tests: the messages it posts, the
// store ids and the mark on the keys it injects. The exports are listed in
// contract/hook_exports.h. No <windows.h> here, so that a renumbered message
// breaks the build of every side instead of a host at run time.
#pragma once
#include <cstdint>

// ---- Messages posted to the host window (WM_USER + n) ----------------------
constexpr unsigned UWM_HOTKEY_F2 = 1124;
constexpr unsigned UWM_HOTKEY_F11 = 1125;
// wParam: the buffer id (a history write posts UWM_HISTORY_CHANGED instead).
constexpr unsigned UWM_BUFFER_CHANGED = 1126;
constexpr unsigned UWM_HISTORY_CHANGED = 1127;
constexpr unsigned UWM_SELECTION_COPIED = 1129;
constexpr unsigned UWM_HOTKEY_SPACE = 1130;
constexpr unsigned UWM_HOTKEY_F1 = 1131;
// wParam: the plug-in slot, 0 (F3) to 5 (F8).
constexpr unsigned UWM_SELECTION_CUT = 1132;

// ---- The library's own clipboard changes -------------------------------------
// How many of its latest changes of the clipboard the library remembers for
// IsOwnClipboardChange (contract/hook_exports.h): a command makes at most four
// (its cut, its text, a render of it, the user's clipboard given back), and
// the host asks right after it heard of each.
constexpr int OWN_CHANGES_KEPT = 16;

// ---- Store ids ---------------------------------------------------------------
// 100-108 the numbered buffers, 200-208 the history entries by age; any other
// value names the live clipboard.
constexpr int STORE_SLOTS = 9;
constexpr int BUFFER_ID_FIRST = 100;
constexpr int BUFFER_ID_LAST = BUFFER_ID_FIRST + STORE_SLOTS - 1;
constexpr int HISTORY_ID_FIRST = 200;
constexpr int HISTORY_NEWEST = HISTORY_ID_FIRST;
constexpr int HISTORY_OLDEST = HISTORY_ID_FIRST + STORE_SLOTS - 1;
constexpr int LIVE_CLIPBOARD_ID = 0;

// The mark the library gives every key it injects (dwExtraInfo): its hook
// knows its own keys by it and passes them on untouched ("Corv"). Anyone
// watching the keyboard can tell the library's keys from the user's by it.
constexpr uintptr_t INJECTED_KEY_MARK = 0x436F7276;
