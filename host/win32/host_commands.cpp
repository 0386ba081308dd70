// The host's own commands and their menus; see host_commands.h. The
// application they act on keeps the keyboard before and after.
#include "host/win32/host_commands.h"

#include "host/win32/clipboard_text.h"
#include "host/win32/host_app_text.h"

#include <cstring>
#include <functional>

namespace host {
namespace {

constexpr std::size_t MENU_LABEL_CHARS = 60;
// How long a command waits for the application it pastes into to be in
// front again after a menu; beyond it the paste goes ahead as it is.
constexpr DWORD FOREGROUND_WAIT_MS = 500;
// A plug-in without the Unicode pair takes 8-bit text; a text that the code
// page cannot hold would lose characters on the way.
constexpr char NOT_FOR_PLUGINS[] =
    "the text holds characters that the ANSI code page cannot hold; this plug-in takes 8-bit text only, so it was "
    "not run";

}  // namespace

HostCommands::Target HostCommands::CaptureTarget() const {
  Target target;
  target.foreground = GetForegroundWindow();
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = target.foreground ? GetWindowThreadProcessId(target.foreground, nullptr) : 0;
  if (thread && GetGUIThreadInfo(thread, &info)) {
    target.focus = info.hwndFocus;
    if (info.hwndCaret) {
      target.caret = {info.rcCaret.left, info.rcCaret.bottom};
      target.hasCaret = ClientToScreen(info.hwndCaret, &target.caret) != FALSE;
    }
  }
  return target;
}

void HostCommands::RestoreTarget(const Target& target) const {
  if (!target.foreground || !IsWindow(target.foreground)) return;
  SetForegroundWindow(target.foreground);
  // The library pastes into, and hands its text only to, the process of the
  // window in front at the moment of the paste. Windows has the new window
  // in front when SetForegroundWindow returns; Wine only once the window's
  // own thread has taken the activation, with no window in front until
  // then. Waited for, answering only sent messages (the keyboard hook's
  // calls among them), so that no other command of the host runs meanwhile.
  const DWORD start = GetTickCount();
  while (GetForegroundWindow() != target.foreground && GetTickCount() - start < FOREGROUND_WAIT_MS) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    MSG sent;
    PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  // An application of another thread puts its focus back itself when it is
  // activated again; a window of our own thread gets it from us.
  if (target.focus && IsWindow(target.focus) &&
      GetWindowThreadProcessId(target.focus, nullptr) == GetCurrentThreadId())
    SetFocus(target.focus);
}

int HostCommands::ChooseFromMenu(UniqueMenu menu, const Target& target) {
  POINT at = target.caret;
  if (!target.hasCaret) GetCursorPos(&at);
  menuOpen_ = true;
  // A popup menu only gets the keyboard and closes on a click elsewhere
  // when its owner is the foreground window; the WM_NULL afterwards lets
  // the next menu of a background owner open properly (documented Win32
  // behaviour of TrackPopupMenu).
  SetForegroundWindow(window_);
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window_,
                     nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  menuOpen_ = false;
  return chosen;
}

void HostCommands::ShowNotice(const Target& target, const std::string& text) {
  view_.Log(text);
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 1, Wide(MenuEscape(text)).c_str());
  ChooseFromMenu(std::move(menu), target);
  RestoreTarget(target);
}

void HostCommands::PasteStoreMenu(int firstId, const char* what, const char* command) {
  if (menuOpen_) return;
  const Target target = CaptureTarget();
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  int items = 0;
  for (int k = 0; k < 9; ++k) {
    const std::optional<std::wstring> text = hook_.ReadWide(firstId + k);
    // An empty text is an empty store: what "Clear" leaves behind.
    if (!text || text->empty()) continue;
    AppendMenuW(menu.get(), MF_STRING, firstId + k, Wide(MenuItemText(k, Label(text, MENU_LABEL_CHARS))).c_str());
    ++items;
  }
  if (items == 0) {
    menu.reset();
    ShowNotice(target, std::string(command) + ": the " + what + " are empty");
    return;
  }
  const int chosen = ChooseFromMenu(std::move(menu), target);
  if (chosen == 0) {
    view_.Log(std::string(command) + ": nothing chosen");
    RestoreTarget(target);
    return;
  }
  RestoreTarget(target);
  view_.Log(std::string(command) + ": pasted " + Quote(Label(hook_.ReadWide(chosen), 200)));
  hook_.PasteBuffer(chosen);
}

void HostCommands::PluginMenu(const char* command, const char* source) {
  if (menuOpen_ || RefusedWhileCalling(command)) return;
  const Target target = CaptureTarget();
  if (plugins_.size() == 0) {
    ShowNotice(target, std::string(command) + ": no plug-ins loaded");
    return;
  }
  const std::optional<std::string> input = hook_.Read(CLIPBOARD_ID);
  if (!input) {
    ShowNotice(target, std::string(command) + ": " + source + " holds no text");
    return;
  }
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    AppendMenuW(menu.get(), MF_STRING, i + 1,
                Wide(MenuItemText(i, OneLine(plugins_[i].name.title.c_str(), MENU_LABEL_CHARS), SlotKey(i))).c_str());
  const int chosen = ChooseFromMenu(std::move(menu), target);
  if (chosen == 0) {
    view_.Log(std::string(command) + ": nothing chosen");
    RestoreTarget(target);
    return;
  }
  if (!plugins_.TakesUnicode(chosen - 1) && !ClipboardTextFitsAnsiCodePage()) {
    view_.SetStatus(std::string(command) + ": " + NOT_FOR_PLUGINS);
    ShowNotice(target, std::string(command) + ": " + NOT_FOR_PLUGINS);
    return;
  }
  RunPlugin(static_cast<std::size_t>(chosen - 1), *input, false, &target);
}

void HostCommands::RunOnCutSelection(int slot) {
  const std::string key = "Caps+F" + std::to_string(3 + slot);
  const std::optional<std::string> input = hook_.Read(CLIPBOARD_ID);
  if (!input) {
    view_.Log(key + ": the clipboard holds no text after the cut");
    return;
  }
  // The clipboard still holds the cut text, whole: putting it back is a
  // paste of the clipboard as it is, never of its 8-bit form.
  if (RefusedWhileCalling(key)) {
    view_.Log(key + ": the cut text is put back");
    hook_.PasteBuffer(CLIPBOARD_ID);
    return;
  }
  if (slot < 0 || static_cast<std::size_t>(slot) >= plugins_.size()) {
    view_.Log(key + ": no plug-in in this slot; the cut text is put back");
    hook_.PasteBuffer(CLIPBOARD_ID);
    return;
  }
  if (!plugins_.TakesUnicode(slot) && !ClipboardTextFitsAnsiCodePage()) {
    view_.SetStatus(key + ": " + NOT_FOR_PLUGINS);
    view_.Log(key + ": " + NOT_FOR_PLUGINS + "; the cut text is put back");
    hook_.PasteBuffer(CLIPBOARD_ID);
    return;
  }
  RunPlugin(static_cast<std::size_t>(slot), *input, true, nullptr);
}

namespace {

// The two roads of the plug-in contract as the host carries them: the bytes
// that go to the runner, the text they stand for in the log (UTF-8), and the
// answer put on the clipboard.
std::string RoadBytes(const std::string& text) { return text; }
std::string RoadBytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}
void FromRoadBytes(const std::string& bytes, std::string& text) { text = bytes; }
void FromRoadBytes(const std::string& bytes, std::wstring& text) {
  text.assign(bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
}
// The 8-bit road's texts are in the ANSI code page; the log is UTF-8.
std::string Shown(const std::string& text) { return FromAnsi(text); }
std::string Shown(const std::wstring& text) { return Utf8(text); }
void PutOnClipboard(const HookLibrary& hook, const std::string& text) { hook.Write(CLIPBOARD_ID, text); }
void PutOnClipboard(const HookLibrary& hook, const std::wstring& text) { hook.WriteWide(CLIPBOARD_ID, text); }
// Whether the clipboard holds `text` still.
bool ClipboardHolds(const HookLibrary& hook, const std::string& text) {
  return hook.ReadWide(CLIPBOARD_ID) == WideFromAnsi(text);
}
bool ClipboardHolds(const HookLibrary& hook, const std::wstring& text) { return hook.ReadWide(CLIPBOARD_ID) == text; }

// What the user is told when a call failed; empty when it did not.
std::string FailureText(const std::string& title, const PluginResult& result) {
  const std::string plugin = "Plug-in \"" + title + "\" ";
  switch (result.outcome) {
    case PluginOutcome::CRASHED:
      return plugin + "crashed";
    case PluginOutcome::GIVEN_UP:
      return plugin + "did not answer; its call was given up";
    case PluginOutcome::GARBAGE:
      return plugin + "gave an answer that cannot be read";
    case PluginOutcome::TOO_LARGE:
      return plugin + "gave an answer that cannot be read: it is longer than " +
             std::to_string(PIPE_TEXT_LIMIT >> 20) + " MiB";
    case PluginOutcome::NOT_STARTED:
      return plugin + "could not be started: " + result.detail;
    default:
      return std::string();
  }
}

}  // namespace

bool HostCommands::RefusedWhileCalling(const std::string& command) {
  if (!plugins_.calling()) return false;
  view_.Log(command + ": a plug-in is still working (Escape gives it up)");
  return true;
}

void HostCommands::RunPlugin(std::size_t index, const std::string& input, bool inputWasCut, const Target* target) {
  if (!plugins_.TakesUnicode(index)) return RunOnRoad(index, input, inputWasCut, target);
  // The Unicode road: the clipboard's text with every character, and the
  // answer put back on the clipboard as it came.
  std::optional<std::wstring> wide = hook_.ReadWide(CLIPBOARD_ID);
  if (!wide) wide = WideFromAnsi(input);
  RunOnRoad(index, *wide, inputWasCut, target);
}

template <class String>
void HostCommands::RunOnRoad(std::size_t index, const String& input, bool inputWasCut, const Target* target) {
  const std::string fullTitle = plugins_[index].name.title;
  const std::string title = OneLine(fullTitle.c_str(), LOG_QUOTE_CHARS);
  PluginResult result;
  {
    PluginWait wait(window_, view_, fullTitle);
    result = plugins_.Call(index, RoadBytes(input), std::ref(wait));
  }
  // The host is ending: nothing of it may be touched any more.
  if (result.outcome == PluginOutcome::HOST_ENDING) return;
  String answer;
  if (result.outcome == PluginOutcome::ANSWER) FromRoadBytes(result.text, answer);
  const auto reply = PlanReply(input, result.outcome == PluginOutcome::ANSWER ? &answer : nullptr, inputWasCut);
  const std::string shown = Quote(Shown(input));
  const std::string failure = FailureText(fullTitle, result);
  if (!failure.empty()) {
    // As when a plug-in answers null: a cut selection goes back as it was,
    // and nothing else is pasted or changed.
    const std::string said = failure + (inputWasCut ? "; the cut text is put back" : "; nothing was pasted");
    view_.SetStatus(said);
    view_.Log(said);
  } else {
    switch (reply.kind) {
      case ReplyKind::ANSWER:
        view_.Log(title + ": " + shown + " -> " + Quote(Shown(reply.text)));
        break;
      case ReplyKind::UNCHANGED:
        view_.Log(title + ": ran on " + shown + (inputWasCut ? "; text put back" : "; nothing to paste"));
        break;
      case ReplyKind::NO_ANSWER:
        view_.Log(title + ": no answer for " + shown + (inputWasCut ? "; the cut text is put back" : ""));
        break;
    }
  }
  if (target) RestoreTarget(*target);
  if (!reply.paste) return;
  if (!reply.putBack) {
    PutOnClipboard(hook_, reply.text);
  } else if (!ClipboardHolds(hook_, input)) {
    // A call that took longer than the library keeps a cut for its paste:
    // the user's clipboard is back on it, and the cut text goes back from
    // the host's own copy (the library gives that clipboard back again
    // after this paste).
    PutOnClipboard(hook_, input);
  }
  hook_.PasteBuffer(CLIPBOARD_ID);
}

void HostCommands::ToggleWindow() {
  if (IsWindowVisible(window_)) {
    ShowWindow(window_, SW_HIDE);
    view_.Log("Window hidden (Caps+F11 shows it)");
  } else {
    // Shown without taking the keyboard from the application in use.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    view_.Log("Window shown");
  }
}

void HostCommands::ClearStores(bool hotKeysOn) {
  if (!hotKeysOn) return;
  const std::string kept = stores_.writable() ? "\n\nThe kept copy in " + stores_.path() + " is emptied too." : "";
  const std::string question =
      "Clear all nine history entries and all nine numbered buffers?" + kept + "\n\nThis cannot be undone.";
  if (Ask(window_, question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
    view_.Log("Clear history and buffers: not confirmed; nothing cleared");
    return;
  }
  // The library has no empty store to set, only an empty text, which every
  // part of the host takes as an empty store.
  for (std::size_t i = 0; i < STORE_COUNT; ++i) hook_.WriteWide(StoreIdAt(i), std::wstring());
  stores_.Cleared();
  view_.RefreshHistory();
  view_.RefreshBuffers();
  view_.Log("History and buffers cleared");
}

}  // namespace host
