// The class library's foundations: persistent objects, components with owners, owned
// collections, string lists and byte streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace platform {

class TFiler;  // the component stream's reader and writer share this base

// ---------------------------------------------------------------------------------------
// TPersistent: an object that can be assigned from another and stream extra properties.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual std::string ClassName() const { return "TPersistent"; }
  // Copies Source into this object; the default asks Source to assign itself to us,
  // and raises EConvertError "Cannot assign a %s to a %s" when neither knows how.
  virtual void Assign(TPersistent* Source);
  virtual std::string GetNamePath() const { return ClassName(); }
  // Declares properties that are not in the class's property table (binary data and the like).
  virtual void DefineProperties(TFiler* Filer) { (void)Filer; }

 protected:
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

// ---------------------------------------------------------------------------------------
// TComponent: a named object that belongs to an owner and frees what it owns.
enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
  csAncestor = 1u << 5,
  csUpdating = 1u << 6,
  csFixups = 1u << 7,
  csFreeNotification = 1u << 8,
  csInline = 1u << 9,
};
using TComponentState = unsigned;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }
  std::string GetNamePath() const override { return FName; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& NewName);
  std::intptr_t Tag = 0;

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<std::size_t>(Index)); }
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  bool HasState(TComponentStateFlag Flag) const { return (FComponentState & Flag) != 0; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last first.
  void DestroyComponents();
  // Marks this component and what it owns as being destroyed.
  void Destroying();

  // AComponent will tell this one (Notification opRemove) when it is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Streaming life: the reader sets the loading marks, then calls Loaded.
  void SetLoading(bool Loading);
  void SetReading(bool Reading);
  void SetDesigning(bool Designing);
  virtual void Loaded();

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  TComponentState FComponentState = 0;

 private:
  void SetOwnerLink(TComponent* AOwner);
  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};

// ---------------------------------------------------------------------------------------
// TCollection and its items: an owned, ordered list of items of one class.
class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Appends the item to Collection (when given).
  explicit TCollectionItem(TCollection* Collection);
  // Removes the item from its collection.
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  std::string ClassName() const override { return "TCollectionItem"; }
  TCollection* Collection() const { return FCollection; }
  int ID() const { return FID; }
  int Index() const;
  // Moves the item to Value in its collection.
  virtual void SetIndex(int Value);
  std::string DisplayName() const { return GetDisplayName(); }
  std::string GetNamePath() const override;

 protected:
  virtual std::string GetDisplayName() const { return ClassName(); }
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

using TCollectionItemClass = std::function<TCollectionItem*(TCollection*)>;

class TCollection : public TPersistent {
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  std::string ClassName() const override { return "TCollection"; }
  void Assign(TPersistent* Source) override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;
  TCollectionItem* FindItemID(int ID) const;
  const TCollectionItemClass& ItemClass() const { return FItemClass; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The persistent that owns the collection (TOwnedCollection), for name paths.
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  // Called when an item (nullptr: several) changed.
  virtual void Update(TCollectionItem* Item) { (void)Item; }
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(int CurIndex, int NewIndex);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
      : TCollection(std::move(ItemClass)), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// ---------------------------------------------------------------------------------------
// TStringList: strings with an attached object each. Lookups ignore case (AnsiCompareText)
// unless CaseSensitive is set. The objects are not owned.
class TStringList : public TPersistent {
 public:
  std::string ClassName() const override { return "TStringList"; }
  void Assign(TPersistent* Source) override;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int Index) const;
  void SetString(int Index, const std::string& S);
  void* Objects(int Index) const;
  void SetObject(int Index, void* Object);

  int Add(const std::string& S) { return AddObject(S, nullptr); }
  int AddObject(const std::string& S, void* Object);
  void Insert(int Index, const std::string& S, void* Object = nullptr);
  void Delete(int Index);
  void Clear();
  int IndexOf(std::string_view S) const;
  int IndexOfObject(const void* Object) const;

  // NAME=VALUE lines.
  std::string Names(int Index) const;
  std::string Values(std::string_view Name) const;
  void SetValue(std::string_view Name, const std::string& Value);
  int IndexOfName(std::string_view Name) const;

  // Lines joined with "\r\n"; SetText splits on CR, LF or CRLF.
  std::string Text() const;
  void SetText(std::string_view Text);

  bool CaseSensitive = false;
  // After every change of the strings (a list box repaints).
  std::function<void(TStringList* Sender)> OnChange;

 private:
  void Changed();
  bool Same(std::string_view A, std::string_view B) const;
  struct Item {
    std::string S;
    void* Object;
  };
  std::vector<Item> FItems;
};

// ---------------------------------------------------------------------------------------
// Streams.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Where a seek by Offset from Origin lands in a stream of Size bytes now at Position: the
// position that a stream held in memory takes as it stands.
inline std::int64_t SeekedPosition(std::int64_t Position, std::int64_t Size, std::int64_t Offset,
                                   TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: return Offset;
    case TSeekOrigin::soCurrent: return Position + Offset;
    case TSeekOrigin::soEnd: return Size + Offset;
  }
  return Position;
}

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes; returns how many were read.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);
  // Bytes between the position and the end: what a length read from the stream is checked against.
  std::int64_t Remaining() { return Size() - Position(); }

  // Exactly Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source (0: all of it from its start). Returns the count copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
  // The next Count bytes where they already lie in memory that outlives the stream: they
  // stay valid and unchanged while the returned pointer lives, and the position moves past
  // them. nullptr, the position unchanged, when the stream has no such bytes to lend.
  virtual std::shared_ptr<const std::uint8_t> Lend(std::int64_t Count);

  template <class T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <class T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof v);
  }
};

// A stream over memory that it owns and grows.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize) override;

  std::uint8_t* Memory() { return FData.data(); }
  const std::uint8_t* Memory() const { return FData.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }
  std::string AsString() const { return std::string(FData.begin(), FData.end()); }
  void Clear();
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);
  // Raises EFOpenError when the file cannot be read.
  void LoadFromFile(std::string_view FileName);
  // Written through a temporary file renamed over the old one; EFCreateError on failure.
  void SaveToFile(std::string_view FileName);

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// A read-only stream over bytes that someone else keeps alive.
class TBytesStream : public TStream {
 public:
  TBytesStream(const void* Data, std::int64_t Size)
      : FData(static_cast<const std::uint8_t*>(Data)), FSize(Size) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return FSize; }

 private:
  const std::uint8_t* FData;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

// A read-only stream over bytes that it holds a share of, and lends out (Lend) on that share.
class TSharedBytesStream : public TBytesStream {
 public:
  TSharedBytesStream(std::shared_ptr<const std::uint8_t> Data, std::int64_t Size)
      : TBytesStream(Data.get(), Size), FData(std::move(Data)) {}
  std::shared_ptr<const std::uint8_t> Lend(std::int64_t Count) override;

 private:
  std::shared_ptr<const std::uint8_t> FData;
};

// File modes as the class library spells them.
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyNone = 0x0040;
constexpr unsigned fmCreate = 0xFFFF;

// A stream over a file. The name may be written with '\' and in any letter case.
// Raises EFOpenError "Cannot open file \"%s\"" or EFCreateError "Cannot create file \"%s\"".
// Only a regular file is opened (OpenRegularFile): a folder or a named pipe is a file that
// cannot be opened.
class TFileStream : public TStream {
 public:
  TFileStream(std::string_view FileName, unsigned Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;
  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// The whole of a file opened by a TFileStream, mapped read-only: reading it takes its bytes
// from the page cache where they lie. Data() is nullptr when the file cannot be mapped (it
// is empty, or not a regular file); read the file stream itself then. The mapping outlives
// the stream; the file must not be cut short while it is mapped.
class TFileMapping {
 public:
  explicit TFileMapping(const TFileStream& File);
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;
  const std::uint8_t* Data() const { return FData; }
  std::int64_t Size() const { return FSize; }

 private:
  const std::uint8_t* FData = nullptr;
  std::int64_t FSize = 0;
};

}  // namespace platform
