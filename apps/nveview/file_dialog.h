// The Qt file dialog as the viewer configures it: Qt's own dialog (so that the filter rule is
// the same on every desktop), the described filter texts, filter index 1, name patterns
// matched without regard to case, and for opening a file that must exist.
#pragma once

#include <QFileDialog>

#include <memory>
#include <string>
#include <vector>

#include "viewer_dialogs.h"

namespace viewer {
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const std::string& title,
                                            const std::vector<NFileFilter>& filters,
                                            const std::string& initialName, bool save);
}
