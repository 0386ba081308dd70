// One reset for every test, fuzzer and benchmark that drives the library
// against the simulated desktop: a fresh desktop and a freshly loaded library.
#pragma once

#include "hook/life.h"
#include "platform/sim/desktop.h"

inline void ResetForTest() {
  sim::Reset();
  ResetLibraryForTest();
}
