// The default recording device through Qt Multimedia. When the device does not take the
// opened format it records in its preferred one, and the converter brings each chunk to
// the opened format before the device queue sees it.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

#include <string>
#include <vector>

#include "platform/wave_device_p.h"
#include "platform/wave_device_qt_p.h"

namespace platform::detail {

namespace {

class DeviceSource final : public WaveInSource {
 public:
  DeviceSource(WaveInHandle device, const QAudioDevice& audioDevice, const QAudioFormat& format,
               const PcmLayout& deviceLayout, const PcmLayout& layout)
      : name_(audioDevice.description().toStdString()),
        device_(device),
        converter_(deviceLayout, layout),
        audio_(new QAudioSource(audioDevice, format)) {
    // A short buffer keeps the time from sound to callback low.
    audio_->setBufferSize(PcmFrameBytes(deviceLayout) * deviceLayout.rate / 50);
    QObject::connect(audio_.get(), &QAudioSource::stateChanged, [this](QAudio::State) {
      if (IsStreamFailure(audio_->error())) failed_ = true;
    });
  }

  ~DeviceSource() override { Stop(); }

  bool Start() override {
    if (failed_) return false;
    if (io_) return true;
    io_ = audio_->start();
    if (!io_ || audio_->error() == QAudio::OpenError || audio_->error() == QAudio::FatalError) {
      failed_ = true;
      io_ = nullptr;
      return false;
    }
    // The audio object is the connection's context: the link dies with it.
    QObject::connect(io_, &QIODevice::readyRead, audio_.get(), [this] { Pull(); });
    return true;
  }

  void Stop() override {
    io_ = nullptr;
    if (audio_->state() != QAudio::StoppedState) audio_->stop();
    converter_.Restart();
  }

  bool Failed() const override { return failed_; }

  WaveInStatus Status() const override {
    WaveInStatus status;
    status.live = !failed_;
    status.source = name_;
    if (failed_) status.problem = "the recording device failed";
    return status;
  }

 private:
  void Pull() {
    if (!io_) return;
    const QByteArray bytes = io_->readAll();
    if (bytes.isEmpty()) return;
    out_.clear();
    converter_.Convert(reinterpret_cast<const uint8_t*>(bytes.constData()),
                       static_cast<size_t>(bytes.size()), out_);
    WaveInDeliver(device_, out_.data(), static_cast<uint32_t>(out_.size()));
  }

  std::string name_;
  WaveInHandle device_;
  WaveConverter converter_;
  std::unique_ptr<QAudioSource> audio_;
  // The audio object deletes its reading device when the stream fails (the server goes
  // away, say); the guarded pointer then reads null instead of dangling.
  QPointer<QIODevice> io_;
  bool failed_ = false;
  std::vector<uint8_t> out_;
};

}  // namespace

std::unique_ptr<WaveInSource> OpenDeviceSource(WaveInHandle device, const PcmLayout& layout,
                                               uint32_t* error) {
  const QAudioDevice audioDevice = QMediaDevices::defaultAudioInput();
  if (audioDevice.isNull()) {
    *error = kWaveNoDriver;
    return nullptr;
  }
  QAudioFormat format;
  PcmLayout deviceLayout;
  if (!ChooseQtFormat(audioDevice, layout, &format, &deviceLayout)) {
    *error = kWaveBadFormat;
    return nullptr;
  }
  return std::make_unique<DeviceSource>(device, audioDevice, format, deviceLayout, layout);
}

}  // namespace platform::detail
