// The low-level keyboard hook: modifier tracking, Caps Lock as the hot-key
// modifier, the library's own injected keys, the host's hot keys, and the
// hand-off to the command map. It only decides: whatever a hot key does
// with the clipboard or with injected keys happens after it has returned
// (the command map defers it), because the system removes a hook that keeps
// it waiting.
#include "hook/keyboard.h"

#include "hook/actions.h"
#include "hook/command_map.h"
#include "hook/host_post.h"
#include "hook/keyseq.h"
#include "hook/state.h"
#include "platform/desktop.h"
#include "platform/keyboard_hook.h"

namespace {

enum KeyClass : uint8_t {
  KEY_OTHER,     // no row: passed on, Caps Lock or not
  KEY_SHIFT,
  KEY_CONTROL,
  KEY_ALT_OR_WIN,  // followed for the shortcuts the library sends, passed on
  KEY_CAPS,
  KEY_HOST,      // host hot keys: Space, F1, F2, F11
  KEY_COMMAND,   // a row of the command map
};

// One byte per virtual-key code, so that an ordinary key costs one load and
// one compare (and one more for a Caps Lock echo in doubt, below).
struct KeyTable {
  KeyClass cls[256] = {};
  constexpr KeyTable() {
    cls[VK_SHIFT_KEY] = cls[VK_LSHIFT_KEY] = cls[VK_RSHIFT_KEY] = KEY_SHIFT;
    cls[VK_CONTROL_KEY] = cls[VK_LCONTROL_KEY] = cls[VK_RCONTROL_KEY] = KEY_CONTROL;
    cls[VK_ALT_KEY] = cls[VK_LALT_KEY] = cls[VK_RALT_KEY] = cls[VK_LWIN_KEY] = cls[VK_RWIN_KEY] = KEY_ALT_OR_WIN;
    cls[VK_CAPS_LOCK] = KEY_CAPS;
    cls[VK_SPACE_KEY] = cls[VK_F1_KEY] = cls[VK_F2_KEY] = cls[VK_F11_KEY] = KEY_HOST;
    for (unsigned vk = 0; vk < 256; ++vk)
      if (cls[vk] == KEY_OTHER && HasCommandRow(vk)) cls[vk] = KEY_COMMAND;
  }
};

constexpr KeyTable keyTable;

constexpr intptr_t SWALLOW = 1;

void FollowModifier(unsigned vk, bool keyDown) {
  const uint8_t bit = ModifierBit(vk);
  if (keyDown)
    clipState.heldModifiers |= bit;
  else
    clipState.heldModifiers &= static_cast<uint8_t>(~bit);
}

// The integrity level of the hook's own process, read once per attach.
int32_t ownIntegrity = -1;

// Wine's X11 driver keeps the system's Caps Lock toggle in step with the X
// server's. The X server flips its own on every press of the key, before
// any hook hears of it, so once the hook has swallowed a press the two
// differ; before the next key from the X server Wine then sends a Caps Lock
// press and release of the keyboard's own (not injected), both with that
// key's time stamp, then the key itself with it too (and sets the toggle
// itself when the hook swallowed the pair). While the user holds Caps Lock,
// that release would end the layer just before the key it is meant for.
// Such a pair looks like a repeat of the held key and its release at one
// time stamp. A user can let go at the time stamp of a repeat too, on a
// coarse clock, so such a release is only held in doubt and the next event
// decides: Wine's own key follows at the same time stamp; anything else
// means that the hand has let go.
enum CapsEcho : uint8_t {
  CAPS_ECHO_NONE,
  CAPS_ECHO_REPEAT,   // the last event was a press of the held key, at capsEchoTime
  CAPS_ECHO_RELEASE,  // then came a release at the same time stamp: Caps Lock still counts as held
};

// Before the event: what a release in doubt was, and a repeat that this
// event does not follow up as Wine's pair would.
void SettleCapsEcho(unsigned vk, intptr_t event) {
  if (clipState.capsEcho == CAPS_ECHO_RELEASE) {
    clipState.capsEcho = CAPS_ECHO_NONE;
    const bool winesKey = vk != VK_CAPS_LOCK && !plat::EventInjected(event) &&
                          plat::EventTime(event) == clipState.capsEchoTime;
    if (!winesKey) clipState.capsDown = false;
  } else if (vk != VK_CAPS_LOCK) {
    clipState.capsEcho = CAPS_ECHO_NONE;
  }
}

void FollowCaps(bool keyDown, intptr_t event) {
  const bool keyboards = !plat::EventInjected(event);
  const uint32_t time = plat::EventTime(event);
  if (keyDown) {
    clipState.capsEcho = clipState.capsDown && keyboards ? CAPS_ECHO_REPEAT : CAPS_ECHO_NONE;
    clipState.capsEchoTime = time;
    clipState.capsDown = true;
    return;
  }
  if (clipState.capsEcho == CAPS_ECHO_REPEAT && keyboards && time == clipState.capsEchoTime) {
    clipState.capsEcho = CAPS_ECHO_RELEASE;
    return;
  }
  clipState.capsEcho = CAPS_ECHO_NONE;
  clipState.capsDown = false;
}

unsigned HostMessage(unsigned vk) {
  switch (vk) {
    case VK_SPACE_KEY: return UWM_HOTKEY_SPACE;
    case VK_F1_KEY: return UWM_HOTKEY_F1;
    case VK_F2_KEY: return UWM_HOTKEY_F2;
    default: return UWM_HOTKEY_F11;
  }
}

}  // namespace

intptr_t KeyboardHookProc(int code, uintptr_t message, intptr_t event) {
  if (code < 0) return plat::CallNextHook(clipState.hookHandle, code, message, event);
  const unsigned vk = plat::EventVirtualKey(event);
  // Every key but the library's own tells whether a Caps Lock release in
  // doubt was the user's.
  if (clipState.capsEcho != CAPS_ECHO_NONE && plat::EventExtraInfo(event) != INJECTED_KEY_MARK)
    SettleCapsEcho(vk, event);
  const KeyClass cls = vk < 256 ? keyTable.cls[vk] : KEY_OTHER;
  if (cls == KEY_OTHER) return plat::CallNextHook(clipState.hookHandle, code, message, event);
  // The library's own keys (the cut, copy and paste it sends, its Caps Lock
  // toggle) go to the application and change none of the flags: the flags
  // follow the keys the user holds.
  if (plat::EventExtraInfo(event) == INJECTED_KEY_MARK)
    return plat::CallNextHook(clipState.hookHandle, code, message, event);

  const bool keyDown = message == plat::MSG_KEYDOWN || message == plat::MSG_SYSKEYDOWN;
  switch (cls) {
    case KEY_SHIFT:
      clipState.shiftDown = keyDown;
      FollowModifier(vk, keyDown);
      break;
    case KEY_ALT_OR_WIN:
      FollowModifier(vk, keyDown);
      break;
    case KEY_CONTROL:
      clipState.controlDown = keyDown;
      break;
    case KEY_CAPS:
      // The user's presses never change the system's toggle (but see
      // CapsEcho: under Wine the X server's toggle rules).
      FollowCaps(keyDown, event);
      return SWALLOW;
    case KEY_COMMAND:
      if (RunCommandRow(vk, keyDown) == ROW_SWALLOW) return SWALLOW;
      break;
    case KEY_HOST:
      if (!clipState.capsDown) break;
      if (keyDown) NotifyHost(HostMessage(vk));
      return SWALLOW;
    case KEY_OTHER:
      break;
  }
  return plat::CallNextHook(clipState.hookHandle, code, message, event);
}

void ForgetHeldKeys() {
  clipState.capsDown = clipState.shiftDown = clipState.controlDown = false;
  clipState.capsEcho = CAPS_ECHO_NONE;
  clipState.heldModifiers = 0;
  ForgetLiftedModifiers();
  // Whatever was armed or queued was meant for a window the user has left.
  DropPendingAction();
  DropQueuedHotKeys();
}

void StartFollowingDesktop() {
  ownIntegrity = plat::ProcessIntegrityLevel(plat::CurrentProcessId());
  plat::WatchDesktop(OnDesktopChange);
}

void StopFollowingDesktop() { plat::StopWatchingDesktop(); }

void OnDesktopChange(plat::DesktopChange change, plat::WindowHandle window) {
  if (change != plat::DesktopChange::FOREGROUND) {
    ForgetHeldKeys();
    return;
  }
  if (!window) return;
  // A low-level hook sees no key meant for a process of a higher integrity
  // level than its own: with such a window in front, every release is lost.
  // A level that cannot be read is taken for such a process.
  const uint32_t process = plat::WindowProcessId(window);
  if (process == plat::CurrentProcessId()) return;
  const int32_t level = plat::ProcessIntegrityLevel(process);
  if (level < 0 || (ownIntegrity >= 0 && level > ownIntegrity)) ForgetHeldKeys();
}
