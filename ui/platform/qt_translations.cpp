#include "ui/platform/qt_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace kvt7::ui {

QString QtTranslationsFolder() {
  // A program that carries Qt's texts in its resources (the Windows build)
  // takes them from there; elsewhere they are the system's.
  const QString built_in = QStringLiteral(":/qt_translations");
  if (QFileInfo(built_in).isDir()) return built_in;
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString InstallQtTranslations(QTranslator& translator, const QLocale& locale,
                              const QString& folder) {
  const QString prefix = QStringLiteral("qtbase");
  const QString separator = QStringLiteral("_");
  // Each of the locale's languages in turn (zh_TW, then zh, ...); a locale
  // whose languages have no file, such as "C", gets the window's Chinese.
  if (!translator.load(locale, prefix, separator, folder) &&
      !translator.load(QLocale(QLocale::Chinese, QLocale::China), prefix, separator, folder)) {
    return {};
  }
  QCoreApplication::installTranslator(&translator);
  return translator.filePath();
}

}  // namespace kvt7::ui
