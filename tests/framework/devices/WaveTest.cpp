// RIFF WAVE reading and writing: round trips, chunk order, bad data, the empty "WAVE"
// property, pad bytes after odd chunks, the data block's growth and the wave stream's
// position rules.
#include "framework/devices/Wave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolkit/Streaming.h"

using namespace framework;
using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends V little-endian, low byte first, the way RIFF sizes are stored.
void Put32(Bytes& B, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(static_cast<std::uint8_t>(V >> (8 * i)));
}

// States the unpadded content size. Pad adds the zero byte that follows odd content, so 3 bytes of
// content give size 3 and 12 bytes in all.
Bytes Chunk(const char* Id, const Bytes& Content, bool Pad = false) {
  Bytes b(Id, Id + 4);
  Put32(b, static_cast<std::uint32_t>(Content.size()));
  b.insert(b.end(), Content.begin(), Content.end());
  if (Pad && (Content.size() & 1)) b.push_back(0);
  return b;
}

// A chunk header that claims Size bytes, followed by what is actually there.
Bytes Header(const char* Id, std::uint32_t Size, const Bytes& Content = {}) {
  Bytes b(Id, Id + 4);
  Put32(b, Size);
  b.insert(b.end(), Content.begin(), Content.end());
  return b;
}

// The size field covers the form type and every chunk. Form and Tag can be changed to make files
// of the wrong kind.
Bytes Riff(const std::vector<Bytes>& Chunks, const char* Form = "WAVE", const char* Tag = "RIFF") {
  Bytes body(Form, Form + 4);
  for (const Bytes& c : Chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b(Tag, Tag + 4);
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Builds a whole WAVEFORMATEX with zero extra size. For example, 22050 Hz mono 16-bit gives a
// block align of 2 and 44100 bytes a second.
Bytes Fmt18(std::uint32_t Rate = 22050, int Channels = 1, int Bits = 16) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(Channels);
  f.nSamplesPerSec = Rate;
  f.wBitsPerSample = static_cast<WORD>(Bits);
  f.nBlockAlign = static_cast<WORD>(Channels * Bits / 8);
  f.nAvgBytesPerSec = Rate * f.nBlockAlign;
  const auto* p = reinterpret_cast<const std::uint8_t*>(&f);
  return Bytes(p, p + sizeof f);
}

// Each byte is Seed plus 7 per index, wrapping at 256, so different seeds give data that can be
// told apart.
Bytes Samples(std::size_t N, std::uint8_t Seed = 1) {
  Bytes b(N);
  for (std::size_t i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(Seed + i * 7);
  return b;
}

// A zero size returns empty without reading the block.
Bytes WaveData(const TWave& W) { return W.Size() ? Bytes(W.Data(), W.Data() + W.Size()) : Bytes(); }
Bytes WaveFormat(const TWave& W) {
  return W.FormatSize() ? Bytes(W.FormatBlock(), W.FormatBlock() + W.FormatSize()) : Bytes();
}

void Load(TWave& W, const Bytes& Image) {
  TBytesStream s(Image.data(), static_cast<std::int64_t>(Image.size()));
  W.LoadFromStream(s);
}

// Each block's size is set before anything is copied into it.
void Fill(TWave& W, const Bytes& Format, const Bytes& Data) {
  W.SetFormatSize(static_cast<std::int32_t>(Format.size()));
  std::memcpy(W.Format(), Format.data(), Format.size());
  W.SetSize(static_cast<std::int32_t>(Data.size()));
  std::memcpy(W.Data(), Data.data(), Data.size());
}

// The binary property a wave offers to the component stream, caught without a real stream.
class TCatchFiler : public TFiler {
 public:
  explicit TCatchFiler(TStream& S) : TFiler(S) {}
  // Counts ordinary properties, so a test can check that a wave defines none.
  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override { ++Plain; }
  // Keeps the reader and writer procedures so a test can run them on streams of its own.
  void DefineBinaryProperty(const std::string& AName, TStreamProc ReadData, TStreamProc WriteData,
                            bool AHasData) override {
    Name = AName;
    Read = std::move(ReadData);
    Write = std::move(WriteData);
    HasData = AHasData;
  }
  int Plain = 0;
  std::string Name;
  TStreamProc Read, Write;
  bool HasData = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------

TEST(WaveRiff, SavedImageHasTheExactLayoutAndReadsBack) {
  TWave w;
  Bytes fmt = Fmt18(), data = Samples(1001);
  Fill(w, fmt, data);
  TMemoryStream ms;
  w.SaveToStream(ms);
  // Odd data and still no pad byte after it: the writer adds none.
  EXPECT_EQ(ms.Bytes(), Riff({Chunk("fmt ", fmt), Chunk("data", data)}));
  // Saving leaves the stream at its end.
  EXPECT_EQ(ms.Position(), ms.Size());

  TWave back;
  ms.SetPosition(0);
  back.LoadFromStream(ms);
  EXPECT_EQ(WaveFormat(back), fmt);
  EXPECT_EQ(WaveData(back), data);
}

// The image is written at, and read from, the stream's current position; the six prefix bytes stay
// in front of it.
TEST(WaveRiff, ImageStartsWhereTheStreamStands) {
  TWave w;
  Fill(w, Fmt18(), Samples(10));
  TMemoryStream ms;
  ms.WriteBuffer("prefix", 6);
  w.SaveToStream(ms);
  Bytes image(ms.Bytes().begin() + 6, ms.Bytes().end());
  EXPECT_EQ(image, Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(10))}));
  ms.SetPosition(6);
  TWave back;
  back.LoadFromStream(ms);
  EXPECT_EQ(WaveData(back), Samples(10));
}

// With the fmt chunk cut to 16 bytes, every order must give the same format and data, skipping
// LIST and fact wherever they stand.
TEST(WaveRiff, ChunksInAnyOrderAndUnknownOnesSkipped) {
  Bytes fmt16 = Fmt18(44100, 2, 16);
  fmt16.resize(16);  // the short form most files carry
  Bytes list = Chunk("LIST", Samples(12, 9)), fact = Chunk("fact", Samples(4, 3));
  Bytes f = Chunk("fmt ", fmt16), d = Chunk("data", Samples(40));
  const std::vector<std::vector<Bytes>> orders = {
      {list, f, fact, d}, {f, d, list, fact}, {d, fact, f, list}, {fact, d, list, f}};
  for (const auto& order : orders) {
    TWave w;
    Load(w, Riff(order));
    EXPECT_EQ(WaveFormat(w), fmt16);
    EXPECT_EQ(WaveData(w), Samples(40));
  }
}

// Among repeated chunks the last fmt and the last data win, and three stray bytes after the final
// chunk are ignored.
TEST(WaveRiff, StatedSizesGovernAndLaterChunksReplaceEarlierOnes) {
  TWave w;
  Bytes image = Riff({Chunk("fmt ", Fmt18(8000)), Chunk("data", Samples(8)), Chunk("fmt ", Fmt18(11025)),
                      Chunk("data", Samples(6, 50))});
  Bytes extra = {0, 0, 0};  // ignored after the last chunk
  image.insert(image.end(), extra.begin(), extra.end());
  Load(w, image);
  EXPECT_EQ(WaveFormat(w), Fmt18(11025));
  EXPECT_EQ(WaveData(w), Samples(6, 50));

  // The RIFF size is not checked; missing chunks leave their parts empty.
  Bytes noData = Riff({Chunk("fmt ", Fmt18())});
  // Byte 4 is the low byte of the RIFF size, so the stated size no longer matches, and the load
  // still succeeds.
  noData[4] = 0xFF;
  Load(w, noData);
  EXPECT_EQ(w.FormatSize(), 18);
  EXPECT_EQ(w.Size(), 0);
  Load(w, Riff({Chunk("data", Samples(4))}));
  EXPECT_EQ(w.FormatSize(), 0);
  EXPECT_EQ(WaveData(w), Samples(4));
}

// A header cut short surfaces as the stream's EReadError. A wrong tag or form, or a chunk size
// larger than what is left, surfaces as EWaveStreamError.
TEST(WaveRiff, BadDataGivesTheRightError) {
  struct Case {
    const char* What;
    Bytes Image;
    bool ReadError;  // the class library's short read, else "Wave is invalid"
  };
  Bytes fmt = Chunk("fmt ", Fmt18());
  const Case cases[] = {
      {"empty", {}, true},
      {"short header", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, true},
      {"not RIFF", Riff({fmt}, "WAVE", "RIFX"), false},
      {"not WAVE", Riff({fmt}, "AVI "), false},
      // Sizes beyond what is left are refused before anything is allocated or read.
      {"huge fmt", Riff({Header("fmt ", 0xFFFFFFF0u, Fmt18())}), false},
      {"fmt past the end", Riff({Header("fmt ", 19, Fmt18())}), false},
      {"huge data", Riff({fmt, Header("data", 0xFFFFFFFFu, Samples(8))}), false},
      {"data above 2 GiB", Riff({fmt, Header("data", 0x80000000u, Samples(8))}), false},
      {"truncated data", Riff({fmt, Header("data", 100, Samples(50))}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TWave w;
    try {
      Load(w, c.Image);
      ADD_FAILURE() << "loaded";
    } catch (const EWaveStreamError& e) {
      EXPECT_FALSE(c.ReadError);
      EXPECT_EQ(e.Message(), "Wave is invalid");
    } catch (const EReadError& e) {
      EXPECT_TRUE(c.ReadError);
      EXPECT_EQ(e.Message(), "Stream read error");
    }
  }
}

// An unknown chunk whose size runs past the end ends the reading without an error and keeps the
// fmt and data already read.
TEST(WaveRiff, UnknownChunkRunningPastTheEndEndsTheImage) {
  TWave w;
  Bytes image = Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(8)), Header("junk", 0x7FFFFFFF, Samples(3))});
  Load(w, image);
  EXPECT_EQ(WaveData(w), Samples(8));
}

TEST(WaveRiff, PadByteAfterAnOddChunkIsSteppedOver) {
  // Other writers pad odd chunks with a zero byte; reading by the stated sizes alone would
  // take the pad byte as the start of the next chunk header.
  TWave w;
  Load(w, Riff({Chunk("LIST", Samples(3), true), Chunk("fmt ", Fmt18(), true), Chunk("data", Samples(7), true),
                Chunk("LIST", Samples(5), true)}));
  EXPECT_EQ(WaveFormat(w), Fmt18());
  EXPECT_EQ(WaveData(w), Samples(7));

  // Here the last chunk has even content, so it has no pad, while the 9-byte data chunk's pad is
  // stepped over.
  Load(w, Riff({Chunk("fmt ", Fmt18(), true), Chunk("data", Samples(9), true), Chunk("fact", Samples(4))}));
  EXPECT_EQ(WaveData(w), Samples(9));
}

TEST(WaveRiff, OddFormatBlockWrittenWithoutPadStillReads) {
  // Our writer pads nothing, so an odd format block is followed directly by "data".
  TWave w;
  Bytes odd = Fmt18();
  odd.push_back(0x5A);
  Fill(w, odd, Samples(20));
  TMemoryStream ms;
  w.SaveToStream(ms);
  // This unpadded layout and the padded one above both read back, so after an odd chunk either a
  // pad byte or the next header may follow.
  EXPECT_EQ(ms.Bytes(), Riff({Chunk("fmt ", odd), Chunk("data", Samples(20))}));
  TWave back;
  ms.SetPosition(0);
  back.LoadFromStream(ms);
  EXPECT_EQ(WaveFormat(back), odd);
  EXPECT_EQ(WaveData(back), Samples(20));
}

// A single binary property named WAVE is offered, and it is marked as having data even for an
// empty wave.
TEST(WaveProperty, EmptyWaveWritesAnEmptyPropertyThatReadsBackEmpty) {
  TMemoryStream unused;
  TCatchFiler filer(unused);
  TWave w;
  w.DefineProperties(&filer);
  EXPECT_EQ(filer.Name, "WAVE");
  EXPECT_TRUE(filer.HasData);  // always written
  EXPECT_EQ(filer.Plain, 0);

  // A wave with a format but no samples writes nothing either.
  w.SetFormatSize(18);
  TMemoryStream empty;
  filer.Write(empty);
  EXPECT_EQ(empty.Size(), 0);

  // Reading the empty property into a filled wave clears both blocks instead of failing.
  TWave back;
  Fill(back, Fmt18(), Samples(30));
  TCatchFiler backFiler(unused);
  back.DefineProperties(&backFiler);
  empty.SetPosition(0);
  EXPECT_NO_THROW(backFiler.Read(empty));
  EXPECT_EQ(back.Size(), 0);
  EXPECT_EQ(back.FormatSize(), 0);

  // Loading an empty stream directly is still a short read.
  TWave direct;
  TMemoryStream nothing;
  EXPECT_THROW(direct.LoadFromStream(nothing), EReadError);
}

// The property's content is exactly the RIFF image that SaveToStream writes.
TEST(WaveProperty, FilledWaveTravelsThroughTheProperty) {
  TMemoryStream unused;
  TWave w;
  Fill(w, Fmt18(), Samples(64));
  TCatchFiler filer(unused);
  w.DefineProperties(&filer);
  TMemoryStream block;
  filer.Write(block);
  EXPECT_EQ(block.Bytes(), Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(64))}));

  TWave back;
  TCatchFiler backFiler(unused);
  back.DefineProperties(&backFiler);
  block.SetPosition(0);
  backFiler.Read(block);
  EXPECT_EQ(WaveData(back), Samples(64));
}

// Capacity is a multiple of 8096 bytes: sizes of 1 and 8096 take 8096, and 8097 takes 16192.
// Shrinking to 8096 lowers it again while keeping the leading samples, and a negative size clears
// the block to 0 with no capacity.
TEST(WaveData, DataBlockGrowsInStepsOf8096Bytes) {
  TWave w;
  w.SetSize(1);
  EXPECT_EQ(w.DataCapacity(), 8096);
  w.Data()[0] = 0xAB;
  const std::uint8_t* first = w.Data();
  w.SetSize(8096);
  EXPECT_EQ(w.DataCapacity(), 8096);
  EXPECT_EQ(w.Data(), first);  // same block, not reallocated
  w.SetSize(8097);
  EXPECT_EQ(w.DataCapacity(), 16192);
  EXPECT_EQ(w.Data()[0], 0xAB);
  w.SetSize(8096);
  EXPECT_EQ(w.DataCapacity(), 8096);
  EXPECT_EQ(w.Data()[0], 0xAB);
  w.SetSize(-5);
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.DataCapacity(), 0);
  w.SetFormatSize(-1);
  EXPECT_EQ(w.FormatSize(), 0);
}

// Assigning another wave copies both blocks, assigning the wave to itself changes nothing, and
// null clears it. Any other class raises EConvertError.
TEST(WaveData, AssignCopiesClearsAndRefusesStrangers) {
  TWave a, b;
  Fill(a, Fmt18(), Samples(100));
  b.Assign(&a);
  EXPECT_EQ(WaveData(b), Samples(100));
  EXPECT_EQ(WaveFormat(b), Fmt18());
  b.Assign(&b);
  EXPECT_EQ(WaveData(b), Samples(100));
  b.Assign(nullptr);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.FormatSize(), 0);
  TStringList other;
  EXPECT_THROW(b.Assign(&other), EConvertError);
}

TEST(WaveData, LoadsFromFile) {
  auto path = std::filesystem::temp_directory_path() / "orb_wave_test.wav";
  Bytes image = Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(33))});
  {
    TFileStream f(path.string(), fmCreate);
    f.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
  }
  TWave w;
  w.LoadFromFile(path.string());
  EXPECT_EQ(WaveData(w), Samples(33));
  std::filesystem::remove(path);
  // Loading raises EFOpenError once the file is gone.
  EXPECT_THROW(w.LoadFromFile(path.string()), EFOpenError);
}

// Positions are relative to the data chunk: seeks clamp into 0..100, and reads stop at its end.
TEST(WaveStream, PositionRules) {
  Bytes image = Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(100)), Chunk("LIST", Samples(10))});
  TMemoryStream ms;
  ms.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
  ms.SetPosition(0);
  TWaveStream ws(ms);
  std::uint8_t buf[16];
  ws.Open(false);
  EXPECT_EQ(ws.GetDataSize(), 100);
  EXPECT_EQ(ws.Seek(-5, TSeekOrigin::soEnd), 95);
  EXPECT_EQ(ws.Read(buf, 16), 5);  // stops at the data's end
  EXPECT_EQ(buf[0], Samples(100)[95]);
  EXPECT_EQ(ws.Seek(500, TSeekOrigin::soBeginning), 100);
  EXPECT_EQ(ws.Seek(-500, TSeekOrigin::soCurrent), 0);

  // Writes on a stream opened for reading stay inside the "data" chunk.
  const Bytes ones(16, 0xEE);
  ws.Seek(90, TSeekOrigin::soBeginning);
  // Only 10 bytes fit between position 90 and the data's end at 100.
  EXPECT_EQ(ws.Write(ones.data(), 16), 10);
  // 12 bytes of RIFF header, a 26-byte fmt chunk (8 + 18) and an 8-byte data header put the data
  // at 46. Offset 146 is therefore the first byte of the untouched LIST chunk, and 145 is the last
  // data byte just written.
  EXPECT_EQ(ms.Bytes()[12 + 26 + 8 + 100], 'L');
  EXPECT_EQ(ms.Bytes()[12 + 26 + 8 + 99], 0xEE);

  // A second Open on an open stream is refused.
  try {
    ws.Open(false);
    ADD_FAILURE();
  } catch (const EWaveStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream is already open");
  }
}

// Reading before Open, and opening for writing with no format set, both raise EWaveStreamError.
TEST(WaveStream, OpenMessages) {
  TMemoryStream ms;
  {
    TWaveStream ws(ms);
    std::uint8_t b = 0;
    try {
      ws.Read(&b, 1);
      ADD_FAILURE();
    } catch (const EWaveStreamError& e) {
      EXPECT_EQ(e.Message(), "Stream not opened");
    }
    try {
      ws.Open(true);
      ADD_FAILURE();
    } catch (const EWaveStreamError& e) {
      EXPECT_EQ(e.Message(), "Format is invalid");
    }
  }
  // A stream opened for writing patches the sizes when it is freed.
  {
    TWaveStream ws(ms);
    ws.SetFormatSize(18);
    Bytes fmt = Fmt18();
    std::memcpy(ws.GetFormat(), fmt.data(), fmt.size());
    ws.Open(true);
    ws.WriteBuffer(Samples(12).data(), 12);
    // GetDataSize counts the bytes written so far.
    EXPECT_EQ(ws.GetDataSize(), 12);
  }
  EXPECT_EQ(ms.Bytes(), Riff({Chunk("fmt ", Fmt18()), Chunk("data", Samples(12))}));
}
