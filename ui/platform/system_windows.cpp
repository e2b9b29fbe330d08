// Windows: the system's Chinese UI fonts, its own file dialogs, file names
// in UTF-8 for the core's wide-character file layer, and the UNC names of
// files on other machines.
#include <QFont>
#include <QGuiApplication>
#include <QStringList>

#include "ui/platform/system.h"

namespace kvt7::ui {

void InstallDesignFontSubstitutes() {
  // "MS Sans Serif" is a bitmap font of Western characters: where Windows has
  // it, it draws the Latin text at the design's size, and the Chinese
  // characters come from the first of these that the system has. Microsoft
  // YaHei UI is the Chinese UI font of Windows since Windows 8 (Microsoft YaHei
  // since Vista); both are sans serif, as "MS Sans Serif" is, so that the box
  // never falls back to a Song (serif) face. Segoe UI and Tahoma are the
  // Western UI fonts for a Windows without them.
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
       QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")});
  // The link's display face is rarely installed: a bold serif of every
  // Windows in its place.
  QFont::insertSubstitutions(QStringLiteral("Benguiat Bk BT"),
                             {QStringLiteral("Georgia"), QStringLiteral("Times New Roman")});
}

std::string CoreFileName(const QString& name) { return name.toUtf8().toStdString(); }

bool NamesFilesOnOtherMachines() { return true; }

bool FileNamesIgnoreCase() { return true; }

bool SystemWatchesOpenFiles() { return false; }

bool UseSystemFileDialogs() {
  // Only the windows platform has them; the offscreen platform of the tests
  // shows Qt's own.
  return QGuiApplication::platformName() == QLatin1StringView("windows");
}

}  // namespace kvt7::ui
