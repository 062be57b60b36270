/*
 * Gives faces that should not look smooth together separate copies of a vertex they share. Face
 * corners are first bucketed by vertex, each bucket is then divided into clusters by smoothing
 * bits, and finally a larger vertex array replaces the old one. The mesh is first written to after
 * that array has been allocated, so the false returns leave it as it was.
 */
#include "import3ds/smoothing_split.h"

#include <cstring>
#include <new>

#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"

bool SplitBySmoothing(NMeshObject* mesh, const std::vector<uint32_t>& groups) {
  if (!mesh || !mesh->vertexArray || !mesh->faceArray) return true;
  // Corners must hold vertex pointers here, since subtracting the array base is what turns them
  // into indices.
  if (!(mesh->flags & NVectorObject::kVertexAddress)) return false;
  NVertexArray* old = mesh->vertexArray;
  NVertex* base = old->Vertices();
  const uint32_t vertexCount = old->count;
  const uint32_t faceCount = mesh->faceArray->count;

  // Corners of every vertex, grouped by vertex (counting sort).
  std::vector<NFace*> faces;
  // Counts go one place up so that the running sum yields start offsets: 2, 0 and 3 corners give
  // 0, 2, 2, 5, and vertex 2 owns corners 2 to 4.
  std::vector<uint32_t> start(size_t{vertexCount} + 1, 0);
  try {
    faces.reserve(faceCount);
    NFace* f = mesh->faceArray->First();
    for (uint32_t i = 0; i < faceCount; ++i, f = NextFace(f)) {
      faces.push_back(f);
      for (unsigned k = 0; k < f->vertexCount; ++k)
        ++start[static_cast<size_t>(f->vertices[k].vertex - base) + 1];
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  struct Corner {
    uint32_t face;
    uint8_t slot;
  };
  std::vector<Corner> corners(start[vertexCount]);
  // Write cursors are a separate copy because the cluster pass still needs the offsets in start.
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t i = 0; i < faceCount; ++i)
    for (unsigned k = 0; k < faces[i]->vertexCount; ++k) {
      const size_t v = static_cast<size_t>(faces[i]->vertices[k].vertex - base);
      corners[fill[v]++] = Corner{i, static_cast<uint8_t>(k)};
    }

  // Clusters per vertex: a face joins the first cluster it shares a bit with; group 0 and
  // faces sharing no bit start their own. The first cluster keeps the vertex's index.
  std::vector<uint32_t> newIndex(corners.size());
  std::vector<uint32_t> copyOf;  // original vertex of each appended copy
  struct Cluster {
    uint32_t mask, index;
  };
  std::vector<Cluster> clusters;
  uint32_t next = vertexCount;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    clusters.clear();
    for (uint32_t c = start[v]; c < start[v + 1]; ++c) {
      const uint32_t g = corners[c].face < groups.size() ? groups[corners[c].face] : 0;
      Cluster* home = nullptr;
      if (g)
        for (Cluster& cl : clusters)
          if (cl.mask & g) {
            home = &cl;
            break;
          }
      if (!home) {
        const uint32_t index = clusters.empty() ? v : next++;
        if (index != v) copyOf.push_back(v);
        clusters.push_back(Cluster{g, index});
        home = &clusters.back();
      }
      // Widening the mask lets faces chain: groups 1, 3, 2 in that order form one cluster, though
      // 1 and 2 share no bit. A group 0 cluster keeps mask 0 and matches nothing.
      home->mask |= g;
      newIndex[c] = home->index;
    }
  }
  if (copyOf.empty()) return true;

  NVertexArray* grown = NewVertexArray(next);
  if (!grown) return false;
  NVertex* nv = grown->Vertices();
  std::memcpy(nv, base, sizeof(NVertex) * vertexCount);
  // Copy i lands at vertexCount + i, the index next handed out when copyOf received its entry.
  for (size_t i = 0; i < copyOf.size(); ++i) nv[vertexCount + i] = base[copyOf[i]];
  // Corners that were not split move too, because the old array is freed below.
  for (size_t c = 0; c < corners.size(); ++c)
    faces[corners[c].face]->vertices[corners[c].slot].vertex = nv + newIndex[c];
  mesh->vertexArray = grown;
  FreeMeshArray(old);
  return true;
}
