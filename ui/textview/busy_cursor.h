// The busy cursor for the lifetime of a long load, replacement or search
// that runs on the event loop's thread.
#pragma once

#include <QApplication>

namespace kvt7::ui {

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace kvt7::ui
