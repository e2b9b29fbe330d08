// The busy cursor for the lifetime of a long load, replacement or search
// that runs on the event loop's thread.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace kvt7::ui {

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace kvt7::ui
