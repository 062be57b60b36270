// The viewer as people use model viewers: mouse navigation, framing, drawing only on change,
// dropped and recent files, the unsaved-changes question, undo and redo, picture export, the
// reasons failure messages give, and dialogs that never block.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "control_panel.h"
#include "core/classic_mode.h"
#include "file_dialog.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "control_ids.h"
#include "menu.h"
#include "number_text.h"
#include "object_list.h"
#include "panel_support.h"
#include "property_sheet.h"
#include "object_kind.h"
#include "raster/raster_engine16.h"
#include "view_navigation.h"
#include "vector/world_framing.h"

using namespace viewer;

namespace {

// Drives a viewer window from inside the test process and checks what a user would see on screen
// or find on disk. Input goes in as menu commands, synthetic mouse, wheel and drop events, or
// clicks on panel controls. Dialogs the viewer raises are scripted, so a test queues files and
// answers before the command that asks for them and reads the logged messages afterwards. Results
// come from the view's picture, the frame counter, the undo stack and the world saved to bytes.
// Edits reach the picture at a tick: Tick(), or TimerTick() followed by FinishFrame() where frames
// are counted. Classic mode is shared by the whole process, so tests that switch it reset it.
std::string SamplePath() { return std::string(NERIX_BINARY_DIR) + "/assets/sample.nve"; }

// The document serialised to memory, so two states can be compared byte for byte. A failed save
// marks the test as failed but still returns, with whatever bytes were produced.
std::vector<uint8_t> Bytes(NViewerWindow& v) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(v.Doc().SaveToBytes(bytes));
  return bytes;
}

// Counts pixels that are not black. The mask drops the alpha byte, so opaque black, 0xFF000000,
// counts as background.
int Lit(const QImage& picture) {
  int lit = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) lit += (picture.pixel(x, y) & 0xFFFFFF) != 0;
  return lit;
}

// True when every pixel of the outer ring `border` pixels wide is background and something
// inside it is drawn: the model is inside the frame.
bool InsideTheFrame(const QImage& picture, int border) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // With a border of 2 and a width of 100, columns 0, 1, 98 and 99 belong to the ring, and
      // rows likewise.
      const bool edge = x < border || y < border || x >= picture.width() - border ||
                        y >= picture.height() - border;
      if (edge && (picture.pixel(x, y) & 0xFFFFFF) != 0) return false;
    }
  // An entirely black picture has a clean ring too, so it must be turned down here or a model out
  // of view would pass.
  return Lit(picture) > 0;
}

// sendEvent delivers synchronously, so the widget has handled the event by the time this returns.
// A release reports no buttons held, as Qt does, because the held set describes the state after
// the event.
void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Moves in two steps, so the handler sees intermediate motion as with a real mouse: from (100,
// 100) to (160, 120) it gets a move to (130, 110) and then one to the end point.
void Drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, button, from);
  Mouse(w, QEvent::MouseMove, button, (from + to) / 2);
  Mouse(w, QEvent::MouseMove, button, to);
  Mouse(w, QEvent::MouseButtonRelease, button, to);
}

// Qt reports one notch of an ordinary wheel as an angle delta of 120. All the notches travel in a
// single event, so 2 gives one delta of 240 and a negative count turns the wheel the other way.
void WheelBy(QWidget* w, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// The mime data lives on the stack, which is enough because both events are handled before the
// function returns.
void Drop(QWidget* w, const std::string& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  // A drop goes to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  QDropEvent e(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A viewer on a world with one big triangle in front of the camera, framed.
struct Scene {
  Viewer v;
  Scene() {
    // The triangle is put straight into the world and not by a command, so the selections are
    // validated before the framing command runs. The tick at the end gives the view a picture that
    // tests can compare with.
    AddTriangles(v->Doc().world->Root(), {{-20, -20, 0}, {20, -20, 0}, {0, 20, 0}}, 5, 60, "tri");
    v->Doc().ValidateSelections();
    v->Command(kCmdFrameWorld);
    v->Tick();
  }
};

}  // namespace

TEST(Navigation, DragsAndTheWheelMoveTheCameraAndThePicture) {
  Scene s;
  NFrameView* view = s.v->View();
  NCameraObject* camera = s.v->Doc().world->Camera();
  // Taken by value once, so distance() keeps measuring from this same point through the pans and
  // dollies that follow.
  const NVector3 centre = s.v->ViewCentre();
  // The camera is updated first so that its world matrix reflects the latest mouse event. Elements
  // 3, 7 and 11, the last column of the first three rows, hold its position.
  auto distance = [&] {
    camera->Update(true);
    const NMatrix4& m = camera->worldMatrix;
    return std::hypot(m.m[3] - centre.x, m.m[7] - centre.y, m.m[11] - centre.z);
  };
  const QImage start = view->Picture();
  // Without something drawn at the start, the later comparison of pictures would say nothing about
  // the model.
  ASSERT_GT(Lit(start), 0);
  const double d0 = distance();

  // Orbit: the camera turns about the centre, keeping its distance.
  const NVector3 r0 = camera->Rotation();
  Drag(view, Qt::LeftButton, {100, 100}, {160, 120});
  EXPECT_NE(camera->Rotation().y, r0.y);
  // The tolerance is relative to the distance, since an orbit goes through rotations in floating
  // point and cannot be expected to land on the identical value.
  EXPECT_NEAR(distance(), d0, 1e-6 * d0);
  // The drag changes the camera at once, but the picture follows at the tick.
  s.v->Tick();
  EXPECT_NE(view->Picture(), start);

  // Pan with either button moves the camera without turning it.
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    const NVector3 p = camera->Position(), r = camera->Rotation();
    Drag(view, b, {100, 100}, {130, 90});
    EXPECT_NE(camera->Position().x + camera->Position().y + camera->Position().z, p.x + p.y + p.z);
    EXPECT_EQ(camera->Rotation().y, r.y);
  }

  // Dolly closer and back; Ctrl+wheel changes the zoom instead.
  const double before = distance();
  WheelBy(view, 2);
  EXPECT_LT(distance(), before);
  // Two notches out must cancel two notches in, up to rounding.
  WheelBy(view, -2);
  EXPECT_NEAR(distance(), before, 1e-6 * before);
  const double zoom = camera->Zoom();
  WheelBy(view, 1, Qt::ControlModifier);
  // One notch multiplies the zoom by kZoomStep, so the expected value is a product and not a sum.
  EXPECT_NEAR(camera->Zoom(), zoom * kZoomStep, 1e-9);

  // Many notches in never pass through the centre.
  WheelBy(view, 200);
  EXPECT_GT(distance(), 0.0);

  // The wheel's notches in a row are one undo step, and it goes back to before the first.
  const int steps = s.v->Doc().Undo().count();
  for (int i = 0; i < 4; ++i) WheelBy(view, -1);
  EXPECT_EQ(s.v->Doc().Undo().count(), steps);  // joined the wheel step just before
  const NVector3 p = camera->Position();
  // The drag ends the run of wheel steps, so the three notches after it start a new one: steps + 1
  // for the drag, steps + 2 for the wheel. Two undos then lead back to p.
  Drag(view, Qt::LeftButton, {60, 60}, {70, 60});
  for (int i = 0; i < 3; ++i) WheelBy(view, 1);
  EXPECT_EQ(s.v->Doc().Undo().count(), steps + 2);
  s.v->Command(kCmdUndo);
  s.v->Command(kCmdUndo);
  // Fetched again from the world, because a camera pointer taken before an undo is not relied on
  // afterwards.
  camera = s.v->Doc().world->Camera();
  // Compared exactly: undo has to bring back the stored position, not a reversed movement that
  // carries rounding errors.
  EXPECT_EQ(camera->Position().x, p.x);
  EXPECT_EQ(camera->Position().y, p.y);
  EXPECT_EQ(camera->Position().z, p.z);

  // The camera panel shows where the mouse took the camera.
  s.v->Command(kCmdCameraPanel);
  // The expected text goes through the same number formatting as the panel, so the comparison does
  // not depend on how many digits are shown.
  EXPECT_EQ(Text(s.v->CameraPanel(), controls::kCameraRows[0].edit),
            FormatDouble2(camera->Position().x));
  // The panel stays open here and must follow the drag without a tick or another command.
  Drag(view, Qt::LeftButton, {50, 50}, {90, 50});
  EXPECT_EQ(Text(s.v->CameraPanel(), controls::kCameraRows[0].edit),
            FormatDouble2(camera->Position().x));
}

TEST(Navigation, FramingPutsTheSampleWorldAndEachFixtureInsideTheFrame) {
  std::vector<std::string> files;
  // Assets and fixtures are optional: what exists is tested, and the test is skipped when nothing
  // does.
  if (QFileInfo::exists(QString::fromStdString(SamplePath()))) files.push_back(SamplePath());
  const std::string fixtures = std::string(NERIX_FIXTURES_DIR) + "/3ds/";
  for (const char* name : {"jeep1.3ds", "cart_wheel.3DS", "mar_rifle.3ds", "RotatingCube.3DS",
                           "cube_hierarchy.3ds", "fels.3ds", "test1.3ds"})
    if (QFileInfo::exists(QString::fromStdString(fixtures + name)))
      files.push_back(fixtures + name);
  if (files.empty()) GTEST_SKIP() << "neither the sample world nor the fixtures are there";
  for (const std::string& path : files) {
    Viewer v;
    v->OpenFromCommandLine(path);
    ASSERT_TRUE(v.dialogs.messages.empty()) << path;
    // Imported faces may use colour 0, black on the black background: make them show.
    for (NKnot<NObject>* k = v->Doc().world->tree.first; k; k = v->Doc().world->tree.Next(k))
      if (IsExactly<NMeshObject>(k)) {
        static_cast<NMeshObject*>(k)->SetColourOfAllFaces(60);
        static_cast<NMeshObject*>(k)->SetModeOfAllFaces(5);
      }
    v->Command(kCmdFrameWorld);
    v->Tick();
    EXPECT_TRUE(InsideTheFrame(v->View()->Picture(), 2)) << path;
    // Framing the selection frames that object's subtree.
    v->Doc().SelectObject(v->Doc().world->Root());
    v->Command(kCmdFrameSelection);
    v->Tick();
    EXPECT_TRUE(InsideTheFrame(v->View()->Picture(), 2)) << path;
  }
}

TEST(Navigation, AnImportWithoutACameraIsFramedAndOneWithACameraLooksThroughIt) {
  Viewer v;
  // The file is queued before the command, since the import takes it from the scripted dialog
  // while the command runs.
  v.dialogs.files = {WriteFile(v.folder, "big.3ds", Small3ds("hull", 3))};
  v->Command(kCmdImport);
  for (NKnot<NObject>* k = v->Doc().world->tree.first; k; k = v->Doc().world->tree.Next(k))
    if (IsExactly<NMeshObject>(k)) static_cast<NMeshObject*>(k)->SetColourOfAllFaces(60);
  // No framing command has been given, so a model inside the frame shows that the import itself
  // framed it.
  v->Tick();
  EXPECT_TRUE(InsideTheFrame(v->View()->Picture(), 2));
  const std::string withCamera = std::string(NERIX_FIXTURES_DIR) + "/3ds/TargetCameraAnim.3ds";
  // Returns instead of skipping, so that the first half still counts as a passed test when this
  // fixture is absent.
  if (!QFileInfo::exists(QString::fromStdString(withCamera))) return;
  // Queued for the unsaved-changes question that may come up when the imported and recoloured
  // world is replaced.
  v.dialogs.answers = {NMessageAnswer::Discard};
  v->OpenFromCommandLine(withCamera);
  NCameraObject* active = v->Doc().world->Camera();
  ASSERT_NE(active, nullptr);
  // The active camera is the file's, below the imported container, not the default one.
  EXPECT_NE(active->parent, v->Doc().world->Root());
}

TEST(Idle, AFrameIsDrawnOnlyAfterAChange) {
  Scene s;
  NViewerWindow& v = *s.v;
  // A tick and the frame it started, drawn on the render thread, shown.
  auto tick = [&v] {
    v.TimerTick();
    v.FinishFrame();
  };
  // Flushes the drawing still owed from the setup, so that the count read next is a steady
  // starting point.
  tick();  // whatever framing left pending
  const int idle = v.FramesDrawn();
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(v.FramesDrawn(), idle);

  // Each kind of change draws exactly one frame at the next tick.
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"new light", [&] { v.Command(kCmdNewLight); }},
      {"selection", [&] { v.Doc().SelectObject(v.Doc().world->Camera()); }},
      {"camera by mouse",
       [&] {
         Drag(v.View(), Qt::LeftButton, {10, 10}, {30, 10});
       }},
      {"panel step",
       [&] {
         v.Command(kCmdObjectPanel);
         Control<QPushButton>(v.ObjectPanel(), controls::kObjectRows[0].plus)->click();
       }},
      {"tables", [&] { v.Command(kCmdUpdateTables); }},
      {"window size", [&] { v.View()->resize(v.View()->width() + 10, v.View()->height() + 10); }},
      {"undo", [&] { v.Command(kCmdUndo); }},
      {"classic switch", [&] { FindAction(v.menuBar(), kCmdClassicEngine)->trigger(); }},
  };
  for (const auto& c : changes) {
    // The window's own timer may draw while events run; either way one frame follows a change.
    const int before = v.FramesDrawn();
    c.change();
    QCoreApplication::processEvents();
    tick();
    EXPECT_EQ(v.FramesDrawn(), before + 1) << c.what;
    // A second tick with no change in between must leave the count alone, which catches a redraw
    // request that is not cleared after drawing.
    tick();
    EXPECT_EQ(v.FramesDrawn(), before + 1) << c.what;
  }
  // The last entry switched the process-wide mode, which would otherwise carry over into later
  // tests.
  SetClassicMode(false);

  // Effects that blend with the previous frame draw on every tick.
  v.Doc().world->flags |= 0x01;
  const int blurred = v.FramesDrawn();
  tick();
  tick();
  EXPECT_EQ(v.FramesDrawn(), blurred + 2);
}

TEST(Idle, ThePictureIsTheOneDrawingEveryTickGives) {
  // The same edits, once drawn only when needed and once drawn on every tick.
  auto run = [](bool everyTick) {
    Scene s;
    s.v->Command(kCmdObjectPanel);
    // Steps 0 and 3 drag, 1 and 4 click the panel's plus button, 2 and 5 turn the wheel. The
    // drag's end point depends on the step, (60, 45) and then (63, 45), so the two drags are not
    // identical.
    for (int step = 0; step < 6; ++step) {
      if (step % 3 == 0) Drag(s.v->View(), Qt::LeftButton, {40, 40}, {60 + step, 45});
      if (step % 3 == 1)
        Control<QPushButton>(s.v->ObjectPanel(), controls::kObjectRows[0].plus)->click();
      if (step % 3 == 2) WheelBy(s.v->View(), 1);
      // Three ticks follow every edit, so the run that draws on demand has idle ticks to leave
      // out. If an edit failed to request a frame, its picture would lag behind that of the other
      // run.
      for (int t = 0; t < 3; ++t) {
        if (everyTick) {
          s.v->Tick();
        } else {
          s.v->TimerTick();
          s.v->FinishFrame();
        }
      }
    }
    return s.v->View()->Picture();
  };
  EXPECT_EQ(run(false), run(true));
}

TEST(Idle, TheFirstFrameShowsWithTheWindow) {
  Viewer v;
  EXPECT_EQ(v->FramesDrawn(), 0);
  v->show();
  // No events are processed between show() and this check, so the first frame has to be drawn
  // within show() and not by a later timer.
  EXPECT_EQ(v->FramesDrawn(), 1);
}

TEST(Files, DroppedFilesOpenOrImportByContent) {
  Viewer v;
  // Added directly to the tree, not through a command, and the drops below are expected to go
  // through without an unsaved-changes question.
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "saved");
  const std::string world = v.folder.Path("dropped.nve");
  ASSERT_EQ(v->Doc().world->Save(world.c_str()), 1);
  // The .bin ending gives no hint of the format, so the viewer has to recognise the 3DS data from
  // its content.
  const std::string model = WriteFile(v.folder, "model.bin", Small3ds("hull", 1));
  Drop(v->View(), world);
  EXPECT_EQ(v->windowTitle(), "Nerix Vector Engine - dropped.nve");
  EXPECT_EQ(ChildNames(v->Doc().world->Root()).back(), "saved");
  Drop(v->View(), model);
  EXPECT_EQ(v->windowTitle(), "Nerix Vector Engine - model.bin (imported)");
  // The imported container is expected right after the ambient light, with the model's mesh as its
  // one child.
  EXPECT_EQ(ChildNames(v->Doc().world->Ambient()->nextSibling), std::vector<std::string>{"hull"});
  // Save after an import never goes to the 3DS file.
  EXPECT_EQ(v->Doc().worldFileName, "noname.nve");
  EXPECT_TRUE(v.dialogs.messages.empty());
}

TEST(Files, RecentFilesSurviveARestartAndLoseMissingFiles) {
  Viewer v;
  std::vector<std::string> paths;
  // Ten files are more than the list holds. The newest, w9, must be first and w2 last, which makes
  // eight entries, with w0 and w1 pushed out.
  for (int i = 0; i < 10; ++i) {
    paths.push_back(v.folder.Path(("w" + std::to_string(i) + ".nve").c_str()));
    ASSERT_EQ(v->Doc().world->Save(paths.back().c_str()), 1);
    v->OpenFromCommandLine(paths.back());
  }
  ASSERT_EQ(v->RecentFiles().size(), kRecentFileCount);
  EXPECT_EQ(v->RecentFiles().first().toStdString(), paths[9]);
  EXPECT_EQ(v->RecentFiles().last().toStdString(), paths[2]);
  // Opening one again moves it to the top, without a second entry.
  v->OpenFromCommandLine(paths[5]);
  EXPECT_EQ(v->RecentFiles().first().toStdString(), paths[5]);
  EXPECT_EQ(v->RecentFiles().count(QString::fromStdString(paths[5])), 1);
  const QStringList kept = v->RecentFiles();
  ASSERT_TRUE(v.Restart());
  EXPECT_EQ(v->RecentFiles(), kept);

  // A file that is gone is removed, with a message, and the world stays.
  std::remove(paths[9].c_str());
  QMenu* recent = nullptr;
  for (QMenu* m : v->menuBar()->findChildren<QMenu*>())
    if (m->title() == "Recent &Files") recent = m;
  ASSERT_NE(recent, nullptr);
  QAction* entry = nullptr;
  // Entries are found by their tooltip, which carries the full path.
  for (QAction* a : recent->actions())
    if (a->toolTip().toStdString() == paths[9]) entry = a;
  ASSERT_NE(entry, nullptr);
  NVectorWorld* before = v->Doc().world;
  entry->trigger();
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_NE(v.dialogs.messages[0].text.find("w9.nve: no such file"), std::string::npos);
  EXPECT_FALSE(v->RecentFiles().contains(QString::fromStdString(paths[9])));
  // The same world object must still be there: a failed open may not replace it, not even with an
  // empty one.
  EXPECT_EQ(v->Doc().world, before);
  // A second restart shows that the removal was written to the profile and not just taken out of
  // the menu.
  ASSERT_TRUE(v.Restart());
  EXPECT_FALSE(v->RecentFiles().contains(QString::fromStdString(paths[9])));
}

TEST(Files, TheUnsavedChangesQuestionComesExactlyWhenTheWorldChanged) {
  // Counts over the whole message log, which is not cleared in this test, so the expected numbers
  // are running totals: 0, then 1 after the cancelled Open, 4 after the Save, 5 at the end.
  auto questions = [](const ScriptedDialogs& d) {
    int n = 0;
    for (const auto& m : d.messages) n += m.buttons == NMessageButtons::SaveDiscardCancel;
    return n;
  };
  Viewer v;
  const std::string other = v.folder.Path("other.nve");
  ASSERT_EQ(v->Doc().world->Save(other.c_str()), 1);
  // Unchanged: no question before Open, Import or closing.
  v.dialogs.files = {other};
  // Besides checking for silence, this makes other.nve the world's own file, which is why the
  // later Save needs no file dialog.
  v->Command(kCmdOpen);
  EXPECT_EQ(questions(v.dialogs), 0);

  // Changed: Cancel keeps everything, Discard goes on, Save saves first.
  v->Command(kCmdNewLight);
  EXPECT_TRUE(v->Doc().Modified());
  NVectorWorld* changed = v->Doc().world;
  v.dialogs.answers = {NMessageAnswer::Cancel};
  v.dialogs.files = {other};
  v->Command(kCmdOpen);
  EXPECT_EQ(questions(v.dialogs), 1);
  EXPECT_EQ(v->Doc().world, changed);
  EXPECT_EQ(v.dialogs.files.size(), 1u);  // no dialog was shown
  // The unused file must not stay queued, or a later command could pick it up by mistake.
  v.dialogs.files.clear();

  // Closing and New are cancelled in turn, which brings the number of questions to 3 before Save
  // is chosen.
  v.dialogs.answers = {NMessageAnswer::Cancel};
  v->close();
  EXPECT_TRUE(v->Running());  // closing was cancelled
  v.dialogs.answers = {NMessageAnswer::Cancel};
  v->Command(kCmdNew);
  EXPECT_EQ(v->Doc().world, changed);

  v.dialogs.answers = {NMessageAnswer::Save};
  v->Command(kCmdNew);
  EXPECT_EQ(questions(v.dialogs), 4);
  EXPECT_FALSE(v->Doc().Modified());
  // The world saved went to its own file, other.nve, with the new light in it.
  NVectorWorld check(nullptr, NVectorWorld::kTagWorld);
  ASSERT_EQ(check.Load(other.c_str()), 1);
  EXPECT_EQ(check.Root()->firstChild ? ChildNames(check.Root()).size() : 0u, 4u);

  // After a save the question stays away; after Undo to the saved state too.
  v->Command(kCmdNewCamera);
  // Undoing back to the state that was saved has to clear the modified mark, so the mark cannot
  // simply be set by every edit and cleared by saving.
  v->Command(kCmdUndo);
  EXPECT_FALSE(v->Doc().Modified());
  v.dialogs.answers = {NMessageAnswer::Discard};
  v->Command(kCmdNewCamera);
  v->close();
  EXPECT_FALSE(v->Running());
  // Just one more than before: neither the save nor the camera that was undone led to another
  // question.
  EXPECT_EQ(questions(v.dialogs), 5);
}

TEST(Undo, EachCommandIsUndoneAndRedoneByteForByte) {
  Viewer v;
  NMeshObject* mesh =
      AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, 5, 1, "mesh");
  AddTriangles(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 2, "child");
  v->Doc().ValidateSelections();
  const std::string part = WriteFile(v.folder, "part.3ds", Small3ds("part", 2));
  const std::string pcx = WriteFile(v.folder, "t.pcx", SolidPcx(4, 4, 3, 10, 20, 30));
  // 768 bytes are three for each of 256 palette entries. The values cycle from 0 to 63.
  std::vector<uint8_t> pal(768);
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i % 64);
  const std::string palette = WriteFile(v.folder, "p.pal", pal);
  // Returns the first object of that name in tree order, or null. Objects are looked up by name
  // every time because undo and redo may replace them, so a pointer kept from an earlier step
  // could be stale.
  auto find = [&](const char* name) -> NKnot<NObject>* {
    for (NKnot<NObject>* k = v->Doc().world->tree.first; k; k = v->Doc().world->tree.Next(k))
      if (std::string(k->name) == name) return k;
    return nullptr;
  };
  // Each command runs on the state the one before it left, since the loop ends with a redo. The
  // order therefore matters: the property sheet renames "mesh" to "renamed", and the texture load
  // looks for the new name.
  const struct {
    const char* what;
    std::function<void()> command;
  } commands[] = {
      {"new light", [&] { v->Command(kCmdNewLight); }},
      {"new camera", [&] { v->Command(kCmdNewCamera); }},
      {"object import",
       [&] {
         v.dialogs.files = {part};
         v->Command(kCmdObjectImport);
       }},
      {"panel step",
       [&] {
         v->Doc().SelectObject(find("mesh"));
         v->Command(kCmdObjectPanel);
         QPushButton* plus = Control<QPushButton>(v->ObjectPanel(), controls::kObjectRows[0].plus);
         NVectorObject* mesh = AsVectorObject(find("mesh"));
         // Inside a lambda this leaves just the lambda. The loop then stops at its own check that
         // the command changed the world.
         ASSERT_NE(mesh, nullptr);
         const double x = mesh->Position().x;
         // Held down, the button repeats; the whole press is one step.
         QTest::mousePress(plus, Qt::LeftButton);
         QElapsedTimer t;
         t.start();
         while (t.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
         QTest::mouseRelease(plus, Qt::LeftButton);
         QCoreApplication::processEvents();
         EXPECT_GE(mesh->Position().x, x + 1.0);  // two steps or more
       }},
      {"property sheet",
       [&] {
         // The sheet is not run as a modal dialog, so the test can fill in the field and accept it
         // without blocking. Accepting applies the change.
         NPropertySheet sheet(&*v, &v->Doc(), find("mesh"));
         auto* name = Control<QLineEdit>(&sheet, controls::kName);
         name->setText("renamed");
         sheet.accept();
       }},
      {"texture load",
       [&] {
         NPropertySheet sheet(&*v, &v->Doc(), find("renamed"));
         v.dialogs.files = {pcx};
         Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
         // The sheet is rejected, yet the loop expects a changed world and one new undo step:
         // loading a texture takes effect at once and is not withdrawn by Cancel.
         sheet.reject();
       }},
      {"palette load",
       [&] {
         v.dialogs.files = {palette};
         v->Command(kCmdPaletteLoad);
       }},
      {"mouse drag",
       [&] {
         Drag(v->View(), Qt::LeftButton, {10, 10}, {40, 30});
       }},
  };
  for (const auto& c : commands) {
    // Snapshots on both sides of the command make the test strict: undo has to give exactly the
    // first and redo exactly the second, so anything the command changes in the saved bytes
    // without recording it shows up as a difference.
    const std::vector<uint8_t> before = Bytes(*v);
    const int steps = v->Doc().Undo().count();
    c.command();
    const std::vector<uint8_t> after = Bytes(*v);
    ASSERT_NE(after, before) << c.what;
    EXPECT_EQ(v->Doc().Undo().count(), steps + 1) << c.what;
    v->Command(kCmdUndo);
    EXPECT_EQ(Bytes(*v), before) << c.what;
    v->Command(kCmdRedo);
    EXPECT_EQ(Bytes(*v), after) << c.what;
    v->Tick();
  }
  // Undo all the way gives the world it began with, the deleted subtree whole.
  while (v->Doc().Undo().canUndo()) v->Command(kCmdUndo);
  NKnot<NObject>* back = find("mesh");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->firstChild, nullptr);
  EXPECT_STREQ(back->firstChild->name, "child");
  // The engine must light with the current world's light, not with a pointer to one that undo has
  // replaced.
  EXPECT_EQ(v->Engine()->lights[0], v->Doc().world->Light());
}

TEST(Undo, ADeleteUndoneGivesBackTheSelectionsItHeld) {
  Viewer v;
  NVectorWorld* w = v->Doc().world;
  // An empty container to hold the camera, so that deleting a single object also takes the active
  // camera with it.
  auto* group = new NVectorObject(w->Root(), NVectorObject::kTagContainer);
  w->Root()->AddChild(group);
  group->SetName("group");
  v->Doc().ValidateSelections();
  v->Doc().SelectObject(group);
  v->Command(kCmdNewCamera);
  // The new camera is expected under the object that was selected, which makes it the group's
  // first child.
  NKnot<NObject>* camera = group->firstChild;
  v->Doc().SelectObject(camera);  // the active camera lives in the group now
  // Selecting the group again makes it the object to delete, while the camera inside it remains
  // the active one.
  v->Doc().SelectObject(group);
  v->Command(kCmdDelete);
  // Just the address is compared. The deleted camera is not dereferenced, and the world must have
  // stopped using it.
  EXPECT_NE(v->Doc().world->Camera(), camera);
  v->Command(kCmdUndo);
  // World, camera and group are all reached afresh from the document, and the checks go by name
  // and parentage instead of by the old pointers.
  NVectorWorld* restored = v->Doc().world;
  ASSERT_NE(restored->Camera(), nullptr);
  EXPECT_STREQ(restored->Camera()->parent->name, "group");
  EXPECT_EQ(v->Doc().currentObject, restored->Camera()->parent);
  EXPECT_EQ(v->Doc().currentCamera, restored->Camera());
}

TEST(Errors, DamagedWorldFilesSayWhatHappened) {
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "kept");
  const std::string good = v.folder.Path("good.nve");
  ASSERT_EQ(v->Doc().world->Save(good.c_str()), 1);
  std::vector<uint8_t> whole;
  {
    FILE* f = std::fopen(good.c_str(), "rb");
    uint8_t b[65536];
    const size_t n = std::fread(b, 1, sizeof b, f);
    whole.assign(b, b + n);
    std::fclose(f);
  }
  // Guarantees that cutting at 100 bytes really shortens the file and that byte 20 exists.
  ASSERT_GT(whole.size(), 200u);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 100);
  std::vector<uint8_t> data = whole;
  // Byte 20 lies 8 bytes past the 12-byte header, inside the first chunk's own header.
  data[20] = 'N';  // the first chunk's kind: a data chunk, not a container
  const std::string locked = WriteFile(v.folder, "locked.nve", whole);
  ::chmod(locked.c_str(), 0);
  // Root can open a file whose permissions are all cleared, so the test tries it and leaves the
  // expected reason empty in that case.
  FILE* probe = std::fopen(locked.c_str(), "rb");
  const bool rootReads = probe != nullptr;
  if (probe) std::fclose(probe);
  // The damaged files are written while this table is built, so they all exist before the first
  // one is opened.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {v.folder.Path("missing.nve"), "missing.nve: no such file"},
      {v.folder.Path(""), v.folder.Path("") + ": is a directory"},
      {WriteFile(v.folder, "short.nve", {'V', 'E', 'C'}),
       "short.nve: not a world file: shorter than its 12-byte header"},
      {WriteFile(v.folder, "data.nve", data),
       "data.nve: not a world file: the first chunk is not the container \"MAIN\""},
      {WriteFile(v.folder, "cut.nve", cut), "cut.nve: truncated at byte 100"},
      {locked, rootReads ? "" : "locked.nve: permission denied"},
  };
  for (const auto& c : cases) {
    if (c.reason.empty()) continue;  // as root every file can be read
    v.dialogs.messages.clear();
    v->OpenFromCommandLine(c.path);
    ASSERT_EQ(v.dialogs.messages.size(), 1u) << c.path;
    EXPECT_EQ(v.dialogs.messages[0].text, "Error while reading NVE file\n\n" + c.reason);
    // The object last added to the world is still there, so a failed load has not touched the
    // world on screen.
    EXPECT_EQ(ChildNames(v->Doc().world->Root()).back(), "kept") << c.path;
  }
  // A palette file that ends early says where.
  v.dialogs.messages.clear();
  // A full palette file has 768 bytes, so this one ends 68 bytes early and the message must name
  // the offset where the data stopped.
  v.dialogs.files = {WriteFile(v.folder, "short.pal", std::vector<uint8_t>(700, 1))};
  v->Command(kCmdPaletteLoad);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].text,
            "Error while reading PAL file\n\nshort.pal: truncated at byte 700");
}

TEST(Pictures, ExportAndScreenshotWritePngsOfTheFrame) {
  Scene s;
  const std::string path = s.v.folder.Path("shot.png");
  // The name is given without an ending, and the file is then looked for as shot.png, so the
  // export has to add it.
  s.v.dialogs.files = {s.v.folder.Path("shot")};
  s.v->Command(kCmdExportPicture);
  QImage saved(QString::fromStdString(path));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), s.v->View()->size());
  // Both pictures are brought to one pixel format, because the format a PNG loads in may differ
  // from the view's and the comparison is about colours.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            s.v->View()->Picture().convertToFormat(QImage::Format_RGB32));
  // Another size is rendered at that size, not scaled.
  ASSERT_TRUE(s.v->ExportPicture(s.v.folder.Path("big.png"), 640, 480));
  QImage big(QString::fromStdString(s.v.folder.Path("big.png")));
  EXPECT_EQ(big.size(), QSize(640, 480));
  EXPECT_GT(Lit(big), 0);
  // An oversized width has to be refused by returning false.
  EXPECT_FALSE(s.v->ExportPicture(s.v.folder.Path("huge.png"), 100000, 10));
  // Screenshots go beside the world file, numbered, and the message says where.
  s.v->Doc().worldFileName = s.v.folder.Path("scene.nve");
  s.v.dialogs.messages.clear();
  s.v->Command(kCmdScreenshot);
  // The second screenshot must see that 001 is taken and move on to 002 without overwriting it.
  s.v->Command(kCmdScreenshot);
  ASSERT_EQ(s.v.dialogs.messages.size(), 2u);
  for (const char* name : {"scene-001.png", "scene-002.png"}) {
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(s.v.folder.Path(name)))) << name;
  }
  EXPECT_NE(s.v.dialogs.messages[1].text.find(s.v.folder.Path("scene-002.png")), std::string::npos);
}

TEST(Dialogs, TypingSpecialFoldersIntoTheFileDialogNeverBlocks) {
  TestFolder folder;
  const std::string fifo = folder.Path("pipe.pal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The type of a FIFO is named without opening it (an open would wait for a writer).
  NQuietIconProvider provider;
  EXPECT_EQ(provider.type(QFileInfo(QString::fromStdString(fifo))), "Special file");
  // Shown without being executed, so control returns to the test and it can type into the dialog.
  std::unique_ptr<QFileDialog> dialog =
      MakeFileDialog(nullptr, "Load Vector File", WorldFilters(), folder.Path("noname.nve"), false);
  dialog->show();
  // This is the name Qt gives the file name field of its own dialog. A native system dialog would
  // have no such child.
  QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // Paths where listing or reading can behave unlike ordinary folders and files. The text goes in
  // key by key, so every prefix passes through the dialog's completion as well.
  const QStringList typedPaths = {"/proc/", "/dev/", "/proc/kmsg", "/dev/zero"};
  for (const QString& typed : typedPaths) {
    name->clear();
    QTest::keyClicks(name, typed);
    // Events are processed for a while after each path, so that lookups started by the typing get
    // their turn. Nothing is asserted: a blocking access would show as a test that hangs.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  dialog->reject();
  // A FIFO given to the viewer is refused by name, not waited on.
  Viewer v;
  v.dialogs.files = {fifo};
  v->Command(kCmdPaletteLoad);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].text,
            "Error while reading PAL file\n\npipe.pal: not a regular file");
  v.dialogs.messages.clear();
  // Opening a world takes a different route from loading a palette, so the refusal is checked
  // there too.
  v->OpenFromCommandLine(fifo);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_NE(v.dialogs.messages[0].text.find("not a regular file"), std::string::npos);
}

TEST(Tree, ARebuildKeepsTheBranchesAsTheUserLeftThem) {
  Viewer v;
  NVectorWorld* w = v->Doc().world;
  // A chain three deep, p above c above g, so that g has ancestors which the tree could wrongly
  // open.
  NMeshObject* parent = AddTriangles(w->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "p");
  NMeshObject* child = AddTriangles(parent, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "c");
  AddTriangles(child, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "g");
  v->Doc().ValidateSelections();
  v->Command(kCmdObjectTree);
  QTreeWidget* tree = v->ObjectList()->Tree();
  // The current object deep in the tree does not open its ancestors.
  v->Doc().currentObject = child->firstChild;
  v->Doc().ValidateSelections();
  int expanded = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) expanded += (*it)->isExpanded();
  EXPECT_EQ(expanded, 0);
  // What the user opened stays open.
  tree->topLevelItem(0)->setExpanded(true);
  v->Command(kCmdNewLight);
  // The item is asked for again after the new light, since a rebuild may have replaced the one
  // that was expanded.
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
}

TEST(Help, KeysAndMouseListsEveryKeyOfTheMenu) {
  Viewer v;
  v->Command(kCmdKeysAndMouse);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].title, "Keys and Mouse");
  const std::string& text = v.dialogs.messages[0].text;
  int count = 0;
  const MenuRow* rows = MenuRows(&count);
  for (int i = 0; i < count; ++i) {
    // Rows without a key have nothing to list, and inert rows are left out of the requirement.
    if (rows[i].key.isEmpty() || rows[i].inert) continue;
    // The portable form spells keys the same way on every platform, so the search does not depend
    // on where the test runs.
    const std::string key = rows[i].key.toString(QKeySequence::PortableText).toStdString();
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  for (const char* mouse : {"Left drag", "Right or middle drag", "Wheel", "Ctrl+Wheel"})
    EXPECT_NE(text.find(mouse), std::string::npos) << mouse;
}

TEST(Options, TheClassicEngineSwitchIsKeptInTheProfile) {
  Viewer v;
  QAction* classic = FindAction(v->menuBar(), kCmdClassicEngine);
  ASSERT_NE(classic, nullptr);
  EXPECT_TRUE(classic->isCheckable());
  const bool was = IsClassicMode();
  classic->trigger();
  EXPECT_EQ(IsClassicMode(), !was);
  // Resets the process-wide switch before the restart. When the mode began as off, the value
  // checked below can then come just from the profile.
  SetClassicMode(false);
  ASSERT_TRUE(v.Restart());
  EXPECT_EQ(IsClassicMode(), !was);
  EXPECT_EQ(FindAction(v->menuBar(), kCmdClassicEngine)->isChecked(), !was);
  // Switching back by the menu, and not by SetClassicMode alone, goes through the same action that
  // stored the choice.
  FindAction(v->menuBar(), kCmdClassicEngine)->trigger();
  EXPECT_EQ(IsClassicMode(), was);
  SetClassicMode(was);
}

TEST(Options, TheThreadCountIsKeptInTheProfileAndLeavesThePictureAsItWas) {
  Viewer v;
  // Copies the pixels out, because a later tick may draw into the same frame. They are read as
  // 16-bit values in rows without padding.
  auto picture = [&] {
    v->Tick();
    const NFrame* f = v->Frame();
    const auto* p = reinterpret_cast<const uint16_t*>(f->pixels);
    return std::vector<uint16_t>(p, p + size_t(f->width) * f->height);
  };
  const std::vector<uint16_t> automatic = picture();
  QAction* two = FindAction(v->menuBar(), kCmdThreads2);
  ASSERT_NE(two, nullptr);
  two->trigger();
  EXPECT_EQ(v->Doc().System().Threads(), 2);
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(FindAction(v->menuBar(), kCmdThreadsAutomatic)->isChecked());
  // Must match pixel for pixel: dividing the drawing among threads may change the speed but not
  // the result.
  EXPECT_EQ(picture(), automatic);
  ASSERT_TRUE(v.Restart());
  EXPECT_TRUE(FindAction(v->menuBar(), kCmdThreads2)->isChecked());
  FindAction(v->menuBar(), kCmdThreadsAutomatic)->trigger();
  EXPECT_TRUE(FindAction(v->menuBar(), kCmdThreadsAutomatic)->isChecked());
}

TEST(Dialogs, MessageBoxesShowTheirWholeTitleAndCannotBeMaximised) {
  const std::string title = "Error in Nerix Vector Engine:";
  std::unique_ptr<QMessageBox> box =
      MakeMessageBox(nullptr, "x", title, NMessageIcon::Error, NMessageButtons::Ok);
  EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
  box->show();
  QCoreApplication::processEvents();
  // The title is measured in the box's own font as an estimate of the title bar's text, and the
  // allowance leaves room for what else the bar holds.
  const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(QString::fromStdString(title));
  EXPECT_GE(box->width(), titleWidth + kTitleFrameAllowance);
  box->hide();
}

TEST(Help, NoTwoMenuItemsShareAKey) {
  Viewer v;
  QList<QKeySequence> keys;
  // The search goes down through all submenus, and shortcuts() is used because an action can carry
  // more than one key.
  for (QAction* a : v->menuBar()->findChildren<QAction*>())
    for (const QKeySequence& k : a->shortcuts()) {
      EXPECT_FALSE(keys.contains(k)) << k.toString().toStdString();
      keys << k;
    }
  // Two keys known to be in the menu, so that the test cannot pass by having collected nothing.
  EXPECT_TRUE(keys.contains(QKeySequence(Qt::Key_Home)));
  EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
}
