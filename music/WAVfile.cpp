/*
 * Reads the first 44 bytes as a canonical RIFF WAVE header, stores its fields even when the header
 * proves invalid, and derives the duration from the size the header states.
 */
#include "music/WAVfile.h"

#include <cstring>

#include "music/ReaderSupport.h"

namespace music {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

void TWAVfile::ResetData() {
  FValid = false;
  FChannelModeID = 0;
  FSampleRate = 0;
  FBitsPerSample = 0;
  FFileSize = 0;
}

bool TWAVfile::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TWAVfile::ReadFromStream(platform::TStream& Source) {
  ResetData();
  std::uint8_t h[44];
  try {
    Source.SetPosition(0);
    if (Source.Read(h, sizeof h) != sizeof h) return false;
  } catch (...) {
    return false;
  }
  const std::uint16_t channels = static_cast<std::uint16_t>(h[22] | h[23] << 8);
  FValid = std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0 &&
           std::memcmp(h + 12, "fmt ", 4) == 0 && (channels == 1 || channels == 2);
  FChannelModeID = static_cast<std::uint8_t>(channels);
  FSampleRate = LittleEndian32(h + 24);
  FBitsPerSample = h[34];
  // The RIFF size leaves out the 8 bytes of "RIFF" and the size itself.
  FFileSize = std::int64_t{LittleEndian32(h + 4)} + 8;
  return true;
}

double TWAVfile::Duration() const {
  if (!FValid || FSampleRate == 0 || FBitsPerSample == 0 || FFileSize <= 44) return 0;
  // With FFileSize 176444, a rate of 44100, 16 bits and 2 channels: 176400 * 8 / 44100 / 16 / 2 =
  // 1 second.
  return static_cast<double>(FFileSize - 44) * 8 / FSampleRate / FBitsPerSample / FChannelModeID;
}

}  // namespace music
