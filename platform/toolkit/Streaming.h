// The component stream: a binary tree of named components with typed properties, binary
// blocks and collections, optionally wrapped in a resource frame. Archives, the key table,
// the force-feedback effects and form data all go through TReader and TWriter here.
//
// C++ has no run-time type information for properties, so every streamed class registers a
// small table (TClassInfo) under its ClassName(): its parent class's name, its published
// properties in order, a factory when the reader may create it by name, and the methods an
// event identifier may name. A class adds its table in a few lines, e.g.
//
//   using T = TPictureCollectionComponent;
//   static const TClassRegistration reg{{"TPictureCollectionComponent", "TComponent",
//       {props::Object<T>("List", &T::List, &T::SetList)},
//       [](TComponent* Owner) -> TComponent* { return new T(Owner); }}};
//
// (The factory is only needed for classes the reader may create by name; a caller-supplied
// root, collections, items and sub-objects need just their table.)
//
// Properties that are not in the table (binary data and the like) are offered through
// TPersistent::DefineProperties(TFiler*), as DefineProperty / DefineBinaryProperty.
//
// Strings in memory are UTF-8; every string in the stream is CP1251 (UTF-16 for wide strings).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Colors.h"
#include "platform/toolkit/Classes.h"

namespace platform {

// "Invalid stream format" from the resource frame is raised as this class; the class
// library's other filer errors are EReadError / EWriteError.
ORB_DECLARE_EXCEPTION(EInvalidImage, EStreamError);
// "Class %s not found": a reader error, so callers catching EReadError see it too.
ORB_DECLARE_EXCEPTION(EClassNotFound, EReadError);

// ---------------------------------------------------------------------------------------
// Value kinds of the stream. Kinds 20 and above are undefined.
enum StreamValueKind : std::uint8_t {
  svEnd = 0,
  svList = 1,
  svInt8 = 2,
  svInt16 = 3,
  svInt32 = 4,
  svExtended = 5,
  svShortString = 6,
  svIdent = 7,
  svFalse = 8,
  svTrue = 9,
  svBinary = 10,
  svSet = 11,
  svLongString = 12,
  svNil = 13,
  svCollection = 14,
  svSingle = 15,
  svCurrency = 16,
  svDate = 17,
  svWideString = 18,
  svInt64 = 19,
};
constexpr int kStreamValueKindCount = 20;

// Prefix flags of a component record ($F0 | flags).
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Nesting of components, lists and collections deeper than this is refused.
constexpr int kMaxStreamDepth = 32;

// The 10-byte x87 extended format of svExtended, converted to and from double.
double ExtendedToDouble(const std::uint8_t Bytes[10]);
void DoubleToExtended(double Value, std::uint8_t Bytes[10]);

// Wide strings: UTF-16 in the stream. Unpaired surrogates read as U+FFFD.
std::string Utf16ToUtf8(const std::u16string& Text);
std::u16string Utf8ToUtf16(std::string_view Text);

// ---------------------------------------------------------------------------------------
// Identifier maps: integers that may be stored as names (colours).
struct TIdentMapEntry {
  std::int32_t Value;
  const char* Name;
};
using TIdentMap = std::vector<TIdentMapEntry>;
// Names compare without regard to case; IntToIdent gives the first name of a value.
bool IdentToInt(std::string_view Ident, std::int32_t& Value, const TIdentMap& Map);
bool IntToIdent(std::int32_t Value, std::string& Ident, const TIdentMap& Map);

// Colours (platform/core/Colors.h) are stored by name where they have one.
const TIdentMap& ColorIdents();
bool ColorToIdent(TColor Color, std::string& Ident);
bool IdentToColor(std::string_view Ident, TColor& Color);

// Names of an enumeration (ordinal = index), also the element names of a set.
struct TEnumInfo {
  std::vector<std::string> Names;
  // The ordinal of Name (any case), or -1.
  int ValueOf(std::string_view Name) const;
};
const TEnumInfo& BooleanEnum();  // False, True

// ---------------------------------------------------------------------------------------
// A variant property's value.
struct TStreamVariant {
  enum class TKind { Unassigned, Null, Integer, Int64, Double, Single, Currency, Date, String, WideString, Boolean };
  TKind Kind = TKind::Unassigned;
  std::int64_t I = 0;  // Integer, Int64, Boolean (0/1), Currency (value × 10000)
  double D = 0;        // Double, Single, Date
  std::string S;       // String, WideString (UTF-8)
  bool operator==(const TStreamVariant&) const = default;
};

// ---------------------------------------------------------------------------------------
// Property tables.
enum class TTypeKind {
  tkInteger,      // int32, optionally with an identifier map
  tkChar,         // one CP1251 byte
  tkEnumeration,  // Boolean included; Enum names the values
  tkSet,          // bit mask of ordinals 0-31; Enum names the elements
  tkInt64,
  tkFloat,        // double (svExtended)
  tkSingle,
  tkCurrency,     // int64 holding value × 10000
  tkDate,         // double
  tkString,
  tkWString,
  tkClass,        // a collection, a persistent sub-object or a component reference
  tkMethod,       // an event: the name of a published method of the root
  tkVariant,
};

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::tkInteger;
  // Accessors; the one pair that fits Kind is set. A property without its setter is
  // read-only: never written, and "Property is read-only" when a stream sets it.
  std::function<std::int64_t(TPersistent*)> GetOrd;  // integer, char, enumeration, set, int64, currency
  std::function<void(TPersistent*, std::int64_t)> SetOrd;
  std::function<double(TPersistent*)> GetFloat;  // float, single, date
  std::function<void(TPersistent*, double)> SetFloat;
  std::function<std::string(TPersistent*)> GetStr;  // string, wide string; method: the handler's name ("" = none)
  std::function<void(TPersistent*, const std::string&)> SetStr;
  std::function<TPersistent*(TPersistent*)> GetObj;  // class
  std::function<void(TPersistent*, TPersistent*)> SetObj;
  std::function<TStreamVariant(TPersistent*)> GetVar;
  std::function<void(TPersistent*, const TStreamVariant&)> SetVar;
  // Method: binds Name (a published method of Root) to the event; "" clears it.
  std::function<void(TPersistent* Instance, TComponent* Root, const std::string& Name)> SetMethod;
  // Whether the property is written at all (stored); empty = always.
  std::function<bool(TPersistent*)> Stored;
  // Ordinal default (integer, char, enumeration, set, int64): written only when different.
  // Without a default an ordinal property is always written.
  bool HasDefault = false;
  std::int64_t Default = 0;
  const TEnumInfo* Enum = nullptr;
  const TIdentMap* Idents = nullptr;

  bool HasSetter() const;
};

class TReader;
class TWriter;

struct TClassInfo {
  TClassInfo() = default;
  TClassInfo(std::string AName, std::string AParentName, std::vector<TPropInfo> AProps,
             std::function<TComponent*(TComponent* Owner)> ACreateComponent = {},
             std::vector<std::string> AMethods = {})
      : Name(std::move(AName)),
        ParentName(std::move(AParentName)),
        Props(std::move(AProps)),
        CreateComponent(std::move(ACreateComponent)),
        Methods(std::move(AMethods)) {}

  std::string Name;
  std::string ParentName;  // "" for none; its properties come first
  std::vector<TPropInfo> Props;
  // Creates the component when the reader meets the class by name; empty for classes
  // that are only ever streamed in place (collections, items, sub-objects, roots).
  std::function<TComponent*(TComponent* Owner)> CreateComponent;
  // Published methods that event identifiers in a stream may name (when this is the root).
  std::vector<std::string> Methods;
  // The components written after Component's properties; empty: a root writes the
  // components it owns, any other component none.
  std::function<void(TComponent* Component, TComponent* Root, const std::function<void(TComponent*)>& Proc)>
      GetChildren;
  // Moves Child to Order among Component's children (the child-position prefix); empty: ignored.
  std::function<void(TComponent* Component, TComponent* Child, int Order)> SetChildOrder;
};

// Registers (or replaces) the table of a class. TComponent is registered from the start
// (Name, not stored, and Tag, default 0).
void RegisterClass(TClassInfo Info);
void UnRegisterClass(std::string_view Name);
// nullptr when no class of that name (any case) is registered.
const TClassInfo* GetClass(std::string_view Name);
// Raises EClassNotFound "Class %s not found".
const TClassInfo& FindClass(std::string_view Name);

// Registers a table at static initialisation: `static const TClassRegistration reg{{...}};`
struct TClassRegistration {
  explicit TClassRegistration(TClassInfo Info) { RegisterClass(std::move(Info)); }
};

// The table of Instance's class (by its ClassName()) and its ancestors, in order.
std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance);
const TPropInfo* GetPropInfo(const TPersistent* Instance, std::string_view Name);

// Names the reader gives components (and the Name property) must be identifiers, unique
// among the owner's components: EComponentError "'%s' is not a valid component name" or
// "A component named %s already exists". "" is allowed. References by name depend on it.
bool IsValidIdent(std::string_view Ident);
void ValidateRename(TComponent* Component, const std::string& NewName);

// The application's global components (forms), which a root's name must not repeat.
using TFindGlobalComponent = std::function<TComponent*(std::string_view Name)>;
int RegisterFindGlobalComponent(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponent(int Handle);
TComponent* FindGlobalComponent(std::string_view Name);

// ---------------------------------------------------------------------------------------
// Helpers that build table rows from member pointers (fields or accessor functions) or
// from callables taking the object by reference.
namespace props {
namespace detail {
// What a setter takes: the parameter of a member function, the type of a field, or the
// second parameter of a callable (obj, value).
template <class M>
struct SetterArg : SetterArg<decltype(&M::operator())> {};
template <class C, class R, class O, class A>
struct SetterArg<R (C::*)(O, A) const> {
  using type = std::decay_t<A>;
};
template <class C, class R, class A>
struct SetterArg<R (C::*)(A)> {
  using type = std::decay_t<A>;
};
template <class C, class M>
struct SetterArg<M C::*> {
  using type = M;
};

template <class T>
T* Cast(TPersistent* P) {
  auto* obj = dynamic_cast<T*>(P);
  if (!obj) throw EInvalidOperation("Property table does not match the object's class");
  return obj;
}

template <class T, class V, class G>
std::function<V(TPersistent*)> Getter(G Get) {
  return [Get](TPersistent* P) -> V { return static_cast<V>(std::invoke(Get, *Cast<T>(P))); };
}

// Calls a setter (member function, field or callable) with V converted to what it takes.
template <class T, class S, class V>
void CallSetter(const S& Set, T& Obj, const V& Value) {
  if constexpr (std::is_member_object_pointer_v<S>) {
    using M = typename SetterArg<S>::type;
    std::invoke(Set, Obj) = static_cast<M>(Value);
  } else if constexpr (std::is_member_function_pointer_v<S>) {
    using A = typename SetterArg<S>::type;
    std::invoke(Set, Obj, static_cast<A>(Value));
  } else {
    std::invoke(Set, Obj, Value);
  }
}

template <class T, class V, class S>
std::function<void(TPersistent*, V)> Setter(S Set) {
  return [Set](TPersistent* P, V Value) { CallSetter(Set, *Cast<T>(P), Value); };
}
}  // namespace detail

template <class T, class G, class S>
TPropInfo Ordinal(std::string Name, TTypeKind Kind, G Get, S Set) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = Kind;
  p.GetOrd = detail::Getter<T, std::int64_t>(Get);
  if constexpr (!std::is_same_v<S, std::nullptr_t>) p.SetOrd = detail::Setter<T, std::int64_t>(Set);
  return p;
}

inline TPropInfo WithDefault(TPropInfo P, std::int64_t Default) {
  P.HasDefault = true;
  P.Default = Default;
  return P;
}

// Integer without a default: always written.
template <class T, class G, class S>
TPropInfo Int(std::string Name, G Get, S Set) {
  return Ordinal<T>(std::move(Name), TTypeKind::tkInteger, Get, Set);
}
template <class T, class G, class S>
TPropInfo Int(std::string Name, G Get, S Set, std::int32_t Default) {
  return WithDefault(Int<T>(std::move(Name), Get, Set), Default);
}
template <class T, class G, class S>
TPropInfo Color(std::string Name, G Get, S Set, TColor Default) {
  TPropInfo p = Int<T>(std::move(Name), Get, Set, Default);
  p.Idents = &ColorIdents();
  return p;
}
template <class T, class G, class S>
TPropInfo Bool(std::string Name, G Get, S Set, bool Default) {
  TPropInfo p = WithDefault(Ordinal<T>(std::move(Name), TTypeKind::tkEnumeration, Get, Set), Default);
  p.Enum = &BooleanEnum();
  return p;
}
template <class T, class G, class S>
TPropInfo Enum(std::string Name, G Get, S Set, const TEnumInfo& Info, std::int64_t Default) {
  TPropInfo p = WithDefault(Ordinal<T>(std::move(Name), TTypeKind::tkEnumeration, Get, Set), Default);
  p.Enum = &Info;
  return p;
}
template <class T, class G, class S>
TPropInfo Set(std::string Name, G Get, S Set_, const TEnumInfo& Elements, std::uint32_t Default) {
  TPropInfo p = WithDefault(Ordinal<T>(std::move(Name), TTypeKind::tkSet, Get, Set_), Default);
  p.Enum = &Elements;
  return p;
}
template <class T, class G, class S>
TPropInfo Char(std::string Name, G Get, S Set, char Default) {
  return WithDefault(Ordinal<T>(std::move(Name), TTypeKind::tkChar, Get, Set), static_cast<std::uint8_t>(Default));
}
template <class T, class G, class S>
TPropInfo Int64(std::string Name, G Get, S Set, std::int64_t Default) {
  return WithDefault(Ordinal<T>(std::move(Name), TTypeKind::tkInt64, Get, Set), Default);
}
// Currency as int64 holding value × 10000; written when not 0.
template <class T, class G, class S>
TPropInfo Currency(std::string Name, G Get, S Set) {
  return Ordinal<T>(std::move(Name), TTypeKind::tkCurrency, Get, Set);
}

// Floats are written when not 0.
template <class T, class G, class S>
TPropInfo Float(std::string Name, G Get, S Set, TTypeKind Kind = TTypeKind::tkFloat) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = Kind;
  p.GetFloat = detail::Getter<T, double>(Get);
  if constexpr (!std::is_same_v<S, std::nullptr_t>) p.SetFloat = detail::Setter<T, double>(Set);
  return p;
}

// Strings are written when not empty.
template <class T, class G, class S>
TPropInfo String(std::string Name, G Get, S Set, TTypeKind Kind = TTypeKind::tkString) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = Kind;
  p.GetStr = detail::Getter<T, std::string>(Get);
  if constexpr (!std::is_same_v<S, std::nullptr_t>) p.SetStr = detail::Setter<T, const std::string&>(Set);
  return p;
}

// A collection, a persistent sub-object or a component reference. The setter takes the
// pointer type it wants; a reference to a component of another class is refused.
template <class T, class G, class S>
TPropInfo Object(std::string Name, G Get, S Set) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = TTypeKind::tkClass;
  p.GetObj = [Get](TPersistent* P) -> TPersistent* { return std::invoke(Get, *detail::Cast<T>(P)); };
  if constexpr (!std::is_same_v<S, std::nullptr_t>) {
    p.SetObj = [Set](TPersistent* P, TPersistent* Value) {
      using A = typename detail::SetterArg<S>::type;  // a pointer type
      A v = nullptr;
      if (Value) {
        v = dynamic_cast<A>(Value);
        if (!v) throw EReadError("Invalid property value");
      }
      detail::CallSetter(Set, *detail::Cast<T>(P), v);
    };
  }
  return p;
}

// An event: GetName gives the bound handler's name ("" = none); Bind(obj, Root, Name)
// binds the root's method Name ("" = clear).
template <class T, class G, class B>
TPropInfo Method(std::string Name, G GetName, B Bind) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = TTypeKind::tkMethod;
  p.GetStr = detail::Getter<T, std::string>(GetName);
  p.SetMethod = [Bind](TPersistent* P, TComponent* Root, const std::string& N) {
    std::invoke(Bind, *detail::Cast<T>(P), Root, N);
  };
  return p;
}

template <class T, class G, class S>
TPropInfo Variant(std::string Name, G Get, S Set) {
  TPropInfo p;
  p.Name = std::move(Name);
  p.Kind = TTypeKind::tkVariant;
  p.GetVar = detail::Getter<T, TStreamVariant>(Get);
  if constexpr (!std::is_same_v<S, std::nullptr_t>) p.SetVar = detail::Setter<T, const TStreamVariant&>(Set);
  return p;
}

inline TPropInfo NotStored(TPropInfo P) {
  P.Stored = [](TPersistent*) { return false; };
  return P;
}
inline TPropInfo StoredWhen(TPropInfo P, std::function<bool(TPersistent*)> Stored) {
  P.Stored = std::move(Stored);
  return P;
}
}  // namespace props

// ---------------------------------------------------------------------------------------
// Filers.
using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

// The base of the reader and the writer: a 4096-byte buffer over a stream, and the hooks a
// class's DefineProperties uses to offer properties that are not in its table.
class TFiler {
 public:
  static constexpr int kBufferSize = 4096;
  explicit TFiler(TStream& Stream);
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  // A property read by ReadData (given this reader) and written by WriteData (given this
  // writer) when HasData.
  virtual void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
  // A binary property: ReadData gets a read-only stream over the block, positioned at its
  // start, that reads the reader's stream in place (nothing is copied first) and lends the
  // block's bytes when that stream lends them; WriteData fills an empty memory stream.
  virtual void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                                    bool HasData) = 0;

  TStream& Stream() { return FStream; }
  TComponent* Root() const { return FRoot; }
  TComponent* LookupRoot() const { return FLookupRoot; }
  // The object this one inherits from (form inheritance); nullptr when there is none.
  TPersistent* Ancestor() const { return FAncestor; }
  bool IgnoreChildren = false;

 protected:
  TStream& FStream;
  std::vector<std::uint8_t> FBuffer;
  std::int64_t FBufPos = 0;
  std::int64_t FBufEnd = 0;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
  TPersistent* FAncestor = nullptr;
};

class TReader : public TFiler {
 public:
  // Handled := true skips the entry (or component) that failed and goes on reading.
  using TReaderError = std::function<void(TReader& Reader, const std::string& Message, bool& Handled)>;
  // May supply (or replace) the class that a component record names.
  using TFindComponentClass =
      std::function<void(TReader& Reader, const std::string& ClassName, const TClassInfo*& ComponentClass)>;

  explicit TReader(TStream& Stream);
  // Leaves the stream positioned just after what was read.
  ~TReader() override;

  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  // The signature, then the root record into Root (created from its class when nullptr);
  // references are resolved and every component read is told it has loaded.
  TComponent* ReadRootComponent(TComponent* Root);
  // One component record; Component nullptr creates (or, inherited, finds) it.
  TComponent* ReadComponent(TComponent* Component);
  void ReadSignature();
  void ReadPrefix(unsigned& Flags, int& ChildPos);
  // Property entries, then child components, each list up to its end marker.
  void ReadData(TComponent* Instance);
  // One property entry of Instance (a component or a collection item).
  void ReadProperty(TPersistent* Instance);
  // The items of a collection value (after svCollection).
  void ReadCollection(TCollection* Collection);

  StreamValueKind ReadValue();
  StreamValueKind NextValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  std::int32_t ReadInteger();
  std::int64_t ReadInt64();
  bool ReadBoolean();
  char ReadChar();
  double ReadFloat();
  float ReadSingle();
  std::int64_t ReadCurrency();  // value × 10000
  double ReadDate();
  std::string ReadString();
  std::string ReadWideString();
  std::string ReadIdent();
  TStreamVariant ReadVariant();
  // A short string (component, class and property names, set elements).
  std::string ReadStr();
  void SkipValue();

  // Raw bytes: "Stream read error" when the stream ends first.
  void Read(void* Buffer, std::int64_t Count);
  // The next Count bytes lent by the stream (TStream::Lend), read past; nullptr when the
  // stream does not lend them.
  std::shared_ptr<const std::uint8_t> Lend(std::int64_t Count);
  template <class V>
  V ReadRaw() {
    V v;
    Read(&v, sizeof v);
    return v;
  }
  std::int64_t Position() const;
  void SetPosition(std::int64_t Pos);
  // Bytes between the position and the end of the stream.
  std::int64_t BytesLeft() const { return FStreamSize - Position(); }
  // Puts the underlying stream at the reader's position and empties the buffer.
  void FlushBuffer();

  TComponent* Owner = nullptr;
  TComponent* Parent = nullptr;
  TReaderError OnError;
  TFindComponentClass OnFindComponentClass;

 private:
  struct Fixup {
    TComponent* Component;                // the component whose record it was read in
    std::vector<TCollectionItem*> Items;  // the collection items it lies within, outermost first
    TPersistent* Instance;
    const TPropInfo* Prop;
    std::string Name;
  };
  class DepthGuard;

  void FillBuffer();
  void Skip(std::int64_t Count);
  void CheckLength(std::int64_t Count);
  bool Error(const std::string& Message);
  [[noreturn]] void PropValueError();
  void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop);
  std::int64_t ReadSet(const TEnumInfo* Elements);
  void SkipSetBody();
  void SkipProperty();
  void SkipComponent(bool SkipHeader);
  void SkipCollectionItems();
  const TClassInfo* FindComponentClass(const std::string& ClassName);
  std::string FindUniqueName(const std::string& Name);
  void FreeCreated(TComponent* Component);
  void DoFixupReferences();
  bool RootHasMethod(const std::string& Name);

  std::int64_t FBufStart = 0;  // stream position of FBuffer[0]
  std::int64_t FStreamSize = 0;
  int FDepth = 0;
  std::string FPropName;         // the defined property being looked for
  bool FFindingDefined = false;  // ... and not found yet
  TComponent* FCurrent = nullptr;
  std::vector<TCollectionItem*> FItemPath;
  std::vector<TComponent*> FLoaded;
  std::vector<Fixup> FFixups;
};

class TWriter : public TFiler {
 public:
  explicit TWriter(TStream& Stream);
  // Flushes what is buffered; call FlushBuffer first to see write errors.
  ~TWriter() override;

  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  void WriteRootComponent(TComponent* Root);
  // As WriteRootComponent, leaving out what equals Ancestor (form inheritance): properties
  // equal to the ancestor's and children it already has (written with the inherited flag).
  void WriteDescendent(TComponent* Root, TComponent* Ancestor);
  void WriteComponent(TComponent* Component);
  void WriteSignature();
  void WritePrefix(unsigned Flags, int ChildPos);
  void WriteProperties(TPersistent* Instance);
  void WriteCollection(TCollection* Collection);

  void WriteValue(StreamValueKind Kind);
  void WriteListBegin() { WriteValue(svList); }
  void WriteListEnd() { WriteValue(svEnd); }
  // svInt8, svInt16, svInt32 or, outside the int32 range, svInt64.
  void WriteInteger(std::int64_t Value);
  void WriteBoolean(bool Value) { WriteValue(Value ? svTrue : svFalse); }
  void WriteChar(char Value);
  void WriteFloat(double Value);
  void WriteSingle(float Value);
  void WriteCurrency(std::int64_t Value);  // value × 10000
  void WriteDate(double Value);
  // svShortString below 256 bytes (CP1251), else svLongString.
  void WriteString(const std::string& Value);
  void WriteWideString(const std::string& Value);
  // "False", "True", "Null" and "nil" (any case) become their own kinds.
  void WriteIdent(const std::string& Ident);
  void WriteVariant(const TStreamVariant& Value);
  // A short string, cut to 255 bytes.
  void WriteStr(const std::string& Value);
  void WriteBinary(const TStreamProc& WriteData);

  void Write(const void* Buffer, std::int64_t Count);
  template <class V>
  void WriteRaw(const V& v) {
    Write(&v, sizeof v);
  }
  std::int64_t Position();
  // Hands the buffer to the stream ("Stream write error" when it takes fewer bytes).
  void FlushBuffer();

 private:
  void WritePropName(const std::string& Name);
  void WriteProperty(TPersistent* Instance, const TPropInfo& Prop);
  std::string ComponentValue(TComponent* Component);
  TComponent* FindAncestorChild(TComponent* Component);

  std::string FPropPath;
  TComponent* FRootAncestor = nullptr;
};

// ---------------------------------------------------------------------------------------
// Whole streams and resources.

// "TPF0" and the root record, read into Root (created from the stream's class when nullptr).
TComponent* ReadComponent(TStream& Stream, TComponent* Root);
void WriteComponent(TStream& Stream, TComponent* Root);

// The resource frame: $FF, type 10, the upper-case NUL-terminated name, flags $1030, the
// size of the component stream. Reading checks the marker and the type (EInvalidImage
// "Invalid stream format") and puts the stream after the size field.
void ReadResHeader(TStream& Stream);
TComponent* ReadComponentRes(TStream& Stream, TComponent* Root);
// The name is upper-cased and cut to 63 characters; the size is filled in afterwards.
void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent* Root);

// Files: reading denies other writers; writing goes through a temporary file renamed over
// the old one. The resource is named after the root's class.
TComponent* ReadComponentResFile(std::string_view FileName, TComponent* Root);
void WriteComponentResFile(std::string_view FileName, TComponent* Root);

}  // namespace platform
