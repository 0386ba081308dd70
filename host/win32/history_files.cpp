// The history's export and import through the common file dialog; see
// history_files.h.
#include "host/win32/history_files.h"

#include <commdlg.h>

#include <filesystem>
#include <fstream>

#include "host/archive/search_text.h"
#include "host/win32/host_app_text.h"

namespace host {
namespace {

constexpr wchar_t FILTER[] = L"History (JSON Lines)\0*.jsonl\0All files\0*.*\0";

// The path the user chose in the dialog, UTF-8; empty when cancelled.
std::string ChooseFile(HWND owner, bool save, const wchar_t* title) {
  wchar_t path[MAX_PATH * 4] = L"";
  if (save) lstrcpynW(path, L"CorvellaHistory.jsonl", MAX_PATH);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = FILTER;
  dialog.lpstrFile = path;
  dialog.nMaxFile = static_cast<DWORD>(sizeof path / sizeof path[0]);
  dialog.lpstrTitle = title;
  dialog.lpstrDefExt = L"jsonl";
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  return chosen ? Utf8(path) : std::string();
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

}  // namespace

bool ExportHistoryTo(const std::string& path, archive::Archive& archive, const std::u16string& query,
                     std::string& message) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  const bool done = out && archive.Export(out, query) && out.flush();
  message = done ? "History exported to " + path + (query.empty() ? "" : " (the matches of \"" + archive::ToUtf8(query) + "\")")
                 : "The history could not be written to " + path;
  return done;
}

archive::ImportResult ImportHistoryFrom(const std::string& path, archive::Archive& archive) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) {
    archive::ImportResult result;
    result.message = "cannot read " + path;
    return result;
  }
  return archive.Import(in);
}

bool ExportHistory(HWND owner, archive::Archive& archive, const std::u16string& query, HostView& view) {
  const std::string path = ChooseFile(owner, true, L"Export history");
  if (path.empty()) return false;
  std::string message;
  const bool done = ExportHistoryTo(path, archive, query, message);
  view.Log(message);
  view.SetStatus(message);
  return done;
}

bool ImportHistory(HWND owner, archive::Archive& archive, HostView& view) {
  const std::string path = ChooseFile(owner, false, L"Import history");
  if (path.empty()) return false;
  const archive::ImportResult result = ImportHistoryFrom(path, archive);
  std::string message;
  if (result.ok) {
    message = "History imported from " + path + ": " + std::to_string(result.added) + " new, " +
              std::to_string(result.merged) + " there already";
  } else {
    // The archive's message names the malformed line by its number.
    message = "Nothing imported from " + path + ": " + result.message;
    Ask(owner, message, MB_OK | MB_ICONWARNING, "Import history");
  }
  view.Log(message);
  view.SetStatus(message);
  return result.ok;
}

}  // namespace host
