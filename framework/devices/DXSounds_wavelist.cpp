// Wave lists: named sounds, each with a main buffer and a pool of playing copies, and the
// sound archives they are loaded from and saved to.
#include <algorithm>

#include "framework/devices/DXSounds.h"
#include "platform/core/Clock.h"
#include "platform/toolkit/Streaming.h"

namespace framework {

namespace {
// Find formats this message with the name it was asked for when no item matches.
const char* const SWaveNotFound = "Wave '%s' not found";
const char* const SWaveCollectionResName = "ZorvaneWaveCollection";
// A pooled copy counts as free for Play when neither of these bits is set in its status.
constexpr DWORD kPlayingOrLooping = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
}  // namespace

// ---------------------------------------------------------------------------------------
// TWaveCollectionItem

// Marks the item as inside a call on its buffers, so that a restore run from one of those
// calls retires the pool instead of freeing the copy still being called.
class TWaveCollectionItem::TBusy {
 public:
  // The count nests: only the outermost call frees the retired copies, when it goes back to 0.
  // With two calls in progress, the inner one's exit takes the count from 2 to 1 and frees
  // nothing.
  explicit TBusy(TWaveCollectionItem* Item) : FItem(Item) { ++FItem->FBusy; }
  ~TBusy() {
    if (--FItem->FBusy == 0) FItem->FreeRetired();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TWaveCollectionItem* FItem;
};

TWaveCollectionItem::TWaveCollectionItem(TCollection* Collection)
    : THashCollectionItem(Collection), FWave(std::make_unique<TWave>()) {}

// Finalize frees the pool and the main buffer only when the item is initialised, and it never
// touches FRetired, so the retired copies are freed here on their own.
TWaveCollectionItem::~TWaveCollectionItem() {
  Finalize();
  FRetired.clear();
}

TWaveCollection* TWaveCollectionItem::WaveCollection() const { return static_cast<TWaveCollection*>(Collection()); }

// Sources that are not items go to the base class. A self-assign returns early so the buffers are
// not torn down and rebuilt for nothing. An initialised item is finalised before the copy and
// rebuilt from the new wave by Restore, so no buffer keeps the old samples.
void TWaveCollectionItem::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TWaveCollectionItem*>(Source);
  if (!src) {
    THashCollectionItem::Assign(Source);
    return;
  }
  if (src == this) return;
  const bool wasInitialized = FInitialized;
  Finalize();
  FLooped = src->FLooped;
  SetName(src->Name());
  FMaxPlayingCount = src->FMaxPlayingCount;
  FFrequency = src->FFrequency;
  FPan = src->FPan;
  FVolume = src->FVolume;
  FWave->Assign(src->FWave.get());
  if (wasInitialized) Restore();
}

// Finalize runs first, so a second call drops any buffers made so far. No buffer is made here:
// Restore or the first Buffer call makes it.
void TWaveCollectionItem::Initialize() {
  Finalize();
  TWaveCollection* c = WaveCollection();
  FInitialized = c && c->Initialized();
}

void TWaveCollectionItem::Finalize() {
  if (!FInitialized) return;
  FInitialized = false;
  FBufferList.clear();
  FBuffer.reset();
}

// An empty wave leaves the item without a buffer. An item that is not yet initialised becomes
// initialised here once its collection is ready. An existing main buffer object is reused and
// reloaded, then it gets the stored frequency, pan and volume.
void TWaveCollectionItem::Restore() {
  if (FWave->Size() == 0) return;
  if (!FInitialized) {
    TWaveCollection* c = WaveCollection();
    if (c && c->Initialized()) Initialize();
    if (!FInitialized) return;
  }
  if (!FBuffer) FBuffer = std::make_unique<TDirectSoundBuffer>(WaveCollection()->DXSound()->DSound());
  FBuffer->LoadFromWave(FWave.get());
  FBuffer->SetFrequency(static_cast<DWORD>(FFrequency));
  FBuffer->SetPan(FPan);
  FBuffer->SetVolume(FVolume);
}

// FBuffer is reset by Finalize and made only after FInitialized is set. An uninitialised item
// therefore returns nullptr, and so does an initialised one whose wave is empty.
TDirectSoundBuffer* TWaveCollectionItem::Buffer() {
  if (FInitialized && !FBuffer) Restore();
  return FBuffer.get();
}

// A buffer object can exist without an interface, for example after a failed lock released it, so
// callers check for one here.
TDirectSoundBuffer* TWaveCollectionItem::UsableBuffer() {
  TDirectSoundBuffer* b = Buffer();
  return b && b->IBuffer() ? b : nullptr;
}

// Assign from a main buffer that has an interface duplicates it, so the copy plays the same
// samples without loading the wave again.
std::unique_ptr<TDirectSoundBuffer> TWaveCollectionItem::Duplicate() {
  TDirectSoundBuffer* main = Buffer();
  if (!main) return nullptr;
  auto copy = std::make_unique<TDirectSoundBuffer>(main->DirectSound());
  copy->Assign(main);
  // A copy the device would not make has nothing to play: it never joins the pool.
  if (!copy->IBuffer()) return nullptr;
  return copy;
}

// The pool is moved out first, so a restore started by a failing Stop that re-enters here finds an
// empty list. Outside any TBusy call the copies are freed as the local vector goes; inside one
// they are parked in FRetired.
void TWaveCollectionItem::ClearPool() {
  std::vector<std::unique_ptr<TDirectSoundBuffer>> pool = std::move(FBufferList);
  // A moved-from vector is only valid, not necessarily empty, so it is cleared to make the pool
  // empty for certain.
  FBufferList.clear();
  for (auto& b : pool)
    if (b->IBuffer()) b->Stop();
  if (FBusy > 0) {
    for (auto& b : pool) FRetired.push_back(std::move(b));
  }
}

void TWaveCollectionItem::FreeRetired() { FRetired.clear(); }

void TWaveCollectionItem::Play(bool Wait) {
  if (!FInitialized) return;
  TBusy busy(this);
  if (FLooped) {
    // One voice, the main buffer, with the settings last applied to it.
    TDirectSoundBuffer* b = UsableBuffer();
    if (!b) return;
    b->Stop();
    b->SetPosition(0);
    b->Play(true);
    return;
  }

  TDirectSoundBuffer* copy = nullptr;
  // The first copy that is not playing wins. Its place in the list is left unchanged.
  for (std::size_t i = 0; i < FBufferList.size(); ++i) {
    TDirectSoundBuffer* b = FBufferList[i].get();
    if ((b->Status() & kPlayingOrLooping) == 0) {
      copy = b;
      break;
    }
  }
  if (!copy) {
    // A limit of 0 means the pool may grow without bound. With a limit of 2 and both copies
    // playing, the front copy is moved to the back and restarted.
    if (FMaxPlayingCount == 0 || PoolCount() < FMaxPlayingCount) {
      std::unique_ptr<TDirectSoundBuffer> fresh = Duplicate();
      // When the device cannot make a copy, this call plays nothing.
      if (!fresh) return;
      copy = fresh.get();
      FBufferList.push_back(std::move(fresh));
    } else {
      std::unique_ptr<TDirectSoundBuffer> oldest = std::move(FBufferList.front());
      FBufferList.erase(FBufferList.begin());
      copy = oldest.get();
      FBufferList.push_back(std::move(oldest));
    }
  }
  // A restore run from Status may have retired the pool: the copy chosen is then gone.
  if (std::none_of(FBufferList.begin(), FBufferList.end(), [&](const auto& b) { return b.get() == copy; })) return;

  copy->Stop();
  copy->SetPosition(0);
  copy->SetFrequency(static_cast<DWORD>(FFrequency));
  copy->SetPan(FPan);
  copy->SetVolume(FVolume);
  copy->Play(false);
  if (Wait) {
    // No messages are handled meanwhile, and there is no time limit.
    while (copy->IBuffer() && copy->Playing()) platform::Sleep(10);
  }
}

// UsableBuffer may make the main buffer on first use. Then the main buffer and each pooled copy
// are stopped.
void TWaveCollectionItem::Stop() {
  if (!FInitialized) return;
  TBusy busy(this);
  if (TDirectSoundBuffer* b = UsableBuffer()) b->Stop();
  // The size is read again on each step because a restore started by one Stop can empty the list.
  for (std::size_t i = 0; i < FBufferList.size(); ++i) FBufferList[i]->Stop();
}

// Every voice is stopped before the mode changes, so a looping main buffer does not carry on into
// non-looped mode.
void TWaveCollectionItem::SetLooped(bool Value) {
  if (FLooped == Value) return;
  Stop();
  FLooped = Value;
}

// Negative values clamp to 0, which means unlimited: -3 becomes 0. A changed limit drops the pool,
// so the next Play rebuilds it under the new limit.
void TWaveCollectionItem::SetMaxPlayingCount(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (FMaxPlayingCount == Value) return;
  FMaxPlayingCount = Value;
  if (FInitialized) ClearPool();
}

// The value is always stored, but only the main buffer gets it now. Pooled copies receive it at
// their next Play.
void TWaveCollectionItem::SetPan(std::int32_t Value) {
  FPan = Value;
  if (!FInitialized) return;
  TBusy busy(this);
  if (TDirectSoundBuffer* b = UsableBuffer()) b->SetPan(Value);
}

void TWaveCollectionItem::SetVolume(std::int32_t Value) {
  FVolume = Value;
  if (!FInitialized) return;
  TBusy busy(this);
  if (TDirectSoundBuffer* b = UsableBuffer()) b->SetVolume(Value);
}

// ---------------------------------------------------------------------------------------
// TWaveCollection

TWaveCollection::TWaveCollection(TCustomDXWaveList* Owner)
    : THashCollection([](TCollection* C) -> TCollectionItem* { return new TWaveCollectionItem(C); }),
      FOwner(Owner) {}

TPersistent* TWaveCollection::GetOwner() const { return FOwner; }

// The collection's factory makes only TWaveCollectionItem, so the cast holds for every index.
TWaveCollectionItem* TWaveCollection::Items(int Index) const {
  return static_cast<TWaveCollectionItem*>(THashCollection::Items(Index));
}

TWaveCollectionItem* TWaveCollection::Find(std::string_view Name) const {
  int i = IndexOfName(Name);
  if (i < 0) throw EWaveCollectionError(platform::Format(SWaveNotFound, std::string(Name)));
  return Items(i);
}

// Items only take the initialised flag here. Their buffers come from the restore that follows
// dsntInitialize, or from the first Buffer call.
void TWaveCollection::Initialize(TCustomDXSound* DXSound) {
  Finalize();
  FDXSound = DXSound;
  for (int i = 0; i < Count(); ++i) Items(i)->Initialize();
}

void TWaveCollection::Finalize() {
  for (int i = 0; i < Count(); ++i) Items(i)->Finalize();
  FDXSound = nullptr;
}

bool TWaveCollection::Initialized() const { return FDXSound && FDXSound->Initialized(); }

void TWaveCollection::Restore() {
  for (int i = 0; i < Count(); ++i) Items(i)->Restore();
}

void TWaveCollection::LoadFromFile(std::string_view FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// Clear drops the old items, and the ones read from the archive start uninitialised. A live
// collection is therefore initialised again on the same sound and restored, so the new items get
// buffers at once.
void TWaveCollection::LoadFromStream(TStream& Stream) {
  Clear();
  {
    // The root of the archive only points at this collection; it never frees it.
    TWaveCollectionComponent component(nullptr);
    component.SetList(this);
    ReadComponentRes(Stream, &component);
  }
  if (Initialized()) {
    // The sound is read before Initialize runs its own Finalize, which clears FDXSound.
    TCustomDXSound* sound = FDXSound;
    Initialize(sound);
    Restore();
  }
}

// The whole archive is built in memory first, so a failure while writing raises before anything
// reaches the file.
void TWaveCollection::SaveToFile(std::string_view FileName) {
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(FileName);
}

void TWaveCollection::SaveToStream(TStream& Stream) {
  TWaveCollectionComponent component(nullptr);
  component.SetList(this);
  WriteComponentRes(Stream, SWaveCollectionResName, &component);
}

// ---------------------------------------------------------------------------------------
// TCustomDXWaveList

TCustomDXWaveList::TCustomDXWaveList(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TWaveCollection>(this)) {}

TCustomDXWaveList::~TCustomDXWaveList() {
  try {
    SetDXSound(nullptr);
  } catch (...) {
    // Leaving only finalises the items, which raises nothing; other listeners are not heard here.
  }
  // The items are freed only after the list has left its sound, so no notification can reach a
  // freed collection.
  FItems.reset();
}

// Leaving the old sound finalises the items through dsntFinalize. Joining an initialised sound
// sends dsntInitialize and then dsntRestore, so the items get buffers at once. Setting the same
// sound again finalises them and then rebuilds them.
void TCustomDXWaveList::SetDXSound(TCustomDXSound* Value) {
  if (FDXSound) FDXSound->RemoveListener(&TCustomDXWaveList::SoundNotify, this);
  FDXSound = Value;
  if (FDXSound) FDXSound->AddListener(&TCustomDXWaveList::SoundNotify, this);
}

void TCustomDXWaveList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the removal of the sound this list listens to clears the link.
  if (Operation == TOperation::opRemove && AComponent && AComponent == FDXSound) SetDXSound(nullptr);
}

void TCustomDXWaveList::SoundNotify(void* Data, TCustomDXSound* Sender, TDXSoundNotifyType NotifyType) {
  // Data is the wave list that SetDXSound registered along with this callback.
  auto* self = static_cast<TCustomDXWaveList*>(Data);
  switch (NotifyType) {
    case dsntDestroying: self->SetDXSound(nullptr); break;
    case dsntInitializing: break;
    case dsntInitialize: self->FItems->Initialize(Sender); break;
    case dsntFinalize: self->FItems->Finalize(); break;
    case dsntRestore:
      // Copies of lost buffers would stay lost: the pools start again from the remade
      // main buffers.
      for (int i = 0; i < self->FItems->Count(); ++i) self->FItems->Items(i)->ClearPool();
      self->FItems->Restore();
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Stream tables

namespace {

using namespace platform::props;

// Properties are read from archives through their setters, so the clamping and pool clearing in
// SetMaxPlayingCount also happen on load. Frequency, Pan and Volume have no entry here.
const TClassRegistration kWaveCollectionItemClass{[] {
  using T = TWaveCollectionItem;
  TClassInfo info;
  info.Name = "TWaveCollectionItem";
  info.ParentName = "THashCollectionItem";
  info.Props = {
      Bool<T>("Looped", &T::Looped, &T::SetLooped, false),
      Int<T>("MaxPlayingCount", &T::MaxPlayingCount, &T::SetMaxPlayingCount),
      Object<T>("Wave", &T::Wave, &T::SetWave),
  };
  return info;
}()};

const TClassRegistration kWaveCollectionComponentClass{[] {
  using T = TWaveCollectionComponent;
  TClassInfo info;
  info.Name = "TWaveCollectionComponent";
  info.ParentName = "TComponent";
  // The archive reader fills the collection that LoadFromStream or SaveToStream pointed the root
  // at.
  info.Props = {Object<T>("List", &T::List, &T::SetList)};
  return info;
}()};

// The class is registered under the name TDXWaveList, and its factory makes a TDXWaveList. Its
// properties are bound to the TCustomDXWaveList accessors, which TDXWaveList inherits.
const TClassRegistration kDXWaveListClass{[] {
  using T = TCustomDXWaveList;
  TClassInfo info;
  info.Name = "TDXWaveList";
  info.ParentName = "TComponent";
  info.Props = {
      Object<T>("DXSound", &T::DXSound, &T::SetDXSound),
      Object<T>("Items", &T::Items, &T::SetItems),
  };
  info.CreateComponent = [](TComponent* Owner) -> TComponent* { return new TDXWaveList(Owner); };
  return info;
}()};

}  // namespace

}  // namespace framework
