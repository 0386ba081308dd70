// The simulated desktop: an in-memory stand-in for the parts of Windows that
// the libraries use, with a control API for tests. It behaves as Windows does
// where the libraries rely on it:
//  - a low-level keyboard hook sees every key event before the application;
//    an event the hook swallows (non-zero result) never reaches it;
//  - input injected while a hook call is running is queued and comes back
//    through the hook after that call has returned; input injected outside a
//    hook call is delivered at once, inside the injecting call;
//  - a Caps Lock key-down that reaches the system flips the Caps Lock toggle;
//  - every key event carries a time stamp of its own (but see DeliverAt and
//    WineLockSyncThen), from a clock that lets no simulated time pass;
//  - the focused application is an edit control: Control + C copies its
//    selection to the clipboard, Control + X cuts it, Control + V replaces it
//    with the clipboard text (an empty selection copies and cuts nothing);
//    an 8-bit control trades CF_TEXT, a Unicode one CF_UNICODETEXT;
//  - the host learns of clipboard changes the way a clipboard listener does:
//    after the event that caused them has been handled, once per batch;
//  - work the library asks to run soon (a thread timer) runs after the
//    event that asked for it has been handled, before the listener hears of
//    clipboard changes;
//  - a hook procedure that opens the clipboard or injects input is recorded
//    as a misuse: on Windows a hook that waits too long is removed.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/handles.h"
#include "platform/input.h"

namespace sim {

struct PostedMessage {
  plat::WindowHandle window;
  unsigned message;
  uintptr_t wParam;
  intptr_t lParam;
};

// The modifiers the focused application sees held, as bits.
constexpr unsigned APP_LSHIFT = 1, APP_RSHIFT = 2, APP_LALT = 4, APP_RALT = 8, APP_LWIN = 16, APP_RWIN = 32,
                   APP_CONTROL = 64;

// A key event as the focused application received it, with the modifiers
// it saw held after it.
struct AppKey {
  unsigned vk;
  bool down;
  bool injected;
  unsigned modifiers = 0;
};

// The event record behind the hook's opaque event argument.
struct KeyEvent {
  unsigned vk;
  bool injected;
  uintptr_t extraInfo;
  uint32_t time = 0;
};

// Back to a fresh desktop: no hook, empty logs, an empty clipboard and
// application, no listener, no faults, tick 1000.
void Reset();

// Delivers one event from the physical keyboard (or, with `injected`, one
// that the system injected) through the hook chain, then any input the hook
// injected meanwhile. Returns true when the event reached the application.
bool Deliver(unsigned vk, uintptr_t message, bool injected = false, uintptr_t extraInfo = 0);
// The same with the time stamp `time`: a coarse clock gives events close
// together one.
bool DeliverAt(unsigned vk, uintptr_t message, uint32_t time, bool injected = false);
bool KeyDown(unsigned vk);
bool KeyUp(unsigned vk);
// Press and release.
void Tap(unsigned vk);
// What Wine's X11 driver sends for a key from the X server while the X
// server's Caps Lock is not the system's toggle (the hook swallowed the
// press that changed the X server's): a Caps Lock key-down and key-up of the
// keyboard's own, then the key's event, all three with the key's time
// stamp. Wine makes the toggle follow the X server's even when the hook
// swallows the pair. Returns true when the key's event reached the
// application.
bool WineLockSyncThen(unsigned vk, uintptr_t message);

// Calls the installed hook directly with any code, as Windows may; returns its result.
intptr_t CallHook(int code, uintptr_t message, unsigned vk);

// Hook state.
bool HookInstalled();
int HookInstallCalls();
plat::ModuleHandle HookModule();
void FailHookInstall(bool fail);
int NextHookCalls();

// Everything handed to SendKeyInputs, whether or not it was injected.
const std::vector<plat::KeyInput>& SentInputs();
int SendCalls();
// When set, SendKeyInputs injects nothing and returns 0.
void FailInjection(bool fail);

// What reached the focused application, in order.
const std::vector<AppKey>& AppKeys();
void ClearAppKeys();
bool CapsLockToggled();

// The focused application's text and selection (offsets in its characters:
// bytes or UTF-16 units, start <= end). Setting a text makes the control an
// 8-bit one (SetAppText) or a Unicode one (SetAppWideText), caret at the
// end, nothing selected.
void SetAppText(const std::string& text);
void SetAppWideText(const std::u16string& text);
void SelectInApp(size_t start, size_t end);
void SelectAllInApp();
const std::string& AppText();
const std::u16string& AppWideText();
// A rich-text control: its cut and copy put each of `forms` (a registered
// format's name and the selection's block in it, as the test writes it)
// beside its text, and its paste reads each of those formats before its
// text, as a rich editor takes the richest form it knows, keeping what it
// read (AppPastedForms). No forms: a plain edit control, the default.
using NamedForm = std::pair<std::string, std::string>;
void SetAppRichForms(std::vector<NamedForm> forms);
// What the latest paste read of each rich form, by name; a form it found no
// data for is absent.
const std::map<std::string, std::string>& AppPastedForms();
// The application takes its paste `ms` after the Control + V reached it
// (a slow program); 0, the default, at once. AdvanceTick lets the time pass.
void DelayAppPaste(uint32_t ms);
// The application's paste opens the clipboard twice: first to read
// `firstFormat` (0: every format it finds listed, one after the other),
// then `gapMs` later to read its own text, which is what it pastes.
// Off again with gapMs 0.
void ReadAppPasteTwice(unsigned firstFormat, uint32_t gapMs);
// A busy application: from its Control + V until `workMs` after its paste,
// it takes no other key and no selection; they wait in its queue, in order,
// behind the paste (-1: off, the default: keys are taken at once).
void MakeAppBusyWhilePasting(int32_t workMs);
// A selection the user makes in the application: at once when it is free,
// queued behind its paste while it is busy.
void SelectInAppWhenFree(size_t start, size_t end);

// Windows' processes: the library's window and any window given to
// SetWindowProcess belong to their process; every other window to the
// focused application's, 200.
void SetWindowProcess(plat::WindowHandle window, uint32_t process);

// A second clipboard listener in a process of its own, as a clipboard
// manager is: on every change it reads CF_UNICODETEXT with the clipboard
// opened with `window`, before the host's listener hears of it. Null: none.
void SetSecondListener(plat::WindowHandle window);
// A clipboard monitor in another process that reads CF_UNICODETEXT on every
// change, before the host's listener, with the clipboard opened with no
// window.
void SetWindowlessMonitor(bool on);

// The host's clipboard listener, as a WM_CLIPBOARDUPDATE handler: called after
// each top-level event (and by PumpHost) while the clipboard has changed since
// the last call.
void SetClipboardListener(std::function<void()> listener);
void PumpHost();

// Posted messages, in order.
const std::vector<PostedMessage>& Posted();
void ClearPosted();
// When off, posts succeed and are counted but not kept (for benchmarks).
void KeepPosts(bool keep);
int PostCount();

// The tick count goes up by one on every read, so stamps are distinguishable.
// AdvanceTick also lets what waits for that time happen (a delayed paste,
// the work of RunAfter), then the host's message loop runs.
void AdvanceTick(uint32_t ms);

// The foreground window (0x5000 in a fresh desktop) and processes: this one
// is 100, any other id is alive until EndProcess, which also removes the
// hook that process installed. ProcessAlive of 0 is false.
void SetForegroundWindow(plat::WindowHandle window);
void SetCurrentProcess(uint32_t id);
void EndProcess(uint32_t id);
// A window that does not answer (a hung program's).
void HangWindow(plat::WindowHandle window);

// The window plat::LibraryWindow gives the library.
inline const plat::WindowHandle LIBRARY_WINDOW = reinterpret_cast<plat::WindowHandle>(0x6000);

// The modifiers the application sees held now (APP_* bits).
unsigned AppModifiers();

// The desktop's changes as a watcher hears of them. A process's integrity
// level is MEDIUM_INTEGRITY unless SetProcessIntegrity says otherwise (-1:
// it cannot be read). ChangeDesktop with FOREGROUND also makes `window` the
// foreground window.
constexpr int32_t MEDIUM_INTEGRITY = 0x2000;
constexpr int32_t HIGH_INTEGRITY = 0x3000;
void SetProcessIntegrity(uint32_t processId, int32_t level);
bool DesktopWatched();
void ChangeDesktop(plat::DesktopChange change, plat::WindowHandle window = nullptr);

// Runs what the library asked to run soon; the desktop does so itself after
// every top-level event.
void RunSoonWork();
int SoonRequests();

// What a hook procedure did that it must not, one line each.
const std::vector<std::string>& HookMisuses();
// True while the hook procedure is being called.
bool InsideHook();

}  // namespace sim
