// The Qt file dialog as the viewer configures it: Qt's own dialog (so that the filter rule is
// the same on every desktop), the described filter texts, filter index 1, name patterns
// matched without regard to case, and for opening a file that must exist.
#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

#include "viewer_dialogs.h"

namespace viewer {

// Icons and type names by what the file system says (folder, file, suffix), never by reading a
// file's content: reading /proc/kmsg, a FIFO or a device to guess its type blocks for ever.
class NQuietIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// The message box as the viewer shows it: the described title, text, icon and buttons, no
// maximise button, and at least as wide as its title plus kTitleFrameAllowance pixels for the
// icon and buttons a window manager puts beside a title.
constexpr int kTitleFrameAllowance = 120;
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const std::string& text,
                                            const std::string& title, NMessageIcon icon,
                                            NMessageButtons buttons);

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const std::string& title,
                                            const std::vector<NFileFilter>& filters,
                                            const std::string& initialName, bool save);
}  // namespace viewer
