// The mixing core rendered directly: the volume and pan laws, resampling, looping, ends
// of sounds, clipping and voices muted for want of focus.
#include "platform/dsound/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Copies the samples byte for byte in host order, so each int16 becomes two bytes; an empty list
// gives an empty buffer.
std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& Samples) {
  std::vector<std::uint8_t> bytes(Samples.size() * 2);
  std::memcpy(bytes.data(), Samples.data(), bytes.size());
  return bytes;
}

// The voice keeps a pointer into Bytes, so the vector must outlive the voice and must not be
// resized. Frames is the byte count over the frame size: four 16-bit stereo samples are 8 bytes /
// (2 * 16 / 8) = 2 frames.
TMixVoice Voice(const std::vector<std::uint8_t>& Bytes, int Channels, int Bits, std::uint32_t Rate) {
  TMixVoice v;
  v.Samples = Bytes.data();
  v.Channels = Channels;
  v.Bits = Bits;
  v.Frames = static_cast<std::uint32_t>(Bytes.size() / (Channels * Bits / 8));
  v.Rate = Rate;
  v.Playing = true;
  return v;
}

std::vector<std::int16_t> Render(TMixer& Mixer, int Frames) {
  // Pre-filled with 12345 so that a frame Render leaves unwritten shows up; the output is
  // interleaved stereo, two int16 per frame.
  std::vector<std::int16_t> out(static_cast<std::size_t>(Frames) * 2, 12345);
  Mixer.Render(out.data(), Frames);
  return out;
}

// Rounds the ideal level to the nearest integer; the checks then allow a difference of 1.
int Expected(double Value) { return static_cast<int>(std::lrint(Value)); }

}  // namespace

TEST(MixerLaws, VolumeAndPanFollowTheDecibelLaws) {
  struct Case {
    int Volume, Pan;
  } cases[] = {{0, 0},       {-600, 0},    {-2000, 0},  {-6000, 0}, {-10000, 0}, {0, 2000},
               {0, -2000},   {0, 10000},   {0, -10000}, {0, 600},   {-1000, 3000}, {-300, -4500}};
  std::vector<std::uint8_t> dc = Pcm16(std::vector<std::int16_t>(64, 20000));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.Volume << " pan " << c.Pan);
    TMixer mixer;
    TMixVoice v = Voice(dc, 1, 16, MixRate);
    v.Volume = c.Volume;
    v.Pan = c.Pan;
    mixer.AddVoice(&v);
    auto out = Render(mixer, 8);
    // Volume is in hundredths of a decibel: -600 gives 20000 * 10^(-0.3) ≈ 10024, and -10000 gives
    // 0.2, which rounds to 0.
    double g = 20000 * std::pow(10.0, c.Volume / 2000.0);
    // A positive pan lowers only the left side and a negative one only the right: pan 2000 leaves
    // left at 20000 * 0.1 = 2000 and right at 20000.
    double l = c.Pan > 0 ? g * std::pow(10.0, -c.Pan / 2000.0) : g;
    double r = c.Pan < 0 ? g * std::pow(10.0, c.Pan / 2000.0) : g;
    // out[6] and out[7] are the left and right samples of the fourth frame.
    EXPECT_NEAR(out[6], Expected(l), 1);
    EXPECT_NEAR(out[7], Expected(r), 1);
  }
}

TEST(MixerLaws, MasterVolumeAndPanApplyToEveryVoice) {
  std::vector<std::uint8_t> dc = Pcm16(std::vector<std::int16_t>(16, 10000));
  TMixer mixer;
  TMixVoice a = Voice(dc, 1, 16, MixRate), b = Voice(dc, 1, 16, MixRate);
  a.Volume = -2000;
  mixer.AddVoice(&a);
  mixer.AddVoice(&b);
  mixer.MasterVolume = -600;
  mixer.MasterPan = -2000;
  auto out = Render(mixer, 4);
  // Voice a at -2000 contributes 10000 * 0.1 and voice b 10000, so 11000 before the master gain of
  // 10^(-0.3) ≈ 0.501, about 5512 on the left; the master pan of -2000 scales the right by another
  // 0.1, to about 551.
  double sum = 10000 * 0.1 + 10000;
  double master = std::pow(10.0, -600 / 2000.0);
  EXPECT_NEAR(out[0], Expected(sum * master), 1);
  EXPECT_NEAR(out[1], Expected(sum * master * 0.1), 1);
}

TEST(MixerFormats, StereoKeepsItsChannelsAndEightBitIsCentred) {
  TMixer mixer;
  auto stereo = Pcm16({1000, -2000, 3000, -4000});
  TMixVoice s = Voice(stereo, 2, 16, MixRate);
  mixer.AddVoice(&s);
  auto out = Render(mixer, 2);
  // Stereo frames pass through with left and right kept apart.
  EXPECT_EQ(out, (std::vector<std::int16_t>{1000, -2000, 3000, -4000}));

  TMixer mixer8;
  std::vector<std::uint8_t> bytes = {0x80, 0xFF, 0x00, 0x90, 0x70};
  TMixVoice m = Voice(bytes, 1, 8, MixRate);
  mixer8.AddVoice(&m);
  auto out8 = Render(mixer8, 5);
  // Eight-bit samples are unsigned around 0x80 and scaled by 256: 0xFF gives 127 * 256 = 32512,
  // 0x00 gives -32768, 0x90 gives 4096, and each mono sample is copied to both sides.
  EXPECT_EQ(out8, (std::vector<std::int16_t>{0, 0, 32512, 32512, -32768, -32768, 4096, 4096, -4096, -4096}));
}

TEST(MixerFrequency, HalfRateInterpolatesLinearlyBetweenSamples) {
  TMixer mixer;
  auto ramp = Pcm16({0, 1000, 3000, 6000});
  TMixVoice v = Voice(ramp, 1, 16, 22050);
  mixer.AddVoice(&v);
  auto out = Render(mixer, 10);
  // Every second output frame lies halfway between two source frames; the last frame is
  // held, then the sound ends.
  std::vector<std::int16_t> left;
  for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  // At 22050 the step is half a source frame: frame 1 is (0 + 1000) / 2 = 500 and frame 5 is (3000
  // + 6000) / 2 = 4500. At position 3.5 there is no next frame, so 6000 holds.
  EXPECT_EQ(left, (std::vector<std::int16_t>{0, 500, 1000, 2000, 3000, 4500, 6000, 6000, 0, 0}));
  EXPECT_FALSE(v.Playing);
  EXPECT_EQ(v.Position, 0u);
}

TEST(MixerFrequency, FrequencyOverridesTheOwnRateAndShortensTheSound) {
  std::vector<std::int16_t> samples(1000);
  for (int i = 0; i < 1000; ++i) samples[i] = static_cast<std::int16_t>(i * 10);
  auto bytes = Pcm16(samples);
  TMixer mixer;
  TMixVoice v = Voice(bytes, 1, 16, 22050);
  v.Frequency = 88200;  // twice the output rate: every second sample, half as long
  mixer.AddVoice(&v);
  auto out = Render(mixer, 600);
  // The step is 2 source frames. Output frame 10 reads source frame 20, which holds 200, and frame
  // 499 reads 998, giving 9980. Frame 500 would need source frame 1000, past the end, so it is
  // silent.
  EXPECT_EQ(out[2 * 10], 200);
  EXPECT_EQ(out[2 * 499], 9980);
  EXPECT_EQ(out[2 * 500], 0);
  EXPECT_FALSE(v.Playing);
}

TEST(MixerLooping, LoopedSoundWrapsAndInterpolatesAcrossTheSeam) {
  auto bytes = Pcm16({100, 200, 300, 400});
  TMixer mixer;
  TMixVoice v = Voice(bytes, 1, 16, MixRate);
  v.Looping = true;
  mixer.AddVoice(&v);
  auto out = Render(mixer, 10);
  std::vector<std::int16_t> left;
  for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  // After 10 output frames over a 4-frame loop, the position is 10 mod 4 = 2, which FrameIndex
  // reports.
  EXPECT_EQ(left, (std::vector<std::int16_t>{100, 200, 300, 400, 100, 200, 300, 400, 100, 200}));
  EXPECT_TRUE(v.Playing);
  EXPECT_EQ(v.FrameIndex(), 2u);

  TMixer slow;
  TMixVoice h = Voice(bytes, 1, 16, 22050);
  h.Looping = true;
  slow.AddVoice(&h);
  auto half = Render(slow, 9);
  // Frame 7 lies between the last sample (400) and the first (100).
  EXPECT_EQ(half[2 * 7], 250);
  // At half rate, frame 8 reaches position 4, which wraps to frame 0 and gives 100.
  EXPECT_EQ(half[2 * 8], 100);
}

TEST(MixerLooping, EndsAcrossRenderCallsAndExactlyAtABlockEnd) {
  std::vector<std::int16_t> samples(700, 1000);
  auto bytes = Pcm16(samples);
  TMixer mixer;
  TMixVoice v = Voice(bytes, 1, 16, MixRate);
  mixer.AddVoice(&v);
  auto a = Render(mixer, 300);
  EXPECT_TRUE(v.Playing);
  EXPECT_EQ(v.FrameIndex(), 300u);
  // 300 + 400 = 700 frames, the sound's whole length, so it ends on the block's last frame: b[2 *
  // 399] is source frame 699.
  auto b = Render(mixer, 400);  // ends exactly with this call
  EXPECT_EQ(b[2 * 399], 1000);
  EXPECT_FALSE(v.Playing);
  EXPECT_EQ(v.Position, 0u);
  auto c = Render(mixer, 4);
  // Once stopped, the voice adds nothing, and the prefill is overwritten with silence.
  EXPECT_EQ(c, std::vector<std::int16_t>(8, 0));
}

TEST(MixerOutput, SumsClipToSixteenBitsAndStoppedVoicesAreSilent) {
  auto loud = Pcm16({30000, -30000});
  TMixer mixer;
  TMixVoice a = Voice(loud, 1, 16, MixRate), b = Voice(loud, 1, 16, MixRate), c = Voice(loud, 1, 16, MixRate);
  c.Playing = false;
  mixer.AddVoice(&a);
  mixer.AddVoice(&b);
  mixer.AddVoice(&c);
  auto out = Render(mixer, 3);
  // 30000 + 30000 = 60000 clips to 32767, and -60000 clips to -32768. The third frame lies past
  // the two-frame sound and is 0, and the stopped voice c adds nothing.
  EXPECT_EQ(out, (std::vector<std::int16_t>{32767, 32767, -32768, -32768, 0, 0}));
  EXPECT_EQ(c.Position, 0u);
  mixer.RemoveVoice(&a);
  // A stopped voice is still counted, so removing a leaves b and c.
  EXPECT_EQ(mixer.VoiceCount(), 2);
}

TEST(MixerFocus, AMutedVoiceIsSilentButKeepsTimeWithAHeardOne) {
  // Odd lengths and rates so the sound ends or wraps inside a block and between calls.
  struct Case {
    bool Looping;
    std::uint32_t Frequency;
  } cases[] = {{false, 0}, {true, 0}, {false, 22050}, {true, 30001}, {true, 96000}};
  std::vector<std::uint8_t> dc = Pcm16(std::vector<std::int16_t>(700, 3000));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "looping " << c.Looping << " frequency " << c.Frequency);
    TMixer heard, muted;
    muted.Focused = false;
    TMixVoice a = Voice(dc, 1, 16, MixRate), b = Voice(dc, 1, 16, MixRate);
    for (TMixVoice* v : {&a, &b}) {
      v->Looping = c.Looping;
      v->Frequency = c.Frequency;
      v->NeedsFocus = true;
    }
    heard.AddVoice(&a);
    muted.AddVoice(&b);
    // Five calls render 5000 frames, more than any non-looping case lasts, so at the end only the
    // looping voices still play.
    for (int call = 0; call < 5; ++call) {
      auto loud = Render(heard, 1000);
      auto quiet = Render(muted, 1000);
      if (call == 0) {
        EXPECT_EQ(loud[0], 3000);
      }
      EXPECT_EQ(quiet, std::vector<std::int16_t>(quiet.size(), 0));
      // Positions must match after every call, so muting skips only the mixing, not the advance
      // through the sound.
      EXPECT_EQ(b.Position, a.Position) << "call " << call;
      EXPECT_EQ(b.Playing, a.Playing) << "call " << call;
    }
    EXPECT_EQ(b.Playing, c.Looping);
  }
}
