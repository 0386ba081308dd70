// Posting to the host window, whose messages contract/hook_contract.h names.
#pragma once
#include <cstdint>

#include "contract/hook_contract.h"

// Posts `message` to the host window with lParam 0; a failed post is ignored.
void NotifyHost(unsigned message, uintptr_t wParam = 0);
