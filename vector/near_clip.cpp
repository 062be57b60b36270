/*
 * Cuts a triangle at the near plane and returns the part in front as new face records. Clip walks
 * the three edges, takes new corners from NewVertex and records from NewFace, and projects each
 * new corner. Both come from fixed-size blocks addressed by running counters; Reset only rewinds
 * these, so later cuts overwrite what was handed out before. The counters have no locking, so one
 * thread at a time may clip.
 */
#include "vector/near_clip.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vector/saturate.h"

namespace {

constexpr int kBlockEntries = 1024;
constexpr size_t kTriangleBytes = FaceRecordSize(3);
static_assert(kTriangleBytes % 8 == 0, "face records keep 8-byte alignment");

using vector_math::AddSat;
using vector_math::Sat32;
using vector_math::TruncSat64;
// Subtracts as doubles because the difference of two int32 values can overflow. From 10 to 20 at t
// = 0.25 gives 12.5, stored as 12.
int32_t Lerp32(int32_t a, int32_t b, double t) {
  return Sat32(TruncSat64(double(a) + (double(b) - double(a)) * t));
}
NVector3 Lerp(const NVector3& a, const NVector3& b, double t) { return a + (b - a) * t; }

}  // namespace

struct NNearClipper::VertexBlock {
  NVertex vertices[kBlockEntries];
};
struct NNearClipper::FaceBlock {
  alignas(8) unsigned char bytes[kBlockEntries * kTriangleBytes];
};

// Defined here because destroying the block pointers needs the complete block types.
NNearClipper::NNearClipper() = default;
NNearClipper::~NNearClipper() = default;

void NNearClipper::Reset() { vertexUsed_ = faceUsed_ = 0; }

// The counter grows by one per item, so the index is at most one past the last block: used = 1024
// asks for block 1. Growing the vector moves only the pointers, so items already handed out keep
// their addresses.
template <class B>
B* NNearClipper::Slot(std::vector<std::unique_ptr<B>>& blocks, size_t used) {
  const size_t index = used / kBlockEntries;
  if (index == blocks.size()) {
    B* b = new (std::nothrow) B;
    if (!b) return nullptr;
    blocks.emplace_back(b);
  }
  return blocks[index].get();
}

NVertex* NNearClipper::NewVertex() {
  VertexBlock* b = Slot(vertexBlocks_, vertexUsed_);
  if (!b) return nullptr;
  return &b->vertices[vertexUsed_++ % kBlockEntries];
}

NFace* NNearClipper::NewFace() {
  FaceBlock* b = Slot(faceBlocks_, faceUsed_);
  if (!b) return nullptr;
  return reinterpret_cast<NFace*>(b->bytes + kTriangleBytes * (faceUsed_++ % kBlockEntries));
}

void NNearClipper::Project(NVertex& v, const NClipProjection& p) {
  const NVector3& c = v.camera;
  v.screenX = Sat32(AddSat(TruncSat64(c.x * p.scaleX / (c.z + p.distanceX)), p.centreX));
  v.screenY = Sat32(AddSat(TruncSat64(c.y * p.scaleY / (c.z + p.distanceY)), p.centreY));
}

int NNearClipper::Clip(const NFace* face, const NClipProjection& projection, NFace* out[2]) {
  if (face->vertexCount < 3) return 0;
  NVertex* corner[3];
  for (int i = 0; i < 3; ++i) {
    corner[i] = face->vertices[i].vertex;
    // An infinite or undefined depth has no point where it crosses the plane.
    if (!corner[i] || !std::isfinite(corner[i]->camera.z)) return 0;
  }
  // Sutherland-Hodgman against one plane: a triangle gives at most four corners.
  NVertex* poly[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    NVertex* a = corner[i];
    NVertex* b = corner[(i + 1) % 3];
    // A corner exactly on the plane counts as in front. When the two sides differ the depths
    // differ too, so the division below cannot be by zero: z from 3 to -1 gives t = (1 - 3) / (-1
    // - 3) = 0.5.
    const bool aIn = a->camera.z >= kNearZ, bIn = b->camera.z >= kNearZ;
    if (aIn) poly[n++] = a;
    if (aIn != bIn) {
      NVertex* v = NewVertex();
      if (!v) return 0;
      const double t = (kNearZ - a->camera.z) / (b->camera.z - a->camera.z);
      *v = *a;
      v->position = Lerp(a->position, b->position, t);
      v->normal = Lerp(a->normal, b->normal, t);
      v->camera = Lerp(a->camera, b->camera, t);
      v->camera.z = kNearZ;  // exactly on the plane, whatever the rounding
      v->cameraNormal = Lerp(a->cameraNormal, b->cameraNormal, t);
      v->intensity = Lerp32(a->intensity, b->intensity, t);
      v->depth = Lerp32(a->depth, b->depth, t);
      v->chromeU = Lerp32(a->chromeU, b->chromeU, t);
      v->chromeV = Lerp32(a->chromeV, b->chromeV, t);
      v->textureU = Lerp32(a->textureU, b->textureU, t);
      v->textureV = Lerp32(a->textureV, b->textureV, t);
      // Must follow the camera assignments, which it reads.
      Project(*v, projection);
      poly[n++] = v;
    }
  }
  // One corner in front gives n = 3, two give 4, none gives 0.
  if (n < 3) return 0;
  int made = 0;
  for (int k = 1; k + 1 < n; ++k) {  // a fan around the first corner keeps the turn
    NFace* f = NewFace();
    if (!f) return made;
    std::memcpy(f, face, kFaceHeaderSize);
    // The copied header may describe a longer record with more corners, so size and count are set
    // anew.
    f->size = static_cast<uint16_t>(kTriangleBytes);
    f->vertexCount = 3;
    f->vertices[0].vertex = poly[0];
    f->vertices[1].vertex = poly[k];
    f->vertices[2].vertex = poly[k + 1];
    out[made++] = f;
  }
  return made;
}
