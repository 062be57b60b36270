// gen_world: writes the viewer's sample world "sample.nve" into the folder given as argv[1].
// Everything in it is made here with the engine's own classes: a Gouraud-shaded sphere, a
// Lambert-shaded cube, a flat pyramid, a transparent pane in front of them and a floor with a
// checkered texture of our own, lit by the world's light and ambient light.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using Knot = NKnot<NObject>;

struct Tri {
  int a, b, c;
};

// Indexes of the palette's ramps (MakeRamps): 64 reds, greens, blues and greys, 4 apart.
constexpr int kRed = 0, kGreen = 64, kBlue = 128, kGrey = 192;

// A mesh of triangles whose corners wind so that (b - a) x (c - a) points outwards, away from
// `inside`; that is the winding back-face culling keeps when the face looks at the camera.
NMeshObject* AddMesh(Knot* parent, const char* name, const std::vector<NVector3>& points,
                     std::vector<Tri> tris, const NVector3& inside, int mode, int colour,
                     uint32_t flags, const std::vector<std::pair<int32_t, int32_t>>& uv = {}) {
  auto* mesh = new NMeshObject(parent, NVectorObject::kTagMesh);
  parent->AddChild(mesh);
  mesh->SetName(name);
  NVertexArray* va = mesh->SetVertexCount(static_cast<uint32_t>(points.size()));
  NFaceArray* fa = mesh->SetTriangleCount(static_cast<uint32_t>(tris.size()));
  if (!va || !fa) return nullptr;
  for (size_t i = 0; i < points.size(); ++i) {
    va->Vertices()[i].position = points[i];
    if (i < uv.size()) {
      va->Vertices()[i].textureU = uv[i].first;
      va->Vertices()[i].textureV = uv[i].second;
    }
  }
  NFace* f = fa->First();
  for (Tri& t : tris) {
    const NVector3 a = points[t.a], b = points[t.b], c = points[t.c];
    const NVector3 u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
    const NVector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const NVector3 centre((a.x + b.x + c.x) / 3 - inside.x, (a.y + b.y + c.y) / 3 - inside.y,
                          (a.z + b.z + c.z) / 3 - inside.z);
    if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0) std::swap(t.b, t.c);
    f->mode = static_cast<uint8_t>(mode);
    f->colourWord = static_cast<uint16_t>(colour);
    f->phong = 1;
    f->vertices[0].index = static_cast<uint32_t>(t.a);
    f->vertices[1].index = static_cast<uint32_t>(t.b);
    f->vertices[2].index = static_cast<uint32_t>(t.c);
    f = NextFace(f);
  }
  mesh->ToDirectReferences();
  mesh->InitNormals();
  mesh->InitBoundingBox();
  mesh->SetFlags(flags);
  return mesh;
}

NMeshObject* AddSphere(Knot* parent, double radius, int colour) {
  const int rings = 10, segments = 16;
  std::vector<NVector3> points;
  std::vector<Tri> tris;
  points.emplace_back(0, -radius, 0);
  for (int r = 1; r < rings; ++r) {
    const double phi = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double theta = 2 * M_PI * s / segments;
      points.emplace_back(radius * std::sin(phi) * std::cos(theta), -radius * std::cos(phi),
                          radius * std::sin(phi) * std::sin(theta));
    }
  }
  points.emplace_back(0, radius, 0);
  const int last = static_cast<int>(points.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) {
    tris.push_back({0, at(1, s), at(1, s + 1)});
    tris.push_back({last, at(rings - 1, s), at(rings - 1, s + 1)});
  }
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < segments; ++s) {
      tris.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      tris.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  return AddMesh(parent, "sphere", points, tris, NVector3(0, 0, 0), 7, colour,
                 NVectorObject::kBackCulling | NVectorObject::kVertexShading);
}

NMeshObject* AddBox(Knot* parent, const char* name, double half, int mode, int colour,
                    uint32_t flags) {
  std::vector<NVector3> p;
  for (int i = 0; i < 8; ++i)
    p.emplace_back(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
  const std::vector<Tri> tris = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
  return AddMesh(parent, name, p, tris, NVector3(0, 0, 0), mode, colour, flags);
}

NMeshObject* AddPyramid(Knot* parent, double half, int colour) {
  const std::vector<NVector3> p = {{-half, half, -half},
                                   {half, half, -half},
                                   {half, half, half},
                                   {-half, half, half},
                                   {0, -half, 0}};
  const std::vector<Tri> tris = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 1, 2}, {0, 2, 3}};
  return AddMesh(parent, "pyramid", p, tris, NVector3(0, half * 0.3, 0), 5, colour,
                 NVectorObject::kBackCulling);
}

// A square in the x-z plane at height y, seen from above, with the texture repeated `repeat`
// times along each side.
NMeshObject* AddFloor(Knot* parent, double half, double y, int repeat, int texture) {
  const std::vector<NVector3> p = {
      {-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
  const int32_t span = repeat * 256 * 65536;
  const std::vector<std::pair<int32_t, int32_t>> uv = {{0, 0}, {span, 0}, {span, span}, {0, span}};
  return AddMesh(parent, "floor", p, {{0, 1, 2}, {0, 2, 3}}, NVector3(0, y + 1, 0), 13, texture,
                 NVectorObject::kBackCulling, uv);
}

NMeshObject* AddPane(Knot* parent, double w, double h, int colour) {
  const std::vector<NVector3> p = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
  return AddMesh(parent, "glass", p, {{0, 1, 2}, {0, 2, 3}}, NVector3(0, 0, 1), 9, colour, 0);
}

// A checkerboard of two greens with a blue frame around every square, in the world's ramps.
NBitmap* MakeChecker(const NPalette& palette) {
  auto* bitmap = new NBitmap("checker", MakeFourCC("BMP "));
  bitmap->flags |= NBitmap::kOwnsPalette;
  if (!bitmap->Create(256, 256, 8) || !bitmap->palette) {
    delete bitmap;
    return nullptr;
  }
  bitmap->palette->Assign(palette);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool border = (x % 64) < 3 || (y % 64) < 3;
      const bool dark = ((x / 64) + (y / 64)) & 1;
      bitmap->pixels[y * bitmap->pitch + x] = static_cast<uint8_t>(border ? kBlue + 60
                                                                   : dark ? kGrey + 40
                                                                          : kGrey + 63);
    }
  return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_world OUTPUT_FOLDER\n");
    return 2;
  }
  NVectorWorld world("sample world", NVectorWorld::kTagWorld);
  world.NewWorld();
  Knot* root = world.Root();
  root->SetName("sample");

  // The light shines from the upper left front: its local x axis, along which normals are
  // lit brightest, points up, left and towards the camera.
  NLightObject* light = world.Light();
  light->SetName("sun");
  light->SetColour(NLightColour{255, 245, 230, 0});
  light->SetRotation(NVector3(0.85, -0.3, -0.55));
  world.Ambient()->SetName("ambient");
  world.Ambient()->SetColour(NLightColour{110, 110, 120, 0});
  world.Camera()->SetName("camera");
  world.Camera()->SetPosition(NVector3(0, -22, -70));
  world.Camera()->SetZoom(2.6);
  world.Camera()->SetRotation(NVector3(-0.06, 0, 0));

  NBitmap* checker = MakeChecker(world.palette);
  if (!checker || !world.textureMaps.Add(checker)) {
    std::fprintf(stderr, "gen_world: no texture\n");
    return 1;
  }

  if (NMeshObject* floor = AddFloor(root, 90, 25, 3, 0)) floor->SetPosition(NVector3(0, 0, 40));
  if (NMeshObject* sphere = AddSphere(root, 18, kRed + 56))
    sphere->SetPosition(NVector3(-28, 5, 30));
  if (NMeshObject* cube = AddBox(root, "cube", 13, 6, kBlue + 56,
                                 NVectorObject::kBackCulling | NVectorObject::kVertexShading)) {
    cube->SetPosition(NVector3(26, 0, 25));  // high enough that no corner pierces the floor
    cube->SetRotation(NVector3(0.15, 0.2, 0.05));
  }
  if (NMeshObject* pyramid = AddPyramid(root, 12, kGreen + 50))
    pyramid->SetPosition(NVector3(0, 12, 70));
  if (NMeshObject* glass = AddPane(root, 14, 10, kGrey + 60))
    glass->SetPosition(NVector3(10, 0, -5));
  world.UpdateAll(true);

  const std::string path = std::string(argv[1]) + "/sample.nve";
  if (!world.Save(path.c_str())) {
    std::fprintf(stderr, "gen_world: cannot write %s: %s\n", path.c_str(),
                 world.LastError().c_str());
    return 1;
  }
  const NMatrix4& m = light->worldMatrix;
  std::printf("gen_world: wrote %s (light axis %.2f %.2f %.2f)\n", path.c_str(), m(0, 0), m(1, 0),
              m(2, 0));
  return 0;
}
