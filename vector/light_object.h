// NLightObject: a light source ("PONT", "SPOT", "LIGH") or the ambient light ("AMBT").
// Colour is red, green, blue and a fourth byte (new lights: 255, 255, 255, 0); specularity
// defaults to 255. For vertex shading a light is a direction (its local x axis in the world),
// not a point. Payload: the 124-byte common part, red, green, blue, one reserved byte (written
// as 0, ignored when read), int32 specularity: 132 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/light_values.h"
#include "vector/vector_object.h"

// colour and specularity come from NLightValues.
class NLightObject : public NVectorObject, public NLightValues {
 public:
  static constexpr int kPayloadSize = 132;

  NLightObject(Knot* parent, FourCC tag);
  NLightObject(const char* name, FourCC tag);
  NLightObject(std::nullptr_t, FourCC tag) : NLightObject(static_cast<Knot*>(nullptr), tag) {}

  char* DefaultName() override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  NLightColour Colour() const { return colour; }
  void SetColour(const NLightColour& c) { colour = c; }
  int32_t Specularity() const { return specularity; }
  void SetSpecularity(int32_t s) { specularity = s; }

 protected:
  void WriteFields(uint8_t* payload) const override;
  void ReadFields(const uint8_t* payload) override;
};
