// The frame functions where no X11 window manager is asked (Windows, or a Qt
// without xcb): the platform itself makes the frame from the window's flags,
// and knows its widths once the window exists.
#include <QWidget>

#include "ui/platform/x11_frame.h"

namespace kvt7::ui {

void AskForToolFrame(QWidget* /*window*/, bool /*resizable*/) {}

QMargins FrameExtents(QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void KeepAboveOwner(QWidget* /*window*/, QWidget* /*owner*/) {}

}  // namespace kvt7::ui
