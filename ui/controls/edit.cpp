#include "ui/controls/edit.h"

#include <QFocusEvent>

namespace kvt7::ui {

namespace {

// Focus that moves between the window's own controls, as opposed to the
// window being activated or deactivated, or a popup opening over it.
bool MovesBetweenControls(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::SetText(const QString& value) {
  if (text() != value) setText(value);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (MovesBetweenControls(event->reason()) && event->reason() != Qt::MouseFocusReason) {
    selectAll();
  }
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (MovesBetweenControls(event->reason())) emit Exit();
}

}  // namespace kvt7::ui
