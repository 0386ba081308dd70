// Another program that copies or pastes pictures, for the image tests:
//   image_peer put <format>[,<format>…] <file>   puts the bytes of <file> on
//       the clipboard as each format named ("CF_DIB", "CF_DIBV5", "PNG",
//       "CF_UNICODETEXT" (a text beside the picture, what its bytes read as), or
//       "CF_BITMAP": the file is then a bitmap block, made a device-dependent
//       bitmap first) and stays the clipboard's owner until it is ended
//   image_peer paste <file>   a focused window: on Control+V it writes the
//       clipboard's CF_DIB to <file>.dib and its "PNG" to <file>.png (each
//       only when there), then <file>.done; its GWLP_USERDATA is 1 while it
//       has the keyboard focus
// Each part runs until it is ended.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string pasteFile;

bool Open(HWND window) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(window)) return true;
    Sleep(2);
  }
  return false;
}

HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block && !bytes.empty()) {
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

void Save(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void SaveFormat(UINT format, const std::string& path) {
  HGLOBAL block = GetClipboardData(format);
  if (!block) return;
  const void* data = GlobalLock(block);
  if (data) Save(path, data, GlobalSize(block));
  GlobalUnlock(block);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000)) {
    if (Open(window)) {
      SaveFormat(CF_DIB, pasteFile + ".dib");
      SaveFormat(RegisterClipboardFormatA("PNG"), pasteFile + ".png");
      CloseClipboard();
    }
    Save(pasteFile + ".done", "", 0);
    return 0;
  }
  // Marked while it has the keyboard focus, for the test to wait on.
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) SetWindowLongPtrW(window, GWLP_USERDATA, message == WM_SETFOCUS);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

// A device-dependent bitmap of the screen's depth made from a bitmap block.
HBITMAP BitmapOf(const std::string& dib) {
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const size_t palette = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) * 4 : 0;
  const char* bits = dib.data() + h.biSize + palette + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(screen, &h, CBM_INIT, bits, info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string part = argv[1];
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvellaImagePeer";
  RegisterClassW(&wc);
  HWND window = nullptr;
  if (part == "put") {
    if (argc < 4) return 2;
    std::ifstream in(argv[3], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window || !Open(window)) return 4;
    EmptyClipboard();
    std::stringstream formats(argv[2]);
    for (std::string name; std::getline(formats, name, ',');) {
      if (name == "CF_BITMAP") {
        SetClipboardData(CF_BITMAP, BitmapOf(bytes));
        continue;
      }
      const UINT format = name == "CF_DIB"           ? CF_DIB
                         : name == "CF_DIBV5"         ? CF_DIBV5
                         : name == "CF_UNICODETEXT"   ? CF_UNICODETEXT
                                                      : RegisterClipboardFormatA(name.c_str());
      SetClipboardData(format, BlockOf(bytes));
    }
    CloseClipboard();
  } else if (part == "paste") {
    pasteFile = argv[2];
    window = CreateWindowExW(0, wc.lpszClassName, L"image_peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 420, 300, 120,
                             nullptr, nullptr, wc.hInstance, nullptr);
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
