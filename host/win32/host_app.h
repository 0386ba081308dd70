// The reference host's main window: it attaches to the hot-key library,
// forwards every clipboard change, and hands each message to the part of
// the host that deals with it. Those parts are classes of their own, each
// in its file: HostLayout (controls, places, DPI), HostView (the status
// line, the log and the lists), KeptStores (the stores across restarts),
// HistoryKeeper (the history archive) with HistoryFeed (the clipboard's
// changes fed into it), HostCommands (hot-key commands and
// their menus), HostTray (the notification area) and HostSettings (settings
// changed while it runs).
// HostApp itself is the window's life and the wiring between them.
#pragma once
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/win32/history_feed.h"
#include "host/win32/history_keeper.h"
#include "host/win32/history_window.h"
#include "host/win32/hook_library.h"
#include "host/win32/host_commands.h"
#include "host/win32/host_config.h"
#include "host/win32/host_ids.h"
#include "host/win32/host_layout.h"
#include "host/win32/host_settings.h"
#include "host/win32/host_tray.h"
#include "host/win32/host_view.h"
#include "host/win32/kept_stores.h"
#include "host/win32/owned.h"
#include "host/win32/plugin_set.h"

namespace host {

class HostApp {
 public:
  using Config = HostConfig;

  HostApp() = default;
  ~HostApp() { Stop(); }
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Creates the window, loads the library and the plug-ins and attaches.
  // False only when the window itself cannot be made; every other failure
  // leaves a running host that says what is wrong.
  bool Start(const Config& config);
  // Detaches (ClipTerm once if attached), unloads everything, destroys the window.
  void Stop();

  HWND window() const { return window_; }
  // For the message loop, before TranslateMessage: Tab moves between the
  // settings fields and Enter applies the one with the keyboard. True when
  // the message has been handled.
  bool PreTranslate(MSG* msg) const { return window_ && IsDialogMessageW(window_, msg); }
  bool hotKeysOn() const { return attached_; }
  // The log and the status line as shown, in UTF-8.
  const std::deque<std::string>& log() const { return view_.log(); }
  const PluginSet& plugins() const { return plugins_; }
  std::string status() const { return view_.status(); }
  // Whether a popup menu of the host is up at the moment.
  bool menuOpen() const { return commands_.menuOpen(); }
  bool trayIconShown() const { return tray_.shown(); }
  const std::wstring& trayTip() const { return tray_.tip(); }
  const Settings& settings() const { return settings_.config().settings; }
  UINT dpi() const { return layout_.dpi(); }
  // The history archive: null while it opens (UWM_HISTORY_READY says when
  // it is there) and when it could not be had.
  archive::Archive* archive() const { return history_.archive(); }
  const HistoryKeeper& history() const { return history_; }
  const HistoryFeed& feed() const { return feed_; }
  // Caps+F1's window, while it is open.
  const HistoryWindow& historyWindow() const { return historyWindow_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: the notification-area menu's commands and the controls'.
  void Command(int id);
  void Attach();
  void Detach();
  // WM_CLIPBOARDUPDATE: the library hears of it first, then the history.
  void ClipboardChanged();
  // Ends the history's feed and closes the archive.
  void StopHistory();
  // The archive for the history window and the files, or why there is none.
  archive::Archive* HistoryForWindow(std::string& why) const;
  // Caps+F1: the history window, or the nine history texts' menu while
  // there is no archive.
  void OpenHistory();
  // The notification area's "Export history…" and "Import history…".
  void ExportOrImportHistory(bool exporting);

  HWND window_ = nullptr;
  HookLibrary hook_;
  PluginSet plugins_;
  bool attached_ = false;
  ClipboardListener listener_;
  // The parts, each given what it works with.
  HostLayout layout_;
  HostView view_{layout_, hook_, plugins_};
  KeptStores stores_{hook_, [this](const std::string& line) { view_.Log(line); },
                     [this](const std::string& text) { view_.SetStatus(text); }};
  HistoryKeeper history_{view_};
  HistoryFeed feed_{history_};
  // Lines for the log from the history's threads, written by the window
  // thread on UWM_HISTORY_NOTE.
  void Note(const std::string& line);
  std::mutex notesLock_;
  std::vector<std::string> notes_;
  uint32_t changesHeard_ = 0;
  HostCommands commands_{hook_, plugins_, view_, stores_};
  HistoryWindow historyWindow_{hook_, commands_, view_, [this](std::string& why) { return HistoryForWindow(why); }};
  HostTray tray_{commands_, view_};
  HostSettings settings_{hook_, plugins_, stores_, layout_, view_};
};

}  // namespace host
