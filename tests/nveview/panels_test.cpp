// The "Object Control" and "Camera Control" panels: buttons and their steps, typed values,
// the refresh rule (a refresh stores the shown two-decimal values back), opening, closing and
// placements.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <set>

#include "control_panel.h"
#include "frame_view.h"
#include "control_ids.h"
#include "menu.h"
#include "number_text.h"
#include "panel_support.h"

using namespace viewer;

namespace {

double Component(const NVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The value a row holds in the object's own terms (rotations in half-turns).
double Stored(NVectorObject* object, int row) {
  return Component(row < 3 ? object->Position() : object->Rotation(), row % 3);
}

struct Opened {
  Viewer v;
  NMeshObject* mesh = nullptr;
  Opened() {
    mesh = AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "box");
    mesh->SetPosition(NVector3(1, 2, 3));
    mesh->SetRotation(NVector3(0.25, 0.5, -0.125));
    v->Doc().ValidateSelections();
    v->Doc().SelectObject(mesh);
    v->Command(kCmdObjectPanel);
    v->Command(kCmdCameraPanel);
  }
  NControlPanel* Panel(NControlPanel::Kind kind) {
    return kind == NControlPanel::kCamera ? v->CameraPanel() : v->ObjectPanel();
  }
  NVectorObject* Target(NControlPanel::Kind kind) {
    return kind == NControlPanel::kCamera ? static_cast<NVectorObject*>(v->Doc().world->Camera())
                                          : mesh;
  }
};

}  // namespace

TEST(Panels, OpenShowsTheSelectionsWithTwoDecimalsAndDegrees) {
  Opened o;
  NControlPanel* object = o.v->ObjectPanel();
  NControlPanel* camera = o.v->CameraPanel();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(object->windowTitle(), "Object Control");
  EXPECT_EQ(camera->windowTitle(), "Camera Control");
  EXPECT_EQ(Text(object, controls::kObjectName), "box");
  EXPECT_TRUE(Control<QLineEdit>(object, controls::kObjectName)->isReadOnly());
  const char* objectTexts[6] = {"1.00", "2.00", "3.00", "45.00", "90.00", "-22.50"};
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(Text(object, NControlPanel::Ids(NControlPanel::kObject, row).edit), objectTexts[row])
        << row;
  EXPECT_EQ(Text(camera, controls::kCameraName), o.v->Doc().world->Camera()->name);
  EXPECT_EQ(Text(camera, controls::kCameraRows[2].edit), "-100.00");  // the default camera's z
}

TEST(Panels, ButtonsStepTheirRowAndShowTheNewValue) {
  // Pressing a row's button as often as given moves the row's component by delta (in the
  // stored unit) and shows the new value.
  struct Case {
    NControlPanel::Kind kind;
    int row;
    bool plus;
    int presses;
    double delta;
  } cases[] = {
      {NControlPanel::kObject, 0, true, 2, 1.0},            // position x, ">" twice
      {NControlPanel::kObject, 2, false, 1, -0.5},          // position z, "<"
      {NControlPanel::kObject, 3, true, 1, 1.0 / 360.0},    // rotation x: half a degree
      {NControlPanel::kCamera, 4, false, 1, -1.0 / 360.0},  // rotation y, "<": 0.50 lower
      {NControlPanel::kCamera, 1, true, 3, 1.5},            // position y
      {NControlPanel::kCamera, 5, true, 2, 1.0 / 180.0},    // rotation z
  };
  for (const Case& c : cases) {
    Opened o;
    NVectorObject* target = o.Target(c.kind);
    NControlPanel* panel = o.Panel(c.kind);
    const NControlPanel::RowIds& ids = NControlPanel::Ids(c.kind, c.row);
    const double before = Stored(target, c.row);
    auto* button = Control<QPushButton>(panel, c.plus ? ids.plus : ids.minus);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), c.plus ? ">" : "<");
    for (int i = 0; i < c.presses; ++i) button->click();
    const double after = Stored(target, c.row);
    EXPECT_NEAR(after - before, c.delta, 1e-9) << c.kind << " row " << c.row;
    const double shown = after * (c.row < 3 ? 1.0 : 180.0);
    EXPECT_EQ(Text(panel, ids.edit), FormatDouble2(shown)) << c.kind << " row " << c.row;
    // The other rows are untouched.
    for (int row = 0; row < 6; ++row) {
      if (row == c.row) continue;
      EXPECT_EQ(Text(panel, NControlPanel::Ids(c.kind, row).edit),
                FormatDouble2(Stored(target, row) * (row < 3 ? 1 : 180)));
    }
  }
}

TEST(Panels, ATypedValueIsStoredAsItsLeadingNumber) {
  struct Case {
    int row;
    const char* typed;
    double stored;
  } cases[] = {
      {0, "12abc", 12.0}, {1, "-7.25", -7.25},  {2, "abc", 0.0}, {2, "  3e1x", 30.0},
      {4, "90", 0.5},     {5, "-45deg", -0.25}, {3, "", 0.0},
  };
  for (const Case& c : cases) {
    Opened o;
    QLineEdit* field = Control<QLineEdit>(o.v->ObjectPanel(),
                                          NControlPanel::Ids(NControlPanel::kObject, c.row).edit);
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, c.typed);
    EXPECT_DOUBLE_EQ(Stored(o.mesh, c.row), c.stored) << c.typed;
    // The text stays as typed: only a refresh or a button rewrites it.
    EXPECT_EQ(field->text().toStdString(), c.typed);
  }
}

TEST(Panels, TypingMovesTheObjectsMatricesAtOnce) {
  Opened o;
  QLineEdit* x = Control<QLineEdit>(o.v->CameraPanel(), controls::kCameraRows[0].edit);
  x->clear();
  QTest::keyClicks(x, "25");
  NCameraObject* camera = o.v->Doc().world->Camera();
  EXPECT_DOUBLE_EQ(camera->Position().x, 25.0);
  // Update(object) ran: the world matrix carries the new translation.
  EXPECT_DOUBLE_EQ(camera->worldMatrix.m[3], 25.0);
}

TEST(Panels, ARefreshStoresTheShownValuesBack) {
  for (int message : {kRefreshMessage, kSelectionMessage}) {
    Opened o;
    o.mesh->SetPosition(NVector3(1.2345, -0.004, 7.999));
    o.mesh->SetRotation(NVector3(0.123456, 0, 0));
    PostViewerMessage(o.v->ObjectPanel(), message);
    EXPECT_DOUBLE_EQ(o.mesh->Position().x, 1.2345) << "the message is posted, not sent";
    RunPosted();
    EXPECT_DOUBLE_EQ(o.mesh->Position().x, 1.23);
    EXPECT_DOUBLE_EQ(o.mesh->Position().y, 0.0);  // "-0.00"
    EXPECT_DOUBLE_EQ(o.mesh->Position().z, 8.0);
    EXPECT_DOUBLE_EQ(o.mesh->Rotation().x, 22.22 / 180.0);  // 0.123456 * 180 = 22.222...
    EXPECT_EQ(Text(o.v->ObjectPanel(), controls::kObjectRows[0].edit), "1.23");
  }
}

TEST(Panels, AButtonRewriteAlsoRoundsTheValue) {
  Opened o;
  o.mesh->SetPosition(NVector3(1.2345, 0, 0));
  Control<QPushButton>(o.v->ObjectPanel(), controls::kObjectRows[0].plus)
      ->click();  // ">" on position x
  EXPECT_DOUBLE_EQ(o.mesh->Position().x, 1.73);
  EXPECT_EQ(Text(o.v->ObjectPanel(), controls::kObjectRows[0].edit), "1.73");
}

TEST(Panels, TheObjectPanelFollowsOrdinaryObjectsAndTheCameraPanelCameras) {
  Opened o;
  NCameraObject* second = new NCameraObject(o.v->Doc().world->Root(), NVectorObject::kTagCamera);
  o.v->Doc().world->Root()->AddChild(second);
  second->SetName("second");
  second->SetPosition(NVector3(4, 5, 6));
  o.v->Doc().ValidateSelections();
  o.v->Doc().SelectObject(second);
  RunPosted();
  EXPECT_EQ(Text(o.v->ObjectPanel(), controls::kObjectName), "box");
  EXPECT_EQ(Text(o.v->CameraPanel(), controls::kCameraName), "second");
  EXPECT_EQ(Text(o.v->CameraPanel(), controls::kCameraRows[0].edit), "4.00");
  Control<QPushButton>(o.v->CameraPanel(), controls::kCameraRows[0].plus)->click();
  EXPECT_DOUBLE_EQ(second->Position().x, 4.5);
  // A light moves neither panel's object.
  o.v->Doc().SelectObject(o.v->Doc().world->Light());
  RunPosted();
  EXPECT_EQ(Text(o.v->ObjectPanel(), controls::kObjectName), "box");
  EXPECT_EQ(Text(o.v->CameraPanel(), controls::kCameraName), "second");
}

TEST(Panels, OpeningAnOpenPanelKeepsItAndClosingRecordsItsPlacement) {
  Opened o;
  NControlPanel* panel = o.v->ObjectPanel();
  const QSize size = panel->size();
  o.v->Command(kCmdObjectPanel);
  EXPECT_EQ(o.v->ObjectPanel(), panel);
  EXPECT_EQ(panel->size(), size);
  // Opened at the stored left and top ("50 50 120 120"), with the panel's own size.
  EXPECT_EQ(panel->pos(), QPoint(50, 50));
  EXPECT_EQ(o.v->CameraPanel()->pos(), QPoint(50, 150));
  panel->move(70, 80);
  const QRect outer = panel->frameGeometry();
  panel->close();
  EXPECT_EQ(o.v->ObjectPanel(), nullptr);
  const NPlacement& p = o.v->Placements()[kObjControlWindow];
  EXPECT_EQ(p.left, 70);
  EXPECT_EQ(p.top, 80);
  // The recorded rectangle is the outer one, frame included, as left and top are.
  EXPECT_EQ(p.Width(), outer.width());
  EXPECT_EQ(p.Height(), outer.height());
  // Opened again at the recorded place; the old window's late events reach nobody.
  o.v->Command(kCmdObjectPanel);
  ASSERT_NE(o.v->ObjectPanel(), nullptr);
  EXPECT_EQ(o.v->ObjectPanel()->pos(), QPoint(70, 80));
  RunPosted();
  o.v->Tick();
}

TEST(Panels, EscapeClosesAPanelLikeItsCloseButton) {
  Opened o;
  QTest::keyClick(o.v->CameraPanel(), Qt::Key_Escape);
  EXPECT_EQ(o.v->CameraPanel(), nullptr);
  EXPECT_NE(o.v->ObjectPanel(), nullptr);
}

TEST(Panels, AFreshWorldShowsTheNewSelections) {
  Opened o;
  o.v.dialogs.answers.push_back(NMessageAnswer::Ok);
  o.v->Command(kCmdNew);
  RunPosted();
  EXPECT_EQ(Text(o.v->ObjectPanel(), controls::kObjectName), o.v->Doc().world->Root()->name);
  EXPECT_EQ(Text(o.v->CameraPanel(), controls::kCameraRows[2].edit), "-100.00");
  // The panel acts on the new world's objects, never on the destroyed ones.
  Control<QPushButton>(o.v->ObjectPanel(), controls::kObjectRows[0].plus)->click();
  EXPECT_DOUBLE_EQ(AsVectorObject(o.v->Doc().world->Root())->Position().x, 0.5);
}

TEST(Panels, ExtremeTypedValuesStillRender) {
  // Whatever the user types reaches the pipeline; the frame must still be drawn, at the window's
  // size, with nothing in it but the background and the colours the mesh shows normally.
  for (const char* typed : {"inf", "-inf", "nan", "1e308", "-1e400", "0x1p1000"}) {
    Opened o;
    o.mesh->SetColourOfAllFaces(60);  // a colour that shows on black
    o.v->Command(kCmdFrameWorld);
    o.v->Tick();
    const QImage normal = o.v->View()->Picture();
    std::set<QRgb> allowed = {qRgb(0, 0, 0)};
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) allowed.insert(normal.pixel(x, y));
    ASSERT_GT(allowed.size(), 1u) << "the mesh is not in the picture before typing";
    for (const controls::PanelRow& row : controls::kCameraRows) {
      QLineEdit* field = Control<QLineEdit>(o.v->CameraPanel(), row.edit);
      field->clear();
      QTest::keyClicks(field, typed);
    }
    for (int id : {controls::kObjectRows[0].edit, controls::kObjectRows[4].edit}) {
      QLineEdit* field = Control<QLineEdit>(o.v->ObjectPanel(), id);
      field->clear();
      QTest::keyClicks(field, typed);
    }
    for (int round = 0; round < 2; ++round) {
      const int frames = o.v->FramesDrawn();
      o.v->Tick();
      EXPECT_EQ(o.v->FramesDrawn(), frames + 1) << typed;
      const QImage picture = o.v->View()->Picture();
      ASSERT_EQ(picture.size(), o.v->View()->size()) << typed;
      int foreign = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) foreign += !allowed.count(picture.pixel(x, y));
      EXPECT_EQ(foreign, 0) << typed;
      Control<QPushButton>(o.v->CameraPanel(), controls::kCameraRows[0].plus)->click();
      PostViewerMessage(o.v->CameraPanel(), kRefreshMessage);
      RunPosted();
    }
  }
}

TEST(Panels, WithoutACameraTheCameraPanelIsEmptyAndInert) {
  Viewer v;
  // A world file whose only camera no longer carries the camera tag.
  v->Doc().world->Camera()->tag = MakeFourCC("XCAM");
  ASSERT_EQ(v->Doc().world->Save(v.folder.Path("no-camera.nve").c_str()), 1);
  v.dialogs.files.push_back(v.folder.Path("no-camera.nve"));
  v->Command(kCmdOpen);
  ASSERT_TRUE(v.dialogs.messages.empty());
  ASSERT_EQ(v->Doc().currentCamera, nullptr);
  v->Command(kCmdCameraPanel);
  NControlPanel* panel = v->CameraPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Text(panel, controls::kCameraName), "");
  EXPECT_EQ(Text(panel, controls::kCameraRows[0].edit), "");
  Control<QPushButton>(panel, controls::kCameraRows[0].plus)->click();
  QTest::keyClicks(Control<QLineEdit>(panel, controls::kCameraRows[1].edit), "5");
  EXPECT_EQ(Text(panel, controls::kCameraRows[0].edit), "");
  v->Tick();
}
