// A long run of the shipped host with Wine's notepad under a seeded random
// stream of key strokes, as a busy user and faster: every hot key, plain
// typing, copies and pastes, focus changes, clipboard changes from a second
// process, and bursts of plain keys far above any typist. After every step
// it checks what it can know; at the end, that the host is still well.
//   soak_driver run <CorvellaHost.exe> <url log file> <seconds> <seed>
//       the whole run; exit 0 only without a finding. The host's history
//       archive is followed too: every copy of the second process must be
//       kept (a private one never), and once the host has ended, every copy
//       it acknowledged as committed — across the run's kill as well — must
//       be in its database, which must pass PRAGMA integrity_check.
//   soak_driver clipper
//       the second process (started by run).
//   soak_driver quit
//       closes the host and waits until it has exited.
#include <windows.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract/hook_contract.h"
#include "host/archive/archive.h"
#include "host/win32/history_key_sealer.h"
#include "contract/hook_exports.h"
#include "host/host_logic.h"
#include "host/stores_file.h"
#include "host/win32/stores_keeper.h"
#include "plugins/contract/plugin_contract.h"
#include "tests/soak/soak_clipper.h"
#include "tests/soak/soak_model.h"
#include "tests/soak/soak_protocol.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/host_session.h"
#include "tests/support/text_convert.h"
#include "tests/support/url_log.h"
#include "tests/support/wine_desktop.h"

namespace {

using soak::Entry;
using wintest::ListItem;
using wintest::PumpFor;
using wintest::PumpUntil;

constexpr DWORD STEP_TIMEOUT_MS = 5000;
// A stale pending action is given this long to run on an unrelated change
// before the change is made: longer than any expiry window of the library.
constexpr DWORD STALE_WAIT_MS = 2600;
constexpr int BURST_RATE = 10000;  // key events per second
constexpr int TEXT_LIMIT = 1500;   // the editor's text is renewed beyond this
// A clipboard that has not changed for this long has settled: longer than
// the library's quiet interval after a paste before it gives the user's
// clipboard back.
constexpr DWORD RESTORE_SETTLE_MS = 400;

BOOL CALLBACK CollectWindow(HWND w, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
  return TRUE;
}

// What Wine does not report about another process: its handle count comes
// from the system-wide handle table, its private memory from the kernel's
// view of the Unix process behind it (anonymous resident memory), found by
// its command line and this session's prefix.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ULONG access;
};

long HandleCount(DWORD pid) {
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static QueryFn query = wintest::Export<QueryFn>(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
  if (!query) return -1;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<LONG>(0xC0000004)) {  // too small
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) return -1;
    const ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(void*));
    long n = 0;
    for (ULONG i = 0; i < count; ++i) n += entries[i].ownerPid == pid;
    return n;
  }
}

std::string ReadWhole(const std::string& path) { return wintest::ReadFileBytes(path); }

std::string UnixProcessOf(const char* exeName, const char* argument = nullptr) {
  char prefix[MAX_PATH] = {};
  GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  const std::string mark = std::string("WINEPREFIX=") + prefix;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  std::string result;
  if (search == INVALID_HANDLE_VALUE) return result;
  do {
    if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
    const std::string dir = std::string("Z:\\proc\\") + found.cFileName + "\\";
    // The program itself, not one that names it: the driver's own command
    // line carries the host's path.
    const std::string cmdline = ReadWhole(dir + "cmdline");
    const std::string program = cmdline.substr(0, cmdline.find('\0'));
    const size_t name = program.find_last_of("\\/") + 1;
    if (_stricmp(program.c_str() + name, exeName) != 0) continue;
    const std::string first = program.size() < cmdline.size() ? cmdline.substr(program.size() + 1) : std::string();
    if (argument && first.substr(0, first.find('\0')) != argument) continue;
    const std::string env = ReadWhole(dir + "environ");
    if (prefix[0] && env.find(mark + std::string(1, '\0')) == std::string::npos) continue;
    result = dir;
  } while (result.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return result;
}

// A "Name:   123 kB" line of /proc/<pid>/status, in KiB; -1 when absent.
long StatusKiB(const std::string& dir, const char* name) {
  const std::string status = ReadWhole(dir + "status");
  const size_t at = status.find(std::string(name) + ":");
  return at == std::string::npos ? -1 : atol(status.c_str() + at + strlen(name) + 1);
}

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Ansi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// Shown on one line, control characters escaped, long texts shortened.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == '\r') out += L"\\r";
    else if (c == '\n') out += L"\\n";
    else if (c == '\t') out += L"\\t";
    else out += c;
  }
  return out;
}

std::string Show(const std::wstring& text) {
  std::wstring out = Escaped(text);
  if (out.size() > 120) out = out.substr(0, 60) + L" ... " + out.substr(out.size() - 50);
  return "\"" + textconv::Utf8(out) + "\"";
}

// Where two texts part: the first differing position with a little of
// both around it.
std::string Difference(const std::wstring& expected, const std::wstring& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const size_t from = at > 20 ? at - 20 : 0;
  return "at " + std::to_string(at) + " of " + std::to_string(expected.size()) + " expected " +
         Show(expected.substr(from, 60)) + ", found " + Show(actual.substr(from, 60)) + " (" +
         std::to_string(actual.size()) + " in all)";
}

using host::ToCrLf;

// The host's list line for a store entry: the text on one line, every
// character as it is.
std::string Label(int index, const std::optional<std::wstring>& text) {
  const std::string utf8 = text ? textconv::Utf8(*text) : std::string();
  return std::to_string(index + 1) + "   " + host::OneLine(text && !text->empty() ? utf8.c_str() : nullptr, 90);
}

std::optional<std::wstring> ClipboardWide() {
  std::optional<std::wstring> text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(block))) {
      text = std::wstring(p);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

struct Timing {
  std::vector<double> perEvent;  // seconds
  void Add(double t) { perEvent.push_back(t); }
  std::string Describe() {
    if (perEvent.empty()) return "no events";
    std::sort(perEvent.begin(), perEvent.end());
    double sum = 0;
    for (double t : perEvent) sum += t;
    char line[160];
    snprintf(line, sizeof line, "mean %.1f us, median %.1f us, 99th %.1f us over %zu events",
             1e6 * sum / perEvent.size(), 1e6 * perEvent[perEvent.size() / 2],
             1e6 * perEvent[perEvent.size() * 99 / 100], perEvent.size());
    return line;
  }
  double Mean() const {
    double sum = 0;
    for (double t : perEvent) sum += t;
    return perEvent.empty() ? 0 : sum / perEvent.size();
  }
};

enum class SlotKind { NONE, LOOKUP, SQL };

class Soak {
 public:
  Soak(unsigned seed, double seconds)
      : seed_(seed), seconds_(seconds), burstSeconds_(std::min(10.0, std::max(1.0, seconds / 60))), rng_(seed) {}
  bool Start(const std::string& hostExe, const std::string& urlLog);
  void Run();
  void Finish();
  int findings() const { return static_cast<int>(findings_.size()); }
  void Stop();

 private:
  // ---- input --------------------------------------------------------------
  void Pace() { PumpFor(std::uniform_int_distribution<int>(20, 80)(rng_)); }
  void Key(WORD vk, bool up) {
    wintest::InjectKey(vk, up);
    ++events_;
    Pace();
  }
  void Tap(WORD vk) {
    Key(vk, false);
    Key(vk, true);
  }
  void Unicode(wchar_t c) {
    INPUT input[2] = {};
    for (int i = 0; i < 2; ++i) {
      input[i].type = INPUT_KEYBOARD;
      input[i].ki.wScan = c;
      input[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(1, &input[0], sizeof(INPUT));
    ++events_;
    Pace();
    SendInput(1, &input[1], sizeof(INPUT));
    ++events_;
    Pace();
  }
  // Caps Lock held with `modifier` (0 for none) while `vk` is tapped.
  void Hot(WORD vk, WORD modifier = 0) {
    Key(VK_CAPITAL, false);
    if (modifier) Key(modifier, false);
    Tap(vk);
    if (modifier) Key(modifier, true);
    Key(VK_CAPITAL, true);
  }
  void Chord(WORD modifier, WORD vk) {
    Key(modifier, false);
    Tap(vk);
    Key(modifier, true);
  }
  // Caps Lock and `vk` as fast as the system takes them: the four events of
  // the chord in one call.
  void ChordAtOnce(WORD vk) {
    INPUT chord[4] = {};
    const WORD keys[4] = {VK_CAPITAL, vk, vk, VK_CAPITAL};
    for (int i = 0; i < 4; ++i) {
      chord[i].type = INPUT_KEYBOARD;
      chord[i].ki.wVk = keys[i];
      chord[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, chord, sizeof(INPUT));
    events_ += 4;
  }
  // Types `text` (characters of TypedAlphabet) and returns what it makes.
  std::wstring Type(const std::wstring& text);

  // ---- the second process -------------------------------------------------
  bool Clipper(LONG kind, const std::wstring& text = std::wstring());

  // ---- checks -------------------------------------------------------------
  void Finding(const std::string& kind, const std::string& detail);
  void CheckAfterStep();
  bool StoresMatch();
  void ResyncAfter(const std::string& kind, const std::string& detail);
  std::wstring Editor() const { return wintest::WideTextOf(apps_.edit); }
  void SetEditor(const std::wstring& text) {
    SendMessageW(apps_.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    text_ = text;
  }
  void Select(size_t a, size_t b) { SendMessageW(apps_.edit, EM_SETSEL, a, b); }
  bool Expect(const std::wstring& text, const std::function<bool()>& alsoDone = {},
              const std::string& kind = "editor text");
  void Sample(const char* when);

  // ---- the stream ---------------------------------------------------------
  std::wstring RandomText(int minWords, int maxWords);
  void PickSelection(bool nonEmpty);
  std::wstring Selected() const { return text_.substr(selA_, selB_ - selA_); }
  std::wstring Replaced(const std::wstring& with) const {
    return text_.substr(0, selA_) + with + text_.substr(selB_);
  }
  void OneStep();
  void StepType();
  void StepTransform();
  void StepCapture();
  void StepStore();
  void StepPasteStore();
  void StepFiles();
  void StepToggleCaps();
  void StepMenu();
  void StepPluginMenu();
  void StepPluginSlot();
  void StepWindow();
  void StepFocus();
  void StepClipboard();
  void StepStale();
  void StepPlainPaste();
  void StepPeerPaste();
  void StepFast();
  void StepRestart();
  bool FileHoldsTheModel() const;
  // The running host's answer about its history (UWM_HISTORY_QUERY); 0
  // when it does not answer.
  LRESULT History(host::HistoryQuery what) const;
  // Copies whose ticket the host has on the disk now count as acknowledged.
  void ConfirmCopies();
  // Once the host has ended: its database against the acknowledged copies.
  void CheckArchive();
  // Plain keys far above any typist into the editor or into the key sink.
  void Burst(double seconds, bool intoSink, Timing& timing);
  void MeasureHook(const char* what, Timing& timing);

  unsigned seed_;
  double seconds_;
  double burstSeconds_;  // at BURST_RATE
  std::mt19937 rng_;
  wintest::HostAndEditor apps_;
  std::string hostFolder_, urlLog_, hostUnix_, hostExe_, hostArguments_, storesFile_, historyFile_;
  // The second process's copies handed to the archive (their tickets) and
  // those the host says are on the disk.
  std::vector<std::pair<LRESULT, std::wstring>> unconfirmed_;
  std::vector<std::wstring> acknowledged_;
  long privateCopies_ = 0;
  int restarts_ = 0;
  HMODULE hook_ = nullptr;
  bool (*getClipState_)() = nullptr;
  HMODULE sql_ = nullptr;
  ProcessBufferWFn sqlProcess_ = nullptr;
  FreeBufferWFn sqlFree_ = nullptr;
  SlotKind slots_[6] = {};
  int lookupSlot_ = -1;
  HANDLE mapping_ = nullptr, requestEvent_ = nullptr, clipperProcess_ = nullptr;
  soak::Block* block_ = nullptr;
  HANDLE sinkMapping_ = nullptr;
  soak::Sink* sink_ = nullptr;
  DWORD clipperPid_ = 0;
  wintest::EditApp* other_ = nullptr;
  std::vector<HWND> knownWindows_;

  // The model.
  std::wstring text_;
  size_t selA_ = 0, selB_ = 0;
  soak::Stores stores_;
  bool capsToggle_ = false;

  // Figures.
  long step_ = 0;
  long events_ = 0;
  std::map<std::string, long> stepCounts_;
  std::map<std::string, int> findingCounts_;
  std::vector<std::string> findings_;
  std::string stepName_;
  struct Memory {
    SIZE_T privateBytes = 0;
    DWORD handles = 0;
  } warm_, last_;
  bool warmed_ = false;
  bool held_[5] = {};
  Timing noHook_, passHook_, libraryHook_, burstSend_, passBurst_;
  double wineBytesPerEvent_ = 0;  // what the yardstick process gained per hooked event
  long eventsAtWarm_ = 0;
};

// ---- start and stop ---------------------------------------------------------

bool Soak::Start(const std::string& hostExe, const std::string& urlLog) {
  urlLog_ = urlLog;
  hostFolder_ = hostExe.substr(0, hostExe.find_last_of("\\/") + 1);
  wintest::SetUrlLog(urlLog);
  DeleteFileA(urlLog.c_str());
  std::string error;

  // The second process and its request block.
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(soak::Block),
                                soak::MAPPING_NAME);
  requestEvent_ = CreateEventA(nullptr, FALSE, FALSE, soak::REQUEST_EVENT);
  sinkMapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(soak::Sink),
                                    soak::SINK_MAPPING_NAME);
  sink_ = sinkMapping_ ? static_cast<soak::Sink*>(MapViewOfFile(sinkMapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  block_ = mapping_ ? static_cast<soak::Block*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" clipper";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!block_ || !requestEvent_ || !sink_ ||
      !CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    printf("cannot start the second process\n");
    return false;
  }
  CloseHandle(pi.hThread);
  clipperProcess_ = pi.hProcess;
  clipperPid_ = pi.dwProcessId;

  // The library itself, for GetClipState: its shared section says whether
  // the hook believes Caps Lock to be held.
  hook_ = LoadLibraryA((hostFolder_ + "CorvellaHook.dll").c_str());
  if (hook_) getClipState_ = wintest::Export<bool (*)()>(hook_, hook_export::GetClipState);
  sql_ = LoadLibraryA((hostFolder_ + "CorvellaSqlPlugin.dll").c_str());
  if (sql_) {
    sqlProcess_ = wintest::Export<ProcessBufferWFn>(sql_, "ProcessBufferW");
    sqlFree_ = wintest::Export<FreeBufferWFn>(sql_, "FreeBufferW");
  }

  other_ = new wintest::EditApp();
  SetWindowPos(GetParent(other_->edit()), nullptr, 720, 640, 540, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!apps_.StartNotepad(error)) {
    printf("%s\n", error.c_str());
    return false;
  }
  // The editor takes as much text as the bursts type.
  SendMessageW(apps_.edit, EM_SETLIMITTEXT, 0, 0);

  // The hook's cost: the time SendInput takes per event with no low-level
  // hook, with one that only passes events on (in the second process), and
  // with the library's (in the host).
  apps_.FocusEditor();
  MeasureHook("no low-level hook", noHook_);
  if (Clipper(soak::HOOK_ON)) {
    MeasureHook("a pass-through hook in a second process", passHook_);
    // The yardstick for the host's memory: what a process that only passes
    // events on gains per event through its hook. The first burst pays what
    // is paid once (the key sink's window, the first hooked events); the
    // second shows what each event costs.
    const std::string clipperUnix = UnixProcessOf("soak_driver.exe", "clipper");
    const long before = clipperUnix.empty() ? -1 : StatusKiB(clipperUnix, "RssAnon");
    Burst(burstSeconds_, true, passBurst_);
    const long between = clipperUnix.empty() ? -1 : StatusKiB(clipperUnix, "RssAnon");
    const size_t firstEvents = passBurst_.perEvent.size();
    Burst(burstSeconds_, true, passBurst_);
    const long after = clipperUnix.empty() ? -1 : StatusKiB(clipperUnix, "RssAnon");
    printf("A pass-through hook's process over two such bursts: anonymous resident memory %ld -> %ld -> %ld KiB\n",
           before, between, after);
    const size_t secondEvents = passBurst_.perEvent.size() - firstEvents;
    if (between > 0 && after > between && secondEvents > 0)
      wineBytesPerEvent_ = 1024.0 * (after - between) / secondEvents;
    // The same hook named by a DLL's module handle, as the library's is.
    Clipper(soak::HOOK_OFF);
    if (Clipper(soak::HOOK_ON_FROM_DLL)) {
      Timing dllBurst;
      Burst(burstSeconds_, true, dllBurst);
      const long dll = clipperUnix.empty() ? -1 : StatusKiB(clipperUnix, "RssAnon");
      printf("The same hook installed with a DLL's module handle, one more burst: %ld -> %ld KiB (%.1f bytes per "
             "event)\n",
             after, dll, dllBurst.perEvent.empty() ? 0.0 : 1024.0 * (dll - after) / dllBurst.perEvent.size());
    }
  }
  Clipper(soak::HOOK_OFF);

  // Settings of the run's own, and the stores kept beside them.
  hostExe_ = hostExe;
  const std::string folder = urlLog.substr(0, urlLog.find_last_of("\\/") + 1);
  hostArguments_ = "\"--ini=" + folder + "corvella-soak.ini\"";
  storesFile_ = folder + host::STORES_FILE_NAME;
  historyFile_ = folder + host::HISTORY_FILE_NAME;
  if (FILE* f = fopen((folder + "corvella-soak.ini").c_str(), "wb")) fclose(f);
  DeleteFileA(storesFile_.c_str());
  for (const char* end : {"", "-wal", "-shm"}) DeleteFileA((historyFile_ + end).c_str());
  DeleteFileA((folder + "CorvellaHistory.key").c_str());
  if (!apps_.StartHost(hostExe, error, hostArguments_)) {
    printf("%s\n", error.c_str());
    return false;
  }
  apps_.Arrange();
  const std::string status = wintest::RemoteWindowText(apps_.List(host::ID_STATUS));
  printf("Host started: %s\n", status.c_str());
  if (status.find("Hot keys on") != 0) {
    printf("the host has no hot keys\n");
    return false;
  }
  const int plugins = static_cast<int>(SendMessageW(apps_.List(host::ID_PLUGINS), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < plugins && i < 6; ++i) {
    const std::string item = ListItem(apps_.List(host::ID_PLUGINS), i);
    printf("   plug-in  %s\n", item.c_str());
    if (item.find("SQL") != std::string::npos && sqlProcess_) slots_[i] = SlotKind::SQL;
    else if (item.find("Lookup") != std::string::npos || item.find("translate") != std::string::npos)
      slots_[i] = SlotKind::LOOKUP;
    if (slots_[i] == SlotKind::LOOKUP && lookupSlot_ < 0) lookupSlot_ = i;
  }
  if (!apps_.FocusEditor()) {
    printf("notepad does not get the keyboard\n");
    return false;
  }
  MeasureHook("the library's hook in the host", libraryHook_);
  printf("Hook cost per event: %.1f us over no hook, %.1f us over a pass-through hook\n",
         1e6 * (libraryHook_.Mean() - noHook_.Mean()), 1e6 * (libraryHook_.Mean() - passHook_.Mean()));

  // Windows that are there before the run are not findings.
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&knownWindows_));
  capsToggle_ = wintest::CapsLockToggled();
  SetEditor(RandomText(20, 40));
  events_ = 0;  // the yardstick's burst is not part of the run
  return true;
}

void Soak::MeasureHook(const char* what, Timing& timing) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_F24;  // no window does anything with it
  for (int i = 0; i < 2000; ++i) {
    input.ki.dwFlags = (i & 1) ? KEYEVENTF_KEYUP : 0;
    const double t0 = Now();
    SendInput(1, &input, sizeof input);
    timing.Add(Now() - t0);
    if ((i & 63) == 63) PumpFor(0);
  }
  printf("SendInput with %s: %s\n", what, timing.Describe().c_str());
}

bool Soak::Clipper(LONG kind, const std::wstring& text) {
  const LONG number = block_->done + 1;
  block_->kind = kind;
  const size_t units = std::min(text.size(), static_cast<size_t>(soak::TEXT_UNITS - 2));
  memcpy(block_->text, text.c_str(), units * sizeof(wchar_t));
  block_->text[units] = 0;
  block_->text[units + 1] = 0;
  InterlockedExchange(&block_->request, number);
  SetEvent(requestEvent_);
  const bool answered = PumpUntil([&] { return block_->done == number; }, STEP_TIMEOUT_MS);
  if (!answered) Finding("second process", "does not answer");
  return answered && block_->ok;
}

void Soak::Stop() {
  if (block_ && clipperProcess_ && WaitForSingleObject(clipperProcess_, 0) == WAIT_TIMEOUT) Clipper(soak::QUIT);
  delete other_;
  other_ = nullptr;
  if (apps_.notepadProcess) TerminateProcess(apps_.notepadProcess, 0);
  wintest::QuitHost();
  apps_.Release();
}

// ---- checks -------------------------------------------------------------------

void Soak::Finding(const std::string& kind, const std::string& detail) {
  const int n = ++findingCounts_[kind];
  findings_.push_back(kind);
  if (n <= 5)
    printf("FINDING %s (step %ld, %s, seed %u): %s\n", kind.c_str(), step_, stepName_.c_str(), seed_, detail.c_str());
  else if (n == 6)
    printf("FINDING %s: further ones only counted\n", kind.c_str());
}

bool Soak::StoresMatch() {
  for (int list = 0; list < 2; ++list) {
    const HWND control = apps_.List(list ? host::ID_BUFFERS : host::ID_HISTORY);
    const Entry* entries = list ? stores_.buffers : stores_.history;
    for (int i = 0; i < 9; ++i)
      if (entries[i].known && ListItem(control, i) != Label(i, entries[i].text)) return false;
  }
  return true;
}

// Waits until the editor holds `text` and the host shows the stores of the
// model (and `alsoDone`, if given); a mismatch is a finding, and the model
// then takes what is there.
bool Soak::Expect(const std::wstring& text, const std::function<bool()>& alsoDone, const std::string& kind) {
  const bool ok = PumpUntil([&] { return Editor() == text && StoresMatch() && (!alsoDone || alsoDone()); },
                            STEP_TIMEOUT_MS);
  if (ok) {
    text_ = text;
    return true;
  }
  const std::wstring actual = Editor();
  if (actual != text) {
    // What the step started from, the selection in brackets, so that a
    // finding can be followed by hand.
    std::wstring before = text_;
    if (selA_ <= selB_ && selB_ <= before.size()) before.insert(selB_, L"]").insert(selA_, L"[");
    ResyncAfter(kind, (text.size() + actual.size() < 100 ? "expected " + Show(text) + ", found " + Show(actual)
                                                         : Difference(text, actual)) +
                          "; the step began on \"" + textconv::Utf8(Escaped(before)) + "\" and ended on \"" +
                          textconv::Utf8(Escaped(actual)) + "\"");
  } else if (!StoresMatch()) {
    std::string detail;
    for (int list = 0; list < 2; ++list) {
      const HWND control = apps_.List(list ? host::ID_BUFFERS : host::ID_HISTORY);
      Entry* entries = list ? stores_.buffers : stores_.history;
      for (int i = 0; i < 9; ++i) {
        const std::string shown = ListItem(control, i);
        if (entries[i].known && shown != Label(i, entries[i].text)) {
          detail += std::string(list ? " buffer " : " history ") + std::to_string(i + 1) + ": expected \"" +
                    Label(i, entries[i].text) + "\", shown \"" + shown + "\";";
          entries[i].known = false;
        }
      }
    }
    Finding("stores", detail);
  } else {
    Finding("effect", "the step's effect did not come");
  }
  text_ = Editor();
  return false;
}

void Soak::ResyncAfter(const std::string& kind, const std::string& detail) {
  Finding(kind, detail);
  text_ = Editor();
}

void Soak::CheckAfterStep() {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(apps_.host, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result))
    Finding("host not answering", "WM_NULL got no answer within 2 s");
  if (WaitForSingleObject(apps_.hostProcess, 0) != WAIT_TIMEOUT) {
    Finding("host exited", "the host process has ended");
    throw std::runtime_error("host gone");
  }
  if (WaitForSingleObject(apps_.notepadProcess, 0) != WAIT_TIMEOUT) {
    Finding("notepad exited", "notepad has ended");
    throw std::runtime_error("notepad gone");
  }
  static const struct {
    int vk;
    const char* name;
  } modifiers[] = {{VK_SHIFT, "Shift"}, {VK_CONTROL, "Control"}, {VK_MENU, "Alt"}, {VK_CAPITAL, "Caps Lock"},
                   {VK_LWIN, "Windows"}};
  // Reported when a key becomes held. Shift, Control, Alt and Windows are
  // released again; a Caps Lock release would only reach the hook.
  for (size_t i = 0; i < sizeof modifiers / sizeof modifiers[0]; ++i) {
    const bool down = (GetAsyncKeyState(modifiers[i].vk) & 0x8000) != 0;
    if (down && !held_[i])
      Finding("modifier held", std::string(modifiers[i].name) + " is down for the system after the step");
    if (down && modifiers[i].vk != VK_CAPITAL) {
      wintest::InjectKey(static_cast<WORD>(modifiers[i].vk), true);
      PumpUntil([&] { return (GetAsyncKeyState(modifiers[i].vk) & 0x8000) == 0; }, 500);
    }
    held_[i] = down && modifiers[i].vk == VK_CAPITAL;
  }
  if (getClipState_ && getClipState_()) {
    Finding("Caps Lock held", "GetClipState says Caps Lock is held after the step");
    // Released again, so that the letters of the next steps stay letters.
    for (int i = 0; i < 4 && getClipState_(); ++i) {
      wintest::InjectKey(VK_CAPITAL, true);
      PumpUntil([&] { return !getClipState_(); }, 500);
    }
  }
  // The toggle is read after a moment's pumping: the system shows a change
  // only then.
  if (!PumpUntil([&] { return wintest::CapsLockToggled() == capsToggle_; }, 500)) {
    Finding("Caps Lock toggle", std::string("the toggle is ") + (capsToggle_ ? "off" : "on") + ", expected " +
                                    (capsToggle_ ? "on" : "off"));
    capsToggle_ = wintest::CapsLockToggled();
  }
  if (wintest::MenuVisible()) {
    Finding("menu left open", "a popup menu is still up after the step");
    wintest::InjectTap(VK_ESCAPE);
    PumpUntil([] { return !wintest::MenuVisible(); }, 2000);
  }
  // A window that was not there before: a crash report, a message box.
  std::vector<HWND> now;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&now));
  for (HWND w : now) {
    if (!IsWindowVisible(w) || std::find(knownWindows_.begin(), knownWindows_.end(), w) != knownWindows_.end())
      continue;
    knownWindows_.push_back(w);
    char cls[128] = {}, title[256] = {};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    if (strcmp(cls, "#32768") == 0) continue;  // the host's menus, checked above
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetProcessId(apps_.hostProcess) && strcmp(cls, host::HOST_WINDOW_CLASS) == 0) continue;
    Finding("new window", std::string("class ") + cls + ", title \"" + title + "\", process " + std::to_string(pid));
  }
  if (GetForegroundWindow() != apps_.notepad && !apps_.FocusEditor()) Finding("focus", "notepad lost the keyboard");
}

void Soak::Sample(const char* when) {
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(apps_.hostProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD handles = 0;
  GetProcessHandleCount(apps_.hostProcess, &handles);
  // Wine leaves both at 0 for another process: take them where Wine keeps them.
  if (hostUnix_.empty()) hostUnix_ = UnixProcessOf("CorvellaHost.exe");
  const long anon = hostUnix_.empty() ? -1 : StatusKiB(hostUnix_, "RssAnon");
  const long table = HandleCount(GetProcessId(apps_.hostProcess));
  last_.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : (anon > 0 ? static_cast<SIZE_T>(anon) * 1024 : 0);
  last_.handles = handles ? handles : (table > 0 ? static_cast<DWORD>(table) : 0);
  printf("   host %s: private bytes %lu KiB (%s), handles %lu (%s), working set %lu KiB\n", when,
         static_cast<unsigned long>(last_.privateBytes / 1024),
         memory.PrivateUsage ? "PrivateUsage" : "anonymous resident memory of its Unix process",
         static_cast<unsigned long>(last_.handles), handles ? "GetProcessHandleCount" : "system handle table",
         static_cast<unsigned long>(memory.WorkingSetSize / 1024));
}

// ---- the stream -------------------------------------------------------------

// Characters that typing makes: letters and digits by their keys, the rest
// as Unicode characters.
const wchar_t TYPED[] = L"abcdefghijklmnopqrstuvwxyz0123456789 \r.,;()-\x00E9\x00FC\x00E0\x03B1\x03B2\x0436\x0443\x043A"
                        L"\x20AC\x00DF";

std::wstring Soak::Type(const std::wstring& text) {
  std::wstring made;
  for (wchar_t c : text) {
    if (c >= 'a' && c <= 'z') {
      Tap(static_cast<WORD>(c - 32));
      made += capsToggle_ ? static_cast<wchar_t>(c - 32) : c;
    } else if ((c >= '0' && c <= '9') || c == ' ') {
      Tap(static_cast<WORD>(c));
      made += c;
    } else if (c == '\r') {
      Tap(VK_RETURN);
      made += L"\r\n";
    } else {
      Unicode(c);
      made += c;
    }
  }
  return made;
}

std::wstring Soak::RandomText(int minWords, int maxWords) {
  static const wchar_t* const words[] = {
      L"alpha", L"Beta", L"gamma", L"DELTA", L"d\x00E9j\x00E0", L"\x00FC" L"ber", L"\x0436\x0443\x043A",
      L"\x03B1\x03B2", L"\x20AC" L"uro", L"Stra\x00DF" L"e", L"x", L"copy", L"Paste", L"select", L"o'clock",
      L"42", L"3.14", L"(note)", L"soak-test", L"Wine"};
  static const wchar_t* const gaps[] = {L" ", L" ", L" ", L"  ", L"\t", L" \t ", L"\r\n", L"\r\n\t", L", "};
  const int n = std::uniform_int_distribution<int>(minWords, maxWords)(rng_);
  std::wstring text;
  for (int i = 0; i < n; ++i) {
    if (i) text += gaps[std::uniform_int_distribution<int>(0, 8)(rng_)];
    text += words[std::uniform_int_distribution<int>(0, 19)(rng_)];
  }
  return text;
}

void Soak::PickSelection(bool nonEmpty) {
  if (text_.size() < 4) SetEditor(RandomText(10, 20));
  std::uniform_int_distribution<size_t> at(0, text_.size());
  size_t a = at(rng_);
  const size_t longest = std::uniform_int_distribution<int>(0, 3)(rng_) == 0 ? 200 : 30;
  size_t b = std::min(text_.size(), a + std::uniform_int_distribution<size_t>(nonEmpty ? 1 : 0, longest)(rng_));
  // Never half of a line break.
  auto whole = [&](size_t& i) {
    if (i > 0 && i < text_.size() && text_[i - 1] == '\r' && text_[i] == '\n') --i;
  };
  whole(a);
  whole(b);
  if (nonEmpty && a == b) {
    if (b < text_.size()) b += (text_[b] == '\r' ? 2 : 1);
    else a -= (a >= 2 && text_[a - 1] == '\n') ? 2 : 1;
  }
  selA_ = a;
  selB_ = b;
  Select(a, b);
}

// The stores file as the model says it must be, read without touching it.
bool Soak::FileHoldsTheModel() const {
  std::string sealed, plain, error;
  host::StoresSnapshot file;
  if (!host::UnwrapStoresFile(wintest::ReadFileBytes(storesFile_), sealed, error) ||
      !host::OpenForUser(sealed, host::STORES_ENTROPY, plain, error) || !host::ParseStores(plain, file, error))
    return false;
  for (std::size_t i = 0; i < host::STORE_COUNT; ++i) {
    const Entry& entry = i < 9 ? stores_.buffers[i] : stores_.history[i - 9];
    if (!entry.known) continue;
    const bool empty = !entry.text || entry.text->empty();
    if (empty != !file.slots[i]) return false;
    if (!empty && textconv::Wide(*file.slots[i]) != *entry.text) return false;
  }
  return true;
}

// The host ends and starts again; the stores must come back as the model
// has them. The first restart of a run kills the host once the file holds
// the model's stores (written within about a second of a change, with no
// exit to prompt it); the others use Exit. Only one kill a run: the killed
// host's attach stays counted in the library's shared block while this
// driver has the library loaded, and the library has room for two.
void Soak::StepRestart() {
  const bool kill = restarts_++ == 0;
  ConfirmCopies();
  if (kill) {
    if (!PumpUntil([&] { return FileHoldsTheModel(); }, STEP_TIMEOUT_MS))
      Finding("stores file", "the file does not hold the model's stores a while after the last change");
    TerminateProcess(apps_.hostProcess, 9);
    WaitForSingleObject(apps_.hostProcess, STEP_TIMEOUT_MS);
  } else {
    if (!wintest::QuitHost()) Finding("restart", "the host did not exit");
    if (!FileHoldsTheModel()) Finding("stores file", "the file written at exit does not hold the model's stores");
  }
  // A host that exited committed everything it had; a killed one only what
  // it acknowledged. The next one's tickets count from the start again.
  if (!kill)
    for (auto& copy : unconfirmed_) acknowledged_.push_back(copy.second);
  unconfirmed_.clear();
  CloseHandle(apps_.hostProcess);
  apps_.hostProcess = nullptr;
  apps_.host = nullptr;
  std::string error;
  if (!apps_.StartHost(hostExe_, error, hostArguments_)) {
    Finding("restart", error);
    throw std::runtime_error("no host after a restart");
  }
  apps_.Arrange();
  // A new process: its memory is measured from here.
  hostUnix_.clear();
  if (warmed_) {
    Sample("after a restart");
    warm_ = last_;
    eventsAtWarm_ = events_;
  }
  if (!apps_.FocusEditor()) Finding("focus", "notepad did not get the keyboard back after the restart");
  Expect(text_, {}, kill ? "stores after a kill" : "stores after a restart");
}

void Soak::OneStep() {
  struct Kind {
    const char* name;
    int weight;
    void (Soak::*run)();
  };
  static const Kind kinds[] = {
      {"type", 14, &Soak::StepType},           {"transform", 16, &Soak::StepTransform},
      {"capture", 10, &Soak::StepCapture},     {"store", 8, &Soak::StepStore},
      {"paste store", 12, &Soak::StepPasteStore}, {"file list", 3, &Soak::StepFiles},
      {"Caps+Enter", 3, &Soak::StepToggleCaps}, {"store menu", 4, &Soak::StepMenu},
      {"plug-in menu", 3, &Soak::StepPluginMenu}, {"plug-in slot", 4, &Soak::StepPluginSlot},
      {"Caps+F11", 1, &Soak::StepWindow},      {"focus", 3, &Soak::StepFocus},
      {"clipboard", 5, &Soak::StepClipboard},  {"stale action", 1, &Soak::StepStale},
      {"Control+V", 4, &Soak::StepPlainPaste},  {"fast hot key", 3, &Soak::StepFast},
      {"peer paste", 3, &Soak::StepPeerPaste},
      {"restart", 1, &Soak::StepRestart},
  };
  int total = 0;
  for (const Kind& k : kinds) total += k.weight;
  int pick = std::uniform_int_distribution<int>(0, total - 1)(rng_);
  const Kind* kind = kinds;
  while (pick >= kind->weight) pick -= (kind++)->weight;
  ++step_;
  stepName_ = kind->name;
  ++stepCounts_[kind->name];
  if (text_.size() > TEXT_LIMIT) SetEditor(RandomText(20, 40));
  // The editor must hold what the model says before a step builds on it.
  if (Editor() != text_) ResyncAfter("editor text", "changed between steps");
  (this->*kind->run)();
  CheckAfterStep();
}

void Soak::StepType() {
  PickSelection(false);
  std::wstring typed;
  const int n = std::uniform_int_distribution<int>(3, 25)(rng_);
  const size_t alphabet = wcslen(TYPED);
  for (int i = 0; i < n; ++i) typed += TYPED[std::uniform_int_distribution<size_t>(0, alphabet - 1)(rng_)];
  Expect(Replaced(Type(typed)));
}

void Soak::StepTransform() {
  PickSelection(true);
  const std::wstring sel = Selected();
  struct Row {
    WORD vk, modifier;
    int kind;
  };
  static const Row rows[] = {{'Q', 0, 0}, {'Z', 0, 1}, {'A', 0, 2}, {'S', 0, 3}, {VK_TAB, 0, 4},
                             {VK_TAB, VK_SHIFT, 5}, {'W', 0, 6}, {'R', 0, 7}, {'T', 0, 8}};
  const Row& row = rows[std::uniform_int_distribution<int>(0, 8)(rng_)];
  if (row.kind >= 7 && !(stores_.history[0].known && stores_.history[0].text)) return StepCapture();
  std::wstring result;
  switch (row.kind) {
    case 0: result = soak::ToCase(sel, true); break;
    case 1: result = soak::ToCase(sel, false); break;
    case 2: result = soak::Invert(sel); break;
    case 3: result = soak::Capitalize(sel); break;
    case 4: result = soak::Affix(sel, L"\t", false); break;
    case 5: result = soak::Outdent(sel); break;
    case 6: result = soak::CollapseToTabs(sel, 1); break;
    default: result = soak::Affix(sel, *stores_.history[0].text, row.kind == 8); break;
  }
  // The cut and the library's own write both change the clipboard: wait for
  // both, so that a result equal to the selection is waited for as well.
  const DWORD sequence = GetClipboardSequenceNumber();
  Hot(row.vk, row.modifier);
  Expect(Replaced(result), [&] { return GetClipboardSequenceNumber() - sequence >= 2; });
}

void Soak::StepCapture() {
  PickSelection(true);
  const std::wstring sel = Selected();
  const int how = std::uniform_int_distribution<int>(0, 3)(rng_);
  const bool cut = how & 1;
  if (how < 2) Hot(cut ? 'X' : 'C');
  else Chord(VK_CONTROL, cut ? 'X' : 'C');
  stores_.Push({true, sel});
  Expect(cut ? Replaced(L"") : text_);
}

void Soak::StepStore() {
  PickSelection(true);
  const std::wstring sel = Selected();
  const int way = std::uniform_int_distribution<int>(0, 3)(rng_);
  const bool cut = way == 1 || way == 3;
  int n;
  if (way < 2) {
    n = std::uniform_int_distribution<int>(0, 3)(rng_);
    static const WORD keys[] = {'H', 'J', 'K', 'L'};
    Hot(keys[n], cut ? VK_SHIFT : 0);
  } else {
    n = std::uniform_int_distribution<int>(0, 8)(rng_);
    Hot(static_cast<WORD>(VK_NUMPAD1 + n), cut ? VK_SHIFT : VK_CONTROL);
  }
  stores_.Store(n, sel);
  Expect(cut ? Replaced(L"") : text_);
}

void Soak::StepPasteStore() {
  PickSelection(false);
  // Only stores that hold a known text: an empty one pastes nothing, which
  // cannot be told from a paste still to come.
  std::vector<int> choices;  // 0-8 history by age, 100-108 buffers
  for (int i = 0; i < 9; ++i) {
    if (stores_.history[i].known && stores_.history[i].text && !stores_.history[i].text->empty()) choices.push_back(i);
    if (stores_.buffers[i].known && stores_.buffers[i].text && !stores_.buffers[i].text->empty())
      choices.push_back(100 + i);
  }
  if (choices.empty()) return StepCapture();
  const int c = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng_)];
  const DWORD sequence = GetClipboardSequenceNumber();
  std::wstring text;
  if (c < 100) {
    text = *stores_.history[c].text;
    if (c == 0 && std::uniform_int_distribution<int>(0, 1)(rng_)) Hot('V');
    else Hot(static_cast<WORD>('1' + c));
  } else {
    const int n = c - 100;
    text = *stores_.buffers[n].text;
    static const WORD keys[] = {'Y', 'U', 'I', 'O'};
    if (n < 4 && std::uniform_int_distribution<int>(0, 1)(rng_)) Hot(keys[n]);
    else Hot(static_cast<WORD>(VK_NUMPAD1 + n));
  }
  Expect(Replaced(text), [&] { return GetClipboardSequenceNumber() != sequence; });
}

void Soak::StepFiles() {
  PickSelection(false);
  std::wstring names, joined;
  const int n = std::uniform_int_distribution<int>(1, 4)(rng_);
  for (int i = 0; i < n; ++i) {
    std::wstring name = L"C:\\soak\\" + RandomText(1, 2) + L".txt";
    std::replace(name.begin(), name.end(), L'\r', L'_');
    std::replace(name.begin(), name.end(), L'\n', L'_');
    std::replace(name.begin(), name.end(), L'\t', L'_');
    names += name + L'\0';
    joined += (i ? L"," : L"") + name;
  }
  if (!Clipper(soak::SET_FILES, names)) return Finding("second process", "could not put a file list on the clipboard");
  Hot('F');
  Expect(Replaced(joined));
}

void Soak::StepToggleCaps() {
  Hot(VK_RETURN);
  capsToggle_ = !capsToggle_;
  Expect(text_);
}

void Soak::StepMenu() {
  PickSelection(false);
  const bool history = std::uniform_int_distribution<int>(0, 1)(rng_);
  const Entry* entries = history ? stores_.history : stores_.buffers;
  std::vector<int> choices;
  bool allKnown = true;
  for (int i = 0; i < 9; ++i) {
    allKnown = allKnown && entries[i].known;
    if (entries[i].known && entries[i].text) choices.push_back(i);
  }
  Hot(history ? VK_F1 : VK_F2);
  if (!PumpUntil([&] { return wintest::MenuStateOf(apps_.host).ready(); }, STEP_TIMEOUT_MS)) return Finding("menu", "the store menu did not open");
  const bool escape = choices.empty() || !allKnown || std::uniform_int_distribution<int>(0, 3)(rng_) == 0;
  if (escape) {
    Tap(VK_ESCAPE);
    PumpUntil([] { return !wintest::MenuVisible(); }, STEP_TIMEOUT_MS);
    if (!PumpUntil([&] { return GetForegroundWindow() == apps_.notepad; }, STEP_TIMEOUT_MS))
      Finding("focus", "the editor did not get the keyboard back after the menu");
    Expect(text_);
    return;
  }
  const int c = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng_)];
  Tap(static_cast<WORD>('1' + c));
  Expect(Replaced(*entries[c].text));
}

void Soak::StepPluginMenu() {
  const bool withCopy = std::uniform_int_distribution<int>(0, 1)(rng_);
  if (withCopy) {
    PickSelection(true);
    Hot('E');
  } else {
    Hot(VK_SPACE);
  }
  if (!PumpUntil([&] { return wintest::MenuStateOf(apps_.host).ready(); }, STEP_TIMEOUT_MS)) return Finding("menu", "the plug-in menu did not open");
  Tap(VK_ESCAPE);
  PumpUntil([] { return !wintest::MenuVisible(); }, STEP_TIMEOUT_MS);
  PumpUntil([&] { return GetForegroundWindow() == apps_.notepad; }, STEP_TIMEOUT_MS);
  Expect(text_);
}

void Soak::StepPluginSlot() {
  PickSelection(true);
  const std::wstring sel = Selected();
  const int slot = std::uniform_int_distribution<int>(0, 5)(rng_);
  std::wstring expected = sel;  // a lookup, or no plug-in: the cut text is put back
  // The shipped plug-ins have the Unicode pair: the host gives them every
  // text whole, whatever the code page holds.
  if (slots_[slot] == SlotKind::SQL) {
    if (wchar_t* answer = sqlProcess_(sel.c_str())) {
      const std::wstring pasted = ToCrLf(std::wstring(answer));
      if (answer != sel && pasted != sel) expected = pasted;
      sqlFree_(answer);
    }
  }
  auto urls = [&] {
    FILE* f = fopen(urlLog_.c_str(), "rb");
    int lines = 0;
    if (f) {
      for (int c; (c = fgetc(f)) != EOF;) lines += c == '\n';
      fclose(f);
    }
    return lines;
  };
  const int before = urls();
  const DWORD sequence = GetClipboardSequenceNumber();
  Hot(static_cast<WORD>(VK_F3 + slot));
  // The cut and the host's paste of what it puts back both change the clipboard.
  Expect(Replaced(expected), [&] { return GetClipboardSequenceNumber() - sequence >= 2; }, "editor text");
  bool words = false;
  for (wchar_t c : sel) words = words || iswalnum(c);
  if (slots_[slot] == SlotKind::LOOKUP && words && !PumpUntil([&] { return urls() > before; }, STEP_TIMEOUT_MS))
    Finding("lookup URL", "Caps+F" + std::to_string(3 + slot) + " on " + Show(sel) + " opened no URL");
}

void Soak::StepWindow() {
  Hot(VK_F11);
  if (!PumpUntil([&] { return !IsWindowVisible(apps_.host); }, STEP_TIMEOUT_MS))
    Finding("Caps+F11", "the host window did not hide");
  Hot(VK_F11);
  if (!PumpUntil([&] { return IsWindowVisible(apps_.host) != FALSE; }, STEP_TIMEOUT_MS))
    Finding("Caps+F11", "the host window did not come back");
  Expect(text_);
}

// The keyboard to another application and back: typing and a deferred
// command there, then the editor again.
void Soak::StepFocus() {
  other_->SetText("Focus moved here");
  other_->Focus();
  if (!PumpUntil([&] { return GetForegroundWindow() == GetParent(other_->edit()); }, STEP_TIMEOUT_MS))
    return Finding("focus", "the second editor did not get the keyboard");
  other_->Select(6, 11);
  Hot('Q');
  if (!other_->WaitForText("Focus MOVED here", STEP_TIMEOUT_MS))
    Finding("other window", "Caps+Q there gave \"" + other_->Text() + "\"");
  other_->Select(16, 16);
  Type(L" ok");
  if (!other_->WaitForText(capsToggle_ ? "Focus MOVED here OK" : "Focus MOVED here ok", STEP_TIMEOUT_MS))
    Finding("other window", "typing there gave \"" + other_->Text() + "\"");
  if (!apps_.FocusEditor()) Finding("focus", "notepad did not get the keyboard back");
  Expect(text_);
}

LRESULT Soak::History(host::HistoryQuery what) const {
  DWORD_PTR answer = 0;
  return apps_.host && SendMessageTimeoutW(apps_.host, host::UWM_HISTORY_QUERY, what, 0, SMTO_NORMAL, STEP_TIMEOUT_MS,
                                           &answer)
             ? static_cast<LRESULT>(answer)
             : 0;
}

void Soak::ConfirmCopies() {
  const LRESULT committed = History(host::HISTORY_QUERY_COMMITTED);
  for (auto it = unconfirmed_.begin(); it != unconfirmed_.end();) {
    if (it->first > committed) {
      ++it;
      continue;
    }
    acknowledged_.push_back(it->second);
    it = unconfirmed_.erase(it);
  }
}

void Soak::CheckArchive() {
  host::HistoryKeySealer sealer;
  archive::ArchiveOptions options;
  options.path = historyFile_;
  options.sealer = &sealer;
  archive::OpenResult result;
  const std::unique_ptr<archive::Archive> opened = archive::Archive::Open(std::move(options), result);
  if (!opened || result.state != archive::OpenResult::State::OPENED)
    return Finding("history", "the database did not open as it was: " + result.message);
  const std::string integrity = opened->IntegrityCheck();
  if (integrity != "ok") Finding("history", "integrity_check: " + integrity);
  std::set<std::wstring> kept;
  for (const archive::Item& item : opened->Search(u"", 10000000)) kept.insert(textconv::Wide(item.text));
  long missing = 0;
  for (const std::wstring& text : acknowledged_)
    if (!kept.count(text) && ++missing <= 5) Finding("history", "an acknowledged copy is missing: " + Show(text));
  printf("History: %zu items; %zu copies of the second process acknowledged, %ld missing; %ld private copies "
         "refused; integrity_check %s\n",
         kept.size(), acknowledged_.size(), missing, privateCopies_, integrity.c_str());
}

void Soak::StepClipboard() {
  const bool privateContent = std::uniform_int_distribution<int>(0, 2)(rng_) == 0;
  const std::wstring text = RandomText(1, 6);
  const LRESULT kept = History(host::HISTORY_QUERY_KEPT), looked = History(host::HISTORY_QUERY_LOOKED);
  if (!Clipper(privateContent ? soak::SET_PRIVATE_TEXT : soak::SET_TEXT, text))
    return Finding("second process", "could not set the clipboard");
  // The history looks at every change; it keeps the plain copy and never
  // the private one.
  LRESULT ticket = kept;
  if (privateContent) {
    if (PumpUntil([&] { return History(host::HISTORY_QUERY_LOOKED) > looked; }, STEP_TIMEOUT_MS) &&
        History(host::HISTORY_QUERY_KEPT) != kept)
      Finding("history", "a private copy was kept");
    ++privateCopies_;
  } else if (PumpUntil([&] { return (ticket = History(host::HISTORY_QUERY_KEPT)) != kept; }, STEP_TIMEOUT_MS)) {
    unconfirmed_.push_back({ticket, text});
    ConfirmCopies();
  } else {
    Finding("history", "a copy of the second process was not kept");
  }
  // Nothing is pending: the change touches neither the editor nor the stores.
  Expect(text_);
  if (ClipboardWide() != text) Finding("clipboard", "the second process's text did not stay on the clipboard");
  if (privateContent && !IsClipboardFormatAvailable(RegisterClipboardFormatW(soak::FORMAT_EXCLUDE)))
    Finding("private content", "the privacy mark left the clipboard");
}

// A deferred command whose cut finds nothing selected: no clipboard change
// follows. A change from another application well after it must not wake it.
void Soak::StepStale() {
  PickSelection(false);
  Select(selA_, selA_);
  selB_ = selA_;
  static const WORD keys[] = {'Q', 'Z', 'A', 'S', 'W', 'R', 'T', 'C', 'H'};
  const WORD key = keys[std::uniform_int_distribution<int>(0, 8)(rng_)];
  Hot(key);
  PumpFor(STALE_WAIT_MS);
  const bool privateContent = std::uniform_int_distribution<int>(0, 1)(rng_);
  const std::wstring probe = L"unrelated copy " + std::to_wstring(step_);
  if (!Clipper(privateContent ? soak::SET_PRIVATE_TEXT : soak::SET_TEXT, probe))
    return Finding("second process", "could not set the clipboard");
  // Seen not to happen: a late paste or capture would show within this.
  PumpFor(500);
  char keyName[8] = {static_cast<char>(key), 0};
  const std::wstring actual = Editor();
  if (actual != text_)
    ResyncAfter("stale action", std::string("Caps+") + keyName + " on an empty selection, then " +
                                    (privateContent ? "private " : "") + "text from another process " +
                                    std::to_string(STALE_WAIT_MS) + " ms later: the editor changed " +
                                    Difference(text_, actual));
  const std::optional<std::wstring> clip = ClipboardWide();
  if (clip != probe)
    Finding("stale action", std::string("Caps+") + keyName + ": the other process's " +
                                (privateContent ? "private " : "") + "text " + Show(probe) +
                                " was replaced on the clipboard by " + (clip ? Show(*clip) : "nothing"));
  if (privateContent && !IsClipboardFormatAvailable(RegisterClipboardFormatW(soak::FORMAT_EXCLUDE)))
    Finding("private content", std::string("Caps+") + keyName + ": the privacy mark left the clipboard");
  if (!StoresMatch()) {
    // A capture or a store ran late: the rest of the model is no longer known.
    Finding("stale action", std::string("Caps+") + keyName + ": the stores changed on the unrelated copy");
    for (Entry& e : stores_.history) e.known = false;
    for (Entry& e : stores_.buffers) e.known = false;
  }
}

void Soak::StepPlainPaste() {
  PickSelection(false);
  // The user's clipboard may still be on its way back after the last
  // command's paste: the paste takes the clipboard once it has settled.
  for (DWORD sequence = 0; sequence != GetClipboardSequenceNumber();) {
    sequence = GetClipboardSequenceNumber();
    PumpFor(RESTORE_SETTLE_MS);
  }
  const std::optional<std::wstring> clip = ClipboardWide();
  if (!clip || clip->empty()) return StepType();
  Chord(VK_CONTROL, 'V');
  Expect(Replaced(*clip));
}

// The paste roads notepad does not take, in a target of another program
// (clipboard_peer's) in front for the step: a paste that reads twice (8-bit
// text, or every listed format, then Unicode text 40 ms later), or two case
// commands close together in a target that pastes 120 ms late and works
// 30 ms after each paste without taking messages, the second chord sent at
// once after the first cut. Each paste must get its own result, and the text
// the second process copied before the step must come back to the clipboard.
void Soak::StepPeerPaste() {
  static const wchar_t* const words[] = {L"alpha", L"Beta", L"gamma", L"DELTA", L"copy", L"Paste",
                                         L"select", L"x",    L"Wine",  L"soak-test", L"42", L"o'clock"};
  static const WORD commands[] = {'Q', 'Z', 'A', 'S'};
  auto word = [&] { return std::wstring(words[std::uniform_int_distribution<int>(0, 11)(rng_)]); };
  auto command = [&] { return commands[std::uniform_int_distribution<int>(0, 3)(rng_)]; };
  auto changed = [](WORD vk, const std::wstring& text) {
    return vk == 'Q' ? soak::ToCase(text, true)
           : vk == 'Z' ? soak::ToCase(text, false)
           : vk == 'A' ? soak::Invert(text)
                       : soak::Capitalize(text);
  };
  const bool twoCommands = std::uniform_int_distribution<int>(0, 1)(rng_);
  const std::wstring first = word(), second = word();
  const WORD firstKey = command(), secondKey = command();
  const std::wstring user = L"user's copy " + std::to_wstring(step_);
  if (!Clipper(soak::SET_TEXT, user)) return Finding("second process", "could not set the clipboard");
  const std::string how = twoCommands ? "busy" : std::uniform_int_distribution<int>(0, 1)(rng_) ? "twice" : "listed";
  wintest::ClipboardPeer peer("target \"" + Ansi(twoCommands ? first + L" " + second : first) + "\" " +
                              (twoCommands ? "120 " : "0 ") + how);
  const HWND window = peer.started() ? wintest::TargetWindow(peer.id()) : nullptr;
  if (!window) return Finding("paste target", "clipboard_peer.exe did not show its target");
  SetForegroundWindow(window);
  if (!PumpUntil([&] { return GetForegroundWindow() == window && GetWindowLongPtrW(window, GWLP_USERDATA) == 1; },
                 STEP_TIMEOUT_MS)) {
    Finding("focus", "clipboard_peer's target did not get the keyboard");
  } else {
    std::wstring expected = changed(firstKey, first);
    const DWORD sequence = GetClipboardSequenceNumber();
    if (twoCommands) {
      // The second chord once the first command has its cut and has offered
      // its text (a hot key before that would take the first cut as its own).
      ChordAtOnce(firstKey);
      if (!PumpUntil([&] { return GetClipboardSequenceNumber() - sequence >= 2; }, STEP_TIMEOUT_MS))
        Finding("paste target", "the first cut did not come");
      ChordAtOnce(secondKey);
      expected += L" " + changed(secondKey, second);
    } else {
      Hot(firstKey);
    }
    const std::string what = std::string(twoCommands ? "two commands in a busy target" : "a paste that reads ") +
                             (twoCommands ? "" : how);
    if (!PumpUntil([&] { return wintest::TargetText(window) == expected; }, STEP_TIMEOUT_MS))
      Finding("paste target", what + ": expected " + Show(expected) + ", found " + Show(wintest::TargetText(window)));
    if (!PumpUntil([&] { return ClipboardWide() == user; }, STEP_TIMEOUT_MS)) {
      const std::optional<std::wstring> clip = ClipboardWide();
      Finding("restore", what + ": the user's " + Show(user) + " did not come back, the clipboard holds " +
                             (clip ? Show(*clip) : "no text"));
    }
  }
  if (!apps_.FocusEditor()) Finding("focus", "notepad did not get the keyboard back");
  Expect(text_);
}

// A hot key as fast as the system takes it: the four events of the chord in
// one call, so that the library's own injected keys arrive behind the
// release of Caps Lock.
void Soak::StepFast() {
  const int which = std::uniform_int_distribution<int>(0, 2)(rng_);
  const WORD vk = which == 0 ? VK_RETURN : which == 1 ? 'Q' : 'C';
  if (which == 0) {
    ChordAtOnce(vk);
    capsToggle_ = !capsToggle_;
    Expect(text_);
    return;
  }
  PickSelection(true);
  const std::wstring sel = Selected();
  const DWORD sequence = GetClipboardSequenceNumber();
  ChordAtOnce(vk);
  if (which == 1) {
    Expect(Replaced(soak::ToCase(sel, true)), [&] { return GetClipboardSequenceNumber() - sequence >= 2; });
  } else {
    stores_.Push({true, sel});
    Expect(text_);
  }
}

// Plain keys far above any typist: BURST_RATE events a second into an
// empty editor, or into the key sink; afterwards the receiver must hold
// every character.
void Soak::Burst(double seconds, bool intoSink, Timing& timing) {
  HWND sinkWindow = nullptr;
  if (intoSink) {
    if (!Clipper(soak::SINK_SHOW)) return Finding("second process", "the key sink did not open");
    sinkWindow = FindWindowA(soak::SINK_WINDOW_CLASS, nullptr);
    SetForegroundWindow(sinkWindow);
    if (!PumpUntil([&] { return GetForegroundWindow() == sinkWindow; }, STEP_TIMEOUT_MS))
      return Finding("focus", "the key sink did not get the keyboard");
  } else {
    SetEditor(L"");
  }
  const long total = static_cast<long>(seconds * BURST_RATE);
  std::vector<INPUT> inputs;
  std::wstring expected;
  std::uniform_int_distribution<int> pick(0, 37);
  for (long i = 0; i < total / 2; ++i) {
    const int p = pick(rng_);
    WORD vk;
    if (p < 26) {
      vk = static_cast<WORD>('A' + p);
      expected += capsToggle_ ? static_cast<wchar_t>('A' + p) : static_cast<wchar_t>('a' + p);
    } else if (p < 36) {
      vk = static_cast<WORD>('0' + p - 26);
      expected += static_cast<wchar_t>('0' + p - 26);
    } else {
      vk = VK_SPACE;
      expected += L' ';
    }
    // Lines of a common length: an editor lays out one line at a time.
    if (i % 60 == 59) {
      vk = VK_RETURN;
      expected.back() = L'\r';
      if (!intoSink) expected += L'\n';  // an editor's line break; the window message is one '\r'
    }
    for (int up = 0; up < 2; ++up) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = vk;
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      inputs.push_back(input);
    }
  }
  const double t0 = Now();
  size_t sent = 0;
  while (sent < inputs.size()) {
    const size_t due = std::min(inputs.size(), static_cast<size_t>((Now() - t0) * BURST_RATE) + 1);
    if (due <= sent) continue;  // ahead of the pace: spin, a sleep is far too coarse
    const size_t n = std::min<size_t>(due - sent, 64);
    const double s0 = Now();
    SendInput(static_cast<UINT>(n), &inputs[sent], sizeof(INPUT));
    const double per = (Now() - s0) / n;
    for (size_t k = 0; k < n; ++k) timing.Add(per);
    sent += n;
  }
  const double sendTime = Now() - t0;
  events_ += static_cast<long>(inputs.size());
  // The receiver works through its queue: wait while it still grows.
  auto received = [&] {
    return intoSink ? static_cast<size_t>(sink_->count)
                    : static_cast<size_t>(SendMessageW(apps_.edit, WM_GETTEXTLENGTH, 0, 0));
  };
  size_t last = 0;
  double lastGrowth = Now();
  while (true) {
    PumpFor(50);
    const size_t length = received();
    if (length >= expected.size()) break;
    if (length != last) {
      last = length;
      lastGrowth = Now();
    } else if (Now() - lastGrowth > 5) {
      break;
    }
  }
  const double doneTime = Now() - t0;
  const std::wstring actual =
      intoSink ? std::wstring(sink_->chars, std::min<size_t>(sink_->count, soak::SINK_UNITS)) : Editor();
  printf("   burst into %s: %zu key events in %.2f s (%.0f events/s sent, %.0f events/s taken), %zu characters\n",
         intoSink ? "the key sink" : "notepad", inputs.size(), sendTime, inputs.size() / sendTime,
         inputs.size() / doneTime, expected.size());
  if (actual != expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    char detail[200];
    snprintf(detail, sizeof detail, "%zu characters expected, %zu arrived; the first difference at %zu", expected.size(),
             actual.size(), at);
    const size_t from = at > 8 ? at - 8 : 0;
    Finding("burst lost keys", std::string(intoSink ? "key sink: " : "notepad: ") + detail + ", expected " +
                                   Show(expected.substr(from, 24)) + ", arrived " + Show(actual.substr(from, 24)));
  }
  if (intoSink) {
    Clipper(soak::SINK_HIDE);
    apps_.FocusEditor();
  } else {
    SetEditor(RandomText(20, 40));
  }
}

void Soak::Run() {
  const double start = Now();
  const double warmUp = std::max(10.0, seconds_ * 0.15);
  std::vector<double> bursts = {seconds_ / 3, 2 * seconds_ / 3};
  if (seconds_ < 40) bursts = {seconds_ / 2};
  size_t nextBurst = 0;
  double phaseStart = start, lastReport = start;
  long phaseSteps = 0, phaseEvents = 0;
  auto phase = [&](const char* what) {
    const double t = Now() - phaseStart;
    printf("phase %s: %ld steps, %ld key events in %.1f s, %.1f events/s\n", what, step_ - phaseSteps,
           events_ - phaseEvents, t, (events_ - phaseEvents) / (t > 0 ? t : 1));
    phaseStart = Now();
    phaseSteps = step_;
    phaseEvents = events_;
  };
  try {
    while (Now() - start < seconds_) {
      if (!warmed_ && Now() - start >= warmUp) {
        phase("warm-up");
        Sample("after warm-up");
        warm_ = last_;
        warmed_ = true;
        eventsAtWarm_ = events_;
      }
      if (nextBurst < bursts.size() && Now() - start >= bursts[nextBurst]) {
        phase("typist");
        stepName_ = "burst";
        Burst(burstSeconds_, true, burstSend_);
        CheckAfterStep();
        phase("burst into the key sink");
        // The editor lays out every character it gets: one second's worth.
        Burst(std::min(1.0, std::max(0.2, seconds_ / 600)), false, burstSend_);
        CheckAfterStep();
        phase("burst into notepad");
        Sample("after the bursts");
        ++nextBurst;
        stepCounts_["burst"] += 2;
      }
      OneStep();
      if (Now() - lastReport > 60) {
        lastReport = Now();
        printf("   %.0f s: %ld steps, %zu findings\n", Now() - start, step_, findings_.size());
        Sample("now");
      }
    }
    phase("typist");
  } catch (const std::exception& e) {
    printf("the run stopped: %s\n", e.what());
  }
}

void Soak::Finish() {
  // Nothing left pending: a change from another application now touches
  // neither the editor nor the stores.
  if (WaitForSingleObject(apps_.hostProcess, 0) == WAIT_TIMEOUT) {
    stepName_ = "final";
    PumpFor(STALE_WAIT_MS);
    const std::wstring probe = L"final unrelated copy";
    if (Clipper(soak::SET_TEXT, probe)) {
      PumpFor(500);
      if (Editor() != text_) Finding("left pending", "the final unrelated copy changed the editor");
      if (ClipboardWide() != probe) Finding("left pending", "the final unrelated copy was replaced on the clipboard");
      if (!StoresMatch()) Finding("left pending", "the final unrelated copy changed the stores");
    }
    CheckAfterStep();
    Sample("at the end");
    ConfirmCopies();
    if (warmed_) {
      const double grown = static_cast<double>(last_.privateBytes) - static_cast<double>(warm_.privateBytes);
      // Flat within 1 MiB (or 5 %), beyond what a process whose hook only
      // passes events on gains per event under Wine.
      const double wine = wineBytesPerEvent_ * (events_ - eventsAtWarm_);
      const double tolerance = std::max(1024.0 * 1024, 0.05 * warm_.privateBytes) + wine;
      printf("   private bytes after warm-up: %+.0f KiB over %ld key events; allowed %.0f KiB (%.0f KiB of them the "
             "yardstick's %.1f bytes per hooked event)\n",
             grown / 1024, events_ - eventsAtWarm_, tolerance / 1024, wine / 1024, wineBytesPerEvent_);
      if (grown > tolerance)
        Finding("memory", "private bytes grew by " + std::to_string(static_cast<long>(grown / 1024)) +
                              " KiB after warm-up");
      if (last_.handles > warm_.handles + 16)
        Finding("handles", "handle count grew from " + std::to_string(warm_.handles) + " to " +
                               std::to_string(last_.handles) + " after warm-up");
    }
  }
  // The host ends here, so that its database can be read whole.
  if (WaitForSingleObject(apps_.hostProcess, 0) == WAIT_TIMEOUT) {
    if (wintest::QuitHost()) {
      for (auto& copy : unconfirmed_) acknowledged_.push_back(copy.second);
      unconfirmed_.clear();
    } else {
      Finding("history", "the host did not exit");
    }
  }
  CheckArchive();
  printf("\nSeed %u, %ld steps, %ld key events\n", seed_, step_, events_);
  for (const auto& [name, count] : stepCounts_) printf("   %-14s %ld\n", name.c_str(), count);
  printf("SendInput per event: no hook %s\n", noHook_.Describe().c_str());
  printf("                     pass-through hook %s\n", passHook_.Describe().c_str());
  printf("                     library's hook %s\n", libraryHook_.Describe().c_str());
  printf("                     pass-through hook during a burst %s\n", passBurst_.Describe().c_str());
  printf("                     library's hook during the bursts %s\n", burstSend_.Describe().c_str());
  if (findings_.empty()) {
    printf("Verdict: no finding.\n");
    return;
  }
  printf("Verdict: %zu finding(s):\n", findings_.size());
  for (const auto& [kind, count] : findingCounts_) printf("   %-20s %d\n", kind.c_str(), count);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && strcmp(argv[1], "clipper") == 0) return soak::RunClipper();
  if (argc == 2 && strcmp(argv[1], "quit") == 0) return wintest::QuitHost() ? 0 : 1;
  if (argc != 6 || strcmp(argv[1], "run") != 0) {
    fprintf(stderr, "usage: soak_driver run <CorvellaHost.exe> <url log file> <seconds> <seed> | clipper | quit\n");
    return 2;
  }
  const double seconds = atof(argv[4]);
  const unsigned seed = static_cast<unsigned>(strtoul(argv[5], nullptr, 10));
  printf("Soak: %.0f s, seed %u (SOAK_SEED=%u replays this stream)\n", seconds, seed, seed);
  Soak soak(seed, seconds);
  bool started = false;
  try {
    started = soak.Start(argv[2], argv[3]);
    if (started) {
      soak.Run();
      soak.Finish();
    }
  } catch (const std::exception& e) {
    printf("the run stopped: %s\n", e.what());
    started = false;
  }
  soak.Stop();
  return started && soak.findings() == 0 ? 0 : 1;
}
