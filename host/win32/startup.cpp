// Settings: defaults, then CorvellaHost.ini, then the command line.
#include "host/win32/startup.h"

#include <windows.h>

#include <cstring>

namespace host {
namespace {

constexpr char INI_SECTION[] = "Corvella";
// A default that no INI value can be, to tell a missing key from an empty one.
constexpr char UNSET[] = "\x7f";

std::optional<std::string> IniString(const std::string& file, const char* key) {
  char value[MAX_PATH * 2];
  GetPrivateProfileStringA(INI_SECTION, key, UNSET, value, sizeof value, file.c_str());
  if (strcmp(value, UNSET) == 0) return std::nullopt;
  return std::string(value);
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return (n > 0 && n < sizeof full) ? std::string(full) : path;
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return ".\\";
  return FolderOf(path);
}

Startup PrepareStartup(const std::vector<std::string>& args) {
  Startup startup;
  Options options;
  startup.error = ParseArguments(args, options);
  if (!startup.error.empty()) return startup;
  startup.help = options.help;
  startup.version = options.version;
  startup.exit = options.exit;
  if (options.help || options.version || options.exit) return startup;

  const std::string program = ProgramFolder();
  const std::string ini = options.iniFile ? FullPath(*options.iniFile) : program + "CorvellaHost.ini";
  std::vector<std::string>& log = startup.config.startupLog;
  IniValues values;
  if (Exists(ini)) {
    // Both keys are read as text: GetPrivateProfileInt turns every negative
    // number into 0, and a negative tab size is how tabs are asked for.
    values.tabSize = IniString(ini, "TabSize");
    values.pluginFolder = IniString(ini, "PluginFolder");
    values.window = IniString(ini, "Window");
    values.restoreClipboard = IniString(ini, "RestoreClipboard");
    values.rememberStores = IniString(ini, "RememberStores");
    log.push_back("Settings from " + ini);
  } else if (options.iniFile) {
    startup.error = "the settings file " + ini + " does not exist";
    return startup;
  }
  if (values.pluginFolder && !values.pluginFolder->empty())
    values.pluginFolder = FullPath(ResolvePath(FolderOf(ini), *values.pluginFolder));
  if (options.pluginFolder) options.pluginFolder = FullPath(*options.pluginFolder);

  HostConfig& config = startup.config;
  config.settings = ResolveSettings(options, values, log);
  config.pluginFolder = config.settings.pluginFolder.empty() ? program : config.settings.pluginFolder;
  config.hookPath = program + "CorvellaHook.dll";
  config.programFolder = program;
  config.iniPath = ini;
  config.storesPath = FolderOf(ini) + STORES_FILE_NAME;
  return startup;
}

void ShowText(const std::string& text, bool isError) {
  HANDLE out = GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out && out != INVALID_HANDLE_VALUE &&
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size())
    return;
  MessageBoxA(nullptr, text.c_str(), "Corvella", MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace host
