// The history and the numbered buffers kept across restarts: read back into
// the library at attach, before the first hot key can run; written soon
// after every change and at exit, and again later when a write fails;
// removed when the user stops keeping them. The file itself (its sealing,
// its atomic write) is StoresKeeper's; when to write is KeptStoresPlan's.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "host/kept_stores_plan.h"
#include "host/stores_file.h"
#include "host/win32/hook_library.h"
#include "host/win32/stores_keeper.h"

namespace host {

class KeptStores {
 public:
  using Say = std::function<void(const std::string&)>;

  // `hook`: the library whose stores these are; `log`: where a line goes.
  KeptStores(const HookLibrary& hook, Say log) : hook_(hook), log_(std::move(log)) {}
  KeptStores(const KeptStores&) = delete;
  KeptStores& operator=(const KeptStores&) = delete;

  // A new run of `window`: the stores kept at `path` (empty: nowhere) when
  // `remember` is on. Nothing is read or written yet.
  void Begin(HWND window, const std::string& path, bool remember);
  // Right after the attach: the file's stores go into the library. Returns
  // a sentence for the status line when the file could not be read.
  std::string Load();
  // The library lets go of the stores: nothing more is read from it.
  void Detached() { plan_.Attached(false); }
  // A store changed: written a moment later (TIMER_SAVE_STORES).
  void Schedule(UINT delayMs = SAVE_DELAY_MS);
  // Writes the stores when they differ from the file's (`always`: in any case).
  void Save(bool always = false);
  // The window is going: the next write is the last one.
  void Closing() { plan_.Closing(); }
  // The user turns keeping on or off; the file is written or removed.
  void SetKeeping(bool on);
  // Whether the stores go to the file as they change.
  bool writable() const { return plan_.writable(); }
  // CorvellaStores.dat as the settings name it; empty: kept nowhere.
  const std::string& path() const { return path_; }

 private:
  StoresSnapshot Take() const;

  const HookLibrary& hook_;
  Say log_;
  HWND window_ = nullptr;
  std::string path_;
  StoresKeeper keeper_;
  StoresSnapshot saved_;  // what the file holds, as this host last read or wrote it
  KeptStoresPlan plan_;
};

}  // namespace host
