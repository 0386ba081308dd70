// The plug-ins of one folder: every DLL there that exports GetTitle,
// ProcessBuffer and FreeBuffer, in the order of their titles. A plug-in
// that also exports ProcessBufferW and FreeBufferW is given every text by
// that pair, as UTF-16.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_logic.h"
#include "host/win32/owned.h"
#include "plugins/contract/plugin_contract.h"

namespace host {

struct Plugin {
  UniqueModule module;
  GetTitleFn GetTitle = nullptr;
  ProcessBufferFn ProcessBuffer = nullptr;
  FreeBufferFn FreeBuffer = nullptr;
  // Both or neither: a plug-in with half of the pair takes 8-bit text.
  ProcessBufferWFn ProcessBufferW = nullptr;
  FreeBufferWFn FreeBufferW = nullptr;
  PluginName name;  // title as GetTitle gave it at load, and the file name, both UTF-8
};

class PluginSet {
 public:
  PluginSet() = default;
  ~PluginSet() { Unload(); }
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Loads the plug-ins of `folder` (UTF-8); one line per file tried goes to `log`.
  void Load(const std::string& folder, std::vector<std::string>& log);
  void Unload();

  std::size_t size() const { return plugins_.size(); }
  const Plugin& operator[](std::size_t i) const { return plugins_[i]; }

  // Runs plug-in `i` on `text`. The answer is copied and the plug-in's block
  // handed back to its own FreeBuffer, once, before this returns; nullopt
  // when the plug-in answered null.
  std::optional<std::string> Run(std::size_t i, const std::string& text) const;
  // True when plug-in `i` takes UTF-16 text; RunWide is its road.
  bool TakesUnicode(std::size_t i) const { return i < plugins_.size() && plugins_[i].ProcessBufferW != nullptr; }
  std::optional<std::wstring> RunWide(std::size_t i, const std::wstring& text) const;

 private:
  std::vector<Plugin> plugins_;
};

}  // namespace host
