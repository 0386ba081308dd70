/* The contract header compiles as C, and a plug-in's declarations have the
   very types a host looks them up as. Nothing here runs. */
#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"

_Static_assert(__builtin_types_compatible_p(__typeof__(&GetTitle), GetTitleFn), "GetTitle");
_Static_assert(__builtin_types_compatible_p(__typeof__(&ProcessBuffer), ProcessBufferFn), "ProcessBuffer");
_Static_assert(__builtin_types_compatible_p(__typeof__(&FreeBuffer), FreeBufferFn), "FreeBuffer");
