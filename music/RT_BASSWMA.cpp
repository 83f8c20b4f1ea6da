/*
 * Holds the WMA add-on's entry-point variables and its handle, and binds or releases them through
 * the shared loader in RT_bass.cpp, so the add-on follows the same all-or-nothing rule as the main
 * library.
 */
#include "music/RT_BASSWMA.h"

#include <utility>

#include "platform/core/Library.h"

namespace music {

// Typed so that callers need no cast; it stays null until a binding succeeds.
HSTREAM (*BASS_WMA_StreamCreateFile)(BOOL, const void*, DWORD, DWORD, DWORD) = nullptr;
HSYNC (*BASS_WMA_ChannelSetSync)(DWORD, DWORD, QWORD, TSyncProc*, DWORD) = nullptr;
FARPROC BASS_WMA_GetIWMReader, BASS_WMA_EncodeGetRates, BASS_WMA_EncodeOpenFile, BASS_WMA_EncodeOpenNetwork, BASS_WMA_EncodeGetPort, BASS_WMA_EncodeSetNotify, BASS_WMA_EncodeGetClients, BASS_WMA_EncodeSetTag, BASS_WMA_EncodeWrite, BASS_WMA_EncodeClose;

HMODULE BASSWMA_Handle = nullptr;

namespace {

// Each variable's address is cast to void** so that one table type serves typed and untyped
// variables alike.
const std::pair<const char*, void**> kEntries[] = {
    {"BASS_WMA_StreamCreateFile", reinterpret_cast<void**>(&BASS_WMA_StreamCreateFile)},
    {"BASS_WMA_ChannelSetSync", reinterpret_cast<void**>(&BASS_WMA_ChannelSetSync)},
    {"BASS_WMA_GetIWMReader", reinterpret_cast<void**>(&BASS_WMA_GetIWMReader)},
    {"BASS_WMA_EncodeGetRates", reinterpret_cast<void**>(&BASS_WMA_EncodeGetRates)},
    {"BASS_WMA_EncodeOpenFile", reinterpret_cast<void**>(&BASS_WMA_EncodeOpenFile)},
    {"BASS_WMA_EncodeOpenNetwork", reinterpret_cast<void**>(&BASS_WMA_EncodeOpenNetwork)},
    {"BASS_WMA_EncodeGetPort", reinterpret_cast<void**>(&BASS_WMA_EncodeGetPort)},
    {"BASS_WMA_EncodeSetNotify", reinterpret_cast<void**>(&BASS_WMA_EncodeSetNotify)},
    {"BASS_WMA_EncodeGetClients", reinterpret_cast<void**>(&BASS_WMA_EncodeGetClients)},
    {"BASS_WMA_EncodeSetTag", reinterpret_cast<void**>(&BASS_WMA_EncodeSetTag)},
    {"BASS_WMA_EncodeWrite", reinterpret_cast<void**>(&BASS_WMA_EncodeWrite)},
    {"BASS_WMA_EncodeClose", reinterpret_cast<void**>(&BASS_WMA_EncodeClose)},
};

}  // namespace

bool BindWmaLibrary(std::string_view Dir, std::string_view FileName) {
  // Passing the add-on's own handle means that a call after a success returns true at once,
  // without looking at Dir or FileName.
  return BindLibraryEntries(BASSWMA_Handle, Dir, FileName, kEntries);
}

void UnbindWmaLibrary() {
  if (BASSWMA_Handle) platform::FreeLibrary(BASSWMA_Handle);
  // Reset after the release, and also when nothing was loaded, so a later BindWmaLibrary loads
  // afresh.
  BASSWMA_Handle = nullptr;
}

}  // namespace music
