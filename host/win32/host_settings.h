// The settings the user changes while the host runs: the fields of the
// window, the settings file and the Run entry, each used at once and kept
// for the next start. It holds the configuration the host runs with.
#pragma once
#include <windows.h>

#include <string>

#include "host/win32/hook_library.h"
#include "host/win32/host_config.h"
#include "host/win32/host_layout.h"
#include "host/win32/host_view.h"
#include "host/win32/kept_stores.h"
#include "host/win32/plugin_set.h"

namespace host {

class HostSettings {
 public:
  HostSettings(const HookLibrary& hook, PluginSet& plugins, KeptStores& stores, const HostLayout& layout,
               HostView& view)
      : hook_(hook), plugins_(plugins), stores_(stores), layout_(layout), view_(view) {}
  HostSettings(const HostSettings&) = delete;
  HostSettings& operator=(const HostSettings&) = delete;

  // A new run of `window` with `config`.
  void Begin(HWND window, const HostConfig& config);
  const HostConfig& config() const { return config_; }

  // The window's place, for the next start.
  void SavePlacement();
  void ToggleAutostart();
  void OpenSettingsFile();
  // The fields' Apply buttons (or Enter in them) and the check boxes.
  void ApplyTabSize(bool hotKeysOn);
  void ApplyPluginFolder();
  void BrowseForPluginFolder();
  void ApplyRestoreClipboard(bool hotKeysOn);
  void ApplyRememberStores();
  // A later start, with settings file `iniPath`, handed over to this host:
  // when that file is not this host's, the user is told which one stays.
  void StartedAgainWith(const std::string& iniPath);

 private:
  bool Save(const char* key, const std::string& value, const char* what);
  void SaveChanged(const char* key, const std::string& value, const char* what);
  void Refuse(const std::string& message, int control, const std::string& keep);

  const HookLibrary& hook_;
  PluginSet& plugins_;
  KeptStores& stores_;
  const HostLayout& layout_;
  HostView& view_;
  HWND window_ = nullptr;
  HostConfig config_;
};

}  // namespace host
