// An audio file in place of the recording device (NERIX_SOUND_INPUT=file:PATH): its frames
// are handed to the device at the file's own rate, as the clock runs, and the file loops.
// The file is read through the audio file reader, so any layout it knows plays.
#include <QElapsedTimer>
#include <QTimer>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio_file.h"
#include "platform/wave_device_p.h"

namespace platform::detail {

namespace {

class FileSource final : public WaveInSource {
 public:
  FileSource(WaveInHandle device, std::vector<uint8_t> data, const PcmLayout& fileLayout,
             const PcmLayout& layout, std::string name)
      : name_(std::move(name)),
        device_(device),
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

  WaveInStatus Status() const override {
    WaveInStatus status;
    status.live = true;
    status.source = name_;
    return status;
  }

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

  std::string name_;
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
  std::vector<int16_t> values;
  AudioFileInfo info;
  std::string reason;
  if (!ReadAudioFile(path, &values, &info, &reason)) {
    SetOpenProblem(std::string("cannot play ") + path + ": " + reason);
    *error = kWaveBadDevice;
    return nullptr;
  }
  PcmLayout fileLayout;
  fileLayout.type = PcmType::kSigned16;
  fileLayout.channels = info.channels;
  fileLayout.rate = info.rate;
  std::vector<uint8_t> data(values.size() * sizeof(int16_t));
  std::memcpy(data.data(), values.data(), data.size());
  std::string name = path;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return std::make_unique<FileSource>(device, std::move(data), fileLayout, layout, std::move(name));
}

}  // namespace platform::detail
