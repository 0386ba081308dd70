// The reference host's decisions that need no window: settings, the order
// of plug-ins, one-line labels for menus and lists, and what goes back into
// the application after a plug-in has answered. The Win32 side in win32/
// only carries them out, so everything here is tested natively.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Bounds of the tab-size setting. The library takes any non-zero value, but
// an indent unit beyond these is a typo, not a wish.
constexpr long MIN_TAB_SIZE = -16;
constexpr long MAX_TAB_SIZE = 64;

// The history archive's limits by default, and their bounds: beyond them a
// value is a typo.
constexpr long ARCHIVE_MAX_ITEMS = 1000000;
constexpr long ARCHIVE_MAX_MB = 2048;
constexpr long ARCHIVE_ITEMS_BOUND = 100000000;
constexpr long ARCHIVE_MB_BOUND = 1048576;
constexpr long ARCHIVE_MAX_IMAGE_MB = 32;
constexpr long ARCHIVE_IMAGE_MB_BOUND = 4096;
constexpr long ARCHIVE_DAYS_BOUND = 36500;

// The programs whose copies the history never keeps unless ArchiveExclude=
// names others: password managers, which put a password on the clipboard
// for a moment and do not always mark it private.
constexpr char DEFAULT_ARCHIVE_EXCLUDE[] =
    "KeePass.exe, KeePassXC.exe, 1Password.exe, Bitwarden.exe, Dashlane.exe, LastPass.exe, RoboForm.exe, "
    "Enpass.exe, NordPass.exe, Keeper.exe, KeeperPasswordManager.exe, pwsafe.exe, KeeWeb.exe, "
    "ProtonPass.exe, PasswordSafe.exe";

// A list of executable names as ArchiveExclude= holds it: separated by commas
// or semicolons, blanks around each name ignored, empty names dropped; each
// in lower case (ASCII letters: executable names are written in them).
std::vector<std::string> ProgramList(const std::string& text);
// Whether `program` (an executable's file name) is on `list`, case ignored.
bool ProgramListed(const std::vector<std::string>& list, const std::string& program);

// What the command line asked for; unset fields fall back to the INI file.
struct Options {
  std::optional<long> tabSize;
  std::optional<std::string> pluginFolder;
  std::optional<std::string> iniFile;
  bool hidden = false;
  bool help = false;
  bool version = false;
  // Ask the running host to exit and wait for it, then end: what an
  // installer does before it replaces the host's files.
  bool exit = false;
};

// The raw texts of the INI file's keys, unset when the key is missing.
struct IniValues {
  std::optional<std::string> tabSize;
  std::optional<std::string> pluginFolder;
  std::optional<std::string> window;
  std::optional<std::string> restoreClipboard;
  std::optional<std::string> rememberStores;
  std::optional<std::string> archiveMaxItems;
  std::optional<std::string> archiveMaxMB;
  std::optional<std::string> archiveMaxDays;
  std::optional<std::string> archiveExclude;
  std::optional<std::string> archiveMaxImageMB;
};

// The window's place on the desktop as CorvellaHost.ini keeps it, in
// screen pixels: "left,top,width,height".
struct WindowRect {
  long left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// The window's least size at 96 DPI, scaled for the monitor it is on: the
// settings' line and the lists need this much.
constexpr long MIN_WINDOW_WIDTH = 520;
constexpr long MIN_WINDOW_HEIGHT = 460;

// A monitor's work area (the screen less the task bar), in screen pixels;
// right and bottom lie just outside it.
struct WorkArea {
  long left = 0, top = 0, right = 0, bottom = 0;
};

// A saved place made reachable on the monitor it is on: grown to the least
// size, no larger than the work area (unless the least size is), then moved
// so that it lies inside the work area. A place that only touches a
// monitor, or grows off it, would otherwise leave the window out of reach.
WindowRect FitWindowPlace(const WindowRect& place, const WorkArea& work, long minWidth, long minHeight);

struct Settings {
  long tabSize = -1;         // as SetTabSize takes it: n > 0 spaces, n < 0 tabs
  std::string pluginFolder;  // empty: the folder of the program itself
  bool hidden = false;
  std::optional<WindowRect> window;  // unset: the default place
  bool restoreClipboard = true;      // commands give the user's clipboard back
  bool rememberStores = true;        // the stores are kept in CorvellaStores.dat
  // The history archive: past a limit the oldest unpinned items go (0: no
  // limit); the programs whose copies it never keeps, lower case.
  long archiveMaxItems = ARCHIVE_MAX_ITEMS;
  long archiveMaxMB = ARCHIVE_MAX_MB;
  long archiveMaxDays = 0;
  std::vector<std::string> archiveExclude = ProgramList(DEFAULT_ARCHIVE_EXCLUDE);
  // A picture whose decoded pixels take more is not kept (1 … 4096).
  long archiveMaxImageMB = ARCHIVE_MAX_IMAGE_MB;
};

// An on/off setting as the INI file keeps it: "1" or "0", blanks around allowed.
bool ParseSwitch(const std::string& text, bool& value);

// The file that keeps the stores: beside the settings file the host runs with.
constexpr char STORES_FILE_NAME[] = "CorvellaStores.dat";
// The history archive, beside it too (its key beside it: CorvellaHistory.key).
constexpr char HISTORY_FILE_NAME[] = "CorvellaHistory.db";

// Parses the arguments after the program name. Returns an error message, or
// an empty string when every argument was understood.
std::string ParseArguments(const std::vector<std::string>& args, Options& options);

// A tab size: optional sign and decimal digits within the bounds above.
bool ParseTabSize(const std::string& text, long& value);

// Command line over INI file over defaults. A bad INI value is reported in
// `warnings` and leaves the default in place.
Settings ResolveSettings(const Options& options, const IniValues& ini, std::vector<std::string>& warnings);

std::string HelpText();
// "CorvellaHost <version>", the answer to --version.
std::string VersionText();
// The About box: product, version, licence.
std::string AboutText();

std::string FormatWindowRect(const WindowRect& rect);
// Four whole numbers; width and height from 1 to 32767. False leaves `rect`.
bool ParseWindowRect(const std::string& text, WindowRect& rect);

// The value of the current user's Run entry that starts the host at
// `exePath` when the user logs on: the quoted path, and the window hidden,
// since the host then lives in the notification area.
// Wide text: the entry is the registry's, and the path may hold letters of
// any code page.
// A settings file other than the default one goes along, quoted.
std::wstring AutostartCommand(const std::wstring& exePath, const std::wstring& iniFile = std::wstring());
// Whether Run entry `value` starts the program at `exePath` (quoted or not,
// ASCII letters in any case, arguments after it allowed).
bool IsAutostartFor(const std::wstring& value, const std::wstring& exePath);

// A Windows path that does not depend on the current directory: "C:\...",
// "\\server\..." or one that starts at the root of the current drive.
bool IsAbsolutePath(const std::string& path);
// `path` made absolute against folder `base` if it is relative.
std::string ResolvePath(const std::string& base, const std::string& path);

// Every LF that is not already preceded by CR becomes CR LF: what a plug-in
// answers with single line feeds is pasted with Windows line breaks.
std::string ToCrLf(const std::string& text);
std::wstring ToCrLf(const std::wstring& text);

// Plug-in discovery: a file is tried when its name ends in ".dll" (any case)
// and it is not the hot-key library, which always lies beside the host.
bool IsPluginCandidate(const std::string& fileName);

struct PluginName {
  std::string title;
  std::string file;
};
// Menu and slot order: by title, ignoring ASCII case, then by file name.
bool PluginBefore(const PluginName& a, const PluginName& b);

// "Caps+F3" … "Caps+F8" for the plug-ins in the six function-key slots,
// empty for the ones after them.
std::string SlotKey(std::size_t pluginIndex);
constexpr std::size_t SLOT_COUNT = 6;

// A text (UTF-8) as one short line for a list or a menu: leading blanks
// dropped, every run of blanks, tabs and line breaks (U+2028 and U+2029
// among them) shown as one space, control characters dropped, cut to
// `maxChars` characters with "..." at the end, never inside a character. A
// byte that is no UTF-8 shows as U+FFFD. Null gives "(empty)", a text of
// blanks only "(blank)".
std::string OneLine(const char* text, std::size_t maxChars);

// `label` with every '&' doubled, so that a menu shows it instead of taking
// the next character as the item's mnemonic.
std::string MenuEscape(const std::string& label);

// The menu item text of entry `index` (0-based) with its digit as the
// mnemonic (the first nine only: a mnemonic is one key), and `hint`
// right-aligned after a tab when not empty.
std::string MenuItemText(std::size_t index, const std::string& label, const std::string& hint = "");

// What to paste after a plug-in ran on `input`. `answer` is null when the
// plug-in gave nothing back. When the plug-in's input was cut from the
// application (Caps+F3 … F8) something must go back in its place, or the
// user's text would be gone: the answer, or else the input itself.
// The same for both roads of the plug-in contract: 8-bit text, and UTF-16
// for a plug-in with the Unicode pair.
enum class ReplyKind {
  ANSWER,     // paste `text`, the answer with CR LF line breaks
  UNCHANGED,  // the answer is the input: nothing to paste, unless it was cut
  NO_ANSWER,  // the plug-in gave nothing back
};
template <class String>
struct BasicReply {
  using Kind = ReplyKind;
  static constexpr ReplyKind ANSWER = ReplyKind::ANSWER;
  static constexpr ReplyKind UNCHANGED = ReplyKind::UNCHANGED;
  static constexpr ReplyKind NO_ANSWER = ReplyKind::NO_ANSWER;
  ReplyKind kind;
  bool paste;   // put `text` on the clipboard and paste it
  String text;  // what to paste when `paste` is set
  // Paste the clipboard as it is: it still holds the cut selection, whole,
  // where an 8-bit `text` is only its 8-bit form.
  bool putBack = false;
};
using Reply = BasicReply<std::string>;
using WideReply = BasicReply<std::wstring>;
Reply PlanReply(const std::string& input, const std::string* answer, bool inputWasCut);
WideReply PlanReply(const std::wstring& input, const std::wstring* answer, bool inputWasCut);

}  // namespace host
