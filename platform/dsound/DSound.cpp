/*
 * Emulates DirectSound over the backend's single audio output. DirectSoundCreate opens that output
 * and gives it to one TDevice; the backend pulls audio through TDevice::Fill into the device's
 * TMixer. Each secondary TBuffer owns a TMixVoice over its sample memory, and the caller's thread
 * changes that voice only inside a TMixGuard. Each buffer holds a reference on its device, so the
 * device is closed only after its last buffer is released. Focus tracking mutes buffers without
 * global or sticky focus while the followed window is not in front. The DSoundLose and
 * DSoundRender hooks let the host mark buffers lost or pull audio by hand.
 */
#include "platform/dsound/DSound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/core/Backend.h"
#include "platform/core/Library.h"
#include "platform/core/Windows.h"
#include "platform/dsound/Mixer.h"

namespace platform {
namespace {

class TDevice;

// CreateSoundBuffer rejects any flag outside this set with DSERR_INVALIDPARAM.
constexpr DWORD KnownBufferFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE |
                                   DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY |
                                   DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                                   DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 |
                                   DSBCAPS_MUTE3DATMAXDISTANCE;
// What a primary buffer may ask for: no frequency control, no notifications.
constexpr DWORD PrimaryBufferFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRL3D |
                                     DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS |
                                     DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
// The size the primary buffer reports: a tenth of a second of output.
constexpr DWORD PrimaryBufferBytes = MixRate / 10 * MixChannels * 2;

// What the primary buffer reports until SetFormat replaces it: 16-bit PCM at the mix rate and
// channel count, so each frame is MixChannels * 2 bytes.
WAVEFORMATEX OutputFormat() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = MixChannels;
  f.nSamplesPerSec = MixRate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = MixChannels * 2;
  f.nAvgBytesPerSec = MixRate * f.nBlockAlign;
  return f;
}

// Reads a caller's format block. PCM blocks may be the 16-byte form, so cbSize is never read.
bool ReadPcmFormat(const WAVEFORMATEX* Source, WAVEFORMATEX& Out) {
  // Only the 16-byte PCM part is copied; zeroing first leaves cbSize and any padding at zero.
  Out = WAVEFORMATEX{};
  std::memcpy(&Out, Source, PCMWAVEFORMAT_SIZE);
  Out.cbSize = 0;
  if (Out.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (Out.nChannels != 1 && Out.nChannels != 2) return false;
  if (Out.wBitsPerSample != 8 && Out.wBitsPerSample != 16) return false;
  if (Out.nSamplesPerSec < DSBFREQUENCY_MIN || Out.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  // Block align must match exactly: stereo 16-bit needs 4 and mono 8-bit needs 1, so any other
  // value fails.
  return Out.nBlockAlign == Out.nChannels * Out.wBitsPerSample / 8;
}

using TSampleMemory = std::vector<std::uint8_t>;

// One sound buffer. The primary buffer has no voice and only reports state. A secondary buffer's
// voice plays from FMemory, which duplicates share.
class TBuffer final : public IDirectSoundBuffer {
 public:
  TBuffer(TDevice* Device, DWORD Flags, DWORD Bytes, const WAVEFORMATEX& Format,
          std::shared_ptr<TSampleMemory> Memory);

  ULONG AddRef() override { return ++FRef; }
  // Removes the voice, then deletes this buffer, then drops its device reference; the device may
  // be destroyed at that last step.
  ULONG Release() override;

  HRESULT GetCaps(DSBCAPS* Caps) override;
  HRESULT GetCurrentPosition(DWORD* PlayCursor, DWORD* WriteCursor) override;
  HRESULT GetFormat(WAVEFORMATEX* Format, DWORD SizeAllocated, DWORD* SizeWritten) override;
  HRESULT GetVolume(LONG* Volume) override;
  HRESULT GetPan(LONG* Pan) override;
  HRESULT GetFrequency(DWORD* Frequency) override;
  HRESULT GetStatus(DWORD* Status) override;
  HRESULT Initialize(IDirectSound*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
  HRESULT Lock(DWORD Offset, DWORD Bytes, void** Ptr1, DWORD* Bytes1, void** Ptr2, DWORD* Bytes2,
               DWORD Flags) override;
  HRESULT Play(DWORD Reserved1, DWORD Priority, DWORD Flags) override;
  HRESULT SetCurrentPosition(DWORD NewPosition) override;
  HRESULT SetFormat(const WAVEFORMATEX* Format) override;
  HRESULT SetVolume(LONG Volume) override;
  HRESULT SetPan(LONG Pan) override;
  HRESULT SetFrequency(DWORD Frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* Ptr1, DWORD Bytes1, void* Ptr2, DWORD Bytes2) override;
  HRESULT Restore() override {
    FLost = false;
    return DS_OK;
  }

  bool IsPrimary() const { return (FFlags & DSBCAPS_PRIMARYBUFFER) != 0; }
  TDevice* Device() const { return FDevice; }
  bool Lost() const { return FLost; }
  void Lose();
  // A duplicate: the same memory and settings, its own position, stopped.
  TBuffer* Duplicate();

 private:
  ~TBuffer() override = default;
  DWORD BlockAlign() const { return FFormat.nBlockAlign; }

  TDevice* FDevice;  // holds a reference
  // Starts at 1 for the reference handed to the creator.
  std::atomic<ULONG> FRef{1};
  const DWORD FFlags;
  const DWORD FBytes;
  // A primary buffer reports the device's FPrimaryFormat instead of this field.
  WAVEFORMATEX FFormat;
  std::shared_ptr<TSampleMemory> FMemory;  // shared with duplicates; never resized
  TMixVoice FVoice;                        // read by the mixer under the device lock
  // Set by Lose and cleared only by Restore; while set, Lock and Play fail with DSERR_BUFFERLOST.
  bool FLost = false;
  // The primary's only play state: Play and Stop on a primary change nothing else.
  bool FPrimaryPlaying = false;

  // The outstanding lock: the caller writes into FStaging, Unlock copies it in.
  bool FLocked = false;
  // Holds a copy of the locked bytes: the first part followed by the wrapped part.
  TSampleMemory FStaging;
  // FLockBytes1 is also the offset of the second part inside FStaging.
  DWORD FLockOffset = 0, FLockBytes1 = 0, FLockBytes2 = 0;
};

// Non-null while a device is open; DirectSoundCreate refuses a second device.
TDevice* gOutputDevice = nullptr;  // the device that holds the backend's audio output

class TDevice final : public IDirectSound {
 public:
  ULONG AddRef() override { return ++FRef; }
  // Release stops the window observer before the mixer output closes, and clears gOutputDevice
  // before deletion.
  ULONG Release() override {
    ULONG n = --FRef;
    if (n == 0) {
      FollowWindow(nullptr);  // the observer must not outlive the device
      if (FOps) FOps->AudioClose();
      if (gOutputDevice == this) gOutputDevice = nullptr;
      delete this;
    }
    return n;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, void* UnkOuter) override;
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) override;
  // A window is required, and levels outside DSSCL_NORMAL..DSSCL_WRITEPRIMARY are refused.
  HRESULT SetCooperativeLevel(HWND Window, DWORD Level) override {
    if (!Window || Level < DSSCL_NORMAL || Level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    FLevel = Level;
    FollowWindow(Window);
    return DS_OK;
  }
  // Nothing to compact; it only checks the level.
  HRESULT Compact() override { return FLevel >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED; }
  HRESULT Initialize(const GUID*) override { return DSERR_ALREADYINITIALIZED; }

  // The callback handed to AudioOpen; User is the device pointer passed there.
  static void Fill(void* User, std::int16_t* Out, int Frames) {
    static_cast<TDevice*>(User)->FMixer.Render(Out, Frames);
  }

  // Held around every change the audio callback reads.
  void LockMix() {
    // FOps stays null until AudioOpen succeeds, so a device released after a failed open takes no
    // lock and closes nothing.
    if (FOps) FOps->AudioLock();
  }
  void UnlockMix() {
    if (FOps) FOps->AudioUnlock();
  }

  // Follows the activation of Window's top-level window, the one that must be in the
  // foreground for buffers without global focus to be heard (nullptr: stop following).
  void FollowWindow(HWND Window);
  // Stores the foreground state for the mixer under the mix lock.
  void SetFocused(bool Focused);

  const TBackendOps* FOps = nullptr;
  std::atomic<ULONG> FRef{1};
  TMixer FMixer;
  DWORD FLevel = 0;
  WAVEFORMATEX FPrimaryFormat = OutputFormat();
  // Buffer construction and release keep FPrimary and FBuffers up to date.
  TBuffer* FPrimary = nullptr;     // not a reference: cleared when the primary goes
  std::vector<TBuffer*> FBuffers;  // every live buffer, for the lost-buffer hook
  HWND FFocusWindow = nullptr;     // the top-level window observed, if any

 private:
  ~TDevice() override = default;
};

// Holds the mix lock for its scope, so every early return still unlocks.
struct TMixGuard {
  explicit TMixGuard(TDevice* D) : Device(D) { Device->LockMix(); }
  ~TMixGuard() { Device->UnlockMix(); }
  TMixGuard(const TMixGuard&) = delete;
  TMixGuard& operator=(const TMixGuard&) = delete;
  TDevice* Device;
};

// ---------------------------------------------------------------------------------------
// Focus. The window system lives on the UI thread and the mixer on the audio thread, so
// the observer hands the foreground state over under the mix lock.

void TDevice::SetFocused(bool Focused) {
  TMixGuard g(this);
  FMixer.Focused = Focused;
}

void TDevice::FollowWindow(HWND Window) {
  // Reduces Window to its root window; that window's activation decides focus.
  const HWND top = GetAncestor(Window, GA_ROOT);
  if (FFocusWindow && FFocusWindow != top) StopObservingWindow(FFocusWindow, this);
  FFocusWindow = top;
  // A handle that names none of our windows cannot be followed: such a device plays as
  // one with no window at all.
  if (!top) {
    SetFocused(true);
    return;
  }
  // The callback captures this; the device's own release calls FollowWindow(nullptr) first, which
  // stops observing.
  ObserveWindow(top, this, [this](HWND Wnd, UINT Msg, WPARAM, LPARAM) {
    switch (Msg) {
      case WM_ACTIVATE:
      case WM_ACTIVATEAPP:
        // The window system has already moved the foreground when it sends these.
        SetFocused(GetForegroundWindow() == Wnd);
        break;
      case WM_NCDESTROY:
        // The observer goes with the window; the device stays muted, as a window that is
        // gone is never in front.
        FFocusWindow = nullptr;
        break;
      default:
        break;
    }
  });
  // The window may already be inactive.
  SetFocused(GetForegroundWindow() == top);
}

// ---------------------------------------------------------------------------------------
// Buffers.

TBuffer::TBuffer(TDevice* Device, DWORD Flags, DWORD Bytes, const WAVEFORMATEX& Format,
                 std::shared_ptr<TSampleMemory> Memory)
    : FDevice(Device), FFlags(Flags), FBytes(Bytes), FFormat(Format), FMemory(std::move(Memory)) {
  // Keeps the device alive as long as any of its buffers exists.
  FDevice->AddRef();
  // Registered so DSoundLoseBuffers can reach every buffer of the device.
  FDevice->FBuffers.push_back(this);
  // The primary buffer gets no voice, so the mixer never plays it.
  if (IsPrimary()) return;
  FVoice.Samples = FMemory->data();
  // Whole frames only: 4410 bytes of stereo 16-bit give 1102 frames, and the 2 trailing bytes are
  // never played.
  FVoice.Frames = FBytes / BlockAlign();
  FVoice.Channels = FFormat.nChannels;
  FVoice.Bits = FFormat.wBitsPerSample;
  FVoice.Rate = FFormat.nSamplesPerSec;
  // Sticky focus would keep a buffer heard until another sound program took the front;
  // we know only our own windows, so it is heard like global focus.
  FVoice.NeedsFocus = !(Flags & (DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS));
  // Added under the lock because the audio thread may be rendering.
  TMixGuard g(FDevice);
  FDevice->FMixer.AddVoice(&FVoice);
}

ULONG TBuffer::Release() {
  ULONG n = --FRef;
  if (n != 0) return n;
  TDevice* device = FDevice;
  {
    // The voice leaves the mixer before the buffer's memory is freed, so the mixer cannot read a
    // deleted voice.
    TMixGuard g(device);
    device->FMixer.RemoveVoice(&FVoice);
  }
  std::erase(device->FBuffers, this);
  if (device->FPrimary == this) device->FPrimary = nullptr;
  delete this;
  // Released last: it may delete the device, and the steps above still use it.
  device->Release();
  return 0;
}

TBuffer* TBuffer::Duplicate() {
  // A fresh buffer over the same shared memory, so its voice starts stopped at its own position;
  // writes through either buffer are heard from both.
  auto* d = new TBuffer(FDevice, FFlags, FBytes, FFormat, FMemory);
  TMixGuard g(FDevice);
  // Volume, pan and frequency are copied under the lock because the voice being copied may be in
  // use by the mixer.
  d->FVoice.Volume = FVoice.Volume;
  d->FVoice.Pan = FVoice.Pan;
  d->FVoice.Frequency = FVoice.Frequency;
  return d;
}

void TBuffer::Lose() {
  FLost = true;
  if (IsPrimary()) {
    FPrimaryPlaying = false;
    return;
  }
  TMixGuard g(FDevice);
  FVoice.Playing = false;
  // Fills with silence for the sample type: 0x80 for unsigned 8-bit, 0 for signed 16-bit. The
  // memory is shared, so duplicates also lose their data.
  std::fill(FMemory->begin(), FMemory->end(), FFormat.wBitsPerSample == 8 ? 0x80 : 0x00);
}

HRESULT TBuffer::GetCaps(DSBCAPS* Caps) {
  if (!Caps || Caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  // Every buffer reports software mixing, whether or not the caller asked for it.
  Caps->dwFlags = FFlags | DSBCAPS_LOCSOFTWARE;
  Caps->dwBufferBytes = FBytes;
  Caps->dwUnlockTransferRate = 0;
  Caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

HRESULT TBuffer::GetCurrentPosition(DWORD* PlayCursor, DWORD* WriteCursor) {
  DWORD pos = 0;
  if (!IsPrimary()) {
    TMixGuard g(FDevice);
    // Converts the voice's frame to bytes: frame 250 at block align 4 is byte 1000. The primary
    // always reports 0, and both cursors report the same value.
    pos = FVoice.FrameIndex() * BlockAlign();
  }
  if (PlayCursor) *PlayCursor = pos;
  if (WriteCursor) *WriteCursor = pos;
  return DS_OK;
}

HRESULT TBuffer::GetFormat(WAVEFORMATEX* Format, DWORD SizeAllocated, DWORD* SizeWritten) {
  const WAVEFORMATEX& f = IsPrimary() ? FDevice->FPrimaryFormat : FFormat;
  // With no Format, the call only reports the size needed.
  if (!Format) {
    if (!SizeWritten) return DSERR_INVALIDPARAM;
    *SizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (SizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  std::memcpy(Format, &f, sizeof f);
  if (SizeWritten) *SizeWritten = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT TBuffer::GetVolume(LONG* Volume) {
  if (!(FFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (!Volume) return DSERR_INVALIDPARAM;
  *Volume = IsPrimary() ? FDevice->FMixer.MasterVolume : FVoice.Volume;
  return DS_OK;
}

HRESULT TBuffer::GetPan(LONG* Pan) {
  if (!(FFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (!Pan) return DSERR_INVALIDPARAM;
  *Pan = IsPrimary() ? FDevice->FMixer.MasterPan : FVoice.Pan;
  return DS_OK;
}

HRESULT TBuffer::GetFrequency(DWORD* Frequency) {
  if (!(FFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (!Frequency) return DSERR_INVALIDPARAM;
  *Frequency = FVoice.Frequency ? FVoice.Frequency : FVoice.Rate;
  return DS_OK;
}

HRESULT TBuffer::GetStatus(DWORD* Status) {
  if (!Status) return DSERR_INVALIDPARAM;
  bool playing, looping;
  if (IsPrimary()) {
    // Play on the primary requires looping, so a playing primary also reports looping.
    playing = looping = FPrimaryPlaying;
  } else {
    TMixGuard g(FDevice);
    playing = FVoice.Playing;
    looping = FVoice.Looping;
  }
  DWORD s = 0;
  if (playing) s |= DSBSTATUS_PLAYING;
  // The looping bit is reported only while the buffer plays.
  if (playing && looping) s |= DSBSTATUS_LOOPING;
  if (FLost) s |= DSBSTATUS_BUFFERLOST;
  *Status = s;
  return DS_OK;
}

HRESULT TBuffer::Lock(DWORD Offset, DWORD Bytes, void** Ptr1, DWORD* Bytes1, void** Ptr2, DWORD* Bytes2,
                      DWORD Flags) {
  // Ptr2 is optional, but when given it needs Bytes2 too.
  if (!Ptr1 || !Bytes1 || (Ptr2 && !Bytes2)) return DSERR_INVALIDPARAM;
  if (Flags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER)) return DSERR_INVALIDPARAM;
  // The primary buffer is the mixer's own output: nobody writes it directly here.
  if (IsPrimary()) return FDevice->FLevel < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED : DSERR_INVALIDCALL;
  if (FLost) return DSERR_BUFFERLOST;
  if (FLocked) return DSERR_INVALIDCALL;
  // The write cursor replaces Offset; both cursors are the same position here.
  if (Flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &Offset);
  if (Flags & DSBLOCK_ENTIREBUFFER) Bytes = FBytes;
  if (Offset >= FBytes || Bytes == 0 || Bytes > FBytes) return DSERR_INVALIDPARAM;

  // With FBytes 1000, Offset 800 and Bytes 500: first is 200, and second is 300 when Ptr2 is
  // given. Without Ptr2 the caller gets only the 200 bytes up to the end.
  const DWORD first = std::min(Bytes, FBytes - Offset);
  const DWORD second = Ptr2 ? Bytes - first : 0;
  // Only this thread writes the sample memory, so reading it needs no lock.
  FStaging.assign(FMemory->begin() + Offset, FMemory->begin() + Offset + first);
  FStaging.insert(FStaging.end(), FMemory->begin(), FMemory->begin() + second);
  *Ptr1 = FStaging.data();
  *Bytes1 = first;
  if (Ptr2) {
    *Ptr2 = second ? FStaging.data() + first : nullptr;
    *Bytes2 = second;
  }
  // Only one lock may be outstanding; a second Lock fails until Unlock.
  FLocked = true;
  FLockOffset = Offset;
  FLockBytes1 = first;
  FLockBytes2 = second;
  return DS_OK;
}

HRESULT TBuffer::Unlock(void* Ptr1, DWORD Bytes1, void* Ptr2, DWORD Bytes2) {
  if (!FLocked) return DSERR_INVALIDCALL;
  // The pointers must be the ones Lock gave. The caller may hand back fewer bytes than it locked,
  // and only those are copied.
  if (Ptr1 != FStaging.data() || Bytes1 > FLockBytes1 || Bytes2 > FLockBytes2) return DSERR_INVALIDPARAM;
  if (Bytes2 && Ptr2 != FStaging.data() + FLockBytes1) return DSERR_INVALIDPARAM;
  {
    // The copy is done under the mix lock so the audio thread never mixes a half-written block.
    // The second part goes to the start of the memory.
    TMixGuard g(FDevice);
    std::memcpy(FMemory->data() + FLockOffset, FStaging.data(), Bytes1);
    std::memcpy(FMemory->data(), FStaging.data() + FLockBytes1, Bytes2);
  }
  FLocked = false;
  // Swapping with an empty vector frees the staging memory, not just its contents.
  TSampleMemory().swap(FStaging);
  return DS_OK;
}

HRESULT TBuffer::Play(DWORD Reserved1, DWORD Priority, DWORD Flags) {
  // Reserved1 and Priority must be 0, and DSBPLAY_LOOPING is the only flag allowed.
  if (Reserved1 != 0 || Priority != 0 || (Flags & ~DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  if (FLost) return DSERR_BUFFERLOST;
  if (IsPrimary()) {
    if (!(Flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    FPrimaryPlaying = true;
    return DS_OK;
  }
  TMixGuard g(FDevice);
  // Play keeps the current position, so a buffer played after Stop resumes where it stopped.
  FVoice.Playing = true;
  FVoice.Looping = (Flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT TBuffer::SetCurrentPosition(DWORD NewPosition) {
  if (IsPrimary()) return DSERR_INVALIDCALL;
  if (NewPosition >= FBytes) return DSERR_INVALIDPARAM;
  TMixGuard g(FDevice);
  // Rounds down to a frame: 1001 at block align 4 becomes frame 250, which reports as byte 1000.
  FVoice.SetFrame(NewPosition / BlockAlign());
  return DS_OK;
}

// Only the primary takes a format, and only at DSSCL_PRIORITY or above.
HRESULT TBuffer::SetFormat(const WAVEFORMATEX* Format) {
  if (!IsPrimary()) return DSERR_INVALIDCALL;
  if (FDevice->FLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!Format) return DSERR_INVALIDPARAM;
  WAVEFORMATEX f;
  if (!ReadPcmFormat(Format, f)) return DSERR_BADFORMAT;
  // Kept for GetFormat; the output itself stays 44.1 kHz 16-bit stereo and the mixer
  // converts every sound to it.
  FDevice->FPrimaryFormat = f;
  return DS_OK;
}

HRESULT TBuffer::SetVolume(LONG Volume) {
  if (!(FFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (Volume < DSBVOLUME_MIN || Volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  TMixGuard g(FDevice);
  (IsPrimary() ? FDevice->FMixer.MasterVolume : FVoice.Volume) = Volume;
  return DS_OK;
}

HRESULT TBuffer::SetPan(LONG Pan) {
  if (!(FFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (Pan < DSBPAN_LEFT || Pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  TMixGuard g(FDevice);
  (IsPrimary() ? FDevice->FMixer.MasterPan : FVoice.Pan) = Pan;
  return DS_OK;
}

HRESULT TBuffer::SetFrequency(DWORD Frequency) {
  if (!(FFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  // DSBFREQUENCY_ORIGINAL is stored as it is; GetFrequency then reports the buffer's own rate.
  if (Frequency != DSBFREQUENCY_ORIGINAL && (Frequency < DSBFREQUENCY_MIN || Frequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  TMixGuard g(FDevice);
  FVoice.Frequency = Frequency;
  return DS_OK;
}

HRESULT TBuffer::Stop() {
  if (IsPrimary()) {
    FPrimaryPlaying = false;
    return DS_OK;
  }
  TMixGuard g(FDevice);
  // Stop keeps the voice's position.
  FVoice.Playing = false;
  return DS_OK;
}

// ---------------------------------------------------------------------------------------
// The device.

HRESULT TDevice::CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, void* UnkOuter) {
  if (!Buffer) return DSERR_INVALIDPARAM;
  *Buffer = nullptr;
  if (UnkOuter) return DSERR_NOAGGREGATION;
  if (!Desc) return DSERR_INVALIDPARAM;
  // Three descriptor sizes are accepted.
  if (Desc->dwSize != DSBUFFERDESC_SIZE && Desc->dwSize != DSBUFFERDESC1_SIZE && Desc->dwSize != sizeof(DSBUFFERDESC))
    return DSERR_INVALIDPARAM;
  const DWORD flags = Desc->dwFlags;
  if (flags & ~KnownBufferFlags) return DSERR_INVALIDPARAM;
  if ((flags & DSBCAPS_STICKYFOCUS) && (flags & DSBCAPS_GLOBALFOCUS)) return DSERR_INVALIDPARAM;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  // Everything is mixed in software; there are no hardware voices to give.
  if (flags & DSBCAPS_LOCHARDWARE) return DSERR_UNSUPPORTED;

  if (flags & DSBCAPS_PRIMARYBUFFER) {
    // The primary takes no size and no format; both come from the device.
    if ((flags & ~PrimaryBufferFlags) || Desc->dwBufferBytes != 0 || Desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    // A second request for the primary returns the same object with one more reference.
    if (FPrimary) {
      FPrimary->AddRef();
    } else {
      // The primary gets empty memory, since it has no voice to play it.
      FPrimary = new TBuffer(this, flags, PrimaryBufferBytes, FPrimaryFormat, std::make_shared<TSampleMemory>());
    }
    *Buffer = FPrimary;
    return DS_OK;
  }

  if (!Desc->lpwfxFormat) return DSERR_INVALIDPARAM;
  WAVEFORMATEX format;
  if (!ReadPcmFormat(Desc->lpwfxFormat, format)) return DSERR_BADFORMAT;
  if (Desc->dwBufferBytes < DSBSIZE_MIN || Desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
  std::shared_ptr<TSampleMemory> memory;
  try {
    // Starts filled with silence for the sample type; an allocation failure returns
    // DSERR_OUTOFMEMORY.
    memory = std::make_shared<TSampleMemory>(Desc->dwBufferBytes, format.wBitsPerSample == 8 ? 0x80 : 0x00);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  *Buffer = new TBuffer(this, flags, Desc->dwBufferBytes, format, std::move(memory));
  return DS_OK;
}

HRESULT TDevice::DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) {
  if (!Duplicate) return DSERR_INVALIDPARAM;
  *Duplicate = nullptr;
  auto* original = dynamic_cast<TBuffer*>(Original);
  // Only a buffer of this device can be duplicated.
  if (!original || original->Device() != this) return DSERR_INVALIDPARAM;
  if (original->IsPrimary()) return DSERR_INVALIDCALL;
  if (original->Lost()) return DSERR_BUFFERLOST;
  *Duplicate = original->Duplicate();
  return DS_OK;
}

bool IsDefaultDevice(const GUID* Device) { return !Device || *Device == GUID{}; }

const char* const DriverDescription = "Primary Sound Driver";
const char16_t* const DriverDescriptionW = u"Primary Sound Driver";

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry points.

HRESULT DirectSoundCreate(const GUID* Device, IDirectSound** DirectSound, void* UnkOuter) {
  if (!DirectSound) return DSERR_INVALIDPARAM;
  *DirectSound = nullptr;
  if (UnkOuter) return DSERR_NOAGGREGATION;
  // Any device other than the one IsDefaultDevice accepts gets DSERR_NODRIVER.
  if (!IsDefaultDevice(Device)) return DSERR_NODRIVER;
  // Only one device at a time may hold the audio output.
  if (gOutputDevice) return DSERR_ALLOCATED;
  auto* device = new TDevice;
  const TBackendOps& ops = Backend();
  if (!ops.AudioOpen || !ops.AudioOpen(MixRate, MixChannels, &TDevice::Fill, device)) {
    // Releasing deletes the device; FOps is still null, so AudioClose is not called.
    device->Release();
    return DSERR_NODRIVER;
  }
  device->FOps = &ops;
  // Set only after a successful open, so the device's release clears it.
  gOutputDevice = device;
  *DirectSound = device;
  return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA Callback, void* Context) {
  if (!Callback) return DSERR_INVALIDPARAM;
  // Reports a single driver, under a null GUID.
  Callback(nullptr, DriverDescription, "", Context);
  return DS_OK;
}

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW Callback, void* Context) {
  if (!Callback) return DSERR_INVALIDPARAM;
  Callback(nullptr, DriverDescriptionW, u"", Context);
  return DS_OK;
}

HRESULT DirectSoundCaptureCreate(const GUID*, void** Capture, void* UnkOuter) {
  if (!Capture) return DSERR_INVALIDPARAM;
  *Capture = nullptr;
  if (UnkOuter) return DSERR_NOAGGREGATION;
  // There is never a capture device, so creation always fails after the argument checks.
  return DSERR_NODRIVER;
}

HRESULT DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA Callback, void*) {
  // The callback is never called, because there are no capture devices to list.
  return Callback ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW Callback, void*) {
  return Callback ? DS_OK : DSERR_INVALIDPARAM;
}

void RegisterDSoundLibrary() {
  // Makes these entry points resolvable by name under dsound.dll.
  RegisterBuiltinLibrary(
      "dsound.dll",
      {
          {"DirectSoundCreate", reinterpret_cast<void*>(&DirectSoundCreate)},
          {"DirectSoundEnumerateW", reinterpret_cast<void*>(&DirectSoundEnumerateW)},
          {"DirectSoundEnumerateA", reinterpret_cast<void*>(&DirectSoundEnumerateA)},
          {"DirectSoundCaptureCreate", reinterpret_cast<void*>(&DirectSoundCaptureCreate)},
          {"DirectSoundCaptureEnumerateW", reinterpret_cast<void*>(&DirectSoundCaptureEnumerateW)},
          {"DirectSoundCaptureEnumerateA", reinterpret_cast<void*>(&DirectSoundCaptureEnumerateA)},
      });
}

void DSoundLoseBuffers(IDirectSound* Device) {
  auto* device = dynamic_cast<TDevice*>(Device);
  if (!device) return;
  // The primary buffer is never marked lost by this hook.
  for (TBuffer* b : device->FBuffers)
    if (!b->IsPrimary()) b->Lose();
}

void DSoundLoseBuffer(IDirectSoundBuffer* Buffer) {
  if (auto* b = dynamic_cast<TBuffer*>(Buffer)) b->Lose();
}

void DSoundRender(IDirectSound* Device, std::int16_t* Out, int Frames) {
  auto* device = dynamic_cast<TDevice*>(Device);
  if (!device || Frames <= 0) return;
  // Takes the mix lock itself, so the mixer state cannot change while it renders; Frames of zero
  // or less do nothing.
  TMixGuard g(device);
  device->FMixer.Render(Out, Frames);
}

}  // namespace platform
