// The component stream's shared parts: class registry, identifier maps, the extended
// float format, the resource frame and the whole-stream entry points.
#include "platform/toolkit/Streaming.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "platform/core/CodePage.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// x87 extended: sign bit and 15-bit exponent (bias 16383) in bytes 8-9, a 64-bit mantissa
// with an explicit integer bit in bytes 0-7.

double ExtendedToDouble(const std::uint8_t Bytes[10]) {
  // The mantissa is little-endian, with byte 7 as its top, so shifting from byte 7 down to byte 0
  // builds it.
  std::uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | Bytes[i];
  unsigned se = static_cast<unsigned>(Bytes[8]) | (static_cast<unsigned>(Bytes[9]) << 8);
  bool neg = (se & 0x8000) != 0;
  int exp = static_cast<int>(se & 0x7FFF);
  double v;
  if (exp == 0x7FFF) {
    // Infinity and NaN share the top exponent. Shifting out the explicit integer bit leaves only
    // the fraction, which is zero for infinity.
    v = (mant << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  } else {
    // Denormals (exp 0) use the minimum exponent; ldexp underflows them to 0 as they must.
    int e = (exp == 0 ? 1 : exp) - 16383 - 63;
    // The mantissa holds 63 fraction bits after its integer bit, hence the extra -63. For example,
    // 1.0 is stored as exponent 16383 and mantissa 2^63, giving ldexp(2^63, -63) = 1. The cast to
    // double rounds away the low bits that do not fit.
    v = std::ldexp(static_cast<double>(mant), e);
  }
  return neg ? -v : v;
}

void DoubleToExtended(double Value, std::uint8_t Bytes[10]) {
  std::uint64_t mant = 0;
  // signbit keeps the sign of -0.0 and of negative NaN and infinity.
  unsigned se = std::signbit(Value) ? 0x8000 : 0;
  if (std::isnan(Value)) {
    se |= 0x7FFF;
    // Sets the integer bit and the top fraction bit, with the rest zero.
    mant = 0xC000000000000000ull;
  } else if (std::isinf(Value)) {
    se |= 0x7FFF;
    // Only the integer bit is set, which is the infinity form.
    mant = 0x8000000000000000ull;
  } else if (Value != 0) {
    int e = 0;
    double m = std::frexp(std::fabs(Value), &e);  // m in [0.5, 1): exact in 64 bits
    // frexp normalizes double denormals too, so the integer bit is always set for any non-zero
    // value. Zero leaves both mantissa and exponent at 0.
    mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
    // m * 2^e equals mant * 2^(e - 64), and the format reads mant * 2^(E - 16383 - 63), so E = e -
    // 1 + 16383. For 1.0, frexp gives 0.5 with e = 1, so mant is 2^63 and E is 16383.
    se |= static_cast<unsigned>(e - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<std::uint8_t>(mant >> (8 * i));
  Bytes[8] = static_cast<std::uint8_t>(se);
  Bytes[9] = static_cast<std::uint8_t>(se >> 8);
}

std::string Utf16ToUtf8(const std::u16string& Text) {
  std::string out;
  // Each UTF-16 unit gives at least one byte, so the input size is a lower bound.
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view Text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < Text.size()) {
    char32_t c = DecodeUtf8(Text, i);
    // Code points above the 16-bit range are split into a surrogate pair, the inverse of the join
    // in Utf16ToUtf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Identifier maps.

bool IdentToInt(std::string_view Ident, std::int32_t& Value, const TIdentMap& Map) {
  // A linear scan in which names match without regard to case and the first matching entry wins.
  for (const auto& e : Map)
    if (SameText(e.Name, Ident)) {
      Value = e.Value;
      return true;
    }
  return false;
}

bool IntToIdent(std::int32_t Value, std::string& Ident, const TIdentMap& Map) {
  // A value listed under two names maps back to the first of them.
  for (const auto& e : Map)
    if (e.Value == Value) {
      Ident = e.Name;
      return true;
    }
  return false;
}

const TIdentMap& ColorIdents() {
  static const TIdentMap map = [] {
    TIdentMap m = {
        {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"},     {clOlive, "clOlive"},
        {clNavy, "clNavy"},   {clPurple, "clPurple"}, {clTeal, "clTeal"},       {clGray, "clGray"},
        {clSilver, "clSilver"}, {clRed, "clRed"},     {clLime, "clLime"},       {clYellow, "clYellow"},
        {clBlue, "clBlue"},   {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},     {clWhite, "clWhite"},
    };
    // Listed in index order: the name at position i stands for clSystemColor | i, so reordering
    // the list changes which colour each name means.
    static const char* const system[] = {
        "clScrollBar",     "clBackground",     "clActiveCaption", "clInactiveCaption",    "clMenu",
        "clWindow",        "clWindowFrame",    "clMenuText",      "clWindowText",         "clCaptionText",
        "clActiveBorder",  "clInactiveBorder", "clAppWorkSpace",  "clHighlight",          "clHighlightText",
        "clBtnFace",       "clBtnShadow",      "clGrayText",      "clBtnText",            "clInactiveCaptionText",
        "clBtnHighlight",  "cl3DDkShadow",     "cl3DLight",       "clInfoText",           "clInfoBk",
    };
    for (int i = 0; i < static_cast<int>(std::size(system)); ++i) m.push_back({clSystemColor | i, system[i]});
    m.push_back({clNone, "clNone"});
    m.push_back({clDefault, "clDefault"});
    return m;
  }();
  return map;
}

bool ColorToIdent(TColor Color, std::string& Ident) { return IntToIdent(Color, Ident, ColorIdents()); }
bool IdentToColor(std::string_view Ident, TColor& Color) { return IdentToInt(Ident, Color, ColorIdents()); }

// The name's position is the enumeration's ordinal; -1 means the name is unknown.
int TEnumInfo::ValueOf(std::string_view Name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], Name)) return static_cast<int>(i);
  return -1;
}

const TEnumInfo& BooleanEnum() {
  static const TEnumInfo info{{"False", "True"}};
  return info;
}

bool TPropInfo::HasSetter() const {
  switch (Kind) {
    case TTypeKind::tkFloat:
    case TTypeKind::tkSingle:
    // Float, single and date properties all write through SetFloat.
    case TTypeKind::tkDate: return static_cast<bool>(SetFloat);
    case TTypeKind::tkString:
    case TTypeKind::tkWString: return static_cast<bool>(SetStr);
    case TTypeKind::tkClass: return static_cast<bool>(SetObj);
    case TTypeKind::tkMethod: return static_cast<bool>(SetMethod);
    case TTypeKind::tkVariant: return static_cast<bool>(SetVar);
    // Every other kind writes through SetOrd.
    default: return static_cast<bool>(SetOrd);
  }
}

// ---------------------------------------------------------------------------------------
// Class registry, keyed by class name without regard to case. The key is the folded name,
// so that a look-up (one for every property read) folds only the name it is given.

namespace {
using Registry = std::map<std::string, std::unique_ptr<TClassInfo>>;

std::string RegistryKey(std::string_view Name) { return AnsiLowerCase(Name); }

Registry& Classes() {
  static Registry reg = [] {
    Registry r;
    TClassInfo comp;
    comp.Name = "TComponent";
    // The name is part of the record header, so it is never stored as a property.
    comp.Props.push_back(props::NotStored(props::String<TComponent>(
        "Name", [](TComponent& c) { return c.Name(); },
        [](TComponent& c, const std::string& n) {
          // The check runs before the rename, so an invalid or duplicate name throws and leaves
          // the old name in place.
          ValidateRename(&c, n);
          c.SetName(n);
        })));
    comp.Props.push_back(props::Int<TComponent>(
        "Tag", [](TComponent& c) { return static_cast<std::int32_t>(c.Tag); },
        [](TComponent& c, std::int64_t v) { c.Tag = static_cast<std::int32_t>(v); }, 0));
    std::string key = RegistryKey(comp.Name);
    r.emplace(std::move(key), std::make_unique<TClassInfo>(std::move(comp)));
    return r;
  }();
  return reg;
}
}  // namespace

void RegisterClass(TClassInfo Info) {
  auto& reg = Classes();
  std::string key = RegistryKey(Info.Name);
  auto it = reg.find(key);
  if (it != reg.end()) {
    *it->second = std::move(Info);  // keeps pointers handed out earlier valid
    return;
  }
  reg.emplace(std::move(key), std::make_unique<TClassInfo>(std::move(Info)));
}

void UnRegisterClass(std::string_view Name) {
  auto& reg = Classes();
  auto it = reg.find(RegistryKey(Name));
  // Erasing destroys the record, so pointers that GetClass returned for that name must not be used
  // afterwards.
  if (it != reg.end()) reg.erase(it);
}

const TClassInfo* GetClass(std::string_view Name) {
  auto& reg = Classes();
  auto it = reg.find(RegistryKey(Name));
  // An unknown name gives nullptr; FindClass is the form that throws.
  return it == reg.end() ? nullptr : it->second.get();
}

const TClassInfo& FindClass(std::string_view Name) {
  const TClassInfo* info = GetClass(Name);
  if (!info) throw EClassNotFound(Format("Class %s not found", std::string(Name)));
  return *info;
}

std::vector<const TPropInfo*> GetPropList(const TPersistent* Instance) {
  // Ancestors first; the chain is bounded so that a table naming itself cannot loop.
  std::vector<const TClassInfo*> chain;
  const TClassInfo* info = GetClass(Instance->ClassName());
  // A parent name that is not registered ends the chain there.
  while (info && chain.size() < 64) {
    chain.push_back(info);
    info = info->ParentName.empty() ? nullptr : GetClass(info->ParentName);
  }
  std::vector<const TPropInfo*> list;
  // Walking the chain backward puts the root class's properties first, followed by each
  // descendant's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Props) list.push_back(&p);
  return list;
}

const TPropInfo* GetPropInfo(const TPersistent* Instance, std::string_view Name) {
  for (const TPropInfo* p : GetPropList(Instance))
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

bool IsValidIdent(std::string_view Ident) {
  // ASCII only: letters and underscore may start the name, and digits may follow.
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (Ident.empty() || !alpha(Ident[0])) return false;
  for (char c : Ident)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void ValidateRename(TComponent* Component, const std::string& NewName) {
  // An empty name passes without checks.
  if (NewName.empty()) return;
  if (!IsValidIdent(NewName)) throw EComponentError(Format("'%s' is not a valid component name", NewName));
  if (TComponent* owner = Component->Owner()) {
    TComponent* other = owner->FindComponent(NewName);
    // Renaming a component to its own current name passes, since the match found is the component
    // itself.
    if (other && other != Component) throw EComponentError(Format("A component named %s already exists", NewName));
  }
}

// ---------------------------------------------------------------------------------------
// Global components.

namespace {
std::vector<std::pair<int, TFindGlobalComponent>>& GlobalFinders() {
  static std::vector<std::pair<int, TFindGlobalComponent>> finders;
  return finders;
}
}  // namespace

int RegisterFindGlobalComponent(TFindGlobalComponent Proc) {
  // Handles start at 1 and only grow, so a handle once unregistered is never given out again
  // during the run.
  static int next = 0;
  GlobalFinders().emplace_back(++next, std::move(Proc));
  return next;
}

void UnregisterFindGlobalComponent(int Handle) {
  auto& f = GlobalFinders();
  for (auto it = f.begin(); it != f.end(); ++it)
    if (it->first == Handle) {
      f.erase(it);
      return;
    }
}

TComponent* FindGlobalComponent(std::string_view Name) {
  for (auto& [handle, proc] : GlobalFinders())
    if (TComponent* c = proc(Name)) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Whole streams and resources.

TComponent* ReadComponent(TStream& Stream, TComponent* Root) {
  TReader reader(Stream);
  return reader.ReadRootComponent(Root);
}

void WriteComponent(TStream& Stream, TComponent* Root) {
  TWriter writer(Stream);
  writer.WriteRootComponent(Root);
  // Flushing makes the buffered bytes reach the stream before the caller reads its position;
  // WriteComponentRes works out the size from that position.
  writer.FlushBuffer();
}

namespace {
constexpr int kMaxResNameLength = 63;
constexpr std::uint16_t kRtRcData = 10;
constexpr std::uint16_t kResMemoryFlags = 0x1030;
}  // namespace

void ReadResHeader(TStream& Stream) {
  std::int64_t start = Stream.Position();
  std::uint8_t header[79];
  // A short read at the stream's end is accepted, as long as the name's NUL is within what came
  // in.
  std::int64_t got = Stream.Read(header, sizeof header);
  if (got < 3 || header[0] != 0xFF || (header[1] | (header[2] << 8)) != kRtRcData)
    throw EInvalidImage("Invalid stream format");
  // The name's NUL must lie within what was read and within the 63-character limit.
  std::int64_t last = std::min<std::int64_t>(got - 1, 3 + kMaxResNameLength);
  // The name starts at byte 3. For "TFORM1" the NUL is at byte 9, and the stream is left at start
  // + 16, where the component data begins.
  std::int64_t nul = 3;
  while (nul <= last && header[nul] != 0) ++nul;
  if (nul > last) throw EInvalidImage("Invalid stream format");
  // Name length + 10: the NUL, the flags and the size follow the name; none is checked.
  Stream.SetPosition(start + (nul - 3) + 10);
}

TComponent* ReadComponentRes(TStream& Stream, TComponent* Root) {
  ReadResHeader(Stream);
  return ReadComponent(Stream, Root);
}

void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent* Root) {
  // Upper-cased after conversion, so the name is stored as CP1251 bytes, then cut to 63 bytes.
  std::string name = UpperCase(Utf8ToCp1251(ResName));
  if (name.size() > kMaxResNameLength) name.resize(kMaxResNameLength);
  std::string header;
  header += '\xFF';
  header += static_cast<char>(kRtRcData & 0xFF);
  header += static_cast<char>(kRtRcData >> 8);
  header += name;
  header += '\0';
  header += static_cast<char>(kResMemoryFlags & 0xFF);
  header += static_cast<char>(kResMemoryFlags >> 8);
  header.append(4, '\0');  // the size, filled in below
  Stream.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
  // The size field is the last 4 bytes written; its place is remembered so the field can be
  // patched once the data length is known.
  std::int64_t sizePos = Stream.Position() - 4;
  WriteComponent(Stream, Root);
  std::int64_t end = Stream.Position();
  // The size counts only the component data after the field, not the header.
  std::int64_t size = end - sizePos - 4;
  if (size > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    throw EWriteError("Stream write error");
  std::uint8_t le[4];
  // The size is stored little-endian.
  for (int i = 0; i < 4; ++i) le[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (8 * i));
  Stream.SetPosition(sizePos);
  Stream.WriteBuffer(le, 4);
  // Returning to the end leaves the stream positioned after the resource.
  Stream.SetPosition(end);
}

TComponent* ReadComponentResFile(std::string_view FileName, TComponent* Root) {
  // Other users may read the file but not write to it while it is open here.
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  return ReadComponentRes(file, Root);
}

void WriteComponentResFile(std::string_view FileName, TComponent* Root) {
  TMemoryStream mem;
  // The resource is named after the root's class, and the whole resource is built in memory before
  // SaveToFile is called.
  WriteComponentRes(mem, Root->ClassName(), Root);
  mem.SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------------
// TFiler

TFiler::TFiler(TStream& Stream) : FStream(Stream), FBuffer(kBufferSize) {}

}  // namespace platform
