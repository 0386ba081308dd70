// Injected input through SendInput, and the kernel tick count.
#include <windows.h>

#include "platform/input.h"

namespace plat {

unsigned SendKeyInputs(const KeyInput* inputs, unsigned count) {
  // The library never sends more than four records at once.
  INPUT records[8] = {};
  if (count > 8) count = 8;
  for (unsigned i = 0; i < count; ++i) {
    records[i].type = INPUT_KEYBOARD;
    records[i].ki.wVk = inputs[i].vk;
    records[i].ki.wScan = inputs[i].scan;
    records[i].ki.dwFlags = inputs[i].flags;
    records[i].ki.time = inputs[i].time;
    records[i].ki.dwExtraInfo = inputs[i].extraInfo;
  }
  return SendInput(count, records, sizeof(INPUT));
}

uint32_t TickCount() { return GetTickCount(); }

void PauseMilliseconds(unsigned ms) { Sleep(ms); }

}  // namespace plat
