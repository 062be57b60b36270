// Smoothing groups to vertices: a vertex shared by faces that have no smoothing bit in common
// is given one copy per such cluster of faces, so that "Init normals" averages normals only
// across faces meant to look smooth. Faces of group 0 share no vertex with any other face.
#pragma once

#include <cstdint>
#include <vector>

class NMeshObject;

// `groups` holds one word per face (missing words count as group 0). The mesh must be in
// direct form. Each vertex keeps its index for the first cluster; copies are appended. Returns
// false (mesh unchanged) when the new array cannot be allocated or the mesh is not in direct
// form.
bool SplitBySmoothing(NMeshObject* mesh, const std::vector<uint32_t>& groups);
