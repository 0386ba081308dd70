// What the hot-key library shares with everything around it — the host that
// loads it, the simulated desktop and the tests: the messages it posts, the
// store ids, the key sequences, the keys it knows and the names it exports.
// One place, without <windows.h>, so that a renumbered message breaks the
// build of every side instead of a host at run time.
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

// ---- Key sequences the library injects ---------------------------------------
constexpr int KEYSEQ_COPY = 1;
constexpr int KEYSEQ_PASTE = 2;
constexpr int KEYSEQ_CUT = 3;
constexpr int KEYSEQ_TOGGLE_CAPS = 4;

// ---- Deferred actions (the pending action's codes) ---------------------------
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

// ---- Virtual-key codes, by the system's numbers --------------------------------
// Letters and digits are their upper-case ASCII codes ('Q', '1').
constexpr unsigned VK_TAB_KEY = 9;
constexpr unsigned VK_ENTER_KEY = 13;
constexpr unsigned VK_SHIFT_KEY = 16;
constexpr unsigned VK_CONTROL_KEY = 17;
constexpr unsigned VK_CAPS_LOCK = 20;
constexpr unsigned VK_SPACE_KEY = 32;
constexpr unsigned VK_C_KEY = 'C';
constexpr unsigned VK_V_KEY = 'V';
constexpr unsigned VK_X_KEY = 'X';
constexpr unsigned VK_NUMPAD1_KEY = 97;
constexpr unsigned VK_NUMPAD9_KEY = 105;
constexpr unsigned VK_F1_KEY = 112;
constexpr unsigned VK_F2_KEY = 113;
constexpr unsigned VK_F3_KEY = 114;
constexpr unsigned VK_F8_KEY = 119;
constexpr unsigned VK_F11_KEY = 122;
constexpr unsigned VK_LSHIFT_KEY = 160;
constexpr unsigned VK_RSHIFT_KEY = 161;
constexpr unsigned VK_LCONTROL_KEY = 162;
constexpr unsigned VK_RCONTROL_KEY = 163;
// The code Windows leaves unassigned that runs the pending action, Caps Lock
// or not: a way for anyone to trigger it with an injected key.
constexpr unsigned VK_RUN_PENDING = 151;

// The mark the library gives every key it injects (dwExtraInfo): its hook
// knows its own keys by it and passes them on untouched ("Corv").
constexpr uintptr_t INJECTED_KEY_MARK = 0x436F7276;

// ---- Exported names -------------------------------------------------------------
// The host finds each export by its MSVC-decorated name, which encodes the
// exact parameter and result types of the declarations in exports.h.
constexpr char EXPORT_CLIP_INIT[] = "?ClipInit@@YAHPAUHWND__@@@Z";
constexpr char EXPORT_CLIP_TERM[] = "?ClipTerm@@YAXXZ";
constexpr char EXPORT_GET_CLIP_STATE[] = "?GetClipState@@YA_NXZ";
constexpr char EXPORT_SET_TAB_SIZE[] = "?SetTabSize@@YAXJ@Z";
constexpr char EXPORT_GET_BUFFER_DATA[] = "?GetBufferData@@YAPADH@Z";
constexpr char EXPORT_SET_BUFFER_DATA[] = "?SetBufferData@@YAXHPAD@Z";
constexpr char EXPORT_FREE_BUFFER_DATA[] = "?FreeBufferData@@YA_NXZ";
constexpr char EXPORT_PASTE_BUFFER[] = "?PasteBuffer@@YA_NH@Z";
constexpr char EXPORT_CLIP_BOARD_UPDATED[] = "?ClipBoardUpdated@@YAXXZ";
