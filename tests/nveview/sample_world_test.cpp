// The sample world that the build generates (build/assets/sample.nve), opened as the
// command line opens it: meshes in several render modes with normals, vertex shading, a
// texture of the world's own, and a light, all of which the viewer draws.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <set>

#include "frame_view.h"
#include "imaging/bitmap.h"
#include "object_kind.h"
#include "raster/render_mode.h"
#include "test_support.h"

TEST(SampleWorld, OpensWithSeveralModesNormalsATextureAndALight) {
  const std::string path = std::string(NERIX_BINARY_DIR) + "/assets/sample.nve";
  if (!QFileInfo::exists(QString::fromStdString(path)))
    GTEST_SKIP() << "the sample world is not built";
  Viewer v;
  v->OpenFromCommandLine(path);
  ASSERT_TRUE(v.dialogs.messages.empty());
  EXPECT_EQ(v->windowTitle(), "Nerix Vector Engine - sample.nve");
  NVectorWorld& w = *v->Doc().world;
  ASSERT_NE(w.Light(), nullptr);
  ASSERT_NE(w.Ambient(), nullptr);
  ASSERT_NE(w.Camera(), nullptr);

  std::set<int> modes;
  bool shadedVertices = false;
  const NBitmap* texture = nullptr;
  for (NVectorWorld::Knot* k = w.tree.first; k; k = w.tree.Next(k)) {
    if (!IsExactly<NMeshObject>(k)) continue;
    auto* mesh = static_cast<NMeshObject*>(k);
    ASSERT_TRUE(mesh->faceArray && mesh->vertexArray && mesh->faceArray->count > 0) << k->name;
    const NFace* face = mesh->faceArray->First();
    modes.insert(face->mode);
    if (face->mode == 13) texture = w.textureMaps.Get(face->Texture());
    shadedVertices |= mesh->TestFlags(NVectorObject::kVertexShading);
    for (uint32_t i = 0; i < mesh->vertexArray->count; ++i) {
      const NVector3& n = mesh->vertexArray->Vertices()[i].normal;
      ASSERT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-6)
          << k->name << " vertex " << i;
    }
  }
  // Filled, Lambert, Gouraud, transparent and textured faces.
  EXPECT_EQ(modes, (std::set<int>{5, 6, 7, 9, 13}));
  EXPECT_TRUE(shadedVertices);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 256);
  EXPECT_EQ(texture->height, 256);
  EXPECT_EQ(texture->depth, 8);

  // Drawn, the scene has far more colours than a flat fill would give.
  v->Tick();
  const QImage picture = v->View()->Picture();
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 40u);
}
