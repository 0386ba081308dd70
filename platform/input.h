// Injected keyboard input and the system tick count.
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t KEYINPUT_KEYUP = 2;

// One keyboard record of an injected input: the fields of the system's
// keyboard INPUT, without the record type (always keyboard here).
struct KeyInput {
  uint16_t vk;
  uint16_t scan;
  uint32_t flags;
  uint32_t time;
  uintptr_t extraInfo;
};

// Hands `count` records to the system in one call; returns how many it injected.
unsigned SendKeyInputs(const KeyInput* inputs, unsigned count);
uint32_t TickCount();
// Gives up the thread's time slice for about `ms` milliseconds.
void PauseMilliseconds(unsigned ms);

}  // namespace plat
