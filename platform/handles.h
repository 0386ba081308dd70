// Opaque Windows handle types, declared exactly as <windows.h> declares them
// with STRICT, so that a function taking them has the same signature (and the
// same decorated name) whether or not <windows.h> is included.
#pragma once

struct HWND__;
struct HHOOK__;
struct HINSTANCE__;

namespace plat {
using WindowHandle = HWND__*;
using HookHandle = HHOOK__*;
using ModuleHandle = HINSTANCE__*;
}  // namespace plat
