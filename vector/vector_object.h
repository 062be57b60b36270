// NVectorObject: a knot of the world's object tree with a position and a rotation (half-turns,
// Z*X*Y, see matrix4.h) relative to its parent, and two cached matrices: the local matrix built
// from them and the world matrix (parent's world matrix * local). A plain NVectorObject is a
// group ("CONT"); lights, cameras and meshes derive from it.
//
// Matrices are not rebuilt on every edit: SetPosition/SetRotation only store the value and mark
// it stale (bits 0x0400 / 0x0800), and Update(forced) brings an object and its subtree up to
// date, starting from an object whose parent is current.
//
// Persistence: one data chunk (stream default kind) holding a 124-byte payload: the 76-byte
// object record (name[64], flags, tag, id), then position x, y, z and rotation x, y, z as
// little-endian doubles. Light and camera objects append their fields (132 and 172 bytes).
// Read accepts only a payload of exactly the class's length and leaves the object unchanged
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/knot.h"
#include "core/object.h"
#include "vector/matrix4.h"
#include "scene/vector3.h"

class NChunkStream;

class NVectorObject : public NKnot<NObject> {
 public:
  using Knot = NKnot<NObject>;

  // Flags (bits of NObject::flags).
  static constexpr uint32_t kBackCulling = 0x0001;
  static constexpr uint32_t kNoSort = 0x0002;
  static constexpr uint32_t kMesh = 0x0004;  // keyword only
  static constexpr uint32_t kVertexIndex = 0x0008;
  static constexpr uint32_t kVertexAddress = 0x0010;
  static constexpr uint32_t kVertexBox = 0x0020;
  static constexpr uint32_t kChunkBox = 0x0040;
  static constexpr uint32_t kTransformNormals = 0x0080;
  static constexpr uint32_t kVertexShading = 0x0100;
  static constexpr uint32_t kHide = 0x0200;
  static constexpr uint32_t kPositionStale = 0x0400;
  static constexpr uint32_t kRotationStale = 0x0800;

  // Object tags of a world.
  static constexpr FourCC kTagContainer = MakeFourCC("CONT");
  static constexpr FourCC kTagCamera = MakeFourCC("CAM ");
  static constexpr FourCC kTagPointLight = MakeFourCC("PONT");
  static constexpr FourCC kTagSpotLight = MakeFourCC("SPOT");
  static constexpr FourCC kTagLight = MakeFourCC("LIGH");
  static constexpr FourCC kTagAmbient = MakeFourCC("AMBT");
  static constexpr FourCC kTagMesh = MakeFourCC("MESH");
  static constexpr FourCC kTagEmpty = MakeFourCC("EMTY");

  static constexpr int kPayloadSize = 124;

  NVector3 rotation;
  NVector3 position;
  NMatrix4 localMatrix;
  NMatrix4 worldMatrix;

  // Records the parent only (link it with AddChild/AppendSibling), then updates (forced).
  NVectorObject(Knot* parent, FourCC tag);
  NVectorObject(const char* name, FourCC tag);
  NVectorObject(std::nullptr_t, FourCC tag) : NVectorObject(static_cast<Knot*>(nullptr), tag) {}
  ~NVectorObject() override;

  char* DefaultName() override;
  char* OptionString(char* buffer) override;  // shared by all vector object classes
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  NVector3 Position() const { return position; }
  NVector3 Rotation() const { return rotation; }
  NVector3 SetPosition(const NVector3& v);
  NVector3 SetRotation(const NVector3& v);

  // Rebuilds a stale local matrix (which forces the rest), recomputes the world matrix when
  // forced, and visits every child. Knots that are not vector objects (placeholders while a
  // file is read) are passed over with their subtrees.
  void Update(bool forced);

  int CountObjects(bool deep);

  bool TestFlags(uint32_t bits) const { return (flags & bits) == bits; }
  void SetFlags(uint32_t bits) { flags |= bits; }
  void ClearFlags(uint32_t bits) { flags &= ~bits; }
  void ChangeFlags(uint32_t bits, bool on) { on ? SetFlags(bits) : ClearFlags(bits); }

  // The 124-byte common payload, shared with the mesh's "HEAD" chunk.
  void WriteCommon(uint8_t out[kPayloadSize]) const;
  void ReadCommon(const uint8_t in[kPayloadSize]);

 protected:
  // Write/Read of one data chunk holding `length` payload bytes; the class fills and takes
  // its own fields through the hooks.
  int WritePayload(NChunkStream& stream, FourCC chunkTag, int length);
  int ReadPayload(NChunkStream& stream, int length);
  virtual void WriteFields(uint8_t* /*payload*/) const {}
  virtual void ReadFields(const uint8_t* /*payload*/) {}
};

// The object as a vector object, or null for a plain knot (or none).
NVectorObject* AsVectorObject(NKnot<NObject>* knot);
