/*
 * Pairs a left press with a left release inside the label to emit Click, remembering the press in
 * pressed_.
 */
#include "ui/controls/label.h"

#include <QMouseEvent>

namespace kvt7::ui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  setTextFormat(Qt::PlainText);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  // Emitted last, so slots find pressed_ already cleared for the next press.
  if (click) emit Click();
}

}  // namespace kvt7::ui
