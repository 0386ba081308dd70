// Second process for the shared-section test: attaches to the library that
// the parent has attached and reports what it saw in its exit code.
#include <windows.h>

#include <cstdlib>

#include "contract/hook_exports.h"
#include "tests/support/wine_desktop.h"

int main(int argc, char** argv) {
  HMODULE module = LoadLibraryA("CorvellaHook.dll");
  if (!module || argc < 2) return 0;
  auto clipInit = wintest::Export<int (*)(HWND)>(module, hook_export::ClipInit);
  auto getClipState = wintest::Export<bool (*)()>(module, hook_export::GetClipState);
  if (!clipInit || !getClipState) return 0;
  HWND host = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(argv[1], nullptr, 10)));
  int code = 0x100;
  if (clipInit(host) == 1) code |= 1;   // second attach: the parent's hook is found
  if (clipInit(host) == 1) code |= 2;   // third attach: must be refused
  if (getClipState()) code |= 4;        // Caps Lock as the parent's hook saw it
  return code;
}
