// CorvellaStores.dat on disk: the stores' record encrypted for the Windows
// user who runs the host (the data protection API, no user interface), so
// that no store text stands in the file in the clear and the file gives
// nothing on another account or machine; written beside the old file and
// moved over it, so that a host killed at any moment leaves the old file or
// the new one, never a broken one. When it is read and written is
// KeptStores' (kept_stores.h).
#pragma once

#include <string>

#include "host/stores_file.h"

namespace host {

// What the data protection API mixes into the key besides the user's: a
// block sealed by another program (or with other entropy) does not open.
constexpr char STORES_ENTROPY[] = "Corvella stores 1";

// Seals `plain` for the current user; false with `error` set when the
// system refuses.
bool SealForUser(const std::string& plain, const std::string& entropy, std::string& sealed, std::string& error);
// Opens a block sealed by SealForUser for this user with this entropy.
bool OpenForUser(const std::string& sealed, const std::string& entropy, std::string& plain, std::string& error);

class StoresKeeper {
 public:
  explicit StoresKeeper(std::wstring path = std::wstring()) : path_(std::move(path)) {}
  const std::wstring& path() const { return path_; }

  enum class Loaded {
    NO_FILE,      // nothing kept yet: the host starts empty
    READ,         // `stores` holds what the file kept
    MOVED_ASIDE,  // unreadable; now CorvellaStores.dat.bad (or .bad.1, …), the host starts empty
    LEFT_ALONE,   // unreadable and could not be moved: it must not be written over
  };
  // Reads the file; `why` says what was wrong with one that was not read,
  // and `aside` where it went when it was moved aside (aside_copy.h).
  Loaded Load(StoresSnapshot& stores, std::string& why, std::wstring* aside = nullptr) const;
  // Writes `stores` in place of the file; the old file stays whole when this fails.
  bool Save(const StoresSnapshot& stores, std::string& error) const;
  // Removes the file (and a new one left by a write that was cut short).
  bool Remove(std::string& error) const;

  // The marker that no start reads the file (STORES_CLEARED_SUFFIX in
  // kept_stores_plan.h): put down, looked for, taken away.
  std::wstring markerPath() const;
  bool PutMarker(std::string& error) const;
  bool HasMarker() const;
  void TakeMarker() const;

 private:
  std::wstring path_;
};

}  // namespace host
