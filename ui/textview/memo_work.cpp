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
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "core/files/file_io.h"
#include "ui/textview/busy_cursor.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// A slice aims at this time; the budget doubles below a third of it (so
// that the next slice stays near it) and halves above it.
constexpr qint64 kSliceMs = 30;
constexpr std::size_t kFirstBudget = std::size_t{1} << 20;
constexpr std::size_t kLeastBudget = std::size_t{16} << 10;
constexpr std::size_t kLargestWrite = std::size_t{4} << 20;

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
  work_.committed = false;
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
    if (work_.stop && !work_.committed) {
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
    if (ms < kSliceMs / 3 && budget < work_.max_budget) {
      budget *= 2;
    } else if (ms > kSliceMs && budget > kLeastBudget) {
      budget /= 2;
    }
    if (clock.elapsed() >= work_.progress_after_ms) bar_->ShowProgress(text, *fraction);
    if (work_.probe) work_.probe(*fraction);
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

  qApp->removeEventFilter(&watcher);
  bar_->HideProgress();
  work_.running = false;
  work_.stop = false;
  work_.committed = false;
  emit LongWorkChanged(false);
  if (error) std::rethrow_exception(error);
  return end == End::kDone;
}

bool TMemo::GapToEnd(std::size_t budget) {
  return doc_.store().MoveGapToward(store().size(), std::max<std::size_t>(budget, 1));
}

// --- work beside the event loop

struct TMemo::BackgroundJob {
  std::thread thread;
  std::atomic<bool> done{false};
};

void TMemo::InBackground(std::function<void()> work) {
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

void TMemo::ReapBackground(bool wait) {
  std::erase_if(background_, [wait](const std::shared_ptr<BackgroundJob>& job) {
    if (!wait && !job->done.load(std::memory_order_acquire)) return false;
    job->thread.join();
    return true;
  });
  if (background_.empty()) reap_background_.stop();
}

void TMemo::ReleaseInBackground(TextStore&& store) {
  // Small texts go at once: a thread costs more than their memory.
  constexpr std::size_t kLarge = std::size_t{16} << 20;
  if (store.MemoryUsed() < kLarge) return;
  InBackground([text = std::make_shared<TextStore>(std::move(store))] { text->Discard(); });
}

// --- the save

namespace {

// An export's file once its bytes are written: flushed to the disk and put
// in the target's place on a thread, since both can take the system long
// (replacing a large target frees the old file's blocks). Whether it is put
// in place is decided on the event loop's thread, between two slices: a
// stop taken before that leaves the target untouched, after it the export
// runs to its end.
struct Finishing {
  enum class State : std::uint8_t { kFlushing, kFlushed, kPublishing, kCancelled };
  std::unique_ptr<SafeFileWriter> writer;
  std::atomic<bool> done{false};
  std::exception_ptr error;  // read once `done` is set

  // On the thread.
  void Run() {
    try {
      writer->Flush();
      std::unique_lock<std::mutex> lock(mutex_);
      if (state_ == State::kFlushing) {
        state_ = State::kFlushed;
        decided_.wait(lock, [this] { return state_ != State::kFlushed; });
      }
      if (state_ == State::kPublishing) {
        lock.unlock();
        writer->Publish(true);
      }
    } catch (...) {
      error = std::current_exception();
    }
    writer.reset();  // one that was not put in place takes its temporary file along
    done.store(true, std::memory_order_release);
  }

  State state() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

  void Decide(State decision) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      state_ = decision;
    }
    decided_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable decided_;
  State state_ = State::kFlushing;
};

}  // namespace

bool TMemo::SaveInSteps(const std::string& name) {
  ReapBackground(false);
  const std::size_t size = store().size();
  // Where no new file can take the target's place whole, the target is
  // rewritten in place, its room reserved first (SafeFileWriter).
  auto writer =
      std::make_unique<SafeFileWriter>(name, SafeFileWriter::NoTemporary::kRewriteTarget, size);
  // Such a rewrite cannot be taken back once its first byte is written: it is
  // not stopped from there on.
  const bool in_place = writer->rewrites();
  std::shared_ptr<Finishing> finishing;
  std::size_t at = 0;
  // Writing the bytes is most of the work the fraction counts; the flush
  // takes what is left.
  constexpr double kWritten = 0.8;
  const bool done =
      RunLongWork(QStringLiteral("正在导出"), [&](std::size_t budget) -> std::optional<double> {
        if (in_place) CommitLongWork();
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
            writer->Write(half.substr(from, n));
            at += n;
            left -= n;
          }
          // Exactly kWritten once every byte is written (the product and
          // quotient may round below it), so that the flush's slices are
          // the ones at or above it.
          return at == size ? kWritten
                            : kWritten * static_cast<double>(at) / static_cast<double>(size);
        }
        if (!finishing) {
          finishing = std::make_shared<Finishing>();
          finishing->writer = std::move(writer);
          InBackground([finishing] { finishing->Run(); });
          return kWritten;
        }
        if (finishing->done.load(std::memory_order_acquire)) {
          if (finishing->error) std::rethrow_exception(finishing->error);
          return std::nullopt;
        }
        if (finishing->state() == Finishing::State::kFlushed) {
          // On the disk: from here on the export ends as it would have.
          CommitLongWork();
          finishing->Decide(Finishing::State::kPublishing);
        } else {
          // Nothing to do but wait: the time a slice would take, or less.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return kWritten;
      });
  if (done) return true;
  if (in_place && !finishing) {
    // The application quit in the middle of a rewrite in place: it is ended.
    const TextStore::Halves halves = store().InPlace();
    if (at < halves.before.size()) writer->Write(halves.before.substr(at));
    const std::size_t after = at > halves.before.size() ? at - halves.before.size() : 0;
    writer->Write(halves.after.substr(after));
    writer->Commit();
    return true;
  }
  if (!finishing) {
    // Stopped while writing: the temporary file goes on a thread.
    ReleaseLater(std::move(writer));
  } else if (!in_place && finishing->state() != Finishing::State::kPublishing) {
    finishing->Decide(Finishing::State::kCancelled);
  } else {
    // Being put in place when the application quit (a rewrite in place is
    // ended whatever its state).
    if (in_place) finishing->Decide(Finishing::State::kPublishing);
    while (!finishing->done.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return finishing->error == nullptr;
  }
  return false;
}

}  // namespace kvt7::ui
