#include "ui/controls/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "ui/platform/x11_frame.h"

namespace kvt7::ui {

// The flags name every part of the frame the window has: a title bar with the
// window menu and a close button, and no minimise or maximise button. Windows
// draws exactly that frame from them; an X11 window manager is asked for it
// by the platform layer's hints as well, when the window is first shown.
TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

void TForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

QPoint CentredPosition(const QRect& screen, const QSize& window) {
  return QPoint(screen.left() + std::max(0, (screen.width() - window.width()) / 2),
                screen.top() + std::max(0, (screen.height() - window.height()) / 2));
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // The window is not mapped yet: the window manager hears what frame it is
  // to have and tells its widths, so that the window is first seen in place.
  AskForToolFrame(this, false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QMargins frame = FrameExtents(this);
    const QPoint outer = CentredPosition(screen->geometry(), size().grownBy(frame));
    setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), size()));
  }
}

}  // namespace kvt7::ui
