// Private to engine/platform: what the Qt-backed playback and recording devices share, the
// choice of the stream format and the reading of a stream's error.
#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>

#include "platform/wave_device_convert.h"

namespace platform::detail {

// The stream format for `audioDevice`: the opened layout when the device takes it, else the
// device's preferred one, which a converter then bridges. False when that format is one the
// converter cannot handle.
bool ChooseQtFormat(const QAudioDevice& audioDevice, const PcmLayout& layout, QAudioFormat* format,
                    PcmLayout* deviceLayout);

// True for the errors after which a stream delivers nothing more.
inline bool IsStreamFailure(QAudio::Error e) {
  return e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError;
}

}  // namespace platform::detail
