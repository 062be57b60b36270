/*
 * Translates between the converter's sample layouts and Qt's audio formats to settle what a stream
 * is opened with. ChooseQtFormat builds a Qt format from the opened layout, falls back if the
 * device refuses it, and reads the result back through FromQt, so the caller's converter is set up
 * for the format really used.
 */
#include "platform/wave_device_qt_p.h"

namespace platform::detail {

namespace {

QAudioFormat::SampleFormat ToQt(PcmType type) {
  switch (type) {
    case PcmType::kUnsigned8:
      return QAudioFormat::UInt8;
    case PcmType::kSigned16:
      return QAudioFormat::Int16;
    case PcmType::kSigned32:
      return QAudioFormat::Int32;
    case PcmType::kFloat32:
      return QAudioFormat::Float;
  }
  return QAudioFormat::Unknown;
}

bool FromQt(const QAudioFormat& format, PcmLayout* layout) {
  switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
      layout->type = PcmType::kUnsigned8;
      break;
    case QAudioFormat::Int16:
      layout->type = PcmType::kSigned16;
      break;
    case QAudioFormat::Int32:
      layout->type = PcmType::kSigned32;
      break;
    case QAudioFormat::Float:
      layout->type = PcmType::kFloat32;
      break;
    // An unknown sample format ends here, before channels and rate are filled in, so the layout is
    // usable only after a true result.
    default:
      return false;
  }
  layout->channels = format.channelCount();
  layout->rate = format.sampleRate();
  return layout->channels >= 1 && layout->channels <= WaveConverter::kMaxChannels &&
         layout->rate > 0;
}

}  // namespace

bool ChooseQtFormat(const QAudioDevice& audioDevice, const PcmLayout& layout, QAudioFormat* format,
                    PcmLayout* deviceLayout) {
  format->setSampleRate(layout.rate);
  format->setChannelCount(layout.channels);
  format->setSampleFormat(ToQt(layout.type));
  if (!audioDevice.isFormatSupported(*format)) *format = audioDevice.preferredFormat();
  // If 8-bit mono is refused and the device prefers float stereo at 48000 Hz, the layout becomes
  // kFloat32, 2 channels, 48000.
  return FromQt(*format, deviceLayout);
}

}  // namespace platform::detail
