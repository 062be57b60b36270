#include "viewer_main.h"

#include <QApplication>

#include <memory>

#include "main_window.h"
#include "object_icons.h"
#include "profile.h"
#include "viewer_dialogs.h"

int ViewerMain(int argc, char** argv) {
  NQtViewerDialogs dialogs;
  NPlacement placements[kPlacementCount];
  viewer::ReadPlacements(placements);
  QApplication::setWindowIcon(ObjectIcon(4));
  auto window = std::make_unique<NViewerWindow>(dialogs, placements);
  // A refused start (the message has been shown) ends the program with a failure status.
  if (!window->Start()) return 1;
  window->show();
  // Ask for the keyboard focus: without a window manager nobody else gives it.
  window->activateWindow();
  // After showing, so that a message about the file stands over the window it concerns.
  if (argc > 1 && argv[1] && argv[1][0]) window->OpenFromCommandLine(argv[1]);
  const int result = QApplication::exec();
  window->Shutdown();  // when the loop ended some other way than by closing the window
  viewer::WritePlacements(window->Placements());
  return result;
}
