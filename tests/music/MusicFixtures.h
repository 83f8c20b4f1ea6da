// Byte builders for the music readers' tests: tags, MPEG frames, Ogg pages, ASF objects and
// RIFF headers, assembled in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/toolkit/Classes.h"

namespace musictest {

// Growable byte buffer whose appenders each return *this, so a whole structure is written as one
// chain of calls. Every multi-byte appender splits its value into single bytes through U8, which
// keeps only the low eight bits.
class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<std::uint8_t> b) : FData(b) {}

  Bytes& U8(std::uint32_t v) {
    FData.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Little-endian, low byte first: U16(0x1234) appends 34 12. U32 and U64 are built from their
  // halves the same way, so U32(0x01020304) gives 04 03 02 01.
  Bytes& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
  // Big-endian variants write the high byte first: U16BE(0x1234) appends 12 34 and U24BE(0x0A0B0C)
  // appends 0A 0B 0C. Bits above the written width are dropped by the cast in U8.
  Bytes& U16BE(std::uint32_t v) { return U8(v >> 8).U8(v); }
  Bytes& U24BE(std::uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
  Bytes& U32BE(std::uint32_t v) { return U16BE(v >> 16).U16BE(v); }
  Bytes& Str(std::string_view s) {
    FData.insert(FData.end(), s.begin(), s.end());
    return *this;
  }
  // Text padded with zero bytes (or cut) to exactly n bytes.
  Bytes& Fixed(std::string_view s, std::size_t n) {
    // Fixed("ab", 4) appends 61 62 00 00, and Fixed("abcdef", 3) keeps only "abc". A text that
    // fills n exactly gets no terminator.
    for (std::size_t i = 0; i < n; ++i) U8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& Fill(std::size_t n, std::uint8_t v = 0) {
    FData.insert(FData.end(), n, v);
    return *this;
  }
  Bytes& Add(const Bytes& b) {
    FData.insert(FData.end(), b.FData.begin(), b.FData.end());
    return *this;
  }
  // UTF-16 little-endian code units of a UTF-8 text (BMP only, which is all the tests need).
  Bytes& Utf16(std::u16string_view s, bool BigEndian = false) {
    // Each char16_t becomes one 16-bit unit in the chosen byte order, so a surrogate pair is
    // written as its two units unchanged.
    for (char16_t c : s) BigEndian ? U16BE(c) : U16(c);
    return *this;
  }

  std::size_t size() const { return FData.size(); }
  const std::uint8_t* data() const { return FData.data(); }
  // No bounds check, and the reference is invalidated by any later append that reallocates.
  std::uint8_t& operator[](std::size_t i) { return FData[i]; }
  std::vector<std::uint8_t>& vec() { return FData; }

 private:
  std::vector<std::uint8_t> FData;
};

// Reads bytes with a reader's ReadFromStream.
template <class Reader>
bool ReadBytes(Reader& R, const Bytes& B) {
  // The stream is built from B's pointer and size, so B must outlive the read.
  platform::TBytesStream s(B.data(), static_cast<std::int64_t>(B.size()));
  return R.ReadFromStream(s);
}

// A file in a fresh temporary folder, removed with the object.
class TempFile {
 public:
  // mkdtemp fills the XXXXXX of the local array with a unique name and creates the folder. The
  // temporary ofstream is closed at the end of the statement, so the file is complete before the
  // constructor returns.
  explicit TempFile(const Bytes& B, std::string_view Name = "file.bin") {
    char tmpl[] = "/tmp/music_test_XXXXXX";
    FDir = ::mkdtemp(tmpl);
    FPath = FDir + "/" + std::string(Name);
    std::ofstream(FPath, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  }
  // Removes the whole folder, including anything a test added next to the file.
  ~TempFile() { std::filesystem::remove_all(FDir); }
  const std::string& Path() const { return FPath; }
  const std::string& Dir() const { return FDir; }

 private:
  std::string FDir, FPath;
};

// ---- ID3 -------------------------------------------------------------------------------

struct V1Fields {
  std::string Title, Artist, Album, Year, Comment;
  int Track = -1;  // -1: a 30-byte comment (version 1.0)
  std::uint8_t Genre = 255;
};

// Builds the 128-byte trailer: "TAG", then title, artist and album at 30 bytes each, a 4-byte
// year, a 30-byte comment block and the genre byte. With Track >= 0 the comment shrinks to 28
// bytes, and a zero byte plus the track byte take the last two; a Track above 255 keeps only its
// low byte.
inline Bytes ID3v1Tag(const V1Fields& f) {
  Bytes b;
  b.Str("TAG").Fixed(f.Title, 30).Fixed(f.Artist, 30).Fixed(f.Album, 30).Fixed(f.Year, 4);
  if (f.Track < 0) {
    b.Fixed(f.Comment, 30);
  } else {
    b.Fixed(f.Comment, 28).U8(0).U8(static_cast<std::uint8_t>(f.Track));
  }
  return b.U8(f.Genre);
}

// Spreads the value over four 7-bit groups, high group first, with the top bit of each byte zero.
// For example, 200 gives 00 00 01 48. Only 28 bits fit, and any higher bits are dropped.
inline Bytes Synchsafe(std::uint32_t v) {
  return Bytes{static_cast<std::uint8_t>(v >> 21 & 0x7F), static_cast<std::uint8_t>(v >> 14 & 0x7F),
               static_cast<std::uint8_t>(v >> 7 & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

// A frame of a version 2.3 (big-endian size) or 2.4 (synchsafe size) tag.
inline Bytes Frame(std::string_view ID, const Bytes& Data, int Version = 3, std::uint8_t Flags2 = 0) {
  // The size counts only Data, not the 10-byte frame header. Any Version other than 4 takes the
  // big-endian form.
  Bytes b;
  b.Str(ID);
  if (Version == 4) {
    b.Add(Synchsafe(static_cast<std::uint32_t>(Data.size())));
  } else {
    b.U32BE(static_cast<std::uint32_t>(Data.size()));
  }
  // The first flag byte is always zero; the second comes from Flags2.
  return b.U8(0).U8(Flags2).Add(Data);
}

// A version 2.2 frame: three-character identifier, 24-bit size.
inline Bytes Frame22(std::string_view ID, const Bytes& Data) {
  Bytes b;
  return b.Str(ID).U24BE(static_cast<std::uint32_t>(Data.size())).Add(Data);
}

// Encoding 0 text.
inline Bytes Text(std::string_view S) { return Bytes().U8(0).Str(S); }
// Encoding 1 text with a little-endian byte-order mark.
inline Bytes TextU(std::u16string_view S) { return Bytes().U8(1).U8(0xFF).U8(0xFE).Utf16(S); }

// A tag: header (with its size computed) + frames + padding.
inline Bytes ID3v2Tag(const Bytes& Frames, int Version = 3, std::size_t Padding = 0, std::uint8_t Flags = 0) {
  // Header: "ID3", major version, revision 0, flags, then the synchsafe size of everything after
  // the 10-byte header. For example, 30 bytes of frames and 200 of padding give size 230 and a
  // 240-byte tag.
  Bytes b;
  b.Str("ID3").U8(static_cast<std::uint8_t>(Version)).U8(0).U8(Flags);
  b.Add(Synchsafe(static_cast<std::uint32_t>(Frames.size() + Padding)));
  return b.Add(Frames).Fill(Padding);
}

// ---- MPEG ------------------------------------------------------------------------------

struct Mpeg {
  int Version = 3;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
  int Layer = 1;    // 1 Layer III, 2 Layer II, 3 Layer I
  int BitRateID = 9;
  int SampleRateID = 0;
  int Padding = 0;
  int Mode = 1;  // joint stereo

  // The first 11 bits are all ones. The second byte also holds version, layer and a protection bit
  // of 1; the third holds the bitrate index, sample-rate index and padding; the fourth holds the
  // mode in its top two bits. Fields are not range checked, so a value that is too large spills
  // into its neighbours. The defaults give FF FB 90 40.
  Bytes Header() const {
    return Bytes{0xFF, static_cast<std::uint8_t>(0xE0 | Version << 3 | Layer << 1 | 1),
                 static_cast<std::uint8_t>(BitRateID << 4 | SampleRateID << 2 | Padding << 1),
                 static_cast<std::uint8_t>(Mode << 6)};
  }
};

// A run of identical frames of Length bytes each (the header, then zeros), optionally with
// a VBR header block written into the first frame at Offset.
inline Bytes Frames(const Mpeg& M, std::size_t Length, int Count, const Bytes& FirstFrameExtra = Bytes(),
                    std::size_t ExtraOffset = 0) {
  // Each frame is the header followed by Length - 4 zero bytes, so Length is expected to be at
  // least 4. The extra block is copied over the first frame only and is cut off at that frame's
  // end.
  Bytes b;
  for (int i = 0; i < Count; ++i) {
    Bytes f = M.Header();
    f.Fill(Length - 4);
    if (i == 0)
      for (std::size_t k = 0; k < FirstFrameExtra.size() && ExtraOffset + k < Length; ++k)
        f[ExtraOffset + k] = FirstFrameExtra.data()[k];
    b.Add(f);
  }
  return b;
}

// Layout: the identifier, the flags word 0x0F, then frames, byte count, a 100-entry table, the
// scale word and Vendor padded to 8 bytes. That is 4+4+4+4+100+4+8 = 128 bytes.
inline Bytes XingHeader(std::uint32_t Frames, std::uint32_t ByteCount, std::uint8_t Scale, std::string_view Vendor,
                        std::string_view ID = "Xing") {
  Bytes b;
  b.Str(ID).U32BE(0x0F).U32BE(Frames).U32BE(ByteCount);
  // The table rises evenly, with entry i equal to i*255/100. Entry 50 is 127 and entry 99 is 252.
  for (int i = 0; i < 100; ++i) b.U8(static_cast<std::uint8_t>(i * 255 / 100));
  return b.U32BE(Scale).Fixed(Vendor, 8);
}

inline Bytes VBRIHeader(std::uint32_t Frames, std::uint32_t ByteCount, std::uint16_t Quality) {
  Bytes b;
  // Here ByteCount comes before Frames, the reverse of XingHeader. With the 20 trailing zero bytes
  // the block is 38 bytes long.
  return b.Str("VBRI").U16BE(1).U16BE(0x0240).U16BE(Quality).U32BE(ByteCount).U32BE(Frames).Fill(20);
}

// ---- Ogg -------------------------------------------------------------------------------

// One page carrying whole packets (each under 255 × 255 bytes).
inline Bytes OggPage(std::uint8_t HeaderType, std::uint64_t Granule, std::uint32_t Sequence,
                     const std::vector<Bytes>& Packets) {
  // Each packet gets one 255 lacing value per full 255 bytes, then a final value below 255. A
  // 600-byte packet is laced 255 255 90, and a 255-byte packet is laced 255 0. The segment count
  // is a single byte, so the whole page holds at most 255 lacing values.
  Bytes lacing, body;
  for (const Bytes& p : Packets) {
    std::size_t n = p.size();
    while (n >= 255) {
      lacing.U8(255);
      n -= 255;
    }
    lacing.U8(static_cast<std::uint8_t>(n));
    body.Add(p);
  }
  Bytes b;
  // Fields in order: capture pattern, version 0, header type, 64-bit granule, a fixed serial
  // number, the sequence number and a zero checksum field.
  b.Str("OggS").U8(0).U8(HeaderType).U64(Granule).U32(0x1234).U32(Sequence).U32(0);
  return b.U8(static_cast<std::uint8_t>(lacing.size())).Add(lacing).Add(body);
}

inline Bytes VorbisIdent(std::uint8_t Channels, std::uint32_t Rate, std::int32_t Nominal) {
  Bytes b;
  b.U8(1).Str("vorbis").U32(0).U8(Channels).U32(Rate);
  // Of the three 32-bit bitrate fields, only the middle (nominal) one is set; two fixed bytes
  // close the packet.
  return b.U32(0).U32(static_cast<std::uint32_t>(Nominal)).U32(0).U8(0xB8).U8(1);
}

inline Bytes VorbisComments(std::string_view Vendor, const std::vector<std::string>& Comments) {
  Bytes b;
  // Lengths are 32-bit byte counts, so UTF-8 text is counted in bytes, not characters.
  b.U8(3).Str("vorbis").U32(static_cast<std::uint32_t>(Vendor.size())).Str(Vendor);
  b.U32(static_cast<std::uint32_t>(Comments.size()));
  for (const std::string& c : Comments) b.U32(static_cast<std::uint32_t>(c.size())).Str(c);
  return b.U8(1);
}

// ---- ASF -------------------------------------------------------------------------------

inline const Bytes AsfHeaderID{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Bytes AsfFilePropertiesID{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline const Bytes AsfStreamPropertiesID{0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline const Bytes AsfContentDescriptionID{0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Bytes AsfExtendedContentID{0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                        0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline const Bytes AsfDataID{0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

inline Bytes AsfObject(const Bytes& ID, const Bytes& Payload) {
  Bytes b;
  // The size counts the 16-byte identifier, the 8-byte size field and the payload, hence 24 +
  // payload.
  return b.Add(ID).U64(24 + Payload.size()).Add(Payload);
}

// PlayDuration in 100 ns units, Preroll in ms; Flags bit 0: a broadcast (no durations).
inline Bytes AsfFileProperties(std::uint32_t MaxBitRate, std::uint64_t PlayDuration = 0, std::uint64_t Preroll = 0,
                               std::uint32_t Flags = 2) {
  // The payload is 40 zero bytes, then play duration, a zero 64-bit field, preroll, flags, two
  // fixed 32-bit fields and the maximum bit rate. That makes 80 bytes, or 104 with the object
  // header. The default Flags of 2 leaves bit 0 clear.
  return AsfObject(AsfFilePropertiesID,
                   Bytes().Fill(40).U64(PlayDuration).U64(0).U64(Preroll).U32(Flags).U32(3200).U32(3200).U32(MaxBitRate));
}

inline Bytes AsfStreamProperties(std::uint16_t Channels, std::uint32_t Rate, std::uint32_t BytesPerSecond) {
  Bytes p;
  // 54 zero bytes come before an 18-byte little-endian format block: format tag, channels, rate,
  // bytes per second, two 16-bit fields and a closing zero.
  p.Fill(54).U16(0x0161).U16(Channels).U32(Rate).U32(BytesPerSecond).U16(0x0800).U16(16).U16(0);
  return AsfObject(AsfStreamPropertiesID, p);
}

// A zero-terminated UTF-16 string as ASF stores it.
inline Bytes AsfString(std::u16string_view S) { return Bytes().Utf16(S).U16(0); }

inline Bytes AsfContentDescription(std::u16string_view Title, std::u16string_view Author,
                                   std::u16string_view Copyright, std::u16string_view Description,
                                   std::u16string_view Rating) {
  std::u16string_view all[5] = {Title, Author, Copyright, Description, Rating};
  Bytes lengths, strings;
  for (auto s : all) {
    // An empty string gets length 0 and no bytes, not a lone terminator. The five 16-bit lengths
    // are therefore followed only by the non-empty strings, in order.
    Bytes e = s.empty() ? Bytes() : AsfString(s);
    lengths.U16(static_cast<std::uint32_t>(e.size()));
    strings.Add(e);
  }
  return AsfObject(AsfContentDescriptionID, lengths.Add(strings));
}

struct AsfAttribute {
  std::u16string Name;
  std::uint16_t Type;  // 0 string, 3 DWORD, ...
  Bytes Value;
};

inline AsfAttribute StringAttribute(std::u16string Name, std::u16string_view Value) {
  return {std::move(Name), 0, AsfString(Value)};
}

// Per attribute: name length in bytes (terminator included), name, Type, value length, value.
// Value is copied as given, so a non-string type needs its bytes built by the caller.
inline Bytes AsfExtendedContent(const std::vector<AsfAttribute>& Attributes) {
  Bytes p;
  p.U16(static_cast<std::uint32_t>(Attributes.size()));
  for (const AsfAttribute& a : Attributes) {
    Bytes name = AsfString(a.Name);
    p.U16(static_cast<std::uint32_t>(name.size())).Add(name).U16(a.Type);
    p.U16(static_cast<std::uint32_t>(a.Value.size())).Add(a.Value);
  }
  return AsfObject(AsfExtendedContentID, p);
}

// The header object around the given objects, followed by a small data object.
inline Bytes AsfFile(const std::vector<Bytes>& Objects, std::size_t DataBytes = 4000) {
  Bytes inner;
  for (const Bytes& o : Objects) inner.Add(o);
  Bytes b;
  // The header object's own fields take 16 + 8 + 4 + 1 + 1 = 30 bytes. The count comes from the
  // vector, so each element is expected to be exactly one object.
  b.Add(AsfHeaderID).U64(30 + inner.size()).U32(static_cast<std::uint32_t>(Objects.size())).U8(1).U8(2);
  b.Add(inner);
  return b.Add(AsfObject(AsfDataID, Bytes().Fill(DataBytes)));
}

// ---- RIFF WAVE -------------------------------------------------------------------------

inline Bytes WavFile(std::uint16_t Channels, std::uint32_t Rate, std::uint16_t Bits, std::uint32_t DataBytes) {
  Bytes b;
  // Bytes per sample frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate is 176400.
  const std::uint16_t align = static_cast<std::uint16_t>(Channels * Bits / 8);
  // 36 + DataBytes counts everything after the 8-byte RIFF header: "WAVE" (4), the fmt chunk (8 +
  // 16) and the data chunk header (8). Format tag 1 is PCM.
  b.Str("RIFF").U32(36 + DataBytes).Str("WAVE").Str("fmt ").U32(16).U16(1).U16(Channels).U32(Rate);
  b.U32(Rate * align).U16(align).U16(Bits).Str("data").U32(DataBytes);
  return b.Fill(DataBytes);
}

}  // namespace musictest
