/*
 * Keeps the viewer's settings in one group of a per-user INI file: window placements, recent
 * files, the engine switch and the thread count. Each reader and writer opens its own QSettings
 * through Profile and enters the group first, so no state is shared between calls. The writers end
 * with sync, so a later reader finds the new values. Placements, recent files and the thread count
 * are checked on reading, not on writing.
 */
#include "profile.h"

#include <QSettings>

#include <algorithm>
#include <QString>

#include <cstdio>

namespace viewer {

const char* const kProfileGroup = "ZUDura32 Viewer";

namespace {
struct KeyRow {
  const char* key;
  const char* fallback;
};
// Indexed by NPlacementWindow, so the rows must stay in the order of that enum.
constexpr KeyRow kKeys[kPlacementCount] = {
    {"MainWindow", "20 20 400 300"},
    {"ObjectListWindow", "120 120 390 300"},
    {"ObjControlWindow", "50 50 120 120"},
    {"CamControlWindow", "50 150 120 120"},
};

// QSettings cannot be copied; returning the temporary directly builds it in the caller's variable.
QSettings Profile() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "Nerix", "nveview");
}
}  // namespace

const char* PlacementKey(int window) { return kKeys[window].key; }
const char* PlacementDefault(int window) { return kKeys[window].fallback; }

std::string FormatPlacement(const NPlacement& p) {
  // Four 32-bit numbers take at most 11 characters each, so with three spaces and the terminator
  // 48 bytes are enough.
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", p.left, p.top, p.right, p.bottom);
  return text;
}

// Leaves *p untouched on failure: "10 20 30" yields three numbers and returns false. Text after
// the fourth number is ignored.
bool ParsePlacement(const std::string& text, NPlacement* p) {
  NPlacement r;
  if (std::sscanf(text.c_str(), "%d %d %d %d", &r.left, &r.top, &r.right, &r.bottom) != 4)
    return false;
  *p = r;
  return true;
}

void ReadPlacements(NPlacement out[kPlacementCount]) {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  for (int i = 0; i < kPlacementCount; ++i) {
    const std::string text =
        settings.value(kKeys[i].key, kKeys[i].fallback).toString().toStdString();
    NPlacement p;
    // The two panels keep their template size: only their left and top matter.
    const bool sized = i == kMainWindow || i == kObjectListWindow;
    // A main window stored as "100 100 100 300" has no width and falls back; the same text is
    // accepted for a panel.
    if (!ParsePlacement(text, &p) || (sized && (p.right <= p.left || p.bottom <= p.top)))
      ParsePlacement(kKeys[i].fallback, &p);
    out[i] = p;
  }
}

void WritePlacements(const NPlacement in[kPlacementCount]) {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  for (int i = 0; i < kPlacementCount; ++i)
    settings.setValue(kKeys[i].key, QString::fromStdString(FormatPlacement(in[i])));
  settings.endGroup();
  settings.sync();
}

}  // namespace viewer

namespace viewer {

QStringList ReadRecentFiles() {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  QStringList files;
  // The limit counts stored entries before empty and repeated paths are dropped, so the result can
  // be shorter than eight.
  const int count = std::min(settings.beginReadArray("RecentFiles"), kRecentFileCount);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    const QString path = settings.value("Path").toString();
    if (!path.isEmpty() && !files.contains(path)) files << path;
  }
  settings.endArray();
  return files;
}

void WriteRecentFiles(const QStringList& files) {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  // With no size given, Qt derives it from the highest index written. The reader goes by that
  // size, so entries left from a longer list are not read.
  settings.beginWriteArray("RecentFiles");
  for (int i = 0; i < std::min(static_cast<int>(files.size()), kRecentFileCount); ++i) {
    settings.setArrayIndex(i);
    settings.setValue("Path", files[i]);
  }
  settings.endArray();
  settings.endGroup();
  settings.sync();
}

bool ReadClassicEngine() {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  return settings.value("ClassicEngine", false).toBool();
}

int ReadThreads() {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  const int n = settings.value("Threads", 0).toInt();
  // Text that is no number already reads as 0; a stored 300 or -4 becomes 0 as well.
  return n >= 0 && n <= 256 ? n : 0;
}

void WriteThreads(int threads) {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  settings.setValue("Threads", threads);
  settings.endGroup();
  settings.sync();
}

void WriteClassicEngine(bool on) {
  QSettings settings = Profile();
  settings.beginGroup(kProfileGroup);
  settings.setValue("ClassicEngine", on);
  settings.endGroup();
  settings.sync();
}

}  // namespace viewer
