// The history database's key sealed for the Windows user who runs the host,
// with the data protection API (the stores' own sealing, other entropy): the
// key file opens on no other account or machine.
#pragma once

#include "host/archive/key_sealer.h"

namespace host {

// Mixed into the key besides the user's: a block sealed for the stores, or by
// another program, does not open as the history's key.
constexpr char HISTORY_KEY_ENTROPY[] = "Corvella history key 1";

class HistoryKeySealer : public archive::KeySealer {
 public:
  bool Seal(const std::string& plain, std::string& sealed) override;
  bool Unseal(const std::string& sealed, std::string& plain) override;
};

}  // namespace host
