// The sound device, its buffers and the sound component. The wave lists are in
// DXSounds_wavelist.cpp.
#include "framework/devices/DXSounds.h"

#include <algorithm>
#include <cstring>

#include "platform/toolkit/Streaming.h"

namespace framework {

namespace {

// Wraps a DirectSound device and its buffers and builds the sound component on top of them. The
// device keeps a list of its buffer wrappers, and deletes any left when it goes. A lost buffer
// leads through BufferLost to DoRestore, which calls the component's Restore, with a flag that
// keeps restores from nesting. Each buffer call stores its HRESULT with SetDXResult, and the
// getters return 0 on failure. TCustomDXSound::Initialize makes the device and its primary buffer,
// hooks the owner form to keep the cooperative level, and tells listeners; Finalize undoes all of
// this even when a handler throws. The table at the end registers TDXSound for streaming.
const char* const SDirectXInitializeFailed = "%s cannot be initialized";
const char* const SNotMade = "%s not made";
const char* const SCannotMade = "%s cannot be made";
const char* const SCannotLock = "%s cannot be locked";
const char* const SFormNotFound = "Form not found";
const char* const SDirectSound = "DirectSound";
const char* const SDirectSoundBuffer = "Sound Buffer";
const char* const SDirectSoundPrimaryBuffer = "Primary Buffer";

constexpr DWORD kDescSize = 36;

}  // namespace

// ---------------------------------------------------------------------------------------
// TDirectSound

TDirectSound::TDirectSound(const GUID* Device) {
  // DirectSoundCreate is loaded from DSound.dll. If it fails, any device it returned is released
  // and EDirectSoundError is thrown, so a built object always holds an interface.
  auto create = reinterpret_cast<TDirectSoundCreate>(LoadDirectXLibrary("DSound.dll", "DirectSoundCreate"));
  IDirectSound* device = nullptr;
  if (create(Device, &device, nullptr) != DS_OK) {
    if (device) device->Release();
    throw EDirectSoundError(platform::Format(SDirectXInitializeFailed, std::string(SDirectSound)));
  }
  FIDSound = device;
}

TDirectSound::~TDirectSound() {
  while (!FBufferList.empty()) delete FBufferList.back();
  if (FIDSound) FIDSound->Release();
}

IDirectSound* TDirectSound::DirectSoundInterface() const {
  if (!FIDSound) throw EDirectSoundError(platform::Format(SNotMade, std::string("IDirectSound")));
  return FIDSound;
}

void TDirectSound::BufferLost(TDirectSoundBuffer* Buffer) {
  // Only DSERR_BUFFERLOST starts a restore. The flag stops calls made during the restore from
  // starting another one, and it is cleared on both paths.
  if (Buffer->DXResult() != DSERR_BUFFERLOST || FInRestoreBuffer) return;
  FInRestoreBuffer = true;
  try {
    DoRestore();
  } catch (...) {
    FInRestoreBuffer = false;
    throw;
  }
  FInRestoreBuffer = false;
}

TDXSoundDirectSound::TDXSoundDirectSound(TCustomDXSound* DXSound) : TDirectSound(nullptr), FDXSound(DXSound) {}

void TDXSoundDirectSound::DoRestore() { FDXSound->Restore(); }

// ---------------------------------------------------------------------------------------
// TDirectSoundBuffer

TDirectSoundBuffer::TDirectSoundBuffer(TDirectSound* ADirectSound) : FDSound(ADirectSound) {
  // The device tracks this buffer from now on and deletes it when the device goes, unless the
  // buffer is deleted first.
  FDSound->FBufferList.push_back(this);
}

TDirectSoundBuffer::~TDirectSoundBuffer() {
  SetBufferInterface(nullptr);
  std::erase(FDSound->FBufferList, this);
}

void TDirectSoundBuffer::Check() { FDSound->BufferLost(this); }

IDirectSoundBuffer* TDirectSoundBuffer::BufferInterface() const {
  if (!FIDSBuffer) throw EDirectSoundBufferError(platform::Format(SNotMade, std::string("IDirectSoundBuffer")));
  return FIDSBuffer;
}

// Takes over Value and releases the interface it replaces. Caps, format and lock count are reset,
// so they always describe the current interface. The format is read in two steps: first its size,
// then its bytes.
void TDirectSoundBuffer::SetBufferInterface(IDirectSoundBuffer* Value) {
  if (Value == FIDSBuffer) return;
  if (FIDSBuffer) FIDSBuffer->Release();
  FIDSBuffer = Value;
  FCaps = DSBCAPS{};
  FFormat.clear();
  FLockCount = 0;
  if (!FIDSBuffer) return;
  FCaps.dwSize = sizeof(DSBCAPS);
  SetDXResult(FIDSBuffer->GetCaps(&FCaps));
  DWORD size = 0;
  // A restore run by a failed call may already have replaced the interface.
  if (!FIDSBuffer) return;
  SetDXResult(FIDSBuffer->GetFormat(nullptr, 0, &size));
  if (!FIDSBuffer || DXResult() != DS_OK) return;
  FFormat.assign(size, 0);
  SetDXResult(FIDSBuffer->GetFormat(reinterpret_cast<WAVEFORMATEX*>(FFormat.data()), size, nullptr));
}

bool TDirectSoundBuffer::CreateBuffer(const DSBUFFERDESC& BufferDesc) {
  SetBufferInterface(nullptr);
  IDirectSoundBuffer* buffer = nullptr;
  HRESULT hr = FDSound->DirectSoundInterface()->CreateSoundBuffer(&BufferDesc, &buffer, nullptr);
  // The result is stored on both the device and the buffer.
  FDSound->SetDXResult(hr);
  SetDXResult(hr);
  if (hr != DS_OK) {
    if (buffer) buffer->Release();
    return false;
  }
  SetBufferInterface(buffer);
  return true;
}

void TDirectSoundBuffer::CreateWithFormat(const WAVEFORMATEX* WaveFormat, std::int32_t FormatSize, std::int32_t Size) {
  // The device reads the 16 bytes of the PCM form: a shorter block never reaches it.
  if (!WaveFormat || FormatSize < static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE) || Size < 0) {
    SetBufferInterface(nullptr);
    throw EDirectSoundBufferError(platform::Format(SCannotMade, std::string(SDirectSoundBuffer)));
  }
  DSBUFFERDESC desc{};
  desc.dwSize = kDescSize;
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  // Sticky focus wins when both focus options are set.
  if (FDSound->StickyFocus()) desc.dwFlags |= DSBCAPS_STICKYFOCUS;
  else if (FDSound->GlobalFocus()) desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = static_cast<DWORD>(Size);
  // DSBUFFERDESC's format field is not const, but the format is only read here.
  desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(WaveFormat);
  if (!CreateBuffer(desc)) throw EDirectSoundBufferError(platform::Format(SCannotMade, std::string(SDirectSoundBuffer)));
}

void TDirectSoundBuffer::LoadData(const WAVEFORMATEX* WaveFormat, std::int32_t FormatSize, const void* Data,
                                  std::int32_t Size) {
  CreateWithFormat(WaveFormat, FormatSize, Size);
  // With no data, the buffer is left made but unfilled.
  if (!Data) return;
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // If the lock fails, the new buffer is dropped before the exception, so a failed load leaves no
  // buffer.
  if (!Lock(0, static_cast<DWORD>(Size), p1, n1, p2, n2)) {
    SetBufferInterface(nullptr);
    throw EDirectSoundBufferError(platform::Format(SCannotLock, std::string(SDirectSoundBuffer)));
  }
  // The lock never gives more than was asked for, so both copies stay inside Data.
  const auto* src = static_cast<const std::uint8_t*>(Data);
  std::memcpy(p1, src, n1);
  if (p2 && n2) std::memcpy(p2, src + n1, n2);
  Unlock();
}

void TDirectSoundBuffer::LoadFromWave(TWave* Wave) {
  LoadData(Wave->Format(), Wave->FormatSize(), Wave->Data(), Wave->Size());
}

// Null drops the buffer, and a wave loads its data. Another buffer is duplicated through the
// device, so both share the same sound data. If the duplicate fails, this buffer keeps its current
// interface.
void TDirectSoundBuffer::Assign(TPersistent* Source) {
  if (!Source) {
    SetBufferInterface(nullptr);
  } else if (auto* wave = dynamic_cast<TWave*>(Source)) {
    LoadFromWave(wave);
  } else if (auto* buffer = dynamic_cast<TDirectSoundBuffer*>(Source)) {
    if (buffer->IBuffer()) {
      IDirectSoundBuffer* duplicate = nullptr;
      HRESULT hr = FDSound->DirectSoundInterface()->DuplicateSoundBuffer(buffer->IBuffer(), &duplicate);
      FDSound->SetDXResult(hr);
      if (hr == DS_OK) SetBufferInterface(duplicate);
      else if (duplicate) duplicate->Release();
    } else {
      SetBufferInterface(nullptr);
    }
  } else {
    TDirectX::Assign(Source);
  }
}

bool TDirectSoundBuffer::Lock(DWORD LockPosition, DWORD LockSize, void*& AudioPtr1, DWORD& AudioSize1,
                              void*& AudioPtr2, DWORD& AudioSize2) {
  // Only one lock may be held at a time; a second Lock returns false.
  if (!FIDSBuffer || FLockCount > 0) return false;
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = FIDSBuffer->Lock(LockPosition, LockSize, &p1, &n1, &p2, &n2, 0);
  SetDXResult(hr);
  // Judged by this call's own result: a restore run from Check stores others.
  if (hr != DS_OK || !FIDSBuffer) return false;
  // The regions are kept for Unlock, which must hand back exactly what Lock gave.
  FLockAudioPtr1 = AudioPtr1 = p1;
  FLockAudioSize1 = AudioSize1 = n1;
  FLockAudioPtr2 = AudioPtr2 = p2;
  FLockAudioSize2 = AudioSize2 = n2;
  FLockCount = 1;
  return true;
}

void TDirectSoundBuffer::Unlock() {
  if (!FIDSBuffer || FLockCount == 0) return;
  --FLockCount;
  SetDXResult(FIDSBuffer->Unlock(FLockAudioPtr1, FLockAudioSize1, FLockAudioPtr2, FLockAudioSize2));
}

DWORD TDirectSoundBuffer::Status() {
  DWORD status = 0;
  // BufferInterface throws when there is no buffer. A failed status read returns 0, which reads as
  // not playing.
  HRESULT hr = BufferInterface()->GetStatus(&status);
  SetDXResult(hr);
  return hr == DS_OK ? status : 0;
}

// A looping buffer counts as playing.
bool TDirectSoundBuffer::Playing() { return (Status() & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0; }

bool TDirectSoundBuffer::Play(bool Loop) {
  HRESULT hr = BufferInterface()->Play(0, 0, Loop ? DSBPLAY_LOOPING : 0);
  SetDXResult(hr);
  return hr == DS_OK;
}

void TDirectSoundBuffer::Stop() { SetDXResult(BufferInterface()->Stop()); }
void TDirectSoundBuffer::SetPosition(DWORD Value) { SetDXResult(BufferInterface()->SetCurrentPosition(Value)); }
void TDirectSoundBuffer::SetVolume(LONG Value) { SetDXResult(BufferInterface()->SetVolume(Value)); }
void TDirectSoundBuffer::SetPan(LONG Value) { SetDXResult(BufferInterface()->SetPan(Value)); }
void TDirectSoundBuffer::SetFrequency(DWORD Value) { SetDXResult(BufferInterface()->SetFrequency(Value)); }

DWORD TDirectSoundBuffer::Position() {
  DWORD play = 0;
  HRESULT hr = BufferInterface()->GetCurrentPosition(&play, nullptr);
  SetDXResult(hr);
  return hr == DS_OK ? play : 0;
}

LONG TDirectSoundBuffer::Volume() {
  LONG v = 0;
  HRESULT hr = BufferInterface()->GetVolume(&v);
  SetDXResult(hr);
  return hr == DS_OK ? v : 0;
}

LONG TDirectSoundBuffer::Pan() {
  LONG v = 0;
  HRESULT hr = BufferInterface()->GetPan(&v);
  SetDXResult(hr);
  return hr == DS_OK ? v : 0;
}

DWORD TDirectSoundBuffer::Frequency() {
  DWORD v = 0;
  HRESULT hr = BufferInterface()->GetFrequency(&v);
  SetDXResult(hr);
  return hr == DS_OK ? v : 0;
}

// ---------------------------------------------------------------------------------------
// TCustomDXSound

TCustomDXSound::TCustomDXSound(TComponent* AOwner) : TComponent(AOwner) {
  FAutoInitialize = true;
  // While uninitialized, this also copies the options into FNowOptions.
  SetOptions(0);
}

TCustomDXSound::~TCustomDXSound() {
  // Nothing may leave a destructor: a listener that raises here is not heard.
  try {
    Finalize();
  } catch (...) {
  }
  try {
    NotifyListeners(dsntDestroying);
  } catch (...) {
  }
  FNotifyEventList.clear();
}

TForm* TCustomDXSound::FindOwnerForm() const {
  // Walks up the owner chain and returns the nearest owner that is a form, or null.
  for (TComponent* c = Owner(); c; c = c->Owner())
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  return nullptr;
}

void TCustomDXSound::Loaded() {
  TComponent::Loaded();
  if (!FAutoInitialize || HasState(csDesigning)) return;
  try {
    Initialize();
  } catch (const EDirectSoundError&) {
    // No sound device: the program goes on silent.
  } catch (const EDXSoundError&) {
    // A device without a primary buffer is as good as none; a missing form is a
    // programming error and goes on up.
    if (!FindOwnerForm()) throw;
  }
}

void TCustomDXSound::Initialize() {
  // Any earlier set-up is undone first.
  Finalize();
  TForm* form = FindOwnerForm();
  if (!form) throw EDXSoundError(SFormNotFound);
  NotifyListeners(dsntInitializing);
  DoInitializing();
  // FInitializing is set before anything is made, so the Finalize in the catch block does its
  // cleanup.
  FInitializing = true;
  try {
    FDSound = std::make_unique<TDXSoundDirectSound>(this);
    FDSound->SetGlobalFocus((FNowOptions & soGlobalFocus) != 0);
    FDSound->SetStickyFocus((FNowOptions & soStickyFocus) != 0);

    FPrimary = std::make_unique<TDirectSoundBuffer>(FDSound.get());
    DSBUFFERDESC desc{};
    desc.dwSize = kDescSize;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (!FPrimary->CreateBuffer(desc))
      throw EDXSoundError(platform::Format(SCannotMade, std::string(SDirectSoundPrimaryBuffer)));

    // FInitialized is set before HookForm, so the hook applies the cooperative level at once.
    FInitialized = true;
    HookForm(form);
  } catch (...) {
    Finalize();
    throw;
  }
  // Listeners and OnInitialize run only after a full success, and are then followed by a restore
  // round.
  NotifyListeners(dsntInitialize);
  FCalledDoInitialize = true;
  DoInitialize();
  Restore();
}

void TCustomDXSound::Finalize() {
  if (!FInitializing) return;
  // Its destructor runs on every exit, including when DoFinalize or a listener throws. It clears
  // both flags, resets FNowOptions from FOptions (SetOptions now sees the component as
  // uninitialized), and frees the primary buffer before the device.
  struct TAlways {
    TCustomDXSound* Self;
    ~TAlways() {
      Self->FInitialized = false;
      Self->FInitializing = false;
      Self->SetOptions(Self->FOptions);
      Self->FPrimary.reset();
      Self->FDSound.reset();
    }
  } always{this};
  // The form hook goes first, so no message reaches a component that is being torn down.
  FSubClass.reset();
  FCooperativePending = false;
  try {
    // OnFinalize runs only when OnInitialize ran. Listeners are told about finalize on both paths.
    if (FCalledDoInitialize) {
      FCalledDoInitialize = false;
      DoFinalize();
    }
  } catch (...) {
    NotifyListeners(dsntFinalize);
    throw;
  }
  NotifyListeners(dsntFinalize);
}

void TCustomDXSound::Restore() {
  if (!FInitialized) return;
  NotifyListeners(dsntRestore);
  DoRestore();
}

void TCustomDXSound::AddListener(TDXSoundNotifyEvent Event, void* Data) {
  // Removing first keeps each Event/Data pair on the list at most once. When initialized,
  // re-adding a pair already present sends it finalize, then initialize and restore.
  RemoveListener(Event, Data);
  FNotifyEventList.push_back(TListener{Event, Data});
  if (FInitialized) {
    Event(Data, this, dsntInitialize);
    Event(Data, this, dsntRestore);
  }
}

void TCustomDXSound::RemoveListener(TDXSoundNotifyEvent Event, void* Data) {
  auto it = std::find_if(FNotifyEventList.begin(), FNotifyEventList.end(),
                         [&](const TListener& L) { return L.Event == Event && L.Data == Data; });
  if (it == FNotifyEventList.end()) return;
  FNotifyEventList.erase(it);
  if (FInitialized) Event(Data, this, dsntFinalize);
}

void TCustomDXSound::NotifyListeners(TDXSoundNotifyType NotifyType) {
  // Newest first. A listener may leave (or make others leave) while being told: each is
  // told only while it is still on the list.
  const std::vector<TListener> listeners = FNotifyEventList;
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
    bool present = std::any_of(FNotifyEventList.begin(), FNotifyEventList.end(),
                               [&](const TListener& L) { return L.Event == it->Event && L.Data == it->Data; });
    if (present) it->Event(it->Data, this, NotifyType);
  }
}

void TCustomDXSound::SetOptions(TDXSoundOptions Value) {
  constexpr TDXSoundOptions kFocus = soGlobalFocus | soStickyFocus;
  // Only the two focus flags and soExclusive are kept.
  FOptions = Value & (kFocus | soExclusive);
  if (!FInitialized) {
    FNowOptions = FOptions;
    return;
  }
  // While initialized, a change to soExclusive is stored but not applied. Example: running
  // exclusive, SetOptions(soGlobalFocus) gives FNowOptions = soExclusive | soGlobalFocus. Finalize
  // then copies FOptions over, so the new exclusive setting takes hold at the next Initialize.
  FNowOptions = (FNowOptions & soExclusive) | (FOptions & kFocus);
  FDSound->SetGlobalFocus((FNowOptions & soGlobalFocus) != 0);
  FDSound->SetStickyFocus((FNowOptions & soStickyFocus) != 0);
}

void TCustomDXSound::HookForm(TForm* Form) {
  FForm = Form;
  // Any old hook is removed before the new one is made, so only one is ever in place.
  FSubClass.reset();
  FSubClass = std::make_unique<TControlSubClass>(Form, &TCustomDXSound::FormWndProc, this);
  if (FInitialized) ApplyCooperativeLevel();
}

void TCustomDXSound::ApplyCooperativeLevel() {
  if (!FInitialized || !FForm) return;
  FDSound->SetDXResult(FDSound->DirectSoundInterface()->SetCooperativeLevel(
      FForm->Handle(), (FNowOptions & soExclusive) ? DSSCL_EXCLUSIVE : DSSCL_NORMAL));
}

void TCustomDXSound::FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc) {
  auto* self = static_cast<TCustomDXSound*>(UserData);
  DefWindowProc(Message);
  // The hook sits on the form, not on its window, so it outlives a new window; only the
  // cooperative level must follow the new handle. During WM_CREATE the handle is not
  // known yet, so the level is set at the next message.
  if (Message.Msg == WM_CREATE) {
    self->FCooperativePending = true;
    return;
  }
  if (self->FCooperativePending && self->FForm && self->FForm->HandleAllocated()) {
    self->FCooperativePending = false;
    self->ApplyCooperativeLevel();
  }
}

void TCustomDXSound::DoFinalize() {
  if (OnFinalize) OnFinalize(this);
}
void TCustomDXSound::DoInitialize() {
  if (OnInitialize) OnInitialize(this);
}
void TCustomDXSound::DoInitializing() {
  if (OnInitializing) OnInitializing(this);
}
void TCustomDXSound::DoRestore() {
  if (OnRestore) OnRestore(this);
}

// ---------------------------------------------------------------------------------------
// Stream tables

namespace {

using namespace platform::props;

const TEnumInfo& SoundOptionNames() {
  // Names in the order of the option flags.
  static const TEnumInfo info{{"soGlobalFocus", "soStickyFocus", "soExclusive"}};
  return info;
}

const TClassRegistration kDXSoundClass{[] {
  TClassInfo info;
  info.Name = "TDXSound";
  info.ParentName = "TComponent";
  info.Props = {
      Bool<TCustomDXSound>("AutoInitialize", &TCustomDXSound::AutoInitialize, &TCustomDXSound::SetAutoInitialize,
                           true),
      Set<TCustomDXSound>("Options", &TCustomDXSound::Options, &TCustomDXSound::SetOptions, SoundOptionNames(), 0),
  };
  info.CreateComponent = [](TComponent* Owner) -> TComponent* { return new TDXSound(Owner); };
  return info;
}()};

}  // namespace

}  // namespace framework
