// Long work on the box's text, run in slices on the event loop's thread, and
// the save that runs as such work.
//
// Slices on the event loop rather than a worker thread: the text, its index
// and its undo history have one owner and need no lock, a stop is a flag
// looked at between two slices, and a stopped work leaves nothing behind to
// wait for. Threads only work beside it on what is their own: a load's
// reader prepares chunks of the file ahead of the slices that append them
// (core/document/text_load.h), and the one call a slice cannot bound, the
// flush of a saved file to the disk, runs on a thread of its own.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "core/files/file_io.h"
#include "ui/textview/busy_cursor.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// A slice aims at this time; the budget doubles below half of it and halves
// above it.
constexpr qint64 kSliceMs = 35;
constexpr std::size_t kFirstBudget = std::size_t{1} << 20;
constexpr std::size_t kLeastBudget = std::size_t{16} << 10;
constexpr std::size_t kLargestWrite = std::size_t{8} << 20;

// Esc anywhere in the window, or the window's close, stops the work.
class StopWatcher final : public QObject {
 public:
  StopWatcher(QWidget* window, bool& stop) : window_(window), stop_(stop) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      if (type == QEvent::KeyPress) stop_ = true;
      event->accept();
      return type == QEvent::KeyPress;
    }
    if (type == QEvent::Close && watched == window_) stop_ = true;
    return false;
  }

 private:
  QWidget* window_;
  bool& stop_;
};

}  // namespace

bool TMemo::RunLongWork(const QString& text, const WorkSlice& slice, int direct_ms) {
  if (work_.running) return false;
  work_.running = true;
  work_.stop = false;
  emit LongWorkChanged(true);
  const BusyCursor busy;
  StopWatcher watcher(window(), work_.stop);
  qApp->installEventFilter(&watcher);

  enum class End : std::uint8_t { kRunning, kDone, kStopped };
  End end = End::kRunning;
  std::exception_ptr error;
  std::size_t budget = kFirstBudget;
  QElapsedTimer clock;
  clock.start();
  const auto run_slice = [&] {
    if (work_.stop) {
      end = End::kStopped;
      return;
    }
    QElapsedTimer took;
    took.start();
    std::optional<double> fraction;
    try {
      fraction = slice(std::min(budget, work_.max_budget));
    } catch (...) {
      error = std::current_exception();
      end = End::kStopped;
      return;
    }
    if (!fraction.has_value()) {
      end = End::kDone;
      return;
    }
    const qint64 ms = took.elapsed();
    if (ms < kSliceMs / 2 && budget < work_.max_budget) {
      budget *= 2;
    } else if (ms > kSliceMs && budget > kLeastBudget) {
      budget /= 2;
    }
    if (clock.elapsed() >= work_.progress_after_ms) bar_->ShowProgress(text, *fraction);
    if (work_.probe) work_.probe(*fraction);
    if (work_.stop) end = End::kStopped;
  };

  // Work that ends within `direct_ms` runs without the event loop: nothing
  // is due to be repainted yet.
  do {
    run_slice();
  } while (end == End::kRunning && clock.elapsed() < direct_ms);
  if (end == End::kRunning) {
    // The rest on the event loop: a slice whenever it has nothing else to do.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, &loop, [&] {
      run_slice();
      if (end != End::kRunning) loop.exit();
    });
    tick.start();
    loop.exec();
    // The loop also ends when the application quits.
    if (end == End::kRunning) end = End::kStopped;
  }

  qApp->removeEventFilter(&watcher);
  bar_->HideProgress();
  work_.running = false;
  work_.stop = false;
  emit LongWorkChanged(false);
  if (error) std::rethrow_exception(error);
  return end == End::kDone;
}

// --- the save

struct TMemo::PendingFlush {
  std::unique_ptr<SafeFileWriter> writer;
  std::thread thread;
  std::atomic<bool> done{false};
  std::exception_ptr error;
};

bool TMemo::SaveInSteps(const std::string& name) {
  ReapFlushes(false);
  auto flush = std::make_shared<PendingFlush>();
  flush->writer = std::make_unique<SafeFileWriter>(name);
  const std::size_t size = store().size();
  std::size_t at = 0;
  bool flushing = false;
  // Writing the bytes is most of the work the fraction counts; the flush
  // takes what is left.
  constexpr double kWritten = 0.8;
  const bool done =
      RunLongWork(QStringLiteral("正在导出"), [&](std::size_t budget) -> std::optional<double> {
        if (at < size) {
          // The bytes as they lie, on both sides of the gap: nothing is moved.
          // A write can wait for the system to write dirty pages back:
          // the slices stay small.
          const TextStore::Halves halves = store().InPlace();
          std::size_t left = std::min({budget, kLargestWrite, size - at});
          while (left > 0) {
            const bool before = at < halves.before.size();
            const std::string_view half = before ? halves.before : halves.after;
            const std::size_t from = before ? at : at - halves.before.size();
            const std::size_t n = std::min(left, half.size() - from);
            flush->writer->Write(half.substr(from, n));
            at += n;
            left -= n;
          }
          return kWritten * static_cast<double>(at) / static_cast<double>(size);
        }
        if (!flushing) {
          flushing = true;
          PendingFlush* pending = flush.get();
          pending->thread = std::thread([pending] {
            try {
              pending->writer->Flush();
            } catch (...) {
              pending->error = std::current_exception();
            }
            pending->done.store(true, std::memory_order_release);
          });
          return kWritten;
        }
        if (!flush->done.load(std::memory_order_acquire)) {
          // Nothing to do but wait: the time a slice would take, or less.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return kWritten;
        }
        flush->thread.join();
        if (flush->error) std::rethrow_exception(flush->error);
        flush->writer->Publish(true);
        return std::nullopt;
      });
  if (!done && flush->thread.joinable()) {
    flushes_.push_back(std::move(flush));
    reap_flushes_.start(50, this);
  }
  return done;
}

void TMemo::ReapFlushes(bool wait) {
  std::erase_if(flushes_, [wait](const std::shared_ptr<PendingFlush>& pending) {
    if (!wait && !pending->done.load(std::memory_order_acquire)) return false;
    pending->thread.join();
    return true;  // the writer goes without a commit: its temporary file is removed
  });
  if (flushes_.empty()) reap_flushes_.stop();
}

}  // namespace kvt7::ui
