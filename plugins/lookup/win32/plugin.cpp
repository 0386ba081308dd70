// The entry points of one lookup plug-in DLL. Both DLLs build this file;
// CORVELLA_LOOKUP_PROFILE names the profile that makes each what it is.
#include <windows.h>

#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"
#include "plugins/lookup/heap.h"
#include "plugins/lookup/lookup.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The title is the profile's string literal: one pointer for the life of the
// library, never to be released.
const char* CORVELLA_PLUGIN_CALL GetTitle(void) { return lookup::CORVELLA_LOOKUP_PROFILE.title; }

char* CORVELLA_PLUGIN_CALL ProcessBuffer(const char* text) {
  return lookup::RunLookup(lookup::CORVELLA_LOOKUP_PROFILE, text);
}

void CORVELLA_PLUGIN_CALL FreeBuffer(char* buffer) { lookup::Release(buffer); }
