#include "platform/toolkit/Classes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  std::string from = Source ? Source->ClassName() : std::string("nil");
  throw EConvertError(Format("Cannot assign a %s to a %s", from, ClassName()));
}

// ---------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked that we are going, then forget them.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = c->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) { FName = NewName; }

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetOwnerLink(TComponent* AOwner) { FOwner = AOwner; }

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->SetOwnerLink(this);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  Notification(AComponent, TOperation::opRemove);
  // Notification may have changed the list.
  it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->SetOwnerLink(nullptr);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    c->SetOwnerLink(nullptr);
    Notification(c, TOperation::opRemove);
    delete c;
  }
}

void TComponent::Destroying() {
  if (FComponentState & csDestroying) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  auto add = [](std::vector<TComponent*>& v, TComponent* c) {
    if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
  };
  add(FFreeNotifies, AComponent);
  add(AComponent->FFreeNotifies, this);
  FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  auto del = [](std::vector<TComponent*>& v, TComponent* c) {
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
  };
  del(FFreeNotifies, AComponent);
  del(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent) {
    auto& v = FFreeNotifies;
    v.erase(std::remove(v.begin(), v.end(), AComponent), v.end());
  }
  for (std::size_t i = FComponents.size(); i-- > 0;) {
    if (i < FComponents.size() && FComponents[i] != AComponent)
      FComponents[i]->Notification(AComponent, Operation);
  }
}

void TComponent::SetLoading(bool Loading) {
  if (Loading) FComponentState |= csLoading;
  else FComponentState &= ~static_cast<unsigned>(csLoading);
}

void TComponent::SetReading(bool Reading) {
  if (Reading) FComponentState |= csReading;
  else FComponentState &= ~static_cast<unsigned>(csReading);
}

void TComponent::SetDesigning(bool Designing) {
  if (Designing) FComponentState |= csDesigning;
  else FComponentState &= ~static_cast<unsigned>(csDesigning);
}

void TComponent::Loaded() { FComponentState &= ~static_cast<unsigned>(csLoading); }

// ---------------------------------------------------------------------------------------
// TCollectionItem / TCollection

TCollectionItem::TCollectionItem(TCollection* Collection) {
  if (Collection) Collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& v = FCollection->FItems;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int cur = Index();
  if (cur >= 0 && cur != Value) {
    FCollection->MoveItem(cur, Value);
    Changed(true);
  }
}

std::string TCollectionItem::GetNamePath() const {
  if (FCollection) return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
  return ClassName();
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(std::move(ItemClass)) {}

TCollection::~TCollection() { Clear(); }

void TCollection::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TCollection*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  BeginUpdate();
  Clear();
  for (int i = 0; i < src->Count(); ++i) Add()->Assign(src->Items(i));
  EndUpdate();
}

TCollectionItem* TCollection::Add() {
  if (!FItemClass) throw EInvalidOperation("Collection has no item class");
  TCollectionItem* item = FItemClass(this);
  if (item->FCollection != this) InsertItem(item);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) delete FItems.back();
  EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(Format("List index out of bounds (%d)", Index));
  return FItems[static_cast<std::size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (auto* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::MoveItem(int CurIndex, int NewIndex) {
  if (NewIndex < 0 || NewIndex >= Count())
    throw EListError(Format("List index out of bounds (%d)", NewIndex));
  TCollectionItem* item = FItems[static_cast<std::size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, item);
}

// ---------------------------------------------------------------------------------------
// TStringList

void TStringList::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TStringList*>(Source)) {
    FItems = src->FItems;
    CaseSensitive = src->CaseSensitive;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

static void CheckIndex(int Index, std::size_t Count) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Count)
    throw EListError(Format("List index out of bounds (%d)", Index));
}

const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index, FItems.size());
  return FItems[static_cast<std::size_t>(Index)].S;
}

void TStringList::SetString(int Index, const std::string& S) {
  CheckIndex(Index, FItems.size());
  FItems[static_cast<std::size_t>(Index)].S = S;
  Changed();
}

void* TStringList::Objects(int Index) const {
  CheckIndex(Index, FItems.size());
  return FItems[static_cast<std::size_t>(Index)].Object;
}

void TStringList::SetObject(int Index, void* Object) {
  CheckIndex(Index, FItems.size());
  FItems[static_cast<std::size_t>(Index)].Object = Object;
}

int TStringList::AddObject(const std::string& S, void* Object) {
  FItems.push_back({S, Object});
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int Index, const std::string& S, void* Object) {
  if (Index < 0 || Index > Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  FItems.insert(FItems.begin() + Index, Item{S, Object});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, FItems.size());
  FItems.erase(FItems.begin() + Index);
  Changed();
}

bool TStringList::Same(std::string_view A, std::string_view B) const {
  return CaseSensitive ? A == B : AnsiCompareText(A, B) == 0;
}

int TStringList::IndexOf(std::string_view S) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (Same(FItems[i].S, S)) return static_cast<int>(i);
  return -1;
}

int TStringList::IndexOfObject(const void* Object) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Object == Object) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Names(int Index) const {
  const std::string& s = Strings(Index);
  auto eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStringList::IndexOfName(std::string_view Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i].S;
    auto eq = s.find('=');
    if (eq != std::string::npos && Same(std::string_view(s).substr(0, eq), Name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(std::string_view Name) const {
  int i = IndexOfName(Name);
  if (i < 0) return std::string();
  const std::string& s = FItems[static_cast<std::size_t>(i)].S;
  return s.substr(s.find('=') + 1);
}

void TStringList::SetValue(std::string_view Name, const std::string& Value) {
  int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(Name) + "=" + Value;
  if (i >= 0) SetString(i, line);
  else Add(line);
}

std::string TStringList::Text() const {
  std::string out;
  for (auto& it : FItems) out += it.S + "\r\n";
  return out;
}

void TStringList::Clear() {
  FItems.clear();
  Changed();
}

void TStringList::Changed() {
  if (OnChange) OnChange(this);
}

void TStringList::SetText(std::string_view Text) {
  Clear();
  std::size_t i = 0;
  while (i < Text.size()) {
    std::size_t e = i;
    while (e < Text.size() && Text[e] != '\r' && Text[e] != '\n') ++e;
    Add(std::string(Text.substr(i, e - i)));
    if (e < Text.size() && Text[e] == '\r') ++e;
    if (e < Text.size() && Text[e] == '\n') ++e;
    i = e;
  }
}

// ---------------------------------------------------------------------------------------
// Streams

std::int64_t TStream::Size() {
  std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::int64_t total = Count;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(Count, 61440)) + 1);
  while (Count > 0) {
    std::int64_t n = std::min<std::int64_t>(Count, static_cast<std::int64_t>(buf.size()));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return total;
}

std::shared_ptr<const std::uint8_t> TStream::Lend(std::int64_t) { return nullptr; }

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t left = Size() - FPosition;
  if (Count <= 0 || left <= 0) return 0;
  std::int64_t n = std::min(Count, left);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  std::int64_t end = FPosition + Count;
  if (end > Size()) FData.resize(static_cast<std::size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekedPosition(FPosition, Size(), Offset, Origin);
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  FData.resize(static_cast<std::size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  std::int64_t n = Stream.Size();
  FData.resize(static_cast<std::size_t>(n));
  if (n) Stream.ReadBuffer(FData.data(), n);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::LoadFromFile(std::string_view FileName) {
  std::string data;
  if (!ReadWholeFile(FileName, data)) throw EFOpenError(Format("Cannot open file \"%s\"", std::string(FileName)));
  FData.assign(data.begin(), data.end());
  FPosition = 0;
}

void TMemoryStream::SaveToFile(std::string_view FileName) {
  if (!WriteFileAtomically(FileName, std::string_view(reinterpret_cast<const char*>(FData.data()), FData.size())))
    throw EFCreateError(Format("Cannot create file \"%s\"", std::string(FileName)));
}

std::int64_t TBytesStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t left = FSize - FPosition;
  if (Count <= 0 || left <= 0 || FPosition < 0) return 0;
  std::int64_t n = std::min(Count, left);
  std::memcpy(Buffer, FData + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TBytesStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TBytesStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekedPosition(FPosition, FSize, Offset, Origin);
  return FPosition;
}

std::shared_ptr<const std::uint8_t> TSharedBytesStream::Lend(std::int64_t Count) {
  const std::int64_t at = Position();
  if (Count < 0 || at < 0 || Count > Size() - at) return nullptr;
  SetPosition(at + Count);
  return std::shared_ptr<const std::uint8_t>(FData, FData.get() + at);
}

TFileStream::TFileStream(std::string_view FileName, unsigned Mode) : FFileName(ResolvePath(FileName)) {
  if (Mode == fmCreate) {
    FHandle = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0) throw EFCreateError(Format("Cannot create file \"%s\"", std::string(FileName)));
    return;
  }
  int flags = O_CLOEXEC;
  switch (Mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  FHandle = OpenRegularFile(FFileName.c_str(), flags);
  if (FHandle < 0) throw EFOpenError(Format("Cannot open file \"%s\"", std::string(FileName)));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t done = 0;
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (done < Count) {
    ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(Count - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  std::int64_t done = 0;
  auto* p = static_cast<const std::uint8_t*>(Buffer);
  while (done < Count) {
    ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(Count - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(FHandle, Offset, whence);
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0) throw EWriteError("Stream write error");
}

TFileMapping::TFileMapping(const TFileStream& File) {
  struct stat st;
  if (::fstat(File.Handle(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, File.Handle(), 0);
  if (p == MAP_FAILED) return;
  FData = static_cast<const std::uint8_t*>(p);
  FSize = st.st_size;
}

TFileMapping::~TFileMapping() {
  if (FData) ::munmap(const_cast<std::uint8_t*>(FData), static_cast<std::size_t>(FSize));
}

}  // namespace platform
