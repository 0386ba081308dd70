// Owners for every Win32 handle the host acquires. A handle has one owner
// from the moment it is acquired; its release is written here and nowhere
// else, so an exception between the two (the window procedure catches them
// all) loses a command, never a handle.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/clipboard_session.h"

namespace host {

// One deleter per release function. unique_ptr calls it only for a handle
// that is not null, so each acquire below turns its own failure value into
// null first.
#define CORVELLA_OWNER(Name, Handle, release)                     \
  struct Name##Release {                                          \
    using pointer = Handle;                                       \
    void operator()(Handle h) const noexcept { release; }         \
  };                                                              \
  using Name = std::unique_ptr<std::remove_pointer_t<Handle>, Name##Release>

CORVELLA_OWNER(UniqueMenu, HMENU, DestroyMenu(h));
CORVELLA_OWNER(UniqueFont, HFONT, DeleteObject(h));
CORVELLA_OWNER(UniqueKey, HKEY, RegCloseKey(h));
CORVELLA_OWNER(UniqueModule, HMODULE, FreeLibrary(h));
CORVELLA_OWNER(UniqueFind, HANDLE, FindClose(h));
CORVELLA_OWNER(UniqueHandle, HANDLE, CloseHandle(h));
CORVELLA_OWNER(UniqueView, void*, UnmapViewOfFile(h));
CORVELLA_OWNER(UniquePidl, LPITEMIDLIST, CoTaskMemFree(h));
CORVELLA_OWNER(UniqueLocal, void*, LocalFree(h));

#undef CORVELLA_OWNER

// Acquires whose failure value is not null.
inline UniqueFind FindFirst(const char* pattern, WIN32_FIND_DATAA& found) {
  HANDLE h = FindFirstFileA(pattern, &found);
  return UniqueFind(h == INVALID_HANDLE_VALUE ? nullptr : h);
}
inline UniqueHandle OwnFileHandle(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

inline UniqueKey OpenKey(HKEY parent, const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path, 0, access, &key) != ERROR_SUCCESS) key = nullptr;
  return UniqueKey(key);
}
// Creates the key when it is missing; `rc` gets the registry's answer.
inline UniqueKey CreateKey(HKEY parent, const wchar_t* path, REGSAM access, LONG& rc) {
  HKEY key = nullptr;
  rc = RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr);
  return UniqueKey(rc == ERROR_SUCCESS ? key : nullptr);
}

// A window's device context, given back to that window.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// COM on this thread for the owner's life. Whoever set it up first keeps
// it: a call that fails (another apartment model already) is not undone.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// The window as a clipboard format listener, for the owner's life.
class ClipboardListener {
 public:
  ClipboardListener() = default;
  explicit ClipboardListener(HWND window) : window_(AddClipboardFormatListener(window) ? window : nullptr) {}
  ~ClipboardListener() { Reset(); }
  ClipboardListener(const ClipboardListener&) = delete;
  ClipboardListener& operator=(ClipboardListener&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = std::exchange(other.window_, nullptr);
    }
    return *this;
  }
  bool listening() const { return window_ != nullptr; }
  void Reset() {
    if (window_) RemoveClipboardFormatListener(window_);
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
};

// The clipboard's session and a block's lock, shared with the library.
using plat::ClipboardSession;
using plat::LockedBlock;

}  // namespace host
