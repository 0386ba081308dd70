// The history and the numbered buffers kept across restarts: read back into
// the library at attach, before the first hot key can run; written soon
// after every change and at exit, and again later when a write fails;
// emptied when the user clears them and removed when the user stops keeping
// them, and until that has succeeded, never read back by any start. The
// file itself (its sealing, its atomic write, the marker) is StoresKeeper's;
// when to write is KeptStoresPlan's.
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

  // `hook`: the library whose stores these are; `log`: where a line goes;
  // `status`: what the user is to see at once (the status line).
  KeptStores(const HookLibrary& hook, Say log, Say status)
      : hook_(hook), log_(std::move(log)), status_(std::move(status)) {}
  KeptStores(const KeptStores&) = delete;
  KeptStores& operator=(const KeptStores&) = delete;

  // A new run of `window`: the stores kept at `path` (empty: nowhere) when
  // `remember` is on. Nothing is read or written yet.
  void Begin(HWND window, const std::string& path, bool remember);
  // Right after the attach: the file's stores go into the library. Returns
  // a sentence for the status line when the file could not be read, or
  // holds stores cleared in an earlier run that it still cannot let go.
  std::string Load();
  // The library lets go of the stores: nothing more is read from it.
  void Detached() { plan_.Attached(false); }
  // A store changed: written a moment later (TIMER_SAVE_STORES).
  void Schedule(UINT delayMs = SAVE_DELAY_MS);
  // Writes the stores when they differ from the file's (`always`: in any
  // case); while the file is to go, removes it instead.
  void Save(bool always = false);
  // The user cleared every store: the file is emptied now, or as soon as
  // it can be, and no start reads it meanwhile.
  void Cleared();
  // The window is going: the next write is the last one.
  void Closing() { plan_.Closing(); }
  // After the last write: what the user must be told before the host ends,
  // since the next start would read texts the user cleared; empty when
  // nothing.
  std::string ExitWarning() const;
  // The user turns keeping on or off; the file is written or removed.
  void SetKeeping(bool on);
  // Whether the stores go to the file as they change.
  bool writable() const { return plan_.writable(); }
  // CorvellaStores.dat as the settings name it; empty: kept nowhere.
  const std::string& path() const { return path_; }

 private:
  StoresSnapshot Take() const;
  // The write (or, while the file is to go, the removal) that Save makes;
  // returns what the user is to see in the status line, or empty.
  std::string Attempt(bool always);
  // What follows a write or removal (`removal`) that succeeded or not
  // (`error`): the lines, the marker, the next try. Returns what the
  // user is to see in the status line, or empty.
  std::string Finish(bool ok, bool removal, const std::string& error);
  // The status line while the file still holds the texts.
  std::string WipeWaiting(bool removal) const;

  const HookLibrary& hook_;
  Say log_, status_;
  HWND window_ = nullptr;
  std::string path_;
  StoresKeeper keeper_;
  StoresSnapshot saved_;  // what the file holds, as this host last read or wrote it
  KeptStoresPlan plan_;
  std::string wipeError_;    // why the file could not be emptied or removed
  std::string markerError_;  // why the marker could not be written
};

}  // namespace host
