// Plug-ins that only tests load, built from this one file:
//   HOST_TEST_ECHO  answers every line of the input behind "> ", joined by
//                   single line feeds, as the SQL plug-in breaks its lines;
//   HOST_TEST_NULL  answers null, as a plug-in out of memory does;
//   HOST_TEST_NOT   exports GetTitle alone: a DLL that is not a plug-in;
//   HOST_TEST_WIDE  has both roads: the 8-bit one answers behind "8> ", the
//                   Unicode pair behind "W> ", so a test sees which was used;
//   HOST_TEST_HALF  the 8-bit road behind "H> " and ProcessBufferW without
//                   FreeBufferW, which a host must not use;
//   HOST_TEST_CRASH writes through a null pointer in ProcessBuffer;
//   HOST_TEST_HANG  sleeps in ProcessBuffer for longer than any test waits;
//   HOST_TEST_HUGE  answers a text one byte longer than a host takes
//                   (PIPE_TEXT_LIMIT);
//   HOST_TEST_BAD_TITLE writes through a null pointer in GetTitle.
// Every one but HOST_TEST_NOT keeps the books on its blocks: calls, blocks given
// back, blocks still out, FreeBuffer calls with a pointer this plug-in never
// handed out, Unicode calls, and whether it has been unloaded. The host runs
// its plug-ins in processes of their own, so the books go to a file that a
// test reads: "<name>.counts" in the folder that the environment variable
// CORVELLA_TEST_PLUGIN_COUNTS names, written again at every change.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"

#if defined(HOST_TEST_NOT)

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) const char* GetTitle(void) { return "Not a plug-in"; }

#else

namespace {
long calls = 0, freed = 0, foreign = 0, wideCalls = 0, unloaded = 0;
HINSTANCE self = nullptr;
std::set<wchar_t*>* liveWide = nullptr;

#if defined(HOST_TEST_WIDE)
const char PREFIX[] = "8> ";
#elif defined(HOST_TEST_HALF)
const char PREFIX[] = "H> ";
#elif defined(HOST_TEST_HUGE)
// One byte more than the host's PIPE_TEXT_LIMIT (plugin_pipe.h) of 64 MiB.
const size_t HUGE_BYTES = (64u << 20) + 1;
#else
const char PREFIX[] = "> ";
#endif

// Every line of `text` behind `prefix`, joined by single line feeds.
template <class Char>
Char* EchoLines(const Char* text, const char* prefix) {
  size_t n = 0;
  while (text[n]) ++n;
  const size_t p = strlen(prefix);
  // The prefix per line, at most one line per unit.
  Char* out = static_cast<Char*>(malloc(((p + 1) * n + p + 1) * sizeof(Char)));
  if (!out) return nullptr;
  Char* o = out;
  for (size_t k = 0; k < p; ++k) *o++ = static_cast<Char>(prefix[k]);
  for (const Char* s = text; *s; ++s) {
    if (s[0] == '\r' && s[1] == '\n') continue;
    *o++ = *s;
    if (*s == '\n')
      for (size_t k = 0; k < p; ++k) *o++ = static_cast<Char>(prefix[k]);
  }
  *o = 0;
  return out;
}
std::set<char*>* live = nullptr;  // made on first use; the DLL never outlives the test

// The books, "calls freed live foreign wideCalls unloaded", to the counts file.
void WriteCounts() {
  char folder[MAX_PATH], module[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("CORVELLA_TEST_PLUGIN_COUNTS", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !GetModuleFileNameA(self, module, MAX_PATH)) return;
  const char* name = strrchr(module, '\\');
  char path[2 * MAX_PATH + 16], line[128];
  snprintf(path, sizeof path, "%s\\%s.counts", folder, name ? name + 1 : module);
  const long out = (live ? static_cast<long>(live->size()) : 0) + (liveWide ? static_cast<long>(liveWide->size()) : 0);
  const int length = snprintf(line, sizeof line, "%ld %ld %ld %ld %ld %ld\n", calls, freed, out, foreign, wideCalls,
                              unloaded);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}
}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  if (reason == DLL_PROCESS_DETACH) {
    unloaded = 1;
    WriteCounts();
  }
  return TRUE;
}

extern "C" __declspec(dllexport) const char* CORVELLA_PLUGIN_CALL GetTitle(void) {
#if defined(HOST_TEST_ECHO)
  return "Echo lines (test)";
#elif defined(HOST_TEST_WIDE)
  return "Wide echo (test)";
#elif defined(HOST_TEST_HALF)
  return "Wide half pair (test)";
#elif defined(HOST_TEST_CRASH)
  return "Crash (test)";
#elif defined(HOST_TEST_HANG)
  return "Hang (test)";
#elif defined(HOST_TEST_HUGE)
  return "Huge answer (test)";
#elif defined(HOST_TEST_BAD_TITLE)
  *static_cast<volatile char*>(nullptr) = 1;
  return "never";
#else
  return "Null answer (test)";
#endif
}

extern "C" __declspec(dllexport) char* CORVELLA_PLUGIN_CALL ProcessBuffer(const char* text) {
  ++calls;
  WriteCounts();
#if defined(HOST_TEST_NULL)
  (void)text;
  return nullptr;
#elif defined(HOST_TEST_CRASH)
  (void)text;
  *static_cast<volatile char*>(nullptr) = 1;
  return nullptr;
#elif defined(HOST_TEST_HANG)
  (void)text;
  Sleep(120000);
  return nullptr;
#else
#if defined(HOST_TEST_HUGE)
  (void)text;
  char* out = static_cast<char*>(malloc(HUGE_BYTES + 1));
  if (!out) return nullptr;
  memset(out, 'x', HUGE_BYTES);
  out[HUGE_BYTES] = 0;
#else
  char* out = EchoLines(text, PREFIX);
  if (!out) return nullptr;
#endif
  if (!live) live = new std::set<char*>;
  live->insert(out);
  WriteCounts();
  return out;
#endif
}

extern "C" __declspec(dllexport) void CORVELLA_PLUGIN_CALL FreeBuffer(char* buffer) {
  if (!buffer) return;
  if (!live || live->erase(buffer) == 0) {
    ++foreign;
    WriteCounts();
    return;
  }
  ++freed;
  free(buffer);
  WriteCounts();
}

#if defined(HOST_TEST_WIDE) || defined(HOST_TEST_HALF)
extern "C" __declspec(dllexport) wchar_t* CORVELLA_PLUGIN_CALL ProcessBufferW(const wchar_t* text) {
  ++wideCalls;
  wchar_t* out = EchoLines(text, "W> ");
  if (!out) return nullptr;
  if (!liveWide) liveWide = new std::set<wchar_t*>;
  liveWide->insert(out);
  WriteCounts();
  return out;
}
#endif

#if defined(HOST_TEST_WIDE)
extern "C" __declspec(dllexport) void CORVELLA_PLUGIN_CALL FreeBufferW(wchar_t* buffer) {
  if (!buffer) return;
  if (!liveWide || liveWide->erase(buffer) == 0) {
    ++foreign;
    WriteCounts();
    return;
  }
  ++freed;
  free(buffer);
  WriteCounts();
}
#endif

#endif
