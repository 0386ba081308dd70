// The clipboard's Unicode text measured against the ANSI code page.
#include "host/win32/clipboard_text.h"

#include <windows.h>

#include "host/win32/host_app_text.h"
#include "host/win32/owned.h"

namespace host {

bool ClipboardTextFitsAnsiCodePage() {
  const ClipboardSession clipboard(nullptr);
  if (!clipboard.open()) return true;
  const LockedBlock<const wchar_t> text(GetClipboardData(CF_UNICODETEXT));
  if (!text.get()) return true;
  int length = 0;
  while (static_cast<SIZE_T>(length) < text.size() && length < 0x7FFFFFFF && text.get()[length] != 0) ++length;
  return FitsAnsiCodePage(text.get(), length);
}

}  // namespace host
