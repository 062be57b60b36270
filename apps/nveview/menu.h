// The menu "NVEMENU": every item with its text (mnemonics with "&", the key after a tab), its
// command id and its key. The accelerators send the same id as the item.
//
// The items "&Mesh" (211), "&Edit Palette..." (401), "&Light Control Panel" (702) and
// "&Display..." (801) have no command behind them; they are shown disabled so that the user
// can see they do nothing.
#pragma once

#include <QKeySequence>

#include <functional>

class QMenuBar;
class QObject;
class QAction;

namespace viewer {

enum Command : int {
  kCmdNew = 101,
  kCmdOpen = 102,
  kCmdSave = 103,
  kCmdSaveAs = 104,
  kCmdImport = 105,
  kCmdExit = 106,
  kCmdAttributes = 202,
  kCmdObjectImport = 204,
  kCmdObjectInfo = 205,
  kCmdDelete = 207,
  kCmdNewMesh = 211,
  kCmdNewCamera = 212,
  kCmdNewLight = 213,
  kCmdEditPalette = 401,
  kCmdPaletteLoad = 402,
  kCmdPaletteSave = 403,
  kCmdUpdateTables = 404,
  kCmdCameraPanel = 701,
  kCmdLightPanel = 702,
  kCmdObjectPanel = 703,
  kCmdObjectTree = 704,
  kCmdDisplay = 801,
  kCmdSaveOptions = 802,
  kCmdLoadOptions = 803,
  kCmdFrameInfo = 804,
  kCmdAbout = 901,
  kCmdBuildInfo = 902,
  // Beyond the classic menu: ids above 1000.
  kCmdUndo = 1001,
  kCmdRedo = 1002,
  kCmdExportPicture = 1003,
  kCmdScreenshot = 1004,
  kCmdFrameWorld = 1005,
  kCmdFrameSelection = 1006,
  kCmdClassicEngine = 1007,
  kCmdKeysAndMouse = 1008,
  // Options > Threads: the pool's size for drawing frames (automatic: the hardware's).
  kCmdThreadsAutomatic = 1009,
  kCmdThreads1 = 1010,
  kCmdThreads2 = 1011,
  kCmdThreads4 = 1012,
  kCmdThreads8 = 1013,
};

// The thread count an Options > Threads item stands for (0: automatic), -1 for other ids.
int ThreadsOfCommand(int id);

// One row of the menu description. Depth 0 starts a menu of the bar, depth 1 is an entry of
// it and depth 2 an entry of the submenu started by the last depth-1 row without an id.
// A row without text is a separator.
struct MenuRow {
  int depth;         // 0: a top-level menu title; 1: an item of it; 2: an item of a submenu
  const char* text;  // null for a separator
  int id;            // 0 for titles, submenus and separators
  QKeySequence key;  // empty without a key
  bool inert;        // an item without behaviour
  bool checkable = false;
};

// The rows in menu order.
const MenuRow* MenuRows(int* count);

// Builds the menus into bar. Every item's action carries its id as data; triggering it calls
// onCommand(id). Keys work from every window of the viewer except modal dialogs.
void BuildMenu(QMenuBar* bar, const std::function<void(int)>& onCommand);

// The action of an item by its id, or null.
QAction* FindAction(QMenuBar* bar, int id);

}  // namespace viewer
