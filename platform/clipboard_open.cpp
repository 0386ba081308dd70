// The one open-and-retry of the clipboard, over the seam's single open: the
// same policy for the library and the host, on the real platform and on the
// simulated one.
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/input.h"

namespace plat {

bool OpenClipboardRetrying(HWND__* owner) {
  for (int attempt = 1;; ++attempt) {
    if (OpenClipboardOwnedBy(owner)) return true;
    if (attempt == CLIPBOARD_OPEN_ATTEMPTS) return false;
    PauseMilliseconds(CLIPBOARD_RETRY_PAUSE_MS);
  }
}

bool OpenClipboardPatiently(HWND__* owner) {
  if (!OpenClipboardRetrying(owner)) return false;
  if (ClipboardOwnerAnswers()) return true;
  CloseOpenClipboard();
  return false;
}

bool ClipboardOwnerAnswers() { return WindowAnswers(ClipboardOwnerWindow(), CLIPBOARD_OWNER_TIMEOUT_MS); }

}  // namespace plat
