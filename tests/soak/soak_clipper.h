// The soak's second process (soak_driver clipper): serves the requests of
// soak_protocol.h until it is told to quit.
#pragma once
#include <windows.h>

namespace soak {
int RunClipper();
}
