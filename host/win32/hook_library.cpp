// Loading CorvellaHook.dll by its export names, and reading its stores with
// the one-copy-outstanding rule kept.
#include "host/win32/hook_library.h"

#include <vector>

#include "host/win32/host_app_text.h"

namespace host {

bool HookLibrary::Load(const std::string& path, std::string& error) {
  Unload();
  UniqueModule owned(LoadLibraryW(Wide(path).c_str()));
  if (!owned) {
    error = path + " could not be loaded (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  HMODULE module = owned.get();
  std::string missing;
  // GetProcAddress's FARPROC as a plain function pointer; the detour through
  // void(*)() is the cast that compilers accept without a warning.
  FindHookExports(
      *this, [module](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); },
      [&missing](const char* name) { missing += missing.empty() ? name : std::string(", ") + name; });
  if (!missing.empty()) {
    error = path + " lacks " + missing;
    Unload();
    return false;
  }
  module_ = std::move(owned);
  return true;
}

void HookLibrary::Unload() {
  module_.reset();
  static_cast<HookExports&>(*this) = HookExports{};
}

std::optional<std::string> HookLibrary::Read(int id) const {
  if (!module_) return std::nullopt;
  return Returned(GetBufferData(id)).Text();
}

void HookLibrary::Write(int id, const std::string& text) const {
  if (!module_) return;
  // The library copies the text and keeps no pointer; it only lacks const.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  SetBufferData(id, copy.data());
}

std::optional<std::wstring> HookLibrary::ReadWide(int id) const {
  if (!module_) return std::nullopt;
  return Returned(GetBufferDataW(id)).Text();
}

void HookLibrary::WriteWide(int id, const std::wstring& text) const {
  if (module_) SetBufferDataW(id, text.c_str());
}

}  // namespace host
