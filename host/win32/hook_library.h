// CorvellaHook.dll as the host sees it: the exports of the one list in
// contract/hook_exports.h, found by their MSVC-decorated names, nothing
// linked at build time.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "contract/hook_exports.h"
#include "host/win32/owned.h"

namespace host {

// The exports are the HookExports pointers, null while nothing is loaded.
class HookLibrary : public HookExports {
 public:
  HookLibrary() = default;
  ~HookLibrary() { Unload(); }
  HookLibrary(const HookLibrary&) = delete;
  HookLibrary& operator=(const HookLibrary&) = delete;

  // Loads the DLL at `path` (UTF-8); true only when every export is there.
  // On failure `error` says what was missing and nothing stays loaded.
  bool Load(const std::string& path, std::string& error);
  void Unload();
  bool loaded() const { return module_ != nullptr; }

  // The text of store `id`, given back to the library at once, so that the
  // library never holds more than the one copy it allows outstanding. The
  // 8-bit form is in the ANSI code page, for the plug-ins' 8-bit road only;
  // whatever is shown comes from the wide one.
  std::optional<std::string> Read(int id) const;
  void Write(int id, const std::string& text) const;
  // The same with every character: the library's wide store exports.
  std::optional<std::wstring> ReadWide(int id) const;
  void WriteWide(int id, const std::wstring& text) const;

 private:
  // A copy the library returned, handed back to its FreeBufferData when the
  // owner ends.
  template <class Char>
  auto Returned(Char* copy) const {
    const auto release = FreeBufferData;
    return ReturnedCopy(copy, [release](Char*) { release(); });
  }

  UniqueModule module_;
};

}  // namespace host
