// TReader: reads component streams. Every length and count is checked against the bytes
// left before anything is allocated or skipped, nesting is bounded, and an entry that
// fails can be skipped from its start when the error hook asks to go on.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/core/CodePage.h"
#include "platform/toolkit/Streaming.h"

namespace platform {

// The stream stores its integers and floats little-endian and reads them straight from the bytes,
// so a big-endian build stops compiling here instead of producing byte-swapped values.
static_assert(std::endian::native == std::endian::little, "the stream's integers are read in place");

// DepthGuard counts how deeply lists, collections and components nest on the reader. The
// destructor undoes the count even while an exception unwinds, so the limit applies to the current
// nesting and not to the total number of entries read.
class TReader::DepthGuard {
 public:
  explicit DepthGuard(TReader& R) : FReader(R) {
    // The check comes before the increment. A constructor that throws therefore leaves FDepth
    // unchanged, and no destructor runs to decrement it. Past kMaxStreamDepth levels the read ends
    // in EReadError instead of recursing further.
    if (FReader.FDepth >= kMaxStreamDepth) throw EReadError("Invalid stream format");
    ++FReader.FDepth;
  }
  ~DepthGuard() { --FReader.FDepth; }
  // Copying is deleted so that each increment is matched by exactly one decrement.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  TReader& FReader;
};

namespace {
// The collection item being read, for the fix-ups recorded inside it.
struct ItemPathGuard {
  // FItemPath lists the collection items that enclose the property being read, innermost last. It
  // is popped on every exit, including an exception. ReadPropValue copies it into each fixup so
  // that ReadCollection can drop fixups whose items it is about to free.
  std::vector<TCollectionItem*>& Path;
  ItemPathGuard(std::vector<TCollectionItem*>& P, TCollectionItem* Item) : Path(P) { Path.push_back(Item); }
  ~ItemPathGuard() { Path.pop_back(); }
};

// Restore copies a reader field on entry and writes the copy back on scope exit. Nested
// ReadComponent and ReadProperty calls, and exceptions thrown out of them, therefore hand
// FCurrent, Parent, FPropName and FFindingDefined back to the caller unchanged.
template <class T>
struct Restore {
  T& Ref;
  T Saved;
  explicit Restore(T& R) : Ref(R), Saved(R) {}
  ~Restore() { Ref = Saved; }
};

// A binary block read in place through the reader: nothing is copied ahead, so a large
// block (a picture's pixels) goes from the stream straight to where it is kept.
class TBlockStream : public TStream {
 public:
  // FStart is the reader's position at construction, so the block must be built right after its
  // length prefix. DefineBinaryProperty has already checked FSize against the bytes left.
  TBlockStream(TReader& Reader, std::int64_t Size) : FReader(Reader), FStart(Reader.Position()), FSize(Size) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    // Reads are clamped to what remains of the block. With FSize 100, FPosition 90 and Count 50, n
    // is 10, and the next call returns 0. A negative FPosition left by Seek also returns 0.
    const std::int64_t left = FSize - FPosition;
    if (Count <= 0 || left <= 0 || FPosition < 0) return 0;
    const std::int64_t n = std::min(Count, left);
    // The reader is repositioned before every read because the consumer may have sought within the
    // block, or read other data, since the last call.
    FReader.SetPosition(FStart + FPosition);
    FReader.Read(Buffer, n);
    FPosition += n;
    return n;
  }
  // The block is read-only, so nothing is ever written.
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    FPosition = SeekedPosition(FPosition, FSize, Offset, Origin);
    return FPosition;
  }
  std::int64_t Size() override { return FSize; }
  std::shared_ptr<const std::uint8_t> Lend(std::int64_t Count) override {
    // Lend only hands out bytes that lie wholly inside the block, and it advances the position
    // only when the reader actually lent them.
    if (Count < 0 || FPosition < 0 || Count > FSize - FPosition) return nullptr;
    FReader.SetPosition(FStart + FPosition);
    auto bytes = FReader.Lend(Count);
    if (bytes) FPosition += Count;
    return bytes;
  }
  // End is the offset just past the block. DefineBinaryProperty moves the reader there however
  // much of the block its callback consumed.
  std::int64_t End() const { return FStart + FSize; }

 private:
  TReader& FReader;
  std::int64_t FStart;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

// "Name", "Owner", "Form.Name" or "Name.Owner", relative to Root.
TComponent* FindNestedComponent(TComponent* Root, const std::string& Path) {
  // The first part is looked up among Root's components and then globally, unless it is "Owner",
  // which means Root itself. Each later part is looked up among the previous result's components,
  // except "Owner", which keeps the previous result. For "Form.Name", Form is found first and then
  // its component Name. Any failed step returns null.
  TComponent* result = nullptr;
  std::size_t i = 0;
  bool first = true;
  while (true) {
    std::size_t dot = Path.find('.', i);
    std::string part = Path.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    if (first) {
      if (SameText(part, "Owner")) {
        result = Root;
      } else {
        result = Root ? Root->FindComponent(part) : nullptr;
        if (!result) result = FindGlobalComponent(part);
      }
      first = false;
    } else if (!SameText(part, "Owner")) {
      result = result->FindComponent(part);
    }
    if (!result || dot == std::string::npos) return result;
    i = dot + 1;
  }
}
}  // namespace

// The buffer starts empty at the stream's current offset, so Position() begins equal to the stream
// position.
TReader::TReader(TStream& Stream) : TFiler(Stream) {
  FBufStart = Stream.Position();
  FStreamSize = Stream.Size();
}

// Flushing moves the stream back to the last byte actually consumed, so bytes that were buffered
// but never read are not lost to the stream's next user.
TReader::~TReader() { FlushBuffer(); }

// ---------------------------------------------------------------------------------------
// Buffer. The underlying stream always stands at FBufStart + FBufEnd.

void TReader::FillBuffer() {
  // FillBuffer is only called once the buffer is used up. FBufStart moves past the old contents,
  // where the stream now stands. A read that yields nothing throws, so running off the end of the
  // stream is always an error here.
  FBufStart += FBufEnd;
  FBufPos = FBufEnd = 0;
  std::int64_t n = FStream.Read(FBuffer.data(), kBufferSize);
  if (n <= 0) throw EReadError("Stream read error");
  FBufEnd = n;
}

// Read copies from the buffer and refills it as needed. Once the buffer is empty and at least
// kBufferSize bytes are still wanted, the rest goes straight into the destination. With 10 bytes
// buffered and Count of three buffers, the 10 bytes are copied and the remainder is read directly.
void TReader::Read(void* Buffer, std::int64_t Count) {
  if (Count < 0) throw EReadError("Stream read error");
  auto* out = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    std::int64_t avail = FBufEnd - FBufPos;
    if (avail == 0) {
      if (Count >= kBufferSize) {  // large blocks bypass the buffer
        // The buffer window is emptied at the stream's position before the direct read. FBufStart
        // then advances by whatever was read, even on a short read, so Position() still matches
        // the stream when the error is thrown.
        FBufStart += FBufEnd;
        FBufPos = FBufEnd = 0;
        std::int64_t n = FStream.Read(out, Count);
        if (n > 0) FBufStart += n;
        if (n != Count) throw EReadError("Stream read error");
        return;
      }
      FillBuffer();
      avail = FBufEnd;
    }
    std::int64_t n = std::min(avail, Count);
    std::memcpy(out, FBuffer.data() + FBufPos, static_cast<std::size_t>(n));
    FBufPos += n;
    out += n;
    Count -= n;
  }
}

std::shared_ptr<const std::uint8_t> TReader::Lend(std::int64_t Count) {
  // A count beyond the bytes left is refused before anything moves.
  if (Count < 0 || Count > BytesLeft()) return nullptr;
  // Without the flush the stream would stand at the end of the buffered window, and the lent bytes
  // would skip whatever was still unconsumed in the buffer.
  FlushBuffer();
  auto bytes = FStream.Lend(Count);
  // The buffer is empty after the flush, so advancing FBufStart keeps the stream at FBufStart +
  // FBufEnd.
  if (bytes) FBufStart += Count;
  return bytes;
}

std::int64_t TReader::Position() const { return FBufStart + FBufPos; }

void TReader::SetPosition(std::int64_t Pos) {
  // A target inside the buffered window, including its very end, only moves FBufPos. Any other
  // target seeks the stream and empties the buffer.
  if (Pos >= FBufStart && Pos <= FBufStart + FBufEnd) {
    FBufPos = Pos - FBufStart;
    return;
  }
  FStream.SetPosition(Pos);
  FBufStart = Pos;
  FBufPos = FBufEnd = 0;
}

void TReader::FlushBuffer() {
  // FlushBuffer drops the read-ahead and leaves the stream exactly at the logical position.
  std::int64_t pos = Position();
  FStream.SetPosition(pos);
  FBufStart = pos;
  FBufPos = FBufEnd = 0;
}

void TReader::CheckLength(std::int64_t Count) {
  // CheckLength runs on every length taken from the stream before anything is allocated or
  // skipped. A long string that claims four billion bytes in a one-kilobyte stream throws here,
  // before its std::string is built.
  if (Count < 0 || Count > BytesLeft()) throw EReadError("Stream read error");
}

void TReader::Skip(std::int64_t Count) {
  CheckLength(Count);
  // A skip that stays within the buffer only moves FBufPos. A longer one is a seek, and the bytes
  // are never read.
  if (Count <= FBufEnd - FBufPos) FBufPos += Count;
  else SetPosition(Position() + Count);
}

// ---------------------------------------------------------------------------------------
// Values.

void TReader::PropValueError() { throw EReadError("Invalid property value"); }

// The tag byte is cast without being validated. Each caller compares it with the kinds it accepts.
StreamValueKind TReader::ReadValue() { return static_cast<StreamValueKind>(ReadRaw<std::uint8_t>()); }

StreamValueKind TReader::NextValue() {
  StreamValueKind k = ReadValue();
  // Callers use the peeked tag to choose a branch, then consume it with ReadValue or with a ReadX
  // method that reads the tag itself.
  --FBufPos;  // the byte just read is still in the buffer
  return k;
}

bool TReader::EndOfList() { return NextValue() == svEnd; }

void TReader::ReadListBegin() {
  if (ReadValue() != svList) PropValueError();
}

void TReader::ReadListEnd() {
  if (ReadValue() != svEnd) PropValueError();
}

// Only the 8-, 16- and 32-bit tags are accepted, each widened with its sign. svInt64 is rejected
// here and taken only by ReadInt64.
std::int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case svInt8: return ReadRaw<std::int8_t>();
    case svInt16: return ReadRaw<std::int16_t>();
    case svInt32: return ReadRaw<std::int32_t>();
    default: PropValueError();
  }
}

std::int64_t TReader::ReadInt64() {
  if (NextValue() == svInt64) {
    ReadValue();
    return ReadRaw<std::int64_t>();
  }
  return ReadInteger();
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case svTrue: return true;
    case svFalse: return false;
    default: PropValueError();
  }
}

char TReader::ReadChar() {
  // A char is a one-byte short string. A length other than 1 is rejected before its byte is read.
  if (ReadValue() != svShortString || ReadRaw<std::uint8_t>() != 1) PropValueError();
  return static_cast<char>(ReadRaw<std::uint8_t>());
}

double TReader::ReadFloat() {
  // A 10-byte extended value goes through ExtendedToDouble. An integer tag is also accepted, so a
  // float written as a whole number reads back.
  if (NextValue() == svExtended) {
    ReadValue();
    std::uint8_t b[10];
    Read(b, 10);
    return ExtendedToDouble(b);
  }
  return ReadInteger();
}

float TReader::ReadSingle() {
  if (NextValue() == svSingle) {
    ReadValue();
    return ReadRaw<float>();
  }
  return static_cast<float>(ReadInteger());
}

std::int64_t TReader::ReadCurrency() {
  if (NextValue() == svCurrency) {
    ReadValue();
    return ReadRaw<std::int64_t>();
  }
  // Currency is an int64 scaled by 10000, so an integer tag is a whole amount. svInt8 5 becomes
  // 50000.
  return static_cast<std::int64_t>(ReadInteger()) * 10000;
}

double TReader::ReadDate() {
  if (NextValue() == svDate) {
    ReadValue();
    return ReadRaw<double>();
  }
  return ReadInteger();
}

std::string TReader::ReadString() {
  std::int64_t len;
  switch (ReadValue()) {
    case svShortString: len = ReadRaw<std::uint8_t>(); break;
    case svLongString: len = ReadRaw<std::uint32_t>(); break;
    default: PropValueError();
  }
  // The length is checked before the string is allocated. The code page 1251 bytes are then
  // converted to UTF-8, so the result can be longer than len.
  CheckLength(len);
  std::string s(static_cast<std::size_t>(len), '\0');
  Read(s.data(), len);
  return Cp1251ToUtf8(s);
}

std::string TReader::ReadWideString() {
  StreamValueKind k = NextValue();
  if (k == svShortString || k == svLongString) return ReadString();
  if (ReadValue() != svWideString) PropValueError();
  // The count is in UTF-16 units and is held in 64 bits, so 2 * count of any uint32 cannot
  // overflow before CheckLength sees it.
  std::int64_t count = ReadRaw<std::uint32_t>();
  CheckLength(2 * count);
  std::u16string w(static_cast<std::size_t>(count), u'\0');
  Read(w.data(), 2 * count);
  return Utf16ToUtf8(w);
}

std::string TReader::ReadStr() {
  // ReadStr reads no tag. Its one-byte length can never exceed the 255-byte buffer, and Read
  // throws if the bytes run out.
  std::uint8_t len = ReadRaw<std::uint8_t>();
  char buf[255];
  Read(buf, len);
  return Cp1251ToUtf8(std::string_view(buf, len));
}

// The four tags map to the identifiers that WriteIdent turns into them, so "Null" round-trips
// through svEnd.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case svIdent: return ReadStr();
    case svFalse: return "False";
    case svTrue: return "True";
    case svNil: return "nil";
    case svEnd: return "Null";
    default: PropValueError();
  }
}

TStreamVariant TReader::ReadVariant() {
  using K = TStreamVariant::TKind;
  TStreamVariant v;
  // Only the nil and end tags are consumed here. Every other branch calls a reader that re-reads
  // the tag itself.
  switch (NextValue()) {
    case svNil: ReadValue(); v.Kind = K::Unassigned; break;
    case svEnd: ReadValue(); v.Kind = K::Null; break;
    case svInt8:
    case svInt16:
    case svInt32: v.Kind = K::Integer; v.I = ReadInteger(); break;
    case svInt64: v.Kind = K::Int64; v.I = ReadInt64(); break;
    case svExtended: v.Kind = K::Double; v.D = ReadFloat(); break;
    case svSingle: v.Kind = K::Single; v.D = ReadSingle(); break;
    case svCurrency: v.Kind = K::Currency; v.I = ReadCurrency(); break;
    case svDate: v.Kind = K::Date; v.D = ReadDate(); break;
    case svShortString:
    case svLongString: v.Kind = K::String; v.S = ReadString(); break;
    case svWideString: v.Kind = K::WideString; v.S = ReadWideString(); break;
    case svFalse:
    case svTrue: v.Kind = K::Boolean; v.I = ReadBoolean(); break;
    default: ReadValue(); PropValueError();
  }
  return v;
}

std::int64_t TReader::ReadSet(const TEnumInfo* Elements) {
  if (ReadValue() != svSet) PropValueError();
  // Each name sets the bit of its enumeration value, so names with values 0 and 3 give 9. An
  // unknown name throws. A value of 32 or more sets no bit.
  std::uint32_t result = 0;
  try {
    while (true) {
      std::string name = ReadStr();
      if (name.empty()) break;
      int v = Elements ? Elements->ValueOf(name) : -1;
      if (v < 0) PropValueError();
      if (v < 32) result |= 1u << v;
    }
  } catch (const EReadError&) {
    SkipSetBody();  // leave the stream after the set, as a reader of the next entry expects
    throw;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Skipping, by the layout of each kind.

void TReader::SkipSetBody() {
  while (std::uint8_t len = ReadRaw<std::uint8_t>()) Skip(len);
}

void TReader::SkipProperty() {
  // A property is a name with a one-byte length, followed by a single value.
  Skip(ReadRaw<std::uint8_t>());
  SkipValue();
}

// SkipCollectionItems follows the layout that ReadCollection reads: each item has an optional
// integer index, a list tag, properties up to an end marker, and the collection has a final end
// marker.
void TReader::SkipCollectionItems() {
  while (!EndOfList()) {
    StreamValueKind k = NextValue();
    if (k == svInt8 || k == svInt16 || k == svInt32) SkipValue();
    if (ReadValue() != svList) throw EReadError("Invalid stream format");
    while (!EndOfList()) SkipProperty();
    ReadValue();
  }
  ReadValue();
}

void TReader::SkipValue() {
  // Every kind has either a fixed size or its own length prefix. Lists and collections recurse
  // under DepthGuard, and an unknown tag throws because its length cannot be known.
  switch (ReadValue()) {
    case svEnd:
    case svFalse:
    case svTrue:
    case svNil: break;
    case svList: {
      DepthGuard depth(*this);
      while (!EndOfList()) SkipValue();
      ReadValue();
      break;
    }
    case svInt8: Skip(1); break;
    case svInt16: Skip(2); break;
    case svInt32:
    case svSingle: Skip(4); break;
    case svExtended: Skip(10); break;
    case svShortString:
    case svIdent: Skip(ReadRaw<std::uint8_t>()); break;
    case svBinary:
    case svLongString: Skip(ReadRaw<std::uint32_t>()); break;
    case svSet: SkipSetBody(); break;
    case svCollection: {
      DepthGuard depth(*this);
      SkipCollectionItems();
      break;
    }
    case svCurrency:
    case svDate:
    case svInt64: Skip(8); break;
    // The count is widened before doubling, so a uint32 count cannot overflow the byte length.
    case svWideString: Skip(2 * static_cast<std::int64_t>(ReadRaw<std::uint32_t>())); break;
    default: throw EReadError("Invalid stream format");
  }
}

void TReader::SkipComponent(bool SkipHeader) {
  // A component is an optional flags prefix, a class name and a name, then properties up to an end
  // marker, then child components up to another end marker. The children recurse, each one under
  // its own DepthGuard.
  DepthGuard depth(*this);
  if (SkipHeader) {
    unsigned flags;
    int pos;
    ReadPrefix(flags, pos);
    Skip(ReadRaw<std::uint8_t>());
    Skip(ReadRaw<std::uint8_t>());
  }
  while (!EndOfList()) SkipProperty();
  ReadValue();
  while (!EndOfList()) SkipComponent(true);
  ReadValue();
}

// ---------------------------------------------------------------------------------------
// Components.

bool TReader::Error(const std::string& Message) {
  // handled starts false, so without OnError every error propagates. A hook that sets it true asks
  // the caller to skip the entry that failed and go on.
  bool handled = false;
  if (OnError) OnError(*this, Message, handled);
  return handled;
}

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError("Invalid stream format");
}

// A first byte whose high nibble is all ones is a flags byte, and its low nibble holds the flags.
// When ffChildPos is set, an integer child position follows. Any other byte is left unread for the
// class name.
void TReader::ReadPrefix(unsigned& Flags, int& ChildPos) {
  Flags = 0;
  ChildPos = -1;
  auto b = static_cast<std::uint8_t>(NextValue());
  if ((b & 0xF0) == 0xF0) {
    ReadValue();
    Flags = b & 0x0F;
    if (Flags & ffChildPos) ChildPos = ReadInteger();
  }
}

// A name counts as taken when a global component other than the root holds it. Numbered candidates
// are tried in turn: if "Form1" is taken and "Form1_1" is free, the result is "Form1_1". An empty
// name is returned as it is.
std::string TReader::FindUniqueName(const std::string& Name) {
  auto taken = [&](const std::string& n) {
    TComponent* c = FindGlobalComponent(n);
    return c != nullptr && c != FRoot;
  };
  if (Name.empty() || !taken(Name)) return Name;
  for (int i = 1;; ++i) {
    std::string candidate = Format("%s_%d", Name, i);
    if (!taken(candidate) || i == std::numeric_limits<int>::max()) return candidate;
  }
}

const TClassInfo* TReader::FindComponentClass(const std::string& ClassName) {
  const TClassInfo* info = GetClass(ClassName);
  // The hook may replace or supply the class info. Only a missing class or a missing factory
  // fails.
  if (OnFindComponentClass) OnFindComponentClass(*this, ClassName, info);
  if (!info || !info->CreateComponent) throw EClassNotFound(Format("Class %s not found", ClassName));
  return info;
}

bool TReader::RootHasMethod(const std::string& Name) {
  if (!FRoot) return false;
  const TClassInfo* info = GetClass(FRoot->ClassName());
  // The walk up the ParentName chain stops after 64 levels, so a chain that loops back on itself
  // still ends.
  for (int guard = 0; info && guard < 64; ++guard) {
    for (const std::string& m : info->Methods)
      if (SameText(m, Name)) return true;
    info = info->ParentName.empty() ? nullptr : GetClass(info->ParentName);
  }
  return false;
}

void TReader::FreeCreated(TComponent* Component) {
  // The component leaves FLoaded and the fixup list before it is deleted, so neither Loaded() nor
  // DoFixupReferences touches it afterwards.
  std::erase(FLoaded, Component);
  std::erase_if(FFixups, [&](const Fixup& f) { return f.Component == Component; });
  delete Component;
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  bool created = false;
  FLoaded.clear();
  FFixups.clear();
  try {
    DepthGuard depth(*this);
    unsigned flags;
    int pos;
    ReadPrefix(flags, pos);
    std::string className = ReadStr();  // not checked against a given root
    // A root is created from the stream's class name only when the caller passes none.
    if (!Root) {
      const TClassInfo& info = FindClass(className);
      if (!info.CreateComponent) throw EClassNotFound(Format("Class %s not found", className));
      Root = info.CreateComponent(nullptr);
      created = true;
    }
    // Owner, Parent and both lookup roots all start at the root, so top-level children are owned
    // by it and fixup names resolve from it.
    FRoot = FLookupRoot = Owner = Parent = Root;
    std::string name = ReadStr();
    Root->SetLoading(true);
    Root->SetReading(true);
    std::string unique = FindUniqueName(name);
    ValidateRename(Root, unique);
    Root->SetName(unique);
    FLoaded.push_back(Root);
    FCurrent = Root;
    ReadData(Root);
    Root->SetReading(false);
    DoFixupReferences();
    // FLoaded is emptied before any Loaded() call, so if one of them throws, the catch block finds
    // nothing left to reset.
    std::vector<TComponent*> loaded = std::move(FLoaded);
    FLoaded.clear();
    for (TComponent* c : loaded) c->Loaded();
  } catch (...) {
    // A component left marked as loading would behave as if the stream were still coming.
    FFixups.clear();
    for (TComponent* c : FLoaded) {
      c->SetReading(false);
      c->SetLoading(false);
    }
    FLoaded.clear();
    if (created) delete Root;
    throw;
  }
  return Root;
}

void TReader::DoFixupReferences() {
  // The list is taken out first, so FFixups is empty while the setters run.
  std::vector<Fixup> fixups = std::move(FFixups);
  FFixups.clear();
  for (const Fixup& f : fixups) {
    TComponent* target = FindNestedComponent(FRoot, f.Name);
    if (!target) continue;  // left unset, as a reference to a form not loaded
    try {
      f.Prop->SetObj(f.Instance, target);
    } catch (const EReadError&) {
      // A component of a class the property cannot hold: the reference stays unset.
    }
  }
}

void TReader::ReadData(TComponent* Instance) {
  while (!EndOfList()) ReadProperty(Instance);
  // This end marker closes the property list. The children follow it.
  ReadValue();
  Restore<TComponent*> parent(Parent);
  // Children read here get Instance as their Parent. The Restore gives the outer Parent back when
  // they are done.
  Parent = Instance;
  while (!EndOfList()) {
    if (IgnoreChildren) SkipComponent(true);
    else ReadComponent(nullptr);
  }
  ReadValue();
}

TComponent* TReader::ReadComponent(TComponent* Component) {
  DepthGuard depth(*this);
  // The offset before the prefix is kept so that a failed component can be skipped whole, header
  // included.
  std::int64_t start = Position();
  Restore<TComponent*> current(FCurrent);
  TComponent* result = Component;
  bool created = false;
  try {
    unsigned flags;
    int childPos;
    ReadPrefix(flags, childPos);
    std::string className = ReadStr();
    std::string name = ReadStr();
    if (!result) {
      if (flags & ffInherited) {
        // An inherited component must already exist under Owner. The stream then carries only the
        // properties that differ from its ancestor.
        result = Owner ? Owner->FindComponent(name) : nullptr;
        if (!result) throw EReadError(Format("Ancestor for '%s' not found", name));
      } else {
        const TClassInfo* info = FindComponentClass(className);
        result = info->CreateComponent(Owner);
        if (!result) throw EClassNotFound(Format("Class %s not found", className));
        created = true;
        // The component is marked as loading before it is renamed.
        result->SetLoading(true);
        ValidateRename(result, name);
        result->SetName(name);
      }
    }
    result->SetLoading(true);
    result->SetReading(true);
    // Each component is listed once, so Loaded() runs once for it even if it is read again.
    if (std::find(FLoaded.begin(), FLoaded.end(), result) == FLoaded.end()) FLoaded.push_back(result);
    if ((flags & ffChildPos) && Parent) {
      const TClassInfo* info = GetClass(Parent->ClassName());
      // The first class in the parent's chain with a SetChildOrder places the child. The walk is
      // capped at 64 levels.
      for (int guard = 0; info && guard < 64; ++guard) {
        if (info->SetChildOrder) {
          info->SetChildOrder(Parent, result, childPos);
          break;
        }
        info = info->ParentName.empty() ? nullptr : GetClass(info->ParentName);
      }
    }
    FCurrent = result;
    ReadData(result);
    result->SetReading(false);
  } catch (const std::exception& e) {
    std::string message = e.what();
    // A component created here is freed along with its fixups. One that already existed is only
    // taken out of reading mode.
    if (created) FreeCreated(result);
    else if (result) result->SetReading(false);
    if (!Error(message)) throw;
    SetPosition(start);
    // Skipping starts from the prefix again, so the stream ends up after the component's children
    // and the next sibling can be read.
    SkipComponent(true);
    return nullptr;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Properties.

void TReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool) {
  // DefineProperty acts only while ReadProperty is searching for FPropName. Clearing the flag
  // tells ReadProperty the value was read, and it keeps later definitions in the same
  // DefineProperties call from reading it again.
  if (!FFindingDefined || !ReadData || !SameText(Name, FPropName)) return;
  FFindingDefined = false;
  ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool) {
  if (!FFindingDefined || !ReadData || !SameText(Name, FPropName)) return;
  FFindingDefined = false;
  if (ReadValue() != svBinary) PropValueError();
  // The 32-bit length is checked against the bytes left before the block is handed to the
  // callback.
  std::int64_t len = ReadRaw<std::uint32_t>();
  CheckLength(len);
  TBlockStream block(*this, len);
  ReadData(block);
  // The reader is moved to the end of the block whatever the callback consumed, so the next
  // property starts in the right place.
  SetPosition(block.End());
}

void TReader::ReadProperty(TPersistent* Instance) {
  std::string path = ReadStr();
  // valueStart is just after the name, which is where an error skip begins.
  std::int64_t valueStart = Position();
  Restore<std::string> propName(FPropName);
  Restore<bool> finding(FFindingDefined);
  try {
    TPersistent* obj = Instance;
    std::size_t i = 0;
    std::string part;
    while (true) {
      std::size_t dot = path.find('.', i);
      part = path.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
      if (dot == std::string::npos) break;
      const TPropInfo* p = GetPropInfo(obj, part);
      if (!p) throw EReadError("Property does not exist");
      // Every part before the last must be a class-typed property whose getter returns an object.
      // For "Font.Size", the Font property's object is fetched and Size is read on it.
      TPersistent* next = p->Kind == TTypeKind::tkClass && p->GetObj ? p->GetObj(obj) : nullptr;
      if (!next) throw EReadError("Invalid property path");
      obj = next;
      i = dot + 1;
    }
    if (const TPropInfo* p = GetPropInfo(obj, part)) {
      ReadPropValue(obj, *p);
    } else {
      FPropName = part;
      FFindingDefined = true;
      // A name that no published property carries may still be a defined property, which
      // DefineProperties matches by FPropName.
      obj->DefineProperties(this);
      if (FFindingDefined) throw EReadError("Property does not exist");
    }
  } catch (const std::exception& e) {
    auto* comp = dynamic_cast<TComponent*>(Instance);
    std::string owner = comp && !comp->Name().empty() ? comp->Name() : Instance->ClassName();
    // The message reads, for example, "Error reading Button1.Font.Size: Invalid property value".
    // The class name stands in when the instance has no name.
    std::string message = Format("Error reading %s%s%s: %s", owner, std::string("."), path, std::string(e.what()));
    // When the error is not handled, any exception type leaves as an EReadError that carries the
    // full message.
    if (!Error(message)) throw EReadError(message);
    SetPosition(valueStart);
    SkipValue();
  }
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
  // A read-only property is rejected before its value is consumed, so an error skip still starts
  // at the tag.
  if (!Prop.HasSetter()) throw EReadError("Property is read-only");
  switch (Prop.Kind) {
    case TTypeKind::tkInteger:
      // An identifier in place of a number is mapped through the property's Idents table. A name
      // missing from the table is a value error.
      if (NextValue() == svIdent) {
        std::string ident = ReadIdent();
        std::int32_t v;
        if (!Prop.Idents || !IdentToInt(ident, v, *Prop.Idents)) PropValueError();
        Prop.SetOrd(Instance, v);
      } else {
        Prop.SetOrd(Instance, ReadInteger());
      }
      break;
    case TTypeKind::tkChar: Prop.SetOrd(Instance, static_cast<std::uint8_t>(ReadChar())); break;
    case TTypeKind::tkEnumeration: {
      int v = Prop.Enum ? Prop.Enum->ValueOf(ReadIdent()) : -1;
      if (v < 0) PropValueError();
      Prop.SetOrd(Instance, v);
      break;
    }
    // The result is int64, but ReadSet sets at most the low 32 bits.
    case TTypeKind::tkSet: Prop.SetOrd(Instance, ReadSet(Prop.Enum)); break;
    case TTypeKind::tkInt64: Prop.SetOrd(Instance, ReadInt64()); break;
    case TTypeKind::tkCurrency: Prop.SetOrd(Instance, ReadCurrency()); break;
    case TTypeKind::tkFloat: Prop.SetFloat(Instance, ReadFloat()); break;
    case TTypeKind::tkSingle: Prop.SetFloat(Instance, ReadSingle()); break;
    case TTypeKind::tkDate: Prop.SetFloat(Instance, ReadDate()); break;
    case TTypeKind::tkString: Prop.SetStr(Instance, ReadString()); break;
    case TTypeKind::tkWString: Prop.SetStr(Instance, ReadWideString()); break;
    case TTypeKind::tkClass:
      switch (NextValue()) {
        case svNil:
          ReadValue();
          Prop.SetObj(Instance, nullptr);
          break;
        case svCollection: {
          ReadValue();
          auto* collection = dynamic_cast<TCollection*>(Prop.GetObj ? Prop.GetObj(Instance) : nullptr);
          if (!collection) PropValueError();
          ReadCollection(collection);
          break;
        }
        default:
          // A component named later in the stream: resolved once the whole tree is read.
          FFixups.push_back({FCurrent, FItemPath, Instance, &Prop, ReadIdent()});
          break;
      }
      break;
    case TTypeKind::tkMethod:
      // A method reference must name a method of the root's class or of one of its parents. nil
      // clears the handler.
      if (NextValue() == svNil) {
        ReadValue();
        Prop.SetMethod(Instance, FRoot, std::string());
      } else {
        std::string method = ReadIdent();
        if (!RootHasMethod(method)) PropValueError();
        Prop.SetMethod(Instance, FRoot, method);
      }
      break;
    case TTypeKind::tkVariant: Prop.SetVar(Instance, ReadVariant()); break;
  }
}

void TReader::ReadCollection(TCollection* Collection) {
  DepthGuard depth(*this);
  // Every path out of the try block calls EndUpdate, so BeginUpdate is always balanced.
  Collection->BeginUpdate();
  try {
    // An empty item list leaves the existing items in place. A non-empty one replaces them.
    if (!EndOfList()) {
      // Clearing frees the items: forget the references recorded inside them.
      std::erase_if(FFixups, [&](const Fixup& f) {
        for (TCollectionItem* item : f.Items)
          if (item->Collection() == Collection) return true;
        return false;
      });
      Collection->Clear();
    }
    while (!EndOfList()) {
      StreamValueKind k = NextValue();
      if (k == svInt8 || k == svInt16 || k == svInt32) ReadInteger();  // the item's index, unused
      // The item is added before its properties are read so that ItemPathGuard can record it for
      // their fixups.
      TCollectionItem* item = Collection->Add();
      ReadListBegin();
      ItemPathGuard path(FItemPath, item);
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    Collection->EndUpdate();
    throw;
  }
  Collection->EndUpdate();
}

}  // namespace platform
