/*
 * Builds the viewer's open or save dialog on Qt's own file dialog, configured but not yet shown,
 * with icons and type names that come from QFileInfo alone.
 */
#include "file_dialog.h"

#include <QFileInfo>
#include <QStringList>

namespace viewer {

QIcon NQuietIconProvider::icon(const QFileInfo& info) const {
  if (info.isDir()) return QFileIconProvider::icon(QFileIconProvider::Folder);
  return QFileIconProvider::icon(QFileIconProvider::File);
}

// Devices, FIFOs and names that no longer exist all fail isFile. The suffix is what follows the
// last dot, so "a.tar.gz" gives "GZ File".
QString NQuietIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return "Folder";
  if (!info.isFile()) return "Special file";
  const QString suffix = info.suffix();
  return suffix.isEmpty() ? QString("File") : suffix.toUpper() + " File";
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const std::string& title,
                                            const std::vector<NFileFilter>& filters,
                                            const std::string& initialName, bool save) {
  auto dialog = std::make_unique<QFileDialog>(owner, QString::fromStdString(title));
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
  // Whatever is typed into the name box, the dialog never opens a file to learn its type.
  static NQuietIconProvider provider;
  // The dialog does not take ownership of the provider, which must outlive it; hence the static.
  dialog->setIconProvider(&provider);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QStringList names;
  // Qt reads the patterns from the parentheses, so a text without one gets its pattern added:
  // "World" and "*.NVE" give "World (*.NVE)".
  for (const NFileFilter& f : filters)
    names << QString::fromStdString(
        f.text.find('(') == std::string::npos ? f.text + " (" + f.pattern + ")" : f.text);
  dialog->setNameFilters(names);
  if (!names.isEmpty()) dialog->selectNameFilter(names.first());
  // "noname.nve" must show under "*.NVE".
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  if (!initialName.empty()) {
    const QFileInfo info(QString::fromStdString(initialName));
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
  }
  return dialog;
}

}  // namespace viewer
