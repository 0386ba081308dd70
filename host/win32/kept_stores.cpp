// The kept stores between the library and the file; see kept_stores.h.
#include "host/win32/kept_stores.h"

#include "contract/hook_contract.h"
#include "host/win32/host_app_text.h"
#include "host/win32/host_ids.h"

namespace host {
namespace {

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string Units(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

void KeptStores::Begin(HWND window, const std::string& path, bool remember) {
  window_ = window;
  path_ = path;
  keeper_ = StoresKeeper();
  saved_ = StoresSnapshot();
  plan_ = KeptStoresPlan(remember);
  wipeError_.clear();
  markerError_.clear();
}

std::string KeptStores::Load() {
  plan_.Attached(true);
  plan_.Reading();
  saved_ = StoresSnapshot();
  if (path_.empty()) return std::string();
  keeper_ = StoresKeeper(host::Wide(path_));
  if (keeper_.HasMarker()) {
    // An earlier run was to empty or remove the file and ended before it
    // could: what it holds was cleared, whether keeping is on or off now.
    log_(path_ + " holds history and buffers cleared before; it is not read");
    plan_.Loaded(true);
    plan_.Wiping(true);
    if (Attempt(true).empty()) {
      log_(path_ + (plan_.remember() ? " emptied" : " removed") +
           ": the history and the buffers cleared before are gone");
      return std::string();
    }
    return "The history and the buffers cleared before are still in " + path_ + ", which " +
           (plan_.WipeByRemoval() ? "could not be removed" : "could not be emptied") + " yet (" + wipeError_ +
           "). It is not read, and it is tried again every second.";
  }
  if (!plan_.remember()) return std::string();
  StoresSnapshot stores;
  std::string why;
  std::wstring aside;
  switch (keeper_.Load(stores, why, &aside)) {
    case StoresKeeper::Loaded::NO_FILE:
      plan_.Loaded(true);
      return std::string();
    case StoresKeeper::Loaded::MOVED_ASIDE:
      plan_.Loaded(true);
      log_(path_ + " could not be read: " + why + ". It is now " + Utf8(aside) +
           "; the history and the buffers start empty");
      return "The kept stores could not be read; the file was moved aside to " + Utf8(aside) + ".";
    case StoresKeeper::Loaded::LEFT_ALONE:
      plan_.Loaded(false);
      log_(path_ + " could not be read: " + why + ". It is left as it is, and the stores are not kept this time");
      return "The kept stores could not be read; they are not kept this time.";
    case StoresKeeper::Loaded::READ:
      break;
  }
  int count = 0;
  for (std::size_t i = 0; i < STORE_COUNT; ++i) {
    if (!stores.slots[i]) continue;
    hook_.WriteWide(StoreIdAt(i), Wide(*stores.slots[i]));
    ++count;
  }
  // The library announces each write; these are the host's own and change
  // nothing worth a line or a write.
  MSG posted;
  while (PeekMessageW(&posted, window_, UWM_BUFFER_CHANGED, UWM_HISTORY_CHANGED, PM_REMOVE)) {
  }
  saved_ = std::move(stores);
  plan_.Loaded(true);
  log_("History and buffers restored from " + path_ + " (" + std::to_string(count) +
       (count == 1 ? " store)" : " stores)"));
  return std::string();
}

StoresSnapshot KeptStores::Take() const {
  StoresSnapshot stores;
  for (std::size_t i = 0; i < STORE_COUNT; ++i) {
    const std::optional<std::wstring> text = hook_.ReadWide(StoreIdAt(i));
    if (text && !text->empty()) stores.slots[i] = Units(*text);
  }
  return stores;
}

void KeptStores::Schedule(UINT delayMs) {
  if (!plan_.WantsSchedule() || !window_) return;
  const bool set = SetTimer(window_, TIMER_SAVE_STORES, delayMs, nullptr) != 0;
  plan_.Scheduled(set);
  // Without a timer the change is written now rather than not at all.
  if (!set) Save();
}

void KeptStores::Save(bool always) {
  const std::string said = Attempt(always);
  if (!said.empty()) status_(said);
}

std::string KeptStores::Attempt(bool always) {
  if (plan_.Unschedule() && window_) KillTimer(window_, TIMER_SAVE_STORES);
  // While the host runs a failure is tried again later; at exit only now.
  const auto tried = [this](const std::function<bool()>& once) {
    const int tries = plan_.tries();
    for (int attempt = 0; attempt < tries; ++attempt) {
      if (once()) return true;
      if (attempt + 1 < tries) Sleep(EXIT_SAVE_PAUSE_MS);
    }
    return false;
  };
  std::string error;
  if (plan_.WipeByRemoval()) return Finish(tried([&] { return keeper_.Remove(error); }), true, error);
  if (!plan_.MayWrite()) return std::string();
  StoresSnapshot now = Take();
  // A file that holds cleared texts is replaced even by what it held.
  if (now == saved_ && !always && !plan_.wiping()) return std::string();
  const bool saved = tried([&] { return keeper_.Save(now, error); });
  if (saved) saved_ = std::move(now);
  return Finish(saved, false, error);
}

std::string KeptStores::Finish(bool ok, bool removal, const std::string& error) {
  const bool wiping = plan_.wiping();
  const KeptStoresPlan::AfterWrite after = plan_.Written(ok);
  const std::string later = plan_.closing() ? "" : "; trying again";
  if (after.sayFailed)
    log_(removal ? path_ + " could not be removed: " + error + later
                 : "The history and the buffers could not be saved to " + path_ + ": " + error + later);
  if (!ok && wiping) wipeError_ = error;
  std::string said;
  if (after.putMarker) {
    std::string markerError;
    const bool put = keeper_.PutMarker(markerError);
    if (!put && markerError_.empty())
      log_(Utf8(keeper_.markerPath()) + " could not be written either: " + markerError +
           "; a start before the file is emptied would read the cleared texts");
    if (!put) markerError_ = markerError;
    if (plan_.MarkerPut(put)) said = WipeWaiting(removal);
  }
  if (after.sayWipeWaiting) said = WipeWaiting(removal);
  if (after.retryMs) Schedule(after.retryMs);
  if (!ok) return said;
  if (after.takeMarker) keeper_.TakeMarker();
  if (after.sayRecovered)
    log_(removal ? path_ + " is removed now" : "The history and the buffers are saved to " + path_ + " again");
  if (after.sayWipeDone)
    said = removal ? path_ + " is removed now: the history and the buffers are no longer kept."
                   : path_ + " is emptied now: the cleared history and buffers are gone from it.";
  return said;
}

std::string KeptStores::WipeWaiting(bool removal) const {
  std::string said = removal ? "Keeping is off, but " + path_ + " could not be removed yet (" + wipeError_ + ")."
                             : "History and buffers cleared, but the kept copy in " + path_ +
                                   " could not be emptied yet (" + wipeError_ + ").";
  if (plan_.markerDown()) return said + " It is tried again every second, and no start reads it meanwhile.";
  return said + " It is tried again every second; if the host ends first, the next start reads the old texts again (" +
         Utf8(keeper_.markerPath()) + " could not be written: " + markerError_ + ").";
}

std::string KeptStores::ExitWarning() const {
  if (!plan_.WarnAtExit()) return std::string();
  const std::string marker = Utf8(keeper_.markerPath());
  return (plan_.WipeByRemoval()
              ? "Keeping the history and the buffers was turned off, but " + path_ + " could not be removed ("
              : "The history and the buffers were cleared, but " + path_ + " could not be emptied (") +
         wipeError_ + "), and " + marker + ", which keeps a start from reading it, could not be written (" +
         markerError_ + ").\n\nThe next start will have the old texts back unless " + path_ + " is deleted first.";
}

void KeptStores::Cleared() {
  // A file this run could not read was never shown, and is not ours to empty.
  if (plan_.writable()) plan_.Wiping();
  Save(true);
}

void KeptStores::SetKeeping(bool on) {
  if (!on) {
    if (plan_.KeepingOff() && window_) KillTimer(window_, TIMER_SAVE_STORES);
    if (path_.empty()) {
      log_("History and buffers are no longer kept across restarts");
      return;
    }
    if (keeper_.path().empty()) keeper_ = StoresKeeper(host::Wide(path_));
    plan_.Wiping();
    Save(true);
    if (!plan_.wiping()) log_("History and buffers are no longer kept across restarts; " + path_ + " removed");
    return;
  }
  if (path_.empty()) return;
  if (keeper_.path().empty()) keeper_ = StoresKeeper(host::Wide(path_));
  plan_.KeepingOn(GetFileAttributesW(keeper_.path().c_str()) == INVALID_FILE_ATTRIBUTES);
  Save(true);
  log_(plan_.writable() ? "History and buffers are kept across restarts in " + path_
                        : "History and buffers cannot be kept: " + path_ + " could not be read");
}

}  // namespace host
