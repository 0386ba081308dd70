// Owners for every Win32 handle the host acquires, and for every copy that
// the hot-key library or a plug-in returns. Each has one owner from the
// moment it is acquired; its release is written here and nowhere else, so
// an exception between the two (the window procedure catches them all)
// loses a command, never a handle or a copy.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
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
CORVELLA_OWNER(UniqueBitmap, HBITMAP, DeleteObject(h));
CORVELLA_OWNER(UniqueKey, HKEY, RegCloseKey(h));
CORVELLA_OWNER(UniqueModule, HMODULE, FreeLibrary(h));
CORVELLA_OWNER(UniqueFind, HANDLE, FindClose(h));
CORVELLA_OWNER(UniqueHandle, HANDLE, CloseHandle(h));
CORVELLA_OWNER(UniqueView, void*, UnmapViewOfFile(h));
CORVELLA_OWNER(UniquePidl, LPITEMIDLIST, CoTaskMemFree(h));
CORVELLA_OWNER(UniqueLocal, void*, LocalFree(h));
CORVELLA_OWNER(UniqueWindow, HWND, DestroyWindow(h));

#undef CORVELLA_OWNER

// Acquires whose failure value is not null.
inline UniqueFind FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW& found) {
  HANDLE h = FindFirstFileW(pattern, &found);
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

// A block that a library or a plug-in returned and that only its own free
// function may take back (the hot-key library's FreeBufferData, a plug-in's
// FreeBuffer or FreeBufferW): given to `release` once, when the owner ends,
// however it ends, so that a copy of it that runs out of memory still hands
// it back. Null is no block and is never handed back.
template <class Char, class Release>
class ReturnedCopy {
 public:
  ReturnedCopy(Char* block, Release release) noexcept : block_(block), release_(std::move(release)) {}
  ~ReturnedCopy() {
    if (block_) release_(block_);
  }
  ReturnedCopy(ReturnedCopy&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), release_(std::move(other.release_)) {}
  ReturnedCopy(const ReturnedCopy&) = delete;
  ReturnedCopy& operator=(const ReturnedCopy&) = delete;
  ReturnedCopy& operator=(ReturnedCopy&&) = delete;

  Char* get() const { return block_; }
  // The block's NUL-terminated text, copied; nullopt for no block, and when
  // there is no memory for the copy: that reads as no answer, as a null
  // block does, and the block still goes back.
  std::optional<std::basic_string<Char>> Text() const noexcept {
    if (!block_) return std::nullopt;
    try {
      return std::basic_string<Char>(block_);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }

 private:
  Char* block_;
  Release release_;
};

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

// A COM interface pointer, released once when its owner ends. Put() hands
// an out-parameter to a call that makes one.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }
  bool operator!=(std::nullptr_t) const { return p_ != nullptr; }
  T** Put() {
    Reset();
    return &p_;
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace host
