// The pilot's radio voices: espeak-ng speaks a short Russian phrase of ours for each bonus,
// and the radio filter (band-pass, a little overdrive, hiss, crackle and the squelch of
// the key) makes it sound like a cockpit radio. espeak-ng runs as a child process with
// an argument vector and writes its WAV to a pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/core/SysUtils.h"
#include "tools/mkdata/Audio.h"
#include "tools/mkdata/Dsp.h"

extern char** environ;

namespace mkdata {

namespace {

// std::less<> lets count and find take a string_view without building a std::string.
const std::map<std::string, std::string, std::less<>>& Phrases() {
  static const std::map<std::string, std::string, std::less<>> m = {
      {"1b1", "Отлично, плюс пятьдесят очков!"}, {"1b2", "Есть очки!"}, {"1b3", "Хороший улов."},
      {"1b4", "Так держать!"}, {"1b5", "Записал очки на счёт."},
      {"2b1", "Пушка усилена."}, {"2b2", "Мощность орудий повышена!"}, {"2b3", "Отлично, теперь стреляю сильнее!"},
      {"3b1", "Броня установлена."}, {"3b2", "Щиты на месте, я под защитой."},
      {"4b1", "Ракеты на борту, готов к пуску."},
      {"5b1", "Боковые пушки активны!"},
      {"6b1", "Неуязвимость включена!"}, {"6b2", "Теперь меня не достать!"},
      {"7b1", "Бомба пошла!"}, {"7b2", "Всем укрыться!"}, {"7b3", "Накрыл всех одним ударом!"},
      {"8b1", "Веер огня готов!"}, {"8b2", "Огонь веером!"}, {"8b3", "Веерная пушка заряжена."},
  };
  return m;
}

// The last byte is widened before the 24-bit shift, so the shift cannot overflow a signed int.
std::uint32_t Le32(const unsigned char* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<std::uint32_t>(P[3]) << 24); }

}  // namespace

bool HasVoice(std::string_view Name) { return Phrases().count(Name) != 0; }

std::string VoicePhrase(std::string_view Name) {
  const auto it = Phrases().find(Name);
  return it == Phrases().end() ? std::string() : it->second;
}

Pcm Speak(std::string_view Utf8) {
  int fds[2];
  if (pipe(fds) != 0) throw platform::Exception("Cannot run espeak-ng (no pipe)");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // In the child, the pipe's write end becomes stdout and both pipe descriptors are then closed.
  // stderr goes to /dev/null.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const std::string text(Utf8);
  std::vector<std::string> args = {"espeak-ng", "-v", "ru", "-s", "150", "-p", "38", "--stdout", text};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "espeak-ng", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must close its copy of the write end. Otherwise read never sees end of file after
  // espeak-ng exits.
  close(fds[1]);
  std::vector<unsigned char> out;
  if (rc == 0) {
    unsigned char buf[65536];
    for (;;) {
      // Reads until end of file or an error, and retries reads interrupted by a signal.
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        out.insert(out.end(), buf, buf + n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  close(fds[0]);
  int status = 0;
  // The wait happens only when the spawn succeeded, since only then is there a child. A spawn
  // failure, a signal death or a nonzero exit all raise the same error.
  if (rc == 0) waitpid(pid, &status, 0);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw platform::Exception("Cannot run espeak-ng: is it installed (scripts/setup)?");
  // RIFF header: take the rate from "fmt " and the samples from "data" to the end (a
  // stream written to a pipe carries no true data size).
  Pcm p;
  // Chunks start after the 12-byte "RIFF" size "WAVE" header. Each chunk is a 4-byte tag and a
  // 4-byte size.
  std::size_t pos = 12;
  std::size_t data = 0;
  while (pos + 8 <= out.size()) {
    const std::uint32_t size = Le32(&out[pos + 4]);
    // The sample rate sits 12 bytes into the fmt chunk, after the chunk header, format tag and
    // channel count.
    if (std::memcmp(&out[pos], "fmt ", 4) == 0 && pos + 16 <= out.size()) p.Rate = static_cast<int>(Le32(&out[pos + 12]));
    if (std::memcmp(&out[pos], "data", 4) == 0) {
      data = pos + 8;
      break;
    }
    pos += 8 + static_cast<std::size_t>(size);
  }
  if (out.size() < 12 || std::memcmp(out.data(), "RIFF", 4) != 0 || data == 0)
    throw platform::Exception("espeak-ng gave no sound for \"" + text + "\"");
  // The samples are read as 16-bit little-endian. An odd trailing byte is dropped.
  for (std::size_t i = data; i + 1 < out.size(); i += 2)
    p.S.push_back(static_cast<std::int16_t>(out[i] | (out[i + 1] << 8)) / 32768.f);
  return p;
}

Pcm MakeVoice(std::string_view Name) {
  const std::string phrase = VoicePhrase(Name);
  if (phrase.empty()) throw platform::Exception(platform::Format("Nothing makes the sound \"%s\"", std::string(Name).c_str()));
  Pcm in = Speak(phrase);
  // Trim espeak's silence, then frame the words with the squelch of the radio key.
  std::size_t a = 0, b = in.S.size();
  while (a < b && std::fabs(in.S[a]) < 0.01f) ++a;
  while (b > a && std::fabs(in.S[b - 1]) < 0.01f) --b;
  // At least 0.1 s of sound must remain above the 0.01 threshold.
  if (b - a < static_cast<std::size_t>(in.Rate / 10))
    throw platform::Exception("espeak-ng said nothing for \"" + phrase + "\"");
  const int rate = in.Rate;
  // Silence of 0.12 s before the words and 0.18 s after them, which holds the squelch. At 22050 Hz
  // this is 2646 and 3969 samples.
  const std::size_t lead = static_cast<std::size_t>(rate * 0.12), tail = static_cast<std::size_t>(rate * 0.18);
  Pcm p;
  p.Rate = rate;
  p.S.assign(lead + (b - a) + tail, 0.f);
  for (std::size_t i = a; i < b; ++i) p.S[lead + i - a] = in.S[i];
  Biquad hp1 = Biquad::Make(1, 380, 0.7f, static_cast<float>(rate)), hp2 = Biquad::Make(1, 380, 0.7f, static_cast<float>(rate));
  Biquad lp1 = Biquad::Make(0, 2900, 0.7f, static_cast<float>(rate)), lp2 = Biquad::Make(0, 2900, 0.7f, static_cast<float>(rate));
  // Seeded from the name, so every voice gets its own noise but the same noise on each run.
  Rng g(HashName(Name, 7));
  // Normalising to a peak of 1 first gives every phrase the same amount of overdrive. Dividing by
  // tanh(2.2) keeps a full-scale peak at 1.
  Normalise(p.S, 1.f);
  OnePole hiss;
  for (std::size_t i = 0; i < p.S.size(); ++i) {
    float x = p.S[i];
    x = std::tanh(2.2f * x) / std::tanh(2.2f);
    // The first half of the lead and the last half of the tail get no hiss. The squelch burst
    // fills the first half of the lead and the span from half to a quarter of the tail before the
    // end.
    const bool open = i < lead / 2 || i >= p.S.size() - tail / 2;
    float n = hiss.Run(g.Range(-1, 1), 3500, static_cast<float>(rate)) * (open ? 0.0f : 0.05f);
    if (i < lead / 2 || (i >= p.S.size() - tail / 2 && i < p.S.size() - tail / 4)) n += g.Range(-1, 1) * 0.35f;  // squelch
    // Each sample has a 0.15% chance of a crackle, about 33 per second at 22050 Hz.
    if (g.Uniform() < 0.0015f) n += g.Range(-0.6f, 0.6f);  // crackle
    x += n;
    // The noise is added before the two high-pass and two low-pass stages. It is therefore
    // confined to the same 380–2900 Hz band as the voice.
    x = lp2.Run(lp1.Run(hp2.Run(hp1.Run(x))));
    p.S[i] = x;
  }
  Normalise(p.S, 0.9f);
  return p;
}

}  // namespace mkdata
