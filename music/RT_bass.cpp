/*
 * Defines every entry-point variable of the music library and binds them by name from a library
 * file in a given folder. The typed variables come from the ORB_BASS_TYPED list, and the rest are
 * plain FARPROC. BindLibraryEntries is the shared loader, also used for the WMA add-on. It loads a
 * file once, resolves each name of a table into its variable, and keeps the library only when
 * every name is found. A non-null BASS_Handle therefore means the whole table is bound.
 * UnbindSoundLibrary lets the library release its own state before the module itself is freed.
 */
#include "music/RT_bass.h"

#include <utility>

#include "platform/core/Library.h"
#include "platform/core/Paths.h"

namespace music {

// Each (Name, Ret, Args) triple handed to this macro becomes a function-pointer variable that
// starts null. For example, a triple (X, int, (DWORD)) expands to int(*X)(DWORD) = nullptr;.
#define ORB_BASS_DEFINE(Name, Ret, Args) Ret(*Name) Args = nullptr;
// Expands the list into one definition per typed entry. The #undef just after frees the macro name
// for any other expansion of the same list.
ORB_BASS_TYPED(ORB_BASS_DEFINE)
#undef ORB_BASS_DEFINE

FARPROC BASS_GetDeviceDescription, BASS_SetBufferLength, BASS_SetLogCurves, BASS_Set3DAlgorithm,
    BASS_GetDSoundObject, BASS_GetCPU, BASS_Stop, BASS_Pause, BASS_SetVolume, BASS_GetVolume,
    BASS_Set3DFactors, BASS_Get3DFactors, BASS_Set3DPosition, BASS_Get3DPosition, BASS_Apply3D,
    BASS_SetEAXParameters, BASS_GetEAXParameters, BASS_MusicGetName, BASS_MusicPlayEx,
    BASS_MusicSetAmplify, BASS_MusicSetPanSep, BASS_MusicSetPositionScaler, BASS_SampleLoad,
    BASS_SampleCreate, BASS_SampleCreateDone, BASS_SampleFree, BASS_SampleGetInfo, BASS_SampleSetInfo,
    BASS_SamplePlay, BASS_SamplePlayEx, BASS_SamplePlay3D, BASS_SamplePlay3DEx, BASS_SampleStop,
    BASS_CDInit, BASS_CDFree, BASS_CDInDrive, BASS_CDPlay, BASS_ChannelGetAttributes,
    BASS_ChannelSet3DAttributes, BASS_ChannelGet3DAttributes, BASS_ChannelSet3DPosition,
    BASS_ChannelGet3DPosition, BASS_ChannelGetLevel, BASS_ChannelRemoveSync, BASS_ChannelSetEAXMix,
    BASS_ChannelGetEAXMix, BASS_StreamCreateURL, BASS_StreamGetFilePosition, BASS_CDGetTracks,
    BASS_CDGetTrackLength, BASS_CDGetID, BASS_ChannelSetLink, BASS_ChannelRemoveLink, BASS_MusicPreBuf,
    BASS_StreamPreBuf, BASS_Update, BASS_StreamGetTags, BASS_SetCLSID, BASS_MusicSetChannelVol,
    BASS_MusicGetChannelVol, BASS_RecordGetDeviceDescription, BASS_RecordInit, BASS_RecordFree,
    BASS_RecordGetInfo, BASS_RecordStart, BASS_CDDoor, BASS_RecordGetInputName, BASS_RecordSetInput,
    BASS_RecordGetInput, BASS_SetNetConfig, BASS_ChannelSlideAttributes, BASS_ChannelIsSliding;

// Null until BindSoundLibrary succeeds. Non-null means every variable in kEntries holds an address
// from this module.
HMODULE BASS_Handle = nullptr;

namespace {

// Every name in binding order, with the variable that receives its address.
const std::pair<const char*, void**> kEntries[] = {
    {"BASS_GetVersion", reinterpret_cast<void**>(&BASS_GetVersion)},
    {"BASS_GetDeviceDescription", reinterpret_cast<void**>(&BASS_GetDeviceDescription)},
    {"BASS_SetBufferLength", reinterpret_cast<void**>(&BASS_SetBufferLength)},
    {"BASS_SetGlobalVolumes", reinterpret_cast<void**>(&BASS_SetGlobalVolumes)},
    {"BASS_GetGlobalVolumes", reinterpret_cast<void**>(&BASS_GetGlobalVolumes)},
    {"BASS_SetLogCurves", reinterpret_cast<void**>(&BASS_SetLogCurves)},
    {"BASS_Set3DAlgorithm", reinterpret_cast<void**>(&BASS_Set3DAlgorithm)},
    {"BASS_ErrorGetCode", reinterpret_cast<void**>(&BASS_ErrorGetCode)},
    {"BASS_Init", reinterpret_cast<void**>(&BASS_Init)},
    {"BASS_Free", reinterpret_cast<void**>(&BASS_Free)},
    {"BASS_GetDSoundObject", reinterpret_cast<void**>(&BASS_GetDSoundObject)},
    {"BASS_GetInfo", reinterpret_cast<void**>(&BASS_GetInfo)},
    {"BASS_GetCPU", reinterpret_cast<void**>(&BASS_GetCPU)},
    {"BASS_Start", reinterpret_cast<void**>(&BASS_Start)},
    {"BASS_Stop", reinterpret_cast<void**>(&BASS_Stop)},
    {"BASS_Pause", reinterpret_cast<void**>(&BASS_Pause)},
    {"BASS_SetVolume", reinterpret_cast<void**>(&BASS_SetVolume)},
    {"BASS_GetVolume", reinterpret_cast<void**>(&BASS_GetVolume)},
    {"BASS_Set3DFactors", reinterpret_cast<void**>(&BASS_Set3DFactors)},
    {"BASS_Get3DFactors", reinterpret_cast<void**>(&BASS_Get3DFactors)},
    {"BASS_Set3DPosition", reinterpret_cast<void**>(&BASS_Set3DPosition)},
    {"BASS_Get3DPosition", reinterpret_cast<void**>(&BASS_Get3DPosition)},
    {"BASS_Apply3D", reinterpret_cast<void**>(&BASS_Apply3D)},
    {"BASS_SetEAXParameters", reinterpret_cast<void**>(&BASS_SetEAXParameters)},
    {"BASS_GetEAXParameters", reinterpret_cast<void**>(&BASS_GetEAXParameters)},
    {"BASS_MusicLoad", reinterpret_cast<void**>(&BASS_MusicLoad)},
    {"BASS_MusicFree", reinterpret_cast<void**>(&BASS_MusicFree)},
    {"BASS_MusicGetName", reinterpret_cast<void**>(&BASS_MusicGetName)},
    {"BASS_MusicGetLength", reinterpret_cast<void**>(&BASS_MusicGetLength)},
    {"BASS_MusicPlay", reinterpret_cast<void**>(&BASS_MusicPlay)},
    {"BASS_MusicPlayEx", reinterpret_cast<void**>(&BASS_MusicPlayEx)},
    {"BASS_MusicSetAmplify", reinterpret_cast<void**>(&BASS_MusicSetAmplify)},
    {"BASS_MusicSetPanSep", reinterpret_cast<void**>(&BASS_MusicSetPanSep)},
    {"BASS_MusicSetPositionScaler", reinterpret_cast<void**>(&BASS_MusicSetPositionScaler)},
    {"BASS_SampleLoad", reinterpret_cast<void**>(&BASS_SampleLoad)},
    {"BASS_SampleCreate", reinterpret_cast<void**>(&BASS_SampleCreate)},
    {"BASS_SampleCreateDone", reinterpret_cast<void**>(&BASS_SampleCreateDone)},
    {"BASS_SampleFree", reinterpret_cast<void**>(&BASS_SampleFree)},
    {"BASS_SampleGetInfo", reinterpret_cast<void**>(&BASS_SampleGetInfo)},
    {"BASS_SampleSetInfo", reinterpret_cast<void**>(&BASS_SampleSetInfo)},
    {"BASS_SamplePlay", reinterpret_cast<void**>(&BASS_SamplePlay)},
    {"BASS_SamplePlayEx", reinterpret_cast<void**>(&BASS_SamplePlayEx)},
    {"BASS_SamplePlay3D", reinterpret_cast<void**>(&BASS_SamplePlay3D)},
    {"BASS_SamplePlay3DEx", reinterpret_cast<void**>(&BASS_SamplePlay3DEx)},
    {"BASS_SampleStop", reinterpret_cast<void**>(&BASS_SampleStop)},
    {"BASS_StreamCreate", reinterpret_cast<void**>(&BASS_StreamCreate)},
    {"BASS_StreamCreateFile", reinterpret_cast<void**>(&BASS_StreamCreateFile)},
    {"BASS_StreamFree", reinterpret_cast<void**>(&BASS_StreamFree)},
    {"BASS_StreamGetLength", reinterpret_cast<void**>(&BASS_StreamGetLength)},
    {"BASS_StreamPlay", reinterpret_cast<void**>(&BASS_StreamPlay)},
    {"BASS_CDInit", reinterpret_cast<void**>(&BASS_CDInit)},
    {"BASS_CDFree", reinterpret_cast<void**>(&BASS_CDFree)},
    {"BASS_CDInDrive", reinterpret_cast<void**>(&BASS_CDInDrive)},
    {"BASS_CDPlay", reinterpret_cast<void**>(&BASS_CDPlay)},
    {"BASS_ChannelGetFlags", reinterpret_cast<void**>(&BASS_ChannelGetFlags)},
    {"BASS_ChannelStop", reinterpret_cast<void**>(&BASS_ChannelStop)},
    {"BASS_ChannelPause", reinterpret_cast<void**>(&BASS_ChannelPause)},
    {"BASS_ChannelResume", reinterpret_cast<void**>(&BASS_ChannelResume)},
    {"BASS_ChannelSetAttributes", reinterpret_cast<void**>(&BASS_ChannelSetAttributes)},
    {"BASS_ChannelGetAttributes", reinterpret_cast<void**>(&BASS_ChannelGetAttributes)},
    {"BASS_ChannelSet3DAttributes", reinterpret_cast<void**>(&BASS_ChannelSet3DAttributes)},
    {"BASS_ChannelGet3DAttributes", reinterpret_cast<void**>(&BASS_ChannelGet3DAttributes)},
    {"BASS_ChannelSet3DPosition", reinterpret_cast<void**>(&BASS_ChannelSet3DPosition)},
    {"BASS_ChannelGet3DPosition", reinterpret_cast<void**>(&BASS_ChannelGet3DPosition)},
    {"BASS_ChannelSetPosition", reinterpret_cast<void**>(&BASS_ChannelSetPosition)},
    {"BASS_ChannelGetPosition", reinterpret_cast<void**>(&BASS_ChannelGetPosition)},
    {"BASS_ChannelGetLevel", reinterpret_cast<void**>(&BASS_ChannelGetLevel)},
    {"BASS_ChannelGetData", reinterpret_cast<void**>(&BASS_ChannelGetData)},
    {"BASS_ChannelSetSync", reinterpret_cast<void**>(&BASS_ChannelSetSync)},
    {"BASS_ChannelRemoveSync", reinterpret_cast<void**>(&BASS_ChannelRemoveSync)},
    {"BASS_ChannelSetDSP", reinterpret_cast<void**>(&BASS_ChannelSetDSP)},
    {"BASS_ChannelRemoveDSP", reinterpret_cast<void**>(&BASS_ChannelRemoveDSP)},
    {"BASS_ChannelSetEAXMix", reinterpret_cast<void**>(&BASS_ChannelSetEAXMix)},
    {"BASS_ChannelGetEAXMix", reinterpret_cast<void**>(&BASS_ChannelGetEAXMix)},
    {"BASS_StreamCreateURL", reinterpret_cast<void**>(&BASS_StreamCreateURL)},
    {"BASS_StreamGetFilePosition", reinterpret_cast<void**>(&BASS_StreamGetFilePosition)},
    {"BASS_CDGetTracks", reinterpret_cast<void**>(&BASS_CDGetTracks)},
    {"BASS_CDGetTrackLength", reinterpret_cast<void**>(&BASS_CDGetTrackLength)},
    {"BASS_ChannelIsActive", reinterpret_cast<void**>(&BASS_ChannelIsActive)},
    {"BASS_CDGetID", reinterpret_cast<void**>(&BASS_CDGetID)},
    {"BASS_ChannelSetFX", reinterpret_cast<void**>(&BASS_ChannelSetFX)},
    {"BASS_ChannelRemoveFX", reinterpret_cast<void**>(&BASS_ChannelRemoveFX)},
    {"BASS_FXSetParameters", reinterpret_cast<void**>(&BASS_FXSetParameters)},
    {"BASS_FXGetParameters", reinterpret_cast<void**>(&BASS_FXGetParameters)},
    {"BASS_ChannelSetLink", reinterpret_cast<void**>(&BASS_ChannelSetLink)},
    {"BASS_ChannelRemoveLink", reinterpret_cast<void**>(&BASS_ChannelRemoveLink)},
    {"BASS_MusicPreBuf", reinterpret_cast<void**>(&BASS_MusicPreBuf)},
    {"BASS_StreamPreBuf", reinterpret_cast<void**>(&BASS_StreamPreBuf)},
    {"BASS_Update", reinterpret_cast<void**>(&BASS_Update)},
    {"BASS_StreamGetTags", reinterpret_cast<void**>(&BASS_StreamGetTags)},
    {"BASS_ChannelBytes2Seconds", reinterpret_cast<void**>(&BASS_ChannelBytes2Seconds)},
    {"BASS_ChannelSeconds2Bytes", reinterpret_cast<void**>(&BASS_ChannelSeconds2Bytes)},
    {"BASS_SetCLSID", reinterpret_cast<void**>(&BASS_SetCLSID)},
    {"BASS_MusicSetChannelVol", reinterpret_cast<void**>(&BASS_MusicSetChannelVol)},
    {"BASS_MusicGetChannelVol", reinterpret_cast<void**>(&BASS_MusicGetChannelVol)},
    {"BASS_RecordGetDeviceDescription", reinterpret_cast<void**>(&BASS_RecordGetDeviceDescription)},
    {"BASS_RecordInit", reinterpret_cast<void**>(&BASS_RecordInit)},
    {"BASS_RecordFree", reinterpret_cast<void**>(&BASS_RecordFree)},
    {"BASS_RecordGetInfo", reinterpret_cast<void**>(&BASS_RecordGetInfo)},
    {"BASS_RecordStart", reinterpret_cast<void**>(&BASS_RecordStart)},
    {"BASS_CDDoor", reinterpret_cast<void**>(&BASS_CDDoor)},
    {"BASS_RecordGetInputName", reinterpret_cast<void**>(&BASS_RecordGetInputName)},
    {"BASS_RecordSetInput", reinterpret_cast<void**>(&BASS_RecordSetInput)},
    {"BASS_RecordGetInput", reinterpret_cast<void**>(&BASS_RecordGetInput)},
    {"BASS_SetNetConfig", reinterpret_cast<void**>(&BASS_SetNetConfig)},
    {"BASS_ChannelSlideAttributes", reinterpret_cast<void**>(&BASS_ChannelSlideAttributes)},
    {"BASS_ChannelIsSliding", reinterpret_cast<void**>(&BASS_ChannelIsSliding)},
};

}  // namespace

// Builds the file path that BindLibraryEntries loads. Dir and FileName are joined with one
// separator unless Dir already ends in one. For example, Dir "C:\App" with "x.dll" gives
// "C:\App\x.dll", while "C:\App/" keeps its slash and gives "C:\App/x.dll".
std::string BassLibraryPath(std::string_view Dir, std::string_view FileName) {
  std::string path(Dir);
  // Either slash counts as a separator already present. An empty Dir also takes the branch, so the
  // result starts with a backslash.
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += FileName;
  // The joined string goes through platform::NativePath, and that result is what LoadLibraryA
  // receives.
  return platform::NativePath(path);
}

// No error mode to set around the load: a failed load here never brings up a box.
bool BindLibraryEntries(HMODULE& Handle, std::string_view Dir, std::string_view FileName,
                        std::span<const std::pair<const char*, void**>> Entries) {
  // An already bound handle wins. A second call returns true without loading, even with another
  // Dir or FileName, and the slots keep the first library's addresses.
  if (Handle) return true;
  // Handle is not touched until every name has resolved. A failure below therefore leaves the
  // caller's handle null.
  HMODULE h = platform::LoadLibraryA(BassLibraryPath(Dir, FileName));
  // A failed load leaves every slot as it was and reports false.
  if (!h) return false;
  // Set to false by the first missing name and never set back to true.
  bool all = true;
  for (const auto& [name, slot] : Entries) {
    *slot = platform::GetProcAddress(h, name);
    // GetProcAddress runs before the test, so every name is looked up and written even after a
    // miss. The clearing loop below therefore has to reset all slots, not just the failing one.
    all = all && *slot;
  }
  // One missing name rejects the whole library. Callers never see a partly bound table.
  if (!all) {
    // Nothing may point into the released library.
    for (const auto& entry : Entries) *entry.second = nullptr;
    // The module is released only after the slots are cleared, so no variable holds an address
    // from it by the time it is gone.
    platform::FreeLibrary(h);
    return false;
  }
  // Storing the handle last keeps the rule that a non-null handle implies every slot in Entries is
  // non-null.
  Handle = h;
  return true;
}

// Binds the main table into BASS_Handle. The RT_BASSWMA.cpp binding uses the same routine with its
// own handle and table, so the two libraries load and fail independently.
bool BindSoundLibrary(std::string_view Dir, std::string_view FileName) {
  return BindLibraryEntries(BASS_Handle, Dir, FileName, kEntries);
}

void UnbindSoundLibrary() {
  // Without a handle nothing was loaded, so there is nothing to free or to call.
  if (BASS_Handle) {
    // BASS_Free lives inside the module, so it must run before FreeLibrary. The null check keeps
    // the call from going through a null pointer.
    if (BASS_Free) BASS_Free();
    platform::FreeLibrary(BASS_Handle);
  }
  // Cleared whether or not a library was loaded. A later BindSoundLibrary then loads the file
  // again instead of returning true early.
  BASS_Handle = nullptr;
}

}  // namespace music
