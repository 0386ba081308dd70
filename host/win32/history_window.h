// Caps+F1's history window: a top-level window near the caret of the
// application that was in front, its search box focused, the archive's
// items listed one line each (number, time, program, text) in a virtual
// list that asks only for the rows on screen, and the selected item whole
// in a preview below. What it lists is HistoryListModel's: typing filters
// at every keystroke, a query of short words is scanned a step at a time
// from a timer while the keyboard is free. Enter pastes the selected item
// into that application through the library (PasteBlocks: as a buffer's
// paste, the user's clipboard given back with restoring on) and closes;
// Escape closes; Delete at the end of the search text removes the item;
// Ctrl+P pins or unpins it; Alt+1 … 9, and plain digits while the box is
// empty, paste the numbered rows.
#pragma once
#include <windows.h>

#include <functional>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/archive/archive.h"
#include "host/history_list_model.h"
#include "host/win32/hook_library.h"
#include "host/win32/host_commands.h"
#include "host/win32/host_view.h"
#include "host/win32/image_codec.h"
#include "host/win32/owned.h"

namespace host {

// The clipboard blocks that paste an item: a text as CF_UNICODETEXT; a file
// list as CF_HDROP with its paths as CF_UNICODETEXT beside it, one a line.
struct ItemContent {
  std::vector<std::vector<unsigned char>> bytes;
  std::vector<HookClipBlock> blocks;
};
ItemContent ContentOf(const archive::Item& item);

class HistoryWindow {
 public:
  // The archive when it is there; null with `why` saying why not.
  using ArchiveSource = std::function<archive::Archive*(std::string& why)>;

  HistoryWindow(const HookLibrary& hook, HostCommands& commands, HostView& view, ArchiveSource source)
      : hook_(hook), commands_(commands), view_(view), source_(std::move(source)) {}
  ~HistoryWindow() { Destroy(); }
  HistoryWindow(const HistoryWindow&) = delete;
  HistoryWindow& operator=(const HistoryWindow&) = delete;

  // Caps+F1: opens over the archive near the caret of the window in front.
  // False, with nothing shown and `why` set, when there is no archive.
  bool Open(std::string& why);
  // Makes the window, hidden, so that Caps+F1 only has to show it (the host
  // does once the archive is open, and after each opening for the next);
  // Open makes it when it is not made yet.
  void Prepare();
  // Closes (hides) it without pasting; nothing when it is not open.
  void Close();
  // Closes it and lets the window go.
  void Destroy();
  bool shown() const { return open_; }
  HWND window() const { return window_; }
  HWND searchBox() const { return search_; }
  HWND list() const { return list_; }
  // What it shows, while it is open.
  const HistoryListModel* model() const { return model_.get(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SearchProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // A key of the search box; true when it was the window's.
  bool SearchKey(UINT message, WPARAM wParam);
  // Hides it; false when it was not open.
  bool Hide();
  void Renew();
  // Near the target's caret, on its monitor.
  void Place(const HostCommands::Target& target);
  void Arrange();
  void QueryChanged();
  // Runs the scan for at most `budgetMs`, or until input waits.
  void ScanFor(double budgetMs);
  void ShowRows();
  void ShowSelection();
  void ShowPreview();
  void Move(long delta);
  void PasteRow(std::size_t row);
  void DeleteSelected();
  void TogglePin();
  void ExportMatches();
  // The cell's text; the time, program and text of an item are made once
  // an opening, when a row first shows it, and kept by its id.
  const std::wstring& RowText(std::size_t row, int column);
  std::wstring TimeText(int64_t copiedMs) const;
  std::wstring LineText(const archive::Item& item, std::size_t chars) const;
  // The characters the text column can show at its width: more are never
  // measured for the ellipsis at paint.
  std::size_t TextColumnChars() const;

  const HookLibrary& hook_;
  HostCommands& commands_;
  HostView& view_;
  ArchiveSource source_;
  archive::Archive* archive_ = nullptr;
  std::unique_ptr<HistoryListModel> model_;
  HostCommands::Target target_;
  HWND window_ = nullptr;
  HWND search_ = nullptr, list_ = nullptr, preview_ = nullptr, hint_ = nullptr, export_ = nullptr;
  // A picture's preview: the bitmap its control shows, and the codec that
  // made it (with COM on this thread), made when a picture is first shown.
  HWND picture_ = nullptr;
  UniqueBitmap shownPicture_;
  std::unique_ptr<ComApartment> com_;
  std::unique_ptr<PngCodec> codec_;
  PngCodec& Codec();
  void ShowPicture(const archive::Item* item);
  UniqueFont font_;
  UINT dpi_ = 96;
  UINT fontDpi_ = 0;  // the scale font_ was made for
  std::size_t shownRows_ = 0;
  // The item (id, pinned) each row showed when the list was last told, so
  // that a keystroke repaints only the rows that changed.
  std::vector<std::pair<int64_t, bool>> shownItems_;
  struct Cells {
    std::array<std::wstring, 3> texts;  // time, program, text
    std::size_t chars = 0;              // the text's length limit when made
  };
  std::unordered_map<int64_t, Cells> cells_;
  int charWidth_ = 7;  // the font's average character, in pixels
  bool open_ = false;
  bool showing_ = false;  // the list's selection being set from the model
  bool dialogOpen_ = false;
  bool pasting_ = false;  // the application in front again for the paste  // the export's file dialog has the keyboard
  std::wstring cell_;       // the number cell handed to the list
  std::wstring hintText_;  // what the hint line shows
  TIME_ZONE_INFORMATION zone_ = {};
  SYSTEMTIME today_ = {};
};

}  // namespace host
