// The sound device in three layers: TDirectSound (one device and the buffers made on it),
// TDirectSoundBuffer (one buffer: made from a wave, duplicated, locked, played) and the
// component TDXSound, which owns the device for its form and tells its listeners (the wave
// lists) when the device comes, goes or must be refilled. Then the wave lists themselves:
// named sounds with a pool of playing copies each, and the sound archives they load from.
//
// Without a sound device the component stays uninitialised and every wave list plays
// nothing: the program goes on silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/devices/Wave.h"
#include "framework/display/DXClass.h"
#include "platform/dsound/DSound.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"

namespace framework {

class EDirectSoundError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDirectSoundBufferError : public EDirectSoundError {
 public:
  using EDirectSoundError::EDirectSoundError;
};
ORB_DECLARE_EXCEPTION(EDXSoundError, Exception);
ORB_DECLARE_EXCEPTION(EWaveCollectionError, Exception);

class TDirectSoundBuffer;
class TCustomDXSound;

// ---------------------------------------------------------------------------------------
// One sound device and the buffers made on it.
class TDirectSound : public TDirectX {
 public:
  // Binds DirectSoundCreate from "DSound.dll" (the loader's error when it is missing) and
  // makes the device: EDirectSoundError "DirectSound cannot be initialized" on failure.
  explicit TDirectSound(const GUID* Device);
  // Frees every buffer still made on it (the last first), then releases the device.
  ~TDirectSound() override;
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;
  std::string ClassName() const override { return "TDirectSound"; }

  // Raises EDirectSoundError "IDirectSound not made" when there is none.
  IDirectSound* DirectSoundInterface() const;
  IDirectSound* IDSound() const { return FIDSound; }
  int BufferCount() const { return static_cast<int>(FBufferList.size()); }
  TDirectSoundBuffer* Buffers(int Index) const { return FBufferList.at(static_cast<std::size_t>(Index)); }

  bool GlobalFocus() const { return FGlobalFocus; }
  void SetGlobalFocus(bool Value) { FGlobalFocus = Value; }
  bool StickyFocus() const { return FStickyFocus; }
  void SetStickyFocus(bool Value) { FStickyFocus = Value; }

  // A buffer call failed: when it was DSERR_BUFFERLOST and no restore is running, restore.
  void BufferLost(TDirectSoundBuffer* Buffer);

 protected:
  virtual void DoRestore() {}

 private:
  friend class TDirectSoundBuffer;
  std::vector<TDirectSoundBuffer*> FBufferList;
  bool FGlobalFocus = false;
  IDirectSound* FIDSound = nullptr;
  bool FInRestoreBuffer = false;
  bool FStickyFocus = false;
};

// The device of a TDXSound: a restore of any of its buffers restores the component.
class TDXSoundDirectSound : public TDirectSound {
 public:
  explicit TDXSoundDirectSound(TCustomDXSound* DXSound);
  std::string ClassName() const override { return "TDXSoundDirectSound"; }

 protected:
  void DoRestore() override;

 private:
  TCustomDXSound* FDXSound;
};

// ---------------------------------------------------------------------------------------
// One buffer on a device. Every call on the buffer keeps its result in DXResult; a failed
// one runs Check, which hands the buffer to its device's BufferLost.
class TDirectSoundBuffer : public TDirectX {
 public:
  explicit TDirectSoundBuffer(TDirectSound* ADirectSound);
  ~TDirectSoundBuffer() override;
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;
  std::string ClassName() const override { return "TDirectSoundBuffer"; }

  // nullptr releases the interface; a TWave is loaded; a buffer with an interface is
  // duplicated (sharing its samples), one without makes this one release its interface.
  void Assign(TPersistent* Source) override;

  TDirectSound* DirectSound() const { return FDSound; }
  // Raises EDirectSoundBufferError "IDirectSoundBuffer not made" when there is none.
  IDirectSoundBuffer* BufferInterface() const;
  IDirectSoundBuffer* IBuffer() const { return FIDSBuffer; }
  // Takes over the caller's reference; reads the capabilities and the format back.
  void SetBufferInterface(IDirectSoundBuffer* Value);

  bool CreateBuffer(const DSBUFFERDESC& BufferDesc);
  // A secondary buffer with frequency, pan and volume control. A format block shorter than
  // the 16 bytes of the PCM form is refused like a format the device refuses:
  // EDirectSoundBufferError "Sound Buffer cannot be made".
  void CreateWithFormat(const WAVEFORMATEX* WaveFormat, std::int32_t FormatSize, std::int32_t Size);
  // CreateWithFormat, then the samples (when given) copied in; a failed lock releases the
  // interface and raises "Sound Buffer cannot be locked".
  void LoadData(const WAVEFORMATEX* WaveFormat, std::int32_t FormatSize, const void* Data, std::int32_t Size);
  void LoadFromWave(TWave* Wave);

  // One lock at a time: false without an interface, while a lock is out, or on failure.
  bool Lock(DWORD LockPosition, DWORD LockSize, void*& AudioPtr1, DWORD& AudioSize1, void*& AudioPtr2,
            DWORD& AudioSize2);
  void Unlock();

  DWORD Status();
  bool Playing();
  bool Play(bool Loop = false);
  void Stop();
  void SetPosition(DWORD Value);
  void SetVolume(LONG Value);
  void SetPan(LONG Value);
  void SetFrequency(DWORD Value);
  // Read back from the buffer (0 when the call fails).
  DWORD Position();
  LONG Volume();
  LONG Pan();
  DWORD Frequency();

  const DSBCAPS& Caps() const { return FCaps; }
  const WAVEFORMATEX* Format() const {
    return FFormat.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(FFormat.data());
  }
  std::int32_t FormatSize() const { return static_cast<std::int32_t>(FFormat.size()); }
  int LockCount() const { return FLockCount; }

 protected:
  void Check() override;

 private:
  TDirectSound* FDSound;
  IDirectSoundBuffer* FIDSBuffer = nullptr;
  DSBCAPS FCaps{};
  std::vector<std::uint8_t> FFormat;
  void* FLockAudioPtr1 = nullptr;
  DWORD FLockAudioSize1 = 0;
  void* FLockAudioPtr2 = nullptr;
  DWORD FLockAudioSize2 = 0;
  int FLockCount = 0;
};

// ---------------------------------------------------------------------------------------
// The sound component.
enum TDXSoundOption : unsigned { soGlobalFocus = 1, soStickyFocus = 2, soExclusive = 4 };
using TDXSoundOptions = unsigned;

// What a listener is told.
enum TDXSoundNotifyType : int {
  dsntDestroying = 0,    // the component is going
  dsntInitializing = 1,  // initialisation starts
  dsntInitialize = 2,    // the device exists
  dsntFinalize = 3,      // the device is about to go, or this listener leaves
  dsntRestore = 4,       // the buffers must be (re)made
};

// A listener: a callback with its own data (the wave list). Equal pairs are one listener.
using TDXSoundNotifyEvent = void (*)(void* Data, TCustomDXSound* Sender, TDXSoundNotifyType NotifyType);

class TCustomDXSound : public TComponent {
 public:
  explicit TCustomDXSound(TComponent* AOwner);
  ~TCustomDXSound() override;
  std::string ClassName() const override { return "TCustomDXSound"; }

  // Initialises when AutoInitialize is on. Without a sound device (or its primary buffer)
  // the component stays uninitialised and silent; a missing library or form is raised.
  void Loaded() override;
  void Initialize();
  void Finalize();
  void Restore();

  // Brings the listener up to date at once: 2 and then 4 while initialised.
  void AddListener(TDXSoundNotifyEvent Event, void* Data);
  // Sends 3 while initialised. Absent pairs are ignored.
  void RemoveListener(TDXSoundNotifyEvent Event, void* Data);
  int ListenerCount() const { return static_cast<int>(FNotifyEventList.size()); }

  bool AutoInitialize() const { return FAutoInitialize; }
  void SetAutoInitialize(bool Value) { FAutoInitialize = Value; }
  bool Initialized() const { return FInitialized; }
  TDirectSound* DSound() const { return FDSound.get(); }
  TDirectSoundBuffer* Primary() const { return FPrimary.get(); }
  TForm* Form() const { return FForm; }
  TDXSoundOptions Options() const { return FOptions; }
  void SetOptions(TDXSoundOptions Value);
  TDXSoundOptions OptionsInEffect() const { return FNowOptions; }

  TNotifyEvent OnFinalize, OnInitialize, OnInitializing, OnRestore;

 protected:
  virtual void DoFinalize();
  virtual void DoInitialize();
  virtual void DoInitializing();
  virtual void DoRestore();

 private:
  struct TListener {
    TDXSoundNotifyEvent Event;
    void* Data;
  };
  void NotifyListeners(TDXSoundNotifyType NotifyType);
  void HookForm(TForm* Form);
  void ApplyCooperativeLevel();
  TForm* FindOwnerForm() const;
  static void FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc);

  bool FAutoInitialize = true;
  bool FCalledDoInitialize = false;
  const GUID* FDriver = nullptr;  // the default device
  std::unique_ptr<TDXSoundDirectSound> FDSound;
  TForm* FForm = nullptr;
  bool FInitialized = false;
  bool FInitializing = false;
  std::vector<TListener> FNotifyEventList;
  TDXSoundOptions FNowOptions = 0;
  TDXSoundOptions FOptions = 0;
  std::unique_ptr<TDirectSoundBuffer> FPrimary;
  std::unique_ptr<TControlSubClass> FSubClass;
  // The window was made anew while its handle was not known yet: set the level at the
  // next message.
  bool FCooperativePending = false;
};

class TDXSound : public TCustomDXSound {
 public:
  using TCustomDXSound::TCustomDXSound;
  std::string ClassName() const override { return "TDXSound"; }
};

// ---------------------------------------------------------------------------------------
// Wave lists.
class TWaveCollection;
class TCustomDXWaveList;

class TWaveCollectionItem : public THashCollectionItem {
 public:
  explicit TWaveCollectionItem(TCollection* Collection);
  ~TWaveCollectionItem() override;
  std::string ClassName() const override { return "TWaveCollectionItem"; }
  void Assign(TPersistent* Source) override;

  void Initialize();
  void Finalize();
  void Restore();
  // A non-looped Play starts a pooled copy (a free one, a new one while the pool may grow,
  // else the oldest); a looped one restarts the main buffer. Wait blocks until the copy
  // has played, however long that takes.
  void Play(bool Wait = false);
  void Stop();

  // The main buffer, made on first use while initialised; nullptr when there is none.
  TDirectSoundBuffer* Buffer();
  // A new copy of the main buffer sharing its samples; nullptr when there is no main
  // buffer or the device cannot copy it.
  std::unique_ptr<TDirectSoundBuffer> Duplicate();
  // Stops and frees every pooled copy.
  void ClearPool();

  TWaveCollection* WaveCollection() const;
  bool Initialized() const { return FInitialized; }
  std::int32_t Frequency() const { return FFrequency; }
  void SetFrequency(std::int32_t Value) { FFrequency = Value; }
  bool Looped() const { return FLooped; }
  void SetLooped(bool Value);
  std::int32_t MaxPlayingCount() const { return FMaxPlayingCount; }
  void SetMaxPlayingCount(std::int32_t Value);
  std::int32_t Pan() const { return FPan; }
  void SetPan(std::int32_t Value);
  std::int32_t Volume() const { return FVolume; }
  void SetVolume(std::int32_t Value);
  TWave* Wave() const { return FWave.get(); }
  void SetWave(TWave* Value) { FWave->Assign(Value); }

  // The pooled copies, oldest use first.
  int PoolCount() const { return static_cast<int>(FBufferList.size()); }
  TDirectSoundBuffer* PoolBuffer(int Index) const { return FBufferList.at(static_cast<std::size_t>(Index)).get(); }

 private:
  class TBusy;
  // The main buffer with an interface to call, or nullptr.
  TDirectSoundBuffer* UsableBuffer();
  void FreeRetired();

  std::unique_ptr<TDirectSoundBuffer> FBuffer;
  std::vector<std::unique_ptr<TDirectSoundBuffer>> FBufferList;
  std::int32_t FFrequency = 0;
  bool FInitialized = false;
  bool FLooped = false;
  std::int32_t FMaxPlayingCount = 0;
  std::int32_t FPan = 0;
  std::int32_t FVolume = 0;
  std::unique_ptr<TWave> FWave;
  // A restore may free the pool while a call on one of its copies is still running: such
  // copies wait here until the item's own call is done.
  int FBusy = 0;
  std::vector<std::unique_ptr<TDirectSoundBuffer>> FRetired;
};

class TWaveCollection : public THashCollection {
 public:
  explicit TWaveCollection(TCustomDXWaveList* Owner);
  std::string ClassName() const override { return "TWaveCollection"; }
  TPersistent* GetOwner() const override;

  TWaveCollectionItem* Items(int Index) const;
  // Ignores case; EWaveCollectionError "Wave '%s' not found" when no item has the name.
  TWaveCollectionItem* Find(std::string_view Name) const;

  void Initialize(TCustomDXSound* DXSound);
  void Finalize();
  bool Initialized() const;
  void Restore();
  TCustomDXSound* DXSound() const { return FDXSound; }

  // Sound archives: a component resource named "ZorvaneWaveCollection".
  void LoadFromFile(std::string_view FileName);
  void LoadFromStream(TStream& Stream);
  // Written through a temporary file renamed over the old one.
  void SaveToFile(std::string_view FileName);
  void SaveToStream(TStream& Stream);

 private:
  TCustomDXSound* FDXSound = nullptr;
  TCustomDXWaveList* FOwner;
};

// The root object of a sound archive: List is the collection being read or written.
class TWaveCollectionComponent : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TWaveCollectionComponent"; }
  TWaveCollection* List() const { return FList; }
  void SetList(TWaveCollection* Value) { FList = Value; }

 private:
  TWaveCollection* FList = nullptr;
};

class TCustomDXWaveList : public TComponent {
 public:
  explicit TCustomDXWaveList(TComponent* AOwner);
  ~TCustomDXWaveList() override;
  std::string ClassName() const override { return "TCustomDXWaveList"; }

  TCustomDXSound* DXSound() const { return FDXSound; }
  void SetDXSound(TCustomDXSound* Value);
  TWaveCollection* Items() const { return FItems.get(); }
  void SetItems(TWaveCollection* Value) { FItems->Assign(Value); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  static void SoundNotify(void* Data, TCustomDXSound* Sender, TDXSoundNotifyType NotifyType);
  TCustomDXSound* FDXSound = nullptr;
  std::unique_ptr<TWaveCollection> FItems;
};

class TDXWaveList : public TCustomDXWaveList {
 public:
  using TCustomDXWaveList::TCustomDXWaveList;
  std::string ClassName() const override { return "TDXWaveList"; }
};

}  // namespace framework
