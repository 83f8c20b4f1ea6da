// The sound device the framework's sound objects are written against: a software mixer
// behind DirectSound-style objects. A device (IDirectSound) makes a primary buffer (the
// output: its format and master volume and pan) and secondary buffers (one sound each:
// sample memory, play once or looped, position, volume, pan, frequency). Duplicates share
// their original's sample memory but keep their own position and settings.
//
// Every call returns DS_OK or a DSERR_* code; a refused value leaves the old one in place.
// The device plays through the backend's audio operations (signed 16-bit stereo at
// 44.1 kHz); when the backend has no audio device, DirectSoundCreate fails with
// DSERR_NODRIVER and the program is expected to run silent.
//
// Focus: a secondary buffer made without DSBCAPS_GLOBALFOCUS or DSBCAPS_STICKYFOCUS is not
// heard while the top-level window of the device's cooperative window is not the
// foreground window; it goes on playing meanwhile. Duplicates keep their original's flags.
// A device without a cooperative window (or with a handle that names no window) is heard.
#pragma once

#include <cstdint>

#include "platform/core/Unknown.h"
#include "platform/core/WinTypes.h"

namespace platform {


// Result codes.
constexpr HRESULT DS_OK = 0;
constexpr HRESULT MakeDSHResult(unsigned Code) { return static_cast<HRESULT>(0x88780000u | Code); }
constexpr HRESULT DSERR_ALLOCATED = MakeDSHResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDSHResult(30);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MakeDSHResult(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDSHResult(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MakeDSHResult(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MakeDSHResult(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeDSHResult(130);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = MakeDSHResult(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeDSHResult(160);
constexpr HRESULT DSERR_UNINITIALIZED = MakeDSHResult(170);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capability flags (DSBUFFERDESC.dwFlags, DSBCAPS.dwFlags).
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

// GetStatus bits.
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

// Play and Lock flags.
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

// Value ranges.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr WORD WAVE_FORMAT_PCM = 1;

// The format block: packed, 18 bytes. For PCM only the first 16 bytes are read (callers
// may hand over the 16-byte form that many wave files carry).
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
constexpr DWORD PCMWAVEFORMAT_SIZE = 16;

// Buffer description. dwSize is 36 (the full form), 20 (the form without the 3D
// algorithm) or sizeof(DSBUFFERDESC).
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  GUID guid3DAlgorithm;
};
constexpr DWORD DSBUFFERDESC_SIZE = 36;
constexpr DWORD DSBUFFERDESC1_SIZE = 20;

// Buffer capabilities: dwSize must be 20.
struct DSBCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20);

class IDirectSound;

class IDirectSoundBuffer {
 public:
  virtual ULONG AddRef() = 0;
  // Frees the buffer when the last reference goes; a playing buffer falls silent.
  virtual ULONG Release() = 0;

  virtual HRESULT GetCaps(DSBCAPS* Caps) = 0;
  // Byte offsets of the play and write cursors (both may be null).
  virtual HRESULT GetCurrentPosition(DWORD* PlayCursor, DWORD* WriteCursor) = 0;
  // Format == nullptr: SizeWritten receives the size the block needs.
  virtual HRESULT GetFormat(WAVEFORMATEX* Format, DWORD SizeAllocated, DWORD* SizeWritten) = 0;
  virtual HRESULT GetVolume(LONG* Volume) = 0;
  virtual HRESULT GetPan(LONG* Pan) = 0;
  virtual HRESULT GetFrequency(DWORD* Frequency) = 0;
  virtual HRESULT GetStatus(DWORD* Status) = 0;
  // Buffers come initialised from the device: always DSERR_ALREADYINITIALIZED.
  virtual HRESULT Initialize(IDirectSound* DirectSound, const DSBUFFERDESC* Desc) = 0;
  // Gives write access to Bytes bytes from Offset, in two parts when the range wraps past
  // the end (Ptr2 == nullptr: the range stops at the end). One lock at a time per buffer;
  // the bytes reach the sample memory at Unlock.
  virtual HRESULT Lock(DWORD Offset, DWORD Bytes, void** Ptr1, DWORD* Bytes1, void** Ptr2, DWORD* Bytes2,
                       DWORD Flags) = 0;
  virtual HRESULT Play(DWORD Reserved1, DWORD Priority, DWORD Flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD NewPosition) = 0;
  // Primary buffer only, at DSSCL_PRIORITY or above.
  virtual HRESULT SetFormat(const WAVEFORMATEX* Format) = 0;
  virtual HRESULT SetVolume(LONG Volume) = 0;
  virtual HRESULT SetPan(LONG Pan) = 0;
  virtual HRESULT SetFrequency(DWORD Frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* Ptr1, DWORD Bytes1, void* Ptr2, DWORD Bytes2) = 0;
  // Clears the lost state; the sample memory must then be written again.
  virtual HRESULT Restore() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
 public:
  virtual ULONG AddRef() = 0;
  // The device lives until its last buffer is released too.
  virtual ULONG Release() = 0;

  // One primary buffer per device: asking again gives the same object.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, void* UnkOuter) = 0;
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) = 0;
  virtual HRESULT SetCooperativeLevel(HWND Window, DWORD Level) = 0;
  virtual HRESULT Compact() = 0;
  virtual HRESULT Initialize(const GUID* Device) = 0;

 protected:
  virtual ~IDirectSound() = default;
};

using LPDIRECTSOUND = IDirectSound*;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// The library's entry points, as "dsound.dll" gives them by name.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* Guid, const char* Description, const char* Module, void* Context);
using LPDSENUMCALLBACKW = BOOL (*)(GUID* Guid, const char16_t* Description, const char16_t* Module,
                                   void* Context);
using TDirectSoundCreate = HRESULT (*)(const GUID* Device, IDirectSound** DirectSound, void* UnkOuter);
using TDirectSoundEnumerateA = HRESULT (*)(LPDSENUMCALLBACKA Callback, void* Context);
using TDirectSoundEnumerateW = HRESULT (*)(LPDSENUMCALLBACKW Callback, void* Context);

// Device == nullptr (or the all-zero GUID) is the default and only output. Fails with
// DSERR_NODRIVER when the backend has no audio device, DSERR_ALLOCATED while another device
// holds the output.
HRESULT DirectSoundCreate(const GUID* Device, IDirectSound** DirectSound, void* UnkOuter);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA Callback, void* Context);
HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW Callback, void* Context);
// No capture devices: creation fails with DSERR_NODRIVER, enumeration lists nothing.
HRESULT DirectSoundCaptureCreate(const GUID* Device, void** Capture, void* UnkOuter);
HRESULT DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA Callback, void* Context);
HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW Callback, void* Context);

// Registers the entry points above as the built-in library "dsound.dll". Called once at
// start-up, before anything loads the library.
void RegisterDSoundLibrary();

// Test hooks: a lost buffer stops, reports DSBSTATUS_BUFFERLOST, refuses Play and Lock with
// DSERR_BUFFERLOST and loses its sample memory's contents until Restore.
void DSoundLoseBuffers(IDirectSound* Device);  // every secondary buffer of the device
void DSoundLoseBuffer(IDirectSoundBuffer* Buffer);
// Mixes Frames frames of the device's output into Out (interleaved stereo) as the audio
// callback does; for tests and tools that render without a running audio thread.
void DSoundRender(IDirectSound* Device, std::int16_t* Out, int Frames);

}  // namespace platform
