// How the soak driver asks its second process for clipboard changes: one
// request at a time in a named shared block, announced by a named event.
#pragma once
#include <windows.h>

namespace soak {

constexpr char MAPPING_NAME[] = "CorvellaSoakClipperBlock";
constexpr char REQUEST_EVENT[] = "CorvellaSoakClipperRequest";
constexpr int TEXT_UNITS = 8192;

enum RequestKind : LONG {
  SET_TEXT = 1,          // CF_UNICODETEXT = text
  SET_PRIVATE_TEXT = 2,  // the same, with the marks of content kept out of clipboard histories
  SET_FILES = 3,         // CF_HDROP with wide names: text holds them NUL-separated, an empty name ends the list
  HOOK_ON = 4,           // install a low-level keyboard hook that does nothing but pass every event on
  HOOK_OFF = 5,
  QUIT = 6,
  SINK_SHOW = 7,  // empty the key sink and show its window (the driver gives it the keyboard)
  SINK_HIDE = 8,
  HOOK_ON_FROM_DLL = 9,  // the same hook, installed with a DLL's module handle as the library's is
};

// The key sink: a window of the second process that only records the
// characters it receives, so that a burst is limited by the hook and not by
// an editor's layout.
constexpr char SINK_MAPPING_NAME[] = "CorvellaSoakSinkBlock";
constexpr char SINK_WINDOW_CLASS[] = "CorvellaSoakSink";
constexpr int SINK_UNITS = 1 << 18;

struct Sink {
  volatile LONG count;
  wchar_t chars[SINK_UNITS];
};

struct Block {
  volatile LONG request;  // number of the latest request
  volatile LONG done;     // number of the latest request carried out
  volatile LONG ok;       // whether it succeeded
  LONG kind;
  wchar_t text[TEXT_UNITS];
};

// Clipboard formats whose presence marks content as private (a password
// manager's copy): clipboard histories and monitors leave it alone.
constexpr wchar_t FORMAT_EXCLUDE[] = L"ExcludeClipboardContentFromMonitorProcessing";
constexpr wchar_t FORMAT_NO_HISTORY[] = L"CanIncludeInClipboardHistory";
constexpr wchar_t FORMAT_NO_CLOUD[] = L"CanUploadToCloudClipboard";

}  // namespace soak
