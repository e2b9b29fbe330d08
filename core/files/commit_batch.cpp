#include "core/files/commit_batch.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace kvt7 {

namespace {
constexpr std::size_t kFlushThreads = 16;
}  // namespace

CommitBatch::CommitBatch(OnFailure on_failure, std::size_t max_files, std::uint64_t max_bytes)
    : on_failure_(std::move(on_failure)), max_files_(max_files), max_bytes_(max_bytes) {}

CommitBatch::~CommitBatch() = default;

void CommitBatch::Add(std::string name, std::unique_ptr<SafeFileWriter> writer,
                      std::uint64_t bytes) {
  writer->StartFlush();
  waiting_.push_back({std::move(name), std::move(writer)});
  bytes_ += bytes;
  if (waiting_.size() >= max_files_ || bytes_ >= max_bytes_) Complete();
}

bool CommitBatch::Replaces(const FileInfo& file) const {
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [&](const Entry& e) { return e.writer->Replaces(file); });
}

void CommitBatch::Complete() {
  std::vector<Entry> group = std::move(waiting_);
  waiting_.clear();
  bytes_ = 0;
  // Each pass drops the writers that failed (their targets stay old) and
  // reports them.
  const auto pass = [&](auto&& step) {
    for (Entry& e : group) {
      if (!e.writer) continue;
      try {
        step(*e.writer);
      } catch (const Exception& failure) {
        e.writer.reset();
        on_failure_(e.name, failure);
      }
    }
  };
  std::vector<std::string> folders;
  for (const Entry& e : group) {
    if (e.writer && !e.writer->direct() &&
        std::find(folders.begin(), folders.end(), e.writer->folder()) == folders.end()) {
      folders.push_back(e.writer->folder());
    }
  }
  // The bytes on the disk, several files at a time: the waits overlap, and
  // the file system joins flushes that wait together into one commit of its
  // journal. (One syncfs for the group was tried: as fast when the machine
  // is quiet, but it waits for everything else waiting to be written on the
  // file system, and was up to eight times slower beside other programs.)
  {
    std::vector<Entry*> todo;
    for (Entry& e : group) {
      if (e.writer) todo.push_back(&e);
    }
    // One writer per thread at a time; a failed flush is a write error.
    std::vector<std::optional<EWriteError>> failed(todo.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next++) < todo.size();) {
        try {
          todo[i]->writer->Flush();
        } catch (const EWriteError& e) {
          failed[i] = e;
        } catch (const Exception&) {
          failed[i] = EWriteError();
        }
      }
    };
    std::vector<std::thread> threads;
    const std::size_t count = std::min<std::size_t>(kFlushThreads, todo.size());
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < todo.size(); ++i) {
      if (!failed[i]) continue;
      todo[i]->writer.reset();
      on_failure_(todo[i]->name, *failed[i]);
    }
  }
  pass([](SafeFileWriter& w) { w.Publish(false); });
  // One flush per folder; a failing one is reported for each file in it.
  for (const std::string& folder : folders) {
    const FileError error = SyncFolder(folder);
    if (!error) continue;
    for (Entry& e : group) {
      if (e.writer && !e.writer->direct() && e.writer->folder() == folder) {
        on_failure_(e.name, WriteError(e.name, error.text));
      }
    }
  }
}

}  // namespace kvt7
