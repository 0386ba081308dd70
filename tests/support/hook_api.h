// CorvellaHook.dll as a host sees it: the nine exports, found by their
// decorated names only.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/wine_desktop.h"

namespace wintest {

struct HookApi {
  HMODULE module = nullptr;
  int (*ClipInit)(HWND) = nullptr;
  void (*ClipTerm)() = nullptr;
  bool (*GetClipState)() = nullptr;
  void (*SetTabSize)(long) = nullptr;
  char* (*GetBufferData)(int) = nullptr;
  void (*SetBufferData)(int, char*) = nullptr;
  bool (*FreeBufferData)() = nullptr;
  bool (*PasteBuffer)(int) = nullptr;
  void (*ClipBoardUpdated)() = nullptr;

  bool Load() {
    module = LoadLibraryA("CorvellaHook.dll");
    if (!module) return false;
    ClipInit = Export<int (*)(HWND)>(module, "?ClipInit@@YAHPAUHWND__@@@Z");
    ClipTerm = Export<void (*)()>(module, "?ClipTerm@@YAXXZ");
    GetClipState = Export<bool (*)()>(module, "?GetClipState@@YA_NXZ");
    SetTabSize = Export<void (*)(long)>(module, "?SetTabSize@@YAXJ@Z");
    GetBufferData = Export<char* (*)(int)>(module, "?GetBufferData@@YAPADH@Z");
    SetBufferData = Export<void (*)(int, char*)>(module, "?SetBufferData@@YAXHPAD@Z");
    FreeBufferData = Export<bool (*)()>(module, "?FreeBufferData@@YA_NXZ");
    PasteBuffer = Export<bool (*)(int)>(module, "?PasteBuffer@@YA_NH@Z");
    ClipBoardUpdated = Export<void (*)()>(module, "?ClipBoardUpdated@@YAXXZ");
    return ClipInit && ClipTerm && GetClipState && SetTabSize && GetBufferData && SetBufferData &&
           FreeBufferData && PasteBuffer && ClipBoardUpdated;
  }

  // The text of a store as the host reads it; "<null>" for an empty one.
  std::string Store(int id) const {
    char* copy = GetBufferData(id);
    std::string text = copy ? copy : "<null>";
    if (copy) FreeBufferData();
    return text;
  }
  void Set(int id, std::string text) const { SetBufferData(id, &text[0]); }
};

}  // namespace wintest
