/*
 * Times the start-up phases and prints each to standard error. TraceLoadStarts and TraceLoadDone
 * set two shared flags, and an event filter on the application object reads them to tell which
 * one-time line a paint belongs to. Lines tied to a paint go through a zero timer, so they carry
 * the time after the pass. The application object must exist before WatchFirstPaints, which
 * otherwise does nothing.
 */
#include "ui/platform/startup_trace.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kvt7::ui {

namespace {

bool load_started = false;
bool load_done = false;

// Watches every widget's paint events from the application object. A paint
// pass is sent synchronously inside one event; an event posted from its first
// paint runs after the pass and its flush to the screen.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (!first_seen_) {
        first_seen_ = true;
        TraceWhenRun("first paint done");
      }
      if (load_started && !load_done && !rows_seen_) {
        rows_seen_ = true;
        TraceWhenRun("rows drawn");
      }
      // The idle watch starts only from this posted call, so waits of the event loop before the
      // loaded file is painted don't count as idle.
      if (load_done && !after_load_seen_) {
        after_load_seen_ = true;
        QTimer::singleShot(0, this, [this] {
          TraceStartup("paint after load done");
          WatchIdle();
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void WatchIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      // The connection outlives the first wait, so this flag keeps "idle" to one line.
      if (idle_seen_) return;
      idle_seen_ = true;
      TraceStartup("idle");
      QCoreApplication::instance()->removeEventFilter(this);
    });
  }

  bool first_seen_ = false;
  bool rows_seen_ = false;
  bool after_load_seen_ = false;
  bool idle_seen_ = false;
};

}  // namespace

bool StartupTraceOn() {
  static const bool on = [] {
    const char* value = std::getenv("KVT7_STARTUP_TRACE");
    return value != nullptr && *value != '\0';
  }();
  return on;
}

void TraceStartup(const char* phase) {
  if (!StartupTraceOn()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // The six-digit padding keeps leading zeros: a remainder of 42 microseconds prints as .000042,
  // not .42.
  std::fprintf(stderr, "kvt7step-trace %s %lld.%06lld\n", phase, us / 1000000, us % 1000000);
  std::fflush(stderr);
}

void TraceWhenRun(const char* phase) {
  if (!StartupTraceOn() || QCoreApplication::instance() == nullptr) return;
  // Only the pointer is captured, so the text must live until the event runs, as a string literal
  // does.
  QTimer::singleShot(0, QCoreApplication::instance(), [phase] { TraceStartup(phase); });
}

void WatchFirstPaints() {
  if (!StartupTraceOn() || QCoreApplication::instance() == nullptr) return;
  auto* watch = new PaintWatch;
  watch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

void TraceLoadStarts() {
  load_started = true;
  TraceStartup("load starts");
}

void TraceLoadDone() {
  load_done = true;
  TraceStartup("load done");
}

}  // namespace kvt7::ui
