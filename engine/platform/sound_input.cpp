#include "platform/sound_input.h"

#include "platform/sample.h"

namespace {

int32_t IgnoreEvent(int32_t, NSoundInput*, NSample*) { return 1; }

}  // namespace

platform::WaveFormat MakePcmFormat(const NSample& sample)
{
    platform::WaveFormat format;
    const uint32_t valueBytes = static_cast<uint32_t>((sample.bits + 7) >> 3);
    format.formatTag = platform::kWaveFormatPcm;
    format.channels = static_cast<uint16_t>(sample.channels);
    format.samplesPerSecond = static_cast<uint32_t>(sample.rate);
    format.averageBytesPerSecond = static_cast<uint32_t>(sample.rate) * sample.channels * valueBytes;
    format.blockAlign = static_cast<uint16_t>(sample.channels * valueBytes);
    format.bitsPerSample = static_cast<uint16_t>(sample.bits);
    return format;
}

NSoundInput::NSoundInput() : NObject(MakeFourCC("SND>")), callback(IgnoreEvent) {}

NSoundInput::~NSoundInput()
{
    // A program that ends without its OnExit still lets go of the device.
    if (device) {
        Reset();
        Close();
    }
}

char* NSoundInput::DefaultName()
{
    SetName("sound input device");
    return name;
}

int32_t NSoundInput::Open(NSample* sample)
{
    if (!sample || device || handlerWindow) return 0;
    const platform::WaveFormat format = MakePcmFormat(*sample);
    // The entry registers the class with default handling; the handler procedure is ours.
    platform::SetClassProc("NRXSOUNDINPUT", SoundInputWindowProc);
    handlerWindow = platform::CreateWindow(0, "NRXSOUNDINPUT", "SoundInput Handler", platform::kStyleDisabled,
                                           0, 0, 0, 0, nullptr, nullptr);
    if (!handlerWindow) return 0;
    platform::SetWindowUserData(handlerWindow, reinterpret_cast<intptr_t>(this));
    if (platform::WaveInOpen(&device, format, handlerWindow) != platform::kWaveOk) {
        // No device: nothing of the attempt stays behind, so a later Open can try again.
        device = nullptr;
        platform::DestroyWindow(handlerWindow);
        handlerWindow = nullptr;
        return 0;
    }
    return 1;
}

int32_t NSoundInput::Close()
{
    if (device && platform::WaveInClose(device) != platform::kWaveOk) return 0;
    if (handlerWindow && !platform::DestroyWindow(handlerWindow)) return 0;
    device = nullptr;
    handlerWindow = nullptr;
    return 1;
}

int32_t NSoundInput::AddBuffer(NSample* sample)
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
    if (platform::WaveInPrepareHeader(device, &h) != platform::kWaveOk) return 0;
    if (platform::WaveInAddBuffer(device, &h) != platform::kWaveOk) {
        platform::WaveInUnprepareHeader(device, &h);
        return 0;
    }
    sample->flags = (sample->flags & ~7u) | NSample::QUEUED;
    return platform::WaveInStart(device) == platform::kWaveOk ? 1 : 0;
}

int32_t NSoundInput::Start() { return platform::WaveInStart(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundInput::Stop() { return platform::WaveInStop(device) == platform::kWaveOk ? 1 : 0; }
int32_t NSoundInput::Reset() { return platform::WaveInReset(device) == platform::kWaveOk ? 1 : 0; }

intptr_t SoundInputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    auto* input = reinterpret_cast<NSoundInput*>(platform::GetWindowUserData(window));
    if (!input) return platform::DefWindowProc(window, message, first, second);
    switch (message) {
    case platform::kMsgWaveInOpen:
        input->callback(NSoundInput::kEventOpened, input, nullptr);
        return 0;
    case platform::kMsgWaveInClose:
        input->callback(NSoundInput::kEventClosed, input, nullptr);
        return 0;
    case platform::kMsgWaveInData: {
        auto* header = reinterpret_cast<platform::WaveHeader*>(second);
        if (!header) return 0;
        platform::WaveInUnprepareHeader(reinterpret_cast<platform::WaveInHandle>(first), header);
        auto* sample = reinterpret_cast<NSample*>(header->user);
        if (!sample) return 0;
        sample->flags = (sample->flags & ~NSample::QUEUED) | NSample::DONE;
        input->callback(NSoundInput::kEventSample, input, sample);
        return 0;
    }
    default:
        return platform::DefWindowProc(window, message, first, second);
    }
}
