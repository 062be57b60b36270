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
  Count
};

const char* Describe3DSNote(N3DSNote note);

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
};

NVectorObject* Import3DS(NImport3DSState& state, const char* path, int verbose);

// Writes one line per note that occurred (and the failure, if any) to out; for tools.
void Print3DSNotes(const NImport3DSState& state, const char* prefix, std::FILE* out);
