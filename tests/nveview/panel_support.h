// Helpers of the panel, object tree and property sheet tests: controls found by their ids,
// a small PCX file, and a mesh whose faces differ from each other.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "support/pcx_header.h"
#include "test_support.h"

// The control with the given id (its object name) below a window, or null.
template <class W>
W* Control(QWidget* window, int id) {
  return window ? window->findChild<W*>(QString::number(id)) : nullptr;
}

inline std::string Text(QWidget* window, int id) {
  auto* edit = Control<QLineEdit>(window, id);
  return edit ? edit->text().toStdString() : std::string("<no field ") + std::to_string(id) + ">";
}

// Runs the posted events (the refresh messages).
inline void RunPosted() { QCoreApplication::processEvents(); }

// A 256-colour PCX of width x height pixels, every pixel `index`, with the palette entry
// `index` set to (r, g, b) and every other entry black.
inline std::vector<uint8_t> SolidPcx(int width, int height, uint8_t index, uint8_t r, uint8_t g,
                                     uint8_t b) {
  std::vector<uint8_t> f = nerix_test::PcxHeader8(width, height);
  for (int i = 0; i < width * height; ++i) {
    f.push_back(0xC1);  // a run of one, so any index can be spelled
    f.push_back(index);
  }
  f.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    const bool mine = i == index;
    f.push_back(mine ? r : 0);
    f.push_back(mine ? g : 0);
    f.push_back(mine ? b : 0);
  }
  return f;
}

// A two-triangle mesh whose faces carry different modes and colour words.
inline NMeshObject* MixedMesh(NKnot<NObject>* parent, const char* name = "mixed") {
  NMeshObject* m = AddTriangles(
      parent, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 5, 1, name);
  NFace* first = m->FirstFace();
  NFace* second = NextFace(first);
  first->mode = 6;
  first->colourWord = 0x4000 | 300;  // a wrap bit and a texture number above 255
  second->mode = 13;
  second->colourWord = 0x8000 | 7;
  return m;
}
