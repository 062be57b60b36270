// The handlers of the chunks that carry data: names, meshes, lights, cameras, colours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "bytes/fourcc.h"
#include "import3ds/walker.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_object.h"

namespace import3ds {

namespace {

constexpr uint32_t kStaleAndIndexForm = 0x0C08;  // position and rotation stale, VERTEX_INDEX
constexpr uint8_t kModeFilled = 5;
constexpr uint16_t kFaceFlagWrapU = 0x08, kFaceFlagWrapV = 0x10;
constexpr uint16_t kColourWordWrapU = 0x4000, kColourWordWrapV = 0x8000;
constexpr int kColourOfLight = 3;  // colour slot: 0..2 a material's, 3 the current light's

bool Short(NImport3DSState& s) { return Fail(s, N3DSNote::ShortData, s.chunkOffset); }

// Links a new object as the container's last child. Appending from the previous object keeps
// this constant-time, where AddChild would walk the whole child chain for every object.
template <class T>
T* Attach(NImport3DSState& s, T* object) {
  if (!object) {
    Fail(s, N3DSNote::OutOfMemory, s.chunkOffset);
    return nullptr;
  }
  if (s.lastObject)
    s.lastObject->AppendSibling(object);
  else
    s.container->AddChild(object);
  s.lastObject = object;
  object->SetName(s.name);
  return object;
}

// u or v times 65536, truncated toward zero; values that do not fit 32 bits (and NaN) would be
// undefined in the conversion, so they are clamped (NaN to 0) and noted.
int32_t ToFixed16(NImport3DSState& s, float f) {
  const double d = static_cast<double>(f) * 65536.0;
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  Note(s, N3DSNote::MappingRange);
  if (std::isnan(d)) return 0;
  return d < 0 ? INT32_MIN : INT32_MAX;
}

// A mesh may never refer outside its vertex array: when any face index is not below the
// vertex count (or the faces came without vertices), the mesh keeps its vertices and loses
// its faces.
void DropBadFaces(NImport3DSState& s, NMeshObject* mesh) {
  Note(s, N3DSNote::BadFaceIndex);
  mesh->ReleaseFaces();
}

bool FaceIndicesFit(const NMeshObject* mesh) {
  const NFaceArray* faces = mesh->faceArray;
  const uint32_t vertexCount = mesh->OwnVertexCount();
  const NFace* face = faces->First();
  for (uint32_t i = 0; i < faces->count; ++i, face = NextFace(face))
    for (unsigned k = 0; k < face->vertexCount; ++k)
      if (face->vertices[k].index >= vertexCount) return false;
  return true;
}

// The end of a mesh's walk: direct references after a successful walk (the conversion checks
// every index itself), index form after a failed one, and never a reference outside the
// vertex array.
void FinishMesh(NImport3DSState& s, NMeshObject* mesh, bool walked) {
  if (!mesh->faceArray || mesh->faceArray->count == 0) return;
  if (!mesh->vertexArray) return DropBadFaces(s, mesh);
  if (walked ? !mesh->ToDirectReferences() : !FaceIndicesFit(mesh)) DropBadFaces(s, mesh);
}

}  // namespace

void ReadName(NImport3DSState& s, le::ByteReader& r, char out[64]) {
  const uint8_t* p = r.Here();
  const size_t available = r.Remaining();
  const void* zero = std::memchr(p, 0, available);
  const size_t length = zero ? static_cast<const uint8_t*>(zero) - p : available;
  const size_t kept = length < 63 ? length : 63;
  std::memcpy(out, p, kept);
  out[kept] = 0;
  if (length > 63) Note(s, N3DSNote::LongName);
  if (!zero) Note(s, N3DSNote::UnterminatedName);
  r.Skip(zero ? length + 1 : length);
}

bool HandleRgbFloat(NImport3DSState& s, le::ByteReader& body) {
  float red, green, blue;
  if (!body.F32(red) || !body.F32(green) || !body.F32(blue)) return Short(s);
  if (s.verbose) std::printf("    Red: %f, Green: %f, Blue: %f\n", red, green, blue);
  StoreColour(s, red * 255.0f, green * 255.0f, blue * 255.0f, false);
  return true;
}

bool HandleRgbByte(NImport3DSState& s, le::ByteReader& body) {
  uint8_t red, green, blue;
  if (!body.U8(red) || !body.U8(green) || !body.U8(blue)) return Short(s);
  if (s.verbose) std::printf("    Red: %d, Green: %d, Blue: %d\n", red, green, blue);
  StoreColour(s, red, green, blue, false);
  return true;
}

bool HandleObjectBlock(NImport3DSState& s, le::ByteReader& body, int depth) {
  ReadName(s, body, s.name);
  return Walk(s, body, body.Limit(), depth + 1);
}

bool HandleTriMesh(NImport3DSState& s, le::ByteReader& body, int depth) {
  auto* mesh = Attach(
      s, new (std::nothrow) NMeshObject(static_cast<NKnot<NObject>*>(nullptr), "MESH"_fourcc));
  if (!mesh) return false;
  mesh->SetFlags(kStaleAndIndexForm);
  // Vertex, face and mapping lists belong to the mesh only while its own chunk is walked: a
  // stray list after it must not replace the arrays of a mesh already in direct form.
  NMeshObject* outer = s.mesh;
  const int outerExtra = s.meshExtra;
  s.mesh = mesh;
  if (!s.classic) {
    s.meshes.push_back(N3DSMeshExtra{});
    s.meshes.back().mesh = mesh;
    s.meshExtra = static_cast<int>(s.meshes.size()) - 1;
  }
  const bool ok = Walk(s, body, body.Limit(), depth + 1);
  s.mesh = outer;
  s.meshExtra = outerExtra;
  FinishMesh(s, mesh, ok);
  return ok;
}

bool HandleVertexList(NImport3DSState& s, le::ByteReader& body) {
  uint16_t count;
  if (!body.U16(count) || !body.Has(count, 12)) return Short(s);
  if (!s.mesh) {
    Note(s, N3DSNote::NoMesh);
    return true;
  }
  NVertexArray* array = s.mesh->SetVertexCount(count);
  if (!array) return count == 0 || Fail(s, N3DSNote::OutOfMemory, s.chunkOffset);
  NVertex* v = array->Vertices();
  const uint8_t* p = body.Here();
  for (uint32_t i = 0; i < count; ++i, p += 12) {
    v[i].position = NVector3(le::ByteReader::PeekF32(p), le::ByteReader::PeekF32(p + 4),
                             le::ByteReader::PeekF32(p + 8));
  }
  return true;
}

bool HandleFaceList(NImport3DSState& s, le::ByteReader& body, int depth) {
  uint16_t count;
  if (!body.U16(count) || !body.Has(count, 8)) return Short(s);
  if (!s.mesh) {
    Note(s, N3DSNote::NoMesh);
    return true;
  }
  NFaceArray* array = s.mesh->SetTriangleCount(count);
  if (!array) return count == 0 || Fail(s, N3DSNote::OutOfMemory, s.chunkOffset);
  NFace* face = array->First();
  const uint8_t* p = body.Here();
  for (uint32_t i = 0; i < count; ++i, p += 8) {
    const uint16_t flags = le::ByteReader::Peek16(p + 6);
    face->size = static_cast<uint16_t>(FaceRecordSize(3));
    face->mode = kModeFilled;
    face->vertexCount = 3;
    face->colourWord = static_cast<uint16_t>((flags & kFaceFlagWrapU ? kColourWordWrapU : 0) |
                                             (flags & kFaceFlagWrapV ? kColourWordWrapV : 0));
    face->vertices[0].index = le::ByteReader::Peek16(p);
    face->vertices[1].index = le::ByteReader::Peek16(p + 2);
    face->vertices[2].index = le::ByteReader::Peek16(p + 4);
    face = NextFace(face);
  }
  if (s.classic) return true;  // the geometry-only import reads no face list sub-chunks
  // Material and smoothing chunks follow the records inside the face list.
  if (s.meshExtra >= 0) {
    N3DSMeshExtra& extra = s.meshes[static_cast<size_t>(s.meshExtra)];
    extra.faceMaterial.assign(count, 0);
    extra.smoothing.assign(count, 0);
    extra.hasSmoothing = false;
  }
  body.Skip(size_t{count} * 8);  // checked by Has above
  return Walk(s, body, body.Limit(), depth + 1);
}

bool HandleFaceMaterial(NImport3DSState& s, le::ByteReader& body) {
  char material[64];
  ReadName(s, body, material);
  uint16_t count;
  if (!body.U16(count) || !body.Has(count, 2)) return Short(s);
  const uint8_t* numbers = body.Here();
  body.Skip(size_t{count} * 2);
  if (s.classic || s.meshExtra < 0) return true;
  N3DSMeshExtra& extra = s.meshes[static_cast<size_t>(s.meshExtra)];
  const uint16_t slot = s.MaterialSlot(material);
  if (!slot) return true;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t face = le::ByteReader::Peek16(numbers + 2 * i);
    if (face < extra.faceMaterial.size())
      extra.faceMaterial[face] = slot;
    else
      Note(s, N3DSNote::BadMaterialFace);
  }
  return true;
}

bool HandleSmoothings(NImport3DSState& s, le::ByteReader& body) {
  if (s.classic || s.meshExtra < 0) return true;
  N3DSMeshExtra& extra = s.meshes[static_cast<size_t>(s.meshExtra)];
  // One group word per face; a shorter chunk leaves the rest in group 0, a longer one's extra
  // words are read over.
  const size_t n = std::min(body.Remaining() / 4, extra.smoothing.size());
  const uint8_t* p = body.Here();
  for (size_t i = 0; i < n; ++i) extra.smoothing[i] = le::ByteReader::Peek32(p + 4 * i);
  extra.hasSmoothing = true;
  return true;
}

bool HandleMappingsList(NImport3DSState& s, le::ByteReader& body) {
  uint16_t count;
  if (!body.U16(count) || !body.Has(count, 8)) return Short(s);
  if (!s.mesh) {
    Note(s, N3DSNote::NoMesh);
    return true;
  }
  NVertexArray* array = s.mesh->vertexArray;
  if (!array) {
    if (count) Note(s, N3DSNote::NoVertices);
    return true;
  }
  uint32_t kept = count;
  if (kept > array->count) {
    Note(s, N3DSNote::ExtraMappings);
    kept = array->count;
  }
  NVertex* v = array->Vertices();
  const uint8_t* p = body.Here();
  for (uint32_t i = 0; i < kept; ++i, p += 8) {
    v[i].textureU = ToFixed16(s, le::ByteReader::PeekF32(p));
    v[i].textureV = ToFixed16(s, le::ByteReader::PeekF32(p + 4));
  }
  return true;
}

bool HandleLight(NImport3DSState& s, le::ByteReader& body, int depth) {
  float x, y, z;
  if (!body.F32(x) || !body.F32(y) || !body.F32(z)) return Short(s);
  auto* light = Attach(
      s, new (std::nothrow) NLightObject(static_cast<NKnot<NObject>*>(nullptr), "PONT"_fourcc));
  if (!light) return false;
  light->SetPosition(NVector3(x, y, z));
  s.light = light;
  if (s.classic) return Walk(s, body, body.Limit(), depth + 1);  // spotlight, colour: read over
  s.lights.push_back(N3DSLightExtra{});
  s.lights.back().light = light;
  const int outerLight = s.lightExtra, outerSlot = s.colourSlot;
  s.lightExtra = static_cast<int>(s.lights.size()) - 1;
  s.colourSlot = kColourOfLight;
  const bool ok = Walk(s, body, body.Limit(), depth + 1);
  s.lightExtra = outerLight;
  s.colourSlot = outerSlot;
  return ok;
}

bool HandleSpotlight(NImport3DSState& s, le::ByteReader& body) {
  float target[3];
  if (!body.F32(target[0]) || !body.F32(target[1]) || !body.F32(target[2]) || !body.Skip(8))
    return Short(s);
  if (s.classic || s.lightExtra < 0) return true;
  N3DSLightExtra& extra = s.lights[static_cast<size_t>(s.lightExtra)];
  extra.spot = true;
  for (int i = 0; i < 3; ++i) extra.target[i] = target[i];
  return true;
}

bool HandleCamera(NImport3DSState& s, le::ByteReader& body) {
  float x, y, z;
  if (!body.F32(x) || !body.F32(y) || !body.F32(z) || !body.Has(20, 1)) return Short(s);
  N3DSCameraExtra extra;
  body.F32(extra.target[0]);  // all checked by Has above
  body.F32(extra.target[1]);
  body.F32(extra.target[2]);
  body.F32(extra.bank);
  body.F32(extra.lens);
  auto* camera = Attach(
      s, new (std::nothrow) NCameraObject(static_cast<NKnot<NObject>*>(nullptr), "CAM "_fourcc));
  if (!camera) return false;
  camera->SetPosition(NVector3(x, y, z));
  s.camera = camera;
  if (!s.classic) {
    extra.camera = camera;
    s.cameras.push_back(extra);
  }
  return true;
}

}  // namespace import3ds
