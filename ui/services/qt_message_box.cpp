#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "ui/services/qt_services.h"
#include "ui/platform/x11_frame.h"

namespace kvt7::ui {

namespace {

// The width a title bar needs to show `caption` whole: the caption in a bold
// title font up to half as large again as the box's, beside the window icon
// and up to four buttons, each about two text lines wide.
int TitleBarWidth(const QWidget& box, const QString& caption) {
  const QFontMetrics metrics = box.fontMetrics();
  return metrics.horizontalAdvance(caption) * 3 / 2 + 10 * metrics.height();
}

}  // namespace

int QtMessageBoxService::Show(QWidget* owner, const QString& text, const QString& caption,
                              unsigned flags) {
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setTextFormat(Qt::PlainText);
  box.setIcon((flags & kMbIconError) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // The box sizes itself to its layout when it shows; a row as wide as the
  // title bar needs keeps a short text from making it narrower.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(
        new QSpacerItem(TitleBarWidth(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.winId();
  AskForToolFrame(&box, false);
  box.exec();
  return kIdOk;
}

}  // namespace kvt7::ui
