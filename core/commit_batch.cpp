#include "core/commit_batch.h"

#include <algorithm>

namespace kvt7 {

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
  // The bytes on the disk: one flush of the file system per folder through
  // the folder's first writer, which was opened before any other of its
  // files was written, so that it reports their write-back failures too.
  // A failure there fails every file of the folder (which one it hit is not
  // known); where there is no such flush, each file is flushed.
  for (const std::string& folder : folders) {
    Entry* first = nullptr;
    for (Entry& e : group) {
      if (e.writer && !e.writer->direct() && e.writer->folder() == folder) {
        first = &e;
        break;
      }
    }
    bool whole = false;
    try {
      whole = first->writer->FlushFileSystem();
    } catch (const Exception& failure) {
      for (Entry& e : group) {
        if (e.writer && !e.writer->direct() && e.writer->folder() == folder) {
          e.writer.reset();
          on_failure_(e.name, failure);
        }
      }
      continue;
    }
    if (!whole) continue;
    for (Entry& e : group) {
      if (e.writer && e.writer->folder() == folder) e.writer->MarkFlushed();
    }
  }
  pass([](SafeFileWriter& w) { w.Flush(); });  // those not flushed above
  pass([](SafeFileWriter& w) { w.Publish(false); });
  // One flush per folder; a failing one is reported for each file in it.
  for (const std::string& folder : folders) {
    const FileError error = SyncFolder(folder);
    if (!error) continue;
    for (Entry& e : group) {
      if (e.writer && !e.writer->direct() && e.writer->folder() == folder) {
        on_failure_(e.name, EWriteError());
      }
    }
  }
}

}  // namespace kvt7
