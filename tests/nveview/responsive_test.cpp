// The viewer answers while a heavy world is drawn: frames are drawn on the render thread, the
// menu opens and dialogs come up while a frame of seconds is in progress, a tick that finds the
// frame unfinished is skipped, and an edit waits for the frame instead of changing the world
// under it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "control_ids.h"
#include "control_panel.h"
#include "frame_view.h"
#include "number_text.h"
#include "object_kind.h"
#include "panel_support.h"
#include "menu.h"
#include "raster/render_mode.h"
#include "test_support.h"
#include "view_navigation.h"

using namespace viewer;

namespace {

int FilledTransparentMode() {
  for (int code = 0; code < raster::kRenderModeCount; ++code)
    if (raster::FindRenderMode(code)->features ==
        (raster::kFeatureFilled | raster::kFeatureTransparent))
      return code;
  return -1;
}

// `faces` transparent squares of side 2 * half stacked in front of each other: every face
// blends every pixel it covers, so the frame's cost grows with the count.
NMeshObject* Stack(NKnot<NObject>* parent, int faces, double half) {
  std::vector<NVector3> points;
  for (int i = 0; i < faces / 2; ++i) {
    const double z = i * 1e-4;
    points.insert(points.end(), {{-half, -half, z}, {half, -half, z}, {half, half, z}});
    points.insert(points.end(), {{-half, -half, z}, {half, half, z}, {-half, half, z}});
  }
  return AddTriangles(parent, points, FilledTransparentMode(), 200, "stack");
}

double SecondsOfAFrame(NViewerWindow& v) {
  QElapsedTimer clock;
  clock.start();
  v.Tick();
  return clock.nsecsElapsed() * 1e-9;
}

// A world whose frame takes about `seconds` in this build: squares three times the size of the
// framed one, so that each fills the frame, as many as that time allows (measured on two
// small stacks, whose difference leaves out the frame's fixed costs).
NMeshObject* HeavyWorld(NViewerWindow& v, double seconds) {
  NVectorWorld& w = *v.Doc().world;
  NMeshObject* framed = Stack(w.Root(), 2, 10);
  v.Doc().ValidateSelections();
  v.Command(kCmdFrameWorld);
  w.tree.Delete(framed);
  double t[2];
  const int probe[2] = {100, 600};
  for (int i = 0; i < 2; ++i) {
    NMeshObject* m = Stack(w.Root(), probe[i], 30);
    t[i] = SecondsOfAFrame(v);
    w.tree.Delete(m);
  }
  const double perFace = std::max(t[1] - t[0], 1e-7) / (probe[1] - probe[0]);
  // Meshes of at most 65534 faces, the later ones children of the first.
  long faces = std::clamp(static_cast<long>(seconds / perFace), 1000l, 2000000l);
  NMeshObject* heavy = Stack(w.Root(), static_cast<int>(std::min(faces, 65534l)), 30);
  for (faces -= 65534; faces > 0; faces -= 65534)
    Stack(heavy, static_cast<int>(std::min(faces, 65534l)), 30);
  v.Doc().ValidateSelections();
  return heavy;
}

}  // namespace

TEST(Responsive, TheMenuOpensAndDialogsAnswerWhileAHeavyFrameIsDrawn) {
  Viewer v;
  v->show();
  NMeshObject* heavy = HeavyWorld(*v, 2.0);
  v->TimerTick();
  ASSERT_TRUE(v->FrameInProgress());

  // The File menu, clicked open on the menu bar: it shows while the frame is still going.
  QMenuBar* bar = v->menuBar();
  QAction* fileAction = bar->actions().first();
  QMenu* file = fileAction->menu();
  ASSERT_NE(file, nullptr);
  qint64 shownAfter = -1;
  bool drawingWhenShown = false;
  QElapsedTimer clock;
  QObject::connect(file, &QMenu::aboutToShow, [&] {
    shownAfter = clock.elapsed();
    drawingWhenShown = v->FrameInProgress();
  });
  clock.start();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileAction).center());
  while (shownAfter < 0 && clock.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_GE(shownAfter, 0);
  EXPECT_TRUE(drawingWhenShown) << "shown after " << shownAfter << " ms";
  EXPECT_TRUE(file->isVisible());
  EXPECT_TRUE(v->FrameInProgress());
  file->close();

  // Ticks meanwhile are skipped, not kept: the frame in progress is the only one.
  const int skipped = v->TicksSkipped();
  v->TimerTick();
  v->TimerTick();
  EXPECT_EQ(v->TicksSkipped(), skipped + 2);

  // Commands that only show something answer without waiting for the frame.
  for (int id : {kCmdAbout, kCmdKeysAndMouse, kCmdFrameInfo}) {
    v.dialogs.messages.clear();
    v->Command(id);
    EXPECT_EQ(v.dialogs.messages.size(), 1u) << id;
    EXPECT_TRUE(v->FrameInProgress()) << id;
  }
  ASSERT_TRUE(v->FrameInProgress());

  // A panel answers too: its step is kept while the frame reads the world and made when the
  // frame ends.
  v->Doc().SelectObject(heavy);  // waits for the frame; the next one is started below
  v->Command(kCmdObjectPanel);
  v->Doc().PictureChanged();
  v->TimerTick();
  ASSERT_TRUE(v->FrameInProgress());
  NVectorObject* moved = heavy;
  const double x = moved->Position().x;
  QPushButton* plus = Control<QPushButton>(v->ObjectPanel(), controls::kObjectRows[0].plus);
  ASSERT_NE(plus, nullptr);
  QTest::mouseClick(plus, Qt::LeftButton);
  QCoreApplication::processEvents();  // the release ends the gesture from the event loop
  EXPECT_TRUE(v->FrameInProgress());
  EXPECT_EQ(moved->Position().x, x);  // not yet: the frame is reading it
  EXPECT_TRUE(v->Doc().EditsKept());
  v->FinishFrame();
  EXPECT_FALSE(v->Doc().EditsKept());
  EXPECT_DOUBLE_EQ(moved->Position().x, x + 0.5);
  EXPECT_EQ(Text(v->ObjectPanel(), controls::kObjectRows[0].edit), FormatDouble2(x + 0.5));
  // The gesture's end follows from the event loop and closes the edit.
  QCoreApplication::processEvents();
  EXPECT_FALSE(v->Doc().Editing());

  // An edit waits for the frame: the mesh being drawn is deleted only once it is done.
  v->Doc().PictureChanged();
  v->TimerTick();
  ASSERT_TRUE(v->FrameInProgress());
  const int before = v->FramesDrawn();
  v->Doc().SelectObject(heavy);
  EXPECT_FALSE(v->FrameInProgress());  // selecting waited already
  v->Command(kCmdDelete);
  EXPECT_FALSE(v->Doc().world->Contains(heavy));
  v->FinishFrame();
  EXPECT_EQ(v->FramesDrawn(), before + 1);  // the frame that was drawn, and only it
}
