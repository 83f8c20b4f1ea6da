/*
 * Converts between an in-memory sound (TWave) and its RIFF WAVE image. TCustomWaveStream keeps a
 * position counted from the first sample byte. It clamps reads and seeks to the data size its
 * subclass reports, and hands the byte transfer to ReadRaw and WriteRaw. TWaveStream supplies
 * those over an underlying stream: OpenRead walks the chunk list, while OpenWrite lays down a
 * header with zero sizes that Close patches once the data is in. TWave loads by opening a
 * TWaveStream for reading and copying out its format and data, and saves by filling its format,
 * opening for writing, writing and closing.
 */
#include "framework/devices/Wave.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/DelphiMath.h"
#include "platform/toolkit/Streaming.h"

namespace framework {

using platform::TSeekOrigin;
using platform::TStream;

namespace {

const char* const SWaveInvalid = "Wave is invalid";
const char* const SFormatInvalid = "Format is invalid";
const char* const SStreamOpened = "Stream is already open";
const char* const SStreamNotOpened = "Stream not opened";

// No published properties: a wave streams itself through its binary property "WAVE".
const platform::TClassRegistration WaveClass{[] {
  // The class is registered with no published properties, so the only state that reaches a
  // component stream is what DefineProperties adds.
  platform::TClassInfo info;
  info.Name = "TWave";
  info.ParentName = "TPersistent";
  return info;
}()};

// Compares exactly four bytes, the length of every RIFF chunk id used here; no terminator is
// checked.
bool IsId(const std::uint8_t* P, const char* Id) { return std::memcmp(P, Id, 4) == 0; }

// Assembles a little-endian 32-bit value byte by byte, so the result does not depend on host byte
// order; bytes 01 00 00 00 give 1.
std::uint32_t GetU32(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
         static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}

void WriteId(TStream& S, const char* Id) { S.WriteBuffer(Id, 4); }

// The reverse of GetU32: the low byte goes first, so 1 is written as 01 00 00 00.
void WriteU32(TStream& S, std::uint32_t V) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(V), static_cast<std::uint8_t>(V >> 8),
                             static_cast<std::uint8_t>(V >> 16), static_cast<std::uint8_t>(V >> 24)};
  S.WriteBuffer(b, 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomWaveStream

std::int64_t TCustomWaveStream::Read(void* Buffer, std::int64_t Count) {
  // A negative count reads nothing rather than reaching ReadRaw.
  if (Count < 0) Count = 0;
  const std::int64_t dataSize = GetDataSize();
  if (dataSize >= 0) {
    FPosition = std::min(FPosition, dataSize);
    // With a known size the request is cut to what remains; for a data size of 100, position 90
    // and count 50, only 10 bytes are asked of ReadRaw.
    Count = std::min(Count, dataSize - FPosition);
  }
  // The position advances by the bytes actually delivered, which may be fewer than asked at the
  // end of the underlying stream.
  const std::int64_t n = ReadRaw(Buffer, Count);
  FPosition += n;
  return n;
}

std::int64_t TCustomWaveStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count < 0) Count = 0;
  const std::int64_t dataSize = GetDataSize();
  // Unlike Read, the count is not cut to the data size: in write mode the data grows with the
  // underlying stream, and read mode limits itself in WriteRaw.
  if (dataSize >= 0) FPosition = std::min(FPosition, dataSize);
  const std::int64_t n = WriteRaw(Buffer, Count);
  FPosition += n;
  return n;
}

std::int64_t TCustomWaveStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // An unknown size (-1) counts as 0 here, so on a stream without a size every seek lands at 0.
  const std::int64_t dataSize = std::max<std::int64_t>(GetDataSize(), 0);
  FPosition = std::clamp<std::int64_t>(SeekedPosition(FPosition, dataSize, Offset, Origin), 0, dataSize);
  return FPosition;
}

void TCustomWaveStream2::SetFormatSize(std::int32_t Value) {
  // Negative sizes become an empty block instead of a huge unsigned resize.
  FFormat.resize(static_cast<std::size_t>(std::max(Value, 0)));
}

// ---------------------------------------------------------------------------------------
// TWaveStream

TWaveStream::TWaveStream(TStream& Stream) : FStart(Stream.Position()), FStream(Stream) {}

TWaveStream::~TWaveStream() {
  // Only a write-mode image has sizes left to patch; a read-mode one needs nothing on destruction.
  if (FOpened && !FReadMode) {
    try {
      Close();
    } catch (...) {
      // Freed on a failure path: the first error is the one the caller sees.
    }
  }
}

void TWaveStream::Open(bool WriteMode) {
  if (WriteMode)
    OpenWrite();
  else
    OpenRead();
}

void TWaveStream::OpenRead() {
  // A second Open on the same object is refused, whatever mode the first used.
  if (FOpened) throw EWaveStreamError(SStreamOpened);
  FOpened = true;
  FReadMode = true;
  // Parsing always starts from the position captured at construction, not from wherever the
  // underlying stream was left.
  FStream.SetPosition(FStart);

  std::uint8_t riff[12];
  FStream.ReadBuffer(riff, sizeof riff);
  // The 12-byte RIFF header is checked only for its "RIFF" and "WAVE" ids; its size field is not
  // used, and the chunk walk is bounded by the stream's own size.
  if (!IsId(riff, "RIFF") || !IsId(riff + 8, "WAVE")) throw EWaveStreamError(SWaveInvalid);

  // Sizes are unsigned and checked against what is left before anything is allocated or
  // read. An odd-sized chunk may be followed by a zero pad byte, which is stepped over;
  // the byte is left alone when it is not zero (an unpadded chunk id follows).
  for (;;) {
    std::uint8_t header[8] = {};
    // Read rather than ReadBuffer: at the end of the stream fewer bytes arrive, the zeroed header
    // keeps an id of 0, and the loop below ends instead of raising.
    FStream.Read(header, sizeof header);
    // A chunk id of four zero bytes, or the end of the stream, ends the walk.
    if (GetU32(header) == 0) break;
    const std::int64_t size = GetU32(header + 4);
    // Bytes left after the chunk header; negative if the stream was positioned past its end, hence
    // the floor of 0.
    const std::int64_t left = std::max<std::int64_t>(FStream.Size() - FStream.Position(), 0);
    if (IsId(header, "fmt ")) {
      // The size must fit in what is left and in int32, so a forged size cannot trigger a large
      // allocation or a read past the end.
      if (size > left || size > std::numeric_limits<std::int32_t>::max()) throw EWaveStreamError(SWaveInvalid);
      SetFormatSize(static_cast<std::int32_t>(size));
      FStream.ReadBuffer(GetFormat(), size);
    } else if (IsId(header, "data")) {
      if (size > left || size > std::numeric_limits<std::int32_t>::max()) throw EWaveStreamError(SWaveInvalid);
      FDataSize = static_cast<std::int32_t>(size);
      FDataStart = FStream.Position();
      // The data is not read now; only its offset and length are kept, and ReadRaw later seeks
      // back to FDataStart.
      FStream.Seek(size, TSeekOrigin::soCurrent);
    } else {
      // Nothing is kept from other chunks; one running past the end ends the image.
      FStream.Seek(std::min(size, left), TSeekOrigin::soCurrent);
    }
    // A chunk of odd size 3 may be followed by one pad byte; it is consumed when zero and given
    // back when not, so an unpadded next chunk id stays intact.
    if ((size & 1) && FStream.Position() < FStream.Size()) {
      std::uint8_t pad = 0xFF;
      if (FStream.Read(&pad, 1) == 1 && pad != 0) FStream.Seek(-1, TSeekOrigin::soCurrent);
    }
  }
}

void TWaveStream::OpenWrite() {
  if (FOpened) throw EWaveStreamError(SStreamOpened);
  // A wave with no format cannot be written; the check comes before FOpened is set, so a failed
  // call leaves the object unopened.
  if (GetFormatSize() == 0) throw EWaveStreamError(SFormatInvalid);
  FOpened = true;
  FReadMode = false;
  FStream.SetPosition(FStart);

  // Twelve zero bytes stand in for the RIFF header until Close knows the total size.
  const std::uint8_t placeholder[12] = {};
  FStream.WriteBuffer(placeholder, sizeof placeholder);
  WriteId(FStream, "fmt ");
  WriteU32(FStream, static_cast<std::uint32_t>(GetFormatSize()));
  FStream.WriteBuffer(GetFormat(), GetFormatSize());
  // The "data" chunk header position is remembered so Close can come back and write its real size.
  FDataHeaderPosition = FStream.Position();
  WriteId(FStream, "data");
  WriteU32(FStream, 0);
  // Data bytes follow directly; FPosition 0 maps to this offset in ReadRaw and WriteRaw.
  FDataStart = FStream.Position();
}

void TWaveStream::Close() {
  if (!FOpened || FReadMode) return;
  // Both sizes run to the underlying stream's end: the image is taken to be the last thing in it.
  FStream.SetPosition(FStart);
  WriteId(FStream, "RIFF");
  // The RIFF size excludes the 8 bytes of the "RIFF" id and its size field; an image of 1000 bytes
  // from FStart records 992.
  WriteU32(FStream, static_cast<std::uint32_t>(FStream.Size() - FStart - 8));
  WriteId(FStream, "WAVE");
  FStream.SetPosition(FDataHeaderPosition);
  WriteId(FStream, "data");
  // GetDataSize still reports the write-mode size here, because FOpened is cleared only after the
  // patch.
  WriteU32(FStream, static_cast<std::uint32_t>(GetDataSize()));
  // The underlying stream is left at its end so anything written after the image follows it.
  FStream.Seek(0, TSeekOrigin::soEnd);
  FOpened = false;
}

std::int32_t TWaveStream::GetDataSize() {
  if (!FOpened) return 0;
  if (FReadMode) return FDataSize;
  // In write mode the data size is everything from FDataStart to the underlying stream's end,
  // clamped to int32 by Clamp32.
  return platform::Clamp32(FStream.Size() - FDataStart);
}

void TWaveStream::CheckOpened() {
  if (!FOpened) throw EWaveStreamError(SStreamNotOpened);
}

std::int64_t TWaveStream::ReadRaw(void* Buffer, std::int64_t Count) {
  CheckOpened();
  // Each transfer seeks the underlying stream first, so other users moving its position between
  // calls do no harm.
  FStream.SetPosition(FDataStart + FPosition);
  return FStream.Read(Buffer, Count);
}

std::int64_t TWaveStream::WriteRaw(const void* Buffer, std::int64_t Count) {
  CheckOpened();
  // A stream opened for reading writes only inside its "data" chunk.
  if (FReadMode) Count = std::clamp<std::int64_t>(FDataSize - FPosition, 0, Count);
  FStream.SetPosition(FDataStart + FPosition);
  return FStream.Write(Buffer, Count);
}

// ---------------------------------------------------------------------------------------
// TWave

void TWave::Clear() {
  // Swapping with empty vectors releases the storage itself; clear would keep the capacity.
  std::vector<std::uint8_t>().swap(FData);
  std::vector<std::uint8_t>().swap(FFormat);
  FSize = 0;
  FFormatSize = 0;
}

void TWave::Assign(platform::TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* wave = dynamic_cast<TWave*>(Source)) {
    // Self-assignment returns at once, so SetSize cannot disturb the bytes it is about to copy
    // from.
    if (wave == this) return;
    SetSize(wave->FSize);
    SetFormatSize(wave->FFormatSize);
    // Only the used bytes are copied; the destination already has at least that much capacity
    // after SetSize.
    std::copy_n(wave->FData.begin(), wave->FSize, FData.begin());
    std::copy_n(wave->FFormat.begin(), wave->FFormatSize, FFormat.begin());
    return;
  }
  TPersistent::Assign(Source);
}

void TWave::DefineProperties(platform::TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "WAVE", [this](TStream& S) { ReadWaveData(S); }, [this](TStream& S) { WriteWaveData(S); }, true);
}

void TWave::SetSize(std::int32_t Value) {
  Value = std::max(Value, 0);
  // Whole blocks only, and a new allocation only when the number of blocks changes.
  const std::int64_t blocks = (static_cast<std::int64_t>(Value) + DataBlockBytes - 1) / DataBlockBytes;
  const std::size_t capacity = static_cast<std::size_t>(blocks * DataBlockBytes);
  if (capacity != FData.size()) {
    std::vector<std::uint8_t> block(capacity);
    // Bytes up to the smaller of the old and new capacity carry over into the new allocation.
    std::copy_n(FData.begin(), std::min(FData.size(), capacity), block.begin());
    FData.swap(block);
  }
  FSize = Value;
}

void TWave::SetFormatSize(std::int32_t Value) {
  Value = std::max(Value, 0);
  FFormat.resize(static_cast<std::size_t>(Value));
  FFormatSize = Value;
}

void TWave::LoadFromFile(std::string_view FileName) {
  platform::TFileStream file(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  LoadFromStream(file);
}

void TWave::LoadFromStream(TStream& Stream) {
  // Cleared first, so a load that raises leaves the wave empty or partly filled, never with stale
  // data mixed in.
  Clear();
  TWaveStream ws(Stream);
  ws.Open(false);
  // The format block is copied out before the data is read, because TWaveStream owns the bytes
  // GetFormat points at.
  SetFormatSize(ws.GetFormatSize());
  if (FFormatSize) std::memcpy(FFormat.data(), ws.GetFormat(), static_cast<std::size_t>(FFormatSize));
  SetSize(ws.GetDataSize());
  // ReadBuffer raises if the underlying stream holds fewer bytes than the "data" chunk declared.
  ws.ReadBuffer(FData.data(), FSize);
}

void TWave::SaveToStream(TStream& Stream) {
  // An empty wave writes nothing at all, which ReadWaveData reads back as an empty wave.
  if (FFormatSize == 0 || FSize == 0) return;
  TWaveStream ws(Stream);
  // The format must be set before Open(true), since OpenWrite writes it into the "fmt " chunk and
  // refuses a size of 0.
  ws.SetFormatSize(FFormatSize);
  std::memcpy(ws.GetFormat(), FFormat.data(), static_cast<std::size_t>(FFormatSize));
  ws.Open(true);
  ws.WriteBuffer(FData.data(), FSize);
  // Close patches the sizes explicitly so any failure reaches the caller rather than being
  // swallowed by the destructor.
  ws.Close();
}

void TWave::ReadWaveData(TStream& Stream) {
  // An empty binary property means an empty wave; LoadFromStream would otherwise fail on the
  // missing RIFF header.
  if (Stream.Remaining() <= 0) {
    Clear();
    return;
  }
  LoadFromStream(Stream);
}

void TWave::WriteWaveData(TStream& Stream) { SaveToStream(Stream); }

}  // namespace framework
