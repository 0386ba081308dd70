// Plug-in discovery and one plug-in run, with the block ownership of the
// plug-in contract: the answer lives on the plug-in's heap and goes back to
// that plug-in's FreeBuffer, never to ours.
#include "host/win32/plugin_set.h"

#include <algorithm>

#include "host/win32/host_app_text.h"

namespace host {
namespace {

template <class Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string Folder(const std::string& folder) {
  if (folder.empty()) return ".\\";
  const char last = folder.back();
  return (last == '\\' || last == '/') ? folder : folder + "\\";
}

}  // namespace

void PluginSet::Load(const std::string& folder, std::vector<std::string>& log) {
  Unload();
  const std::string dir = Folder(folder);
  WIN32_FIND_DATAW found;
  const UniqueFind search = FindFirst(Wide(dir + "*.dll").c_str(), found);
  if (!search) {
    log.push_back("No DLL in " + dir);
    return;
  }
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // "*.dll" also matches longer extensions through their short names, so
    // the pattern is only a first sieve.
    const std::string file = Utf8(found.cFileName);
    if (!IsPluginCandidate(file)) continue;
    // The folder's own DLLs come first in the search: a plug-in that needs
    // a helper DLL may keep it beside itself.
    Plugin p;
    p.module.reset(LoadLibraryExW(Wide(dir + file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!p.module) {
      log.push_back("Skipped " + file + ": it does not load (error " + std::to_string(GetLastError()) + ")");
      continue;
    }
    HMODULE module = p.module.get();
    p.GetTitle = Export<GetTitleFn>(module, "GetTitle");
    p.ProcessBuffer = Export<ProcessBufferFn>(module, "ProcessBuffer");
    p.FreeBuffer = Export<FreeBufferFn>(module, "FreeBuffer");
    if (!p.GetTitle || !p.ProcessBuffer || !p.FreeBuffer) {
      log.push_back("Skipped " + file + ": not a plug-in (no GetTitle, ProcessBuffer and FreeBuffer)");
      continue;
    }
    p.ProcessBufferW = Export<ProcessBufferWFn>(module, "ProcessBufferW");
    p.FreeBufferW = Export<FreeBufferWFn>(module, "FreeBufferW");
    if (!p.ProcessBufferW != !p.FreeBufferW) {
      // Without its other half the pair cannot be used safely: a block from
      // ProcessBufferW could not be given back.
      log.push_back("Plug-in " + file + " exports only one of ProcessBufferW and FreeBufferW; it is given 8-bit text");
      p.ProcessBufferW = nullptr;
      p.FreeBufferW = nullptr;
    }
    // The contract's title is 8-bit text in the ANSI code page.
    const char* title = p.GetTitle();
    p.name.title = (title && *title) ? OneLine(FromAnsi(title).c_str(), 200) : file;
    p.name.file = file;
    plugins_.push_back(std::move(p));
  } while (FindNextFileW(search.get(), &found));

  std::stable_sort(plugins_.begin(), plugins_.end(),
                   [](const Plugin& a, const Plugin& b) { return PluginBefore(a.name, b.name); });
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const std::string key = SlotKey(i);
    log.push_back("Plug-in " + std::to_string(i + 1) + ": " + plugins_[i].name.title + " (" + plugins_[i].name.file +
                  (key.empty() ? ")" : "; " + key + ")"));
  }
}

void PluginSet::Unload() { plugins_.clear(); }

std::optional<std::string> PluginSet::Run(std::size_t i, const std::string& text) const {
  if (i >= plugins_.size()) return std::nullopt;
  const Plugin& p = plugins_[i];
  // Copied, and the block handed back to the plug-in's own FreeBuffer.
  return ReturnedCopy(p.ProcessBuffer(text.c_str()), p.FreeBuffer).Text();
}

std::optional<std::wstring> PluginSet::RunWide(std::size_t i, const std::wstring& text) const {
  if (!TakesUnicode(i)) return std::nullopt;
  const Plugin& p = plugins_[i];
  return ReturnedCopy(p.ProcessBufferW(text.c_str()), p.FreeBufferW).Text();
}

}  // namespace host
