// Messages posted to the host window.
#pragma once
#include <cstdint>

#include "platform/handles.h"

namespace plat {

// Posts without waiting; false when the post failed (no window, full queue).
bool PostToWindow(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);

}  // namespace plat
