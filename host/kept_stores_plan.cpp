// The kept stores' decisions; see kept_stores_plan.h.
#include "host/kept_stores_plan.h"

#include <utility>

namespace host {

bool KeptStoresPlan::Unschedule() { return std::exchange(scheduled_, false); }

KeptStoresPlan::AfterWrite KeptStoresPlan::Written(bool ok) {
  AfterWrite after;
  if (!ok) {
    // Another program may hold the file for a moment (a backup, a virus
    // scanner), and the move over it fails meanwhile.
    after.sayFailed = !failing_;
    failing_ = true;
    if (!closing_) after.retryMs = SAVE_RETRY_MS;
    if (wiping_) {
      after.putMarker = !markerDown_;
      after.sayWipeWaiting = !wipeSaid_;
      wipeSaid_ = true;
    }
    return after;
  }
  after.sayRecovered = failing_;
  failing_ = false;
  if (wiping_) {
    after.takeMarker = markerDown_;
    after.sayWipeDone = wipeSaid_;
    wiping_ = markerDown_ = markerFailed_ = wipeSaid_ = false;
  }
  return after;
}

void KeptStoresPlan::Wiping(bool markerFound) {
  wiping_ = true;
  if (markerFound) markerDown_ = true;
}

bool KeptStoresPlan::MarkerPut(bool ok) {
  const bool sayAgain = ok && !markerDown_ && markerFailed_;
  markerDown_ = markerDown_ || ok;
  markerFailed_ = !ok;
  return sayAgain;
}

bool KeptStoresPlan::KeepingOff() {
  remember_ = false;
  writable_ = false;
  return Unschedule();
}

void KeptStoresPlan::KeepingOn(bool fileAbsent) {
  remember_ = true;
  writable_ = !leftAlone_ || fileAbsent;
  leftAlone_ = !writable_;
}

}  // namespace host
