// Binding of the music library ("bass.dll"), loaded at run time from the program's folder.
// Every entry point is looked up by name; a library lacking any one is refused whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/WinTypes.h"

namespace music {

using platform::BOOL;
using platform::DWORD;
using platform::FARPROC;
using platform::HMODULE;
using platform::HWND;
using QWORD = std::uint64_t;
using HSTREAM = DWORD;
using HMUSIC = DWORD;
using HSYNC = DWORD;
using HDSP = DWORD;
using HFX = DWORD;

// Procedures the library calls back on its own threads.
using TSyncProc = void(HSYNC Handle, DWORD Channel, DWORD Data, DWORD User);
using TDspProc = void(HDSP Handle, DWORD Channel, void* Buffer, DWORD Length, DWORD User);
using TStreamProc = DWORD(HSTREAM Handle, void* Buffer, DWORD Length, DWORD User);

// Values the callers pass or test.
constexpr DWORD BASS_SYNC_END = 2;
constexpr DWORD BASS_DATA_FFT512 = 0x80000000u;  // 513 spectrum magnitudes
constexpr DWORD BASS_SAMPLE_8BITS = 1;
constexpr DWORD BASS_SAMPLE_MONO = 2;
constexpr DWORD BASS_MUSIC_FLAGS_PLAYER = 8192;
constexpr DWORD BASS_ACTIVE_STOPPED = 0, BASS_ACTIVE_PLAYING = 1, BASS_ACTIVE_PAUSED = 3;
constexpr DWORD BASS_FX_ECHO = 3, BASS_FX_PARAMEQ = 7, BASS_FX_REVERB = 8;
constexpr int BASS_INFO_SIZE = 56;
constexpr int BASS_INFO_DSVER = 10;  // index of the effects level in the information record

// The effects' parameter records.
struct BASS_FXPARAMEQ { float fCenter, fBandwidth, fGain; };
struct BASS_FXECHO { float fWetDryMix, fFeedback, fLeftDelay, fRightDelay; BOOL lPanDelay; };
struct BASS_FXREVERB { float fInGain, fReverbMix, fReverbTime, fHighFreqRTRatio; };

// The entry points the programs call, with their calling types.
#define ORB_BASS_TYPED(X)                                                                  \
  X(BASS_GetVersion, DWORD, ())                                                           \
  X(BASS_SetGlobalVolumes, void, (int Music, int Sample, int Stream))                     \
  X(BASS_GetGlobalVolumes, void, (DWORD* Music, DWORD* Sample, DWORD* Stream))            \
  X(BASS_ErrorGetCode, DWORD, ())                                                         \
  X(BASS_Init, BOOL, (int Device, DWORD Freq, DWORD Flags, HWND Win))                     \
  X(BASS_Free, void, ())                                                                  \
  X(BASS_GetInfo, BOOL, (DWORD* Info))                                                    \
  X(BASS_Start, BOOL, ())                                                                 \
  X(BASS_MusicLoad, HMUSIC, (BOOL Mem, const void* File, DWORD Offset, DWORD Length, DWORD Flags)) \
  X(BASS_MusicFree, void, (HMUSIC Handle))                                                \
  X(BASS_MusicGetLength, DWORD, (HMUSIC Handle, BOOL PlayLen))                            \
  X(BASS_MusicPlay, BOOL, (HMUSIC Handle))                                                \
  X(BASS_StreamCreate, HSTREAM, (DWORD Freq, DWORD Flags, TStreamProc* Proc, DWORD User)) \
  X(BASS_StreamCreateFile, HSTREAM, (BOOL Mem, const void* File, DWORD Offset, DWORD Length, DWORD Flags)) \
  X(BASS_StreamFree, void, (HSTREAM Handle))                                              \
  X(BASS_StreamGetLength, std::int64_t, (HSTREAM Handle))                                 \
  X(BASS_StreamPlay, BOOL, (HSTREAM Handle, BOOL Flush, DWORD Flags))                     \
  X(BASS_ChannelGetFlags, DWORD, (DWORD Handle))                                          \
  X(BASS_ChannelStop, BOOL, (DWORD Handle))                                               \
  X(BASS_ChannelPause, BOOL, (DWORD Handle))                                              \
  X(BASS_ChannelResume, BOOL, (DWORD Handle))                                             \
  X(BASS_ChannelSetAttributes, BOOL, (DWORD Handle, int Freq, int Volume, int Pan))       \
  X(BASS_ChannelSetPosition, BOOL, (DWORD Handle, QWORD Pos))                             \
  X(BASS_ChannelGetPosition, std::int64_t, (DWORD Handle))                                \
  X(BASS_ChannelGetData, DWORD, (DWORD Handle, void* Buffer, DWORD Length))               \
  X(BASS_ChannelSetSync, HSYNC, (DWORD Handle, DWORD Type, QWORD Param, TSyncProc* Proc, DWORD User)) \
  X(BASS_ChannelSetDSP, HDSP, (DWORD Handle, TDspProc* Proc, DWORD User))                 \
  X(BASS_ChannelRemoveDSP, BOOL, (DWORD Handle, HDSP Dsp))                                \
  X(BASS_ChannelIsActive, DWORD, (DWORD Handle))                                          \
  X(BASS_ChannelSetFX, HFX, (DWORD Handle, DWORD Type))                                   \
  X(BASS_ChannelRemoveFX, BOOL, (DWORD Handle, HFX Fx))                                   \
  X(BASS_FXSetParameters, BOOL, (HFX Fx, const void* Par))                                \
  X(BASS_FXGetParameters, BOOL, (HFX Fx, void* Par))                                      \
  X(BASS_ChannelBytes2Seconds, float, (DWORD Handle, QWORD Pos))                          \
  X(BASS_ChannelSeconds2Bytes, QWORD, (DWORD Handle, float Pos))

#define ORB_BASS_DECLARE(Name, Ret, Args) extern Ret(*Name) Args;
ORB_BASS_TYPED(ORB_BASS_DECLARE)
#undef ORB_BASS_DECLARE

// The rest of the library's names: bound (a library without them is refused), never called.
extern FARPROC BASS_GetDeviceDescription, BASS_SetBufferLength, BASS_SetLogCurves, BASS_Set3DAlgorithm,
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

// The library's handle: 0 while not loaded; non-zero means every entry point is bound.
extern HMODULE BASS_Handle;

// The path is Dir + FileName, with a separator between them unless Dir ends in '\' or '/'.
std::string BassLibraryPath(std::string_view Dir, std::string_view FileName);

// Loads Dir + FileName and binds every named entry, in order, into its variable: all or
// none. True with Handle set when bound (or already bound); else the library is released
// and every variable cleared.
bool BindLibraryEntries(HMODULE& Handle, std::string_view Dir, std::string_view FileName,
                        std::span<const std::pair<const char*, void**>> Entries);

// True when the library is bound (also when it already was).
bool BindSoundLibrary(std::string_view Dir, std::string_view FileName);
// Calls BASS_Free when bound, releases the library, and always leaves the handle 0.
void UnbindSoundLibrary();

}  // namespace music
