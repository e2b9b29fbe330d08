#include "ui/textview/memo_zoom.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/textview/memo.h"
#include "ui/textview/memo_bar.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"

namespace kvt7::ui {

namespace {

enum class ZoomKey { kNone, kIn, kOut, kReset };

// Ctrl with + (Shift+= on many keyboards, or the keypad's), =, - or 0; Shift
// and the keypad are not looked at.
ZoomKey ZoomKeyOf(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods =
      key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if (mods != Qt::ControlModifier) return ZoomKey::kNone;
  switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return ZoomKey::kIn;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return ZoomKey::kOut;
    case Qt::Key_0:
    case Qt::Key_ParenRight:
      return ZoomKey::kReset;
    default:
      return ZoomKey::kNone;
  }
}

}  // namespace

MemoZoom::MemoZoom(TMemo& memo) : QObject(&memo), memo_(memo) {
  memo_.installEventFilter(this);
  memo_.viewport()->installEventFilter(this);
  if (memo_.parentWidget() != nullptr) memo_.parentWidget()->installEventFilter(this);
  steps_ = LoadZoom();
  if (steps_ != 0) Apply();
}

int MemoZoom::PixelsAt(int base, int steps) {
  return std::max(4, static_cast<int>(std::lround(base * (1.0 + steps / 8.0))));
}

void MemoZoom::SetSteps(int steps) {
  steps = std::clamp(steps, kMinZoom, kMaxZoom);
  if (steps == steps_) return;
  steps_ = steps;
  Apply();
  SaveZoom(steps_);
  emit zoomed(steps_);
}

void MemoZoom::Apply() {
  if (steps_ == 0) {
    // Every part takes the window's font again.
    memo_.setFont(QFont());
    memo_.Bar()->setFont(QFont());
    memo_.StatusLine()->setFont(QFont());
    return;
  }
  const QWidget* parent = memo_.parentWidget();
  const int base = QFontInfo(parent != nullptr ? parent->font() : QApplication::font()).pixelSize();
  // Only the size is the box's own; the rest comes from the window. The bar
  // and the status line keep the window's size.
  QFont kept;
  kept.setPixelSize(base);
  memo_.Bar()->setFont(kept);
  memo_.StatusLine()->setFont(kept);
  QFont font;
  font.setPixelSize(PixelsAt(base, steps_));
  memo_.setFont(font);
}

bool MemoZoom::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      // The window's font changed: the zoom is taken from its new size.
      if (watched == memo_.parentWidget() && steps_ != 0) Apply();
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      if (watched != &memo_) break;
      auto* key = static_cast<QKeyEvent*>(event);
      const ZoomKey zoom = ZoomKeyOf(*key);
      if (zoom == ZoomKey::kNone) break;
      event->accept();
      if (event->type() == QEvent::ShortcutOverride) return false;  // the key comes to the box
      if (zoom == ZoomKey::kIn) ZoomIn();
      if (zoom == ZoomKey::kOut) ZoomOut();
      if (zoom == ZoomKey::kReset) Reset();
      return true;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (!(wheel->modifiers() & Qt::ControlModifier)) break;
      // A notch (15 degrees) is a step; a touchpad's small turns add up.
      wheel_ += wheel->angleDelta().y();
      while (wheel_ >= 120) {
        wheel_ -= 120;
        ZoomIn();
      }
      while (wheel_ <= -120) {
        wheel_ += 120;
        ZoomOut();
      }
      event->accept();
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvt7::ui
