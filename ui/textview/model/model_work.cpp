// The model's runner: long work on the text in slices on the event loop's
// thread, and work beside it on threads of its own.
//
// Slices on the event loop rather than a worker thread: the text, its index
// and its undo history have one owner and need no lock, a stop is a flag
// looked at between two slices, and a stopped work leaves nothing behind to
// wait for. Threads only work beside it on what is their own: a load's
// reader prepares chunks of the file ahead of the slices that append them
// (core/document/text_load.h), and the one call a slice cannot bound, the
// flush of a saved file to the disk, runs on a thread of its own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#include "ui/textview/model/busy_cursor.h"
#include "ui/textview/model/memo_model.h"

namespace kvt7::ui {

namespace {

// A slice aims at this time; the budget doubles below a third of it (so
// that the next slice stays near it) and halves above it.
constexpr qint64 kSliceMs = 30;
constexpr std::size_t kFirstBudget = std::size_t{1} << 20;
constexpr std::size_t kLeastBudget = std::size_t{16} << 10;

// Esc anywhere in the window, or the window's close, stops the work.
class StopWatcher final : public QObject {
 public:
  StopWatcher(const MemoModel::WorkView* view, bool& stop)
      : view_(view), window_(view != nullptr ? view->StopWindow() : nullptr), stop_(stop) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (window_ == nullptr) return false;
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
        view_->WindowOf(watched) == window_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      if (type == QEvent::KeyPress) stop_ = true;
      event->accept();
      return type == QEvent::KeyPress;
    }
    if (type == QEvent::Close && watched == window_) stop_ = true;
    return false;
  }

 private:
  const MemoModel::WorkView* view_;
  QObject* window_;
  bool& stop_;
};

}  // namespace

bool MemoModel::WhenIdle(const std::function<void()>& command) {
  if (Busy()) return false;
  command();
  return true;
}

bool MemoModel::Stop() {
  if (!Busy()) return false;
  work_.stop = true;
  return true;
}

bool MemoModel::RunLongWork(const QString& text, const WorkSlice& slice, int direct_ms) {
  if (work_.running) return false;
  work_.running = true;
  work_.stop = false;
  work_.committed = false;
  emit BusyChanged(true);
  const BusyCursor busy;
  StopWatcher watcher(view_, work_.stop);
  QCoreApplication::instance()->installEventFilter(&watcher);

  enum class End : std::uint8_t { kRunning, kDone, kStopped };
  End end = End::kRunning;
  std::exception_ptr error;
  std::size_t budget = kFirstBudget;
  QElapsedTimer clock;
  clock.start();
  const auto run_slice = [&] {
    if (work_.stop && !work_.committed) {
      end = End::kStopped;
      return;
    }
    QElapsedTimer took;
    took.start();
    std::optional<double> fraction;
    try {
      fraction = slice(std::min(budget, limits_.max_budget));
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
    if (ms < kSliceMs / 3 && budget < limits_.max_budget) {
      budget *= 2;
    } else if (ms > kSliceMs && budget > kLeastBudget) {
      budget /= 2;
    }
    if (clock.elapsed() >= limits_.progress_after_ms && view_ != nullptr) {
      view_->ShowProgress(text, *fraction);
    }
    emit SliceDone(*fraction);
    if (work_.stop && !work_.committed) end = End::kStopped;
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

  QCoreApplication::instance()->removeEventFilter(&watcher);
  if (view_ != nullptr) view_->HideProgress();
  work_.running = false;
  work_.stop = false;
  work_.committed = false;
  emit BusyChanged(false);
  if (error) std::rethrow_exception(error);
  return end == End::kDone;
}

// --- work beside the event loop

struct MemoModel::BackgroundJob {
  std::thread thread;
  std::atomic<bool> done{false};
};

void MemoModel::InBackground(std::function<void()> work) {
  auto job = std::make_shared<BackgroundJob>();
  BackgroundJob* const raw = job.get();
  raw->thread = std::thread([raw, work = std::move(work)]() mutable {
    work();
    work = nullptr;  // what it held goes on this thread too
    raw->done.store(true, std::memory_order_release);
  });
  background_.push_back(std::move(job));
  if (!reap_background_.isActive()) reap_background_.start(50, this);
}

void MemoModel::timerEvent(QTimerEvent* event) {
  if (event->timerId() == reap_background_.timerId()) {
    ReapBackground(false);
    return;
  }
  QObject::timerEvent(event);
}

void MemoModel::ReapBackground(bool wait) {
  std::erase_if(background_, [wait](const std::shared_ptr<BackgroundJob>& job) {
    if (!wait && !job->done.load(std::memory_order_acquire)) return false;
    job->thread.join();
    return true;
  });
  if (background_.empty()) reap_background_.stop();
}

void MemoModel::ReleaseInBackground(TextStore&& store) {
  // Small texts go at once: a thread costs more than their memory.
  constexpr std::size_t kLarge = std::size_t{16} << 20;
  if (store.MemoryUsed() < kLarge) return;
  InBackground([text = std::make_shared<TextStore>(std::move(store))] { text->Discard(); });
}

}  // namespace kvt7::ui
