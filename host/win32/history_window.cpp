// Caps+F1's history window; see history_window.h.
#include "host/win32/history_window.h"

#include "host/win32/picture_bitmap.h"
#include "host/win32/picture_paste.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "host/archive/search_text.h"
#include "host/win32/desktop_shell.h"
#include "host/win32/history_files.h"
#include "host/win32/host_app_text.h"
#include "host/win32/host_ids.h"

namespace host {
namespace {

constexpr wchar_t TITLE[] = L"Corvella history";
constexpr UINT_PTR TIMER_SCAN = 1;
// The preview follows the selection once the list has painted: a timer's
// turn comes after the paint's.
constexpr UINT_PTR TIMER_PREVIEW = 2;
// The first screen of a scan is shown within one frame (what the scan
// leaves of it is the paint's); the rest is read from the timer, a slice
// at a time, while no key or click waits.
constexpr double FIRST_SCREEN_MS = 8;
constexpr double SCAN_SLICE_MS = 25;
constexpr std::size_t FIRST_SCREEN_STEP_ITEMS = 500;
constexpr std::size_t LINE_CHARS = 300;
constexpr int WIDTH = 680, HEIGHT = 440;
enum Column { COLUMN_NUMBER, COLUMN_TIME, COLUMN_PROGRAM, COLUMN_TEXT };
constexpr wchar_t PIN_MARK[] = L"\u2605";  // a black star: pinned
constexpr wchar_t KEYS_HINT[] =
    L"Enter pastes \u00b7 Esc closes \u00b7 Ctrl+P pins \u00b7 Del at the end removes \u00b7 Alt+1\u20269";

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The list's count for `rows` matches: whole pages, at least one.
std::size_t ListCount(std::size_t rows) {
  const std::size_t page = HistoryListModel::PAGE_ROWS;
  return std::max<std::size_t>(1, (rows + page - 1) / page) * page;
}

bool InputWaits() { return HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)) != 0; }

}  // namespace

// The item's copy time as the user's clock has it: the time alone today,
// the date and time otherwise. The time zone is read when the window is
// made and the day at each opening (reading the zone goes to the registry,
// too slow for every cell).
std::wstring HistoryWindow::TimeText(int64_t copiedMs) const {
  // FILETIME counts 100 ns from 1601; the archive milliseconds from 1970.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(copiedMs) + 11644473600000ULL) * 10000ULL;
  FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME u, local;
  if (!FileTimeToSystemTime(&utc, &u) || !SystemTimeToTzSpecificLocalTime(&zone_, &u, &local)) return L"";
  const SYSTEMTIME& today = today_;
  wchar_t text[32];
  if (local.wYear == today.wYear && local.wMonth == today.wMonth && local.wDay == today.wDay)
    swprintf(text, 32, L"%02u:%02u", local.wHour, local.wMinute);
  else
    swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute);
  return text;
}

namespace {

// The item in the preview: its lines as an edit control breaks them.
std::wstring PreviewText(const archive::Item& item) {
  std::wstring out;
  out.reserve(item.text.size() + item.text.size() / 16);
  for (std::size_t i = 0; i < item.text.size(); ++i) {
    const char16_t c = item.text[i];
    if (c == u'\n' && (i == 0 || item.text[i - 1] != u'\r')) out += L'\r';
    out += static_cast<wchar_t>(c);
  }
  return out;
}

void AddBlock(ItemContent& content, unsigned format, std::vector<unsigned char> bytes) {
  content.bytes.push_back(std::move(bytes));
  const auto& b = content.bytes.back();
  content.blocks.push_back(HookClipBlock{format, b.data(), static_cast<unsigned long>(b.size())});
}

std::vector<unsigned char> UnitsBytes(const std::u16string& text) {
  std::vector<unsigned char> bytes((text.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
  return bytes;
}

}  // namespace

ItemContent ContentOf(const archive::Item& item) {
  ItemContent content;
  content.bytes.reserve(2);
  if (item.kind == archive::ItemKind::FILES) {
    // DROPFILES, then each path with its NUL, then one NUL more.
    std::u16string names;
    for (const std::u16string& path : archive::SplitPaths(item.text)) {
      names += path;
      names += u'\0';
    }
    names += u'\0';
    std::vector<unsigned char> drop(sizeof(DROPFILES) + names.size() * sizeof(char16_t), 0);
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(drop.data(), &header, sizeof header);
    std::memcpy(drop.data() + sizeof header, names.data(), names.size() * sizeof(char16_t));
    AddBlock(content, CF_HDROP, std::move(drop));
    // An editor pastes the paths, one a line.
    std::u16string lines;
    for (const std::u16string& path : archive::SplitPaths(item.text)) lines += (lines.empty() ? u"" : u"\r\n") + path;
    AddBlock(content, CF_UNICODETEXT, UnitsBytes(lines));
  } else {
    AddBlock(content, CF_UNICODETEXT, UnitsBytes(item.text));
  }
  return content;
}

bool HistoryWindow::Open(std::string& why) {
  if (open_) {
    SetForegroundWindow(window_);
    SetFocus(search_);
    return true;
  }
  archive_ = source_(why);
  if (!archive_) return false;
  target_ = commands_.CaptureTarget();
  Prepare();
  if (!window_) {
    why = "the history window could not be made";
    return false;
  }
  Place(target_);
  GetLocalTime(&today_);
  model_ = std::make_unique<HistoryListModel>(*archive_);
  open_ = true;
  QueryChanged();
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetFocus(search_);
  return true;
}

void HistoryWindow::Place(const HostCommands::Target& target) {
  POINT at = target.caret;
  if (!target.hasCaret) GetCursorPos(&at);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = std::min<int>(ScaleForDpi(WIDTH, dpi_), work.right - work.left);
  const int height = std::min<int>(ScaleForDpi(HEIGHT, dpi_), work.bottom - work.top);
  // Below the caret, or above it when there is no room below.
  const int x = std::max<int>(work.left, std::min<int>(at.x, work.right - width));
  int y = at.y + ScaleForDpi(4, dpi_);
  if (y + height > work.bottom) y = std::max<int>(work.top, at.y - height - ScaleForDpi(24, dpi_));
  RECT now;
  GetWindowRect(window_, &now);
  if (now.left != x || now.top != y || now.right - now.left != width || now.bottom - now.top != height)
    SetWindowPos(window_, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
}

void HistoryWindow::Prepare() {
  if (window_) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  static const std::wstring className = Wide(HISTORY_WINDOW_CLASS);
  static const bool registered = [instance] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HistoryWindow::Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className.c_str();
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return;
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, className.c_str(), TITLE,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, 0, 0,
                            ScaleForDpi(WIDTH, 96), ScaleForDpi(HEIGHT, 96), nullptr, nullptr, instance, this);
  if (!window_) return;
  GetTimeZoneInformation(&zone_);
  // The primary monitor's scale; the window keeps it wherever it opens.
  dpi_ = WindowDpi(window_);
  if (!dpi_) dpi_ = 96;
  // The font outlives each window: a new one would be measured and its
  // letters drawn anew at each opening.
  if (!font_ || fontDpi_ != dpi_) {
    font_ = CreateMessageFont(dpi_);
    fontDpi_ = dpi_;
  }
  if (HDC dc = GetDC(window_)) {
    const HGDIOBJ was = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_.get()) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics = {};
    if (GetTextMetricsW(dc, &metrics) && metrics.tmAveCharWidth > 0) charWidth_ = metrics.tmAveCharWidth;
    SelectObject(dc, was);
    ReleaseDC(window_, dc);
  }
  const auto child = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (h && font_) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return h;
  };
  search_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, ID_HISTORY_SEARCH);
  SendMessageW(search_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Type to search every word, in any order"));
  SetWindowSubclass(search_, &HistoryWindow::SearchProc, 1, reinterpret_cast<DWORD_PTR>(this));
  list_ = child(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, ID_HISTORY_LIST);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  // The count of the first rows told while the window is hidden, where it
  // costs no paint.
  shownRows_ = ListCount(0);
  ListView_SetItemCountEx(list_, static_cast<int>(shownRows_), LVSICF_NOSCROLL);
  const struct {
    const wchar_t* title;
    int width;
  } columns[] = {{L"#", 40}, {L"Copied", 110}, {L"Program", 110}, {L"Text", 380}};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(columns[c].title);
    column.cx = ScaleForDpi(columns[c].width, dpi_);
    // The wide message: the macro sends the 8-bit one in this build.
    SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
  preview_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, ID_HISTORY_PREVIEW);
  picture_ = child(WS_EX_CLIENTEDGE, L"STATIC", L"", SS_BITMAP | SS_CENTERIMAGE, ID_HISTORY_PICTURE);
  ShowWindow(picture_, SW_HIDE);
  hint_ = child(0, L"STATIC", KEYS_HINT, SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, ID_HISTORY_HINT);
  export_ = child(0, L"BUTTON", L"Export matches\u2026", BS_PUSHBUTTON, ID_HISTORY_EXPORT);
  Arrange();
}

void HistoryWindow::Arrange() {
  if (!window_) return;
  RECT client;
  GetClientRect(window_, &client);
  const int m = ScaleForDpi(6, dpi_), line = ScaleForDpi(24, dpi_), button = ScaleForDpi(130, dpi_);
  const int w = client.right - 2 * m;
  const int bottom = client.bottom - m - line;
  const int preview = (bottom - 2 * m - line) / 3;
  MoveWindow(search_, m, m, w, line, TRUE);
  MoveWindow(list_, m, 2 * m + line, w, bottom - 3 * m - line - preview, TRUE);
  MoveWindow(preview_, m, bottom - m - preview, w, preview, TRUE);
  MoveWindow(picture_, m, bottom - m - preview, w, preview, TRUE);
  MoveWindow(hint_, m, bottom + ScaleForDpi(4, dpi_), w - button - m, line, TRUE);
  MoveWindow(export_, client.right - m - button, bottom, button, line, TRUE);
}

void HistoryWindow::Close() {
  if (!open_) return;
  Hide();
  Renew();
}

bool HistoryWindow::Hide() {
  if (!open_) return false;
  open_ = false;
  KillTimer(window_, TIMER_SCAN);
  KillTimer(window_, TIMER_PREVIEW);
  ShowWindow(window_, SW_HIDE);
  model_.reset();
  archive_ = nullptr;
  cells_.clear();
  return true;
}

// A window used once is let go and a fresh one made, hidden, for the next
// Caps+F1: under Wine the focus changes of one opening reach its window
// late, and a late deactivation must not close the next opening.
void HistoryWindow::Renew() {
  Destroy();
  Prepare();
}

void HistoryWindow::Destroy() {
  Hide();
  if (!window_) return;
  HWND window = window_;
  window_ = nullptr;
  RemoveWindowSubclass(search_, &HistoryWindow::SearchProc, 1);
  DestroyWindow(window);
  search_ = list_ = preview_ = hint_ = export_ = picture_ = nullptr;
  // The next list starts empty.
  shownRows_ = 0;
  shownItems_.clear();
  hintText_.clear();
  shownPicture_.reset();
}

void HistoryWindow::QueryChanged() {
  if (!model_) return;
  const std::wstring text = Wide(TextOf(search_));
  model_->SetQuery(std::u16string(text.begin(), text.end()));
  if (model_->scanning()) {
    // The newest matches found within the frame, the rest from the timer.
    const double start = NowMs();
    while (model_->Continue(FIRST_SCREEN_STEP_ITEMS) && NowMs() - start < FIRST_SCREEN_MS &&
           model_->rows().size() < HistoryListModel::PAGE_ROWS) {
    }
  }
  ShowRows();
}

void HistoryWindow::ScanFor(double budgetMs) {
  const double start = NowMs();
  while (model_->Continue() && NowMs() - start < budgetMs && !InputWaits()) {
  }
}

void HistoryWindow::ShowRows() {
  const std::size_t rows = model_->rows().size();
  // The count, only when it changes: whole pages, at least one (the rows
  // past the matches stay blank). A new count that shows or hides the
  // scroll bar costs the list two frames under Wine, so the count is never
  // below a screenful: it changes only when a page is fetched.
  const std::size_t shown = ListCount(rows);
  // Only the rows whose item changed are painted again, all of them when
  // the count changes.
  const std::vector<archive::Item>& items = model_->rows();
  std::size_t first = shownItems_.size() > rows ? rows : shownItems_.size(), last = first;
  if (shownItems_.size() > rows) last = shownItems_.size();
  for (std::size_t row = 0; row < std::min(rows, shownItems_.size()); ++row) {
    if (shownItems_[row] == std::make_pair(items[row].id, items[row].pinned)) continue;
    first = std::min(first, row);
    last = std::max(last, row + 1);
  }
  if (rows > shownItems_.size()) last = rows;
  shownItems_.resize(rows);
  for (std::size_t row = first; row < rows; ++row) shownItems_[row] = {items[row].id, items[row].pinned};
  if (shown != shownRows_) {
    ListView_SetItemCountEx(list_, static_cast<int>(shown), LVSICF_NOSCROLL);
    InvalidateRect(list_, nullptr, FALSE);
  } else if (first < last) {
    ListView_RedrawItems(list_, static_cast<int>(first), static_cast<int>(last - 1));
  }
  shownRows_ = shown;
  ShowSelection();
  std::wstring hint = std::to_wstring(rows) + (model_->scanning() ? L" so far, searching\u2026" : model_->more() ? L"+" : L"");
  hint += (rows == 1 ? L" item \u00b7 " : L" items \u00b7 ");
  hint += KEYS_HINT;
  if (hint != hintText_) SetWindowTextW(hint_, hint.c_str());
  hintText_ = std::move(hint);
  if (model_->scanning())
    SetTimer(window_, TIMER_SCAN, USER_TIMER_MINIMUM, nullptr);
  else
    KillTimer(window_, TIMER_SCAN);
}

void HistoryWindow::ShowSelection() {
  showing_ = true;
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  const std::size_t row = model_->selected();
  const archive::Item* item = model_->selectedItem();
  if (item) {
    ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Scrolled only when the row is out of sight.
    const int top = ListView_GetTopIndex(list_);
    if (static_cast<int>(row) < top || static_cast<int>(row) >= top + ListView_GetCountPerPage(list_))
      ListView_EnsureVisible(list_, static_cast<int>(row), FALSE);
  }
  showing_ = false;
  SetTimer(window_, TIMER_PREVIEW, USER_TIMER_MINIMUM, nullptr);
}

void HistoryWindow::ShowPreview() {
  KillTimer(window_, TIMER_PREVIEW);
  const archive::Item* item = model_ ? model_->selectedItem() : nullptr;
  ShowPicture(item && item->kind == archive::ItemKind::IMAGE ? item : nullptr);
  SetWindowTextW(preview_, item ? PreviewText(*item).c_str() : L"");
}

PngCodec& HistoryWindow::Codec() {
  if (!codec_) {
    com_ = std::make_unique<ComApartment>();
    codec_ = std::make_unique<PngCodec>();
  }
  return *codec_;
}

// A picture in the preview's place, as large as the place lets it be (never
// enlarged): the whole picture when it is small enough to decode at once,
// its thumbnail otherwise.
void HistoryWindow::ShowPicture(const archive::Item* item) {
  archive::Pixels pixels;
  if (item) {
    std::string why;
    archive::Image whole;
    constexpr uint64_t QUICK_PIXELS = 1000000;
    const bool small = uint64_t(item->image.width) * item->image.height <= QUICK_PIXELS;
    const std::string& png =
        small && archive_ && archive_->ReadImage(item->id, whole) ? whole.png : item->image.thumbnail;
    Codec().Decode(png, archive::ImageLimitBytes(archive::ARCHIVE_MAX_IMAGE_MB_DEFAULT), pixels, why);
  }
  RECT box = {};
  GetClientRect(picture_, &box);
  UniqueBitmap shown = PictureBitmap(pixels, box.right, box.bottom, GetSysColor(COLOR_WINDOW));
  SendMessageW(picture_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown.get()));
  shownPicture_ = std::move(shown);  // the control shows it, and does not own it
  ShowWindow(picture_, shownPicture_ ? SW_SHOWNA : SW_HIDE);
  ShowWindow(preview_, shownPicture_ ? SW_HIDE : SW_SHOWNA);
}

void HistoryWindow::Move(long delta) {
  model_->Move(delta);
  ShowRows();
}

void HistoryWindow::PasteRow(std::size_t row) {
  if (!model_ || row >= model_->rows().size()) return;
  const archive::Item item = model_->rows()[row];
  // A picture's blocks are made while the archive is still this window's.
  ItemContent content;
  PicturePaste picture;
  std::string label, why;
  if (item.kind == archive::ItemKind::IMAGE) {
    // CF_DIB for every program, the PNG as it was kept for those that read it.
    label = "image " + std::to_string(item.image.width) + " x " + std::to_string(item.image.height);
    if (!archive_)
      why = "the history is not open";
    else if (PicturePasteOf(Codec(), *archive_, item.id, picture, why))
      content.blocks = picture.Blocks();
  } else {
    content = ContentOf(item);
    label = OneLine(archive::ToUtf8(item.text).c_str(), 200);
  }
  // The application is brought back in front while this window still is
  // (the one in front may hand the foreground on), then this one hidden.
  pasting_ = true;
  commands_.RestoreTarget(target_);
  pasting_ = false;
  Hide();
  if (content.blocks.empty()) {
    view_.SetStatus("Caps+F1: the " + label + " was not pasted: " + why);
  } else if (hook_.PasteBlocks && hook_.PasteBlocks(content.blocks.data(), static_cast<int>(content.blocks.size())))
    view_.Log("Caps+F1: pasted \"" + label + "\"");
  else
    view_.SetStatus("Caps+F1: \"" + label + "\" was not pasted: a command still waits, or the clipboard is held");
  // After the paste, which must not wait for it.
  Renew();
}

void HistoryWindow::DeleteSelected() {
  const archive::Item* item = model_->selectedItem();
  if (!item) return;
  view_.Log("Caps+F1: removed \"" + OneLine(archive::ToUtf8(item->text).c_str(), 60) + "\" from the history");
  model_->DeleteSelected();
  ShowRows();
}

void HistoryWindow::TogglePin() {
  if (!model_->TogglePinSelected()) return;
  ShowRows();
}

void HistoryWindow::ExportMatches() {
  if (!model_) return;
  dialogOpen_ = true;
  ExportHistory(window_, *archive_, model_->query(), view_);
  dialogOpen_ = false;
  if (window_) SetFocus(search_);
}

std::size_t HistoryWindow::TextColumnChars() const {
  // A line of narrow letters fits about three times the average.
  const int width = ListView_GetColumnWidth(list_, COLUMN_TEXT);
  return std::min<std::size_t>(LINE_CHARS, static_cast<std::size_t>(std::max(0, width)) * 3 / charWidth_ + 8);
}

std::wstring HistoryWindow::LineText(const archive::Item& item, std::size_t chars) const {
  if (item.kind == archive::ItemKind::IMAGE)
    return L"\U0001F5BC Image " + std::to_wstring(item.image.width) + L" \u00D7 " + std::to_wstring(item.image.height);
  // A file list on one line: its paths, one after the other.
  std::u16string shown = item.text.substr(0, chars * 4);
  if (item.kind == archive::ItemKind::FILES) std::replace(shown.begin(), shown.end(), u'\n', u'\u2002');
  std::wstring out = Wide(OneLine(archive::ToUtf8(shown).c_str(), chars));
  if (item.kind == archive::ItemKind::FILES) out = L"\U0001F4C1 " + out;
  return out;
}

const std::wstring& HistoryWindow::RowText(std::size_t row, int column) {
  cell_.clear();
  if (!model_ || row >= model_->rows().size()) return cell_;
  const archive::Item& item = model_->rows()[row];
  if (column == COLUMN_NUMBER) {
    if (const int n = HistoryListModel::RowNumber(row)) cell_ = std::to_wstring(n);
    if (item.pinned) cell_ += (cell_.empty() ? L"" : L" ") + std::wstring(PIN_MARK);
    return cell_;
  }
  if (column < COLUMN_TIME || column > COLUMN_TEXT) return cell_;
  const std::size_t chars = TextColumnChars();
  Cells& cells = cells_[item.id];
  if (cells.chars != chars) {
    if (cells.chars == 0) {
      cells.texts[0] = TimeText(item.copiedMs);
      cells.texts[1] = Wide(item.program);
    }
    cells.texts[2] = LineText(item, chars);
    cells.chars = chars;
  }
  return cells.texts[column - COLUMN_TIME];
}

bool HistoryWindow::SearchKey(UINT message, WPARAM wParam) {
  if (!model_) return false;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const auto digitOf = [](WPARAM key) {
    if (key >= '1' && key <= '9') return static_cast<int>(key - '0');
    if (key >= VK_NUMPAD1 && key <= VK_NUMPAD9) return static_cast<int>(key - VK_NUMPAD0);
    return 0;
  };
  switch (message) {
    case WM_KEYDOWN: {
      const long page = std::max(1, ListView_GetCountPerPage(list_) - 1);
      switch (wParam) {
        case VK_UP: Move(-1); return true;
        case VK_DOWN: Move(1); return true;
        case VK_PRIOR: Move(-page); return true;
        case VK_NEXT: Move(page); return true;
        case VK_RETURN: PasteRow(model_->selected()); return true;
        case VK_ESCAPE: Close(); return true;
        case VK_DELETE: {
          // At the end of the text Delete has nothing to delete in the box.
          DWORD from = 0, to = 0;
          SendMessageW(search_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
          if (from != to || to < static_cast<DWORD>(GetWindowTextLengthW(search_))) return false;
          DeleteSelected();
          return true;
        }
        case 'P':
          if (!control) return false;
          TogglePin();
          return true;
      }
      return false;
    }
    case WM_CHAR:
      // Enter, Escape and Ctrl+P were keys of the window: no character, no beep.
      if (wParam == L'\r' || wParam == 0x1B || wParam == 0x10) return true;
      if (const int digit = wParam >= L'1' && wParam <= L'9' ? static_cast<int>(wParam - L'0') : 0) {
        const std::optional<std::size_t> row = model_->RowForDigit(digit, false);
        if (!row) return false;
        PasteRow(*row);
        return true;
      }
      return false;
    case WM_SYSKEYDOWN:
      if (const int digit = digitOf(wParam)) {
        if (const std::optional<std::size_t> row = model_->RowForDigit(digit, true)) PasteRow(*row);
        return true;
      }
      return false;
    case WM_SYSCHAR:
      return wParam >= L'1' && wParam <= L'9';
  }
  return false;
}

LRESULT CALLBACK HistoryWindow::SearchProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  if ((message == WM_KEYDOWN || message == WM_CHAR || message == WM_SYSKEYDOWN || message == WM_SYSCHAR) &&
      reinterpret_cast<HistoryWindow*>(self)->SearchKey(message, wParam))
    return 0;
  return DefSubclassProc(box, message, wParam, lParam);
}

LRESULT CALLBACK HistoryWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HistoryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return self->Handle(message, wParam, lParam);
  } catch (const std::exception&) {
    // Out of memory while listing: the window closes, the host goes on.
    self->Close();
    return 0;
  }
}

LRESULT HistoryWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == ID_HISTORY_SEARCH && HIWORD(wParam) == EN_CHANGE) QueryChanged();
      if (LOWORD(wParam) == ID_HISTORY_EXPORT && HIWORD(wParam) == BN_CLICKED) ExportMatches();
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != list_) break;
      if (header->code == LVN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if (info->item.mask & LVIF_TEXT) {
          const std::wstring& text = RowText(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem);
          lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
        }
        return 0;
      }
      if (header->code == LVN_ITEMCHANGED && !showing_ && model_) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (change->iItem >= 0 && (change->uNewState & LVIS_SELECTED) &&
            static_cast<std::size_t>(change->iItem) != model_->selected()) {
          // A blank row past the matches keeps the selection where it was.
          model_->Select(static_cast<std::size_t>(change->iItem));
          ShowSelection();
        }
        return 0;
      }
      if (header->code == NM_DBLCLK) {
        const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        if (activate->iItem >= 0) PasteRow(static_cast<std::size_t>(activate->iItem));
        return 0;
      }
      if (header->code == NM_CLICK) {
        SetFocus(search_);
        return 0;
      }
      break;
    }
    case WM_TIMER:
      if (wParam == TIMER_SCAN && model_) {
        ScanFor(SCAN_SLICE_MS);
        ShowRows();
      }
      if (wParam == TIMER_PREVIEW) ShowPreview();
      return 0;
    case WM_ACTIVATE:
      // Like a menu: a click elsewhere closes it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (open_ && !dialogOpen_ && !pasting_) PostMessageW(window_, WM_CLOSE, 0, 0);
      } else if (search_) {
        SetFocus(search_);
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case UWM_HISTORY_ROW_COUNT:
      return model_ ? static_cast<LRESULT>(model_->rows().size()) : 0;
    case WM_SIZE:
      Arrange();
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace host
