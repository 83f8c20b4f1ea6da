// TWriter: writes component streams. Values take the smallest kind that holds them, and a
// property is left out when it equals its default (or the ancestor's value).
#include <bit>
#include <cstring>
#include <limits>

#include "platform/core/CodePage.h"
#include "platform/toolkit/Streaming.h"

namespace platform {

// The stream's integers and floats are written little-endian straight from memory, so a big-endian
// build stops compiling here.
static_assert(std::endian::native == std::endian::little, "the stream's integers are written in place");

TWriter::TWriter(TStream& Stream) : TFiler(Stream) {}

TWriter::~TWriter() {
  try {
    // If writing fails here, the destructor swallows the error.
    FlushBuffer();
  } catch (...) {
    // Destruction cannot report it; callers that care flush first.
  }
}

void TWriter::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return;
  // A write that does not fit flushes first, which keeps the order of the bytes. A block of at
  // least kBufferSize then goes straight to the stream, and anything smaller is buffered.
  if (Count > kBufferSize - FBufPos) {
    FlushBuffer();
    if (Count >= kBufferSize) {
      FStream.WriteBuffer(Buffer, Count);
      return;
    }
  }
  std::memcpy(FBuffer.data() + FBufPos, Buffer, static_cast<std::size_t>(Count));
  FBufPos += Count;
}

void TWriter::FlushBuffer() {
  if (FBufPos == 0) return;
  std::int64_t n = FBufPos;
  // FBufPos is cleared before the write, so if WriteBuffer throws, the destructor does not try the
  // same bytes again.
  FBufPos = 0;
  FStream.WriteBuffer(FBuffer.data(), n);
}

// The position counts the bytes still waiting in the buffer.
std::int64_t TWriter::Position() { return FStream.Position() + FBufPos; }

// ---------------------------------------------------------------------------------------
// Values.

void TWriter::WriteValue(StreamValueKind Kind) { WriteRaw(static_cast<std::uint8_t>(Kind)); }

// The smallest tag that holds the value is used. 200 needs svInt16, 70000 needs svInt32, and five
// billion needs svInt64, which ReadInt64 accepts but ReadInteger rejects.
void TWriter::WriteInteger(std::int64_t Value) {
  if (Value >= -128 && Value <= 127) {
    WriteValue(svInt8);
    WriteRaw(static_cast<std::int8_t>(Value));
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(svInt16);
    WriteRaw(static_cast<std::int16_t>(Value));
  } else if (Value >= std::numeric_limits<std::int32_t>::min() && Value <= std::numeric_limits<std::int32_t>::max()) {
    WriteValue(svInt32);
    WriteRaw(static_cast<std::int32_t>(Value));
  } else {
    WriteValue(svInt64);
    WriteRaw(Value);
  }
}

void TWriter::WriteChar(char Value) {
  // A char is written as a one-byte short string, the only form ReadChar accepts.
  WriteValue(svShortString);
  WriteRaw(static_cast<std::uint8_t>(1));
  WriteRaw(Value);
}

void TWriter::WriteFloat(double Value) {
  WriteValue(svExtended);
  std::uint8_t b[10];
  DoubleToExtended(Value, b);
  Write(b, 10);
}

void TWriter::WriteSingle(float Value) {
  WriteValue(svSingle);
  WriteRaw(Value);
}

void TWriter::WriteCurrency(std::int64_t Value) {
  WriteValue(svCurrency);
  WriteRaw(Value);
}

void TWriter::WriteDate(double Value) {
  WriteValue(svDate);
  WriteRaw(Value);
}

void TWriter::WriteString(const std::string& Value) {
  // The text is converted to code page 1251 first, so the length measured is that of the bytes
  // actually written, up to 255 for a short string.
  std::string s = Utf8ToCp1251(Value);
  if (s.size() <= 255) {
    WriteValue(svShortString);
    WriteRaw(static_cast<std::uint8_t>(s.size()));
  } else {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw EWriteError("Stream write error");
    WriteValue(svLongString);
    WriteRaw(static_cast<std::uint32_t>(s.size()));
  }
  Write(s.data(), static_cast<std::int64_t>(s.size()));
}

void TWriter::WriteWideString(const std::string& Value) {
  std::u16string w = Utf8ToUtf16(Value);
  // The count is in UTF-16 units and is capped at half the uint32 range, so the byte length also
  // fits in 32 bits.
  if (w.size() > std::numeric_limits<std::uint32_t>::max() / 2) throw EWriteError("Stream write error");
  WriteValue(svWideString);
  WriteRaw(static_cast<std::uint32_t>(w.size()));
  Write(w.data(), 2 * static_cast<std::int64_t>(w.size()));
}

void TWriter::WriteStr(const std::string& Value) {
  std::string s = Utf8ToCp1251(Value);
  // A name is cut to its first 255 bytes to fit the one-byte length that ReadStr reads.
  if (s.size() > 255) s.resize(255);
  WriteRaw(static_cast<std::uint8_t>(s.size()));
  Write(s.data(), static_cast<std::int64_t>(s.size()));
}

void TWriter::WriteIdent(const std::string& Ident) {
  // The comparisons ignore case, so "true" is also written as svTrue, and ReadIdent reads it back
  // as "True".
  if (SameText(Ident, "False")) {
    WriteValue(svFalse);
  } else if (SameText(Ident, "True")) {
    WriteValue(svTrue);
  } else if (SameText(Ident, "Null")) {
    WriteValue(svEnd);
  } else if (SameText(Ident, "nil")) {
    WriteValue(svNil);
  } else {
    WriteValue(svIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteVariant(const TStreamVariant& Value) {
  using K = TStreamVariant::TKind;
  switch (Value.Kind) {
    case K::Unassigned: WriteValue(svNil); break;
    case K::Null: WriteValue(svEnd); break;
    case K::Integer:
    // Both integer kinds go through WriteInteger, so the kind read back follows the value's size:
    // an Int64 variant holding 5 reads back as Integer.
    case K::Int64: WriteInteger(Value.I); break;
    case K::Double: WriteFloat(Value.D); break;
    case K::Single: WriteSingle(static_cast<float>(Value.D)); break;
    case K::Currency: WriteCurrency(Value.I); break;
    case K::Date: WriteDate(Value.D); break;
    case K::String: WriteString(Value.S); break;
    case K::WideString: WriteWideString(Value.S); break;
    case K::Boolean: WriteBoolean(Value.I != 0); break;
  }
}

void TWriter::WriteBinary(const TStreamProc& WriteData) {
  // The data is collected in memory first because its length must be written before its bytes.
  TMemoryStream block;
  WriteData(block);
  std::int64_t size = block.Size();
  if (size > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    throw EWriteError("Stream write error");
  WriteValue(svBinary);
  WriteRaw(static_cast<std::uint32_t>(size));
  Write(block.Memory(), size);
}

// ---------------------------------------------------------------------------------------
// Components.

void TWriter::WriteSignature() { Write("TPF0", 4); }

void TWriter::WritePrefix(unsigned Flags, int ChildPos) {
  // No byte at all is written when there are no flags, which ReadPrefix recognises by the high
  // nibble.
  if (Flags == 0) return;
  WriteRaw(static_cast<std::uint8_t>(0xF0 | (Flags & 0x0F)));
  if (Flags & ffChildPos) WriteInteger(ChildPos);
}

void TWriter::WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }

void TWriter::WriteDescendent(TComponent* Root, TComponent* Ancestor) {
  // The ancestor's values replace the property defaults. FAncestor then follows the component or
  // sub-object currently being written.
  FRootAncestor = Ancestor;
  FAncestor = Ancestor;
  FRoot = FLookupRoot = Root;
  WriteSignature();
  WriteComponent(Root);
}

TComponent* TWriter::FindAncestorChild(TComponent* Component) {
  // Only named components owned by the root have a counterpart in the ancestor, and it is found by
  // name.
  if (!FRootAncestor || Component->Owner() != FRoot || Component->Name().empty()) return nullptr;
  return FRootAncestor->FindComponent(Component->Name());
}

// The layout is a prefix, the class, the name, the properties, an end marker, the children and
// another end marker, as ReadComponent and SkipComponent expect. ffChildPos is never set here, so
// the child position is not written.
void TWriter::WriteComponent(TComponent* Component) {
  TPersistent* savedAncestor = FAncestor;
  TComponent* ancestor = Component == FRoot ? FRootAncestor : FindAncestorChild(Component);
  unsigned flags = 0;
  if (ancestor) flags |= ffInherited;
  if (Component->HasState(csInline)) flags |= ffInline;
  WritePrefix(flags, 0);
  WriteStr(Component->ClassName());
  WriteStr(Component->Name());
  FAncestor = ancestor;
  WriteProperties(Component);
  WriteListEnd();
  if (!IgnoreChildren) {
    auto write = [this](TComponent* Child) { WriteComponent(Child); };
    const TClassInfo* info = GetClass(Component->ClassName());
    // The first class in the chain that has GetChildren decides which children are written. The
    // walk is capped at 64 levels.
    for (int guard = 0; info && guard < 64; ++guard) {
      if (info->GetChildren) break;
      info = info->ParentName.empty() ? nullptr : GetClass(info->ParentName);
    }
    // Without a GetChildren, only the root writes its owned components, and any other component
    // writes no children.
    if (info && info->GetChildren) {
      info->GetChildren(Component, FRoot, write);
    } else if (Component == FRoot) {
      // A copy: writing must not be disturbed by a component that changes the list.
      std::vector<TComponent*> owned;
      for (int i = 0; i < Component->ComponentCount(); ++i) owned.push_back(Component->Components(i));
      for (TComponent* c : owned) write(c);
    }
  }
  WriteListEnd();
  FAncestor = savedAncestor;
}

// FPropPath prefixes sub-object properties, so Size under Font is written as "Font.Size", which
// ReadProperty walks back.
void TWriter::WritePropName(const std::string& Name) { WriteStr(FPropPath + Name); }

void TWriter::WriteProperties(TPersistent* Instance) {
  // Published properties come first, then defined ones. The caller writes the end marker that
  // follows them.
  for (const TPropInfo* p : GetPropList(Instance)) {
    if (!p->HasSetter()) continue;  // could never be read back
    if (p->Stored && !p->Stored(Instance)) continue;
    WriteProperty(Instance, *p);
  }
  Instance->DefineProperties(this);
}

// Each form is one that FindNestedComponent resolves: a bare name for a component of the lookup
// root, "Owner" for the root itself, "OwnerName.Name" otherwise, or "Name.Owner" when the owner
// has no name. An empty result cannot be named, and the property is left out.
std::string TWriter::ComponentValue(TComponent* Component) {
  if (Component->Owner() == FLookupRoot) return Component->Name();
  if (Component == FLookupRoot) return "Owner";
  if (Component->Owner() && !Component->Owner()->Name().empty() && !Component->Name().empty())
    return Component->Owner()->Name() + "." + Component->Name();
  if (!Component->Name().empty()) return Component->Name() + ".Owner";
  return std::string();
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop) {
  // The ancestor's value stands in for the default when it has this property.
  TPersistent* anc = FAncestor && GetPropInfo(FAncestor, Prop.Name) == &Prop ? FAncestor : nullptr;
  switch (Prop.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkInt64: {
      std::int64_t v = Prop.GetOrd(Instance);
      // With an ancestor, a value equal to the ancestor's is left out. Without one, the value is
      // left out only when the property declares a default and the value equals it.
      if (anc ? v == Prop.GetOrd(anc) : Prop.HasDefault && v == Prop.Default) return;
      if (Prop.Kind == TTypeKind::tkEnumeration &&
          (!Prop.Enum || v < 0 || v >= static_cast<std::int64_t>(Prop.Enum->Names.size())))
        return;  // a value without a name could not be read back
      WritePropName(Prop.Name);
      switch (Prop.Kind) {
        case TTypeKind::tkInteger: {
          // The value is cut to 32 bits, and a name from the Idents table is written in its place
          // when one exists.
          auto iv = static_cast<std::int32_t>(v);
          std::string ident;
          if (Prop.Idents && IntToIdent(iv, ident, *Prop.Idents)) WriteIdent(ident);
          else WriteInteger(iv);
          break;
        }
        case TTypeKind::tkChar: WriteChar(static_cast<char>(v)); break;
        case TTypeKind::tkEnumeration: WriteIdent(Prop.Enum->Names[static_cast<std::size_t>(v)]); break;
        case TTypeKind::tkSet:
          WriteValue(svSet);
          // Only the low 32 bits that have names are written, followed by an empty name, the
          // terminator that ReadSet and SkipSetBody stop at.
          for (std::size_t i = 0; i < 32; ++i)
            if ((static_cast<std::uint64_t>(v) >> i & 1) && Prop.Enum && i < Prop.Enum->Names.size())
              WriteStr(Prop.Enum->Names[i]);
          WriteStr(std::string());
          break;
        default: WriteInteger(v); break;
      }
      return;
    }
    case TTypeKind::tkCurrency: {
      std::int64_t v = Prop.GetOrd(Instance);
      // Without an ancestor, currency and the floating kinds treat zero as the default.
      if (anc ? v == Prop.GetOrd(anc) : v == 0) return;
      WritePropName(Prop.Name);
      WriteCurrency(v);
      return;
    }
    case TTypeKind::tkFloat:
    case TTypeKind::tkSingle:
    case TTypeKind::tkDate: {
      double v = Prop.GetFloat(Instance);
      if (anc ? v == Prop.GetFloat(anc) : v == 0) return;
      WritePropName(Prop.Name);
      if (Prop.Kind == TTypeKind::tkFloat) WriteFloat(v);
      else if (Prop.Kind == TTypeKind::tkSingle) WriteSingle(static_cast<float>(v));
      else WriteDate(v);
      return;
    }
    case TTypeKind::tkString:
    case TTypeKind::tkWString: {
      std::string v = Prop.GetStr(Instance);
      if (anc ? v == Prop.GetStr(anc) : v.empty()) return;
      WritePropName(Prop.Name);
      if (Prop.Kind == TTypeKind::tkString) WriteString(v);
      else WriteWideString(v);
      return;
    }
    case TTypeKind::tkMethod: {
      std::string v = Prop.GetStr(Instance);
      // An empty method name stands for no handler and is written as nil.
      if (v == (anc ? Prop.GetStr(anc) : std::string())) return;
      WritePropName(Prop.Name);
      if (v.empty()) WriteValue(svNil);
      else WriteIdent(v);
      return;
    }
    case TTypeKind::tkVariant: {
      TStreamVariant v = Prop.GetVar(Instance);
      // Without an ancestor, only an unassigned variant is left out.
      if (anc ? v == Prop.GetVar(anc) : v.Kind == TStreamVariant::TKind::Unassigned) return;
      WritePropName(Prop.Name);
      WriteVariant(v);
      return;
    }
    case TTypeKind::tkClass: {
      TPersistent* obj = Prop.GetObj(Instance);
      TPersistent* ancObj = anc ? Prop.GetObj(anc) : nullptr;
      if (!obj) {
        // nil is written only to override an ancestor that had an object. Otherwise a missing
        // object is simply omitted.
        if (ancObj) {
          WritePropName(Prop.Name);
          WriteValue(svNil);
        }
        return;
      }
      if (auto* comp = dynamic_cast<TComponent*>(obj)) {
        std::string name = ComponentValue(comp);
        auto* ancComp = dynamic_cast<TComponent*>(ancObj);
        // A component called "nil" cannot be named: the identifier reads back as no reference.
        if (name.empty() || SameText(name, "nil") || (ancComp && SameText(ancComp->Name(), comp->Name()))) return;
        WritePropName(Prop.Name);
        WriteIdent(name);
      } else if (auto* collection = dynamic_cast<TCollection*>(obj)) {
        WritePropName(Prop.Name);
        WriteCollection(collection);
      } else {
        // A persistent sub-object: its own properties, named through this one.
        std::string savedPath = FPropPath;
        TPersistent* savedAncestor = FAncestor;
        // The sub-object's properties are compared with the ancestor's sub-object, and nothing at
        // all is written when none of them differ.
        FPropPath += Prop.Name + ".";
        FAncestor = ancObj;
        WriteProperties(obj);
        FPropPath = savedPath;
        FAncestor = savedAncestor;
      }
      return;
    }
  }
}

void TWriter::WriteCollection(TCollection* Collection) {
  WriteValue(svCollection);
  std::string savedPath = FPropPath;
  TPersistent* savedAncestor = FAncestor;
  // Item properties are read relative to each item, so the path prefix and the ancestor are
  // cleared. No item index is written, since the reader takes it as optional.
  FPropPath.clear();
  FAncestor = nullptr;
  for (int i = 0; i < Collection->Count(); ++i) {
    WriteListBegin();
    WriteProperties(Collection->Items(i));
    WriteListEnd();
  }
  WriteListEnd();
  FPropPath = savedPath;
  FAncestor = savedAncestor;
}

void TWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool HasData) {
  // A defined property is written only when its owner says it has data, and its callback writes
  // the value right after the name.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData, bool HasData) {
  // The binary form is written with its 32-bit length, which is what the reader's
  // DefineBinaryProperty checks.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteBinary(WriteData);
}

}  // namespace platform
