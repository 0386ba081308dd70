// What the main window shows: the status line, the log, the two stores and
// the plug-ins, each kept as text (UTF-8) so that the tests can read it
// too, and shown as UTF-16 with every character.
#pragma once
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "host/win32/hook_library.h"
#include "host/win32/host_layout.h"
#include "host/win32/plugin_set.h"

namespace host {

class HostView {
 public:
  HostView(const HostLayout& layout, const HookLibrary& hook, const PluginSet& plugins)
      : layout_(layout), hook_(hook), plugins_(plugins) {}
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  // A line at the end of the log; the oldest go beyond LOG_LINES.
  void Log(const std::string& line);
  void SetStatus(const std::string& text);
  // The lists again from the library and the plug-in set.
  void RefreshHistory();
  void RefreshBuffers();
  void ShowPlugins();
  // A new run: an empty log, no history shown yet.
  void Clear();

  const std::deque<std::string>& log() const { return log_; }
  const std::string& status() const { return status_; }

 private:
  const HostLayout& layout_;
  const HookLibrary& hook_;
  const PluginSet& plugins_;
  std::string status_;
  std::deque<std::string> log_;
  std::vector<std::string> shownHistory_;
};

}  // namespace host
