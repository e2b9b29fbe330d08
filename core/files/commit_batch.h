// Commits many SafeFileWriters with the guarantees of Commit() for each (the
// target old or new whole, the new one on the disk when it is reported) but
// without waiting for the disk once per file in sequence.
//
// A writer is added once all its bytes are written: the system starts writing
// them back at once (SafeFileWriter::StartFlush), and the writer waits, its
// temporary file still unnamed. When the group is full (or at Complete()),
// the group is committed in three passes: the temporary files are flushed to
// the disk by up to 16 threads at once (the waits overlap instead of following
// one another, and most bytes are written back already); then each file takes
// its target's place; then each folder is flushed once for the whole group. A failure or a stop at
// any point leaves every file old or new: a file is replaced only after its bytes are on the disk,
// and a writer that is dropped removes its temporary file (an unnamed one vanishes with the
// program, even when it is killed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/errors.h"
#include "core/files/file_io.h"

namespace kvt7 {

class CommitBatch {
 public:
  // Called for each file that could not be committed, with the name given to
  // Add(); the file's target is then as it was (or, when only the folder's
  // flush failed, new but not known to be on the disk).
  using OnFailure = std::function<void(const std::string& name, const Exception& failure)>;

  // A group holds at most `max_files` writers (each holds one open file) and
  // `max_bytes` bytes waiting to be flushed.
  explicit CommitBatch(OnFailure on_failure, std::size_t max_files = 128,
                       std::uint64_t max_bytes = std::uint64_t{64} << 20);
  // Drops the writers that wait: their targets stay as they were.
  ~CommitBatch();
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  // Takes a writer whose bytes are all written; `bytes` is their count.
  // Commits the group when it is full.
  void Add(std::string name, std::unique_ptr<SafeFileWriter> writer, std::uint64_t bytes);
  // Commits every writer that waits.
  void Complete();
  // Whether a waiting writer replaces the file `file` (which must then be
  // committed before that file is read again).
  bool Replaces(const FileInfo& file) const;

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<SafeFileWriter> writer;
  };
  OnFailure on_failure_;
  std::size_t max_files_;
  std::uint64_t max_bytes_;
  std::uint64_t bytes_ = 0;
  std::vector<Entry> waiting_;
};

}  // namespace kvt7
