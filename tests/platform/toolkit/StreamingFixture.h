// Streamed classes with one property of every kind, a collection that nests, a persistent
// sub-object with a binary property, references and events; and a byte builder for
// hand-made streams. Shared by the streaming tests and the streaming fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/Streaming.h"

namespace fixture {
using namespace platform;

// A persistent sub-object: one published integer and a binary defined property, read
// whole unless OnRead is set to read it another way.
class TFixBlob : public TPersistent {
 public:
  std::string ClassName() const override { return "TFixBlob"; }
  // The last argument reports whether Data holds anything. The read lambda either delegates to
  // OnRead or reads the whole stream.
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineBinaryProperty(
        "Data",
        [this](TStream& S) {
          // When OnRead is set, it does the whole read and the default read below is skipped. This
          // lets a test read the binary value its own way.
          if (OnRead) return OnRead(S);
          // The default read sizes Data to the size of the stream it is handed, so that stream
          // must hold exactly this property's bytes.
          Data.resize(static_cast<std::size_t>(S.Size()));
          S.ReadBuffer(Data.data(), S.Size());
        },
        [this](TStream& S) { S.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size())); }, !Data.empty());
  }
  std::int32_t Width = 0;
  std::vector<std::uint8_t> Data;
  std::function<void(TStream&)> OnRead;
};

// Declared ahead because TFixItem holds a TFixCollection pointer, while the collection's item
// factory creates TFixItem objects.
class TFixCollection;

class TFixItem : public TCollectionItem {
 public:
  explicit TFixItem(TCollection* C);
  ~TFixItem() override;
  std::string ClassName() const override { return "TFixItem"; }
  TFixCollection* Nested() const { return FNested; }
  TFixBlob* Blob() const { return FBlob; }

  std::string Name;
  std::int32_t Value = 0;
  TComponent* Target = nullptr;

 private:
  TFixCollection* FNested;
  TFixBlob* FBlob;
};

// A collection with a defined binary property of its own (reachable as "List.Table",
// never written with the collection).
class TFixCollection : public TOwnedCollection {
 public:
  // The factory lambda creates every item, so Add and the reader both produce TFixItem objects,
  // and the static_casts in Item() and in the tests rely on this.
  explicit TFixCollection(TPersistent* Owner)
      : TOwnedCollection(Owner, [](TCollection* C) { return new TFixItem(C); }) {}
  std::string ClassName() const override { return "TFixCollection"; }
  TFixItem* Item(int I) const { return static_cast<TFixItem*>(Items(I)); }
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineBinaryProperty(
        "Table",
        [this](TStream& S) {
          // Reading always takes exactly 4 bytes, whatever the stream holds. Table is reset to
          // four zeros first.
          Table.assign(4, 0);
          S.ReadBuffer(Table.data(), 4);
        },
        [this](TStream& S) { S.WriteBuffer(Table.data(), static_cast<std::int64_t>(Table.size())); }, true);
  }
  int Updates = 0;
  std::vector<std::uint8_t> Table;

 protected:
  // Counts the collection's update notifications so tests can see how often it reports a change.
  void Update(TCollectionItem*) override { ++Updates; }
};

// Each item makes its own nested collection, with the item as its owner, and its own blob, and the
// destructor deletes both. Because a nested collection holds more items, collections can nest to
// any depth, which the nesting tests build through "Nested".
inline TFixItem::TFixItem(TCollection* C)
    : TCollectionItem(C), FNested(new TFixCollection(this)), FBlob(new TFixBlob) {}
inline TFixItem::~TFixItem() {
  delete FNested;
  delete FBlob;
}

// Mode is streamed by name through ModeEnum. TFixOption values index bits of TFixRoot::Options
// through OptionEnum, so opA and opC give (1<<0)|(1<<2) = 5.
enum TFixMode { mdOff, mdSlow, mdFast };
enum TFixOption { opA, opB, opC };

// A component the reader may create by name.
class TFixChild : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TFixChild"; }
  // Loaded copies Peer after the base Loaded has run. Tests can then compare PeerAtLoaded with
  // Peer to see whether the reference was already set when Loaded ran.
  void Loaded() override {
    TComponent::Loaded();
    PeerAtLoaded = Peer;
  }
  void SetValue(std::int32_t V) {
    // SetValue is registered as the setter for Value, so a stream carrying 666 makes reading fail
    // with the message "Unlucky value".
    if (V == 666) throw EConvertError("Unlucky value");
    Value = V;
  }
  std::int32_t Value = 0;
  TComponent* Peer = nullptr;
  TComponent* PeerAtLoaded = nullptr;
};

class TFixRoot : public TComponent {
 public:
  explicit TFixRoot(TComponent* Owner = nullptr) : TComponent(Owner), FList(this) {}
  std::string ClassName() const override { return "TFixRoot"; }
  // The base class's defined properties are kept, and "Lines" is added as a list of strings. It is
  // offered for writing only when Lines is non-empty.
  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        "Lines",
        [this](TReader& R) {
          // Clearing first means a stream that holds "Lines" twice keeps only the second list.
          Lines.clear();
          R.ReadListBegin();
          while (!R.EndOfList()) Lines.push_back(R.ReadString());
          R.ReadListEnd();
        },
        [this](TWriter& W) {
          W.WriteListBegin();
          for (auto& l : Lines) W.WriteString(l);
          W.WriteListEnd();
        },
        !Lines.empty());
  }
  TFixCollection* List() { return &FList; }
  TFixBlob* Blob() { return &FBlob; }

  std::int32_t Small = 0;
  TColor Color = clWindow;
  char Letter = 'a';
  bool Enabled = true;
  TFixMode Mode = mdOff;
  std::uint32_t Options = 0;
  std::int64_t Big = 0;
  double Ratio = 0;
  float Scale = 0;
  std::int64_t Money = 0;
  double When = 0;
  std::string Caption;
  std::string Wide;
  TComponent* Buddy = nullptr;
  std::string OnClick;
  TStreamVariant Extra;
  std::vector<std::string> Lines;
  std::int32_t Fixed = 7;  // read-only

 private:
  TFixCollection FList;
  TFixBlob FBlob;
};

// A function-local static builds each TEnumInfo once, on first use. Each name's position in the
// list matches its enumerator's value.
inline const TEnumInfo& ModeEnum() {
  static const TEnumInfo e{{"mdOff", "mdSlow", "mdFast"}};
  return e;
}
inline const TEnumInfo& OptionEnum() {
  static const TEnumInfo e{{"opA", "opB", "opC"}};
  return e;
}

// Each registered property pairs a name with a getter and a setter, plus a default where one is
// given. Sub-objects (Nested, Blob, List) get setters that do nothing, because they are read into
// the existing object reached through the getter.
inline void RegisterFixtureClasses() {
  using namespace props;
  using R = TFixRoot;
  RegisterClass({"TFixBlob", "", {Int<TFixBlob>("Width", &TFixBlob::Width, &TFixBlob::Width, 0)}});
  RegisterClass({"TFixCollection", "", {}});
  RegisterClass({"TFixItem",
                 "",
                 {
                     String<TFixItem>("Name", &TFixItem::Name, &TFixItem::Name),
                     Int<TFixItem>("Value", &TFixItem::Value, &TFixItem::Value, 0),
                     Object<TFixItem>("Target", &TFixItem::Target, &TFixItem::Target),
                     StoredWhen(Object<TFixItem>("Nested", &TFixItem::Nested,
                                                 [](TFixItem&, TFixCollection*) {}),
                                [](TPersistent* P) { return static_cast<TFixItem*>(P)->Nested()->Count() > 0; }),
                     Object<TFixItem>("Blob", &TFixItem::Blob, [](TFixItem&, TFixBlob*) {}),
                 }});
  // TFixChild and TFixRoot are registered with a factory, so the reader can create them from the
  // class name it finds in a stream.
  RegisterClass({"TFixChild",
                 "TComponent",
                 {Int<TFixChild>("Value", &TFixChild::Value, &TFixChild::SetValue, 0),
                  Object<TFixChild>("Peer", &TFixChild::Peer, &TFixChild::Peer)},
                 [](TComponent* Owner) -> TComponent* { return new TFixChild(Owner); }});
  TClassInfo root{"TFixRoot",
                  "TComponent",
                  {
                      Int<R>("Small", &R::Small, &R::Small, 0),
                      Color<R>("Color", &R::Color, &R::Color, clWindow),
                      Char<R>("Letter", &R::Letter, &R::Letter, 'a'),
                      Bool<R>("Enabled", &R::Enabled, &R::Enabled, true),
                      Enum<R>("Mode", &R::Mode, &R::Mode, ModeEnum(), mdOff),
                      Set<R>("Options", &R::Options, &R::Options, OptionEnum(), 0),
                      Int64<R>("Big", &R::Big, &R::Big, 0),
                      Float<R>("Ratio", &R::Ratio, &R::Ratio),
                      Float<R>("Scale", &R::Scale, &R::Scale, TTypeKind::tkSingle),
                      Currency<R>("Money", &R::Money, &R::Money),
                      Float<R>("When", &R::When, &R::When, TTypeKind::tkDate),
                      String<R>("Caption", &R::Caption, &R::Caption),
                      String<R>("Wide", &R::Wide, &R::Wide, TTypeKind::tkWString),
                      Object<R>("List", &R::List, [](R&, TFixCollection*) {}),
                      Object<R>("Blob", &R::Blob, [](R&, TFixBlob*) {}),
                      Object<R>("Buddy", &R::Buddy, &R::Buddy),
                      Method<R>("OnClick", &R::OnClick,
                                [](R& r, TComponent*, const std::string& n) { r.OnClick = n; }),
                      Variant<R>("Extra", &R::Extra, &R::Extra),
                      Int<R>("Fixed", &R::Fixed, nullptr),
                  },
                  [](TComponent* Owner) -> TComponent* { return new TFixRoot(Owner); },
                  {"ClickHandler"}};
  RegisterClass(std::move(root));
}

// An inline namespace-scope variable initialised by a comma expression runs the registration once
// per program, during static initialisation. That happens before any test looks the classes up.
inline const bool kFixtureRegistered = (RegisterFixtureClasses(), true);

// ---------------------------------------------------------------------------------------
// Hand-made streams.
class Bytes {
 public:
  // Every builder call appends bytes and returns *this, so a stream can be written as one chain.
  Bytes& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Appends the sizeof v bytes of the value's object representation in host byte order.
  template <class T>
  Bytes& raw(T v) {
    std::uint8_t t[sizeof v];
    std::memcpy(t, &v, sizeof v);
    b.insert(b.end(), t, t + sizeof v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return raw(v); }
  Bytes& u32(std::uint32_t v) { return raw(v); }
  Bytes& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A short string.
  Bytes& str(const std::string& s) { return u8(static_cast<unsigned>(s.size())).text(s); }
  Bytes& kind(StreamValueKind k) { return u8(k); }
  Bytes& end() { return u8(svEnd); }
  // A tagged value: the kind byte, then one signed byte.
  Bytes& int8(int v) { return kind(svInt8).raw(static_cast<std::int8_t>(v)); }
  Bytes& ident(const std::string& s) { return kind(svIdent).str(s); }
  Bytes& sstring(const std::string& s) { return kind(svShortString).str(s); }
  // "TPF0" and a root record header.
  Bytes& begin(const std::string& Class = "TFixRoot", const std::string& Name = "Root1") {
    return text("TPF0").str(Class).str(Name);
  }
  Bytes& append(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  std::vector<std::uint8_t> b;
};

// A root record with these property entries and no children.
inline Bytes RootWith(const Bytes& Props) {
  Bytes b;
  b.begin().append(Props).end().end();
  return b;
}

// Hook is installed as the reader's OnError before reading starts, so it is consulted for every
// failure.
inline void ReadRoot(const std::vector<std::uint8_t>& B, TComponent* Root, TReader::TReaderError Hook = nullptr) {
  TBytesStream s(B.data(), static_cast<std::int64_t>(B.size()));
  TReader r(s);
  r.OnError = std::move(Hook);
  r.ReadRootComponent(Root);
}

inline std::vector<std::uint8_t> WriteRoot(TComponent* Root) {
  TMemoryStream s;
  WriteComponent(s, Root);
  return s.Bytes();
}

// A tree with every kind of property set away from its default.
struct SampleTree {
  TFixRoot Root;
  TFixChild* Child1;
  TFixChild* Child2;
  SampleTree() {
    Root.SetName("Root1");
    // The children get Root as their owner through the constructor. The references then point
    // across the tree: Child2 to Child1, Child1 to Root, and Root.Buddy to Child2.
    Child1 = new TFixChild(&Root);
    Child1->SetName("Child1");
    Child2 = new TFixChild(&Root);
    Child2->SetName("Child2");
    Child1->Value = 40000;
    Child1->Tag = -1;
    Child1->Peer = &Root;
    Child2->Peer = Child1;
    Root.Small = -5;
    Root.Color = clRed;
    Root.Letter = 'z';
    Root.Enabled = false;
    Root.Mode = mdFast;
    Root.Options = (1u << opA) | (1u << opC);
    Root.Big = 1LL << 40;
    Root.Ratio = 3.25;
    Root.Scale = 0.5f;
    Root.Money = 123456;
    Root.When = 36526.5;
    Root.Caption = "Привет";
    Root.Wide = "日本";
    Root.Buddy = Child2;
    Root.OnClick = "ClickHandler";
    Root.Extra = {TStreamVariant::TKind::String, 0, 0, "v"};
    // The second line is 300 characters long, more than a one-byte length can hold.
    Root.Lines = {"one", std::string(300, 'x')};
    Root.Blob()->Width = 3;
    Root.Blob()->Data = {1, 2, 3};
    Root.List()->Table = {9, 9, 9, 9};
    // Add returns a TCollectionItem. The cast holds because the collection's factory makes
    // TFixItem objects.
    auto* first = static_cast<TFixItem*>(Root.List()->Add());
    first->Name = "first";
    first->Value = 300;
    first->Blob()->Data = {9};
    // Only the first item gets a nested item, so "Nested" is stored for it and not for the second.
    static_cast<TFixItem*>(first->Nested()->Add())->Value = 7;
    auto* second = static_cast<TFixItem*>(Root.List()->Add());
    second->Name = "second";
    second->Target = Child1;
  }
};

}  // namespace fixture
