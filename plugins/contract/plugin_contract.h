/* The three entry points every Corvella plug-in exports, undecorated and with
   the C calling convention. A plug-in includes this to define them, a host to
   declare the pointers it looks up with GetProcAddress.

   Ownership: GetTitle's text is static inside the plug-in. ProcessBuffer's
   result is a new block on the plug-in's own C heap (or null); the host
   gives it back to FreeBuffer of the same plug-in exactly once. */
#ifndef CORVELLA_PLUGIN_CONTRACT_H
#define CORVELLA_PLUGIN_CONTRACT_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define CORVELLA_PLUGIN_CALL __cdecl
#else
#define CORVELLA_PLUGIN_CALL
#endif

typedef const char*(CORVELLA_PLUGIN_CALL* GetTitleFn)(void);
typedef char*(CORVELLA_PLUGIN_CALL* ProcessBufferFn)(const char* text);
typedef void(CORVELLA_PLUGIN_CALL* FreeBufferFn)(char* buffer);

#ifdef CORVELLA_BUILDING_PLUGIN
const char* CORVELLA_PLUGIN_CALL GetTitle(void);
char* CORVELLA_PLUGIN_CALL ProcessBuffer(const char* text);
void CORVELLA_PLUGIN_CALL FreeBuffer(char* buffer);
#endif

#ifdef __cplusplus
}
#endif

#endif
