// The viewer's window placements in the per-user profile: a QSettings INI file in the user's
// configuration directory (Nerix/nveview.ini; tests move it with QSettings::setPath), group
// "ZUDura32 Viewer", one key per window whose value is "%d %d %d %d": left, top, right,
// bottom, right and bottom exclusive.
//
// A missing value gives the window's default. A value that does not hold four numbers, or
// whose right is not beyond its left or bottom not below its top, also gives the default: a
// window of no size could not be seen or reached again.
#pragma once

#include <QStringList>

#include <cstdint>
#include <string>

struct NPlacement {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const NPlacement& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

enum NPlacementWindow {
  kMainWindow = 0,
  kObjectListWindow,
  kObjControlWindow,
  kCamControlWindow,
  kPlacementCount
};

namespace viewer {

extern const char* const kProfileGroup;  // "ZUDura32 Viewer"
const char* PlacementKey(int window);
const char* PlacementDefault(int window);

// "%d %d %d %d" of a placement, and its reading (false when the text does not give one).
std::string FormatPlacement(const NPlacement& p);
bool ParsePlacement(const std::string& text, NPlacement* p);

void ReadPlacements(NPlacement out[kPlacementCount]);
void WritePlacements(const NPlacement in[kPlacementCount]);

// The Recent Files list (newest first, at most kRecentFileCount) in the same group.
constexpr int kRecentFileCount = 8;
QStringList ReadRecentFiles();
void WriteRecentFiles(const QStringList& files);
// The Options menu's "Classic Engine" switch.
bool ReadClassicEngine();
void WriteClassicEngine(bool on);
// The Options menu's thread count for drawing frames: 0 (automatic, the default) or 1..256.
int ReadThreads();
void WriteThreads(int threads);

}  // namespace viewer
