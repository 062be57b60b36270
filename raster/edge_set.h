// The edges drawn in the current frame, so that an edge two faces share is drawn once by the
// transparent and soft wireframe modes, whose result would change if it were mixed twice
// (internal to raster/). An edge is the unordered pair of its two vertex records. The set is a
// open-addressing table stamped with a frame number, so starting a frame costs nothing;
// when it cannot take an edge (no memory, or a crowded neighbourhood) the edge is drawn again
// rather than lost, and the table grows for the next frame.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace raster {

class EdgeSet {
 public:
  void NewFrame() {
    if (grow_ && size_ < kMaxSize) {
      // The last frame had more edges than the table holds well: a table twice the size, or
      // the old one when there is no memory for it.
      std::unique_ptr<Entry[]> larger(new (std::nothrow) Entry[size_ * 2]);
      if (larger) {
        entries_ = std::move(larger);
        size_ *= 2;
      }
    }
    grow_ = false;
    if (++frame_ == 0) {  // wrapped: forget every stamp
      if (entries_)
        for (uint32_t i = 0; i < size_; ++i) entries_[i] = Entry{};
      frame_ = 1;
    }
  }

  uint32_t Frame() const { return frame_; }

  // True when the edge (a, b) or (b, a) has not been drawn in this frame; it then is.
  bool FirstTime(const void* a, const void* b) {
    if (!entries_) {
      entries_.reset(new (std::nothrow) Entry[size_]);
      if (!entries_) return true;
    }
    if (reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b)) std::swap(a, b);
    // The slot follows the lower vertex's address, 32 bytes a slot: a mesh's vertex records lie
    // side by side and its faces come in order, so consecutive edges meet neighbouring slots
    // and the table is read nearly in sequence instead of at random. A vertex record (128
    // bytes) has four slots for the edges that start at it.
    const uint32_t mask = size_ - 1;
    uint32_t i = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a) >> 5) & mask;
    for (int probe = 0; probe < kProbes; ++probe, i = (i + 1) & mask) {
      Entry& e = entries_[i];
      if (e.frame != frame_) {
        e = Entry{a, b, frame_};
        return true;
      }
      if (e.a == a && e.b == b) return false;
    }
    grow_ = true;
    return true;
  }

 private:
  struct Entry {
    const void* a = nullptr;
    const void* b = nullptr;
    uint32_t frame = 0;
  };
  // Starts at 2^16 edges and doubles, up to 2^19 (12 MB), after a frame whose edges crowded it.
  static constexpr uint32_t kMinSize = 1u << 16, kMaxSize = 1u << 19;
  static constexpr int kProbes = 32;
  std::unique_ptr<Entry[]> entries_;
  uint32_t size_ = kMinSize;
  uint32_t frame_ = 1;
  bool grow_ = false;
};

}  // namespace raster
