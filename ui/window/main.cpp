// The program entry: the application object, its title, the main window, and
// the message loop until the window is closed.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>

#include "ui/window/application.h"
#include "ui/window/command_line.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"
#include "ui/services/qt_services.h"
#include "ui/platform/qt_translations.h"
#include "ui/platform/startup_trace.h"
#include "ui/platform/system.h"

namespace {

// The help or the version on standard output: no window, no display needed.
int PrintText(kvt7::ui::CommandLine::Kind kind) {
  const QString text =
      kind == kvt7::ui::CommandLine::Kind::kHelp ? kvt7::ui::UsageText() : kvt7::ui::VersionText();
  std::fputs(text.toLocal8Bit().constData(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  kvt7::ui::TraceStartup("main");
  {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const kvt7::ui::CommandLine::Kind text = kvt7::ui::AskedForTextOnly(raw);
    if (text != kvt7::ui::CommandLine::Kind::kRun) return PrintText(text);
  }
  QApplication qt(argc, argv);
  kvt7::ui::TraceStartup("application made");
  // Qt has taken out its own options; any other is the user's mistake.
  const kvt7::ui::CommandLine command_line = kvt7::ui::ReadCommandLine(QApplication::arguments());
  if (command_line.kind == kvt7::ui::CommandLine::Kind::kUsageError) {
    std::fprintf(stderr, "kvt7step: %s\nTry 'kvt7step --help'.\n",
                 command_line.message.toLocal8Bit().constData());
    return 2;
  }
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
