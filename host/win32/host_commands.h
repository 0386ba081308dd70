// The host's own commands: the store and plug-in menus of the hot keys, a
// plug-in run on a cut selection, the window shown and hidden, the stores
// cleared; and the popup menus they and the notification area use, which
// give the keyboard back to the application they act on.
#pragma once
#include <windows.h>

#include <string>

#include "host/win32/hook_library.h"
#include "host/win32/host_view.h"
#include "host/win32/kept_stores.h"
#include "host/win32/owned.h"
#include "host/win32/plugin_set.h"
#include "host/win32/plugin_wait.h"

namespace host {

class HostCommands {
 public:
  // The application that had the keyboard when a command came: where the
  // menu pops up and where the result is pasted.
  struct Target {
    HWND foreground = nullptr;
    HWND focus = nullptr;
    POINT caret = {0, 0};
    bool hasCaret = false;
  };

  HostCommands(const HookLibrary& hook, PluginSet& plugins, HostView& view, KeptStores& stores)
      : hook_(hook), plugins_(plugins), view_(view), stores_(stores) {}
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;

  // The window that owns the menus.
  void Begin(HWND window) { window_ = window; }

  // Caps+F1 and Caps+F2: the stores from `firstId` on as a menu, the chosen
  // one pasted.
  void PasteStoreMenu(int firstId, const char* what, const char* command);
  // Caps+Space and Caps+E: the plug-ins as a menu, the chosen one run on
  // the clipboard's text.
  void PluginMenu(const char* command, const char* source);
  // Caps+F3 ... F8: the plug-in of `slot` on the text just cut.
  void RunOnCutSelection(int slot);
  // Caps+F11.
  void ToggleWindow();
  // The menu's Clear history and buffers, once the user confirms.
  void ClearStores(bool hotKeysOn);

  // Pops `menu` up near the target's caret and returns the chosen id, 0 for
  // none. Takes the menu and destroys it when it closes.
  int ChooseFromMenu(UniqueMenu menu, const Target& target);
  // Whether a popup menu of the host is up at the moment.
  bool menuOpen() const { return menuOpen_; }

  // The application in front now, and the same in front again (waited for)
  // before a paste into it.
  Target CaptureTarget() const;
  void RestoreTarget(const Target& target) const;

 private:
  void ShowNotice(const Target& target, const std::string& text);
  // Plug-in `index` on the clipboard's text (`input` its 8-bit form), on the
  // plug-in's road; the answer pasted, or the cut text put back.
  void RunPlugin(std::size_t index, const std::string& input, bool inputWasCut, const Target* target);
  template <class String>
  void RunOnRoad(std::size_t index, const String& input, bool inputWasCut, const Target* target);
  // True, and the user told, when a plug-in's call is running already.
  bool RefusedWhileCalling(const std::string& command);

  const HookLibrary& hook_;
  PluginSet& plugins_;
  HostView& view_;
  KeptStores& stores_;
  HWND window_ = nullptr;
  bool menuOpen_ = false;
};

}  // namespace host
