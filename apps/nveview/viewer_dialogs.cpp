/*
 * Turns the viewer's questions into modal Qt dialogs and their results into plain values. The free
 * file routines call the replaceable dialog object, then pass its answer through one shared check
 * that reports a name too long for the buffer and otherwise hands it to the caller. The Qt class
 * builds its boxes through MakeMessageBox and MakeFileDialog, runs them and maps the outcome, with
 * an empty string or false standing for a cancelled dialog. The colour chooser alone keeps state
 * between calls.
 */
#include "viewer_dialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

#include <cstdio>

#include "file_dialog.h"

namespace viewer {

// A const at namespace scope has internal linkage by default; the extern declaration in the
// header, seen first, lets other sources link to this one.
const char* const kErrorTitle = "Error in Nerix Vector Engine:";

std::vector<NFileFilter> FiltersWithAll(const char* text, const char* pattern) {
  return {{text, pattern}, {"All files (*.*)", "*.*"}};
}
const std::vector<NFileFilter>& WorldFilters() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const auto f = FiltersWithAll("Nerix Vector Engine files (*.NVE)", "*.NVE");
  return f;
}
const std::vector<NFileFilter>& ThreeDsFilters() {
  static const auto f = FiltersWithAll("3D-Studio files (*.3DS)", "*.3DS");
  return f;
}
const std::vector<NFileFilter>& PaletteFilters() {
  static const auto f = FiltersWithAll("18 bit PAL files (*.PAL)", "*.PAL");
  return f;
}
const std::vector<NFileFilter>& PngFilters() {
  static const auto f = FiltersWithAll("PNG pictures (*.PNG)", "*.PNG");
  return f;
}
const std::vector<NFileFilter>& PcxFilters() {
  static const auto f = FiltersWithAll("PCX 256-colour files (*.PCX)", "*.PCX");
  return f;
}

namespace {
// Common end of the open and save routines. It writes name on success alone, so after a cancel or
// a failure the caller still has the name it offered.
bool FinishFileDialog(NViewerDialogs& dialogs, const std::string& chosen, std::string& name) {
  if (chosen.empty()) return false;
  // A length of 259 passes and 260 fails, which leaves one place for a closing zero. The size
  // counts UTF-8 bytes, so an accented letter takes more than one.
  if (chosen.size() >= kFileNameBuffer) {
    // The name does not fit the 260-character buffer: the dialog fails.
    char text[64];
    // The code is printed in decimal: 0x3003 appears as 12291.
    std::snprintf(text, sizeof text, "Common Dialog Error: %ld", kBufferTooSmall);
    dialogs.MessageBox(nullptr, text, "WARNING", NMessageIcon::Error, NMessageButtons::Ok);
    return false;
  }
  name = chosen;
  return true;
}
}  // namespace

bool OpenFileDialog(NViewerDialogs& dialogs, QWidget* owner, const std::string& title,
                    const std::vector<NFileFilter>& filters, std::string& name) {
  // The name serves as both the offered name and the result; the dialog has returned its own
  // string before name is overwritten.
  return FinishFileDialog(dialogs, dialogs.OpenFileName(owner, title, filters, name), name);
}

bool SaveFileDialog(NViewerDialogs& dialogs, QWidget* owner, const std::string& title,
                    const std::vector<NFileFilter>& filters, std::string& name) {
  return FinishFileDialog(dialogs, dialogs.SaveFileName(owner, title, filters, name), name);
}

void ShowError(NViewerDialogs& dialogs, QWidget* owner, const std::string& text) {
  dialogs.MessageBox(owner, text, kErrorTitle, NMessageIcon::Error, NMessageButtons::Ok);
}

}  // namespace viewer

namespace viewer {

// Builds the box without running it; the caller owns it and calls exec. Destroying it also takes
// it off the owner's list of children, so it is not deleted twice.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const std::string& text,
                                            const std::string& title, NMessageIcon icon,
                                            NMessageButtons buttons) {
  auto box = std::make_unique<QMessageBox>(owner);
  // A message box is no window to maximise or shrink.
  box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
  // Must come before the width calculation below, which reads the title back from the box.
  box->setWindowTitle(QString::fromStdString(title));
  box->setText(QString::fromStdString(text));
  switch (icon) {
    case NMessageIcon::Error:
      box->setIcon(QMessageBox::Critical);
      break;
    case NMessageIcon::Question:
      box->setIcon(QMessageBox::Question);
      break;
    case NMessageIcon::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case NMessageIcon::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
  }
  switch (buttons) {
    case NMessageButtons::OkCancelDefaultCancel:
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      // Enter then cancels, so going ahead takes a deliberate choice.
      box->setDefaultButton(QMessageBox::Cancel);
      break;
    case NMessageButtons::SaveDiscardCancel:
      box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
      box->setDefaultButton(QMessageBox::Save);
      break;
    case NMessageButtons::Ok:
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  // A window manager cuts a title that is wider than the box: make the box wide enough for the
  // whole title and the buttons of its frame.
  const int titleWidth =
      QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) + kTitleFrameAllowance;
  // The spacer gets a new row below the existing ones and spans all columns, so its width becomes
  // a minimum for the whole grid. If the layout is not a grid, the box keeps its ordinary width.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

}  // namespace viewer

NMessageAnswer NQtViewerDialogs::MessageBox(QWidget* owner, const std::string& text,
                                            const std::string& title, NMessageIcon icon,
                                            NMessageButtons buttons) {
  std::unique_ptr<QMessageBox> box = viewer::MakeMessageBox(owner, text, title, icon, buttons);
  switch (box->exec()) {
    case QMessageBox::Ok:
      return NMessageAnswer::Ok;
    case QMessageBox::Save:
      return NMessageAnswer::Save;
    case QMessageBox::Discard:
      return NMessageAnswer::Discard;
    // Closing a box that has a Cancel button ends here. In a box with Ok alone, Qt treats that
    // button as the escape button, so closing it answers Ok.
    default:
      return NMessageAnswer::Cancel;
  }
}

std::string NQtViewerDialogs::OpenFileName(QWidget* owner, const std::string& title,
                                           const std::vector<NFileFilter>& filters,
                                           const std::string& initialName) {
  std::unique_ptr<QFileDialog> dialog =
      viewer::MakeFileDialog(owner, title, filters, initialName, false);
  // The empty string is what FinishFileDialog takes as cancelled, so no error box follows.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().first().toStdString();
}

std::string NQtViewerDialogs::SaveFileName(QWidget* owner, const std::string& title,
                                           const std::vector<NFileFilter>& filters,
                                           const std::string& initialName) {
  // Differs from OpenFileName in the last argument, true for saving.
  std::unique_ptr<QFileDialog> dialog =
      viewer::MakeFileDialog(owner, title, filters, initialName, true);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().first().toStdString();
}

bool NQtViewerDialogs::ChooseColour(QWidget* owner, uint32_t initial, uint32_t* chosen) {
  // The custom colours live as long as the program, like the chooser's own table.
  static QRgb customColours[16] = {};
  static bool customInitialised = false;
  if (!customInitialised) {
    // Fills the slots with white once; the zeros they start with would show as black.
    for (int i = 0; i < 16; ++i) customColours[i] = qRgb(255, 255, 255);
    customInitialised = true;
  }
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, QColor(customColours[i]));
  // Red is the lowest byte: 0x000080FF opens the chooser at red 255, green 128, blue 0. The result
  // is packed the same way below.
  const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
  const QColor colour = QColorDialog::getColor(start, owner);
  // Read back before the test for cancel, so custom colours set in a cancelled dialog are kept
  // too.
  for (int i = 0; i < 16; ++i) customColours[i] = QColorDialog::customColor(i).rgb();
  // getColor returns an invalid colour on cancel; chosen is then left untouched.
  if (!colour.isValid()) return false;
  // With a null pointer the return value still tells whether a colour was picked.
  if (chosen)
    *chosen = static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
              (static_cast<uint32_t>(colour.blue()) << 16);
  return true;
}

// Answers as an accepted dialog would, so a replacement without its own version lets the caller
// carry on.
bool NViewerDialogs::PictureSize(QWidget*, int*, int*) { return true; }

// Both pointers must be valid, since they are read for the starting values. They are written after
// OK alone, so a cancel leaves the caller's size intact.
bool NQtViewerDialogs::PictureSize(QWidget* owner, int* width, int* height) {
  QDialog dialog(owner);
  dialog.setWindowTitle("Picture Size");
  auto* form = new QFormLayout(&dialog);
  auto* w = new QSpinBox(&dialog);
  auto* h = new QSpinBox(&dialog);
  // The range has to precede setValue: a spin box starts with 0 to 99 and would cut a width of 800
  // to 99. A starting side above the limit, say 10000, is shown as 8192.
  for (QSpinBox* box : {w, h}) box->setRange(1, viewer::kMaxPictureSide);
  w->setValue(*width);
  h->setValue(*height);
  form->addRow("Width:", w);
  form->addRow("Height:", h);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  *width = w->value();
  *height = h->value();
  return true;
}
