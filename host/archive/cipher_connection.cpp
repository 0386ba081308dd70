// One connection to the archive's database: ChaCha20-Poly1305 named, the
// key given, the settings of its role.
#include "host/archive/cipher_connection.h"

#include "host/archive/index_terms.h"

namespace archive {

namespace {

// The key is 256 random bits: stretching it as a pass phrase adds nothing
// but time at each opening, so the cipher's key derivation runs once.
constexpr int KDF_ROUNDS = 1;
// Per connection; the writer's pages and the reader's together stay well
// inside the archive's memory budget at a million items.
constexpr int CACHE_KIB = 8192;
// Pages of a new database: twice SQLite's default halves what page headers,
// the cipher's nonce and tag and the unused ends of pages take, which keeps
// the file within twice its text (measured by bench_archive).
constexpr int PAGE_BYTES = 8192;

}  // namespace

bool OpenConnection(const std::string& path, const std::string& key, Role role, Connection& out,
                    std::string& error) {
  const bool reader = role == Role::READER;
  sqlite3* raw = nullptr;
  const int flags = reader ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "out of memory";
    return false;
  }
  sqlite3_extended_result_codes(db.get(), 1);
  const int chacha = sqlite3mc_cipher_index("chacha20");
  if (chacha <= 0 || sqlite3mc_config(db.get(), "cipher", chacha) != chacha ||
      sqlite3mc_config_cipher(db.get(), "chacha20", "kdf_iter", KDF_ROUNDS) != KDF_ROUNDS ||
      sqlite3_key(db.get(), key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    error = "the cipher could not be set up";
    return false;
  }
  std::string settings = "PRAGMA busy_timeout = 10000; PRAGMA secure_delete = ON; PRAGMA mmap_size = 0; "
                         "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -" + std::to_string(CACHE_KIB) + ";";
  settings += reader ? "PRAGMA query_only = ON;"
                     : "PRAGMA page_size = " + std::to_string(PAGE_BYTES) + "; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 4194304;";
  // The schema's read is the first decrypted page.
  if (!Execute(db.get(), "SELECT count(*) FROM sqlite_schema;", error) || !Execute(db.get(), settings.c_str(), error))
    return false;
  // The writer fills the index.
  if (!reader && !UseEachTrigramOnce(db.get(), error)) return false;
  out = std::move(db);
  return true;
}

}  // namespace archive
