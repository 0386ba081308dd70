// Where a file the host cannot read goes: out of the way under a name of
// its own beside it (CorvellaStores.dat.bad, .bad.1, .bad.2 …), kept for
// whoever wants to look, and never over an earlier aside copy, which may
// be the only one of what the user had. The stores file and the history's
// database both go this road.
#pragma once

#include <string>
#include <vector>

namespace host {

// Aside names are tried up to this one (`path`.bad.999); a folder that has
// them all is full of failures, and the move fails rather than overwrite.
constexpr int MAX_ASIDE_COPIES = 1000;

// The n-th aside name of `path`: `path`.bad for 0, `path`.bad.n after it.
std::string AsideName(const std::string& path, int n);

// Gives file `from` the name `to` unless something of that name exists
// already: a move that never replaces. Paths are UTF-8. False with `error`
// set when it was not moved; `taken` tells whether that was because `to`
// exists.
bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::string& error, bool* taken = nullptr);

// Moves `path` to the first of its aside names that is free and returns
// that name, or an empty one with `error` set when it could not be moved.
// A name counts as taken too when one of `companions` (suffixes, as "-wal")
// exists after it, so that a file's companions can follow it under the
// same name.
std::string MoveAside(const std::string& path, std::string& error, const std::vector<std::string>& companions = {});

}  // namespace host
