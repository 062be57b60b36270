// Shared helpers of the viewer tests: a scripted stand-in for the dialogs, a profile folder of
// the test's own, and a started main window.
#pragma once

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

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
  struct FileRequest {
    std::string title, initialName;
    std::vector<NFileFilter> filters;
    bool save;
  };
  std::vector<Message> messages;
  std::vector<FileRequest> fileRequests;
  std::deque<NMessageAnswer> answers;      // default: Ok
  std::deque<std::string> files;           // default: "" (cancel)
  std::deque<uint32_t> colours;            // default: cancel
  std::vector<uint32_t> colourStarts;

  NMessageAnswer MessageBox(QWidget*, const std::string& text, const std::string& title, NMessageIcon icon,
                            NMessageButtons buttons) override {
    messages.push_back({text, title, icon, buttons});
    if (answers.empty()) return NMessageAnswer::Ok;
    NMessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string Next(const std::string& title, const std::vector<NFileFilter>& filters, const std::string& initial,
                   bool save) {
    fileRequests.push_back({title, initial, filters, save});
    if (files.empty()) return {};
    std::string f = files.front();
    files.pop_front();
    return f;
  }
  std::string OpenFileName(QWidget*, const std::string& title, const std::vector<NFileFilter>& filters,
                           const std::string& initial) override {
    return Next(title, filters, initial, false);
  }
  std::string SaveFileName(QWidget*, const std::string& title, const std::vector<NFileFilter>& filters,
                           const std::string& initial) override {
    return Next(title, filters, initial, true);
  }
  bool ChooseColour(QWidget*, uint32_t initial, uint32_t* chosen) override {
    colourStarts.push_back(initial);
    if (colours.empty()) return false;
    *chosen = colours.front();
    colours.pop_front();
    return true;
  }
};

// A temporary folder that is the current directory and the profile's home while it lives.
struct TestFolder {
  QTemporaryDir dir;
  QString previous = QDir::currentPath();
  TestFolder() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QDir::setCurrent(dir.path());
  }
  ~TestFolder() { QDir::setCurrent(previous); }
  std::string Path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
  QString ProfileFile() const { return dir.path() + "/Nerix/nveview.ini"; }
};

// A main window made from the profile of the folder and started.
struct Viewer {
  TestFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<NViewerWindow> window;
  explicit Viewer(bool start = true) {
    if (start) Restart();
  }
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
