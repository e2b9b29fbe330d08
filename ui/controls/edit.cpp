#include "ui/controls/edit.h"

#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kvt7::ui {

namespace {

// Focus that moves between the window's own controls, as opposed to the
// window being activated or deactivated, or a popup opening over it.
bool MovesBetweenControls(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateTip(); });
}

void TEdit::UpdateTip() {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  // The line edit draws its text 2 pixels in from the contents on each side.
  const int width = room.width() - margins.left() - margins.right() - 4;
  setToolTip(fontMetrics().horizontalAdvance(text()) > width ? text() : QString());
}

void TEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  UpdateTip();
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateTip();
}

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
