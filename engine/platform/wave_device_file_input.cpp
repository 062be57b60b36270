// A WAV file in place of the recording device (NERIX_SOUND_INPUT=file:PATH.wav): its frames
// are handed to the device at the file's own rate, as the clock runs, and the file loops.
#include <QElapsedTimer>
#include <QTimer>

#include <vector>

#include "platform/sample.h"
#include "platform/wave_device_p.h"

namespace platform::detail {

namespace {

class FileSource final : public WaveInSource {
 public:
  FileSource(WaveInHandle device, std::vector<uint8_t> data, const PcmLayout& fileLayout,
             const PcmLayout& layout)
      : device_(device),
        data_(std::move(data)),
        fileLayout_(fileLayout),
        converter_(fileLayout, layout) {
    frameBytes_ = static_cast<size_t>(PcmFrameBytes(fileLayout));
    frames_ = data_.size() / frameBytes_;
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

  bool Start() override {
    if (!timer_.isActive()) {
      clock_.start();
      delivered_ = 0;
      timer_.start();
    }
    return true;
  }

  void Stop() override {
    timer_.stop();
    converter_.Restart();
  }

  bool Failed() const override { return false; }

 private:
  void Tick() {
    const int64_t due = clock_.nsecsElapsed() / 1000 * fileLayout_.rate / 1000000;
    int64_t n = due - delivered_;
    // After a long stall the file does not rush to catch up: at most a second at once.
    if (n > fileLayout_.rate) {
      delivered_ = due - fileLayout_.rate;
      n = fileLayout_.rate;
    }
    if (n <= 0) return;
    out_.clear();
    for (int64_t left = n; left > 0;) {
      const size_t at = position_ % frames_;
      const size_t run = std::min<size_t>(static_cast<size_t>(left), frames_ - at);
      converter_.Convert(data_.data() + at * frameBytes_, run * frameBytes_, out_);
      position_ = (at + run) % frames_;
      left -= static_cast<int64_t>(run);
    }
    delivered_ += n;
    WaveInDeliver(device_, out_.data(), static_cast<uint32_t>(out_.size()));
  }

  WaveInHandle device_;
  std::vector<uint8_t> data_;
  PcmLayout fileLayout_;
  WaveConverter converter_;
  size_t frameBytes_ = 1;
  size_t frames_ = 0;
  size_t position_ = 0;
  int64_t delivered_ = 0;
  QElapsedTimer clock_;
  QTimer timer_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::unique_ptr<WaveInSource> OpenFileSource(WaveInHandle device, const PcmLayout& layout,
                                             const char* path, uint32_t* error) {
  NSample wave;
  PcmLayout fileLayout;
  WaveFormat format;
  if (!wave.LoadWave(path)) {
    *error = kWaveBadDevice;
    return nullptr;
  }
  format.formatTag = kWaveFormatPcm;
  format.channels = static_cast<uint16_t>(wave.channels);
  format.samplesPerSecond = static_cast<uint32_t>(wave.rate);
  format.bitsPerSample = static_cast<uint16_t>(wave.bits);
  if (wave.channels != format.channels || wave.bits != format.bitsPerSample || wave.rate <= 0 ||
      !LayoutFromFormat(format, &fileLayout) || wave.frames <= 0) {
    *error = kWaveBadFormat;
    return nullptr;
  }
  const int64_t size = wave.ByteSize();
  std::vector<uint8_t> data(wave.buffer, wave.buffer + size);
  return std::make_unique<FileSource>(device, std::move(data), fileLayout, layout);
}

}  // namespace platform::detail
