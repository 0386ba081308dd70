// Windows' RichEdit control in a process of its own, for the rich-text tests
// and the demo:
//   rich_editor <rtf-file> <out-file> <ready-event> <release-event>
// opens a window whose one child is a RichEdit control (RICHEDIT50W, or
// RichEdit20W where riched20 has no other), streams the RTF document of
// <rtf-file> into it, sets <ready-event> and runs until <release-event> is
// set. The messages it takes are in tests/support/rich_editor.h: a selection
// with the focus, and the document streamed out as RTF into <out-file>.
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <string>

#include "tests/support/rich_editor.h"

namespace {

HWND control = nullptr;
std::string outFile;
HANDLE release = nullptr;
constexpr UINT_PTR RELEASE_TIMER = 1;

DWORD CALLBACK ReadFileIn(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
  *read = static_cast<LONG>(fread(buffer, 1, static_cast<size_t>(size), reinterpret_cast<FILE*>(cookie)));
  return 0;
}

DWORD CALLBACK WriteFileOut(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* written) {
  *written = static_cast<LONG>(fwrite(buffer, 1, static_cast<size_t>(size), reinterpret_cast<FILE*>(cookie)));
  return 0;
}

// Streams `path` in (`in`) or the document out into it, as RTF; the bytes
// the control took or gave.
LRESULT Stream(const std::string& path, bool in) {
  FILE* file = fopen(path.c_str(), in ? "rb" : "wb");
  if (!file) return 0;
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(file);
  stream.pfnCallback = in ? ReadFileIn : WriteFileOut;
  const LRESULT bytes = SendMessageW(control, in ? EM_STREAMIN : EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  fclose(file);
  return stream.dwError == 0 ? bytes : 0;
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case wintest::RICH_EDITOR_SELECT: {
      SetForegroundWindow(window);
      SetFocus(control);
      CHARRANGE range = {static_cast<LONG>(wParam), static_cast<LONG>(lParam)};
      SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
      return GetFocus() == control ? 1 : 0;
    }
    case wintest::RICH_EDITOR_SAVE:
      return Stream(outFile, false);
    case WM_SETFOCUS:
      SetFocus(control);
      return 0;
    case WM_TIMER:
      if (WaitForSingleObject(release, 0) == WAIT_OBJECT_0) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  outFile = argv[2];
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
  release = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
  if (!ready || !release || !LoadLibraryW(L"riched20.dll")) return 3;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = wintest::RICH_EDITOR_CLASS;
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Rich text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 60, 560, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 4;
  for (const wchar_t* name : {L"RICHEDIT50W", L"RichEdit20W"}) {
    control = CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 540, 160, window, nullptr,
                              wc.hInstance, nullptr);
    if (control) break;
  }
  if (!control || Stream(argv[1], true) == 0) return 5;
  SetForegroundWindow(window);
  SetFocus(control);
  SetTimer(window, RELEASE_TIMER, 20, nullptr);
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
