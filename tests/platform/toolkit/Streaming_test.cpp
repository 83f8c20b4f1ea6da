// Component streams: value encodings, the resource frame, and whole trees written and read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "NamedPipe.h"
#include "StreamingFixture.h"
#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"

namespace {
using namespace platform;
using namespace fixture;
using ::testing::HasSubstr;

// Runs Write against a fresh writer over a memory stream and returns every byte it produced. The
// flush and the end of the writer's scope both come before s.Bytes() is taken, so nothing the
// writer still holds is left out of the result.
std::vector<std::uint8_t> Written(const std::function<void(TWriter&)>& Write) {
  TMemoryStream s;
  {
    TWriter w(s);
    Write(w);
    w.FlushBuffer();
  }
  return s.Bytes();
}

// Byte-wise substring search. Needle is a std::string, so it may carry NULs or bytes above 0x7F,
// which is why callers build it from escapes or from a Bytes buffer.
bool Contains(const std::vector<std::uint8_t>& Hay, const std::string& Needle) {
  std::vector<std::uint8_t> needle(Needle.begin(), Needle.end());
  return std::search(Hay.begin(), Hay.end(), needle.begin(), needle.end()) != Hay.end();
}

// ---------------------------------------------------------------------------------------

TEST(StreamValues, IntegersTakeTheSmallestKindAndReadBack) {
  // Each case gives a value, the kind byte the writer must choose, and the total size, which is
  // one kind byte plus the payload. For example, 128 is outside the int8 range -128..127, so it
  // takes svInt16 and three bytes, while -128 still fits in two.
  struct Case {
    std::int64_t Value;
    StreamValueKind Kind;
    std::size_t Size;
  };
  // INT32_MAX + 1LL is computed in 64 bits, giving the first positive value that needs svInt64.
  const Case cases[] = {
      {0, svInt8, 2},          {127, svInt8, 2},        {-128, svInt8, 2},
      {128, svInt16, 3},       {-129, svInt16, 3},      {32767, svInt16, 3},
      {-32768, svInt16, 3},    {32768, svInt32, 5},     {40000, svInt32, 5},
      {-32769, svInt32, 5},    {INT32_MAX, svInt32, 5}, {INT32_MIN, svInt32, 5},
      {INT32_MAX + 1LL, svInt64, 9}, {INT64_MIN, svInt64, 9},
  };
  // Every value is also read back through ReadInt64, so the reader must widen each smaller kind
  // with its sign: -129 and INT32_MIN come back negative.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    auto b = Written([&](TWriter& w) { w.WriteInteger(c.Value); });
    ASSERT_EQ(b.size(), c.Size);
    EXPECT_EQ(b[0], c.Kind);
    TBytesStream s(b.data(), static_cast<std::int64_t>(b.size()));
    TReader r(s);
    EXPECT_EQ(r.ReadInt64(), c.Value);
  }
}

// Each case pins the exact bytes written and then reads them back with the matching reader call,
// so a change to any kind tag or payload layout fails here. The identifier cases show that False,
// True, Null and nil are matched in any case, stored as a single kind byte, and read back in one
// fixed spelling.
TEST(StreamValues, EachKindHasItsLayout) {
  struct Case {
    const char* Name;
    std::function<void(TWriter&)> Write;
    std::vector<std::uint8_t> Bytes;
    std::function<void(TReader&)> Check;
  };
  const Case cases[] = {
      {"true", [](TWriter& w) { w.WriteBoolean(true); }, {9}, [](TReader& r) { EXPECT_TRUE(r.ReadBoolean()); }},
      {"false", [](TWriter& w) { w.WriteBoolean(false); }, {8}, [](TReader& r) { EXPECT_FALSE(r.ReadBoolean()); }},
      {"char", [](TWriter& w) { w.WriteChar('x'); }, {6, 1, 'x'}, [](TReader& r) { EXPECT_EQ(r.ReadChar(), 'x'); }},
      {"extended", [](TWriter& w) { w.WriteFloat(1.0); }, {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F},
       [](TReader& r) { EXPECT_EQ(r.ReadFloat(), 1.0); }},
      {"single", [](TWriter& w) { w.WriteSingle(1.5f); }, {15, 0, 0, 0xC0, 0x3F},
       [](TReader& r) { EXPECT_EQ(r.ReadSingle(), 1.5f); }},
      {"currency", [](TWriter& w) { w.WriteCurrency(12345); }, {16, 0x39, 0x30, 0, 0, 0, 0, 0, 0},
       [](TReader& r) { EXPECT_EQ(r.ReadCurrency(), 12345); }},
      {"date", [](TWriter& w) { w.WriteDate(2.0); }, {17, 0, 0, 0, 0, 0, 0, 0, 0x40},
       [](TReader& r) { EXPECT_EQ(r.ReadDate(), 2.0); }},
      {"short string in CP1251", [](TWriter& w) { w.WriteString("aЖ"); }, {6, 2, 'a', 0xC6},
       [](TReader& r) { EXPECT_EQ(r.ReadString(), "aЖ"); }},
      {"wide string", [](TWriter& w) { w.WriteWideString("Ж😀"); }, {18, 3, 0, 0, 0, 0x16, 0x04, 0x3D, 0xD8, 0x00, 0xDE},
       [](TReader& r) { EXPECT_EQ(r.ReadWideString(), "Ж😀"); }},
      {"ident", [](TWriter& w) { w.WriteIdent("clRed"); }, {7, 5, 'c', 'l', 'R', 'e', 'd'},
       [](TReader& r) { EXPECT_EQ(r.ReadIdent(), "clRed"); }},
      {"ident False", [](TWriter& w) { w.WriteIdent("FALSE"); }, {8}, [](TReader& r) { EXPECT_EQ(r.ReadIdent(), "False"); }},
      {"ident True", [](TWriter& w) { w.WriteIdent("true"); }, {9}, [](TReader& r) { EXPECT_EQ(r.ReadIdent(), "True"); }},
      {"ident Null", [](TWriter& w) { w.WriteIdent("null"); }, {0}, [](TReader& r) { EXPECT_EQ(r.ReadIdent(), "Null"); }},
      {"ident nil", [](TWriter& w) { w.WriteIdent("NIL"); }, {13}, [](TReader& r) { EXPECT_EQ(r.ReadIdent(), "nil"); }},
      {"list", [](TWriter& w) { w.WriteListBegin(); w.WriteInteger(1); w.WriteListEnd(); }, {1, 2, 1, 0},
       [](TReader& r) { r.ReadListBegin(); EXPECT_EQ(r.ReadInteger(), 1); EXPECT_TRUE(r.EndOfList()); r.ReadListEnd(); }},
      {"binary", [](TWriter& w) { w.WriteBinary([](TStream& s) { s.WriteBuffer("ab", 2); }); }, {10, 2, 0, 0, 0, 'a', 'b'},
       [](TReader& r) {
         // The binary block is read piece by piece rather than as one value. First comes the kind,
         // then a 32-bit length of 2, then the two payload bytes as one 16-bit value whose low
         // byte is 'a', the first byte written.
         EXPECT_EQ(r.ReadValue(), svBinary);
         EXPECT_EQ(r.ReadRaw<std::uint32_t>(), 2u);
         EXPECT_EQ(r.ReadRaw<std::uint16_t>(), 'a' | 'b' << 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = Written(c.Write);
    EXPECT_EQ(b, c.Bytes);
    TBytesStream s(b.data(), static_cast<std::int64_t>(b.size()));
    TReader r(s);
    c.Check(r);
  }
}

TEST(StreamValues, StringsOf256BytesBecomeLongStrings) {
  // 255 bytes is the longest short string: one kind byte, one length byte, then the text, 257
  // bytes in all.
  auto shortOne = Written([](TWriter& w) { w.WriteString(std::string(255, 's')); });
  ASSERT_EQ(shortOne.size(), 2u + 255u);
  EXPECT_EQ(shortOne[0], svShortString);
  EXPECT_EQ(shortOne[1], 255);
  // At 256 the length no longer fits one byte, so the kind switches to svLongString and the length
  // takes four bytes, 0,1,0,0 for 256, giving a five-byte header.
  auto longOne = Written([](TWriter& w) { w.WriteString(std::string(256, 'l')); });
  ASSERT_EQ(longOne.size(), 5u + 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(longOne.begin(), longOne.begin() + 5),
            (std::vector<std::uint8_t>{svLongString, 0, 1, 0, 0}));
  TBytesStream s(longOne.data(), static_cast<std::int64_t>(longOne.size()));
  TReader r(s);
  EXPECT_EQ(r.ReadString(), std::string(256, 'l'));
}

TEST(StreamValues, ExtendedConvertsExactlyFromDoubleAndSaturatesBack) {
  // The round trips include -0.0, the smallest subnormal, max and infinity. EXPECT_EQ treats 0.0
  // and -0.0 as equal, so the sign is checked separately with signbit.
  for (double v : {0.0, -0.0, 1.0, -2.5, 1e300, -1e-300, 4.9e-324, std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::infinity(), 3.141592653589793}) {
    std::uint8_t b[10];
    DoubleToExtended(v, b);
    double back = ExtendedToDouble(b);
    EXPECT_EQ(back, v);
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // NaN never compares equal to itself, so only its NaN-ness is checked after the round trip.
  std::uint8_t nan[10];
  DoubleToExtended(std::nan(""), nan);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
  // Beyond double's range: exponent 16383 + 2000 overflows, 16383 - 2000 underflows.
  std::uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCF, 0x46};
  EXPECT_EQ(ExtendedToDouble(huge), std::numeric_limits<double>::infinity());
  std::uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x2F, 0x38};
  EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
}

// ---------------------------------------------------------------------------------------
// Reading by property type.

TEST(StreamProperties, ValuesConvertByPropertyType) {
  struct Case {
    const char* Name;
    Bytes Props;
    std::function<void(TFixRoot&)> Check;
  };
  // Each case writes one property name and one value into a root record and checks the field it
  // lands in, so the reader must convert by the target property's type rather than by the stored
  // kind. An int8 5 read into Money becomes 50000, an int16 0xFFFE read into Small becomes -2, and
  // the set lists opC before opA, ended by an empty name, yet yields the mask 0b101.
  const Case cases[] = {
      {"Tag from the component's own table", Bytes().str("Tag").int8(9), [](TFixRoot& r) { EXPECT_EQ(r.Tag, 9); }},
      {"integer from int16", Bytes().str("Small").kind(svInt16).u16(0xFFFE), [](TFixRoot& r) { EXPECT_EQ(r.Small, -2); }},
      {"colour identifier, any case", Bytes().str("Color").ident("CLNONE"), [](TFixRoot& r) { EXPECT_EQ(r.Color, clNone); }},
      {"system colour", Bytes().str("Color").ident("clBtnFace"),
       [](TFixRoot& r) { EXPECT_EQ(static_cast<std::uint32_t>(r.Color), 0x8000000Fu); }},
      {"char", Bytes().str("Letter").sstring("q"), [](TFixRoot& r) { EXPECT_EQ(r.Letter, 'q'); }},
      {"boolean from svFalse", Bytes().str("Enabled").kind(svFalse), [](TFixRoot& r) { EXPECT_FALSE(r.Enabled); }},
      {"boolean from identifier", Bytes().str("Enabled").ident("false"), [](TFixRoot& r) { EXPECT_FALSE(r.Enabled); }},
      {"enumeration", Bytes().str("Mode").ident("mdslow"), [](TFixRoot& r) { EXPECT_EQ(r.Mode, mdSlow); }},
      {"set", Bytes().str("Options").kind(svSet).str("opC").str("opA").str(""),
       [](TFixRoot& r) { EXPECT_EQ(r.Options, 0b101u); }},
      {"int64 from int8", Bytes().str("Big").int8(-3), [](TFixRoot& r) { EXPECT_EQ(r.Big, -3); }},
      {"int64", Bytes().str("Big").kind(svInt64).raw<std::int64_t>(1LL << 40), [](TFixRoot& r) { EXPECT_EQ(r.Big, 1LL << 40); }},
      {"float from integer", Bytes().str("Ratio").int8(3), [](TFixRoot& r) { EXPECT_EQ(r.Ratio, 3.0); }},
      {"single from integer", Bytes().str("Scale").int8(-2), [](TFixRoot& r) { EXPECT_EQ(r.Scale, -2.0f); }},
      {"currency from integer is scaled", Bytes().str("Money").int8(5), [](TFixRoot& r) { EXPECT_EQ(r.Money, 50000); }},
      {"date from integer", Bytes().str("When").int8(7), [](TFixRoot& r) { EXPECT_EQ(r.When, 7.0); }},
      {"long string from CP1251", Bytes().str("Caption").kind(svLongString).u32(2).u8(0xC6).u8(0xE6),
       [](TFixRoot& r) { EXPECT_EQ(r.Caption, "Жж"); }},
      {"wide string from a short string", Bytes().str("Wide").sstring("w"), [](TFixRoot& r) { EXPECT_EQ(r.Wide, "w"); }},
      {"event", Bytes().str("OnClick").ident("clickhandler"), [](TFixRoot& r) { EXPECT_EQ(r.OnClick, "clickhandler"); }},
      {"nil event", Bytes().str("OnClick").kind(svNil), [](TFixRoot& r) { EXPECT_EQ(r.OnClick, ""); }},
      {"variant Null", Bytes().str("Extra").kind(svEnd),
       [](TFixRoot& r) { EXPECT_EQ(r.Extra.Kind, TStreamVariant::TKind::Null); }},
      {"dotted path into a sub-object", Bytes().str("Blob.Width").int8(9), [](TFixRoot& r) { EXPECT_EQ(r.Blob()->Width, 9); }},
      {"dotted path to a collection's defined property", Bytes().str("List.Table").kind(svBinary).u32(4).u32(0x04030201),
       [](TFixRoot& r) { EXPECT_EQ(r.List()->Table, (std::vector<std::uint8_t>{1, 2, 3, 4})); }},
      {"defined name in any case", Bytes().str("blob.DATA").kind(svBinary).u32(1).u8(7),
       [](TFixRoot& r) { EXPECT_EQ(r.Blob()->Data, (std::vector<std::uint8_t>{7})); }},
  };
  // A fresh root for each case, so no value set by one case can make another pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixRoot root;
    ReadRoot(RootWith(c.Props).b, &root);
    c.Check(root);
  }
}

TEST(StreamProperties, VariantsKeepTheirKind) {
  using K = TStreamVariant::TKind;
  // Each variant is written out of one root, read into another and compared whole, so kind and
  // payload must both survive. Currency and Boolean appear twice, covering both a zero and a
  // non-zero payload.
  const TStreamVariant cases[] = {
      {K::Null, 0, 0, ""},          {K::Integer, -70000, 0, ""}, {K::Int64, 1LL << 50, 0, ""},
      {K::Double, 0, 2.5, ""},      {K::Single, 0, 0.25, ""},    {K::Currency, 0, 0, ""},
      {K::Currency, 15000, 0, ""},  {K::Date, 0, 40000.5, ""},   {K::String, 0, 0, "текст"},
      {K::WideString, 0, 0, "wide"}, {K::Boolean, 1, 0, ""},     {K::Boolean, 0, 0, ""},
  };
  for (const TStreamVariant& v : cases) {
    SCOPED_TRACE(static_cast<int>(v.Kind));
    TFixRoot a;
    a.Extra = v;
    TFixRoot b;
    ReadRoot(WriteRoot(&a), &b);
    EXPECT_EQ(b.Extra, v);
  }
}

TEST(StreamProperties, DefaultsAreLeftOut) {
  TFixRoot root;
  root.SetName("Root1");
  Bytes expected;
  // Only the collection, which has no default, is written.
  expected.begin().str("List").kind(svCollection).end().end().end();
  // Compared byte for byte, so a default value written for any property, or any change in the end
  // markers, breaks this check.
  EXPECT_EQ(WriteRoot(&root), expected.b);
}

TEST(StreamProperties, ColoursAreWrittenAsIdentifiersWhenTheyHaveOne) {
  struct Case {
    TColor Color;
    Bytes Value;
  };
  // A colour with a known identifier is written as that identifier; one without, like 0x123456,
  // falls back to svInt32 with the raw value.
  const Case cases[] = {
      {clRed, Bytes().ident("clRed")},
      {clBtnFace, Bytes().ident("clBtnFace")},
      {clDefault, Bytes().ident("clDefault")},
      {0x123456, Bytes().kind(svInt32).u32(0x123456)},
  };
  for (const Case& c : cases) {
    TFixRoot root;
    root.Color = c.Color;
    Bytes expected;
    expected.str("Color").append(c.Value);
    // expected is the property name followed by its value bytes, searched for within the whole
    // written root, since other properties surround it.
    EXPECT_TRUE(Contains(WriteRoot(&root), std::string(expected.b.begin(), expected.b.end()))) << c.Color;
  }
}

// ---------------------------------------------------------------------------------------
// Binary blocks.

// Blob.Data holding the bytes 1 to 5, then Small = -7.
Bytes BlockOfFive() {
  return Bytes().str("Blob.Data").kind(svBinary).u32(5).u8(1).u8(2).u8(3).u8(4).u8(5).str("Small").int8(-7);
}

// The block's stream holds the block and nothing else, whatever its reader does with it,
// and reading goes on just after the block.
TEST(StreamBinary, ABlockIsItsOwnStreamAndReadingGoesOnAfterIt) {
  using Seen = std::vector<std::uint8_t>;
  // Up to N bytes from where the stream stands.
  auto take = [](TStream& S, std::int64_t N) {
    // Sizes the buffer to N, reads, then shrinks it to what Read returned. A negative return is
    // clamped to zero, so the result is simply empty.
    Seen out(static_cast<std::size_t>(N));
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(S.Read(out.data(), N), 0)));
    return out;
  };
  auto join = [](Seen A, const Seen& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  struct Case {
    const char* Name;
    std::function<Seen(TStream&)> Read;
    Seen Expected;
  };
  // The block's stream reports a size of 5 and starts at 0 rather than at the block's offset in
  // the file. Reads past its end stop at 5 bytes, soEnd counts from the block's own end, and
  // positions -1 and 5 both yield nothing.
  const Case cases[] = {
      {"size and start", [](TStream& S) { return Seen{std::uint8_t(S.Size()), std::uint8_t(S.Position())}; }, {5, 0}},
      {"nothing read", [](TStream&) { return Seen{}; }, {}},
      {"part of it", [&](TStream& S) { return take(S, 2); }, {1, 2}},
      {"more than it holds", [&](TStream& S) { return take(S, 100); }, {1, 2, 3, 4, 5}},
      {"back and again",
       [&](TStream& S) {
         Seen first = take(S, 3);
         S.SetPosition(1);
         return join(first, take(S, 2));
       },
       {1, 2, 3, 2, 3}},
      {"from the end",
       [&](TStream& S) {
         S.Seek(-2, TSeekOrigin::soEnd);
         return take(S, 9);
       },
       {4, 5}},
      {"before and after it",
       [&](TStream& S) {
         S.SetPosition(-1);
         Seen before = take(S, 1);
         S.SetPosition(5);
         return join(before, take(S, 1));
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixRoot root;
    Seen seen;
    // OnRead receives the block's stream; what it reads is kept for the comparison after the tree
    // is read.
    root.Blob()->OnRead = [&](TStream& S) { seen = c.Read(S); };
    ReadRoot(RootWith(BlockOfFive()).b, &root);
    EXPECT_EQ(seen, c.Expected);
    // Small follows the block in BlockOfFive. Reading it as -7 in every case shows the outer
    // reader resumed right after the five bytes, however much or little OnRead consumed.
    EXPECT_EQ(root.Small, -7);
  }
}

// A large block goes from the stream straight into the memory its reader gives, with no
// copy of the whole block made first.
TEST(StreamBinary, ALargeBlockIsReadStraightIntoItsReader) {
  // Wraps the source stream to record the destination pointer of every Read call made on it.
  class TRecordingStream : public TBytesStream {
   public:
    using TBytesStream::TBytesStream;
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
      Targets.push_back(static_cast<std::uint8_t*>(Buffer));
      return TBytesStream::Read(Buffer, Count);
    }
    std::vector<std::uint8_t*> Targets;
  };
  // 100000 bytes with a varying pattern, so a missing, doubled or shifted chunk changes the
  // comparison.
  std::vector<std::uint8_t> block(100000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  Bytes props = Bytes().str("Blob.Data").kind(svBinary).u32(static_cast<std::uint32_t>(block.size()));
  props.b.insert(props.b.end(), block.begin(), block.end());
  const Bytes bytes = RootWith(props.str("Small").int8(3));

  TFixRoot root;
  std::vector<std::uint8_t>& data = root.Blob()->Data;
  // data is sized before reading because OnRead fills its storage directly with ReadBuffer.
  data.resize(block.size());
  root.Blob()->OnRead = [&](TStream& S) { S.ReadBuffer(data.data(), S.Size()); };
  TRecordingStream source(bytes.b.data(), static_cast<std::int64_t>(bytes.b.size()));
  TReader reader(source);
  reader.ReadRootComponent(&root);
  EXPECT_EQ(data, block);
  EXPECT_EQ(root.Small, 3);
  // A Read aimed strictly inside data, past its first byte, means the source stream wrote part of
  // the block straight into the reader's memory rather than into a separate copy.
  EXPECT_TRUE(std::any_of(source.Targets.begin(), source.Targets.end(), [&](std::uint8_t* t) {
    return t > data.data() && t < data.data() + data.size();
  }));
}

// Bytes that the stream holds a share of are lent where they lie, through the reader and a
// binary block's stream, and stay valid for as long as the borrower keeps them.
TEST(StreamBinary, BytesHeldInAShareAreLentWhereTheyLie) {
  using Seen = std::vector<std::uint8_t>;
  // file is a whole root record, and block is the offset of the five data bytes within it, found
  // by searching for their values.
  const Seen file = RootWith(BlockOfFive()).b;
  const Seen data{1, 2, 3, 4, 5};
  const std::ptrdiff_t block = std::search(file.begin(), file.end(), data.begin(), data.end()) - file.begin();
  // Reads everything from the stream's current position to its end.
  auto rest = [](TStream& S) {
    Seen out(static_cast<std::size_t>(S.Size() - S.Position()));
    S.ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    return out;
  };
  struct Case {
    const char* Name;
    bool Shared;      // the source holds a share of its bytes
    std::int64_t At;  // where in the block the borrower asks
    std::int64_t Count;
    std::ptrdiff_t Lent;  // where the lent bytes lie in the file; -1: none lent
    Seen After;           // the block read on from there
  };
  // With a share, Lend returns a pointer into the source bytes and advances the position, so
  // lending 3 from 0 leaves {4, 5} to read. Asking for 5 from 1, beyond the 4 bytes left, lends
  // nothing and leaves the position at 1. A source without a share also lends nothing.
  const Case cases[] = {
      {"from the start", true, 0, 3, block, {4, 5}},
      {"from within", true, 2, 3, block + 2, {}},
      {"more than the block holds", true, 1, 5, -1, {2, 3, 4, 5}},
      {"bytes the source holds no share of", false, 0, 3, -1, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new shared copy for each case, so each case's ownership checks start from one owner.
    auto bytes = std::make_shared<const Seen>(file);
    const std::weak_ptr<const Seen> watch = bytes;
    std::shared_ptr<const std::uint8_t> lent;
    Seen after;
    TFixRoot root;
    root.Blob()->OnRead = [&](TStream& S) {
      S.SetPosition(c.At);
      lent = S.Lend(c.Count);
      after = rest(S);
    };
    {
      std::unique_ptr<TStream> source;
      if (c.Shared) {
        // The aliasing shared_ptr constructor points at the vector's data while sharing ownership
        // of the vector itself, so a share lent from it keeps the whole vector alive.
        source = std::make_unique<TSharedBytesStream>(std::shared_ptr<const std::uint8_t>(bytes, bytes->data()),
                                                      static_cast<std::int64_t>(file.size()));
      } else {
        source = std::make_unique<TBytesStream>(bytes->data(), static_cast<std::int64_t>(file.size()));
      }
      // The reader and the source are both destroyed at the end of this scope, before the
      // ownership checks below.
      TReader reader(*source);
      reader.ReadRootComponent(&root);
    }
    EXPECT_EQ(root.Small, -7);
    EXPECT_EQ(after, c.After);
    if (c.Lent < 0) {
      EXPECT_EQ(lent, nullptr);
      continue;
    }
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent.get(), bytes->data() + c.Lent);
    // Dropping the test's own share leaves lent as the only owner. Once lent is released too, the
    // weak_ptr expires, so neither the reader nor the source kept a share after they were
    // destroyed.
    bytes.reset();
    EXPECT_FALSE(watch.expired());  // the borrower's share keeps them
    lent.reset();
    EXPECT_TRUE(watch.expired());
  }
}

TEST(StreamBinary, AFileIsMappedWholeOrNotAtAll) {
  // The directory name carries the process id so that separate runs do not share files; remove_all
  // at the end clears it.
  const auto dir = std::filesystem::temp_directory_path() / ("streaming_map_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string full = (dir / "full.dan").string(), empty = (dir / "empty.dan").string();
  std::string content(70000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
  ASSERT_TRUE(WriteFileAtomically(full, content));
  ASSERT_TRUE(WriteFileAtomically(empty, ""));

  // The mapping is built inside a scope that closes the file stream before the mapping is used.
  std::unique_ptr<TFileMapping> mapping;
  {
    TFileStream file(full, fmOpenRead | fmShareDenyWrite);
    mapping = std::make_unique<TFileMapping>(file);
  }
  // The mapping outlives the stream that opened the file.
  ASSERT_NE(mapping->Data(), nullptr);
  ASSERT_EQ(mapping->Size(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(std::memcmp(mapping->Data(), content.data(), content.size()), 0);

  TFileStream none(empty, fmOpenRead | fmShareDenyWrite);
  // An empty file gives a mapping with no data rather than an exception.
  EXPECT_EQ(TFileMapping(none).Data(), nullptr);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------
// Whole trees.

TEST(StreamTrees, WriteReadWriteGivesIdenticalBytes) {
  // Writing, reading into a fresh root and writing again must give identical bytes. The checks
  // that follow confirm the read values one by one, including references between components and
  // from collection items.
  SampleTree a;
  auto first = WriteRoot(&a.Root);
  TFixRoot b;
  ReadRoot(first, &b);
  EXPECT_EQ(WriteRoot(&b), first);

  EXPECT_EQ(b.Name(), "Root1");
  ASSERT_EQ(b.ComponentCount(), 2);
  auto* c1 = dynamic_cast<TFixChild*>(b.Components(0));
  auto* c2 = dynamic_cast<TFixChild*>(b.Components(1));
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c1->Name(), "Child1");
  EXPECT_EQ(c1->Value, 40000);
  EXPECT_EQ(c1->Tag, -1);
  EXPECT_EQ(c1->Peer, &b);  // "Owner"
  EXPECT_EQ(c2->Peer, c1);
  EXPECT_EQ(b.Buddy, c2);
  EXPECT_EQ(b.Caption, "Привет");
  EXPECT_EQ(b.Wide, "日本");
  EXPECT_EQ(b.Options, a.Root.Options);
  EXPECT_EQ(b.Ratio, 3.25);
  EXPECT_EQ(b.Money, 123456);
  EXPECT_EQ(b.Lines, a.Root.Lines);
  EXPECT_EQ(b.Blob()->Data, a.Root.Blob()->Data);
  ASSERT_EQ(b.List()->Count(), 2);
  EXPECT_EQ(b.List()->Item(0)->Value, 300);
  EXPECT_EQ(b.List()->Item(0)->Blob()->Data, std::vector<std::uint8_t>{9});
  ASSERT_EQ(b.List()->Item(0)->Nested()->Count(), 1);
  EXPECT_EQ(b.List()->Item(0)->Nested()->Item(0)->Value, 7);
  EXPECT_EQ(b.List()->Item(1)->Target, c1);
  // The collection's own defined property is never written with it.
  EXPECT_TRUE(b.List()->Table.empty());
  EXPECT_FALSE(Contains(first, "Table"));
  // Names of sub-object properties go through the holding property.
  EXPECT_TRUE(Contains(first, "\x09" "Blob.Data"));
  EXPECT_FALSE(Contains(first, "List.Blob"));  // inside a collection the path starts again
}

TEST(StreamTrees, ReferencesResolveAfterTheTreeAndBeforeLoaded) {
  // Buddy names Child2 before it is read; an unknown name stays unset.
  Bytes b;
  // Buddy names Child2 before Child2's record appears. Child1's Peer names Ghost, which no record
  // defines, and Child2's Peer names child1 in lower case.
  b.begin().str("Buddy").ident("Child2").end();
  b.str("TFixChild").str("Child1").str("Peer").ident("Ghost").end().end();
  b.str("TFixChild").str("Child2").str("Peer").ident("child1").end().end();
  b.end();
  TFixRoot root;
  ReadRoot(b.b, &root);
  ASSERT_EQ(root.ComponentCount(), 2);
  auto* c1 = static_cast<TFixChild*>(root.Components(0));
  auto* c2 = static_cast<TFixChild*>(root.Components(1));
  EXPECT_EQ(root.Buddy, c2);
  EXPECT_EQ(c1->Peer, nullptr);
  // PeerAtLoaded holding c1 shows the lower-case child1 resolved to Child1.
  EXPECT_EQ(c2->PeerAtLoaded, c1);
  // After the read, no component in the tree is left flagged as loading or reading.
  for (TComponent* c : {static_cast<TComponent*>(&root), static_cast<TComponent*>(c1), static_cast<TComponent*>(c2)}) {
    EXPECT_FALSE(c->HasState(csLoading));
    EXPECT_FALSE(c->HasState(csReading));
  }
}

TEST(StreamTrees, PrefixFlagsFindInheritedChildrenAndTakeAPosition) {
  TFixRoot root;
  // Child1 exists before the read; the 0xF1 record below names it as child1.
  auto* existing = new TFixChild(&root);
  existing->SetName("Child1");
  Bytes b;
  b.begin().end();
  // This record starts with the 0xF1 flag byte. The reader finds the existing child by name,
  // ignoring case, and sets its Value instead of creating a second Child1.
  b.u8(0xF1).str("TFixChild").str("child1").str("Value").int8(5).end().end();
  // The 0xF2 record carries an int8 after the flag and before the class name; the reader must
  // consume it to keep the rest of the stream in step.
  b.u8(0xF2).int8(0).str("TFixChild").str("Child2").end().end();
  b.end();
  ReadRoot(b.b, &root);
  // Two children, not three, and the first is still the original object.
  ASSERT_EQ(root.ComponentCount(), 2);
  EXPECT_EQ(root.Components(0), existing);
  EXPECT_EQ(existing->Value, 5);
}

TEST(StreamTrees, CollectionItemsReadTheSameWithAndWithoutIndexes) {
  TFixRoot root;
  static_cast<TFixItem*>(root.List()->Add())->Value = 99;  // replaced: the stream's list is not empty
  // Updates is cleared after Add, so the count checked below reflects only the read.
  root.List()->Updates = 0;
  Bytes items;
  items.str("List").kind(svCollection);
  // The three items differ in what comes before each svList: an int8 index, nothing, and an
  // svInt32 index of 7. They still come back as values 1, 2 and 3 in stream order.
  items.int8(0).kind(svList).str("Value").int8(1).end();
  items.kind(svList).str("Value").int8(2).end();
  items.kind(svInt32).u32(7).kind(svList).str("Value").int8(3).end();
  items.end();
  ReadRoot(RootWith(items).b, &root);
  ASSERT_EQ(root.List()->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(root.List()->Item(i)->Value, i + 1);
  EXPECT_EQ(root.List()->Updates, 1);  // one change notification for the whole list

  // An empty list in the stream leaves the items as they are.
  ReadRoot(RootWith(Bytes().str("List").kind(svCollection).end()).b, &root);
  EXPECT_EQ(root.List()->Count(), 3);
}

TEST(StreamTrees, DescendentLeavesOutWhatTheAncestorHas) {
  TFixRoot ancestor;
  // The ancestor holds Small = 5 and a child named Child1. The descendent matches Small, adds a
  // Caption, gives Child1 a Value and adds Child2.
  ancestor.Small = 5;
  (new TFixChild(&ancestor))->SetName("Child1");
  TFixRoot root;
  root.SetName("Root1");
  root.Small = 5;
  root.Caption = "x";
  auto* c1 = new TFixChild(&root);
  c1->SetName("Child1");
  c1->Value = 1;
  (new TFixChild(&root))->SetName("Child2");
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteDescendent(&root, &ancestor);
  }
  auto bytes = s.Bytes();
  // Small equals the ancestor's value, so it is left out; Caption differs, so it is written.
  EXPECT_FALSE(Contains(bytes, "Small"));
  EXPECT_TRUE(Contains(bytes, "Caption"));
  // Child1 exists in the ancestor, so its record carries the 0xF1 prefix, while Child2 is new and
  // is written without it. 0x09 and 0x06 are the lengths of TFixChild and Child1.
  EXPECT_TRUE(Contains(bytes, "\xF1\x09TFixChild\x06" "Child1"));
  EXPECT_TRUE(Contains(bytes, "\x09TFixChild\x06" "Child2"));
  EXPECT_FALSE(Contains(bytes, "\xF1\x09TFixChild\x06" "Child2"));

  TFixRoot back;
  (new TFixChild(&back))->SetName("Child1");
  ReadRoot(bytes, &back);
  ASSERT_EQ(back.ComponentCount(), 2);
  EXPECT_EQ(static_cast<TFixChild*>(back.Components(0))->Value, 1);
}

TEST(StreamTrees, RootNameIsMadeUniqueAmongGlobalComponents) {
  TFixRoot form1, form1_1;
  form1.SetName("Root1");
  form1_1.SetName("Root1_1");
  // The finder reports Root1 and Root1_1 as taken, matching names in any case.
  int handle = RegisterFindGlobalComponent([&](std::string_view n) -> TComponent* {
    if (SameText(n, "Root1")) return &form1;
    if (SameText(n, "Root1_1")) return &form1_1;
    return nullptr;
  });
  TFixRoot root;
  // The root record's name, Root1, is taken, and so is Root1_1, so the reader settles on Root1_2.
  ReadRoot(RootWith(Bytes()).b, &root);
  // Unregistered right after the read, so the finder does not affect later tests.
  UnregisterFindGlobalComponent(handle);
  EXPECT_EQ(root.Name(), "Root1_2");
}

TEST(StreamTrees, RootIsCreatedFromTheRegistryWhenNotGiven) {
  SampleTree a;
  auto bytes = WriteRoot(&a.Root);
  TBytesStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // With a null root, ReadComponent must create the root from the class name recorded in the
  // stream; the unique_ptr takes ownership of it.
  std::unique_ptr<TComponent> root(ReadComponent(s, nullptr));
  ASSERT_NE(dynamic_cast<TFixRoot*>(root.get()), nullptr);
  // Rewriting the created root gives the original bytes, so it was fully populated.
  EXPECT_EQ(WriteRoot(root.get()), bytes);
}

// Kept: the root record's class name is not compared with the root.
TEST(StreamQuirks, RootClassNameIsNotChecked) {
  Bytes b;
  b.begin("TSomethingElse", "Other").str("Small").int8(4).end().end();
  TFixRoot root;
  ReadRoot(b.b, &root);
  // The record's properties and name are applied even though its class name, TSomethingElse,
  // differs from the root's.
  EXPECT_EQ(root.Small, 4);
  EXPECT_EQ(root.Name(), "Other");
}

// Kept: names over 255 bytes are cut on writing.
TEST(StreamQuirks, LongNamesAreCutTo255Bytes) {
  TFixRoot a;
  a.SetName(std::string(300, 'n'));
  auto bytes = WriteRoot(&a);
  // Offset 4 + 9 skips the four-byte signature and the class name TFixRoot with its length byte.
  // It lands on the name's length byte, which must read 255 rather than 300.
  EXPECT_EQ(bytes[4 + 9], 255);
  TFixRoot b;
  ReadRoot(bytes, &b);
  EXPECT_EQ(b.Name(), std::string(255, 'n'));
}

// ---------------------------------------------------------------------------------------
// The resource frame.

TEST(StreamResource, HeaderNameIsUpperCasedAndCutAndSizeIsPatched) {
  SampleTree a;
  TMemoryStream s;
  s.WriteBuffer("pre", 3);  // the frame may sit inside a larger stream
  // The 70-character name, 7 x followed by 63 a, is upper-cased and cut to 63 characters in the
  // header.
  WriteComponentRes(s, std::string(7, 'x') + std::string(63, 'a'), &a.Root);
  EXPECT_EQ(s.Position(), s.Size());
  const std::uint8_t* m = s.Memory() + 3;
  // The header layout checked below is: marker 0xFF at 0, type 10 in two bytes at 1, the name at
  // 3, its NUL at 66 (3 + 63), flags 0x1030 at 67, the 32-bit body size at 69, and the body,
  // starting with TPF0, at 73.
  EXPECT_EQ(m[0], 0xFF);
  EXPECT_EQ(m[1] | m[2] << 8, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + 3), 63), std::string(7, 'X') + std::string(56, 'A'));
  EXPECT_EQ(m[66], 0);
  EXPECT_EQ(m[67] | m[68] << 8, 0x1030);
  std::uint32_t size;
  std::memcpy(&size, m + 69, 4);
  // The size is patched in after the body is written. It counts everything past the 3-byte prefix
  // and the 73-byte header.
  EXPECT_EQ(size, s.Size() - 3 - 73);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + 73), 4), "TPF0");

  s.Write("after", 5);
  // Reading starts at the frame, not at the start of the stream, and must stop before the 5
  // trailing bytes.
  s.SetPosition(3);
  TFixRoot b;
  ReadComponentRes(s, &b);
  EXPECT_EQ(s.Position(), s.Size() - 5);  // just after the component
  EXPECT_EQ(b.Caption, "Привет");
}

TEST(StreamResource, BadFramesAreInvalidImages) {
  Bytes body;
  body.begin().end().end();
  // Builds a header from a marker, a type and a name, followed by a NUL, flags 0x1030, the body's
  // size and the body itself. Each bad case changes one of these or cuts the bytes short.
  auto frame = [&](std::uint8_t Marker, std::uint16_t Type, const std::string& Name) {
    Bytes b;
    b.u8(Marker).u16(Type).text(Name).u8(0).u16(0x1030).u32(static_cast<std::uint32_t>(body.b.size())).append(body);
    return b.b;
  };
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    bool Valid;
  };
  const Case cases[] = {
      {"good", frame(0xFF, 10, "NAME"), true},
      {"name of 63 characters", frame(0xFF, 10, std::string(63, 'N')), true},
      {"bad marker", frame(0xFE, 10, "NAME"), false},
      {"bad type", frame(0xFF, 11, "NAME"), false},
      // The NUL lies beyond offset 66, though within the 79 bytes read.
      {"name of 70 characters", frame(0xFF, 10, std::string(70, 'N')), false},
      {"no NUL in the bytes there are", {0xFF, 10, 0, 'A', 'B'}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytesStream s(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    TFixRoot root;
    root.Small = 1;
    if (c.Valid) {
      EXPECT_NO_THROW(ReadComponentRes(s, &root));
      EXPECT_EQ(root.Name(), "Root1");
      continue;
    }
    // Every bad frame must throw EInvalidImage with this exact message. The root must also keep
    // its empty name, so nothing from the frame was applied.
    try {
      ReadComponentRes(s, &root);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidImage& e) {
      EXPECT_EQ(e.Message(), "Invalid stream format");
    }
    EXPECT_EQ(root.Name(), "");
  }
}

// A named pipe is a file that cannot be opened, said at once: nothing waits on it for a
// writer.
TEST(StreamResource, ANamedPipeIsAFileThatCannotBeOpened) {
  const auto dir = std::filesystem::temp_directory_path() / ("streaming_pipe_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The pipe is made inside a scope, so it is removed before the directory is.
    testing_support::TNamedPipe pipe((dir / "tree.dan").string());
    ASSERT_TRUE(pipe.Made());
    std::string error;
    // A true result means the open attempt finished without blocking on a writer. The exception is
    // caught inside, so its message can be compared afterwards.
    EXPECT_TRUE(pipe.RunWithoutWaiting([&] {
      try {
        TFileStream f(pipe.Path(), fmOpenRead | fmShareDenyWrite);
      } catch (const EFOpenError& e) {
        error = e.Message();
      }
    }));
    EXPECT_EQ(error, "Cannot open file \"" + pipe.Path() + "\"");
  }
  std::filesystem::remove_all(dir);
}

TEST(StreamResource, FilesAreWrittenThroughATemporaryFile) {
  auto dir = std::filesystem::temp_directory_path() / ("streaming_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "tree.dan").string();
  SampleTree a;
  WriteComponentResFile(path, &a.Root);
  a.Root.Caption = "second";
  // The second write goes to the same path and must replace the first.
  WriteComponentResFile(path, &a.Root);  // over the old one
  TFixRoot b;
  ReadComponentResFile(path, &b);
  EXPECT_EQ(b.Caption, "second");
  // Exactly one entry in the directory shows that neither write left a temporary file behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // The resource takes the root's class name.
  std::string data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  // Offset 3 skips the marker and the two-byte type. The resource name is the root's class name,
  // upper-cased and followed by its NUL.
  EXPECT_EQ(data.substr(3, 9), std::string("TFIXROOT\0", 9));
  std::filesystem::remove_all(dir);
}

}  // namespace
