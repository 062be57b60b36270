// Shared helpers of the importer tests: import a byte image through a temporary file, list a
// container's children, read a mesh's arrays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/classic_scope.h"
#include "import3ds/import3ds.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"
#include "support/test_files.h"
#include "writer_3ds.h"

namespace test3ds {

struct Imported {
  NImport3DSState state;
  std::unique_ptr<NVectorObject> root;

  std::vector<NVectorObject*> Children() const {
    std::vector<NVectorObject*> out;
    if (!root) return out;
    for (auto* k = root->firstChild; k; k = k->nextSibling)
      out.push_back(static_cast<NVectorObject*>(k));
    return out;
  }
  NMeshObject* Mesh(size_t i) const {
    size_t n = 0;
    for (NVectorObject* o : Children())
      if (auto* m = dynamic_cast<NMeshObject*>(o))
        if (n++ == i) return m;
    return nullptr;
  }
};

using nerix_test::TempPath;

inline Imported ImportFile(const std::string& path, int verbose = 0) {
  Imported r;
  r.root.reset(Import3DS(r.state, path.c_str(), verbose));
  return r;
}

// Imports the bytes through a temporary file; the container is named after `name`'s stem.
inline Imported ImportBytes(const std::vector<uint8_t>& bytes,
                            const std::string& name = "scene.3ds", int verbose = 0) {
  Writer w;
  w.bytes = bytes;
  const std::string dir = TempPath("d", "/");
  std::filesystem::create_directories(dir);
  const std::string path = dir + name;
  EXPECT_TRUE(w.Save(path));
  return ImportFile(path, verbose);
}

inline uint32_t VertexCount(const NMeshObject* m) { return m->OwnVertexCount(); }
inline uint32_t FaceCount(const NMeshObject* m) { return m->OwnFaceCount(); }
inline const NFace* FaceAt(const NMeshObject* m, uint32_t i) {
  const NFace* f = m->faceArray->First();
  while (i--) f = NextFace(f);
  return f;
}
// Index of a face's k-th reference, for a mesh in direct form.
inline long RefIndex(const NMeshObject* m, const NFace* f, int k) {
  return f->vertices[k].vertex - m->vertexArray->Vertices();
}
inline NVector3 WorldPosition(const NVectorObject* o) {
  const NMatrix4& w = o->worldMatrix;
  return NVector3(w.m[3], w.m[7], w.m[11]);
}

// The smallest file holding one mesh: "Main" > "Object Mesh" > object block > "Tri-Mesh".
inline std::vector<uint8_t> OneTriangle(const std::string& name = "tri", uint16_t flags = 0) {
  Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh(name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, flags}});
  w.End().End();
  return w.bytes;
}

}  // namespace test3ds
