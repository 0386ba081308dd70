// The settings the user changes while the host runs; see host_settings.h.
#include "host/win32/host_settings.h"

#include <shellapi.h>
#include <shlobj.h>

#include "host/win32/desktop_shell.h"
#include "host/win32/host_app_text.h"
#include "host/win32/owned.h"
#include "host/win32/settings_file.h"
#include "host/win32/startup.h"

namespace host {
namespace {

// The folder dialog opens at the folder in use.
int CALLBACK OpenAtFolder(HWND dialog, UINT message, LPARAM, LPARAM folder) {
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, folder);
  return 0;
}

}  // namespace

void HostSettings::Begin(HWND window, const HostConfig& config) {
  window_ = window;
  config_ = config;
}

bool HostSettings::Save(const char* key, const std::string& value, const char* what) {
  std::string error;
  bool converted = false;
  if (SettingsFile(config_.iniPath).Write(key, value, error, &converted)) {
    if (converted)
      view_.Log(config_.iniPath + " is kept as UTF-16 from now on: it holds a value that the ANSI code page cannot");
    return true;
  }
  view_.Log(std::string(what) + " is in use but could not be saved to " + config_.iniPath + " (" + error + ")");
  return false;
}

void HostSettings::SaveChanged(const char* key, const std::string& value, const char* what) {
  // The user changed it and expects it back at the next start: say so when
  // it will not be.
  if (!Save(key, value, what))
    Ask(window_,
        std::string(what) + " is in use now but could not be saved to " + config_.iniPath +
            "; the next start will not have it.",
        MB_OK | MB_ICONWARNING);
}

void HostSettings::SavePlacement() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window_, &placement)) return;
  const RECT& r = placement.rcNormalPosition;
  const WindowRect rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  config_.settings.window = rect;
  Save("Window", FormatWindowRect(rect), "The window's place");
}

void HostSettings::ToggleAutostart() {
  const bool on = !AutostartEnabled();
  // Started at logon with the settings it runs with now.
  const std::string defaultIni = config_.programFolder + "CorvellaHost.ini";
  const bool otherIni =
      !config_.iniPath.empty() && lstrcmpiW(Wide(config_.iniPath).c_str(), Wide(defaultIni).c_str()) != 0;
  std::string error;
  if (!SetAutostart(on, error, otherIni ? Wide(config_.iniPath) : std::wstring())) {
    view_.Log("Start with Windows could not be changed: " + error);
    Ask(window_, "Start with Windows could not be changed:\n" + error, MB_OK | MB_ICONWARNING);
    return;
  }
  view_.Log(on ? "Starts with Windows" : "No longer starts with Windows");
}

void HostSettings::OpenSettingsFile() {
  if (config_.iniPath.empty()) return;
  // A file that is not there yet is written with what is in use, so that
  // the editor shows every setting there is.
  if (!SettingsFile(config_.iniPath).exists()) {
    Save("TabSize", std::to_string(config_.settings.tabSize), "The tab size");
    Save("PluginFolder", config_.settings.pluginFolder, "The plug-in folder");
  }
  const auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, L"open", Wide(config_.iniPath).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) {
    view_.Log("The settings file " + config_.iniPath + " cannot be opened (error " + std::to_string(rc) + ")");
    return;
  }
  view_.Log("Opened " + config_.iniPath + "; changes there take effect at the next start");
}

void HostSettings::Refuse(const std::string& message, int control, const std::string& keep) {
  SetText(layout_.control(control), keep);
  view_.Log(message);
  Ask(window_, message, MB_OK | MB_ICONWARNING);
  SetFocus(layout_.control(control));
}

void HostSettings::ApplyTabSize(bool hotKeysOn) {
  const std::string text = TextOf(layout_.control(ID_TAB_SIZE));
  long n = 0;
  if (!ParseTabSize(text, n)) {
    Refuse("The tab size \"" + text + "\" is not a whole number from " + std::to_string(MIN_TAB_SIZE) + " to " +
               std::to_string(MAX_TAB_SIZE) + " (N > 0: N spaces, N < 0: N tabs). The tab size stays " +
               std::to_string(config_.settings.tabSize) + ".",
           ID_TAB_SIZE, std::to_string(config_.settings.tabSize));
    return;
  }
  config_.settings.tabSize = n;
  SetText(layout_.control(ID_TAB_SIZE), std::to_string(n));
  if (hotKeysOn) {
    hook_.SetTabSize(n);
    view_.SetStatus("Hot keys on: hold Caps Lock. Indent unit: " + TabSizeText(n) + ".");
  }
  view_.Log("Tab size set to " + std::to_string(n) + " (" + TabSizeText(n) + ")");
  SaveChanged("TabSize", std::to_string(n), "The tab size");
}

void HostSettings::ApplyPluginFolder() {
  const std::string text = TextOf(layout_.control(ID_FOLDER));
  // The running call uses its plug-in's runner until it ends.
  if (plugins_.calling()) {
    Refuse("A plug-in is still working (Escape gives it up). The plug-ins stay those of " + config_.pluginFolder + ".",
           ID_FOLDER, config_.settings.pluginFolder);
    return;
  }
  std::string folder = config_.programFolder;
  if (!text.empty()) {
    const std::size_t slash = config_.iniPath.find_last_of("\\/");
    const std::string base = slash == std::string::npos ? config_.programFolder : config_.iniPath.substr(0, slash + 1);
    folder = FullPath(ResolvePath(base, text));
  }
  const std::string problem = FolderProblem(folder);
  if (!problem.empty()) {
    Refuse(
        "The plug-in folder \"" + text + "\" " + problem + ". The plug-ins stay those of " + config_.pluginFolder + ".",
        ID_FOLDER, config_.pluginFolder);
    return;
  }
  config_.settings.pluginFolder = text;
  config_.pluginFolder = folder;
  plugins_.Unload();
  std::vector<std::string> lines;
  plugins_.Load(folder, lines);
  view_.Log("Plug-in folder set to " + folder);
  for (const std::string& line : lines) view_.Log(line);
  if (plugins_.size() == 0) view_.Log("No plug-ins in " + folder);
  view_.ShowPlugins();
  SaveChanged("PluginFolder", text, "The plug-in folder");
}

void HostSettings::BrowseForPluginFolder() {
  // The shell's folder dialog wants COM on this thread.
  const ComApartment com;
  const std::wstring current = Wide(config_.pluginFolder);
  BROWSEINFOW info = {};
  info.hwndOwner = window_;
  info.lpszTitle = L"The folder whose DLLs are the plug-ins:";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = &OpenAtFolder;
  info.lParam = reinterpret_cast<LPARAM>(current.c_str());
  const UniquePidl chosen(SHBrowseForFolderW(&info));
  wchar_t path[MAX_PATH] = {};
  if (!chosen || !SHGetPathFromIDListW(chosen.get(), path)) return;
  SetWindowTextW(layout_.control(ID_FOLDER), path);
  ApplyPluginFolder();
}

void HostSettings::ApplyRestoreClipboard(bool hotKeysOn) {
  const bool on = IsDlgButtonChecked(window_, ID_RESTORE_CLIPBOARD) == BST_CHECKED;
  config_.settings.restoreClipboard = on;
  if (hotKeysOn) hook_.SetClipboardRestore(on);
  view_.Log(on ? "Commands give the clipboard back after their paste"
                : "Commands leave their own text on the clipboard");
  SaveChanged("RestoreClipboard", on ? "1" : "0", "Giving the clipboard back");
}

void HostSettings::StartedAgainWith(const std::string& iniPath) {
  // Both are full paths; Windows names a file in any case.
  if (iniPath.empty() || lstrcmpiW(Wide(iniPath).c_str(), Wide(config_.iniPath).c_str()) == 0) return;
  const std::string said = "Started again with the settings file " + iniPath +
                           ", which is not used: this host runs on with " + config_.iniPath + ".";
  view_.Log(said);
  view_.SetStatus(said);
}

void HostSettings::ApplyRememberStores() {
  const bool on = IsDlgButtonChecked(window_, ID_REMEMBER_STORES) == BST_CHECKED;
  config_.settings.rememberStores = on;
  stores_.SetKeeping(on);
  SaveChanged("RememberStores", on ? "1" : "0", "Keeping the history and the buffers");
}

}  // namespace host
