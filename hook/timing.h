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
// After the paste's last read: how long its process must leave the clipboard
// alone before the copy goes back. A paste that reads twice opens the
// clipboard again some tens of milliseconds after its first read.
constexpr unsigned RESTORE_QUIET_MS = 200;
// While another program holds the clipboard open: how far apart the restore
// is tried again.
constexpr unsigned RESTORE_RETRY_MS = 15;
