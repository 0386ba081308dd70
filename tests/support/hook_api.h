// CorvellaHook.dll as a host sees it: the nine exports, found by their
// decorated names only.
#pragma once
#include <windows.h>

#include <string>

#include "hook/contract.h"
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
    ClipInit = Export<int (*)(HWND)>(module, EXPORT_CLIP_INIT);
    ClipTerm = Export<void (*)()>(module, EXPORT_CLIP_TERM);
    GetClipState = Export<bool (*)()>(module, EXPORT_GET_CLIP_STATE);
    SetTabSize = Export<void (*)(long)>(module, EXPORT_SET_TAB_SIZE);
    GetBufferData = Export<char* (*)(int)>(module, EXPORT_GET_BUFFER_DATA);
    SetBufferData = Export<void (*)(int, char*)>(module, EXPORT_SET_BUFFER_DATA);
    FreeBufferData = Export<bool (*)()>(module, EXPORT_FREE_BUFFER_DATA);
    PasteBuffer = Export<bool (*)(int)>(module, EXPORT_PASTE_BUFFER);
    ClipBoardUpdated = Export<void (*)()>(module, EXPORT_CLIP_BOARD_UPDATED);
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

  // Attaches `host` as a host does: every clipboard change it hears of is
  // forwarded to the library. True when the hook is in place.
  bool Attach(HostWindow& host) const {
    host.onClipboardUpdate = [this] { ClipBoardUpdated(); };
    host.ListenToClipboard();
    return ClipInit(host.window()) == 1;
  }
};

}  // namespace wintest
