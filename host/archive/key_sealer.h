// How the archive's database key is kept: sealed by something that only the
// same user can open again. The host seals with the data protection API
// (host/win32/history_key_sealer.h); the native tests with a stand-in.
#pragma once

#include <string>

namespace archive {

class KeySealer {
 public:
  virtual ~KeySealer() = default;
  // Seals `plain`; false when the system refuses.
  virtual bool Seal(const std::string& plain, std::string& sealed) = 0;
  // Opens what Seal made for this user; false for anything else (another
  // user's or machine's block, a damaged one).
  virtual bool Unseal(const std::string& sealed, std::string& plain) = 0;
};

}  // namespace archive
