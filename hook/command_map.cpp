// The hot-key command map.
#include "hook/command_map.h"

RowVerdict RunCommandRow(unsigned, bool) { return ROW_PASS; }
