#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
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

// A row as wide as the title bar needs keeps a short text from making the
// box narrower; the box sizes itself to its layout when it shows.
void KeepTitleWhole(QMessageBox& box, const QString& caption) {
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(
        new QSpacerItem(TitleBarWidth(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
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
  KeepTitleWhole(box, caption);
  box.winId();
  AskForToolFrame(&box, false);
  box.exec();
  return kIdOk;
}

int QtMessageBoxService::Ask(QWidget* owner, const Question& question) {
  QMessageBox box(owner);
  box.setWindowTitle(question.caption);
  box.setText(question.text);
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Warning);
  // The first choice is the default, the cancel choice Esc's; the others
  // stand between them.
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < question.choices.size(); ++i) {
    const QMessageBox::ButtonRole role = i == question.cancel ? QMessageBox::RejectRole
                                         : i == 0             ? QMessageBox::AcceptRole
                                                              : QMessageBox::DestructiveRole;
    buttons.append(box.addButton(question.choices[i], role));
  }
  if (!buttons.isEmpty()) {
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (question.cancel >= 0 && question.cancel < buttons.size()) {
      box.setEscapeButton(buttons[question.cancel]);
    }
  }
  box.setWindowModality(Qt::ApplicationModal);
  KeepTitleWhole(box, question.caption);
  box.winId();
  AskForToolFrame(&box, false);
  box.exec();
  const auto taken = buttons.indexOf(box.clickedButton());
  return taken >= 0 ? static_cast<int>(taken) : question.cancel;
}

}  // namespace kvt7::ui
