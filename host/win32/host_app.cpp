// The main window's life: it is made, attached to the hot-key library and
// taken down again; and its window procedure, which hands every message to
// the part of the host that deals with it.
#include "host/win32/host_app.h"

#include "host/win32/history_files.h"
#include "host/win32/host_app_text.h"
#include "host/win32/startup.h"

namespace host {

bool HostApp::Start(const Config& config) {
  Stop();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_CORVELLA));
  // A Unicode window: its messages carry UTF-16, whatever the code page.
  static const std::wstring className = Wide(HOST_WINDOW_CLASS);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &HostApp::Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = icon ? icon : LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className.c_str();
  RegisterClassW(&wc);  // fails harmlessly when an earlier start registered it
  const UINT systemDpi = WindowDpi(nullptr);
  window_ = CreateWindowExW(0, className.c_str(), L"Corvella", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            ScaleForDpi(20, systemDpi), ScaleForDpi(20, systemDpi), ScaleForDpi(720, systemDpi),
                            ScaleForDpi(600, systemDpi), nullptr, nullptr, instance, this);
  if (!window_) return false;
  settings_.Begin(window_, config);
  stores_.Begin(window_, config.storesPath, config.settings.rememberStores);
  // Opening checks the whole database: on a thread of its own, while the
  // window comes up and attaches.
  static_assert(archive::ARCHIVE_MAX_ITEMS_DEFAULT == ARCHIVE_MAX_ITEMS && archive::ARCHIVE_MAX_MB_DEFAULT == ARCHIVE_MAX_MB &&
                    archive::ARCHIVE_MAX_DAYS_DEFAULT == 0,
                "the settings' defaults are the archive's");
  archive::Limits limits;
  limits.maxItems = config.settings.archiveMaxItems;
  limits.maxMB = config.settings.archiveMaxMB;
  limits.maxDays = config.settings.archiveMaxDays;
  static_assert(archive::ARCHIVE_MAX_IMAGE_MB_DEFAULT == ARCHIVE_MAX_IMAGE_MB, "the settings' default is the archive's");
  history_.onSettled([this](archive::Archive*) { feed_.Settled(); });
  history_.Begin(window_, config.historyPath, limits);
  feed_.SetImageLimit(archive::ImageLimitBytes(config.settings.archiveMaxImageMB));
  feed_.images().Begin([this] { return history_.archive(); }, [this](const std::string& line) { Note(line); },
                       [this] { return !feed_.paused(); });
  feed_.Begin(config.settings.archiveExclude);
  if (!history_.opening()) feed_.Settled();
  changesHeard_ = 0;
  commands_.Begin(window_);
  tray_.Begin(window_);
  const UINT dpi = WindowDpi(window_);
  layout_.Begin(window_, dpi);
  // Scaled for the monitor it opened on, and no larger than what that
  // monitor has room for.
  RECT r;
  GetWindowRect(window_, &r);
  LONG width = MulDiv(r.right - r.left, dpi, systemDpi), height = MulDiv(r.bottom - r.top, dpi, systemDpi);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    if (width > work.right - r.left) width = work.right - r.left;
    if (height > work.bottom - r.top) height = work.bottom - r.top;
  }
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  layout_.Create(config);
  if (config.settings.window && !layout_.Place(*config.settings.window))
    view_.Log("The saved window place " + FormatWindowRect(*config.settings.window) +
              " is on no monitor; using the default place");
  layout_.Arrange();
  for (const std::string& line : config.startupLog) view_.Log(line);

  std::vector<std::string> lines;
  plugins_.Load(config.pluginFolder, lines);
  for (const std::string& line : lines) view_.Log(line);
  if (plugins_.size() == 0) view_.Log("No plug-ins in " + config.pluginFolder);
  view_.ShowPlugins();
  // Not only in the log: a folder that is not there explains the empty list.
  const std::string folderProblem = FolderProblem(config.pluginFolder);
  const std::string folderNote =
      folderProblem.empty() ? std::string() : "The plug-in folder " + config.pluginFolder + " " + folderProblem + ".";
  if (!folderNote.empty()) view_.Log(folderNote);

  Attach();
  if (!folderNote.empty()) view_.SetStatus(view_.status() + " " + folderNote);
  view_.RefreshHistory();
  view_.RefreshBuffers();
  tray_.Add(attached_);
  if (!config.settings.hidden) ShowWindow(window_, SW_SHOWNORMAL);
  return true;
}

void HostApp::Stop() {
  if (window_) DestroyWindow(window_);  // WM_DESTROY detaches
  window_ = nullptr;
  StopHistory();
  plugins_.Unload();
  hook_.Unload();
  layout_.Reset();
  view_.Clear();
}

void HostApp::Attach() {
  const HostConfig& config = settings_.config();
  std::string error;
  if (!hook_.Load(config.hookPath, error)) {
    view_.SetStatus("Hot keys off: " + error + ".");
    view_.Log(error);
    return;
  }
  // The feed, which may be reading already, keeps off the clipboard while a
  // command waits for its cut.
  feed_.WatchCommands(hook_.CommandAwaitsClipboard);
  // Listening first: a change between the attach and the listener would
  // otherwise go unreported and leave a pending action waiting.
  listener_ = ClipboardListener(window_);
  if (!listener_.listening())
    view_.Log("The clipboard cannot be watched (error " + std::to_string(GetLastError()) + ")");
  if (hook_.ClipInit(window_) == 1) {
    attached_ = true;
    hook_.SetTabSize(config.settings.tabSize);
    hook_.SetClipboardRestore(config.settings.restoreClipboard);
    view_.SetStatus("Hot keys on: hold Caps Lock. Indent unit: " + TabSizeText(config.settings.tabSize) + ".");
    view_.Log("Attached to " + config.hookPath);
    // Before the message loop runs again, so before the first hot key.
    const std::string unread = stores_.Load();
    if (!unread.empty()) view_.SetStatus(view_.status() + " " + unread);
    return;
  }
  // 0 means refused (two hosts attached already) or a hook that failed to
  // install; only the second counted our attach and needs a ClipTerm. The
  // library tells them apart for us: after a counted attach it posts its
  // notices to our window, and a post to our own thread's queue is there
  // at once.
  hook_.Write(BUFFER_ID + 8, "");
  MSG probe;
  if (PeekMessageW(&probe, window_, UWM_BUFFER_CHANGED, UWM_BUFFER_CHANGED, PM_REMOVE)) {
    hook_.ClipTerm();
    view_.SetStatus("Hot keys off: the keyboard hook could not be installed.");
  } else {
    view_.SetStatus("Hot keys off: two other hosts are attached to CorvellaHook already.");
  }
  view_.Log(view_.status());
}

void HostApp::Detach() {
  if (attached_) hook_.ClipTerm();
  attached_ = false;
  stores_.Detached();
  listener_.Reset();
}

void HostApp::Note(const std::string& line) {
  {
    const std::lock_guard<std::mutex> hold(notesLock_);
    notes_.push_back(line);
  }
  PostMessageW(window_, UWM_HISTORY_NOTE, 0, 0);
}

void HostApp::StopHistory() {
  historyWindow_.Destroy();  // before the archive it lists goes
  // The feed before the archive: it adds to it.
  feed_.Stop();
  history_.Stop();
}

void HostApp::ClipboardChanged() {
  LARGE_INTEGER start, end, frequency;
  QueryPerformanceCounter(&start);
  ++changesHeard_;
  // The number before the library's turn: its command may change the
  // clipboard again in that call, and mark this change as its cut.
  const uint32_t sequence = GetClipboardSequenceNumber();
  if (attached_) hook_.ClipBoardUpdated();
  // Without a history (none asked for, or none could be had) nothing reads
  // the clipboard after the library.
  const bool keeping = history_.archive() || history_.opening();
  if (keeping && (!hook_.loaded() || !hook_.IsOwnClipboardChange(sequence))) feed_.Changed(sequence);
  QueryPerformanceCounter(&end);
  QueryPerformanceFrequency(&frequency);
  feed_.NoteCost(static_cast<uint32_t>((end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart));
}

archive::Archive* HostApp::HistoryForWindow(std::string& why) const {
  if (archive::Archive* archive = history_.archive()) return archive;
  why = history_.opening() ? "the history is still being opened"
        : settings_.config().historyPath.empty() ? "no history is kept"
                                                 : "the history could not be opened";
  return nullptr;
}

void HostApp::OpenHistory() {
  std::string why;
  if (historyWindow_.Open(why)) return;
  view_.SetStatus("Caps+F1: " + why + "; the nine latest texts instead");
  commands_.PasteStoreMenu(HISTORY_ID, "history entries", "Caps+F1");
}

void HostApp::ExportOrImportHistory(bool exporting) {
  std::string why;
  archive::Archive* archive = HistoryForWindow(why);
  if (!archive) {
    view_.SetStatus(std::string(exporting ? "Export history" : "Import history") + ": " + why);
    return;
  }
  if (exporting)
    ExportHistory(window_, *archive, std::u16string(), view_);
  else
    ImportHistory(window_, *archive, view_);
}

void HostApp::Command(int id) {
  switch (id) {
    case IDM_SHOW:
      tray_.ShowAndActivate();
      break;
    case IDM_AUTOSTART:
      settings_.ToggleAutostart();
      break;
    case IDM_OPEN_SETTINGS:
      settings_.OpenSettingsFile();
      break;
    case IDM_ABOUT:
      Ask(window_, AboutText(), MB_OK | MB_ICONINFORMATION, "About Corvella");
      break;
    case IDM_EXIT:
      view_.Log("Exit");
      DestroyWindow(window_);
      break;
    case ID_TAB_SIZE_APPLY:
      settings_.ApplyTabSize(attached_);
      break;
    case ID_FOLDER_APPLY:
      settings_.ApplyPluginFolder();
      break;
    case IDM_EXPORT_HISTORY:
      ExportOrImportHistory(true);
      break;
    case IDM_IMPORT_HISTORY:
      ExportOrImportHistory(false);
      break;
    case IDM_CLEAR_STORES:
      if (commands_.ClearStores(attached_, history_.archive() ? history_.path() : std::string())) {
        // What waits for the archive goes first: it is history too.
        feed_.Forget();
        history_.Clear();
      }
      break;
    case IDM_PAUSE_HISTORY:
      feed_.SetPaused(!feed_.paused());
      tray_.SetHistoryPaused(feed_.paused());
      view_.Log(feed_.paused() ? "History paused: nothing copied is kept" : "History resumed");
      break;
    case ID_RESTORE_CLIPBOARD:
      settings_.ApplyRestoreClipboard(attached_);
      break;
    case ID_REMEMBER_STORES:
      settings_.ApplyRememberStores();
      break;
    case ID_FOLDER_BROWSE:
      settings_.BrowseForPluginFolder();
      break;
    case IDOK:  // Enter in one of the settings fields
      if (GetFocus() == layout_.control(ID_TAB_SIZE)) settings_.ApplyTabSize(attached_);
      if (GetFocus() == layout_.control(ID_FOLDER)) settings_.ApplyPluginFolder();
      break;
  }
}

LRESULT CALLBACK HostApp::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HostApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may unwind through the system's frames; an out-of-memory
  // in a command loses the command, not the host.
  try {
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT HostApp::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TrayIcon::TaskbarCreatedMessage() && message != 0) {
    tray_.ShellRestarted(attached_);
    return 0;
  }
  switch (message) {
    case UWM_TRAY:
      tray_.Clicked(LOWORD(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == TIMER_SAVE_STORES) {
        stores_.Save();
        return 0;
      }
      if (wParam != TIMER_TRAY_MENU) break;
      if (const int chosen = tray_.Menu(attached_)) Command(chosen);
      return 0;
    case UWM_HISTORY_NOTE: {
      std::vector<std::string> notes;
      {
        const std::lock_guard<std::mutex> hold(notesLock_);
        notes.swap(notes_);
      }
      for (const std::string& line : notes) view_.Log(line);
      return 0;
    }
    case UWM_HISTORY_READY:
      history_.Opened();
      // Made now, hidden: Caps+F1 then only shows it.
      if (history_.archive()) historyWindow_.Prepare();
      return 0;
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!data || data->dwData != COPYDATA_SETTINGS_FILE || (data->cbData && !data->lpData)) break;
      settings_.StartedAgainWith(
          Utf8(std::wstring(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t))));
      return TRUE;
    }
    case UWM_SHOW_INSTANCE:
      view_.Log("Started again: this host is the one that runs");
      tray_.ShowAndActivate();
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      layout_.Activated(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_CLOSE:
      // A tool that lives in the notification area keeps running; without
      // one the user would have no way back to it.
      if (!tray_.HideOnClose()) break;
      return 0;
    case WM_DPICHANGED:
      layout_.ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ENDSESSION:
      if (wParam) {
        // Logging off: no WM_DESTROY comes before the process ends.
        settings_.SavePlacement();
        stores_.Closing();
        stores_.Save();
        tray_.Remove();
        Detach();
        StopHistory();
      }
      return 0;
    case WM_CLIPBOARDUPDATE:
      ClipboardChanged();
      return 0;
    case UWM_HISTORY_QUERY:
      switch (wParam) {
        case HISTORY_QUERY_KEPT:
          return static_cast<LRESULT>(feed_.lastTicket());
        case HISTORY_QUERY_PICTURE_KEPT:
          return static_cast<LRESULT>(feed_.images().lastTicket());
        case HISTORY_QUERY_COMMITTED:
          return static_cast<LRESULT>(history_.committedTicket());
        case HISTORY_QUERY_COPY_COST_P99:
          return static_cast<LRESULT>(feed_.CostPercentile(99));
        case HISTORY_QUERY_COPY_COST_P50:
          return static_cast<LRESULT>(feed_.CostPercentile(50));
        case HISTORY_QUERY_CHANGES_HEARD:
          return static_cast<LRESULT>(changesHeard_);
        case HISTORY_QUERY_LOOKED:
          return static_cast<LRESULT>(feed_.looked());
      }
      return 0;
    case UWM_HISTORY_CHANGED:
      view_.RefreshHistory();
      stores_.Schedule();
      return 0;
    case UWM_BUFFER_CHANGED: {
      // Index 0–8 from SetBufferData, id 100–108 from a hot key.
      const int index = wParam >= BUFFER_ID ? static_cast<int>(wParam) - BUFFER_ID : static_cast<int>(wParam);
      // A store moves the buffer's old text into the history, and the
      // library announces only the buffer.
      view_.RefreshHistory();
      view_.RefreshBuffers();
      if (index >= 0 && index < 9) view_.Log("Buffer " + std::to_string(index + 1) + " changed");
      stores_.Schedule();
      return 0;
    }
    case UWM_HOTKEY_F1:
      OpenHistory();
      return 0;
    case UWM_HOTKEY_F2:
      commands_.PasteStoreMenu(BUFFER_ID, "numbered buffers", "Caps+F2");
      return 0;
    case UWM_HOTKEY_SPACE:
      commands_.PluginMenu("Caps+Space", "the clipboard");
      return 0;
    case UWM_SELECTION_COPIED:
      commands_.PluginMenu("Caps+E", "the copied selection");
      return 0;
    case UWM_SELECTION_CUT:
      commands_.RunOnCutSelection(static_cast<int>(wParam));
      return 0;
    case UWM_HOTKEY_F11:
      commands_.ToggleWindow();
      return 0;
    case WM_SIZE:
      layout_.Arrange();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {ScaleForDpi(MIN_WINDOW_WIDTH, layout_.dpi()),
                              ScaleForDpi(MIN_WINDOW_HEIGHT, layout_.dpi())};
      return 0;
    }
    case WM_DESTROY:
      settings_.SavePlacement();
      // Before the library lets go of the stores.
      stores_.Closing();
      stores_.Save();
      tray_.Remove();
      Detach();
      StopHistory();
      window_ = nullptr;
      // The last moment to say that cleared texts would come back.
      if (const std::string warning = stores_.ExitWarning(); !warning.empty())
        Ask(nullptr, warning, MB_OK | MB_ICONWARNING);
      if (settings_.config().quitOnClose) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace host
