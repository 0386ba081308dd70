// The functions the library exports. Their signatures are part of the
// contract: the host finds them by their MSVC-decorated names, which encode
// exactly these parameter and result types (see CorvellaHook.def).
#pragma once

#include "platform/handles.h"

int ClipInit(HWND__* window);
void ClipTerm();
bool GetClipState();
void SetTabSize(long size);

char* GetBufferData(int id);
void SetBufferData(int id, char* text);
bool FreeBufferData();
bool PasteBuffer(int id);

void ClipBoardUpdated();
