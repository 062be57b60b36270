// Conversion between PCM formats for the wave devices: sample type, channel count and rate.
//
// Contract:
// - A WaveConverter turns a stream of frames in one PcmLayout into another, chunk by chunk,
//   keeping its state between chunks (so the chunking of the input never shows in the output).
// - Channels: equal counts are converted channel by channel; otherwise every frame is mixed
//   to mono (the mean of its channels) and that value goes to every output channel.
// - Rate: linear interpolation between neighbouring input frames, with the output rate
//   scaled by 1 / speed (speed 1.0 keeps the duration; 2.0 plays twice as fast).
// - Values: unsigned 8-bit (128 silence), signed 16- and 32-bit, 32-bit float in -1 ... 1;
//   results are rounded and clamped. Identical layouts at speed 1 and unity gains copy the
//   bytes unchanged.
// - Gains scale each output channel (the playback volume) after the rate conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class PcmType { kUnsigned8, kSigned16, kSigned32, kFloat32 };

struct PcmLayout {
  PcmType type = PcmType::kUnsigned8;
  int channels = 1;
  int rate = 22000;
};

int PcmValueBytes(PcmType type);
inline int PcmFrameBytes(const PcmLayout& layout) {
  return PcmValueBytes(layout.type) * layout.channels;
}

class WaveConverter {
 public:
  static constexpr int kMaxChannels = 8;

  // Layouts with 1 ... kMaxChannels channels and positive rates; Valid() tells.
  WaveConverter(const PcmLayout& from, const PcmLayout& to);
  bool Valid() const { return valid_; }

  void SetSpeed(double speed);
  // Scales the output's left and right channels on their own (1 keeps them; a mono output
  // takes the mean of both, channels past the second too).
  void SetGains(float left, float right);
  // Appends the converted frames of `bytes` (a partial trailing frame is kept for the next
  // call) to out.
  void Convert(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
  // Forgets the stream so far (the next chunk starts afresh).
  void Restart();

 private:
  void PushFrame(const float* values, std::vector<uint8_t>& out);
  void UpdatePassThrough();

  PcmLayout from_, to_;
  bool valid_ = false;
  bool passThrough_ = false;
  double speed_ = 1.0;
  bool unity_ = true;
  float gains_[kMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  double step_ = 1.0;   // input frames per output frame
  double phase_ = 0.0;  // position of the next output frame past `last_`, in input frames
  bool haveLast_ = false;
  float last_[kMaxChannels] = {};
  uint8_t partial_[64] = {};
  size_t partialBytes_ = 0;
};

}  // namespace platform
