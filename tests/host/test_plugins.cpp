// Plug-ins that only tests load, built from this one file:
//   HOST_TEST_ECHO  answers every line of the input behind "> ", joined by
//                   single line feeds, as the SQL plug-in breaks its lines;
//   HOST_TEST_NULL  answers null, as a plug-in out of memory does;
//   HOST_TEST_NOT   exports GetTitle alone: a DLL that is not a plug-in.
// The two real ones keep the books on their blocks, which a test reads
// through PluginBlockCounts: calls, blocks given back, blocks still out,
// and FreeBuffer calls with a pointer this plug-in never handed out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#if defined(HOST_TEST_NOT)

extern "C" __declspec(dllexport) const char* GetTitle(void) { return "Not a plug-in"; }

#else

namespace {
long calls = 0, freed = 0, foreign = 0;
std::set<char*>* live = nullptr;  // made on first use; the DLL never outlives the test
}  // namespace

extern "C" __declspec(dllexport) void PluginBlockCounts(long* counts) {
  counts[0] = calls;
  counts[1] = freed;
  counts[2] = live ? static_cast<long>(live->size()) : 0;
  counts[3] = foreign;
}

extern "C" __declspec(dllexport) const char* CORVELLA_PLUGIN_CALL GetTitle(void) {
#if defined(HOST_TEST_ECHO)
  return "Echo lines (test)";
#else
  return "Null answer (test)";
#endif
}

extern "C" __declspec(dllexport) char* CORVELLA_PLUGIN_CALL ProcessBuffer(const char* text) {
  ++calls;
#if defined(HOST_TEST_ECHO)
  const size_t n = strlen(text);
  char* out = static_cast<char*>(malloc(3 * n + 3));  // "> " per line, at most one line per byte
  if (!out) return nullptr;
  char* p = out;
  p += sprintf(p, "> ");
  for (const char* s = text; *s; ++s) {
    if (s[0] == '\r' && s[1] == '\n') continue;
    if (*s == '\n') {
      p += sprintf(p, "\n> ");
      continue;
    }
    *p++ = *s;
  }
  *p = '\0';
  if (!live) live = new std::set<char*>;
  live->insert(out);
  return out;
#else
  (void)text;
  return nullptr;
#endif
}

extern "C" __declspec(dllexport) void CORVELLA_PLUGIN_CALL FreeBuffer(char* buffer) {
  if (!buffer) return;
  if (!live || live->erase(buffer) == 0) {
    ++foreign;
    return;
  }
  ++freed;
  free(buffer);
}

#endif
