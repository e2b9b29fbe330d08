// Drops on the text box: text is inserted where it is dropped, the caret
// following the pointer while it is dragged; files are left to the window,
// which opens them.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

bool IsTextDrop(const QMimeData& mime) { return !mime.hasUrls() && mime.hasText(); }

}  // namespace

void TMemo::dragEnterEvent(QDragEnterEvent* e) {
  if (!IsTextDrop(*e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
}

void TMemo::dragMoveEvent(QDragMoveEvent* e) {
  if (!IsTextDrop(*e->mimeData())) {
    e->ignore();
    return;
  }
  const std::size_t at = OffsetAt(e->position().toPoint());
  if (at != caret()) {
    sel_.CollapseTo(at);
    Repaint();
  }
  e->acceptProposedAction();
}

void TMemo::dropEvent(QDropEvent* e) {
  if (!IsTextDrop(*e->mimeData()) || !InsertAt(OffsetAt(e->position().toPoint()), *e->mimeData())) {
    e->ignore();
    return;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
  setFocus(Qt::MouseFocusReason);
}

}  // namespace kvt7::ui
