#include "platform/sound_output.h"

#include <cmath>

#include "platform/sample.h"
#include "platform/sound_input.h"

namespace {

int32_t IgnoreEvent(int32_t, NSoundOutput*, NSample*) { return 1; }

constexpr double kFixed16 = 65536.0;

}  // namespace

NSoundOutput::NSoundOutput() : NObject(MakeFourCC("SND<")), callback(IgnoreEvent) {}

NSoundOutput::~NSoundOutput()
{
    if (device) {
        Reset();
        Close();
    }
}

char* NSoundOutput::DefaultName()
{
    SetName("sound output device");
    return name;
}

int32_t NSoundOutput::Open(NSample* sample)
{
    if (!sample || device || handlerWindow) return 0;
    const platform::WaveFormat format = MakePcmFormat(*sample);
    // The entry registers the class with default handling; the handler procedure is ours.
    platform::SetClassProc("NRXSOUNDOUTPUT", SoundOutputWindowProc);
    handlerWindow = platform::CreateWindow(0, "NRXSOUNDOUTPUT", "SoundOutput Handler", platform::kStyleDisabled,
                                           0, 0, 0, 0, nullptr, nullptr);
    if (!handlerWindow) return 0;
    platform::SetWindowUserData(handlerWindow, reinterpret_cast<intptr_t>(this));
    if (platform::WaveOutOpen(&device, format, handlerWindow) != platform::kWaveOk) {
        // No device: nothing of the attempt stays behind, so a later Open can try again.
        device = nullptr;
        platform::DestroyWindow(handlerWindow);
        handlerWindow = nullptr;
        return 0;
    }
    return 1;
}

int32_t NSoundOutput::Close()
{
    if (device && platform::WaveOutClose(device) != platform::kWaveOk) return 0;
    if (handlerWindow && !platform::DestroyWindow(handlerWindow)) return 0;
    device = nullptr;
    handlerWindow = nullptr;
    return 1;
}

int32_t NSoundOutput::Play(NSample* sample)
{
    if (!sample || !sample->buffer) return 0;
    const int64_t size = sample->ByteSize();
    if (size < 0 || size > sample->capacity) return 0;
    platform::WaveHeader& h = sample->header;
    h = platform::WaveHeader();
    h.data = sample->buffer;
    h.bufferLength = static_cast<uint32_t>(size);
    h.user = reinterpret_cast<uintptr_t>(sample);
    h.loops = 1;
    if (platform::WaveOutPrepareHeader(device, &h) != platform::kWaveOk) return 0;
    if (platform::WaveOutWrite(device, &h) != platform::kWaveOk) {
        platform::WaveOutUnprepareHeader(device, &h);
        return 0;
    }
    sample->flags = (sample->flags & ~7u) | NSample::QUEUED;
    return 1;
}

int32_t NSoundOutput::Reset() { return platform::WaveOutReset(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundOutput::Pause() { return platform::WaveOutPause(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundOutput::Restart() { return platform::WaveOutRestart(device) == platform::kWaveOk ? 1 : 0; }

uint32_t NSoundOutput::GetVolume()
{
    uint32_t volume = 0;
    platform::WaveOutGetVolume(device, &volume);
    return volume;
}

uint32_t NSoundOutput::SetVolume(uint32_t value)
{
    platform::WaveOutSetVolume(device, value);
    return value;
}

double NSoundOutput::GetRate()
{
    uint32_t rate = 0;
    platform::WaveOutGetPlaybackRate(device, &rate);
    return rate / kFixed16;
}

double NSoundOutput::GetPitch()
{
    uint32_t pitch = 0;
    platform::WaveOutGetPitch(device, &pitch);
    return pitch / kFixed16;
}

namespace {
// trunc(value x 65536) as the device's unsigned 16.16 value; out-of-range values saturate
// instead of being undefined.
uint32_t ToFixed16(double value)
{
    const double scaled = std::trunc(value * kFixed16);
    if (!(scaled > 0)) return 0;
    if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(scaled);
}
}  // namespace

double NSoundOutput::SetRate(double value)
{
    platform::WaveOutSetPlaybackRate(device, ToFixed16(value));
    return value;
}

double NSoundOutput::SetPitch(double value)
{
    platform::WaveOutSetPitch(device, ToFixed16(value));
    return value;
}

intptr_t SoundOutputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    auto* output = reinterpret_cast<NSoundOutput*>(platform::GetWindowUserData(window));
    if (!output) return platform::DefWindowProc(window, message, first, second);
    switch (message) {
    case platform::kMsgWaveOutOpen:
        output->callback(1, output, nullptr);
        return 0;
    case platform::kMsgWaveOutClose:
        output->callback(2, output, nullptr);
        return 0;
    case platform::kMsgWaveOutDone: {
        auto* header = reinterpret_cast<platform::WaveHeader*>(second);
        if (!header) return 0;
        platform::WaveOutUnprepareHeader(reinterpret_cast<platform::WaveOutHandle>(first), header);
        auto* sample = reinterpret_cast<NSample*>(header->user);
        if (!sample) return 0;
        sample->flags = (sample->flags & ~NSample::QUEUED) | NSample::DONE;
        output->callback(3, output, sample);
        return 0;
    }
    default:
        return platform::DefWindowProc(window, message, first, second);
    }
}
