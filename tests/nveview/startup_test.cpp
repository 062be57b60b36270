// Start-up, the menu, the window placements in the profile and shutdown.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QSettings>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

#include "file_dialog.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "menu.h"
#include "object_list.h"
#include "test_support.h"

using namespace viewer;

namespace {
// Sets the display depth through the environment for as long as the object lives. The destructor
// removes the variable instead of putting back an earlier value, so one setting must not be nested
// inside another.
struct DepthSetting {
  explicit DepthSetting(const char* value) { setenv("NERIX_DISPLAY_DEPTH", value, 1); }
  ~DepthSetting() { unsetenv("NERIX_DISPLAY_DEPTH"); }
};
}  // namespace

TEST(Startup, OnlyDisplaysOf15And16BitsAreAccepted) {
  struct Case {
    const char* depth;
    bool starts;
  } cases[] = {{"15", true}, {"16", true}, {"24", false}, {"32", false}};
  for (const Case& c : cases) {
    // The setting comes before the viewer, so the variable is in place when Restart starts the
    // window and goes away only after the window has been destroyed.
    DepthSetting setting(c.depth);
    // Not started here, because the constructor drops the result of Restart and this test has to
    // look at it.
    Viewer v(false);
    EXPECT_EQ(v.Restart(), c.starts) << c.depth;
    if (c.starts) {
      // An accepted depth also becomes the depth of the frame: "15" gives 15, "16" gives 16.
      EXPECT_EQ(v->Frame()->depth, std::atoi(c.depth));
      EXPECT_TRUE(v.dialogs.messages.empty());
      v->Tick();
      continue;
    }
    // Has to stop the test on failure, since the lines below index the first message.
    ASSERT_EQ(v.dialogs.messages.size(), 1u) << c.depth;
    EXPECT_EQ(
        v.dialogs.messages[0].text,
        "Could not initialize Nerix Vector Engine!\nPerhaps you are running the system in an\n"
        "unsupported colour resolution.\n\n   Click to exit the program.");
    EXPECT_EQ(v.dialogs.messages[0].title, "Error in Nerix Vector Engine:");
    EXPECT_EQ(v.dialogs.messages[0].icon, NMessageIcon::Error);
    EXPECT_FALSE(v->Running());
    // Nothing is checked afterwards: a tick on a window that refused to start only has to return.
    v->Tick();
  }
}

TEST(Startup, TheWindowShowsTheNewWorldInItsClientArea) {
  Viewer v;
  EXPECT_EQ(v->windowTitle(), "Nerix Vector Engine - noname.nve");
  EXPECT_EQ(v->Frame()->height, v->View()->height());
  // Only the height must match exactly; the frame may be wider than the view.
  EXPECT_GE(v->Frame()->width, v->View()->width());
  EXPECT_EQ(v->Doc().world->tag, MakeFourCC("WRLD"));
  EXPECT_EQ(v->Doc().currentObject, v->Doc().world->Root());
  EXPECT_EQ(v->Doc().controlledObject, v->Doc().world->Root());
  v->resize(300, 200);
  v->show();
  // Delivers the pending resize and show events, so that the tick below works with the new size.
  // The expected sizes are read from the view, which makes the test independent of how much of the
  // 300 x 200 window the menu takes.
  QApplication::processEvents();
  v->Tick();
  EXPECT_EQ(v->clientRect.Width(), v->View()->width());
  EXPECT_EQ(v->Frame()->height, v->View()->height());
}

TEST(Startup, MenuItemsIdsAndKeys) {
  Viewer v;
  // An empty key stands for an action without a shortcut. The texts are compared character for
  // character, including the tab and the key name after it, and the shortcut itself is checked
  // separately.
  struct Item {
    int id;
    const char* text;
    QKeySequence key;
    bool enabled;
  } items[] = {
      {101, "&New", {}, true},
      {102, "&Open...\tF3", QKeySequence(Qt::Key_F3), true},
      {103, "&Save\tF2", QKeySequence(Qt::Key_F2), true},
      {104, "Save &As...", {}, true},
      {105, "I&mport...", {}, true},
      {106, "E&xit\tAlt+X", QKeySequence(Qt::ALT | Qt::Key_X), true},
      {211, "&Mesh", {}, false},
      {213, "&Light", {}, true},
      {212, "&Camera", {}, true},
      {207, "&Delete\tDel", QKeySequence(Qt::Key_Delete), true},
      {202, "&Attributes...\tAlt+A", QKeySequence(Qt::ALT | Qt::Key_A), true},
      {204, "I&mport...\tIns", QKeySequence(Qt::Key_Insert), true},
      {205, "&Info...\tAlt+I", QKeySequence(Qt::ALT | Qt::Key_I), true},
      {401, "&Edit Palette...\tAlt+P", QKeySequence(Qt::ALT | Qt::Key_P), false},
      {402, "&Load...", {}, true},
      {403, "&Save...", {}, true},
      {404, "Update &Tables", {}, true},
      {701, "&Camera Control Panel\tF5", QKeySequence(Qt::Key_F5), true},
      {703, "&Object Control Panel\tF6", QKeySequence(Qt::Key_F6), true},
      {702, "&Light Control Panel\tF7", QKeySequence(Qt::Key_F7), false},
      {704, "Object &Tree\tF8", QKeySequence(Qt::Key_F8), true},
      {801, "&Display...\tAlt+D", QKeySequence(Qt::ALT | Qt::Key_D), false},
      {802, "&Save Opions", {}, true},
      {803, "&Load Options", {}, true},
      {804, "&Info...", {}, true},
      {901, "&About...", {}, true},
      {902, "&Build Info...", {}, true},
  };
  for (const Item& item : items) {
    QAction* a = FindAction(v->menuBar(), item.id);
    // Stops at the first missing id, as the checks below use the action.
    ASSERT_NE(a, nullptr) << item.id;
    EXPECT_EQ(a->text().toStdString(), item.text);
    EXPECT_EQ(a->shortcut(), item.key) << item.id;
    EXPECT_EQ(a->isEnabled(), item.enabled) << item.id;
  }
  // Menu titles in order (the described ones with "&Edit" added for Undo and Redo), and where
  // the separators stand: the described ones, and those before the added groups.
  QStringList titles;
  for (QAction* m : v->menuBar()->actions()) titles << m->text();
  EXPECT_EQ(titles,
            QStringList({"&File", "&Edit", "O&bject", "&Colour", "&Show", "&Options", "&Help"}));
  // Collects, menu by menu, the entry that directly follows each separator. The loop starts at 1
  // because an entry needs a predecessor, so a separator at the very end of a menu would go
  // unnoticed.
  QStringList afterSeparator;
  for (QAction* m : v->menuBar()->actions()) {
    const QList<QAction*> entries = m->menu()->actions();
    for (int i = 1; i < entries.size(); ++i)
      if (entries[i - 1]->isSeparator()) afterSeparator << entries[i]->text();
  }
  EXPECT_EQ(afterSeparator, QStringList({"I&mport...", "Export &Picture...", "Recent &Files",
                                         "E&xit\tAlt+X", "&Info...\tAlt+I", "Update &Tables",
                                         "Frame &World\tHome", "&Info...", "&Classic Engine"}));
}

TEST(Startup, KeysSendTheirCommands) {
  Viewer v;
  v->show();
  v->activateWindow();
  // Qt delivers shortcuts only to the active window, so the activation has to be processed before
  // the first key is sent.
  QApplication::processEvents();
  QTest::keyClick(v->View(), Qt::Key_F3);
  // No file name is queued, so the scripted dialog records the request and answers as if
  // cancelled. The world therefore keeps its first name, which the F2 check below relies on.
  ASSERT_EQ(v.dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(v.dialogs.fileRequests[0].title, "Load Vector File");
  QTest::keyClick(v->View(), Qt::Key_F8);
  ASSERT_NE(v->ObjectList(), nullptr);
  // The keys also work while the object tree has the focus.
  v->ObjectList()->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(v->ObjectList()->Tree(), Qt::Key_F2);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(v.folder.Path("noname.nve"))));
  // Alt+A opens the modal property sheet; a timer closes it again once it is up.
  QString sheetTitle;
  QTimer closer;
  closer.setInterval(20);
  // The key click does not return while the modal sheet is open, so the timer must already be
  // running when the key is sent. Until a dialog is up the cast gives null and the next timeout
  // tries again. The title is copied before the sheet is rejected.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      sheetTitle = sheet->windowTitle();
      sheet->reject();
    }
  });
  closer.start();
  QTest::keyClick(v->ObjectList()->Tree(), Qt::Key_A, Qt::AltModifier);
  closer.stop();
  EXPECT_EQ(sheetTitle, "Object Properties");
}

TEST(Placements, SurviveARestart) {
  Viewer v;  // no profile yet: the defaults
  EXPECT_EQ(v->CurrentPlacement(), (NPlacement{20, 20, 400, 300}));
  v->Command(kCmdObjectTree);
  v->ObjectList()->setGeometry(130, 140, 200, 150);
  v->ObjectList()->close();  // records its placement
  v->Shutdown();
  // The test writes the profile itself, from what the window still reports after Shutdown.
  WritePlacements(v->Placements());
  QSettings profile(v.folder.ProfileFile(), QSettings::IniFormat);
  profile.beginGroup("ZUDura32 Viewer");
  EXPECT_EQ(profile.value("MainWindow").toString(), "20 20 400 300");
  // Stored as left, top, right, bottom: the geometry 130, 140, 200 x 150 gives right 130 + 200 =
  // 330 and bottom 140 + 150 = 290.
  EXPECT_EQ(profile.value("ObjectListWindow").toString(), "130 140 330 290");
  // The two panels were not opened in this test, yet their placements are written as well.
  EXPECT_EQ(profile.value("ObjControlWindow").toString(), "50 50 120 120");
  EXPECT_EQ(profile.value("CamControlWindow").toString(), "50 150 120 120");
  profile.setValue("MainWindow", "30 40 530 440");
  // Puts the changed value on disk now, before Restart reads the profile; the settings object
  // itself lives until the end of the test.
  profile.sync();

  ASSERT_TRUE(v.Restart());
  EXPECT_EQ(v->CurrentPlacement(), (NPlacement{30, 40, 530, 440}));
  v->Command(kCmdObjectTree);
  EXPECT_EQ(v->ObjectList()->geometry(), QRect(130, 140, 200, 150));
}

TEST(Placements, SaveAndLoadOptions) {
  Viewer v;
  v->setGeometry(60, 70, 300, 200);
  v->Command(kCmdSaveOptions);
  NPlacement read[kPlacementCount];
  ReadPlacements(read);
  // Right is 60 + 300 and bottom is 70 + 200.
  EXPECT_EQ(read[kMainWindow], (NPlacement{60, 70, 360, 270}));

  {
    // The inner scope destroys the settings object, which writes out its pending change, before
    // the load command reads the profile.
    QSettings profile(v.folder.ProfileFile(), QSettings::IniFormat);
    profile.setValue("ZUDura32 Viewer/MainWindow", "10 10 250 210");
  }
  v->Command(kCmdLoadOptions);
  // The reverse conversion: 250 - 10 = 240 wide and 210 - 10 = 200 high.
  EXPECT_EQ(v->geometry(), QRect(10, 10, 240, 200));
  v->Tick();
  EXPECT_EQ(v->Frame()->height, v->View()->height());
}

TEST(Placements, UnusableValuesGiveTheDefaults) {
  // No window is needed: ReadPlacements works from the profile folder alone.
  TestFolder folder;
  {
    QSettings profile(folder.ProfileFile(), QSettings::IniFormat);
    profile.setValue("ZUDura32 Viewer/MainWindow", "garbage");
    // Right equals left and bottom lies above top, a width of 0 and a height of -50, so the
    // default is used.
    profile.setValue("ZUDura32 Viewer/ObjectListWindow", "100 100 100 50");
    profile.setValue("ZUDura32 Viewer/CamControlWindow", "5 6 0 0");  // panels keep their size
  }
  NPlacement p[kPlacementCount];
  ReadPlacements(p);
  EXPECT_EQ(p[kMainWindow], (NPlacement{20, 20, 400, 300}));
  EXPECT_EQ(p[kObjectListWindow], (NPlacement{120, 120, 390, 300}));
  // Right and bottom lie before left and top here too, but for a panel the values come back
  // unchanged.
  EXPECT_EQ(p[kCamControlWindow], (NPlacement{5, 6, 0, 0}));
}

TEST(FileDialogs, PatternsMatchWithoutRegardToCase) {
  auto dialog = MakeFileDialog(nullptr, "Load Vector File", WorldFilters(), "noname.nve", false);
  EXPECT_EQ(dialog->windowTitle(), "Load Vector File");
  EXPECT_EQ(dialog->nameFilters(),
            QStringList({"Nerix Vector Engine files (*.NVE)", "All files (*.*)"}));
  EXPECT_EQ(dialog->selectedNameFilter(), "Nerix Vector Engine files (*.NVE)");
  // Without this flag the pattern *.NVE also matches lower-case names such as noname.nve.
  EXPECT_FALSE(dialog->filter() & QDir::CaseSensitive);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  // The last argument selects saving; with false, as above, the dialog accepts only an existing
  // file.
  auto save = MakeFileDialog(nullptr, "Save Vector File", WorldFilters(), "noname.nve", true);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
}
