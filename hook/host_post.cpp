// Posting to the host window.
#include "hook/host_post.h"

#include "hook/state.h"
#include "platform/messages.h"

void NotifyHost(unsigned message, uintptr_t wParam) { plat::PostToWindow(clipState.hostWindow, message, wParam, 0); }
