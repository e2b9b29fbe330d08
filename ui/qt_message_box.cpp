/*
 * Shows a message with a single OK button and returns only once the box is closed.
 */
#include <QApplication>
#include <QMessageBox>

#include "ui/qt_services.h"

namespace kvt7::ui {

int QtMessageBoxService::Show(QWidget* owner, const QString& text, const QString& caption,
                              unsigned flags) {
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(text);
  // Qt would otherwise guess the format and render text resembling HTML as markup.
  box.setTextFormat(Qt::PlainText);
  box.setIcon((flags & kMbIconError) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return kIdOk;
}

}  // namespace kvt7::ui
