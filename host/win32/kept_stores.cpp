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
}

std::string KeptStores::Load() {
  plan_.Attached(true);
  plan_.Reading();
  saved_ = StoresSnapshot();
  if (path_.empty() || !plan_.remember()) return std::string();
  keeper_ = StoresKeeper(Wide(path_));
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
  if (plan_.Unschedule() && window_) KillTimer(window_, TIMER_SAVE_STORES);
  if (!plan_.MayWrite()) return;
  StoresSnapshot now = Take();
  if (now == saved_ && !always) return;
  std::string error;
  const int tries = plan_.tries();
  bool saved = false;
  for (int attempt = 0; attempt < tries && !(saved = keeper_.Save(now, error)); ++attempt)
    if (attempt + 1 < tries) Sleep(EXIT_SAVE_PAUSE_MS);
  const KeptStoresPlan::AfterWrite after = plan_.Written(saved);
  if (after.sayFailed)
    log_("The history and the buffers could not be saved to " + path_ + ": " + error +
         (plan_.closing() ? "" : "; trying again"));
  if (after.retryMs) Schedule(after.retryMs);
  if (!saved) return;
  if (after.sayRecovered) log_("The history and the buffers are saved to " + path_ + " again");
  saved_ = std::move(now);
}

void KeptStores::SetKeeping(bool on) {
  if (!on) {
    if (plan_.KeepingOff() && window_) KillTimer(window_, TIMER_SAVE_STORES);
    std::string error;
    if (!path_.empty() && !keeper_.path().empty() && !keeper_.Remove(error))
      log_(path_ + " could not be removed: " + error);
    else
      log_("History and buffers are no longer kept across restarts" +
           (path_.empty() ? std::string() : "; " + path_ + " removed"));
    return;
  }
  if (path_.empty()) return;
  if (keeper_.path().empty()) keeper_ = StoresKeeper(Wide(path_));
  plan_.KeepingOn(GetFileAttributesW(keeper_.path().c_str()) == INVALID_FILE_ATTRIBUTES);
  Save(true);
  log_(plan_.writable() ? "History and buffers are kept across restarts in " + path_
                        : "History and buffers cannot be kept: " + path_ + " could not be read");
}

}  // namespace host
