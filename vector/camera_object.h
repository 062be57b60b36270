// NCameraObject: the eye. It looks along its own +z axis (camera-space x to the right, y down
// the screen). Zoom (default 1.0), the eye distances of the perspective divide (x, y; default
// 100, 100), a centre offset in 1/1024 of the frame's width and height (default 0, 0) and two
// spare doubles that are only stored and restored (new cameras: 0). Payload: the 124-byte common
// part, zoom, x distance, y distance, the two spares (doubles), offset x, offset y (int32):
// 172 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "vector/vector_object.h"

// Centre offset in 1/1024 of the frame's width and height; eye distances x and y.
using NCentreOffset = NPoint<int32_t>;
using NEyeDistance = NPoint<double>;

class NCameraObject : public NVectorObject {
 public:
  static constexpr int kPayloadSize = 172;

  double zoom;
  double spare[2];
  NCentreOffset centreOffset;
  NEyeDistance distance;

  NCameraObject(Knot* parent, FourCC tag);
  NCameraObject(const char* name, FourCC tag);
  NCameraObject(std::nullptr_t, FourCC tag) : NCameraObject(static_cast<Knot*>(nullptr), tag) {}

  char* DefaultName() override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  double Zoom() const { return zoom; }
  void SetZoom(double z) { zoom = z; }
  NEyeDistance Distance() const { return distance; }
  void SetDistance(double x, double y) { distance = NEyeDistance(x, y); }
  NCentreOffset CentreOffset() const { return centreOffset; }
  void SetCentreOffset(const NCentreOffset& o) { centreOffset = o; }

 protected:
  void WriteFields(uint8_t* payload) const override;
  void ReadFields(const uint8_t* payload) override;
};
