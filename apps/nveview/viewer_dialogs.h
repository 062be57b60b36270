// The viewer's conversations with the user: message boxes, the file-open and file-save
// dialogs and the colour chooser, behind one small interface so that tests can answer them.
//
// NViewerDialogs is the replaceable part (NQtViewerDialogs shows the real Qt dialogs).
// OpenFileDialog / SaveFileDialog are the two routines the commands use: owner, title, a
// filter list, and a file-name buffer of 260 characters that holds the initial name and
// receives the chosen one. They return true with the chosen name, or false when the user
// cancelled or the dialog failed; a failure (a chosen name that does not fit the buffer)
// shows "Common Dialog Error: " with the code, titled "WARNING", with an error icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

enum class NMessageIcon { Error, Question, Information, Warning };
enum class NMessageButtons { Ok, OkCancelDefaultCancel, SaveDiscardCancel };
enum class NMessageAnswer { Ok, Cancel, Save, Discard };

struct NFileFilter {
  std::string text;     // "Nerix Vector Engine files (*.NVE)"
  std::string pattern;  // "*.NVE"
};

class NViewerDialogs {
 public:
  virtual ~NViewerDialogs() = default;
  virtual NMessageAnswer MessageBox(QWidget* owner, const std::string& text,
                                    const std::string& title, NMessageIcon icon,
                                    NMessageButtons buttons) = 0;
  // The chosen path, or "" when the user cancelled. initialName is the name offered.
  virtual std::string OpenFileName(QWidget* owner, const std::string& title,
                                   const std::vector<NFileFilter>& filters,
                                   const std::string& initialName) = 0;
  virtual std::string SaveFileName(QWidget* owner, const std::string& title,
                                   const std::vector<NFileFilter>& filters,
                                   const std::string& initialName) = 0;
  // Starts with initial (0x00BBGGRR); true and the chosen colour when the user chose one.
  virtual bool ChooseColour(QWidget* owner, uint32_t initial, uint32_t* chosen) = 0;
  // Asks for a picture size, starting at *width x *height; false when the user cancelled.
  // Without a dialog of its own the size stays as given.
  virtual bool PictureSize(QWidget* owner, int* width, int* height);
};

// The Qt dialogs. File dialogs match patterns case-insensitively ("noname.nve" shows under
// "*.NVE"); the colour chooser keeps its 16 custom colours for the life of the program.
class NQtViewerDialogs : public NViewerDialogs {
 public:
  NMessageAnswer MessageBox(QWidget* owner, const std::string& text, const std::string& title,
                            NMessageIcon icon, NMessageButtons buttons) override;
  std::string OpenFileName(QWidget* owner, const std::string& title,
                           const std::vector<NFileFilter>& filters,
                           const std::string& initialName) override;
  std::string SaveFileName(QWidget* owner, const std::string& title,
                           const std::vector<NFileFilter>& filters,
                           const std::string& initialName) override;
  bool ChooseColour(QWidget* owner, uint32_t initial, uint32_t* chosen) override;
  bool PictureSize(QWidget* owner, int* width, int* height) override;
};

namespace viewer {

constexpr size_t kFileNameBuffer = 260;
// The largest picture side Export Picture renders.
constexpr int kMaxPictureSide = 8192;
constexpr long kBufferTooSmall = 0x3003;  // the common dialogs' code for a name that does not fit

// A filter list followed by "All files (*.*)".
std::vector<NFileFilter> FiltersWithAll(const char* text, const char* pattern);
const std::vector<NFileFilter>& WorldFilters();
const std::vector<NFileFilter>& ThreeDsFilters();
const std::vector<NFileFilter>& PaletteFilters();
const std::vector<NFileFilter>& PcxFilters();

bool OpenFileDialog(NViewerDialogs& dialogs, QWidget* owner, const std::string& title,
                    const std::vector<NFileFilter>& filters, std::string& name);
bool SaveFileDialog(NViewerDialogs& dialogs, QWidget* owner, const std::string& title,
                    const std::vector<NFileFilter>& filters, std::string& name);

const std::vector<NFileFilter>& PngFilters();

// Error box of the viewer: title "Error in Nerix Vector Engine:", error icon.
void ShowError(NViewerDialogs& dialogs, QWidget* owner, const std::string& text);
extern const char* const kErrorTitle;

}  // namespace viewer
