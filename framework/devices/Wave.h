// Sound data in memory and its RIFF WAVE image. TWave holds a format block and the sample
// bytes; TWaveStream reads and writes the RIFF image over any other stream. Inside
// component streams a TWave travels as the binary property "WAVE", one complete RIFF
// image per wave.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/dsound/DSound.h"
#include "platform/toolkit/Classes.h"

namespace framework {

class EWaveStreamError : public platform::Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------------------
// Wave streams: a stream over sample data with its own position, counted from the first
// sample byte. Setting the size does nothing.
class TCustomWaveStream : public platform::TStream {
 public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // Clamped to 0..data size.
  std::int64_t Seek(std::int64_t Offset, platform::TSeekOrigin Origin) override;
  void SetSize(std::int64_t) override {}

  virtual std::uint8_t* GetFormat() { return nullptr; }
  virtual std::int32_t GetFormatSize() { return 0; }
  // -1: no size given (reads then go to ReadRaw as asked).
  virtual std::int32_t GetDataSize() { return -1; }
  virtual void SetFormatSize(std::int32_t) {}

 protected:
  virtual std::int64_t ReadRaw(void*, std::int64_t) { return 0; }
  virtual std::int64_t WriteRaw(const void*, std::int64_t) { return 0; }

  std::int64_t FPosition = 0;
};

// Adds an owned format block.
class TCustomWaveStream2 : public TCustomWaveStream {
 public:
  ~TCustomWaveStream2() override { SetFormatSize(0); }
  std::uint8_t* GetFormat() override { return FFormat.empty() ? nullptr : FFormat.data(); }
  std::int32_t GetFormatSize() override { return static_cast<std::int32_t>(FFormat.size()); }
  void SetFormatSize(std::int32_t Value) override;

 private:
  std::vector<std::uint8_t> FFormat;
};

// The RIFF WAVE image over an underlying stream (not owned), starting at the underlying
// stream's position when this object is made.
class TWaveStream : public TCustomWaveStream2 {
 public:
  explicit TWaveStream(platform::TStream& Stream);
  // An image still open for writing gets its sizes patched (failures are swallowed here;
  // call Close to see them).
  ~TWaveStream() override;

  // Raises EWaveStreamError "Stream is already open"; reading also "Wave is invalid",
  // writing "Format is invalid" when the format size is 0.
  void Open(bool WriteMode);
  // Writing only: patches the RIFF and "data" sizes and leaves the underlying stream at its end.
  void Close();

  std::int32_t GetDataSize() override;

 protected:
  std::int64_t ReadRaw(void* Buffer, std::int64_t Count) override;
  std::int64_t WriteRaw(const void* Buffer, std::int64_t Count) override;

 private:
  void OpenRead();
  void OpenWrite();
  void CheckOpened();

  std::int64_t FDataStart = 0;
  std::int64_t FDataHeaderPosition = 0;
  bool FOpened = false;
  std::int64_t FStart;
  bool FReadMode = false;
  std::int32_t FDataSize = 0;
  platform::TStream& FStream;
};

// ---------------------------------------------------------------------------------------
// A sound in memory: the format block (copied as bytes, never interpreted here) and the
// sample data. The data block's capacity moves in whole blocks of 8096 bytes.
class TWave : public platform::TPersistent {
 public:
  static constexpr std::int32_t DataBlockBytes = 8096;

  TWave() = default;
  ~TWave() override { Clear(); }
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  std::string ClassName() const override { return "TWave"; }
  // nullptr clears; another TWave is copied.
  void Assign(platform::TPersistent* Source) override;
  // The binary property "WAVE": always written, empty for an empty wave.
  void DefineProperties(platform::TFiler* Filer) override;

  void Clear();
  // Raises the file error, EWaveStreamError or the stream read error; the wave is then
  // left cleared or partly filled.
  void LoadFromFile(std::string_view FileName);
  void LoadFromStream(platform::TStream& Stream);
  // Writes nothing when the format or the data is empty.
  void SaveToStream(platform::TStream& Stream);

  // Negative values count as 0; bytes up to the smaller size remain.
  void SetSize(std::int32_t Value);
  void SetFormatSize(std::int32_t Value);

  std::int32_t Size() const { return FSize; }
  std::int32_t FormatSize() const { return FFormatSize; }
  std::uint8_t* Data() { return FSize ? FData.data() : nullptr; }
  const std::uint8_t* Data() const { return FSize ? FData.data() : nullptr; }
  // The format block as the sound buffers take it (nullptr when empty). A 16-byte block has
  // no cbSize: read only FormatSize bytes of it.
  platform::WAVEFORMATEX* Format() {
    return FFormatSize ? reinterpret_cast<platform::WAVEFORMATEX*>(FFormat.data()) : nullptr;
  }
  const std::uint8_t* FormatBlock() const { return FFormatSize ? FFormat.data() : nullptr; }
  // Bytes allocated for the data (whole 8096-byte blocks).
  std::int64_t DataCapacity() const { return static_cast<std::int64_t>(FData.size()); }

  // What the binary property "WAVE" reads and writes. An empty property reads as an
  // empty wave, so an archive holding one still loads.
  virtual void ReadWaveData(platform::TStream& Stream);
  virtual void WriteWaveData(platform::TStream& Stream);

 private:
  std::vector<std::uint8_t> FData;
  std::vector<std::uint8_t> FFormat;
  std::int32_t FFormatSize = 0;
  std::int32_t FSize = 0;
};

}  // namespace framework
