// The model's three jobs: Open, Process and Export, each a slice function
// run by RunLongWork (model_work.cpp), each leaving the text as it was when
// it is stopped.
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "core/convert/single_step.h"
#include "core/document/text_load.h"
#include "core/files/file_io.h"
#include "ui/textview/model/busy_cursor.h"
#include "ui/textview/model/memo_model.h"

namespace kvt7::ui {

namespace {

constexpr std::size_t kLargestWrite = std::size_t{4} << 20;

}  // namespace

// --- Open

bool MemoModel::Open(const std::string& name) {
  // No chunk larger than a slice may append.
  TextLoad load(name, capacity_, std::nullopt, std::min(TextLoad::kChunk, limits_.max_budget));
  if (Busy()) return false;
  // What a stopped load gives back with the text (through the document):
  // its code page.
  const CodePage code_page = code_page_;
  WorkingText text = Working(this);
  text.StartLoad(load);
  NotifyWhole(TextChange::Kind::kLoadStarted);
  const auto give_up = [&] {
    text.AbandonLoad();
    doc_.SetCodePage(code_page);
    code_page_ = code_page;
    NotifyWhole(TextChange::Kind::kLoadAbandoned);
  };
  bool done = false;
  try {
    // The text is shown as it grows: the first rows after the first chunk,
    // which is not held back for the work's first moments.
    done = RunLongWork(
        QStringLiteral("正在打开"),
        [&](std::size_t budget) -> std::optional<double> {
          const std::size_t size = store().size();
          const bool whole = text.StepLoad(load, budget);
          SetCodePage(load.code_page());
          if (store().size() != size) {
            TextChange grown;
            grown.kind = TextChange::Kind::kGrown;
            grown.at = size;
            grown.longest = load.LongestRow(store());
            Notify(grown);
          }
          if (whole) return std::nullopt;
          return load.Fraction();
        },
        0);
  } catch (...) {
    give_up();
    throw;
  }
  if (!done) {
    give_up();
    return false;
  }
  const BusyCursor busy;
  // The rows were measured as they came, and the user may have moved in
  // them: what shows the text keeps its place.
  replaced_as_ = TextChange::Kind::kLoadEnded;
  replaced_ = false;
  text.FinishLoad(load);
  replaced_as_ = TextChange::Kind::kReplaced;
  // The same text: the previous one is back.
  if (!replaced_) NotifyWhole(TextChange::Kind::kLoadEnded);
  return true;
}

// --- Process

bool MemoModel::Process(const TStepSettings& settings) { return Process(settings, TStepRules{}); }

namespace {

// Work over the old lines on a thread of its own, beside the conversion's
// slices over the same unchanged text: run in steps until done or stopped,
// what it throws kept for the event loop's thread.
class WorkBeside {
 public:
  explicit WorkBeside(const std::function<std::optional<double>(std::size_t)>& work)
      : thread_([this, &work] {
          try {
            constexpr std::size_t kStep = std::size_t{1} << 20;
            while (!stop_.load(std::memory_order_relaxed) && work(kStep).has_value()) {
            }
          } catch (...) {
            error_ = std::current_exception();
          }
          const std::lock_guard<std::mutex> lock(mutex_);
          done_ = true;
          ended_.notify_all();
        }) {}
  WorkBeside(const WorkBeside&) = delete;
  WorkBeside& operator=(const WorkBeside&) = delete;
  ~WorkBeside() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
  }

  // Waits up to `most` for the work's end; true once it has ended, what it
  // threw then thrown here.
  bool Wait(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_.wait_for(lock, most, [this] { return done_; })) return false;
    if (error_) std::rethrow_exception(error_);
    return true;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::exception_ptr error_;  // read once `done_` is set
  std::thread thread_;        // last: it starts once the rest is made
};

}  // namespace

bool MemoModel::Process(const TStepSettings& settings, const TStepRules& rules,
                        const WorkSlice& beside) {
  // The conversion and then the breaks and rows of its result, as long
  // work: a stop leaves the text as it was. The work beside it runs on a
  // thread from the moment the lines are one run of bytes until it is done:
  // the text does not change meanwhile (edits are refused), and it is
  // waited for before the text is replaced.
  std::optional<StepConversion<TMemoLines>> conversion;
  std::optional<PreparedText> converted;
  std::optional<WorkBeside> other;
  bool other_done = !beside;
  constexpr double kConverted = 0.7;  // of the work's time
  const bool done =
      RunLongWork(QStringLiteral("正在处理"), [&](std::size_t budget) -> std::optional<double> {
        if (!conversion.has_value()) {
          // The lines are read as one run of bytes: the gap an edit in the
          // middle left goes to the end first, a piece at a time.
          if (!GapToEnd(budget)) return 0.0;
          conversion.emplace(lines_, settings, rules);
          if (!other_done) other.emplace(beside);
        }
        if (!converted.has_value()) {
          if (!conversion->Step(budget)) return kConverted * conversion->Fraction();
          converted.emplace(conversion->Take(), code_page_);
          return kConverted;
        }
        if (!converted->Step(budget)) return kConverted + (1 - kConverted) * converted->Fraction();
        if (!other_done) {
          other_done = other->Wait(std::chrono::milliseconds(20));
          if (!other_done) return 1.0;
        }
        return std::nullopt;
      });
  // A stop stops the work beside too; either way it has ended here.
  other.reset();
  if (!done) {
    // What the stopped work made so far goes on a thread: giving back a
    // large text's memory takes the system a while.
    if (conversion.has_value()) ReleaseLater(conversion->Take());
    ReleaseLater(std::move(converted));
    return false;
  }
  SetText(std::move(*converted));
  return true;
}

// --- Export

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

bool MemoModel::Export(const std::string& name) {
  if (Busy()) return false;  // before a temporary file is made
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
