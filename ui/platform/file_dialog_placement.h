// Where a file dialog stands: horizontally centred on the monitor, with one
// third of the remaining height above it and two thirds below.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kvt7::ui {

inline QPoint DialogPosition(const QRect& monitor, const QSize& dialog) {
  return QPoint(monitor.left() + (monitor.width() - dialog.width()) / 2,
                monitor.top() + (monitor.height() - dialog.height()) / 3);
}

}  // namespace kvt7::ui
