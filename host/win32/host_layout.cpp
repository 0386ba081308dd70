// The main window's controls, their places and their font; see host_layout.h.
#include "host/win32/host_layout.h"

#include "host/win32/desktop_shell.h"
#include "host/win32/host_app_text.h"

namespace host {

void HostLayout::Begin(HWND window, UINT dpi) {
  window_ = window;
  dpi_ = dpi;
  lastFocus_ = nullptr;
}

void HostLayout::Reset() {
  window_ = nullptr;
  for (HWND& control : controls_) control = nullptr;
  for (HWND& label : labels_) label = nullptr;
  for (HWND& control : settingControls_) control = nullptr;
  lastFocus_ = nullptr;
  font_.reset();
}

HWND HostLayout::control(int id) const {
  if (id >= ID_STATUS && id <= ID_LOG) return controls_[id - ID_STATUS];
  if (id >= ID_TAB_SIZE && id <= ID_REMEMBER_STORES) return settingControls_[id - ID_TAB_SIZE];
  return nullptr;
}

void HostLayout::ShowItems(int id, const std::vector<std::string>& items) const {
  HWND list = control(id);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& item : items)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void HostLayout::Activated(bool active) {
  if (!active) {
    HWND focus = GetFocus();
    if (focus && IsChild(window_, focus)) lastFocus_ = focus;
  } else {
    SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : control(ID_TAB_SIZE));
  }
}

void HostLayout::Create(const HostConfig& config) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const wchar_t* const titles[6] = {L"History (Caps+1 ... 9; everything copied: Caps+F1)",
                                    L"Numbered buffers (Caps+Y U I O, keypad; menu Caps+F2)",
                                    L"Plug-ins (menu Caps+Space, Caps+E; on a cut selection Caps+F3 ... F8)",
                                    L"Log",
                                    L"Tab size:",
                                    L"Plug-in folder:"};
  for (int i = 0; i < 6; ++i)
    labels_[i] = CreateWindowExW(0, L"STATIC", titles[i], WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0,
                                 window_, nullptr, instance, nullptr);
  controls_[0] = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(ID_STATUS), instance, nullptr);
  for (int id = ID_HISTORY; id <= ID_LOG; ++id) {
    controls_[id - ID_STATUS] =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  }
  // The settings that exist, changed in place: Apply (or Enter) takes them.
  const struct {
    int id;
    const wchar_t* cls;
    DWORD style, exStyle;
    std::string text;
  } settings[] = {
      {ID_TAB_SIZE, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, std::to_string(config.settings.tabSize)},
      {ID_TAB_SIZE_APPLY, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, "Apply"},
      {ID_FOLDER, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, config.pluginFolder},
      // In the order of the line, which is the order of the Tab key.
      {ID_FOLDER_BROWSE, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, "Browse..."},
      {ID_FOLDER_APPLY, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, "Apply"},
      {ID_RESTORE_CLIPBOARD, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, "&Give the clipboard back after each command"},
      {ID_REMEMBER_STORES, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0, "&Keep history and buffers across restarts"},
  };
  for (const auto& c : settings)
    settingControls_[c.id - ID_TAB_SIZE] =
        CreateWindowExW(c.exStyle, c.cls, Wide(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
  SendMessageW(settingControls_[0], EM_LIMITTEXT, 8, 0);
  CheckDlgButton(window_, ID_RESTORE_CLIPBOARD, config.settings.restoreClipboard ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, ID_REMEMBER_STORES, config.settings.rememberStores ? BST_CHECKED : BST_UNCHECKED);
  // Nowhere to keep them: a host without a settings file.
  if (config.storesPath.empty()) EnableWindow(settingControls_[ID_REMEMBER_STORES - ID_TAB_SIZE], FALSE);
  ApplyFont();
}

void HostLayout::ApplyFont() {
  // The controls let go of the old font before it is deleted.
  UniqueFont old = std::move(font_);
  font_ = CreateMessageFont(dpi_);
  HFONT font = font_ ? font_.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (HWND label : labels_) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (HWND control : controls_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (HWND control : settingControls_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void HostLayout::Arrange() {
  RECT client;
  GetClientRect(window_, &client);
  const auto px = [this](int at96) { return ScaleForDpi(at96, dpi_); };
  const int margin = px(8), gap = px(8), label = px(18);
  const int width = client.right - 2 * margin, half = (width - gap) / 2;
  const int row = static_cast<int>(SendMessageW(controls_[ID_HISTORY - ID_STATUS], LB_GETITEMHEIGHT, 0, 0));
  int y = margin;
  MoveWindow(controls_[0], margin, y, width, label, TRUE);
  y += label + px(4);
  // The settings on one line: tab size, then the plug-in folder, which
  // takes what is left.
  const int field = px(24), button = px(64), tabLabel = px(60), tabEdit = px(50), folderLabel = px(90);
  int x = margin;
  const auto put = [&](HWND control, int w, int dy) {
    MoveWindow(control, x, y + dy, w, field - dy, TRUE);
    x += w + px(4);
  };
  put(labels_[4], tabLabel, px(4));
  put(settingControls_[0], tabEdit, 0);
  put(settingControls_[1], button, 0);
  x += px(8);
  put(labels_[5], folderLabel, px(4));
  const int browse = px(72);
  const int folderEdit = margin + width - button - browse - 2 * px(4) - x;
  put(settingControls_[ID_FOLDER - ID_TAB_SIZE], folderEdit > px(60) ? folderEdit : px(60), 0);
  put(settingControls_[ID_FOLDER_BROWSE - ID_TAB_SIZE], browse, 0);
  put(settingControls_[ID_FOLDER_APPLY - ID_TAB_SIZE], button, 0);
  y += field + px(4);
  // The two switches side by side, on a line of their own.
  const int check = px(20);
  MoveWindow(settingControls_[ID_RESTORE_CLIPBOARD - ID_TAB_SIZE], margin, y, half, check, TRUE);
  MoveWindow(settingControls_[ID_REMEMBER_STORES - ID_TAB_SIZE], margin + half + gap, y, half, check, TRUE);
  y += check + gap;
  // The two stores side by side with their nine rows each, the plug-ins
  // below them, the log takes what is left.
  const int stores = 9 * row + px(6);
  MoveWindow(labels_[0], margin, y, half, label, TRUE);
  MoveWindow(labels_[1], margin + half + gap, y, half, label, TRUE);
  y += label;
  MoveWindow(controls_[ID_HISTORY - ID_STATUS], margin, y, half, stores, TRUE);
  MoveWindow(controls_[ID_BUFFERS - ID_STATUS], margin + half + gap, y, half, stores, TRUE);
  y += stores + gap;
  MoveWindow(labels_[2], margin, y, width, label, TRUE);
  y += label;
  const int plugins = 4 * row + px(6);
  MoveWindow(controls_[ID_PLUGINS - ID_STATUS], margin, y, width, plugins, TRUE);
  y += plugins + gap;
  MoveWindow(labels_[3], margin, y, width, label, TRUE);
  y += label;
  const int rest = client.bottom - margin - y;
  MoveWindow(controls_[ID_LOG - ID_STATUS], margin, y, width, rest > row ? rest : row, TRUE);
}

bool HostLayout::Place(const WindowRect& w) {
  const RECT rect = {w.left, w.top, w.left + w.width, w.top + w.height};
  // A place on a monitor that is no longer there would leave the window
  // out of reach.
  HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  placement.showCmd = SW_HIDE;
  // First on that monitor, so that the window takes its scale; then its
  // least size at that scale, and all of it inside the monitor's work area.
  placement.rcNormalPosition = rect;
  SetWindowPlacement(window_, &placement);
  const UINT dpi = WindowDpi(window_);
  const RECT& area = info.rcWork;
  const WindowRect fitted = FitWindowPlace(w, {area.left, area.top, area.right, area.bottom},
                                           ScaleForDpi(MIN_WINDOW_WIDTH, dpi), ScaleForDpi(MIN_WINDOW_HEIGHT, dpi));
  if (!(fitted == w)) {
    placement.rcNormalPosition = {fitted.left, fitted.top, fitted.left + fitted.width, fitted.top + fitted.height};
    SetWindowPlacement(window_, &placement);
  }
  if (dpi != dpi_) {
    dpi_ = dpi;
    ApplyFont();
  }
  return true;
}

void HostLayout::ChangeDpi(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  ApplyFont();
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Arrange();
}

}  // namespace host
