// The keyboard hook's own cost per event, against the simulated desktop
// (whose next-hook call and posts are trivial): every key of the desktop
// passes through this code, so an ordinary key must cost almost nothing.
#include <benchmark/benchmark.h>

#include "hook/exports.h"
#include "hook/keyboard.h"
#include "hook/life.h"
#include "hook/state.h"
#include "platform/keyboard_hook.h"
#include "platform/sim/desktop.h"
#include "tests/support/reset.h"

namespace {

void Attach() {
  ResetForTest();
  sim::KeepPosts(false);
  ClipInit(reinterpret_cast<HWND__*>(0x1234));
}

void BM_OrdinaryKey(benchmark::State& state) {
  Attach();
  sim::KeyEvent event{66, false};  // B
  const intptr_t e = reinterpret_cast<intptr_t>(&event);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyboardHookProc(0, plat::MSG_KEYDOWN, e));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrdinaryKey);

void BM_OrdinaryKeyWhileCapsHeld(benchmark::State& state) {
  Attach();
  clipState.capsDown = true;
  sim::KeyEvent event{66, false};
  const intptr_t e = reinterpret_cast<intptr_t>(&event);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyboardHookProc(0, plat::MSG_KEYDOWN, e));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrdinaryKeyWhileCapsHeld);

void BM_HostHotKeyWhileCapsHeld(benchmark::State& state) {
  Attach();
  clipState.capsDown = true;
  sim::KeyEvent event{32, false};  // Space: posts UWM_HOTKEY_SPACE
  const intptr_t e = reinterpret_cast<intptr_t>(&event);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyboardHookProc(0, plat::MSG_KEYDOWN, e));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  if (sim::PostCount() < static_cast<int>(state.iterations() > 0x7fffffff ? 0x7fffffff : state.iterations()))
    state.SkipWithError("hot key did not post");
}
BENCHMARK(BM_HostHotKeyWhileCapsHeld);

}  // namespace

BENCHMARK_MAIN();
