// NScope, the oscilloscope: records sound continuously in 32 blocks of 1000 frames (8-bit
// mono, 22000 per second) and, 20 times a second, draws the first 320 bytes of the newest
// block as white dots on black, one per column at row byte - 32.
//
// The whole class lives in this header so that the program and its tests build the same
// code. Samples start as silence, so the picture before the first block returns (or without
// any recording device) is the flat line at row 96.
#pragma once

#include <cstring>

#include "imaging/frame.h"
#include "platform/application.h"
#include "platform/process_priority.h"
#include "platform/sample.h"
#include "platform/sound_input.h"

namespace nscope {

// The block the next tick draws: the newest one the device returned.
inline NSample* currentSample = nullptr;

class NScope : public NApplication {
public:
    static constexpr int kSamples = 32;
    static constexpr int kFrames = 1000;
    static constexpr int kRate = 22000;
    static constexpr uint8_t kWhite = 255;

    NFrame frame;
    NSoundInput input;
    NSample samples[kSamples];

    NScope() : NApplication("Oscilloscope", MakeFourCC("APPN")), frame(this) {}

    // Every block that comes back goes straight back to the device and becomes the one shown.
    static int32_t OnSoundEvent(int32_t event, NSoundInput* device, NSample* sample)
    {
        if (event == NSoundInput::kEventSample && sample) {
            device->AddBuffer(sample);
            currentSample = sample;
        }
        return 1;
    }

    int32_t OnInit(int32_t) override
    {
        Open(name, 320, 200, 8, 0);
        frame.Create(width, height, 8);
        for (NSample& s : samples) {
            s.Create(kFrames, kRate, 8, 1);
            if (s.buffer) std::memset(s.buffer, 128, static_cast<size_t>(s.ByteSize()));
        }
        currentSample = &samples[0];
        input.callback = OnSoundEvent;
        input.Open(&samples[0]);
        for (NSample& s : samples) input.AddBuffer(&s);
        SetTimerInterval(50);
        SetPriority(platform::kPriorityHigh);
        return 1;
    }

    int32_t OnExit() override
    {
        SetPriority(platform::kPriorityIdle);
        SetTimerInterval(0);
        input.Reset();
        input.Close();
        for (NSample& s : samples) s.Destroy();
        frame.Destroy();
        Close();
        return 1;
    }

    int32_t OnTimer(int32_t, int32_t) override
    {
        frame.Clear(0);
        const NSample* s = currentSample;
        if (s && s->buffer) {
            const int64_t length = s->ByteSize() < s->capacity ? s->ByteSize() : s->capacity;
            for (int32_t x = 0; x < frame.width && x < length; ++x) frame.SetPixelClipped(x, s->buffer[x] - 32, kWhite);
        }
        frame.Present(this, 0, 0);
        return 1;
    }

    int32_t OnChar(int32_t character) override
    {
        if (character == 'x') Quit();
        return 1;
    }

    int32_t OnActivate() override
    {
        SetPriority(platform::kPriorityHigh);
        return 1;
    }

    int32_t OnDeactivate() override
    {
        SetPriority(platform::kPriorityIdle);
        return 1;
    }
};

}  // namespace nscope
