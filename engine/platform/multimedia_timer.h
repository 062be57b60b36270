// NMultimediaTimer: periodic callbacks from a timer thread of its own. SetPeriod(ms, res)
// starts a timer that calls tick(ticks) every ms milliseconds on that thread (ticks counts the
// periods since the start, from 1); SetPeriod(0, ...) stops it and waits until no callback is
// running. Periods are kept on a steady clock against absolute deadlines, so they do not drift.
// A running timer is stopped by the destructor, and SetPeriod on a running timer replaces it.
// Plain C++; no platform headers.
#pragma once

#include <atomic>
#include <cstdint>

struct NMultimediaTimer {
  NMultimediaTimer() = default;
  explicit NMultimediaTimer(void (*tickFunction)(int32_t count)) : tick(tickFunction) {}
  ~NMultimediaTimer();
  NMultimediaTimer(const NMultimediaTimer&) = delete;
  NMultimediaTimer& operator=(const NMultimediaTimer&) = delete;

  // Starts the timer (ms != 0): returns ms, or 0 when no timer could be started. The resolution
  // used is ms / 2 when ms < resolution, else resolution. ms == 0 stops a running timer; 0.
  // Negative periods are refused (0).
  int32_t SetPeriod(int32_t milliseconds, int32_t resolution);

  void (*tick)(int32_t count) = nullptr;  // called on the timer thread with the new count
  // A tick may stop its own timer, so these change on the timer thread while the owner reads
  // them.
  std::atomic<int32_t> interval{0};  // period in ms while running, else 0
  std::atomic<int32_t> ticks{0};     // periods counted since the timer started
  std::atomic<uint32_t> timerId{0};  // platform timer id, 0 when none
  int32_t resolution = 0;            // resolution in ms the running timer was started with
};
