// The edges drawn in the current frame, so that an edge two faces share is drawn once by the
// transparent and soft wireframe modes, whose result would change if it were mixed twice
// (internal to raster/). An edge is the unordered pair of its two vertex records. The set is a
// fixed open-addressing table stamped with a frame number, so starting a frame costs nothing;
// when it cannot take an edge (no memory, or a crowded neighbourhood) the edge is drawn again
// rather than lost.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace raster {

class EdgeSet {
 public:
  void NewFrame() {
    if (++frame_ == 0) {  // wrapped: forget every stamp
      if (entries_)
        for (uint32_t i = 0; i < kSize; ++i) entries_[i] = Entry{};
      frame_ = 1;
    }
  }

  uint32_t Frame() const { return frame_; }

  // True when the edge (a, b) or (b, a) has not been drawn in this frame; it then is.
  bool FirstTime(const void* a, const void* b) {
    if (!entries_) {
      entries_.reset(new (std::nothrow) Entry[kSize]);
      if (!entries_) return true;
    }
    if (reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b)) std::swap(a, b);
    const uint64_t key = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull ^
                         reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full;
    uint32_t i = static_cast<uint32_t>(key >> 40) & (kSize - 1);
    for (int probe = 0; probe < kProbes; ++probe, i = (i + 1) & (kSize - 1)) {
      Entry& e = entries_[i];
      if (e.frame != frame_) {
        e = Entry{a, b, frame_};
        return true;
      }
      if (e.a == a && e.b == b) return false;
    }
    return true;
  }

 private:
  struct Entry {
    const void* a = nullptr;
    const void* b = nullptr;
    uint32_t frame = 0;
  };
  static constexpr uint32_t kSize = 1u << 16;
  static constexpr int kProbes = 32;
  std::unique_ptr<Entry[]> entries_;
  uint32_t frame_ = 1;
};

}  // namespace raster
