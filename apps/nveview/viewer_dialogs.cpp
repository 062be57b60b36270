#include "viewer_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "file_dialog.h"

namespace viewer {

const char* const kErrorTitle = "Error in Nerix Vector Engine:";

std::vector<NFileFilter> FiltersWithAll(const char* text, const char* pattern) {
  return {{text, pattern}, {"All files (*.*)", "*.*"}};
}
const std::vector<NFileFilter>& WorldFilters() {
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
const std::vector<NFileFilter>& PcxFilters() {
  static const auto f = FiltersWithAll("PCX 256-colour files (*.PCX)", "*.PCX");
  return f;
}

namespace {
bool FinishFileDialog(NViewerDialogs& dialogs, const std::string& chosen, std::string& name) {
  if (chosen.empty()) return false;
  if (chosen.size() >= kFileNameBuffer) {
    // The name does not fit the 260-character buffer: the dialog fails.
    char text[64];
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

NMessageAnswer NQtViewerDialogs::MessageBox(QWidget* owner, const std::string& text,
                                            const std::string& title, NMessageIcon icon,
                                            NMessageButtons buttons) {
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case NMessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case NMessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case NMessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case NMessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
  }
  if (buttons == NMessageButtons::OkCancelDefaultCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  return box.exec() == QMessageBox::Ok ? NMessageAnswer::Ok : NMessageAnswer::Cancel;
}

std::string NQtViewerDialogs::OpenFileName(QWidget* owner, const std::string& title,
                                           const std::vector<NFileFilter>& filters,
                                           const std::string& initialName) {
  std::unique_ptr<QFileDialog> dialog =
      viewer::MakeFileDialog(owner, title, filters, initialName, false);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().first().toStdString();
}

std::string NQtViewerDialogs::SaveFileName(QWidget* owner, const std::string& title,
                                           const std::vector<NFileFilter>& filters,
                                           const std::string& initialName) {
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
    for (int i = 0; i < 16; ++i) customColours[i] = qRgb(255, 255, 255);
    customInitialised = true;
  }
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, QColor(customColours[i]));
  const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
  const QColor colour = QColorDialog::getColor(start, owner);
  for (int i = 0; i < 16; ++i) customColours[i] = QColorDialog::customColor(i).rgb();
  if (!colour.isValid()) return false;
  if (chosen)
    *chosen = static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
              (static_cast<uint32_t>(colour.blue()) << 16);
  return true;
}
