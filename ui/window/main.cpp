// The program entry: the application object, its title, the main window, and
// the message loop until the window is closed.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>

#include "ui/window/application.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"
#include "ui/services/qt_services.h"
#include "ui/platform/qt_translations.h"
#include "ui/platform/startup_trace.h"
#include "ui/platform/system.h"

int main(int argc, char* argv[]) {
  kvt7::ui::TraceStartup("main");
  QApplication qt(argc, argv);
  kvt7::ui::TraceStartup("application made");
  kvt7::ui::WatchFirstPaints();
  kvt7::ui::InstallDesignFontSubstitutes();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/kvt7step.png")));
  // Qt's dialogs and menus in the user's language, Chinese by default.
  QTranslator qt_texts;
  (void)kvt7::ui::InstallQtTranslations(qt_texts, QLocale::system());

  kvt7::ui::QtMessageBoxService message_box;
  kvt7::ui::QtFileDialogService file_dialog;
  kvt7::ui::QtUrlService url;
  kvt7::ui::TApplication application({message_box, file_dialog, url});

  application.Initialize();
  application.SetTitle(kvt7::ui::design::Title());
  std::unique_ptr<kvt7::ui::TForm1> form;
  try {
    kvt7::ui::CreateForm1(application, form);
  } catch (const std::exception& failure) {
    // Without its window the program cannot run: say why and end.
    std::fprintf(stderr, "kvt7step: the window could not be built: %s\n", failure.what());
    return 1;
  }
  kvt7::ui::TraceStartup("window built");
  // "kvt7step part.nc", as a file manager's "Open with" starts it.
  kvt7::ui::OpenArgumentOnStart(application, *form, QApplication::arguments());
  application.Run();
  return 0;
}
