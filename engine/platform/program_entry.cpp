#include "platform/program_entry.h"

#include <QApplication>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/classic_mode.h"
#include "platform/display.h"
#include "platform/log_file.h"
#include "platform/message_queue.h"
#include "platform/program_log.h"

namespace platform {

int RegisterProgramClasses() {
  WindowClass display;
  display.name = "NOSDISPLAY";
  display.style = kClassVerticalRedraw | kClassHorizontalRedraw | kClassOwnDeviceContext;  // 0x23
  display.procedure = ClassWindowProc;
  display.applicationIcon = true;
  display.arrowCursor = true;
  display.background = 5;  // system colour 4 (window) + 1
  if (!RegisterClass(display)) return 0;

  WindowClass input;
  input.name = "NRXSOUNDINPUT";
  input.procedure = DefWindowProc;
  if (!RegisterClass(input)) return 0;

  WindowClass output;
  output.name = "NRXSOUNDOUTPUT";
  output.procedure = DefWindowProc;
  if (!RegisterClass(output)) return 0;
  return 1;
}

void UnregisterProgramClasses() {
  UnregisterClass("NOSDISPLAY");
  UnregisterClass("NRXSOUNDINPUT");
  UnregisterClass("NRXSOUNDOUTPUT");
}

}  // namespace platform

namespace {
NLogFile* entryLog = nullptr;  // the running entry's log
}  // namespace

void platform::WriteLogLine(const char* text) {
  if (!entryLog || !entryLog->file || !text || IsClassicMode()) return;
  char when[32];
  NLogFile::FormatTime(static_cast<int64_t>(std::time(nullptr)), when, sizeof when);
  std::fprintf(entryLog->file, "%s on %s\n", text, when);
  std::fflush(entryLog->file);
}

int NProgramEntry(int argc, char** argv, NProgramBody body, NProgramKind kind) {
  std::unique_ptr<QApplication> app;
  static int s_argc;
  if (!QCoreApplication::instance()) {
    // The toolkit keeps references to argc and argv for its whole life.
    s_argc = argc;
    app = std::make_unique<QApplication>(s_argc, argv);
    argc = s_argc;
  }

  NLogFile log;  // its end line is written when the entry returns
  log.Open();
  // A demo's 0 already means failure to its main; a program's result is its exit status, so a
  // failed start must not come back as 0 (success).
  if (!platform::RegisterProgramClasses()) return kind == NProgramKind::Program ? 1 : 0;

  entryLog = &log;
  const int result = body ? body(argc, argv) : 0;
  entryLog = nullptr;

  // Leave no window behind for the toolkit's teardown.
  std::vector<platform::WindowHandle> windows(
      static_cast<size_t>(platform::EnumThreadWindows(nullptr, 0)));
  platform::EnumThreadWindows(windows.data(), static_cast<int>(windows.size()));
  for (platform::WindowHandle w : windows) platform::DestroyWindow(w);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::UnregisterProgramClasses();
  return kind == NProgramKind::Demo ? 1 : result;
}
