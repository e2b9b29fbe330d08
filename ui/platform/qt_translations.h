// Qt's own texts (file dialog buttons, message box buttons, context menus)
// in the user's language, so that they match the Chinese window.
#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

namespace kvt7::ui {

// Where Qt's qtbase_*.qm are: the program's resources when it was built with
// them (":/qt_translations", the Windows build), else the folder of the Qt it
// runs with (Debian's qt6-translations-l10n installs them there).
QString QtTranslationsFolder();

// Loads Qt's translations (qtbase_*.qm in `folder`) for the languages of
// `locale`, or the Chinese ones (zh_CN) when there are none for them, into
// `translator` and installs it in the application object. Returns the file
// loaded, or an empty text when not even the Chinese ones could be loaded
// (Qt's texts then stay English). `translator` must outlive the application's
// use of it.
QString InstallQtTranslations(QTranslator& translator, const QLocale& locale,
                              const QString& folder = QtTranslationsFolder());

}  // namespace kvt7::ui
