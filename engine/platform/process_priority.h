// Process priority classes mapped onto the system's nice values.
//
// Contract: the classes keep their platform numbers (idle 64, below normal 0x4000, normal
// 32, above normal 0x8000, high 128, realtime 256). SetPriorityClass returns whether the
// process now runs at that class. A change that would lower the priority is skipped (and
// reported as failed) when the process could not raise it back afterwards, so that a
// program is never left slowed for the rest of its life; raising fails where the system
// forbids it.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kPriorityIdle = 64;
constexpr uint32_t kPriorityBelowNormal = 0x4000;
constexpr uint32_t kPriorityNormal = 32;
constexpr uint32_t kPriorityAboveNormal = 0x8000;
constexpr uint32_t kPriorityHigh = 128;
constexpr uint32_t kPriorityRealtime = 256;

uint32_t GetPriorityClass();
bool SetPriorityClass(uint32_t priorityClass);

// The nice value a class maps to; 99 for an unknown class.
int NiceOfPriorityClass(uint32_t priorityClass);
// The class whose band contains a nice value.
uint32_t PriorityClassOfNice(int nice);
// Whether the process may go back to `fromNice` after moving to a higher nice value.
bool CanRaisePriorityTo(int nice);

}  // namespace platform
