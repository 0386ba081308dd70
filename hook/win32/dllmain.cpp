// Library entry point of CorvellaHook.dll.
#include <windows.h>

#include "hook/life.h"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    OnProcessAttach(module);
  }
  return TRUE;
}
