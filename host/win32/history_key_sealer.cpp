// DPAPI for the history's key, through the stores keeper's sealing.
#include "host/win32/history_key_sealer.h"

#include "host/win32/stores_keeper.h"

namespace host {

bool HistoryKeySealer::Seal(const std::string& plain, std::string& sealed) {
  std::string error;
  return SealForUser(plain, HISTORY_KEY_ENTROPY, sealed, error);
}

bool HistoryKeySealer::Unseal(const std::string& sealed, std::string& plain) {
  std::string error;
  return OpenForUser(sealed, HISTORY_KEY_ENTROPY, plain, error);
}

}  // namespace host
