// "Export history…" and "Import history…": the archive, or a search's
// matches, written as JSON Lines to a file the user names in the common file
// dialog, and such a file read back, merged without duplicates. A malformed
// line is told with its number in a message and the status line, and
// nothing of that file is imported.
#pragma once
#include <windows.h>

#include <string>

#include "host/archive/archive.h"
#include "host/win32/host_view.h"

namespace host {

// The items that hold every word of `query` (all of them when empty). True
// when a file was written.
bool ExportHistory(HWND owner, archive::Archive& archive, const std::u16string& query, HostView& view);
bool ImportHistory(HWND owner, archive::Archive& archive, HostView& view);

// The same without the dialog, for a path (UTF-8) already chosen; the
// message says what happened.
bool ExportHistoryTo(const std::string& path, archive::Archive& archive, const std::u16string& query,
                     std::string& message);
archive::ImportResult ImportHistoryFrom(const std::string& path, archive::Archive& archive);

}  // namespace host
