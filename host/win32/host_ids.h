// The host's names that other programs see: its window class, the messages
// its window takes, its icon, and the ids of its menu commands and child
// controls. The demo, the driver and the tests drive a running host through
// these, so they include this header and nothing else of the window.
#pragma once
#include <windows.h>

namespace host {

constexpr char HOST_WINDOW_CLASS[] = "CorvellaHost";
// Caps+F1's history window and its controls.
constexpr char HISTORY_WINDOW_CLASS[] = "CorvellaHistoryWindow";
enum HistoryWindowId {
  ID_HISTORY_SEARCH = 1,
  ID_HISTORY_LIST,
  ID_HISTORY_PREVIEW,
  ID_HISTORY_HINT,
  ID_HISTORY_EXPORT,
  ID_HISTORY_PICTURE,  // a picture's preview, in the text preview's place
};
// Sent to the history window: it answers with the number of matches it lists
// (its list shows at least a screenful of rows, the rest blank).
constexpr UINT UWM_HISTORY_ROW_COUNT = WM_APP + 1;

// The notification-area icon's clicks (the mouse message in lParam).
constexpr UINT UWM_TRAY = WM_APP + 1;
// Posted to the first host by a later start: show the window and come forward.
constexpr UINT UWM_SHOW_INSTANCE = WM_APP + 2;
// Posted by the history's opening thread once the archive is open, or could
// not be had (HistoryKeeper).
constexpr UINT UWM_HISTORY_READY = WM_APP + 3;
// Sent by the tests and the benchmark to ask how the history fares; wParam
// one of HistoryQuery, the answer in the result.
constexpr UINT UWM_HISTORY_QUERY = WM_APP + 4;
enum HistoryQuery : int {
  HISTORY_QUERY_KEPT = 1,       // the archive's ticket of the newest copy kept; 0 before the first
  HISTORY_QUERY_COMMITTED = 2,  // the ticket up to which everything is on the disk
  HISTORY_QUERY_COPY_COST_P99 = 3,  // the window thread's time on a clipboard change, microseconds,
  HISTORY_QUERY_COPY_COST_P50 = 4,  // of its latest changes
  HISTORY_QUERY_CHANGES_HEARD = 5,  // clipboard changes heard since the start
  HISTORY_QUERY_LOOKED = 6,         // changes the history has looked at, kept or not
  HISTORY_QUERY_PICTURE_KEPT = 7,   // the archive's ticket of the newest picture kept; 0 before the first
};
// Posted by the history's threads when they have a line for the log
// (HostApp::Note): the window thread writes what waits.
constexpr UINT UWM_HISTORY_NOTE = WM_APP + 8;
// The dwData of the WM_COPYDATA a later start sends before that: the full
// path of the settings file it was started with, UTF-16 without a NUL.
constexpr ULONG_PTR COPYDATA_SETTINGS_FILE = 0x43565331;

// The icon of the program, the window and the notification area.
constexpr int IDI_CORVELLA = 1;

// The main window's timers.
constexpr UINT_PTR TIMER_TRAY_MENU = 1;
constexpr UINT_PTR TIMER_SAVE_STORES = 2;

// Commands of the notification-area menu, sent as WM_COMMAND like any menu's.
enum MenuCommand : int {
  IDM_SHOW = 40001,
  IDM_AUTOSTART = 40002,
  IDM_OPEN_SETTINGS = 40003,
  IDM_ABOUT = 40004,
  IDM_EXIT = 40005,
  IDM_CLEAR_STORES = 40006,
  IDM_EXPORT_HISTORY = 40007,
  IDM_IMPORT_HISTORY = 40008,
  IDM_PAUSE_HISTORY = 40009,  // checked while nothing is kept in the history
};

// Child controls of the main window. Programs that drive the host from
// outside (the demo) read its lists through these ids.
enum ControlId : int {
  ID_STATUS = 10,
  ID_HISTORY = 11,
  ID_BUFFERS = 12,
  ID_PLUGINS = 13,
  ID_LOG = 14,
  ID_TAB_SIZE = 15,       // edit: the indent unit
  ID_TAB_SIZE_APPLY = 16, // button
  ID_FOLDER = 17,         // edit: the plug-in folder
  ID_FOLDER_APPLY = 18,   // button
  ID_FOLDER_BROWSE = 19,  // button: choose the plug-in folder in the shell's folder dialog
  ID_RESTORE_CLIPBOARD = 20,  // check box: commands give the clipboard back
  ID_REMEMBER_STORES = 21,    // check box: the stores are kept across restarts
};

}  // namespace host
