// The host's wait for a plug-in's call: its window and hot keys keep
// working meanwhile (the message loop runs on), and a call that takes longer
// than about a second says so in the status line and in a small notice by
// the mouse pointer, and can be given up with Escape, which is the host's
// hot key for as long as that notice is up. The host ending meanwhile (Exit,
// --exit, a log-off) ends the wait too.
#pragma once
#include <windows.h>

#include <string>

#include "host/win32/host_view.h"
#include "host/win32/owned.h"
#include "host/win32/plugin_set.h"

namespace host {

class PluginWait {
 public:
  // `title` names the plug-in in what the user is told.
  PluginWait(HWND window, HostView& view, std::string title) : window_(window), view_(view), title_(std::move(title)) {}
  ~PluginWait() { Quiet(); }
  PluginWait(const PluginWait&) = delete;
  PluginWait& operator=(const PluginWait&) = delete;

  // The CallWaiter of PluginSet::Call.
  WaitEnd operator()(HANDLE done);

  // The notice's text, "Plug-in "<title>" is working (Escape gives it up)".
  static std::string WorkingText(const std::string& title);

 private:
  // The status line, the notice and Escape once the call has taken a while.
  void ShowWorking();
  // All of that undone, the status line as it was.
  void Quiet();

  HWND window_;
  HostView& view_;
  std::string title_;
  bool working_ = false;
  bool escapeRegistered_ = false;
  std::string statusBefore_;
  UniqueWindow notice_;
};

}  // namespace host
