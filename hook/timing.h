// The library's timing: how long a hot key's pending action waits for its
// cut or copy, and how long a command's text waits for its paste before the
// user's clipboard goes back (hook/restore.h tells the whole road).
#pragma once
#include <cstdint>

// How long a pending action waits for the clipboard change its key sequence
// causes. A busy application under load takes a few hundred milliseconds to
// cut; a change that comes later is someone else's and must not be taken
// for the selection.
constexpr uint32_t PENDING_ACTION_LIFETIME_MS = 2000;

// How long the command's text waits to be read by the paste. A busy program
// takes a few hundred milliseconds to paste; a reader after this time gets
// the user's clipboard back instead.
constexpr unsigned RESTORE_WAIT_MS = 2000;
// After the paste's read: the copy goes back this soon, and while the reader
// still holds the clipboard open, tried again as often this far apart.
constexpr unsigned RESTORE_AFTER_READ_MS = 15;
constexpr int RESTORE_OPEN_ROUNDS = 40;
