// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it. One table says which keys have
// a row and what each row does; the hook's key table and the dispatch both
// read it.
#pragma once

#include "hook/actions.h"
#include "platform/handles.h"
#include "platform/keys.h"

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

// A hot key waiting for its work to be done, with the modifiers and the
// foreground window as they were when it was pressed.
struct HotKey {
  unsigned vk;
  bool shift;
  bool control;
  plat::WindowHandle foreground;
};

// The work of the rows, in command_map.cpp.
namespace row_work {
void RunPending(const HotKey& key, int);
void ToggleCaps(const HotKey& key, int);
void FileNames(const HotKey& key, int);
// The selection cut, or copied, for the pending action `action`.
void CutFor(const HotKey& key, int action);
void CopyFor(const HotKey& key, int action);
// Tab: indent, with Shift un-indent.
void Indent(const HotKey& key, int);
void StoreSelection(const HotKey& key, int buffer);
void PasteBuffer(const HotKey& key, int buffer);
void PasteHistory(const HotKey& key, int entry);
// The keypad: paste the buffer, or with Shift or Control store into it.
void Keypad(const HotKey& key, int buffer);
void RunPlugin(const HotKey& key, int slot);
}  // namespace row_work

// Keys `first` to `last` (one key when they are equal) and their work; the
// work is given `arg` plus the key's place in the range.
struct CommandRow {
  unsigned first;
  unsigned last;
  void (*work)(const HotKey& key, int n);
  int arg;
};

// The command map. The library's own injected C, V and X never reach a row.
inline constexpr CommandRow COMMAND_ROWS[] = {
    {VK_RUN_PENDING, VK_RUN_PENDING, row_work::RunPending, 0},
    {VK_TAB_KEY, VK_TAB_KEY, row_work::Indent, 0},
    {VK_ENTER_KEY, VK_ENTER_KEY, row_work::ToggleCaps, 0},
    {'1', '9', row_work::PasteHistory, 0},
    {'A', 'A', row_work::CutFor, ACT_INVERT_CASE},
    {'C', 'C', row_work::CopyFor, ACT_CAPTURE},
    {'E', 'E', row_work::CopyFor, ACT_NOTIFY_COPIED},
    {'F', 'F', row_work::FileNames, 0},
    {'H', 'H', row_work::StoreSelection, 0},
    {'J', 'L', row_work::StoreSelection, 1},
    {'Y', 'Y', row_work::PasteBuffer, 0},
    {'U', 'U', row_work::PasteBuffer, 1},
    {'I', 'I', row_work::PasteBuffer, 2},
    {'O', 'O', row_work::PasteBuffer, 3},
    {'Q', 'Q', row_work::CutFor, ACT_UPPER_CASE},
    {'R', 'R', row_work::CutFor, ACT_PREFIX_LINES},
    {'S', 'S', row_work::CutFor, ACT_CAPITALIZE},
    {'T', 'T', row_work::CutFor, ACT_SUFFIX_LINES},
    {'V', 'V', row_work::PasteHistory, 0},
    {'W', 'W', row_work::CutFor, ACT_COLLAPSE_BLANKS},
    {'X', 'X', row_work::CutFor, ACT_CAPTURE},
    {'Z', 'Z', row_work::CutFor, ACT_LOWER_CASE},
    {VK_NUMPAD1_KEY, VK_NUMPAD9_KEY, row_work::Keypad, 0},
    {VK_F3_KEY, VK_F8_KEY, row_work::RunPlugin, 0},
};

// The index in COMMAND_ROWS of the row of `vk`, -1 when it has none.
// Constant, so the hook's key table is built at compile time.
constexpr int CommandRowIndex(unsigned vk) {
  for (int i = 0; i < static_cast<int>(sizeof COMMAND_ROWS / sizeof COMMAND_ROWS[0]); ++i)
    if (vk >= COMMAND_ROWS[i].first && vk <= COMMAND_ROWS[i].last) return i;
  return -1;
}

constexpr bool HasCommandRow(unsigned vk) { return CommandRowIndex(vk) >= 0; }

// Tells whether the event of `vk` is swallowed, and leaves the row's work to
// be done right after the hook procedure has returned.
RowVerdict RunCommandRow(unsigned vk, bool keyDown);

// When the clipboard holds a list of one or more files, replaces the whole
// clipboard with their full names joined by single commas (as a command's
// text: given back like any other) and returns true.
bool FileListToText();

// An empty queue; part of ResetLibraryForTest.
void ResetCommandQueueForTest();
// Hot keys whose work has not run yet are dropped.
void DropQueuedHotKeys();
