// Shared helpers of the viewer tests: a scripted stand-in for the dialogs, a profile folder of
// the test's own, and a started main window.
#pragma once

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "profile.h"
#include "viewer_dialogs.h"

// Answers dialogs from queues and records every message box.
struct ScriptedDialogs : NViewerDialogs {
  struct Message {
    std::string text, title;
    NMessageIcon icon;
    NMessageButtons buttons;
  };
  // Open and save requests share one list; `save` tells them apart.
  struct FileRequest {
    std::string title, initialName;
    std::vector<NFileFilter> filters;
    bool save;
  };
  std::vector<Message> messages;
  std::vector<FileRequest> fileRequests;
  std::deque<NMessageAnswer> answers;  // default: Ok
  std::deque<std::string> files;       // default: "" (cancel)
  std::deque<uint32_t> colours;        // default: cancel
  // The colour each chooser was opened with, recorded even when the answer is cancel.
  std::vector<uint32_t> colourStarts;

  NMessageAnswer MessageBox(QWidget*, const std::string& text, const std::string& title,
                            NMessageIcon icon, NMessageButtons buttons) override {
    // Recorded before the answer is chosen, so a box that falls back to Ok is seen too. A queued
    // answer is returned as it is, without checking it against the buttons offered.
    messages.push_back({text, title, icon, buttons});
    if (answers.empty()) return NMessageAnswer::Ok;
    NMessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Serves both file dialogs, so names queued in `files` are used up in the order of the calls,
  // whether they open or save.
  std::string Next(const std::string& title, const std::vector<NFileFilter>& filters,
                   const std::string& initial, bool save) {
    fileRequests.push_back({title, initial, filters, save});
    if (files.empty()) return {};
    std::string f = files.front();
    files.pop_front();
    return f;
  }
  std::string OpenFileName(QWidget*, const std::string& title,
                           const std::vector<NFileFilter>& filters,
                           const std::string& initial) override {
    return Next(title, filters, initial, false);
  }
  std::string SaveFileName(QWidget*, const std::string& title,
                           const std::vector<NFileFilter>& filters,
                           const std::string& initial) override {
    return Next(title, filters, initial, true);
  }
  bool ChooseColour(QWidget*, uint32_t initial, uint32_t* chosen) override {
    colourStarts.push_back(initial);
    // On cancel `*chosen` is left untouched; it is written only together with a result of true.
    if (colours.empty()) return false;
    *chosen = colours.front();
    colours.pop_front();
    return true;
  }
};

// A temporary folder that is the current directory and the profile's home while it lives.
struct TestFolder {
  QTemporaryDir dir;
  // Initialised before the constructor body runs, so it holds the folder that was current before
  // the change.
  QString previous = QDir::currentPath();
  TestFolder() {
    // Affects only QSettings objects created afterwards, so the folder must exist before the
    // profile is first used.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QDir::setCurrent(dir.path());
  }
  // Runs before `dir` is destroyed, so the process has left the folder by the time QTemporaryDir
  // removes it.
  ~TestFolder() { QDir::setCurrent(previous); }
  std::string Path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
  // Qt keeps a user's INI settings under the set path as organization/application.ini.
  QString ProfileFile() const { return dir.path() + "/Nerix/nveview.ini"; }
};

// A main window made from the profile of the folder and started.
struct Viewer {
  // The member order matters: the folder is set up before a window reads the profile, and on
  // destruction the window goes first, then the dialogs it was given, then the folder.
  TestFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<NViewerWindow> window;
  // With `start` false there is no window until Restart is called, and neither * nor -> may be
  // used before that.
  explicit Viewer(bool start = true) {
    if (start) Restart();
  }
  // Destroys the old window before reading the profile for the new one. Folder and dialogs stay,
  // so files, queued answers and recorded messages carry over. The window is kept even when Start
  // returns false, so a test can still examine it.
  bool Restart() {
    window.reset();
    NPlacement placements[kPlacementCount];
    viewer::ReadPlacements(placements);
    window = std::make_unique<NViewerWindow>(dialogs, placements);
    return window->Start();
  }
  NViewerWindow& operator*() { return *window; }
  NViewerWindow* operator->() { return window.get(); }
};

#include "vector/mesh_object.h"
#include "vector/vector_world.h"

// A mesh of one triangle per three points (direct references), added as the last child.
inline NMeshObject* AddTriangles(NKnot<NObject>* parent, const std::vector<NVector3>& points,
                                 int mode = 5, int colour = 1, const char* name = "mesh") {
  auto* m = new NMeshObject(parent, NVectorObject::kTagMesh);
  parent->AddChild(m);
  m->SetName(name);
  NVertexArray* va = m->SetVertexCount(static_cast<uint32_t>(points.size()));
  // Integer division: 7 points give 2 triangles, and the seventh vertex belongs to no face.
  NFaceArray* fa = m->SetTriangleCount(static_cast<uint32_t>(points.size() / 3));
  for (size_t i = 0; i < points.size(); ++i) va->Vertices()[i].position = points[i];
  NFace* f = fa->First();
  for (uint32_t t = 0; t < fa->count; ++t, f = NextFace(f)) {
    f->mode = static_cast<uint8_t>(mode);
    f->colourWord = static_cast<uint16_t>(colour);
    // No vertices are shared: triangle 1 uses vertices 3, 4 and 5.
    for (uint32_t k = 0; k < 3; ++k) f->vertices[k].index = 3 * t + k;
  }
  // Comes after every index has been filled in, because it turns the indexes into direct
  // references; Update follows once the mesh is complete.
  m->ToDirectReferences();
  m->Update(true);
  return m;
}

// The names of an object's children, in order.
inline std::vector<std::string> ChildNames(NKnot<NObject>* parent) {
  std::vector<std::string> names;
  // A null parent gives an empty list.
  for (NKnot<NObject>* k = parent ? parent->firstChild : nullptr; k; k = k->nextSibling)
    names.push_back(k->name);
  return names;
}

// Writes bytes to a file of the test folder; returns its path.
inline std::string WriteFile(const TestFolder& folder, const char* name,
                             const std::vector<uint8_t>& bytes) {
  const std::string path = folder.Path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    // Empty input still creates an empty file. The path is returned even if the file could not be
    // opened.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A 3DS file with one triangle mesh of `triangles` faces (0x4D4D > 0x3D3D > 0x4000 > 0x4100).
inline std::vector<uint8_t> Small3ds(const char* objectName, int triangles) {
  // Low byte first: 0x4110 is stored as 10 41. u32 builds on this by writing the low half first.
  auto u16 = [](std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
  };
  auto f32 = [&](std::vector<uint8_t>& b, float f) {
    uint32_t v;
    // Copies the bit pattern of the float, so u32 can write it without converting the value.
    std::memcpy(&v, &f, 4);
    u32(b, v);
  };
  auto chunk = [&](unsigned id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> c;
    u16(c, id);
    // A chunk's length counts its own header, 2 bytes of id and 4 of length. One triangle makes a
    // face body of 2 + 8 = 10 bytes and so a length of 16.
    u32(c, static_cast<uint32_t>(body.size() + 6));
    c.insert(c.end(), body.begin(), body.end());
    return c;
  };
  std::vector<uint8_t> vertices, faces;
  // The count has 16 bits, so at most 21845 triangles (65535 vertices) fit.
  u16(vertices, static_cast<unsigned>(3 * triangles));
  for (int t = 0; t < triangles; ++t) {
    // Triangle t has its corners at (t, 0, 0), (t + 10, 0, 0) and (t, 10, 0), each one shifted by
    // 1 along x.
    f32(vertices, 0.0f + t);
    f32(vertices, 0.0f);
    f32(vertices, 0.0f);
    f32(vertices, 10.0f + t);
    f32(vertices, 0.0f);
    f32(vertices, 0.0f);
    f32(vertices, 0.0f + t);
    f32(vertices, 10.0f);
    f32(vertices, 0.0f);
  }
  u16(faces, static_cast<unsigned>(triangles));
  for (int t = 0; t < triangles; ++t) {
    u16(faces, 3 * t);
    u16(faces, 3 * t + 1);
    u16(faces, 3 * t + 2);
    // Each face record ends with a flags word after its three indexes.
    u16(faces, 0);
  }
  std::vector<uint8_t> mesh = chunk(0x4110, vertices);
  const std::vector<uint8_t> faceChunk = chunk(0x4120, faces);
  mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
  // The name goes in with its terminating zero, hence the + 1; the mesh chunk follows directly
  // after it.
  std::vector<uint8_t> object(objectName, objectName + std::strlen(objectName) + 1);
  const std::vector<uint8_t> tri = chunk(0x4100, mesh);
  object.insert(object.end(), tri.begin(), tri.end());
  // Built from the inside out, since a chunk's length is known only when its body is complete.
  return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, object)));
}
