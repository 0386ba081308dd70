// The main window and the host commands. Decisions come from host_logic;
// this file only talks to Windows, the hot-key library and the plug-ins.
#include "host/win32/host_app.h"

namespace host {
namespace {

constexpr std::size_t LOG_LINES = 200;
constexpr std::size_t LIST_LABEL_BYTES = 90;
constexpr std::size_t MENU_LABEL_BYTES = 60;
constexpr std::size_t LOG_QUOTE_BYTES = 40;
constexpr int HISTORY_ID = 200;
constexpr int BUFFER_ID = 100;
constexpr int CLIPBOARD_ID = 0;  // outside both store ranges: the live clipboard

bool LeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

std::string Label(const std::optional<std::string>& text, std::size_t bytes) {
  return OneLine(text ? text->c_str() : nullptr, bytes, LeadByte);
}

std::string Quote(const std::string& text) { return "\"" + OneLine(text.c_str(), LOG_QUOTE_BYTES, LeadByte) + "\""; }

std::string TabSizeText(long n) {
  if (n == 0 || n == 1) return "one space";
  if (n > 0) return std::to_string(n) + " spaces";
  if (n == -1) return "one tab";
  return std::to_string(-n) + " tabs";
}

void SetListItems(HWND list, const std::vector<std::string>& items) {
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

bool HostApp::Start(const Config& config) {
  Stop();
  config_ = config;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &HostApp::Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = HOST_WINDOW_CLASS;
  RegisterClassA(&wc);  // fails harmlessly when an earlier start registered it
  window_ = CreateWindowExA(0, HOST_WINDOW_CLASS, "Corvella", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 720, 560,
                            nullptr, nullptr, instance, this);
  if (!window_) return false;
  CreateControls();
  Layout();
  for (const std::string& line : config_.startupLog) Log(line);

  std::vector<std::string> lines;
  plugins_.Load(config_.pluginFolder, lines);
  for (const std::string& line : lines) Log(line);
  if (plugins_.size() == 0) Log("No plug-ins in " + config_.pluginFolder);
  ShowPlugins();

  Attach();
  RefreshHistory();
  RefreshBuffers();
  if (!config_.settings.hidden) ShowWindow(window_, SW_SHOWNORMAL);
  return true;
}

void HostApp::Stop() {
  if (window_) DestroyWindow(window_);  // WM_DESTROY detaches
  window_ = nullptr;
  plugins_.Unload();
  hook_.Unload();
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  log_.clear();
  shownHistory_.clear();
}

void HostApp::Attach() {
  std::string error;
  if (!hook_.Load(config_.hookPath, error)) {
    SetStatus("Hot keys off: " + error + ".");
    Log(error);
    return;
  }
  // Listening first: a change between the attach and the listener would
  // otherwise go unreported and leave a pending action waiting.
  listening_ = AddClipboardFormatListener(window_) != FALSE;
  if (!listening_) Log("The clipboard cannot be watched (error " + std::to_string(GetLastError()) + ")");
  if (hook_.ClipInit(window_) == 1) {
    attached_ = true;
    hook_.SetTabSize(config_.settings.tabSize);
    SetStatus("Hot keys on: hold Caps Lock. Indent unit: " + TabSizeText(config_.settings.tabSize) + ".");
    Log("Attached to " + config_.hookPath);
    return;
  }
  // 0 means refused (two hosts attached already) or a hook that failed to
  // install; only the second counted our attach and needs a ClipTerm. The
  // library tells them apart for us: after a counted attach it posts its
  // notices to our window, and a post to our own thread's queue is there
  // at once.
  hook_.Write(BUFFER_ID + 8, "");
  MSG probe;
  if (PeekMessageA(&probe, window_, UWM_BUFFER_CHANGED, UWM_BUFFER_CHANGED, PM_REMOVE)) {
    hook_.ClipTerm();
    SetStatus("Hot keys off: the keyboard hook could not be installed.");
  } else {
    SetStatus("Hot keys off: two other hosts are attached to CorvellaHook already.");
  }
  Log(status_);
}

void HostApp::Detach() {
  if (attached_) hook_.ClipTerm();
  attached_ = false;
  if (listening_) RemoveClipboardFormatListener(window_);
  listening_ = false;
}

void HostApp::CreateControls() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font_ = CreateFontIndirectA(&metrics.lfMessageFont);
  HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const char* const titles[4] = {"History (Caps+1 ... 9; menu Caps+F1)",
                                 "Numbered buffers (Caps+Y U I O, keypad; menu Caps+F2)",
                                 "Plug-ins (menu Caps+Space, Caps+E; on a cut selection Caps+F3 ... F8)", "Log"};
  for (int i = 0; i < 4; ++i) {
    labels_[i] = CreateWindowExA(0, "STATIC", titles[i], WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0,
                                 window_, nullptr, instance, nullptr);
    SendMessageA(labels_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  controls_[0] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(ID_STATUS), instance, nullptr);
  for (int id = ID_HISTORY; id <= ID_LOG; ++id) {
    controls_[id - ID_STATUS] =
        CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  }
  for (HWND control : controls_) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void HostApp::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int margin = 8, gap = 8, label = 18;
  const int width = client.right - 2 * margin, half = (width - gap) / 2;
  const int row = static_cast<int>(SendMessageA(controls_[ID_HISTORY - ID_STATUS], LB_GETITEMHEIGHT, 0, 0));
  int y = margin;
  MoveWindow(controls_[0], margin, y, width, label, TRUE);
  y += label + 4;
  // The two stores side by side with their nine rows each, the plug-ins
  // below them, the log takes what is left.
  const int stores = 9 * row + 6;
  MoveWindow(labels_[0], margin, y, half, label, TRUE);
  MoveWindow(labels_[1], margin + half + gap, y, half, label, TRUE);
  y += label;
  MoveWindow(controls_[ID_HISTORY - ID_STATUS], margin, y, half, stores, TRUE);
  MoveWindow(controls_[ID_BUFFERS - ID_STATUS], margin + half + gap, y, half, stores, TRUE);
  y += stores + gap;
  MoveWindow(labels_[2], margin, y, width, label, TRUE);
  y += label;
  const int plugins = 4 * row + 6;
  MoveWindow(controls_[ID_PLUGINS - ID_STATUS], margin, y, width, plugins, TRUE);
  y += plugins + gap;
  MoveWindow(labels_[3], margin, y, width, label, TRUE);
  y += label;
  const int rest = client.bottom - margin - y;
  MoveWindow(controls_[ID_LOG - ID_STATUS], margin, y, width, rest > row ? rest : row, TRUE);
}

void HostApp::Log(const std::string& line) {
  log_.push_back(line);
  HWND list = window_ ? controls_[ID_LOG - ID_STATUS] : nullptr;
  if (list) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  while (log_.size() > LOG_LINES) {
    log_.pop_front();
    if (list) SendMessageA(list, LB_DELETESTRING, 0, 0);
  }
  if (list) SendMessageA(list, LB_SETTOPINDEX, log_.size() - 1, 0);
}

void HostApp::SetStatus(const std::string& text) {
  status_ = text;
  SetWindowTextA(controls_[0], text.c_str());
}

void HostApp::RefreshHistory() {
  std::vector<std::string> items;
  for (int age = 0; age < 9; ++age)
    items.push_back(std::to_string(age + 1) + "   " + Label(hook_.Read(HISTORY_ID + age), LIST_LABEL_BYTES));
  // The library also reports a capture that found no text; only a changed
  // ring is worth a line.
  if (items != shownHistory_ && !shownHistory_.empty()) Log("History: " + items[0].substr(4));
  shownHistory_ = items;
  SetListItems(controls_[ID_HISTORY - ID_STATUS], items);
}

void HostApp::RefreshBuffers() {
  std::vector<std::string> items;
  for (int index = 0; index < 9; ++index)
    items.push_back(std::to_string(index + 1) + "   " + Label(hook_.Read(BUFFER_ID + index), LIST_LABEL_BYTES));
  SetListItems(controls_[ID_BUFFERS - ID_STATUS], items);
}

void HostApp::ShowPlugins() {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const std::string key = SlotKey(i);
    items.push_back((key.empty() ? std::string("--") : key.substr(5)) + "   " + plugins_[i].name.title + "   (" +
                    plugins_[i].name.file + ")");
  }
  SetListItems(controls_[ID_PLUGINS - ID_STATUS], items);
}

HostApp::Target HostApp::CaptureTarget() const {
  Target target;
  target.foreground = GetForegroundWindow();
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = target.foreground ? GetWindowThreadProcessId(target.foreground, nullptr) : 0;
  if (thread && GetGUIThreadInfo(thread, &info)) {
    target.focus = info.hwndFocus;
    if (info.hwndCaret) {
      target.caret = {info.rcCaret.left, info.rcCaret.bottom};
      target.hasCaret = ClientToScreen(info.hwndCaret, &target.caret) != FALSE;
    }
  }
  return target;
}

void HostApp::RestoreTarget(const Target& target) const {
  if (!target.foreground || !IsWindow(target.foreground)) return;
  SetForegroundWindow(target.foreground);
  // An application of another thread puts its focus back itself when it is
  // activated again; a window of our own thread gets it from us.
  if (target.focus && IsWindow(target.focus) &&
      GetWindowThreadProcessId(target.focus, nullptr) == GetCurrentThreadId())
    SetFocus(target.focus);
}

int HostApp::ChooseFromMenu(HMENU menu, const Target& target) {
  POINT at = target.caret;
  if (!target.hasCaret) GetCursorPos(&at);
  menuOpen_ = true;
  // A popup menu only gets the keyboard and closes on a click elsewhere
  // when its owner is the foreground window; the WM_NULL afterwards lets
  // the next menu of a background owner open properly (documented Win32
  // behaviour of TrackPopupMenu).
  SetForegroundWindow(window_);
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window_,
                     nullptr));
  PostMessageA(window_, WM_NULL, 0, 0);
  menuOpen_ = false;
  DestroyMenu(menu);
  return chosen;
}

void HostApp::ShowNotice(const Target& target, const std::string& text) {
  Log(text);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 1, MenuEscape(text).c_str());
  ChooseFromMenu(menu, target);
  RestoreTarget(target);
}

void HostApp::PasteStoreMenu(int firstId, const char* what, const char* command) {
  if (menuOpen_) return;
  const Target target = CaptureTarget();
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  int items = 0;
  for (int k = 0; k < 9; ++k) {
    const std::optional<std::string> text = hook_.Read(firstId + k);
    if (!text) continue;
    AppendMenuA(menu, MF_STRING, firstId + k, MenuItemText(k, Label(text, MENU_LABEL_BYTES)).c_str());
    ++items;
  }
  if (items == 0) {
    DestroyMenu(menu);
    ShowNotice(target, std::string(command) + ": the " + what + " are empty");
    return;
  }
  const int chosen = ChooseFromMenu(menu, target);
  if (chosen == 0) {
    Log(std::string(command) + ": nothing chosen");
    RestoreTarget(target);
    return;
  }
  RestoreTarget(target);
  Log(std::string(command) + ": pasted " + Quote(Label(hook_.Read(chosen), 200)));
  hook_.PasteBuffer(chosen);
}

void HostApp::PluginMenu(const char* command, const char* source) {
  if (menuOpen_) return;
  const Target target = CaptureTarget();
  if (plugins_.size() == 0) {
    ShowNotice(target, std::string(command) + ": no plug-ins loaded");
    return;
  }
  const std::optional<std::string> input = hook_.Read(CLIPBOARD_ID);
  if (!input) {
    ShowNotice(target, std::string(command) + ": " + source + " holds no text");
    return;
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    AppendMenuA(menu, MF_STRING, i + 1,
                MenuItemText(i, OneLine(plugins_[i].name.title.c_str(), MENU_LABEL_BYTES, LeadByte), SlotKey(i))
                    .c_str());
  const int chosen = ChooseFromMenu(menu, target);
  if (chosen == 0) {
    Log(std::string(command) + ": nothing chosen");
    RestoreTarget(target);
    return;
  }
  RunPlugin(static_cast<std::size_t>(chosen - 1), *input, false, &target);
}

void HostApp::RunOnCutSelection(int slot) {
  const std::string key = "Caps+F" + std::to_string(3 + slot);
  const std::optional<std::string> input = hook_.Read(CLIPBOARD_ID);
  if (!input) {
    Log(key + ": the clipboard holds no text after the cut");
    return;
  }
  if (slot < 0 || static_cast<std::size_t>(slot) >= plugins_.size()) {
    Log(key + ": no plug-in in this slot; the cut text is put back");
    hook_.Write(CLIPBOARD_ID, *input);
    hook_.PasteBuffer(CLIPBOARD_ID);
    return;
  }
  RunPlugin(static_cast<std::size_t>(slot), *input, true, nullptr);
}

void HostApp::RunPlugin(std::size_t index, const std::string& input, bool inputWasCut, const Target* target) {
  const std::string title = OneLine(plugins_[index].name.title.c_str(), LOG_QUOTE_BYTES, LeadByte);
  const std::optional<std::string> answer = plugins_.Run(index, input);
  const Reply reply = PlanReply(input, answer ? &*answer : nullptr, inputWasCut);
  switch (reply.kind) {
    case Reply::ANSWER:
      Log(title + ": " + Quote(input) + " -> " + Quote(reply.text));
      break;
    case Reply::UNCHANGED:
      Log(title + ": ran on " + Quote(input) + (inputWasCut ? "; text put back" : "; nothing to paste"));
      break;
    case Reply::NO_ANSWER:
      Log(title + ": no answer for " + Quote(input) + (inputWasCut ? "; the cut text is put back" : ""));
      break;
  }
  if (target) RestoreTarget(*target);
  if (!reply.paste) return;
  hook_.Write(CLIPBOARD_ID, reply.text);
  hook_.PasteBuffer(CLIPBOARD_ID);
}

void HostApp::ToggleWindow() {
  if (IsWindowVisible(window_)) {
    ShowWindow(window_, SW_HIDE);
    Log("Window hidden (Caps+F11 shows it)");
  } else {
    // Shown without taking the keyboard from the application in use.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    Log("Window shown");
  }
}

LRESULT CALLBACK HostApp::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HostApp*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self || self->window_ != window) return DefWindowProcA(window, message, wParam, lParam);
  // No exception may unwind through the system's frames; an out-of-memory
  // in a command loses the command, not the host.
  try {
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT HostApp::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLIPBOARDUPDATE:
      if (attached_) hook_.ClipBoardUpdated();
      return 0;
    case UWM_HISTORY_CHANGED:
      RefreshHistory();
      return 0;
    case UWM_BUFFER_CHANGED: {
      // Index 0–8 from SetBufferData, id 100–108 from a hot key.
      const int index = wParam >= BUFFER_ID ? static_cast<int>(wParam) - BUFFER_ID : static_cast<int>(wParam);
      // A store moves the buffer's old text into the history, and the
      // library announces only the buffer.
      RefreshHistory();
      RefreshBuffers();
      if (index >= 0 && index < 9) Log("Buffer " + std::to_string(index + 1) + " changed");
      return 0;
    }
    case UWM_HOTKEY_F1:
      PasteStoreMenu(HISTORY_ID, "history entries", "Caps+F1");
      return 0;
    case UWM_HOTKEY_F2:
      PasteStoreMenu(BUFFER_ID, "numbered buffers", "Caps+F2");
      return 0;
    case UWM_HOTKEY_SPACE:
      PluginMenu("Caps+Space", "the clipboard");
      return 0;
    case UWM_SELECTION_COPIED:
      PluginMenu("Caps+E", "the copied selection");
      return 0;
    case UWM_SELECTION_CUT:
      RunOnCutSelection(static_cast<int>(wParam));
      return 0;
    case UWM_HOTKEY_F11:
      ToggleWindow();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {480, 440};
      return 0;
    }
    case WM_DESTROY:
      Detach();
      window_ = nullptr;
      if (config_.quitOnClose) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window_, message, wParam, lParam);
}

}  // namespace host
