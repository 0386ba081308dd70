// Another program on the desktop, for the restore tests, in one of three parts:
//   clipboard_peer target <text> <paste-delay-ms>   a focused window that
//       holds <text> all selected: Control+X cuts it to the clipboard,
//       Control+V pastes what the clipboard holds <paste-delay-ms> later
//       (-1: never); its window text is its text, for the test to read, and
//       its GWLP_USERDATA 1 while it has the keyboard focus
//   clipboard_peer listen <log-file>   a clipboard listener that reads the
//       Unicode text at once on every change, with a window of its own, and
//       writes one line per read: "data" or "none"
//   clipboard_peer copy <text>   copies <text> as Unicode text and exits
//   clipboard_peer own <text|dib> <size> <mode>   the clipboard's owner: a
//       Unicode text of <size> characters or a DIB of <size> bytes (as
//       tests/support/peer_content.h makes them), put there by <mode>:
//         now             with its data;
//         slow            without data (delayed rendering), with a second
//                         delayed format "Corvella Second"; each render takes
//                         three seconds;
//         hang-in-render  the same, but a render never returns (it keeps
//                         answering other messages, as a program waiting on
//                         something in a message loop of its own does);
//         hang            with its data, and then its thread hangs: no
//                         message of its window is ever answered
// Each part runs until it is ended, except copy.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/peer_content.h"
#include "tests/support/text_convert.h"

namespace {

std::wstring text;
int pasteDelay = 0;
FILE* logFile = nullptr;
constexpr UINT_PTR PASTE_TIMER = 1;

// The owner's part: its block, what it renders for the second format, and
// how it renders.
std::string ownerBlock;
UINT ownerFormat = 0;
UINT secondFormat = 0;
std::string ownerMode;
constexpr DWORD SLOW_RENDER_MS = 3000;

HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block && !bytes.empty()) {
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

void Render(UINT format) {
  if (ownerMode == "hang-in-render") {
    // Waits for something that never comes, answering what is sent meanwhile.
    for (MSG msg;;)
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  if (ownerMode == "slow") Sleep(SLOW_RENDER_MS);
  HGLOBAL block = BlockOf(format == ownerFormat ? ownerBlock : std::string("second"));
  if (block && !SetClipboardData(format, block)) GlobalFree(block);
}

// Opens the clipboard, waiting out the moments another program (Wine's own
// clipboard synchronisation among them) holds it after a change.
bool Open(HWND window) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(window)) return true;
    Sleep(2);
  }
  return false;
}

bool PutText(HWND window, const std::wstring& value) {
  if (!Open(window)) return false;
  EmptyClipboard();
  const size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (block) {
    memcpy(GlobalLock(block), value.c_str(), bytes);
    GlobalUnlock(block);
    ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

// The clipboard's Unicode text as this window reads it; false when it got
// no data.
bool ReadText(HWND window, std::wstring& out) {
  if (!Open(window)) return false;
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* data = block ? static_cast<const wchar_t*>(GlobalLock(block)) : nullptr;
  if (data) {
    out = data;
    GlobalUnlock(block);
  }
  CloseClipboard();
  return data != nullptr;
}

void Paste(HWND window) {
  std::wstring pasted;
  if (ReadText(window, pasted)) text = pasted;
  SetWindowTextW(window, text.c_str());
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (GetKeyState(VK_CONTROL) < 0 && wParam == 'X' && !text.empty()) {
        if (PutText(window, text)) text.clear();
        SetWindowTextW(window, text.c_str());
      } else if (GetKeyState(VK_CONTROL) < 0 && wParam == 'V' && pasteDelay >= 0) {
        if (pasteDelay == 0)
          Paste(window);
        else
          SetTimer(window, PASTE_TIMER, pasteDelay, nullptr);
      }
      return 0;
    case WM_SETFOCUS:
      SetWindowLongPtrW(window, GWLP_USERDATA, 1);
      break;
    case WM_KILLFOCUS:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_RENDERFORMAT:
      Render(static_cast<UINT>(wParam));
      return 0;
    case WM_TIMER:
      KillTimer(window, PASTE_TIMER);
      Paste(window);
      return 0;
    case WM_CLIPBOARDUPDATE: {
      std::wstring seen;
      fprintf(logFile, "%s\n", ReadText(window, seen) ? "data" : "none");
      fflush(logFile);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string part = argv[1];
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvellaClipboardPeer";
  RegisterClassW(&wc);
  HWND window = nullptr;
  if (part == "copy") {
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    return PutText(window, textconv::WideOfUtf8(argv[2])) ? 0 : 3;
  }
  if (part == "target") {
    if (argc < 4) return 2;
    text = textconv::WideOfUtf8(argv[2]);
    pasteDelay = atoi(argv[3]);
    window = CreateWindowExW(0, wc.lpszClassName, text.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 400, 300, 120,
                             nullptr, nullptr, wc.hInstance, nullptr);
  } else if (part == "listen") {
    logFile = fopen(argv[2], "w");
    if (!logFile) return 3;
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window || !AddClipboardFormatListener(window)) return 4;
  } else if (part == "own") {
    if (argc < 5) return 2;
    const std::string kind = argv[2];
    const size_t size = strtoul(argv[3], nullptr, 10);
    ownerMode = argv[4];
    ownerFormat = kind == "dib" ? CF_DIB : CF_UNICODETEXT;
    ownerBlock = kind == "dib" ? peer::OwnerImage(size) : peer::OwnerText(size);
    secondFormat = RegisterClipboardFormatA("Corvella Second");
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window || !Open(window)) return 4;
    EmptyClipboard();
    const bool delayed = ownerMode == "slow" || ownerMode == "hang-in-render";
    SetClipboardData(ownerFormat, delayed ? nullptr : BlockOf(ownerBlock));
    if (delayed) SetClipboardData(secondFormat, nullptr);
    CloseClipboard();
    if (ownerMode == "hang") Sleep(INFINITE);
  } else {
    return 2;
  }
  if (!window) return 4;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
