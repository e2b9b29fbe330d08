// Opening files from the desktop: a file dropped on the window, or named as
// the program's first argument.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/platform/startup_trace.h"
#include "ui/window/command_line.h"
#include "ui/platform/system.h"
#include "ui/window/form1.h"

namespace kvt7::ui {

namespace {

// The file a "file:" address names, its %-escapes decoded, or an empty text
// when it names none that can be opened here. A host of "localhost" is this
// machine: the name is the path alone ("file://localhost/C:/a.nc" is
// C:/a.nc). Any other host is another machine, whose file has a name of its
// own only on some systems ("file://server/share/a.nc" is //server/share/a.nc
// on Windows).
QString FileOfAddress(QUrl url) {
  if (!url.isLocalFile()) return {};
  if (url.host() == QLatin1StringView("localhost")) url.setHost(QString());
  if (!url.host().isEmpty() && !NamesFilesOnOtherMachines()) return {};
  return url.toLocalFile();
}

// The first file among the dragged data's addresses, or an empty text. A file
// dropped from Explorer or a file manager comes as the address of its name.
QString FirstLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    QString name = FileOfAddress(url);
    if (!name.isEmpty()) return name;
  }
  return {};
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty() || !Memo1->Model().TakesWork()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty() || !Memo1->Model().TakesWork()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString name = FirstLocalFile(event->mimeData());
  const bool taken = !name.isEmpty() && Memo1->Model().WhenIdle([&] {
    event->acceptProposedAction();
    RunHandler(application_, [this, name] { OpenFileByName(name); });
  });
  if (!taken) event->ignore();
}

void OpenArgumentOnStart(TApplication& application, TForm1& form, const QStringList& arguments) {
  const QString name = ReadCommandLine(arguments).file;
  QTimer::singleShot(0, &form, [&application, &form, name] {
    TraceLoadStarts();
    if (!name.isEmpty()) RunHandler(application, [&form, name] { form.OpenFileByName(name); });
    TraceLoadDone();
  });
}

}  // namespace kvt7::ui
