/*
 * Describes the whole menu bar as one flat table and turns it into Qt menus in a single pass, so
 * the order of the rows decides where an item lands. The command id ties the parts together: it is
 * stored in the item's action, handed to the one callback when the action triggers, and used again
 * by FindAction when the window later enables or checks an item.
 */
#include "menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace viewer {

namespace {
// Must stay above kRows: objects of one source file are initialised in order of definition, and
// the rows copy this empty key.
const QKeySequence kNone;
const MenuRow kRows[] = {
    {0, "&File", 0, kNone, false},
    {1, "&New", kCmdNew, kNone, false},
    {1, "&Open...\tF3", kCmdOpen, QKeySequence(Qt::Key_F3), false},
    {1, "&Save\tF2", kCmdSave, QKeySequence(Qt::Key_F2), false},
    {1, "Save &As...", kCmdSaveAs, kNone, false},
    {1, nullptr, 0, kNone, false},
    {1, "I&mport...", kCmdImport, kNone, false},
    {1, nullptr, 0, kNone, false},
    {1, "Export &Picture...", kCmdExportPicture, kNone, false},
    {1, "Screens&hot\tF12", kCmdScreenshot, QKeySequence(Qt::Key_F12), false},
    {1, nullptr, 0, kNone, false},
    {1, "E&xit\tAlt+X", kCmdExit, QKeySequence(Qt::ALT | Qt::Key_X), false},
    {0, "&Edit", 0, kNone, false},
    {1, "&Undo\tCtrl+Z", kCmdUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), false},
    {1, "&Redo\tCtrl+Shift+Z", kCmdRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false},
    {0, "O&bject", 0, kNone, false},
    {1, "&New", 0, kNone, false},
    {2, "&Mesh", kCmdNewMesh, kNone, true},
    {2, "&Light", kCmdNewLight, kNone, false},
    {2, "&Camera", kCmdNewCamera, kNone, false},
    {1, "&Delete\tDel", kCmdDelete, QKeySequence(Qt::Key_Delete), false},
    {1, "&Attributes...\tAlt+A", kCmdAttributes, QKeySequence(Qt::ALT | Qt::Key_A), false},
    {1, "I&mport...\tIns", kCmdObjectImport, QKeySequence(Qt::Key_Insert), false},
    {1, nullptr, 0, kNone, false},
    {1, "&Info...\tAlt+I", kCmdObjectInfo, QKeySequence(Qt::ALT | Qt::Key_I), false},
    {0, "&Colour", 0, kNone, false},
    {1, "&Edit Palette...\tAlt+P", kCmdEditPalette, QKeySequence(Qt::ALT | Qt::Key_P), true},
    {1, "&Load...", kCmdPaletteLoad, kNone, false},
    {1, "&Save...", kCmdPaletteSave, kNone, false},
    {1, nullptr, 0, kNone, false},
    {1, "Update &Tables", kCmdUpdateTables, kNone, false},
    {0, "&Show", 0, kNone, false},
    {1, "&Camera Control Panel\tF5", kCmdCameraPanel, QKeySequence(Qt::Key_F5), false},
    {1, "&Object Control Panel\tF6", kCmdObjectPanel, QKeySequence(Qt::Key_F6), false},
    {1, "&Light Control Panel\tF7", kCmdLightPanel, QKeySequence(Qt::Key_F7), true},
    {1, "Object &Tree\tF8", kCmdObjectTree, QKeySequence(Qt::Key_F8), false},
    {1, nullptr, 0, kNone, false},
    {1, "Frame &World\tHome", kCmdFrameWorld, QKeySequence(Qt::Key_Home), false},
    {1, "Frame &Selection\tF", kCmdFrameSelection, QKeySequence(Qt::Key_F), false},
    {0, "&Options", 0, kNone, false},
    {1, "&Display...\tAlt+D", kCmdDisplay, QKeySequence(Qt::ALT | Qt::Key_D), true},
    {1, "&Save Opions", kCmdSaveOptions, kNone, false},
    {1, "&Load Options", kCmdLoadOptions, kNone, false},
    {1, nullptr, 0, kNone, false},
    {1, "&Info...", kCmdFrameInfo, kNone, false},
    {1, nullptr, 0, kNone, false},
    {1, "&Classic Engine", kCmdClassicEngine, kNone, false, true},
    {1, "&Threads", 0, kNone, false},
    {2, "&Automatic", kCmdThreadsAutomatic, kNone, false, true},
    {2, "&1", kCmdThreads1, kNone, false, true},
    {2, "&2", kCmdThreads2, kNone, false, true},
    {2, "&4", kCmdThreads4, kNone, false, true},
    {2, "&8", kCmdThreads8, kNone, false, true},
    {0, "&Help", 0, kNone, false},
    {1, "&Keys and Mouse...", kCmdKeysAndMouse, kNone, false},
    {1, "&About...", kCmdAbout, kNone, false},
    {1, "&Build Info...", kCmdBuildInfo, kNone, false},
};
}  // namespace

int ThreadsOfCommand(int id) {
  switch (id) {
    case kCmdThreadsAutomatic:
      return 0;
    case kCmdThreads1:
      return 1;
    case kCmdThreads2:
      return 2;
    case kCmdThreads4:
      return 4;
    case kCmdThreads8:
      return 8;
    // -1 matches neither a real count nor the 0 of the automatic item, so comparing the result
    // with the current choice cannot check a foreign item.
    default:
      return -1;
  }
}

// The table stays owned by this file and lives as long as the program; count must not be null.
const MenuRow* MenuRows(int* count) {
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

void BuildMenu(QMenuBar* bar, const std::function<void(int)>& onCommand) {
  bar->setObjectName("NVEMENU");
  QMenu* menu = nullptr;
  QMenu* submenu = nullptr;
  for (const MenuRow& row : kRows) {
    if (row.depth == 0) {
      menu = bar->addMenu(QString::fromUtf8(row.text));
      // Without this reset, a depth-2 row under the new title would land in the previous menu's
      // submenu.
      submenu = nullptr;
      continue;
    }
    QMenu* into = row.depth == 2 ? submenu : menu;
    // A row placed before its parent is dropped silently.
    if (!into) continue;
    // Tested before the submenu case, because a separator at depth 1 also has id 0 and would
    // otherwise become a submenu without a title.
    if (!row.text) {
      into->addSeparator();
      continue;
    }
    // For example "&Threads" has depth 1 and id 0, so it opens a submenu, and "&Automatic" at
    // depth 2 goes into it.
    if (row.depth == 1 && row.id == 0) {
      submenu = menu->addMenu(QString::fromUtf8(row.text));
      continue;
    }
    QAction* action = into->addAction(QString::fromUtf8(row.text));
    action->setData(row.id);
    // The key after the tab in the text is only display; the shortcut set here is what reacts, so
    // both must be changed together.
    if (!row.key.isEmpty()) {
      action->setShortcut(row.key);
      // Like an accelerator table of the main window: the keys also work while a panel or
      // the object tree has the focus (an edit field keeps its own editing keys).
      action->setShortcutContext(Qt::ApplicationShortcut);
    }
    action->setEnabled(!row.inert);
    action->setCheckable(row.checkable);
    const int id = row.id;
    // The callback and the id are captured by value, since both go out of scope before the user
    // can trigger anything. With bar as context, the connection ends when the bar is destroyed.
    QObject::connect(action, &QAction::triggered, bar, [onCommand, id] { onCommand(id); });
  }
}

// The search is recursive, so items in submenus are found too. Separators and submenu titles carry
// no data, which reads as 0; id 0 therefore never matches.
QAction* FindAction(QMenuBar* bar, int id) {
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->data().toInt() == id && id != 0) return a;
  return nullptr;
}

}  // namespace viewer
