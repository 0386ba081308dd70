// One connection to the archive's encrypted database, as the archive opens
// its writer and its reader (and a benchmark its plain scan beside them).
#pragma once

#include <string>

#include "host/archive/sqlite_handle.h"

namespace archive {

enum class Role {
  WRITER,  // creates the file; WAL, synchronous=FULL
  READER,  // the file must exist; query_only
};

// Opens `path` under `key` (the raw 32 bytes) with the cipher and settings of
// `role`; the first read decrypts page 1, so a wrong key or a damaged file
// fails here, with `error` set.
bool OpenConnection(const std::string& path, const std::string& key, Role role, Connection& out, std::string& error);

}  // namespace archive
