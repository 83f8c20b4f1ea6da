// Binding of the music library's optional WMA add-on ("basswma.dll"), loaded at run time
// from the program's folder like the main library. Without it WMA playback stays off.
#pragma once

#include <string_view>

#include "music/RT_bass.h"

namespace music {

// The entry points the programs call, with their calling types.
extern HSTREAM (*BASS_WMA_StreamCreateFile)(BOOL Mem, const void* File, DWORD Offset, DWORD Length, DWORD Flags);
extern HSYNC (*BASS_WMA_ChannelSetSync)(DWORD Handle, DWORD Type, QWORD Param, TSyncProc* Proc, DWORD User);
// The rest: bound, never called.
extern FARPROC BASS_WMA_GetIWMReader, BASS_WMA_EncodeGetRates, BASS_WMA_EncodeOpenFile, BASS_WMA_EncodeOpenNetwork, BASS_WMA_EncodeGetPort, BASS_WMA_EncodeSetNotify, BASS_WMA_EncodeGetClients, BASS_WMA_EncodeSetTag, BASS_WMA_EncodeWrite, BASS_WMA_EncodeClose;

// The add-on's handle: 0 while not loaded; non-zero means every entry point is bound.
extern HMODULE BASSWMA_Handle;

// True when the add-on is bound (also when it already was).
bool BindWmaLibrary(std::string_view Dir, std::string_view FileName);
// Releases the add-on when loaded; always leaves the handle 0.
void UnbindWmaLibrary();

}  // namespace music
