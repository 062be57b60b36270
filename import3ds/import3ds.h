// Import3DS: reads a 3D-Studio file ("*.3DS") into a new, unowned subtree of vector objects.
//
//   NImport3DSState state;
//   NVectorObject* sub = Import3DS(state, "ship.3ds", 0);
//   if (sub) world.Root()->AddChild(sub);  // the caller owns the subtree from here
//
// The result is a container ("CONT", named after the file's name part) holding, as its
// children in file order, one "MESH" per triangle mesh (faces as direct vertex references),
// one "PONT" light per light and one "CAM " camera per camera, all with their world matrices
// current. It is null only when the file cannot be opened or read into memory (the container
// is destroyed then) or the container cannot be created.
// A damaged file still gives the container with everything built before the damage; the state
// then says what went wrong (Complete, Failure) and which unusual data was cut or read over
// (Notes). With verbose set, one trace line per chunk goes to standard output.
//
// Whatever the file holds, the importer reads only inside the file and inside each chunk,
// recurses at most kMaxDepth levels, and never leaves a mesh whose faces refer outside its
// vertex array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class NVectorObject;
class NMeshObject;
class NLightObject;
class NCameraObject;

// What the importer met besides clean data. The first group stops the walk; the second is
// cut or read over and the walk goes on.
enum class N3DSNote : uint8_t {
  None,
  ShortHeader,       // fewer than 6 bytes left where a chunk header belongs
  ShortLength,       // a chunk length of 1 to 5 bytes (shorter than its own header)
  ShortData,         // a chunk's data ends before its counts say
  TooDeep,           // chunks nested deeper than kMaxDepth
  OutOfMemory,       // a vertex or face array could not be allocated
  PastFileEnd,       // a chunk running past the end of the file, cut at the file's end
  PastParentEnd,     // a chunk running past its parent, cut at the parent's end
  LongName,          // a name of more than 63 characters, cut to 63
  UnterminatedName,  // a name without a terminating zero inside its chunk, ended at the chunk
  NoMesh,            // vertex, face or mapping data outside any "Tri-Mesh", read over
  NoVertices,        // mapping coordinates before the mesh's vertex list, read over
  ExtraMappings,     // more mapping coordinates than vertices; the extra ones read over
  MappingRange,      // a texture coordinate too large for 16.16, clamped
  BadFaceIndex,      // a face index not below the vertex count: that mesh's faces are dropped
  // Outside classic mode only: material and smoothing data that could not be used.
  BadMaterialFace,   // a face number of a "Face material" chunk not below the face count
  TooManyMaterials,  // more distinct material names than kMaxMaterials; the rest ignored
  Count
};

const char* Describe3DSNote(N3DSNote note);

// An RGB colour of the file, each channel 0..255.
struct N3DSColour {
  uint8_t r = 0, g = 0, b = 0;
};

// A material of the file's material library, as far as the file gave it. A material that faces
// name but the library never defines stays with defined false.
struct N3DSMaterial {
  std::string name;
  bool defined = false;
  N3DSColour ambient, diffuse{200, 200, 200}, specular;
  bool hasDiffuse = false, hasSpecular = false;
  bool linearColour[3] = {};  // a non-gamma form was read (it wins over the gamma form)
  double shininess = 0;       // 0..1
  double transparency = 0;    // 0..1
  std::string textureFile;    // map file name of the texture map, as the file names it
  std::string bumpFile;
};

// What a mesh's face list said besides the triangles: one material slot (index into
// materials + 1, 0 for none) and one smoothing group word per face.
struct N3DSMeshExtra {
  NMeshObject* mesh = nullptr;
  std::vector<uint16_t> faceMaterial;
  std::vector<uint32_t> smoothing;
  bool hasSmoothing = false;
};

// A camera's or a light's data that the object itself has no field for.
struct N3DSCameraExtra {
  NCameraObject* camera = nullptr;
  float target[3] = {};
  float bank = 0;  // degrees
  float lens = 0;  // millimetres
};
struct N3DSLightExtra {
  NLightObject* light = nullptr;
  bool spot = false;
  float target[3] = {};
  bool hasColour = false;
  N3DSColour colour{255, 255, 255};
};

struct NImport3DSState {
  static constexpr int kMaxDepth = 64;  // real files nest about 6 levels

  // The file, read whole at open and released when the walk ends; the walk reads it in place.
  std::unique_ptr<uint8_t[]> file;
  size_t fileSize = 0;
  int verbose = 0;
  char name[64] = {};  // current object block's name
  NVectorObject* container = nullptr;
  NLightObject* light = nullptr;
  NCameraObject* camera = nullptr;
  NMeshObject* mesh = nullptr;          // set only while its "Tri-Mesh" chunk is being walked
  NVectorObject* lastObject = nullptr;  // the container's last child

  // Outcome.
  bool complete = false;              // the walk reached the end of the file without failing
  N3DSNote failure = N3DSNote::None;  // why the walk stopped, when it did
  size_t failureOffset = 0;           // file offset of the chunk where it stopped
  size_t chunkOffset = 0;             // offset of the chunk being handled
  uint32_t notes[static_cast<int>(N3DSNote::Count)] = {};  // how often each note occurred

  uint32_t NoteCount(N3DSNote n) const { return notes[static_cast<int>(n)]; }

  // The full import (outside classic mode): what the finishing step needs, and what it found.
  static constexpr size_t kMaxMaterials = 4096;
  bool classic = false;  // taken from IsClassicMode() when the import starts
  std::vector<N3DSMaterial> materials;
  std::unordered_map<std::string, uint16_t> materialIndex;  // name -> index + 1
  std::vector<N3DSMeshExtra> meshes;
  std::vector<N3DSCameraExtra> cameras;
  std::vector<N3DSLightExtra> lights;
  N3DSMaterial* currentMaterial = nullptr;  // the material chunk being read
  int colourSlot = -1;                      // where an RGB chunk goes (see handlers)
  int percentSlot = -1;                     // where a percentage chunk goes
  int mapSlot = -1;                         // 0: texture map, 1: bump map
  int meshExtra = -1;                       // extra of the mesh being walked
  int lightExtra = -1;                      // extra of the light being walked
  // Set by the finishing step: messages for the user (missing maps, ...), and what was used.
  std::vector<std::string> messages;
  std::vector<std::string> missingMaps;
  NCameraObject* fileCamera = nullptr;  // the file's camera selected in the world, if any

  // The material slot (index + 1) for a name, made on first use; 0 past kMaxMaterials.
  uint16_t MaterialSlot(const char* materialName);
};

NVectorObject* Import3DS(NImport3DSState& state, const char* path, int verbose);

// Writes one line per note that occurred (and the failure, if any) to out; for tools.
void Print3DSNotes(const NImport3DSState& state, const char* prefix, std::FILE* out);
