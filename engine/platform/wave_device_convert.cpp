/*
 * Converts a stream of PCM frames from one layout to another. Convert cuts incoming bytes into
 * whole frames, decodes them to floats around -1 to 1 and passes them to PushFrame, which maps the
 * channels, interpolates to the output rate, applies the gains and appends encoded bytes. The last
 * frame, the phase and any split frame survive between calls, so one converter serves one stream
 * until Restart. When nothing would change, the bytes are copied straight through.
 */
#include "platform/wave_device_convert.h"

#include <cmath>
#include <cstring>

#include "bytes/le_bytes.h"

namespace platform {

namespace {

// Scales by the size of the negative range: for 8 bits, 0 gives -1, 128 gives 0 and 255 gives
// about 0.992.
float ReadValue(PcmType type, const uint8_t* p) {
  switch (type) {
    case PcmType::kUnsigned8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case PcmType::kSigned16:
      return static_cast<int16_t>(le::Get16(p)) / 32768.0f;
    case PcmType::kSigned32: {
      const uint32_t v = le::Get32(p);
      return static_cast<float>(static_cast<int32_t>(v) / 2147483648.0);
    }
    case PcmType::kFloat32: {
      const uint32_t v = le::Get32(p);
      float f;
      std::memcpy(&f, &v, 4);
      // A NaN would slip through both clamps in WriteValue and also spoil the interpolation with
      // the next frame, so it becomes silence.
      return std::isfinite(f) ? f : 0.0f;
    }
  }
  return 0.0f;
}

void WriteValue(PcmType type, float v, std::vector<uint8_t>& out) {
  if (v > 1.0f) v = 1.0f;
  if (v < -1.0f) v = -1.0f;
  switch (type) {
    case PcmType::kUnsigned8: {
      // Full scale rounds one step too far: 1.0 gives 128 + 128 = 256, which would wrap to 0. The
      // low end fits exactly, so only the top needs a limit here and in the signed cases.
      long q = std::lround(v * 128.0f) + 128;
      out.push_back(static_cast<uint8_t>(q > 255 ? 255 : q));
      break;
    }
    case PcmType::kSigned16: {
      long q = std::lround(v * 32768.0f);
      if (q > 32767) q = 32767;
      const auto u = static_cast<uint16_t>(static_cast<int16_t>(q));
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
      break;
    }
    case PcmType::kSigned32: {
      long long q = std::llround(static_cast<double>(v) * 2147483648.0);
      if (q > 2147483647LL) q = 2147483647LL;
      const auto u = static_cast<uint32_t>(static_cast<int32_t>(q));
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
      break;
    }
    case PcmType::kFloat32: {
      uint32_t u;
      std::memcpy(&u, &v, 4);
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
      break;
    }
  }
}

}  // namespace

int PcmValueBytes(PcmType type) {
  switch (type) {
    case PcmType::kUnsigned8:
      return 1;
    case PcmType::kSigned16:
      return 2;
    case PcmType::kSigned32:
      return 4;
    case PcmType::kFloat32:
      return 4;
  }
  return 1;
}

WaveConverter::WaveConverter(const PcmLayout& from, const PcmLayout& to) : from_(from), to_(to) {
  valid_ = from.channels >= 1 && from.channels <= kMaxChannels && to.channels >= 1 &&
           to.channels <= kMaxChannels && from.rate > 0 && to.rate > 0;
  SetSpeed(1.0);
}

void WaveConverter::SetSpeed(double speed) {
  if (!(speed > 0.0) || !std::isfinite(speed)) speed = 1.0;
  speed_ = speed;
  // Input frames to advance per output frame: 44100 to 22050 at speed 1 gives 2.0, and at speed
  // 0.5 gives 1.0.
  if (valid_) step_ = static_cast<double>(from_.rate) * speed / to_.rate;
  UpdatePassThrough();
}

void WaveConverter::SetGains(float left, float right) {
  // Zero is a valid gain and mutes the side; negative, NaN or infinite gains fall back to 1.
  if (!(left >= 0.0f) || !std::isfinite(left)) left = 1.0f;
  if (!(right >= 0.0f) || !std::isfinite(right)) right = 1.0f;
  // A mono output hears both sides; channels past the first two (centre, surround) too.
  const float both = (left + right) * 0.5f;
  for (int c = 0; c < kMaxChannels; ++c) gains_[c] = both;
  if (to_.channels >= 2) {
    gains_[0] = left;
    gains_[1] = right;
  }
  unity_ = left == 1.0f && right == 1.0f;
  UpdatePassThrough();
}

void WaveConverter::UpdatePassThrough() {
  passThrough_ = valid_ && speed_ == 1.0 && unity_ && from_.type == to_.type &&
                 from_.channels == to_.channels && from_.rate == to_.rate;
}

void WaveConverter::Restart() {
  phase_ = 0.0;
  haveLast_ = false;
  // Half a frame from the old stream must not be joined to the first bytes of the new one. Speed
  // and gains stay as set.
  partialBytes_ = 0;
}

void WaveConverter::PushFrame(const float* in, std::vector<uint8_t>& out) {
  // Map the input frame to the output's channels first, then interpolate per channel.
  float frame[kMaxChannels];
  if (from_.channels == to_.channels) {
    for (int c = 0; c < to_.channels; ++c) frame[c] = in[c];
  } else {
    float sum = 0.0f;
    for (int c = 0; c < from_.channels; ++c) sum += in[c];
    const float mono = sum / from_.channels;
    for (int c = 0; c < to_.channels; ++c) frame[c] = mono;
  }
  // The first frame has no neighbour to interpolate from, so it is only stored; output starts with
  // the second, and the newest frame is held back until another arrives.
  if (!haveLast_) {
    std::memcpy(last_, frame, sizeof frame);
    haveLast_ = true;
    phase_ = 0.0;
    return;
  }
  // Output frames fall at last_ + phase for phase in [0, 1): between last_ and frame.
  while (phase_ < 1.0) {
    const auto t = static_cast<float>(phase_);
    for (int c = 0; c < to_.channels; ++c)
      WriteValue(to_.type, (last_[c] + (frame[c] - last_[c]) * t) * gains_[c], out);
    // With step 0.5 each input frame yields outputs at phases 0 and 0.5. With step 2 the phase
    // goes 0, 2, then 1 after the subtraction below, so the next frame yields nothing and every
    // second one is dropped.
    phase_ += step_;
  }
  // The phase is measured from last_, which now moves on by one input frame.
  phase_ -= 1.0;
  std::memcpy(last_, frame, sizeof frame);
}

void WaveConverter::Convert(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
  if (!valid_ || count == 0) return;
  if (passThrough_) {
    out.insert(out.end(), bytes, bytes + count);
    return;
  }
  const size_t frameBytes = static_cast<size_t>(PcmFrameBytes(from_));
  const int valueBytes = PcmValueBytes(from_.type);
  float values[kMaxChannels];
  auto decode = [&](const uint8_t* p) {
    for (int c = 0; c < from_.channels; ++c) values[c] = ReadValue(from_.type, p + c * valueBytes);
    PushFrame(values, out);
  };
  // Finish a frame split across chunks.
  if (partialBytes_ > 0) {
    const size_t need = frameBytes - partialBytes_;
    const size_t take = count < need ? count : need;
    std::memcpy(partial_ + partialBytes_, bytes, take);
    partialBytes_ += take;
    bytes += take;
    count -= take;
    // The chunk was too short to complete the frame; keep collecting.
    if (partialBytes_ < frameBytes) return;
    decode(partial_);
    partialBytes_ = 0;
  }
  const size_t whole = count / frameBytes;
  for (size_t i = 0; i < whole; ++i) decode(bytes + i * frameBytes);
  // Any earlier remainder has been used up by now, so partial_ can be overwritten. With 4-byte
  // frames, a 6-byte chunk leaves 2 bytes here. The largest frame is 8 channels of 4 bytes, 32 in
  // all, which fits the buffer.
  partialBytes_ = count - whole * frameBytes;
  std::memcpy(partial_, bytes + whole * frameBytes, partialBytes_);
}

}  // namespace platform
