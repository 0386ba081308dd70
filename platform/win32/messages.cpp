// Posted window messages (user32).
#include <windows.h>

#include "platform/messages.h"

namespace plat {

bool PostToWindow(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return PostMessageA(window, message, wParam, lParam) != 0;
}

}  // namespace plat
