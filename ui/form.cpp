/*
 * A fixed-size top-level window that centres itself on the primary screen at its first show;
 * placed_ keeps later shows from moving it again.
 */
#include "ui/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

namespace kvt7::ui {

TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

void TForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

QPoint CentredPosition(const QRect& screen, const QSize& window) {
  // A window 800 wide on a screen 1920 wide starts 560 from the left edge; one wider than the
  // screen gets 0, which keeps its left edge visible.
  return QPoint(screen.left() + std::max(0, (screen.width() - window.width()) / 2),
                screen.top() + std::max(0, (screen.height() - window.height()) / 2));
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The outer size, frame and caption bar included, where the window system
    // has told it already.
    move(CentredPosition(screen->geometry(), frameGeometry().size()));
  }
}

}  // namespace kvt7::ui
