// The trigrams a text gives the archive's full-text index, each once.
//
// The index keeps no positions (detail=none): what it holds of a text is
// which trigrams stand in it. SQLite's trigram tokenizer hands over the
// trigram at every position, about twice as many as there are distinct ones
// in clipboard text, and the index looks each of them up in its table of
// pending terms. Registered as "trigram" on a connection, the tokenizer here
// passes on the built-in one's terms of a text once each (and those of a
// query as they are): the index comes to hold exactly what the built-in one
// would have it hold, in half the look-ups.
#pragma once

#include <string>

#include "host/archive/sqlite_handle.h"

namespace archive {

// Before the connection first uses its index.
bool UseEachTrigramOnce(sqlite3* db, std::string& error);

}  // namespace archive
