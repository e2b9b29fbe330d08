// Reading and writing whole files as bytes, with the failures of the working
// text. No byte-order mark is recognised or written; nothing is converted.
// Portable logic over the file layer (file_system.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/files/file_system.h"
#include "core/files/mapped_reads.h"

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
  // What the file was when it was opened (its identity).
  const FileInfo& Info() const { return opened_; }
  // Reads up to `capacity` bytes; returns 0 at the end. Fails with EReadError,
  // also at the end when the file was written to while it was read.
  std::size_t Read(char* buffer, std::size_t capacity);
  // The next bytes of the file, at most `capacity`; empty at the end, where
  // the file is checked as Read checks it. A file of at least kMapFrom bytes
  // is mapped into memory in windows of 4 x `capacity` where the system maps
  // files, and the view shows the bytes there (nothing is copied; the
  // window is given back when the next one is mapped), else they are read
  // into `buffer`. A view stays valid until the next call. A mapped page
  // that cannot be read (another program shortened the file) reads as zeros
  // (mapped_reads.h): the next call, and CheckMappedReads, then fail with
  // EReadError, saying that the file changed while it was read.
  std::string_view Next(char* buffer, std::size_t capacity);
  // Fails as above when a page of the bytes that Next gave could not be
  // read: for a reader that stops before the end (a NUL byte found). Where
  // the file did not change, the page failed on the disk: the message is the
  // system's for an I/O error.
  void CheckMappedReads() const;
  static constexpr std::uint64_t kMapFrom = std::uint64_t{1} << 20;
  // Goes back to `offset` bytes from the start, for reading bytes again.
  // Fails with EReadError.
  void Seek(std::uint64_t offset);
  // Reads the whole file into one string; a file that delivers fewer bytes
  // than its size, or was written to while it was read, fails with EReadError.
  std::string ReadAll();
  // Fails with EReadError when the file was written to (truncated, grown,
  // rewritten) since it was opened.
  void CheckUnchanged();
  // Whether the file is known to have been written to since it was opened
  // (false also when that cannot be told).
  bool Changed() const noexcept;

 private:
  FileSystem& files_;
  std::string name_;
  void Unmap();

  FileHandle file_;
  FileInfo opened_;  // size, identity and times at the opening
  std::size_t size_ = 0;
  // Next: the offset of its next byte, and the window mapped.
  std::uint64_t next_ = 0;
  const char* window_ = nullptr;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
  std::unique_ptr<MappedReadGuard> guard_;  // while a window is mapped
  bool reads_ = false;                      // the file is read, not mapped
};

// Writes a file so that a failure never leaves a partial or emptied target.
// A regular target (or a new one) is written into a temporary file in the
// same folder: one without a name where the file system offers it (so that a
// killed program leaves nothing behind), else one under a short hidden
// temporary name (it fits wherever the target's name does). Before any byte
// is written, the temporary file takes the replaced file's owner and group,
// its permissions and its extended attributes (its access control list among
// them). Commit() writes it to the disk, puts it in the target's place in one
// step and writes the folder to the disk; a link is written through. Other
// targets (a device, a FIFO) are written directly. Destroying the writer
// without Commit() removes the temporary file and leaves the target as it was.
//
// No new file can take the target's place and keep what it had when its
// folder takes no new file, when its owner or group cannot be given to a new
// file (another user's file, or a group the user is not in), nor its access
// control list, or when it has more than one name (a new file would take only
// this one). There the writer either fails, saying why, or writes the target
// in place: room for the new bytes is reserved first (or, where the file
// system reserves nothing, the file is grown past its old end with zeros and
// flushed), so that a full disk fails before the first old byte changes; a
// failure after that, or a kill, can leave the target with the new bytes'
// beginning followed by the rest of the old ones (after a growth with zeros,
// also the old bytes followed by zeros).
//
// Fails with EFCreateError when the target cannot be created or written (a
// missing folder, a read-only file, a folder's name, no room for a rewrite in
// place, a refusal of the above), and with EWriteError when a write or the
// completion of the file fails.
class SafeFileWriter {
 public:
  // What happens when no new file can take the target's place (above).
  enum class NoTemporary : std::uint8_t {
    kRewriteTarget,  // write the target in place, once room for `size` bytes is reserved
    kFail,           // fail with EFCreateError and leave the target as it is
  };

  // `size`: the number of bytes that will be written, for a rewrite in place.
  explicit SafeFileWriter(const std::string& name, NoTemporary no_temporary = NoTemporary::kFail,
                          std::uint64_t size = 0);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Flush() and Publish(true): the file takes the target's place on the disk.
  void Commit();

  // Commit() in steps, for many files at once (CommitBatch): StartFlush()
  // lets the system start writing the bytes back; Flush() waits until they
  // are on the disk; Publish() puts the file in the target's place and, with
  // `sync_folder`, writes the folder to the disk (else the caller must flush
  // folder() itself before the save counts as durable).
  void StartFlush();
  void Flush();
  void Publish(bool sync_folder);
  // The folder that holds the target.
  const std::string& folder() const { return folder_; }
  // Whether the target is written directly (a device, a FIFO, a rewrite).
  bool direct() const { return direct_; }
  // Whether the target is rewritten in place: once the first byte is
  // written, it can no longer be left as it was.
  bool rewrites() const { return in_place_; }
  // Whether the target is the existing file `file`.
  bool Replaces(const FileInfo& file) const { return exists_ && target_info_.SameFile(file); }

 private:
  void Abandon() noexcept;

  void Fail(const FileError& error);
  std::string CreateTemporary(const std::string& name);
  void DropTemporary() noexcept;
  void RewriteInPlace(const std::string& name);
  FileError GrowPastOldEnd();
  void NameTemporary();

  FileSystem& files_;
  std::string target_;      // the path that is finally written (links resolved)
  std::string folder_;      // the target's folder
  std::string temporary_;   // the temporary file's name; empty while it has none
  FileHandle file_;         // what Write() writes: the temporary or the target
  FileHandle target_file_;  // an existing target, open while the writer is made
  FileInfo target_info_;    // owner and mode of the existing target
  std::uint64_t size_ = 0;  // the bytes to be written, for a rewrite in place
  std::uint64_t written_ = 0;
  bool exists_ = false;    // the target exists and is replaced
  bool direct_ = false;    // the target itself is written
  bool in_place_ = false;  // the target is rewritten in place
  bool reserved_ = false;  // and has room reserved past its old end
  bool grown_ = false;     // or was grown past its old end with zeros
  bool unnamed_ = false;   // the temporary file has no name yet
  bool flushed_ = false;   // its bytes are on the disk
  // Bytes written since the system was last asked to start writing back.
  static constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
  std::uint64_t unsynced_ = 0;
  bool committed_ = false;
  FileError write_error_;
};

// Writes a folder's entries to the disk (interrupted calls repeated).
FileError SyncFolder(const std::string& folder);

}  // namespace kvt7
