// musicprobe: what the music player's readers make of a music file.
//
//   musicprobe FILE
//
// The reader is chosen by the file's extension (.mp3, .ogg, .wma, .wav, any case), as the
// player chooses it. One Key=Value a line: Valid=0|1, then for a valid file SampleRate,
// Channels, BitRate (kbit/s, 0 when the format's reader has none) and Duration (seconds,
// three decimals), then the tag fields the file has: Title, Artist, Album, Year, Genre,
// Comment, Track, in UTF-8. Exit 0 for a valid file, 1 for a file the reader refuses or
// that cannot be read, 2 for bad usage. A name that is no file is said for what it is
// ("FILE: no such file", "FILE: a named pipe, not a file").
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "music/MusicPlayer.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "tools/common/ToolSupport.h"

int main(int argc, char** argv) {
  if (argc != 2 || !tools::IsOperand(argv[1])) return tools::Usage("musicprobe FILE");
  int valid = 0;
  const int code = tools::RunTool("musicprobe", [&] {
    const std::string file = argv[1];
    struct stat st;
    if (::stat(platform::ResolvePath(file).c_str(), &st) != 0)
      throw tools::TToolError(platform::NativePath(file) + ": no such file");
    if (const char* what = platform::NotAFileText(st)) throw tools::TToolError(platform::NativePath(file) + ": " + what);
    music::TMusicReaders readers;
    music::TStreamInfo info;
    if (music::ReadStreamInfo(file, readers, info) == music::fkNone) {
      std::printf("Valid=0\n");
      return;
    }
    valid = 1;
    std::printf("Valid=1\nSampleRate=%u\nChannels=%u\nBitRate=%u\nDuration=%u.%03u\n", info.SampleRate,
                static_cast<unsigned>(info.Channels), info.BitRate, info.Duration / 1000, info.Duration % 1000);
    const std::pair<const char*, const std::string*> texts[] = {{"Title", &info.Title},   {"Artist", &info.Artist},
                                                                {"Album", &info.Album},   {"Year", &info.Year},
                                                                {"Genre", &info.Genre},   {"Comment", &info.Comment}};
    for (const auto& [key, value] : texts)
      if (!value->empty()) std::printf("%s=%s\n", key, value->c_str());
    if (info.Track) std::printf("Track=%u\n", static_cast<unsigned>(info.Track));
  });
  return code != 0 ? code : valid ? 0 : 1;
}
