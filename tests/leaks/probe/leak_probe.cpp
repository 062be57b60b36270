// A small Qt window program for the leak check: shows a window on the display it is given,
// lets the event loop run briefly, and quits. Built with NERIX_PLANT_LEAK it loses one block
// on purpose, which a sanitizer run must report as a failure.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>

#ifdef NERIX_PLANT_LEAK
// Not inlined, so that the report names it.
__attribute__((noinline)) void PlantedLeak() {
  char* volatile lost = new char[4096];
  std::memset(lost, 1, 4096);
  lost = nullptr;
}
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(120, 80);
  window.show();
  QTimer::singleShot(300, &app, &QApplication::quit);
  const int rc = app.exec();
#ifdef NERIX_PLANT_LEAK
  PlantedLeak();
#endif
  return rc;
}
