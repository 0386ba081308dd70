// Shared state and per-process texts.
#include "hook/state.h"

// Windows shares a section marked "shared" between every process that maps
// the image; gcc places only initialised variables there, hence the explicit
// initialiser of every field.
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
#define CORVELLA_SHARED_SECTION __attribute__((section(".Clip"), shared))
#else
#define CORVELLA_SHARED_SECTION
#endif

CORVELLA_SHARED_SECTION StateBlock clipState = {
    nullptr, nullptr, 0, false, false, false, 0, 0, -1, 0, 0, nullptr, 0, 0, 0, 0, 0, {}, 0,
};

plat::ModuleHandle moduleHandle = nullptr;
char16_t* HistoryRing[STORE_SLOTS] = {};
char16_t* NumberedBuffers[STORE_SLOTS] = {};
int historyHead = 0;
void* outstandingCopy = nullptr;
bool clipboardRestore = false;
