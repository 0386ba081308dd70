// CorvellaSqlPlugin's three entry points: a thin shell around SqlFormatter.
// Every call builds its own formatter and keyword set and copies the result
// into a block of this DLL's C heap, which the host hands back to FreeBuffer.
#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"

#include <cstdlib>
#include <cstring>

#include "plugins/sql/sql_formatter.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

const char TITLE[] = "Oracle SQL Formater plugin for Corvella - lays out Oracle SQL, one clause per line";

}  // namespace

extern "C" const char* CORVELLA_PLUGIN_CALL GetTitle(void) { return TITLE; }

extern "C" char* CORVELLA_PLUGIN_CALL ProcessBuffer(const char* text) {
  // The string type throws when the heap runs dry; that must end here, as a
  // null result, with everything the call built already released.
  try {
    SqlFormatter formatter;
    rstring result = formatter.format(text);
    std::size_t size = std::size_t(result.length()) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    if (block) std::memcpy(block, result.c_str(), size);
    return block;
  } catch (...) {
    return nullptr;
  }
}

extern "C" void CORVELLA_PLUGIN_CALL FreeBuffer(char* buffer) { std::free(buffer); }

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
