// The object list window "Objects": the tree it builds from the world (texts, icons by tag,
// order), the selection rules for cameras, lights, the ambient light and other objects, the
// rebuild message, and its placement.
#include <gtest/gtest.h>

#include <QImage>
#include <QTreeWidget>

#include "control_panel.h"
#include "control_ids.h"
#include "menu.h"
#include "object_icons.h"
#include "object_list.h"
#include "panel_support.h"
#include "raster/raster_engine16.h"

using namespace viewer;

namespace {

NVectorObject* Child(NKnot<NObject>* parent, FourCC tag, const char* name) {
  auto* object = new NVectorObject(parent, tag);
  parent->AddChild(object);
  object->SetName(name);
  return object;
}

QTreeWidgetItem* ItemOf(QTreeWidget* tree, const NKnot<NObject>* object) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (NObjectListWindow::ObjectOf(*it) == object) return *it;
  return nullptr;
}

// The tree as text: one "name:image" per item, children in brackets.
std::string Shape(QTreeWidgetItem* item) {
  std::string s =
      item->text(0).toStdString() + ":" + std::to_string(NObjectListWindow::ImageOf(item));
  if (item->childCount()) {
    s += "[";
    for (int i = 0; i < item->childCount(); ++i) s += (i ? " " : "") + Shape(item->child(i));
    s += "]";
  }
  return s;
}

struct WithTree {
  Viewer v;
  QTreeWidget* tree = nullptr;
  WithTree() {
    v->Command(kCmdObjectTree);
    tree = v->ObjectList() ? v->ObjectList()->Tree() : nullptr;
  }
  // Selects the object's item as a click would.
  void Pick(const NKnot<NObject>* object) {
    QTreeWidgetItem* item = ItemOf(tree, object);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    RunPosted();
  }
};

}  // namespace

TEST(ObjectTree, ShowsTheWorldInSiblingOrderWithTheIconOfEachTag) {
  WithTree t;
  NVectorWorld& w = *t.v->Doc().world;
  w.Root()->SetName("world");
  w.Camera()->SetName("cam");
  w.Light()->SetName("lamp");
  w.Ambient()->SetName("amb");
  NVectorObject* group = Child(w.Root(), NVectorObject::kTagContainer, "group");
  Child(group, MakeFourCC("XXXX"), "odd-first");  // first of its level: image 0
  Child(group, NVectorObject::kTagMesh, "mesh");
  Child(group, MakeFourCC("EMTY"), "empty");  // takes the mesh's image before it
  NVectorObject* deep = Child(group, MakeFourCC("OBJ "), "obj");
  Child(deep, MakeFourCC("ROOT"), "root-tag");
  Child(deep, NVectorObject::kTagSpotLight, "spot");
  Child(group, MakeFourCC("QQQQ"), "after-obj");  // the sibling before it is "obj", not "spot"
  Child(w.Root(), NVectorObject::kTagLight, "light");
  t.v->Doc().ValidateSelections();

  ASSERT_EQ(t.tree->topLevelItemCount(), 1);
  EXPECT_EQ(Shape(t.tree->topLevelItem(0)),
            "world:3[cam:0 lamp:2 amb:2 group:3[odd-first:0 mesh:5 empty:5 obj:1[root-tag:4 "
            "spot:2] after-obj:1] "
            "light:2]");
  // Each item carries its object and uses one icon for both states; nothing is expanded.
  for (QTreeWidgetItemIterator it(t.tree); *it; ++it) {
    EXPECT_NE(w.Contains(NObjectListWindow::ObjectOf(*it)), nullptr);
    EXPECT_EQ((*it)->text(0), QString::fromUtf8(NObjectListWindow::ObjectOf(*it)->name));
    EXPECT_FALSE((*it)->isExpanded()) << (*it)->text(0).toStdString();
  }
  EXPECT_EQ(t.v->ObjectList()->windowTitle(), "Objects");
}

TEST(ObjectTree, TheSixIconsAreOurOwnDistinctDrawings) {
  QImage images[kObjectIconCount];
  for (int i = 0; i < kObjectIconCount; ++i) {
    images[i] = ObjectIcon(i).pixmap(16, 16).toImage();
    ASSERT_EQ(images[i].size(), QSize(16, 16)) << i;
    EXPECT_EQ(ObjectIcon(i).pixmap(16, 16, QIcon::Selected).toImage(), images[i])
        << "selected state of " << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(images[i], images[j]) << i << " " << j;
  }
  // The resource numbers the sheet uses for its pages name the same drawings.
  const int imageOfResource[][2] = {{2, 0}, {3, 4}, {4, 2}, {5, 5}, {6, 1}, {7, 3}};
  for (const auto& [resource, image] : imageOfResource)
    EXPECT_EQ(ResourceIcon(resource).pixmap(16, 16).toImage(), images[image]) << resource;
}

TEST(ObjectTree, SelectionRulesByClassAndTag) {
  WithTree t;
  NVectorWorld& w = *t.v->Doc().world;
  NCameraObject* firstCamera = w.Camera();
  NLightObject* firstLight = w.Light();
  NLightObject* ambient = w.Ambient();
  auto* camera = new NCameraObject(w.Root(), NVectorObject::kTagCamera);
  w.Root()->AddChild(camera);
  camera->SetName("second camera");
  auto* light = new NLightObject(w.Root(), NVectorObject::kTagLight);
  w.Root()->AddChild(light);
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "tri");
  NVectorObject* group = Child(w.Root(), NVectorObject::kTagContainer, "group");
  t.v->Doc().ValidateSelections();
  t.v->Command(kCmdCameraPanel);
  t.v->Command(kCmdObjectPanel);
  ASSERT_NE(t.tree, nullptr);

  // A camera becomes the current and the world's active camera at once, and the camera
  // panel shows it; the object panel keeps its object.
  t.Pick(camera);
  EXPECT_EQ(t.v->Doc().currentObject, camera);
  EXPECT_EQ(t.v->Doc().currentCamera, camera);
  EXPECT_EQ(w.Camera(), camera);
  EXPECT_EQ(t.v->Doc().controlledObject, w.Root());
  EXPECT_EQ(Text(t.v->CameraPanel(), controls::kCameraName), "second camera");

  // A light source becomes the world's light; the engine keeps the one it was given.
  t.Pick(light);
  EXPECT_EQ(t.v->Doc().currentLight, light);
  EXPECT_EQ(w.Light(), light);
  EXPECT_EQ(t.v->Engine()->lights[0], firstLight);
  EXPECT_EQ(w.Camera(), camera);

  // The ambient light becomes currentLight only.
  t.Pick(ambient);
  EXPECT_EQ(t.v->Doc().currentObject, ambient);
  EXPECT_EQ(t.v->Doc().currentLight, ambient);
  EXPECT_EQ(w.Light(), light);
  EXPECT_EQ(w.Ambient(), ambient);

  // Anything else becomes the controlled object, shown by the object panel.
  t.Pick(mesh);
  EXPECT_EQ(t.v->Doc().currentObject, mesh);
  EXPECT_EQ(t.v->Doc().controlledObject, mesh);
  EXPECT_EQ(Text(t.v->ObjectPanel(), controls::kObjectName), "tri");
  EXPECT_EQ(t.v->Doc().currentCamera, camera);
  t.Pick(group);
  EXPECT_EQ(t.v->Doc().controlledObject, group);

  // Back to the first camera.
  t.Pick(firstCamera);
  EXPECT_EQ(w.Camera(), firstCamera);
  EXPECT_EQ(Text(t.v->CameraPanel(), controls::kCameraRows[2].edit), "-100.00");
  t.v->Tick();
}

TEST(ObjectTree, ItemsWithoutAnObjectInTheWorldAreIgnored) {
  WithTree t;
  NVectorWorld& w = *t.v->Doc().world;
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "loose");
  t.v->Doc().ValidateSelections();
  auto* bare = new QTreeWidgetItem(t.tree);
  bare->setText(0, "no object");
  t.tree->setCurrentItem(bare);
  EXPECT_EQ(t.v->Doc().currentObject, w.Root());
  // An object taken out of the world behind the tree's back is not selected.
  QTreeWidgetItem* item = ItemOf(t.tree, mesh);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(w.tree.Unlink(mesh), 1);
  t.tree->setCurrentItem(item);
  EXPECT_EQ(t.v->Doc().currentObject, w.Root());
  EXPECT_EQ(t.v->Doc().controlledObject, w.Root());
  delete mesh;
  PostViewerMessage(t.v->ObjectList(), kRefreshMessage);
  RunPosted();
  EXPECT_EQ(ItemOf(t.tree, mesh), nullptr);
}

TEST(ObjectTree, RebuildsOnTheRefreshMessageAndIgnoresTheSelectionMessage) {
  WithTree t;
  NVectorWorld& w = *t.v->Doc().world;
  const int before = t.tree->topLevelItem(0)->childCount();
  NVectorObject* added = Child(w.Root(), NVectorObject::kTagContainer, "added behind its back");
  PostViewerMessage(t.v->ObjectList(), kSelectionMessage);
  RunPosted();
  EXPECT_EQ(t.tree->topLevelItem(0)->childCount(), before);
  PostViewerMessage(t.v->ObjectList(), kRefreshMessage);
  EXPECT_EQ(t.tree->topLevelItem(0)->childCount(), before) << "posted, not sent";
  RunPosted();
  EXPECT_EQ(t.tree->topLevelItem(0)->childCount(), before + 1);
  EXPECT_NE(ItemOf(t.tree, added), nullptr);
}

TEST(ObjectTree, FollowsEveryChangeOfTheWorld) {
  WithTree t;
  NVectorWorld& w = *t.v->Doc().world;
  t.Pick(w.Root());
  t.v->Command(kCmdNewCamera);
  ASSERT_EQ(t.tree->topLevelItem(0)->childCount(), 4);
  EXPECT_EQ(NObjectListWindow::ImageOf(t.tree->topLevelItem(0)->child(3)), 0);
  // Deleting what the tree shows leaves no item pointing at a destroyed object.
  NKnot<NObject>* victim = NObjectListWindow::ObjectOf(t.tree->topLevelItem(0)->child(3));
  t.Pick(victim);
  t.v->Command(kCmdDelete);
  EXPECT_EQ(t.tree->topLevelItem(0)->childCount(), 3);
  for (QTreeWidgetItemIterator it(t.tree); *it; ++it)
    EXPECT_NE(w.Contains(NObjectListWindow::ObjectOf(*it)), nullptr);
  // The item of the current object is marked, without counting as a selection.
  EXPECT_EQ(NObjectListWindow::ObjectOf(t.tree->currentItem()), t.v->Doc().currentObject);
  // A new world replaces every item.
  t.v.dialogs.answers.push_back(NMessageAnswer::Ok);
  t.v->Command(kCmdNew);
  NVectorWorld& fresh = *t.v->Doc().world;
  for (QTreeWidgetItemIterator it(t.tree); *it; ++it)
    EXPECT_NE(fresh.Contains(NObjectListWindow::ObjectOf(*it)), nullptr);
  // A rename shows at the next rebuild only.
  fresh.Camera()->SetName("renamed");
  EXPECT_NE(ItemOf(t.tree, fresh.Camera())->text(0), "renamed");
  t.v->Doc().ValidateSelections();
  EXPECT_EQ(ItemOf(t.tree, fresh.Camera())->text(0), "renamed");
}

TEST(ObjectTree, OpensAtItsPlacementOnceAndRecordsItWhenClosed) {
  WithTree t;
  NObjectListWindow* list = t.v->ObjectList();
  ASSERT_NE(list, nullptr);
  // "120 120 390 300": left, top, width right - left, height bottom - top.
  EXPECT_EQ(list->geometry(), QRect(120, 120, 270, 180));
  // The tree fills the client area, also after a resize.
  list->resize(300, 200);
  RunPosted();
  EXPECT_EQ(t.tree->geometry(), list->rect());
  t.v->Command(kCmdObjectTree);
  EXPECT_EQ(t.v->ObjectList(), list);
  list->setGeometry(130, 140, 200, 100);
  list->close();
  EXPECT_EQ(t.v->ObjectList(), nullptr);
  const NPlacement& p = t.v->Placements()[kObjectListWindow];
  EXPECT_EQ((std::vector<int>{p.left, p.top, p.right, p.bottom}),
            (std::vector<int>{130, 140, 330, 240}));
  // Closed, it hears nothing: changes of the world no longer reach it.
  t.v->Command(kCmdNewLight);
  t.v->Command(kCmdObjectTree);
  ASSERT_NE(t.v->ObjectList(), nullptr);
  EXPECT_EQ(t.v->ObjectList()->geometry(), QRect(130, 140, 200, 100));
  EXPECT_EQ(t.v->ObjectList()->Tree()->topLevelItem(0)->childCount(), 4);
}
