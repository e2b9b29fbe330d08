// Linux and other systems: fontconfig maps the design's font names to the
// system's fonts, the file dialog is Qt's own, file names are the file
// system's bytes, and files on other machines are reached through mounts.
#include <QFile>

#include "ui/platform/system.h"

namespace kvt7::ui {

void InstallDesignFontSubstitutes() {}

bool UseSystemFileDialogs() { return false; }

std::string CoreFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

bool NamesFilesOnOtherMachines() { return false; }

bool FileNamesIgnoreCase() { return false; }

bool SystemWatchesOpenFiles() { return true; }

}  // namespace kvt7::ui
