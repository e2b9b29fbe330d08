// Opening files from the desktop: a file dropped on the window, or named as
// the program's first argument.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/platform/startup_trace.h"
#include "ui/window/form1.h"

namespace kvt7::ui {

namespace {

// The first local file among the dragged data's addresses, or an empty text.
QString FirstLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty() || Memo1->LongWorkRunning()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty() || Memo1->LongWorkRunning()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString name = FirstLocalFile(event->mimeData());
  if (name.isEmpty() || Memo1->LongWorkRunning()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  RunHandler(application_, [this, name] { OpenFileByName(name); });
}

void OpenArgumentOnStart(TApplication& application, TForm1& form, const QStringList& arguments) {
  const QString name = arguments.size() < 2 ? QString() : arguments[1];
  QTimer::singleShot(0, &form, [&application, &form, name] {
    TraceLoadStarts();
    if (!name.isEmpty()) RunHandler(application, [&form, name] { form.OpenFileByName(name); });
    TraceLoadDone();
  });
}

}  // namespace kvt7::ui
