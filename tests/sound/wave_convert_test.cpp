// The wave converter: value types, channel mixing, resampling, and chunking that never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/wave_device_convert.h"

namespace {

using platform::PcmLayout;
using platform::PcmType;
using platform::WaveConverter;

std::vector<uint8_t> S16(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

std::vector<uint8_t> F32(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  return out;
}

TEST(WaveConvert, ValuesAndChannelsAtEqualRates) {
  struct Case {
    const char* name;
    PcmLayout from, to;
    std::vector<uint8_t> in, expected;
  } cases[] = {
      {"same layout copies",
       {PcmType::kUnsigned8, 1, 8000},
       {PcmType::kUnsigned8, 1, 8000},
       {0, 128, 255},
       {0, 128, 255}},
      // Equal rates interpolate at the input frames themselves; the last frame waits for
      // its successor, so each case gives one frame fewer than it was given.
      {"s16 to u8",
       {PcmType::kSigned16, 1, 8000},
       {PcmType::kUnsigned8, 1, 8000},
       S16({-32768, 0, 32767, 0}),
       {0, 128, 255}},
      {"u8 to s16",
       {PcmType::kUnsigned8, 1, 8000},
       {PcmType::kSigned16, 1, 8000},
       {0, 128, 255, 128},
       S16({-32768, 0, 32512})},
      {"stereo mixes to mono",
       {PcmType::kSigned16, 2, 8000},
       {PcmType::kUnsigned8, 1, 8000},
       S16({32767, -32768, 16384, 16384, 0, 0}),
       {128, 192}},
      {"mono to both channels",
       {PcmType::kUnsigned8, 1, 8000},
       {PcmType::kUnsigned8, 2, 8000},
       {10, 20, 30},
       {10, 10, 20, 20}},
      {"float clamps",
       {PcmType::kFloat32, 1, 8000},
       {PcmType::kUnsigned8, 1, 8000},
       F32({-3.0f, 0.5f, 2.0f, 0.0f}),
       {0, 192, 255}},
  };
  for (const Case& c : cases) {
    WaveConverter conv(c.from, c.to);
    ASSERT_TRUE(conv.Valid()) << c.name;
    std::vector<uint8_t> out;
    conv.Convert(c.in.data(), c.in.size(), out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  EXPECT_FALSE(
      WaveConverter({PcmType::kUnsigned8, 0, 8000}, {PcmType::kUnsigned8, 1, 8000}).Valid());
  EXPECT_FALSE(WaveConverter({PcmType::kUnsigned8, 1, 0}, {PcmType::kUnsigned8, 1, 8000}).Valid());
}

// A 500 Hz tone at 44100 per second, 16-bit stereo, brought to the demos' 8-bit mono at
// 22000: the count of frames and the period survive, and so does any chunking of the input.
TEST(WaveConvert, ResamplesKeepingThePeriodWhateverTheChunks) {
  const PcmLayout from{PcmType::kSigned16, 2, 44100}, to{PcmType::kUnsigned8, 1, 22000};
  std::vector<uint8_t> in;
  for (int i = 0; i < 44100; ++i) {
    const int v = static_cast<int>(std::lround(20000 * std::sin(2 * M_PI * 500 * i / 44100.0)));
    const auto s = S16({v, v});
    in.insert(in.end(), s.begin(), s.end());
  }
  WaveConverter whole(from, to);
  std::vector<uint8_t> a;
  whole.Convert(in.data(), in.size(), a);
  EXPECT_NEAR(static_cast<double>(a.size()), 22000.0, 2.0);
  int rising = 0;
  for (size_t i = 1; i < a.size(); ++i) rising += a[i - 1] < 128 && a[i] >= 128;
  EXPECT_NEAR(rising, 500, 1);

  WaveConverter pieces(from, to);
  std::vector<uint8_t> b;
  for (size_t at = 0, step = 1; at < in.size(); at += step, step = step % 7 + 1)
    pieces.Convert(in.data() + at, std::min(step, in.size() - at), b);
  EXPECT_EQ(a, b);
}

// The playback rate: twice the speed gives half the frames (the tone an octave up), half the
// speed twice the frames; at speed 1 the same layout is copied unchanged.
TEST(WaveConvert, SpeedScalesTheDuration) {
  const PcmLayout u8{PcmType::kUnsigned8, 1, 22000};
  std::vector<uint8_t> in(22000);
  for (int i = 0; i < 22000; ++i)
    in[static_cast<size_t>(i)] =
        static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * 440 * i / 22000.0)));
  for (auto [speed, frames, crossings] :
       {std::tuple{2.0, 11000, 440}, std::tuple{0.5, 44000, 440}, std::tuple{1.0, 22000, 440}}) {
    WaveConverter conv(u8, u8);
    conv.SetSpeed(speed);
    std::vector<uint8_t> out;
    conv.Convert(in.data(), in.size(), out);
    EXPECT_NEAR(static_cast<double>(out.size()), frames, 2.0) << speed;
    int rising = 0;
    for (size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 128 && out[i] >= 128;
    EXPECT_NEAR(rising, crossings, 1) << speed;  // the same periods, in more or fewer frames
    if (speed == 1.0) {
      EXPECT_EQ(out, in);
    }
  }
}

}  // namespace

namespace {

// The playback volume: each output channel is scaled on its own; a mono output hears the
// mean of both sides; unity gains copy the bytes again.
TEST(WaveConvert, GainsScaleEachChannelOnItsOwn) {
  const PcmLayout stereo{PcmType::kSigned16, 2, 22000};
  const PcmLayout mono{PcmType::kSigned16, 1, 22000};
  const std::vector<uint8_t> in = S16({10000, 10000, -8000, -8000, 20000, 20000});
  struct Case {
    PcmLayout to;
    float left, right;
    std::vector<uint8_t> out;
  } cases[] = {
      {stereo, 0.5f, 1.0f, S16({5000, 10000, -4000, -8000, 10000, 20000})},
      {stereo, 1.0f, 0.0f, S16({10000, 0, -8000, 0, 20000, 0})},
      {mono, 0.5f, 1.0f, S16({7500, -6000, 15000})},
      {stereo, 1.0f, 1.0f, in},
  };
  for (const Case& c : cases) {
    WaveConverter conv(stereo, c.to);
    conv.SetGains(c.left, c.right);
    std::vector<uint8_t> out;
    conv.Convert(in.data(), in.size(), out);
    // The resampler holds back the last frame until the next one comes; at equal rates
    // and unity speed the frames before it are exact.
    const size_t n = std::min(out.size(), c.out.size());
    EXPECT_GE(n + 4, c.out.size()) << c.left << " " << c.right;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(n), c.out.begin()))
        << c.left << " " << c.right;
  }
}

}  // namespace
