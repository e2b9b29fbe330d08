// Reading and writing whole files as bytes, with the failures of the working
// text. No byte-order mark is recognised or written; nothing is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt7 {

// An input file opened for reading. Only regular files are accepted, so a
// folder, FIFO, socket or device fails at once instead of blocking.
// Fails with EFOpenError.
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size the file had when it was opened.
  std::size_t Size() const { return size_; }
  // Reads up to `capacity` bytes; returns 0 at the end. Fails with EReadError.
  std::size_t Read(char* buffer, std::size_t capacity);
  // Goes back to `offset` bytes from the start, for reading bytes again.
  // Fails with EReadError.
  void Seek(std::uint64_t offset);
  // Reads the whole file into one string; a file that delivers fewer bytes
  // than its size fails with EReadError.
  std::string ReadAll();

 private:
  std::string name_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Writes a file so that a failure never leaves a partial or emptied target.
// A regular target (or a new one) is written under a temporary name in the
// same folder and renamed over the target by Commit(); the target keeps its
// permissions, and a link is written through. Other targets (a device, a FIFO)
// are written directly. Destroying the writer without Commit() removes the
// temporary file and leaves the target as it was.
//
// Fails with EFCreateError when the target cannot be created or written (a
// missing folder, a read-only file, a folder's name), and with EWriteError
// when a write or the completion of the file fails.
class SafeFileWriter {
 public:
  // What happens when the target's folder takes no temporary file (a folder
  // that is not writable while the target is).
  enum class NoTemporary : std::uint8_t {
    kRewriteTarget,  // empty the target and write it in place
    kFail,           // fail with EFCreateError and leave the target as it is
  };

  explicit SafeFileWriter(const std::string& name,
                          NoTemporary no_temporary = NoTemporary::kRewriteTarget);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  void Abandon() noexcept;

  std::string target_;     // the path that is finally written (links resolved)
  std::string temporary_;  // empty when writing the target directly
  int fd_ = -1;
  int target_fd_ = -1;     // holds the target open while the temporary is written
  bool created_target_ = false;
  bool committed_ = false;
  int write_error_ = 0;
};

// Saves bytes to a file through a SafeFileWriter.
void WriteWholeFile(const std::string& name, std::string_view bytes);

}  // namespace kvt7
