// One frame number per pixel of the target, so that the transparent wireframe mixes a pixel at
// most once per frame however many edges of however many faces cross it: the outlines of a
// frame form one see-through layer (internal to raster/). Grown on demand, never shrunk; when
// it cannot be allocated the pixels are mixed again instead.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace raster {

class PixelStamps {
 public:
  // The stamps of a target of `count` pixels for frame number `frame` (never 0), or null.
  uint32_t* For(int64_t count, uint32_t frame) {
    if (count <= 0) return nullptr;
    if (count > size_) {
      stamps_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(count)]());
      size_ = stamps_ ? count : 0;
      if (!stamps_) return nullptr;
    }
    if (frame < frame_) {  // the frame numbers started again: forget every stamp
      for (int64_t i = 0; i < size_; ++i) stamps_[i] = 0;
    }
    frame_ = frame;
    return stamps_.get();
  }

 private:
  std::unique_ptr<uint32_t[]> stamps_;
  int64_t size_ = 0;
  uint32_t frame_ = 0;
};

}  // namespace raster
