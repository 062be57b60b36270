/*
 * Checks what the vector, light, camera and mesh objects have in common: names, option strings,
 * the passing of positions and rotations down the object tree, and file payloads. Setters only
 * change an object's own values; Update then computes the world matrices of the object and those
 * below it. Write stores an object as one chunk under the tag it is given, and Read, called once
 * NextChunk has entered that chunk, restores the fields and updates the matrices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/chunk_files.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"

namespace {

using nerix_test::TempPath;
using nerix_test::WriteThenOpen;

using Knot = NKnot<NObject>;
constexpr FourCC kCont = MakeFourCC("CONT");

TEST(VectorObject, NamesAndEmptyOptionsOfNewObjects) {
  NVectorObject v(nullptr, kCont);
  NLightObject l(nullptr, MakeFourCC("PONT"));
  NCameraObject c(nullptr, MakeFourCC("CAM "));
  NMeshObject m(nullptr, MakeFourCC("MESH"));
  char buf[NObject::kOptionStringSize];
  struct {
    NVectorObject* o;
    const char* display;
  } cases[] = {
      {&v, "vector object"}, {&l, "light object"}, {&c, "camera object"}, {&m, "mesh object"}};
  for (auto& k : cases) {
    EXPECT_STREQ(k.o->name, "object");
    EXPECT_STREQ(k.o->OptionString(buf), "") << k.display;  // stale bits cleared by the update
    EXPECT_STREQ(k.o->DefaultName(), k.display);
  }
  EXPECT_EQ(l.colour.red, 255);
  EXPECT_EQ(l.colour.reserved, 0);
  EXPECT_EQ(l.specularity, 255);
  EXPECT_EQ(c.zoom, 1.0);
  EXPECT_EQ(c.distance, NEyeDistance(100.0, 100.0));
}

TEST(VectorObject, OptionStringFollowsKeywordOrder) {
  NLightObject l(nullptr, MakeFourCC("PONT"));
  char buf[NObject::kOptionStringSize];
  l.flags = 0x0001 | 0x0080 | 0x0100 | 0x0200;
  EXPECT_STREQ(l.OptionString(buf), "BACK_CULLING TRANSFORM_NORMALS VERTEX_SHADING HIDE ");
  // A space follows each word, the last included: 13 + 18 + 15 + 5 = 51.
  EXPECT_EQ(std::strlen(buf), 51u);
  // Twelve bits are set but ten words come out, so two of the bits have no keyword.
  l.flags = 0x0FFF;
  EXPECT_STREQ(l.OptionString(buf),
               "BACK_CULLING NOSORT MESH VERTEX_INDEX VERTEX_ADDRESS TRANSFORM_NORMALS "
               "VERTEX_SHADING VERTEX_BOX CHUNK_BOX HIDE ");
  EXPECT_EQ(std::strlen(buf), 112u);
}

TEST(VectorObject, UpdateCarriesParentMovesToChildrenOnly) {
  NVectorObject root(nullptr, kCont);
  auto* child = new NVectorObject(&root, kCont);
  root.AddChild(child);
  auto* grandchild = new NVectorObject(child, kCont);
  child->AddChild(grandchild);
  grandchild->SetPosition(NVector3(1, 0, 0));
  root.SetPosition(NVector3(10, 20, 30));
  root.SetRotation(NVector3(0, 0, 0.5));
  // One call on the root has to reach the grandchild through a child that has no move of its own.
  root.Update(false);
  // Turned a quarter about z, then moved: the grandchild's (1, 0, 0) lands at (10, 21, 30).
  NVector3 p = grandchild->worldMatrix.TransformPoint(NVector3(0, 0, 0));
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 21, 1e-12);
  EXPECT_NEAR(p.z, 30, 1e-12);
  // A change without Update leaves the matrices as they were.
  child->SetPosition(NVector3(0, 0, 5));
  // The child's matrix still puts it at its parent's origin; kPositionStale records that an Update
  // is due.
  EXPECT_EQ(child->worldMatrix.TransformPoint(NVector3(0, 0, 0)), NVector3(10, 20, 30));
  EXPECT_TRUE(child->TestFlags(NVectorObject::kPositionStale));
  EXPECT_EQ(root.CountObjects(false), 1);
  EXPECT_EQ(root.CountObjects(true), 3);
}

// Reads the whole block of the chunk the stream stands in.
std::string BlockOf(NChunkStream& s) {
  std::unique_ptr<uint8_t[]> b;
  uint32_t n = s.ReadBlock(b);
  // The length is passed along because the payload holds zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<char*>(b.get()), n);
}

TEST(VectorObject, PayloadsRoundTripAtTheirLengths) {
  NCameraObject cam(nullptr, MakeFourCC("CAM "));
  cam.SetName(std::string(70, 'c').c_str());
  cam.SetPosition(NVector3(1.5, -2, 3));
  cam.SetRotation(NVector3(0.25, 0, -1));
  cam.SetZoom(2.5);
  cam.SetDistance(120, 80);
  cam.spare[0] = 7, cam.spare[1] = -8;
  cam.SetCentreOffset(NCentreOffset(-12, 34));
  NLightObject light(nullptr, MakeFourCC("SPOT"));
  light.SetColour(NLightColour{1, 2, 3, 99});
  light.SetSpecularity(-7);
  NVectorObject plain(nullptr, kCont);
  plain.flags |= NVectorObject::kHide;

  std::string path = TempPath("payloads");
  NChunkStream r;
  ASSERT_TRUE(WriteThenOpen(path, r, [&](NChunkStream& w) {
    EXPECT_EQ(cam.Write(w, MakeFourCC("CAM ")), 1);
    EXPECT_EQ(light.Write(w, MakeFourCC("LIGH")), 1);
    EXPECT_EQ(plain.Write(w, kCont), 1);
    EXPECT_EQ(cam.Write(w, MakeFourCC("CAM ")), 1);
  }));
  ASSERT_EQ(r.NextChunk(), MakeFourCC("CAM "));
  // The payload common to these objects is 124 bytes; a light adds 8 and a camera 48, and 12 more
  // are the chunk header.
  EXPECT_EQ(r.Current().size, 12u + 172u);
  NCameraObject cam2(nullptr, MakeFourCC("EMTY"));
  ASSERT_EQ(cam2.Read(r), 1);
  EXPECT_EQ(std::string(cam2.name), std::string(63, 'c'));
  EXPECT_EQ(cam2.id, cam.id);
  EXPECT_EQ(cam2.tag, MakeFourCC("CAM "));
  EXPECT_EQ(cam2.position, NVector3(1.5, -2, 3));
  EXPECT_EQ(cam2.rotation, NVector3(0.25, 0, -1));
  EXPECT_EQ(cam2.zoom, 2.5);
  EXPECT_EQ(cam2.distance, NEyeDistance(120, 80));
  EXPECT_EQ(cam2.spare[0], 7);
  EXPECT_EQ(cam2.spare[1], -8);
  EXPECT_EQ(cam2.centreOffset, NCentreOffset(-12, 34));
  EXPECT_FALSE(cam2.TestFlags(NVectorObject::kPositionStale));  // read, then updated
  NMatrix4 expect = NMatrix4::Local(cam2.rotation, cam2.position);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cam2.worldMatrix.m[i], expect.m[i]);

  // No EndChunk is needed here, since Read has already left the camera's chunk; after BlockOf the
  // test must do it itself.
  ASSERT_EQ(r.NextChunk(), MakeFourCC("LIGH"));
  EXPECT_EQ(r.Current().size, 12u + 132u);
  std::string raw = BlockOf(r);
  // Colour takes bytes 124 to 127, right after the common part, so this is the reserved byte: 99
  // in memory, 0 in the file.
  EXPECT_EQ(raw[127], 0);  // the fourth colour byte is not taken from the object
  r.EndChunk();
  ASSERT_EQ(r.NextChunk(), kCont);
  EXPECT_EQ(r.Current().size, 12u + 124u);
  // A camera refuses the 124-byte payload and stays as it was.
  NCameraObject cam3(nullptr, MakeFourCC("EMTY"));
  uint32_t id = cam3.id;
  // 124 bytes are fewer than the camera's 172, and the refusal must come before a field is
  // overwritten.
  EXPECT_EQ(cam3.Read(r), 0);
  EXPECT_EQ(cam3.id, id);
  EXPECT_EQ(cam3.zoom, 1.0);
  r.Close();
  std::remove(path.c_str());
}

TEST(VectorObject, LightReadsItsFieldsAndIgnoresTheReservedByte) {
  NLightObject light(nullptr, MakeFourCC("SPOT"));
  light.SetColour(NLightColour{1, 2, 3, 99});
  light.SetSpecularity(-7);
  light.SetPosition(NVector3(4, 5, 6));
  std::string path = TempPath("light");
  NChunkStream r;
  // The chunk tag LIGH and the object's tag SPOT are separate: the second travels in the payload
  // and is what Read restores.
  ASSERT_TRUE(WriteThenOpen(path, r, [&](NChunkStream& w) { light.Write(w, MakeFourCC("LIGH")); }));
  ASSERT_EQ(r.NextChunk(), MakeFourCC("LIGH"));
  NLightObject back(nullptr, MakeFourCC("EMTY"));
  // A value that neither a new light nor the file has, so finding it later proves that Read left
  // the byte alone.
  back.colour.reserved = 42;
  ASSERT_EQ(back.Read(r), 1);
  EXPECT_EQ(back.colour.red, 1);
  EXPECT_EQ(back.colour.green, 2);
  EXPECT_EQ(back.colour.blue, 3);
  EXPECT_EQ(back.colour.reserved, 42);
  EXPECT_EQ(back.specularity, -7);
  EXPECT_EQ(back.tag, MakeFourCC("SPOT"));
  EXPECT_EQ(back.position, NVector3(4, 5, 6));
  r.Close();
  std::remove(path.c_str());
}

}  // namespace
