// Injected Control key combinations and the Caps Lock toggle.
#pragma once

#include "hook/contract.h"

void SendKeySequence(int sequence);
