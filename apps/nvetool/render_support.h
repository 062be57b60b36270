// What nvetool's render commands share: the meshes of a world and the frame's 15/16-bit pixels
// as the 32-bit colours a PNG takes.
#pragma once

#include <cstdint>
#include <vector>

class NMeshObject;
class NVectorWorld;

namespace nvetool {

// Every mesh of the tree, in pre-order.
std::vector<NMeshObject*> Meshes(NVectorWorld& world);

// A 5-5-5 (depth 15) or 5-6-5 pixel as 0xFFRRGGBB, each channel widened by repeating its top
// bits so that full intensity stays 0xFF.
uint32_t ToArgb(uint16_t pixel, int depth);

}  // namespace nvetool
