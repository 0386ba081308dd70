// Test fixture for the hot-key library against the simulated desktop: a fresh
// desktop and a freshly loaded library for every test.
#pragma once
#include <gtest/gtest.h>

#include "hook/command_map.h"
#include "hook/exports.h"
#include "hook/host_post.h"
#include "hook/keyboard.h"
#include "hook/life.h"
#include "hook/state.h"
#include "platform/sim/desktop.h"
#include "tests/support/reset.h"

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    OnProcessAttach(FakeModule());
  }
  void TearDown() override {
    for (const auto& misuse : sim::HookMisuses()) ADD_FAILURE() << misuse;
    ResetForTest();
  }

  static plat::ModuleHandle FakeModule() { return reinterpret_cast<plat::ModuleHandle>(0x10000000); }
  static HWND__* Window(uintptr_t n) { return reinterpret_cast<HWND__*>(n); }

  // Attaches a host window, as a host does at start.
  void Attach(uintptr_t window = 0x1234) { ASSERT_EQ(ClipInit(Window(window)), 1); }

  // The messages posted so far, as their numbers.
  static std::vector<unsigned> PostedMessages() {
    std::vector<unsigned> out;
    for (const auto& m : sim::Posted()) out.push_back(m.message);
    return out;
  }
};
