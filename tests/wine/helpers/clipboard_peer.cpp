// Another program on the desktop, for the restore tests, in one of four parts:
//   clipboard_peer target <text> <paste-delay-ms> [<how>]   a focused window
//       whose text is words, the first one selected: Control+X cuts the
//       selected word to the clipboard, Control+V pastes what the clipboard
//       holds in its place <paste-delay-ms> later (-1: never) and selects
//       the next word; its window text is its text, for the test to read, and
//       its GWLP_USERDATA 1 while it has the keyboard focus. <how> the paste
//       reads:
//         once        (the default) Unicode text, once
//         twice       8-bit text, then 40 ms later Unicode text in a second open
//         listed      every format listed and read, then 40 ms later Unicode
//                     text in a second open
//         windowless  Unicode text with the clipboard opened with no window
//         hold        Unicode text, then the clipboard kept open for 2 s
//         busy        Unicode text, the delay and 30 ms of work after the read
//                     spent without taking messages: keys wait behind the paste
//         html <log-file>  a program that trades HTML Format: its cut puts
//                     the word as a bold link in an HTML Format block
//                     (tests/support/cf_html.h) beside the text, and its
//                     paste reads HTML Format first, writing the block it
//                     got into <log-file>, then Unicode text, once
//   clipboard_peer listen <log-file>   a clipboard listener that reads the
//       Unicode text at once on every change, with a window of its own, and
//       writes one line per read: "data" or "none"
//   clipboard_peer monitor <log-file>   the same, reading with the clipboard
//       opened with no window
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
#include <vector>

#include "tests/support/cf_html.h"
#include "tests/support/peer_content.h"
#include "tests/support/text_convert.h"

namespace {

std::vector<std::wstring> words;
size_t selected = 0;  // the selected word; words.size() for none
int pasteDelay = 0;
std::string how = "once";
FILE* logFile = nullptr;
bool windowlessReads = false;
constexpr UINT_PTR PASTE_TIMER = 1;
constexpr UINT_PTR RELEASE_TIMER = 2;
constexpr DWORD SECOND_OPEN_MS = 40;
constexpr UINT HOLD_MS = 2000;
constexpr DWORD BUSY_WORK_MS = 30;

std::wstring Document() {
  std::wstring out;
  for (size_t i = 0; i < words.size(); ++i) out += (i ? L" " : L"") + words[i];
  return out;
}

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

// The html part's HTML Format of a cut word: a bold link, a comment beside.
std::string HtmlOfWord(const std::wstring& word) {
  return CfHtml(R"(<a href="http://example.org/Path"><b>)" + textconv::Utf8(word) + "</b></a><!-- note -->") +
         '\0';
}

bool SetBlock(UINT format, const void* data, size_t bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return false;
  memcpy(GlobalLock(block), data, bytes);
  GlobalUnlock(block);
  if (SetClipboardData(format, block)) return true;
  GlobalFree(block);
  return false;
}

bool PutText(HWND window, const std::wstring& value) {
  if (!Open(window)) return false;
  EmptyClipboard();
  const bool ok = SetBlock(CF_UNICODETEXT, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
  if (ok && how == "html") {
    const std::string html = HtmlOfWord(value);
    SetBlock(RegisterClipboardFormatA("HTML Format"), html.data(), html.size());
  }
  CloseClipboard();
  return ok;
}

// The html part's paste reads HTML Format first and logs the whole block.
void LogPastedHtml(HWND window) {
  if (!Open(window)) return;
  HANDLE block = GetClipboardData(RegisterClipboardFormatA("HTML Format"));
  if (const char* data = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
    fwrite(data, 1, GlobalSize(block), logFile);
    fflush(logFile);
    GlobalUnlock(block);
  }
  CloseClipboard();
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

// The clipboard's formats as a reader lists them, each read once.
void ReadEveryListedFormat(HWND window) {
  if (!Open(window)) return;
  std::vector<UINT> listed;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) listed.push_back(format);
  for (UINT format : listed) GetClipboardData(format);
  CloseClipboard();
}

void Paste(HWND window) {
  std::wstring pasted;
  bool got;
  if (how == "twice" || how == "listed") {
    if (how == "listed") {
      ReadEveryListedFormat(window);
    } else if (Open(window)) {
      GetClipboardData(CF_TEXT);
      CloseClipboard();
    }
    Sleep(SECOND_OPEN_MS);
    got = ReadText(window, pasted);
  } else if (how == "hold") {
    // Read, then keep the clipboard open while messages go on.
    got = false;
    if (Open(window)) {
      HANDLE block = GetClipboardData(CF_UNICODETEXT);
      if (const wchar_t* data = block ? static_cast<const wchar_t*>(GlobalLock(block)) : nullptr) {
        pasted = data;
        GlobalUnlock(block);
        got = true;
      }
      SetTimer(window, RELEASE_TIMER, HOLD_MS, nullptr);
    }
  } else {
    if (how == "html") LogPastedHtml(window);
    got = ReadText(how == "windowless" ? nullptr : window, pasted);
  }
  if (selected < words.size()) {
    if (got) words[selected] = pasted;
    ++selected;
  }
  SetWindowTextW(window, Document().c_str());
  if (how == "busy") Sleep(BUSY_WORK_MS);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (GetKeyState(VK_CONTROL) < 0 && wParam == 'X' && selected < words.size() && !words[selected].empty()) {
        if (PutText(window, words[selected])) words[selected].clear();
        SetWindowTextW(window, Document().c_str());
      } else if (GetKeyState(VK_CONTROL) < 0 && wParam == 'V' && pasteDelay >= 0) {
        if (how == "busy") {
          Sleep(pasteDelay);
          Paste(window);
        } else if (pasteDelay == 0) {
          Paste(window);
        } else {
          SetTimer(window, PASTE_TIMER, pasteDelay, nullptr);
        }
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
      KillTimer(window, wParam);
      if (wParam == RELEASE_TIMER)
        CloseClipboard();
      else
        Paste(window);
      return 0;
    case WM_CLIPBOARDUPDATE: {
      std::wstring seen;
      fprintf(logFile, "%s\n", ReadText(windowlessReads ? nullptr : window, seen) ? "data" : "none");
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
    const std::wstring text = textconv::WideOfUtf8(argv[2]);
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
      end = text.find(L' ', start);
      if (end == std::wstring::npos) end = text.size();
      words.push_back(text.substr(start, end - start));
    }
    pasteDelay = atoi(argv[3]);
    if (argc > 4) how = argv[4];
    if (how == "html") {
      if (argc < 6 || !(logFile = fopen(argv[5], "wb"))) return 3;
    }
    window = CreateWindowExW(0, wc.lpszClassName, text.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 400, 300, 120,
                             nullptr, nullptr, wc.hInstance, nullptr);
  } else if (part == "listen" || part == "monitor") {
    windowlessReads = part == "monitor";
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
