// Control of the simulated ANSI code page.
#pragma once

namespace sim {

// 1252 (Western European, the default) or 932 (Japanese Shift-JIS, the one
// double-byte code page the simulation knows); any other value means 1252.
// A fresh desktop (sim::Reset) does not change it: a test that switches to
// 932 switches back.
void SimulateAnsiCodePage(unsigned codePage);

}  // namespace sim
